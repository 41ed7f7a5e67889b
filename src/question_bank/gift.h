#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>
#include <vector>

#include "question_bank/bank.h"

// The plain-text question format: one question a paragraph, answers in braces, "=" for a
// correct answer, "~" for another one with an optional weight "%n%", "$CATEGORY:" lines.
namespace bank {

// Multiple-choice and true/false questions; other kinds, and questions whose braces or weights
// cannot be read, are skipped with the reason.
void readGift(QByteArrayView content, EntrySink& sink);

// One category per number, each answer's weight its share of the question's largest value,
// snapped to the shares the format accepts; special characters and line breaks escaped.
// Pictures cannot be embedded: what was left out or changed is added to the notes.
QByteArray writeGift(const std::vector<TestQuestion>& questions, QStringList& notes);

}  // namespace bank
