#pragma once

#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

#include "item_analysis/item_statistics.h"
#include "results_export/cell_grid.h"

namespace analysis {

// The titles of the question columns before the variants' counts.
const QStringList& questionColumnTitles();
// "Вариант 1", ... for that many variants, then "Время вышло".
QStringList variantColumnTitles(int variants);

// The figures of the whole test by their titles, nothing where one cannot be computed.
std::vector<std::pair<QString, std::optional<double>>> testFigureLines(const TestFigures& test);

// "без записи ответов: N".
QString withoutAnswersText(int results);

// The analysis as it is saved: a row per question, then a line per figure of the test.
results::CellGrid analysisGrid(const ItemAnalysis& analysis, const QString& testName);

}  // namespace analysis
