#pragma once

#include <QByteArray>

#include "question_bank/bank.h"

// The simplest question format: a question line, answer lines "A. text" or "A) text", and a
// line "ANSWER: A" naming the correct one; questions apart by blank lines.
namespace bank {

// Each question its own number; the correct answer gives full points, the others none. Throws
// EBankFileError for a question without its ANSWER line or naming an answer it lacks.
void readAiken(const QByteArray& content, Entries& entries);

// Whether a text has that shape: answer lines and ANSWER lines, and no answer braces.
bool looksLikeAiken(const QByteArray& content);

}  // namespace bank
