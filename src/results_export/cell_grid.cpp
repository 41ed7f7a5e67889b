/*
 * Writes a grid of cells to a file, either as CSV text or as an xlsx workbook. Both writers go
 * through the grid in the same order, heading lines, column titles, then rows, and treat a cell as
 * text, as a number or as empty. saveGrid hands both to saveByExtension as callbacks and leaves
 * the choice to it.
 */
#include "results_export/cell_grid.h"

#include <QIODevice>
#include <algorithm>

#include "results_export/csv_writer.h"
#include "results_export/result_export.h"
#include "results_export/workbook.h"
#include "results_export/xlsx_writer.h"

namespace results {
namespace {

// Significant digits of a number in a file: all a double holds.
constexpr int kFileDigits = 15;
// Widths count characters; with this room added, the widest column comes to 62.
constexpr int kWidthRoom = 2;
constexpr int kWidestColumn = 60;

QString csvCell(const Cell& cell) {
    if (const auto* text = std::get_if<QString>(&cell)) return csvText(*text);
    if (const auto* number = std::get_if<double>(&cell)) return csvNumber(*number);
    // An empty cell still gives an empty field, so the cells after it stay in their columns.
    return QString();
}

int cellWidth(const Cell& cell) {
    if (const auto* text = std::get_if<QString>(&cell)) return int(text->size());
    if (const auto* number = std::get_if<double>(&cell))
        return int(QString::number(*number, 'g', kFileDigits).size());
    return 0;
}

}  // namespace

QString csvNumber(double value) {
    // Fifteen digits hide binary rounding: 0.1 + 0.2 is written as 0,3. The decimal comma cannot
    // be mistaken for a separator, because the fields are divided by semicolons.
    return QString::number(value, 'g', kFileDigits).replace(u'.', u',');
}

bool writeGridCsv(const CellGrid& grid, QIODevice& device) {
    QString text;
    const auto addLine = [&text](const QStringList& cells) {
        text += cells.join(u';') + QStringLiteral("\r\n");
    };
    const auto addRow = [&addLine](const CellRow& row) {
        QStringList cells;
        for (const Cell& cell : row) cells << csvCell(cell);
        addLine(cells);
    };
    for (const CellRow& row : grid.heading) addRow(row);
    QStringList titles;
    for (const QString& title : grid.titles) titles << csvText(title);
    addLine(titles);
    for (const CellRow& row : grid.rows) addRow(row);
    // The UTF-8 byte order mark must come first, as it lets spreadsheet programs recognise the
    // encoding of the Cyrillic text. Either write failing makes the result false.
    return device.write("\xEF\xBB\xBF") >= 0 && device.write(text.toUtf8()) >= 0;
}

void writeGridXlsx(const CellGrid& grid, const QString& file, const QString& target) {
    const Libxlsxwriter& xlsx = libxlsxwriter();
    Workbook book(file, target);
    lxw_worksheet* sheet =
        xlsx.workbookAddWorksheet(book.get(), sheetName(grid.sheet).toUtf8().constData());
    lxw_format* bold = xlsx.workbookAddFormat(book.get());
    xlsx.formatSetBold(bold);
    std::vector<int> widths(std::size_t(grid.titles.size()), 0);
    const auto widen = [&widths](std::size_t column, int characters) {
        // Heading lines and rows may have more cells than there are titles, so the list grows as
        // needed. A single long text counts for no more than the widest column.
        if (column >= widths.size()) widths.resize(column + 1, 0);
        widths[column] = std::max(widths[column], std::min(characters, kWidestColumn));
    };
    lxw_row_t line = 0;
    const auto writeRow = [&](const CellRow& row) {
        for (lxw_col_t column = 0; column < lxw_col_t(row.size()); ++column) {
            const Cell& cell = row[column];
            if (const auto* text = std::get_if<QString>(&cell))
                xlsx.worksheetWriteString(sheet, line, column, text->toUtf8().constData(), nullptr);
            else if (const auto* number = std::get_if<double>(&cell))
                xlsx.worksheetWriteNumber(sheet, line, column, *number, nullptr);
            widen(column, cellWidth(cell));
        }
        ++line;
    };
    for (const CellRow& row : grid.heading) writeRow(row);
    for (lxw_col_t column = 0; column < lxw_col_t(grid.titles.size()); ++column) {
        xlsx.worksheetWriteString(sheet, line, column, grid.titles[column].toUtf8().constData(),
                                  bold);
        widen(column, int(grid.titles[column].size()));
    }
    // Rows count from 0, so after the increment the line is both the first data row and the number
    // of rows to freeze: two heading lines and the titles make 3.
    xlsx.worksheetFreezePanes(sheet, ++line, 0);
    for (const CellRow& row : grid.rows) writeRow(row);
    // The widths are known only once every row has been measured, so they are set last.
    for (lxw_col_t column = 0; column < lxw_col_t(widths.size()); ++column)
        xlsx.worksheetSetColumn(sheet, column, column, widths[column] + kWidthRoom, nullptr);
    // libxlsxwriter assembles the file when the workbook is closed, so nothing may be added to the
    // sheet after this.
    book.close();
}

void saveGrid(const CellGrid& grid, const QString& path) {
    saveByExtension(
        path, [&grid](QIODevice& device) { return writeGridCsv(grid, device); },
        [&grid](const QString& book, const QString& target) { writeGridXlsx(grid, book, target); });
}

}  // namespace results
