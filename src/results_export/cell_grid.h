#pragma once

#include <QString>
#include <QStringList>
#include <variant>
#include <vector>

class QIODevice;

// A small table of cells saved as a workbook sheet or as CSV the way the results are: the
// learner's answers, the analysis of the questions.
namespace results {

// A cell: empty, a text or a number.
using Cell = std::variant<std::monostate, QString, double>;

using CellRow = std::vector<Cell>;

struct CellGrid {
    QString sheet;
    std::vector<CellRow> heading;  // lines above the titles: what the table is of
    QStringList titles;            // bold, and frozen with the lines above them
    std::vector<CellRow> rows;
};

// A number as CSV writes it: full precision, decimal comma.
QString csvNumber(double value);

// The grid as CSV (UTF-8 with a byte-order mark, ";", CR LF); false when a write failed.
bool writeGridCsv(const CellGrid& grid, QIODevice& device);
// The grid as a workbook of one sheet written into the file; fails with EInOutError naming the
// target.
void writeGridXlsx(const CellGrid& grid, const QString& file, const QString& target);
// Saves the grid in the form the extension names, whole or not at all; fails with EInOutError.
void saveGrid(const CellGrid& grid, const QString& path);

}  // namespace results
