/*
 * Lays the analysis out as one grid of cells for saving. The titles and the question rows are
 * built apart and must agree column by column: the fixed figures, one count per variant up to
 * mostVariants, then the questions left unanswered when time ran out. The figures of the whole
 * test follow below in the same grid, as pairs of a title and a value.
 */
#include "item_analysis/analysis_export.h"

namespace analysis {
namespace {

using results::Cell;

// A figure that could not be computed becomes an empty cell, which keeps it apart from a real 0.
Cell figure(std::optional<double> value) { return value ? Cell(*value) : Cell(); }

// The values follow the order of questionColumnTitles(); a column added in one place must be added
// in the other.
results::CellRow questionRow(const QuestionFigures& question, int variants) {
    results::CellRow row{
        double(question.number),         double(question.qid),       question.text,
        double(question.shown),          figure(question.facility),  figure(question.sd),
        figure(question.discrimination), figure(question.efficiency)};
    // Shorter questions are padded. With 5 variant columns and 3 counts, the last two cells stay
    // empty and the unanswered count still falls under its own title.
    for (int k = 0; k < variants; ++k)
        row.push_back(k < int(question.chosen.size()) ? Cell(double(question.chosen[k])) : Cell());
    row.push_back(double(question.unanswered));
    return row;
}

}  // namespace

// Built at the first call and kept until the program ends, so the reference stays valid.
const QStringList& questionColumnTitles() {
    static const QStringList titles{QStringLiteral("Номер"),      QStringLiteral("Код вопроса"),
                                    QStringLiteral("Текст"),      QStringLiteral("Показан"),
                                    QStringLiteral("Лёгкость"),   QStringLiteral("СКО"),
                                    QStringLiteral("Различение"), QStringLiteral("Эффективность")};
    return titles;
}

QStringList variantColumnTitles(int variants) {
    QStringList titles;
    for (int k = 1; k <= variants; ++k) titles << QStringLiteral("Вариант %1").arg(k);
    return titles << QStringLiteral("Время вышло");
}

std::vector<std::pair<QString, std::optional<double>>> testFigureLines(const TestFigures& test) {
    return {{QStringLiteral("Результатов"), double(test.results)},
            {QStringLiteral("Средний балл"), test.mean},
            {QStringLiteral("Медиана"), test.median},
            {QStringLiteral("СКО"), test.sd},
            {QStringLiteral("Асимметрия"), test.skewness},
            {QStringLiteral("Эксцесс"), test.kurtosis},
            {QStringLiteral("Альфа Кронбаха"), test.alpha},
            {QStringLiteral("Доля ошибки"), test.errorRatio},
            {QStringLiteral("Стандартная ошибка"), test.standardError}};
}

QString withoutAnswersText(int results) {
    return QStringLiteral("без записи ответов: %1").arg(results);
}

results::CellGrid analysisGrid(const ItemAnalysis& analysis, const QString& testName) {
    results::CellGrid grid;
    grid.sheet = testName;
    grid.titles = questionColumnTitles() + variantColumnTitles(analysis.mostVariants);
    for (const QuestionFigures& question : analysis.questions)
        grid.rows.push_back(questionRow(question, analysis.mostVariants));
    // An empty row parts the questions from the figures of the test, which do not follow the
    // column titles.
    grid.rows.emplace_back();
    for (const auto& [title, value] : testFigureLines(analysis.test)) {
        results::CellRow& row = grid.rows.emplace_back();
        row.emplace_back(title);
        row.push_back(figure(value));
    }
    grid.rows.emplace_back().emplace_back(withoutAnswersText(analysis.withoutAnswers));
    return grid;
}

}  // namespace analysis
