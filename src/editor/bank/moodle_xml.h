#pragma once

#include <QByteArray>
#include <QStringList>
#include <vector>

#include "editor/bank/bank.h"

// The XML question format of the widespread learning platform: a <quiz> of <question>
// elements, categories among them.
namespace bank {

// Multiple-choice and true/false questions; other kinds are skipped. Throws EBankFileError
// for a file that is not such XML.
FileBank readMoodleXml(const QByteArray& content);

// One category per number, each question's scale its largest answer value, the shares snapped
// to those the format accepts, pictures as embedded PNG files. What could not be carried over
// exactly is added to the notes, a line each.
QByteArray writeMoodleXml(const std::vector<TestQuestion>& questions, QStringList& notes);

// The category a number's questions are written in and read back from.
QString categoryOfNumber(int number);

}  // namespace bank
