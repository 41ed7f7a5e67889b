#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "question_bank/bank.h"

// Question banks into and out of a test's tables.
namespace bank {

// A file read whole, in the format given or found, ready to be appended to a test; throws
// EBankFileError, or platform::EInOutError for a file that cannot be read.
FileBank readBankFile(const QString& path, std::optional<Format> format);

// The points of a fully correct answer the file suggests: its largest scale, 1 without one.
int suggestedPoints(const FileBank& bank);

struct ImportResult {
    int imported = 0;
    int firstNumber = 0;  // the numbers the imported questions took
    int lastNumber = 0;
    int askedPerRun = 0;  // how many questions a learner is asked: one a number
    std::vector<Skipped> skipped;
    std::vector<Skipped> notes;  // imported, but not as the file has it
};

// Appends the bank's questions and answers to the test in the folder, after its largest
// number; nothing of the test changes otherwise. Given points, they are every question's
// scale; otherwise each question's own, 1 without one. All or nothing: one transaction of
// both tables, keys that would pass 32 bits refused before anything is written.
ImportResult appendToTest(const FileBank& bank, const QString& folder, std::optional<int> points);

// Reads the file and appends its questions as appendToTest does, storing the first ones while
// the rest are still being read; a file that cannot be read whole leaves the test unchanged.
ImportResult importFile(const QString& path, const QString& folder, std::optional<Format> format,
                        std::optional<int> points);

// "Импортировано вопросов: N. Пропущено: M", a line for each skipped question and for each
// change, the numbers taken and how many questions a learner is asked.
QString importSummary(const ImportResult& result);

// The questions of the test in the folder, by key, each with its answers.
std::vector<TestQuestion> readTest(const QString& folder);

struct ExportResult {
    int exported = 0;
    QStringList notes;  // what could not be carried over exactly, a line each
};

// Writes every question of the test into the file (Moodle XML or GIFT). Throws
// platform::EInOutError when the file cannot be written.
ExportResult exportTest(const QString& folder, const QString& path, Format format);

// "Выгружено вопросов: N", then the notes.
QString exportSummary(const ExportResult& result);

// The export format of a file by its extension.
std::optional<Format> exportFormatOf(const QString& path);

}  // namespace bank
