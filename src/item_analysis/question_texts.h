#pragma once

#include <QString>
#include <optional>
#include <unordered_map>
#include <vector>

// The questions of a test with their answer variants, as the views of the answers name them.
namespace analysis {

struct Variant {
    qint64 aid = 0;
    QString text;
    qint32 value = 0;
};

struct QuestionText {
    QString text;
    std::vector<Variant> variants;  // in the order the runner offers them

    // The variant with the most points (the first of equal ones), or nothing without variants.
    const Variant* best() const;
    const Variant* variant(qint64 aid) const;
};

using QuestionTexts = std::unordered_map<qint64, QuestionText>;

// Reads Question.db and Answer.db of the test folder.
QuestionTexts readQuestionTexts(const QString& folder);

}  // namespace analysis
