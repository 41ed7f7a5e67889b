/*
 * Feeds a test folder's results to an AnswerCollector, which does the computing. The keys of the
 * visible results go in first, then the answer scores read through the table's connection, and
 * analyse() comes last.
 */
#include "item_analysis/analysis_source.h"

#include "results_export/shown_results.h"
#include "store/layout.h"
#include "store/table.h"

namespace analysis {

ItemAnalysis analyseShown(const store::Table& results) {
    const QuestionTexts texts = readQuestionTexts(results.DatabaseName());
    AnswerCollector collector(texts);
    results.forEachVisible({results.fieldIndex(QStringLiteral("ID"))},
                           [&collector](const std::vector<QVariant>& values) {
                               collector.addResult(values[0].toLongLong());
                           });
    // This call gets no keys and no filter, so only the keys added above can limit the answers to
    // the shown results.
    store::forEachAttemptScore(
        results.connection(),
        [&collector](const store::AttemptScore& answer) { collector.addAnswer(answer); });
    return collector.analyse();
}

ItemAnalysis analyseFolder(const QString& folder, std::optional<qint32> leastBall) {
    store::Table results(store::kResultTable);
    results.SetDatabaseName(folder);
    // Without a least score no filter is set and all results count. The filter is set before
    // opening, so it is in force when analyseShown walks the rows.
    if (leastBall) {
        results.SetFilter(results::kLeastBallFilter + QString::number(*leastBall));
        results.SetFiltered(true);
    }
    results.open();
    return analyseShown(results);
}

}  // namespace analysis
