#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>
#include <vector>

#include "question_bank/bank.h"

// The XML question format of the widespread learning platform: a <quiz> of <question>
// elements, categories among them.
namespace bank {

// Multiple-choice and true/false questions; other kinds, and questions of values that cannot
// be read, are skipped with the reason. Throws EBankFileError for a file that is not such XML.
void readMoodleXml(const QByteArray& content, EntrySink& sink);

// Where a large file may be cut so that its parts are read side by side: offsets from 0 to its
// size, before a question about every so many bytes; none between for a file that is small,
// not in UTF-8 or declares a document type. A cut that is not between two questions of the
// root makes a part that fails to read, never one that reads differently, and the file is then
// read whole.
std::vector<qsizetype> moodleXmlCuts(const QByteArray& content, qsizetype bytesPerPart);
// The file between two cuts as a file of its own: a <quiz> of the questions there.
QByteArray moodleXmlPart(QByteArrayView content, qsizetype begin, qsizetype end);

// One category per number, each question's scale its largest answer value, the shares snapped
// to those the format accepts, pictures as embedded PNG files, texts without the characters
// XML forbids. What could not be carried over exactly is added to the notes, a line each.
QByteArray writeMoodleXml(const std::vector<TestQuestion>& questions, QStringList& notes);

// The category a number's questions are written in and read back from.
QString categoryOfNumber(int number);

}  // namespace bank
