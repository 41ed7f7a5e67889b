#pragma once

#include <QString>
#include <optional>

#include "item_analysis/item_statistics.h"

namespace store {
class Table;
}

namespace analysis {

// The analysis of the results the open result table shows (its filter in force), with the
// questions of its test folder: the results' keys in one pass, their answers in one statement.
ItemAnalysis analyseShown(const store::Table& results);

// The analysis of the results of a test folder with at least that many points, or of all.
ItemAnalysis analyseFolder(const QString& folder, std::optional<qint32> leastBall);

}  // namespace analysis
