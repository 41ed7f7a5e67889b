/*
 * Loads the questions of a test folder and their answer variants into one map by question key, and
 * finds a variant by its points or its key. The questions are read first, then the answers are
 * appended to their entries in index order.
 */
#include "item_analysis/question_texts.h"

#include "store/layout.h"
#include "store/table.h"

namespace analysis {
namespace {

// The runner offers a question's first eight variants; no learner can choose another.
constexpr std::size_t kOfferedVariants = 8;

}  // namespace

// The result points into the variants and is valid only while that list is unchanged.
const Variant* QuestionText::best() const {
    const Variant* best = nullptr;
    for (const Variant& variant : variants)
        if (!best || variant.value > best->value) best = &variant;
    return best;
}

const Variant* QuestionText::variant(qint64 aid) const {
    for (const Variant& variant : variants)
        if (variant.aid == aid) return &variant;
    return nullptr;
}

QuestionTexts readQuestionTexts(const QString& folder) {
    QuestionTexts texts;
    store::Table questions(store::kQuestionTable);
    questions.SetDatabaseName(folder);
    questions.open();
    questions.forEachVisible(
        {questions.fieldIndex(QStringLiteral("Qid")), questions.fieldIndex(QStringLiteral("Text"))},
        [&texts](const std::vector<QVariant>& values) {
            // The values come in the order of the fields asked for above.
            texts[values[0].toLongLong()].text = values[1].toString();
        });
    store::Table answers(store::kAnswerTable);
    answers.SetDatabaseName(folder);
    // The runner's order of the variants.
    answers.SetIndexName(QStringLiteral("Qid"));
    answers.open();
    answers.forEachVisible(
        {answers.fieldIndex(QStringLiteral("Qid")), answers.fieldIndex(QStringLiteral("Aid")),
         answers.fieldIndex(QStringLiteral("Text")), answers.fieldIndex(QStringLiteral("Value"))},
        [&texts](const std::vector<QVariant>& values) {
            // An answer whose question was not read still creates an entry, with an empty text.
            std::vector<Variant>& variants = texts[values[0].toLongLong()].variants;
            // Further rows are dropped, so best() considers only variants a learner could pick.
            if (variants.size() < kOfferedVariants)
                variants.push_back(
                    {values[1].toLongLong(), values[2].toString(), qint32(values[3].toLongLong())});
        });
    return texts;
}

}  // namespace analysis
