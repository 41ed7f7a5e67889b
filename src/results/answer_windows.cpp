/*
 * Fills the window of one learner's answers and the window of question analysis with its scatter
 * picture. Both windows have their data turned into a CellGrid, pass it to GridWindow's showGrid
 * and then bring themselves to the front. showAnalysis also hands the reordered questions to
 * ItemScatter, which keeps its own list and repaints from it. Everything placed by value in the
 * picture goes through one mapping from percentages to pixels, so lines, figures and points stay
 * aligned when the widget is resized.
 */
#include "results/answer_windows.h"

#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "item_analysis/analysis_export.h"

namespace results {
namespace {

constexpr int kScatterHeight = 260;
// Used whole below the plot, where the figures take the upper half and the axis title the lower,
// and halved above and to the right.
constexpr int kMargin = 44;
constexpr int kLeftMargin = 68;  // the axis' title and its figures
// A radius, so a point is 8 across.
constexpr int kDot = 4;
// The end of both scales in percent: facility runs from 0 to it, discrimination from minus it to
// plus it.
constexpr double kFull = 100;
const QColor kSound(0x2E, 0x6F, 0xB7);
const QColor kDoubtful(0xD0, 0x20, 0x20);
const QColor kGrid(0xB0, 0xB0, 0xB0);

// The figures along both axes, at the lines that matter: 5 % and 95 % facility, no
// discrimination.
template <class Place>
void drawScale(QPainter& painter, const Place& at) {
    const QFontMetricsF metrics(painter.font());
    for (const double facility : {0.0, 5.0, 50.0, 95.0, 100.0}) {
        const QString label = QString::number(facility);
        // drawText takes the baseline, not the top, of the text, hence the ascent added to hang
        // the figure under the plot's bottom edge.
        const QPointF below = at(facility, -kFull);
        painter.drawText(QPointF(below.x() - metrics.horizontalAdvance(label) / 2,
                                 below.y() + metrics.ascent() + 2),
                         label);
    }
    for (const double discrimination : {-100.0, -50.0, 0.0, 50.0, 100.0}) {
        const QString label = QString::number(discrimination);
        // Shifted left by its own width so that the figure ends 3 pixels short of the axis,
        // whatever its length.
        const QPointF left = at(0, discrimination);
        painter.drawText(QPointF(left.x() - metrics.horizontalAdvance(label) - 3,
                                 left.y() + metrics.ascent() / 2 - 1),
                         label);
    }
}

}  // namespace

AnswersWindow::AnswersWindow(QWidget* parent)
    : GridWindow(QStringLiteral("Ответы ученика"), parent) {}

void AnswersWindow::showSheet(const analysis::AnswerSheet& sheet) {
    showGrid(analysis::answerSheetGrid(sheet));
    show();
    raise();
}

ItemScatter::ItemScatter(QWidget* parent) : QWidget(parent) {
    setMinimumHeight(kScatterHeight);
    // Without this the child widget would show its parent's background and the white palette would
    // have no effect.
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
}

void ItemScatter::setQuestions(std::vector<analysis::QuestionFigures> questions) {
    questions_ = std::move(questions);
    update();
}

// Facility 0..100 % across, discrimination −100..100 upwards; the lines of 5 % and 95 % and of
// no discrimination mark where a question becomes doubtful.
void ItemScatter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // In a widget of 700 by 260 the plot spans 68 to 678 across and 22 to 216 down. Facility 50
    // with discrimination 50 then falls at x = 68 + 305 = 373 and y = 119 - 48.5 = 70.5; the minus
    // sign is there because y grows downwards.
    const QRectF plot =
        QRectF(rect()).adjusted(kLeftMargin, kMargin / 2.0, -kMargin / 2.0, -kMargin);
    const auto at = [&plot](double facility, double discrimination) {
        return QPointF(plot.left() + plot.width() * facility / kFull,
                       plot.center().y() - plot.height() / 2 * discrimination / kFull);
    };
    painter.setPen(kGrid);
    for (const double facility : {5.0, 95.0})
        painter.drawLine(at(facility, -kFull), at(facility, kFull));
    painter.setPen(Qt::black);
    painter.drawRect(plot);
    painter.drawLine(at(0, 0), at(kFull, 0));
    drawScale(painter, at);
    painter.drawText(
        QRectF(plot.left(), plot.bottom() + kMargin / 2.0, plot.width(), kMargin / 2.0),
        Qt::AlignCenter, QStringLiteral("Лёгкость, %"));
    // After the turn by -90 degrees the text runs up the window, so its rectangle is as wide as
    // the plot is high. The restore below is needed before the points are drawn, or they would be
    // turned and shifted too.
    painter.save();
    painter.translate(kMargin / 3.0, plot.center().y());
    painter.rotate(-90);
    painter.drawText(QRectF(-plot.height() / 2, -kMargin / 3.0, plot.height(), kMargin / 1.5),
                     Qt::AlignCenter, QStringLiteral("Различение, %"));
    painter.restore();
    for (const analysis::QuestionFigures& question : questions_) {
        // Both figures are optional; a question lacking either has no place in the picture and is
        // left out of it.
        if (!question.facility || !question.discrimination) continue;
        // Facility is held to the scale, so 104 would be drawn at 100.
        const QPointF point =
            at(std::clamp(*question.facility, 0.0, kFull), *question.discrimination);
        painter.setPen(Qt::NoPen);
        painter.setBrush(question.doubtful() ? kDoubtful : kSound);
        painter.drawEllipse(point, kDot, kDot);
        painter.setPen(Qt::black);
        painter.drawText(point + QPointF(kDot + 1, -kDot), QString::number(question.number));
    }
}

AnalysisWindow::AnalysisWindow(QWidget* parent)
    : GridWindow(QStringLiteral("Анализ вопросов"), parent), scatter_(new ItemScatter(this)) {
    constexpr int kTallest = 900;
    // Keeps the width GridWindow chose and makes the window taller for the picture: 900, or 768
    // where the screen has only that much room.
    resize(width(), std::min(kTallest, screen()->availableGeometry().height()));
    // Place 2 is between the table and the row of buttons, which relies on the order in which
    // GridWindow's constructor fills the layout.
    layout()->insertWidget(2, scatter_);
}

void AnalysisWindow::showAnalysis(analysis::ItemAnalysis analysis, const QString& testName) {
    // Stable, so each group keeps its incoming order: questions 1, 2, 3, 4 with only 3 doubtful
    // become 3, 1, 2, 4. It works on this method's own copy and must come before both uses below,
    // so that picture and grid get the same order.
    std::stable_partition(analysis.questions.begin(), analysis.questions.end(),
                          [](const analysis::QuestionFigures& q) { return q.doubtful(); });
    scatter_->setQuestions(analysis.questions);
    CellGrid grid = analysis::analysisGrid(analysis, testName);
    grid.heading.push_back({QStringLiteral("Тест"), testName});
    showGrid(std::move(grid));
    show();
    raise();
}

}  // namespace results
