/*
 * Shows a CellGrid as a heading and a table, and prints or saves the same grid. showGrid stores
 * the grid in grid_ first and builds the widgets from it; print() and save() also read grid_, not
 * the widgets, so the three outputs share one source. Screen and page both format cells through
 * shownCell, while saving passes on the grid's unrounded numbers.
 */
#include "results/grid_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/dialogs.h"
#include "platform/guarded.h"
#include "results/results_print.h"
#include "results_export/result_export.h"

namespace results {
namespace {

constexpr int kShownDecimals = 2;
// A column of long texts (the questions) wraps at this width rather than push the figures out
// of sight.
constexpr int kWidestColumn = 340;

QString headingText(const std::vector<CellRow>& heading) {
    QStringList lines;
    for (const CellRow& row : heading) {
        QStringList cells;
        for (const Cell& cell : row) cells << shownCell(cell);
        // A row of two cells, a label and a value, becomes one line such as "Тест: physics".
        lines << cells.join(QStringLiteral(": "));
    }
    return lines.join(u'\n');
}

// The grid as a page: the heading lines, then a ruled table.
QString gridHtml(const CellGrid& grid) {
    // Escaping comes before the line breaks are put in; the other way round the <br> tags would be
    // escaped and printed as text.
    QString html =
        QStringLiteral("<p>") +
        headingText(grid.heading).toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")) +
        QStringLiteral("</p><table border=1 cellspacing=0 cellpadding=3><tr>");
    for (const QString& title : grid.titles)
        html += QStringLiteral("<th>") + title.toHtmlEscaped() + QStringLiteral("</th>");
    html += QStringLiteral("</tr>");
    for (const CellRow& row : grid.rows) {
        html += QStringLiteral("<tr>");
        for (const Cell& cell : row)
            html +=
                QStringLiteral("<td>") + shownCell(cell).toHtmlEscaped() + QStringLiteral("</td>");
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table>");
}

}  // namespace

QString shownCell(const Cell& cell) {
    if (const auto* text = std::get_if<QString>(&cell)) return *text;
    if (const auto* number = std::get_if<double>(&cell)) {
        // Whole numbers drop the decimals: 12.0 gives "12", while 12.346 gives "12,35" with the
        // Russian comma. A cell holding neither text nor a number is shown empty.
        if (*number == double(qint64(*number))) return QString::number(qint64(*number));
        return QLocale(QLocale::Russian).toString(*number, 'f', kShownDecimals);
    }
    return QString();
}

GridWindow::GridWindow(const QString& caption, QWidget* parent)
    : QWidget(parent, Qt::Window),
      layout_(new QVBoxLayout(this)),
      heading_(new QLabel(this)),
      table_(new QTableWidget(this)),
      print_(new QPushButton(QStringLiteral("Печать..."), this)),
      save_(new QPushButton(QStringLiteral("Сохранить в файл..."), this)) {
    setWindowTitle(caption);
    resize(760, 480);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    // Heading, table, buttons: AnalysisWindow inserts its picture by position in this layout, so a
    // change of order here moves it.
    layout_->addWidget(heading_);
    // The stretch of 1 gives the table the height left over by the heading and buttons.
    layout_->addWidget(table_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(print_);
    buttons->addWidget(save_);
    layout_->addLayout(buttons);
    connect(print_, &QPushButton::clicked, this, platform::guarded([this] { print(); }));
    connect(save_, &QPushButton::clicked, this, platform::guarded([this] { save(); }));
}

void GridWindow::showGrid(CellGrid grid) {
    grid_ = std::move(grid);
    heading_->setText(headingText(grid_.heading));
    // clear() drops the old cells and titles but keeps the table's size, so the counts are set
    // anew. The column count must precede the titles, which are only applied to columns that
    // exist.
    table_->clear();
    table_->setColumnCount(int(grid_.titles.size()));
    table_->setHorizontalHeaderLabels(grid_.titles);
    table_->setRowCount(int(grid_.rows.size()));
    for (int row = 0; row < int(grid_.rows.size()); ++row)
        for (int column = 0; column < int(grid_.rows[row].size()); ++column) {
            const Cell& cell = grid_.rows[row][column];
            // setItem below hands the item to the table, which deletes it on the next clear().
            auto* item = new QTableWidgetItem(shownCell(cell));
            if (std::holds_alternative<double>(cell))
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table_->setItem(row, column, item);
        }
    fitToColumns();
}

// Widens the window to fit its columns, within the screen. The order matters: columns are sized to
// their contents and capped, and only then are the rows sized, since the height of wrapped text
// depends on the final column width.
void GridWindow::fitToColumns() {
    table_->resizeColumnsToContents();
    // Room for the vertical scroll bar is counted even when it is hidden, so its appearance does
    // not cover part of the last column.
    int width = table_->frameWidth() * 2 + table_->verticalScrollBar()->sizeHint().width();
    for (int column = 0; column < table_->columnCount(); ++column) {
        // Contents 500 and 80 wide give columns of 340 and 80, adding 420 to the width.
        table_->setColumnWidth(column, std::min(table_->columnWidth(column), kWidestColumn));
        width += table_->columnWidth(column);
    }
    table_->resizeRowsToContents();
    const QMargins margins = layout_->contentsMargins();
    width += margins.left() + margins.right();
    const QRect room = screen()->availableGeometry();
    // The window never shrinks here unless the screen is narrower. At 760 wide with 900 needed it
    // grows to 900, or to 800 on a screen that wide; with 600 needed it stays at 760.
    resize(std::min(std::max(width, this->width()), room.width()), height());
}

void GridWindow::print() {
    QPrinter printer(QPrinter::HighResolution);
    // Leaving the printer choice without accepting it ends here and nothing is printed.
    if (!choosePrinter(printer, windowTitle(), this)) return;
    QTextDocument page;
    page.setHtml(gridHtml(grid_));
    page.print(&printer);
}

void GridWindow::save() {
    // The grid's sheet name is the suggested file name; an empty answer means no file was chosen,
    // and nothing is written.
    const std::optional<QString> path = platform::Dialogs::current().saveFile(
        exportFileFilter(), grid_.sheet + QStringLiteral(".xlsx"));
    if (path) saveGrid(grid_, *path);
}

}  // namespace results
