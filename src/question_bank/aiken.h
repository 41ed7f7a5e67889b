#pragma once

#include <QByteArrayView>

#include "question_bank/bank.h"

// The simplest question format: a question line, answer lines "A. text" or "A) text", and a
// line "ANSWER: A" naming the correct one.
namespace bank {

// Each question its own number; the correct answer gives full points, the others none. A
// question without its ANSWER line, or naming an answer it lacks, is skipped with the reason.
void readAiken(QByteArrayView content, EntrySink& sink);

// Whether a text has that shape: answer lines and ANSWER lines, and no answer braces.
bool looksLikeAiken(QByteArrayView content);

}  // namespace bank
