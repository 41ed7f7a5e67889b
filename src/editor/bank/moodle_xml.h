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
void readMoodleXml(const QByteArray& content, Entries& entries, int linesBefore = 0);

// A part of a file that reads alone as the whole file reads there: a <quiz> of some of its
// questions, and the number of lines of the file before it.
struct XmlPart {
    QByteArray content;
    int linesBefore = 0;
};
// The file cut between its questions into parts of about the given number of questions, so
// that they can be read side by side; the whole file as one part when it cannot be cut safely.
std::vector<XmlPart> splitMoodleXml(const QByteArray& content, int questionsPerPart);

// One category per number, each question's scale its largest answer value, the shares snapped
// to those the format accepts, pictures as embedded PNG files. What could not be carried over
// exactly is added to the notes, a line each.
QByteArray writeMoodleXml(const std::vector<TestQuestion>& questions, QStringList& notes);

// The category a number's questions are written in and read back from.
QString categoryOfNumber(int number);

}  // namespace bank
