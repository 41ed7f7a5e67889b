#pragma once

#include <QImage>
#include <QWidget>

#include "results_export/score_histogram.h"

class QPainter;
class QPushButton;

namespace results {

class ShownResults;

// The bars of a histogram with their counts and labels, integer ticks on the count axis, and
// above them the test's name, the number of results, their mean and median.
void paintHistogram(QPainter& painter, const QRect& area, const ScoreHistogram& histogram,
                    const QString& title);
// "Результатов: 12, средний балл: 7,3, медиана: 8"
QString histogramSummary(const ScoreHistogram& histogram);

// The scores of the shown results as a histogram.
ScoreHistogram histogramOf(const ShownResults& results);

class ScoreChart : public QWidget {
    Q_OBJECT

  public:
    explicit ScoreChart(QWidget* parent = nullptr);
    void setHistogram(ScoreHistogram histogram, QString title);
    const ScoreHistogram& histogram() const { return histogram_; }
    // The chart drawn at the size of a picture for a report.
    QImage picture() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    ScoreHistogram histogram_;
    QString title_;
};

// A window of its own with the chart of the results shown and "Сохранить как рисунок...".
class DiagramWindow : public QWidget {
    Q_OBJECT

  public:
    explicit DiagramWindow(QWidget* parent = nullptr);
    void showResults(const ShownResults& results);
    ScoreChart* chart() const { return chart_; }
    QPushButton* saveButton() const { return save_; }

  private:
    void savePicture();

    ScoreChart* chart_;
    QPushButton* save_;
    QString testName_;
};

}  // namespace results
