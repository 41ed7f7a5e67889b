#pragma once

#include <QByteArray>
#include <QStringList>
#include <vector>

#include "question_bank/bank.h"

// The plain-text question format: one question a paragraph, answers in braces, "=" for a
// correct answer, "~" for another one with an optional weight "%n%", "$CATEGORY:" lines.
namespace bank {

// Multiple-choice and true/false questions; other kinds are skipped. Throws EBankFileError
// for a question whose braces or weights cannot be read.
void readGift(const QByteArray& content, Entries& entries);

// One category per number, each answer's weight its share of the question's largest value.
// Pictures cannot be embedded: what was left out is added to the notes.
QByteArray writeGift(const std::vector<TestQuestion>& questions, QStringList& notes);

}  // namespace bank
