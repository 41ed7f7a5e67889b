/*
 * Prints the results as a four-column table over as many pages as they need. printResults counts
 * the pages first, because each page carries the total, then walks the results once and breaks the
 * page whenever it is full. PageLayout turns row numbers into positions and does the painting; it
 * draws on the painter it is given and relies on the font that the previous paint call left set.
 */
#include "results/results_print.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <array>

#include "platform_core/error.h"
#include "results_export/shown_results.h"

namespace results {
namespace {

// Sizes are in points, so their height in device units depends on the resolution of the printer
// and has to be measured.
constexpr int kTextPoints = 10;
constexpr int kTitlePoints = 14;
// Shares of the line's width taken by name, date and time, score and grade.
constexpr std::array<double, 4> kColumnShares{0.26, 0.20, 0.22, 0.32};

// The geometry of a page, measured once for the device.
class PageLayout {
  public:
    // The painter must already be active on the device, since its font metrics give the heights. A
    // line takes 1.3 times the font height: a height of 40 gives 52.
    PageLayout(QPainter& painter, const QRect& page) : painter_(painter), page_(page) {
        painter_.setFont(textFont());
        line_ = painter_.fontMetrics().height() * 13 / 10;
        painter_.setFont(titleFont());
        title_ = painter_.fontMetrics().height() * 13 / 10;
    }

    // Rows below the heading and the column titles, above the page number.
    int rowsPerPage() const { return std::max(1, (page_.height() - title_) / line_ - 4); }

    void paintHeading(const ShownResults& results, const QDateTime& printedAt) {
        painter_.setFont(titleFont());
        painter_.drawText(QRect(page_.left(), page_.top(), page_.width(), title_),
                          Qt::AlignLeft | Qt::AlignVCenter, results.testName());
        painter_.setFont(textFont());
        // The three-argument arg() replaces all markers in one pass, so a percent sign in the
        // filter text is not taken for a marker.
        paintLine(title_,
                  QStringLiteral("Напечатано %1. Порядок: %2. Отбор: %3.")
                      .arg(store::displayDateTime(printedAt), results.order(), results.filter()));
    }

    void paintTitles() {
        QFont bold = textFont();
        bold.setBold(true);
        painter_.setFont(bold);
        paintCells(rowTop(-1), resultColumnTitles());
        // The rows and the page number set no font of their own, so the plain one must be back
        // before they are painted.
        painter_.setFont(textFont());
        const int below = rowTop(0);
        painter_.drawLine(page_.left(), below, page_.right(), below);
    }

    void paintRow(int row, const ResultLine& line) {
        paintCells(rowTop(row),
                   {line.name, line.moment ? store::displayDateTime(*line.moment) : QString(),
                    line.ball ? QString::number(*line.ball) : QString(), line.grade});
    }

    void paintPageNumber(int page, int pages) {
        painter_.drawText(QRect(page_.left(), page_.bottom() - line_, page_.width(), line_),
                          Qt::AlignRight | Qt::AlignVCenter,
                          QStringLiteral("Страница %1 из %2").arg(page).arg(pages));
    }

  private:
    static QFont textFont() { return QFont(QStringLiteral("DejaVu Sans"), kTextPoints); }
    static QFont titleFont() {
        QFont font(QStringLiteral("DejaVu Sans"), kTitlePoints);
        font.setBold(true);
        return font;
    }

    // Row 0 starts three lines below the test's name, and row -1 is the line of the column titles.
    // The result is a position on the device, whereas paintLine takes its top relative to the
    // page.
    int rowTop(int row) const { return page_.top() + title_ + line_ * (row + 3); }

    void paintLine(int top, const QString& text) {
        painter_.drawText(QRect(page_.left(), page_.top() + top, page_.width(), line_),
                          Qt::AlignLeft | Qt::AlignVCenter, text);
    }

    void paintCells(int top, const QStringList& cells) {
        int left = page_.left();
        for (size_t column = 0; column < kColumnShares.size(); ++column) {
            const int width = int(page_.width() * kColumnShares[column]);
            // Half a line is left free at the right of each cell, so that a right-aligned score
            // does not touch the grade. Longer texts are cut with an ellipsis to this narrower
            // width.
            const QRect cell(left, top, width - line_ / 2, line_);
            const Qt::Alignment alignment = column == 2 ? Qt::AlignRight : Qt::AlignLeft;
            painter_.drawText(cell, alignment | Qt::AlignVCenter,
                              painter_.fontMetrics().elidedText(cells[qsizetype(column)],
                                                                Qt::ElideRight, cell.width()));
            left += width;
        }
    }

    QPainter& painter_;
    QRect page_;
    int line_;
    int title_;
};

}  // namespace

int printResults(const ShownResults& results, QPagedPaintDevice& device,
                 const QDateTime& printedAt) {
    QPainter painter;
    if (!painter.begin(&device))
        throw platform::EInOutError(QStringLiteral("Не удалось начать печать."));
    PageLayout layout(painter, QRect(QPoint(0, 0), QSize(device.width(), device.height())));
    const int perPage = layout.rowsPerPage();
    // Rounds up: 45 results at 20 a page give 64 / 20 = 3 pages. An empty list still gets one page
    // with its heading and titles.
    const int pages = std::max(1, (results.count() + perPage - 1) / perPage);
    int page = 1;
    int row = 0;
    layout.paintHeading(results, printedAt);
    layout.paintTitles();
    results.forEachLine([&](const ResultLine& line) {
        // The break comes before a row that no longer fits, not after the last one that did, so a
        // list that exactly fills its pages leaves no blank page at the end.
        if (row == perPage && page < pages) {
            // The number has to be painted before newPage(), after which the painter draws on the
            // next page.
            layout.paintPageNumber(page++, pages);
            device.newPage();
            layout.paintHeading(results, printedAt);
            layout.paintTitles();
            row = 0;
        }
        // Records added since the count was taken have no page.
        if (row < perPage) layout.paintRow(row++, line);
    });
    layout.paintPageNumber(page, pages);
    painter.end();
    return pages;
}

bool choosePrinter(QPrinter& printer, const QString& documentName, QWidget* parent) {
    printer.setDocName(documentName);
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace results
