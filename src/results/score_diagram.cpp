/*
 * Counts the scores of the shown results into a histogram and paints it as a bar chart.
 * showResults collects the scores, hands the histogram to the chart widget and brings the window
 * forward; the widget keeps it and repaints from it whenever Qt asks. One painting function serves
 * both the screen and the saved picture, so the two differ only in the area they are given.
 */
#include "results/score_diagram.h"

#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

#include "platform/dialogs.h"
#include "platform/guarded.h"
#include "platform/keys.h"
#include "platform_core/error.h"
#include "results_export/shown_results.h"

namespace results {
namespace {

// The saved picture has this size whatever the size of the window.
constexpr QSize kPictureSize(900, 560);
constexpr int kMostTicks = 8;
const QColor kBar(0x2E, 0x6F, 0xB7);
const QColor kGrid(0xDD, 0xDD, 0xDD);

QFont chartFont(int points, bool bold = false) {
    QFont font(QStringLiteral("DejaVu Sans"), points);
    font.setBold(bold);
    return font;
}

// The plot's frame inside the area: room on the left for tick labels, below for bar labels.
QRect plotFrame(const QRect& area, const QFontMetrics& metrics) {
    // Above the plot there is room for the two heading lines and for the count over the tallest
    // bar. The three lines below match the label height in paintBars, and the width of seven
    // digits on the left holds the tick numbers.
    const int top = area.top() + metrics.height() * 4;
    const int left = area.left() + metrics.horizontalAdvance(QStringLiteral("0000000")) + 8;
    const int bottom = area.bottom() - metrics.height() * 3;
    return QRect(QPoint(left, top), QPoint(area.right() - 16, bottom));
}

void paintCountAxis(QPainter& painter, const QRect& plot, const std::vector<qint64>& ticks) {
    // The last tick sets the scale and is divided by, so the list must not be empty and must end
    // above zero.
    const qint64 top = ticks.back();
    for (const qint64 tick : ticks) {
        // Heights are measured up from the bottom, as y grows downwards: in a plot 400 high with a
        // top tick of 8, tick 2 lies 100 above the bottom.
        const int y = plot.bottom() - int(double(plot.height()) * double(tick) / double(top));
        painter.setPen(kGrid);
        painter.drawLine(plot.left(), y, plot.right(), y);
        painter.setPen(Qt::black);
        painter.drawText(QRect(0, y - 10, plot.left() - 6, 20), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(tick));
    }
    // The axes come after the pale grid lines so that these do not cover them. The black pen left
    // by the last label also serves the texts of paintBars.
    painter.drawLine(plot.bottomLeft(), plot.topLeft());
    painter.drawLine(plot.bottomLeft(), plot.bottomRight());
}

void paintBars(QPainter& painter, const QRect& plot, const ScoreHistogram& histogram, qint64 top) {
    // Divides by the number of bins, so the caller must not pass an empty histogram. The division
    // drops the remainder: 700 pixels for 8 bins give slots of 87 and leave 4 pixels free at the
    // right.
    const int slot = plot.width() / int(histogram.bins.size());
    const int labelHeight = painter.fontMetrics().height() * 3;
    for (size_t i = 0; i < histogram.bins.size(); ++i) {
        const ScoreBin& bin = histogram.bins[i];
        const int left = plot.left() + slot * int(i);
        const int height = int(double(plot.height()) * bin.count / double(top));
        // An eighth of the slot stays free on each side: a slot of 80 holds a bar 60 wide,
        // starting 10 in. Neighbouring bars therefore stand apart.
        const QRect bar(left + slot / 8, plot.bottom() - height, slot - slot / 4, height);
        painter.fillRect(bar, kBar);
        painter.drawText(QRect(left, bar.top() - 20, slot, 20), Qt::AlignCenter,
                         QString::number(bin.count));
        painter.drawText(QRect(left + 2, plot.bottom() + 4, slot - 4, labelHeight),
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, bin.label);
    }
}

}  // namespace

QString histogramSummary(const ScoreHistogram& histogram) {
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    // With no results there is no mean or median to show, so the text ends here.
    if (histogram.results == 0) return QStringLiteral("Результатов нет");
    return QStringLiteral("Результатов: %1, средний балл: %2, медиана: %3")
        .arg(histogram.results)
        .arg(russian.toString(histogram.mean, 'f', 1))
        .arg(russian.toString(histogram.median, 'g', 12));
}

void paintHistogram(QPainter& painter, const QRect& area, const ScoreHistogram& histogram,
                    const QString& title) {
    painter.fillRect(area, Qt::white);
    painter.setPen(Qt::black);
    painter.setFont(chartFont(13, true));
    const int line = painter.fontMetrics().height();
    painter.drawText(QRect(area.left() + 8, area.top() + 4, area.width() - 16, line), Qt::AlignLeft,
                     title);
    painter.setFont(chartFont(10));
    painter.drawText(QRect(area.left() + 8, area.top() + 8 + line, area.width() - 16, line),
                     Qt::AlignLeft, histogramSummary(histogram));
    // The frame is measured with the smaller font set just above, the one in which ticks, counts
    // and labels are painted.
    const QRect plot = plotFrame(area, painter.fontMetrics());
    qint64 most = 0;
    for (const ScoreBin& bin : histogram.bins) most = std::max<qint64>(most, bin.count);
    // The bars are scaled to the last tick, not to the largest count, so that they agree with the
    // grid lines. An empty histogram gives a largest count of 0 and gets its axes but no bars.
    const std::vector<qint64> ticks = axisTicks(most, kMostTicks);
    paintCountAxis(painter, plot, ticks);
    if (!histogram.bins.empty()) paintBars(painter, plot, histogram, ticks.back());
}

ScoreHistogram histogramOf(const ShownResults& results) {
    std::vector<qint32> scores;
    scores.reserve(size_t(results.count()));
    results.forEachBall([&](std::optional<qint32> ball) {
        // Results without a score are left out, so the number in the summary can be lower than the
        // number of rows in the grid.
        if (ball) scores.push_back(*ball);
    });
    return scoreHistogram(std::move(scores), results.bands());
}

ScoreChart::ScoreChart(QWidget* parent) : QWidget(parent) { setMinimumSize(480, 320); }

void ScoreChart::setHistogram(ScoreHistogram histogram, QString title) {
    histogram_ = std::move(histogram);
    title_ = std::move(title);
    // Only asks for a repaint; the painting itself happens later in paintEvent, from the stored
    // copy.
    update();
}

QImage ScoreChart::picture() const {
    // A new QImage has undefined pixels; paintHistogram fills the whole area with white before it
    // draws.
    QImage image(kPictureSize, QImage::Format_RGB32);
    QPainter painter(&image);
    paintHistogram(painter, image.rect(), histogram_, title_);
    return image;
}

void ScoreChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintHistogram(painter, rect(), histogram_, title_);
}

DiagramWindow::DiagramWindow(QWidget* parent)
    : QWidget(parent, Qt::Window),
      chart_(new ScoreChart(this)),
      save_(new QPushButton(QStringLiteral("Сохранить как рисунок..."), this)) {
    setObjectName(QStringLiteral("DiagramWindow"));
    resize(760, 520);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(chart_, 1);
    layout->addWidget(save_, 0, Qt::AlignRight);
    connect(save_, &QPushButton::clicked, this, platform::guarded([this] { savePicture(); }));
    chart_->setAccessibleName(QStringLiteral("Диаграмма баллов"));
    platform::keys::closeOnEscape(this);
}

void DiagramWindow::showResults(const ShownResults& results) {
    // The name is kept because savePicture runs long after the results passed in here may be gone.
    testName_ = results.testName();
    setWindowTitle(QStringLiteral("Диаграмма баллов: ") + testName_);
    chart_->setHistogram(histogramOf(results), results.testName());
    show();
    // The window may already be open behind others, where show() alone would not bring it up.
    raise();
    activateWindow();
}

void DiagramWindow::savePicture() {
    const std::optional<QString> path = platform::Dialogs::current().saveFile(
        QStringLiteral("Рисунок PNG|*.png"), testName_ + QStringLiteral(".png"));
    if (!path) return;
    QSaveFile file(*path);
    // QSaveFile writes to a temporary file and replaces the target only in commit(). When opening
    // or encoding fails, commit() is not reached and an existing picture stays as it was.
    if (!file.open(QIODevice::WriteOnly) || !chart_->picture().save(&file, "PNG") || !file.commit())
        throw platform::EInOutError(
            QStringLiteral("Не удалось сохранить рисунок «%1».").arg(*path));
}

}  // namespace results
