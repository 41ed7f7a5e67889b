#pragma once

#include "item_analysis/answer_sheet.h"
#include "item_analysis/item_statistics.h"
#include "results/grid_window.h"

namespace results {

// "Ответы ученика": the name, date and score of one result and a row per question it showed.
class AnswersWindow : public GridWindow {
    Q_OBJECT

  public:
    explicit AnswersWindow(QWidget* parent);
    void showSheet(const analysis::AnswerSheet& sheet);
};

// Facility against discrimination, a point per question; the doubtful ones in red.
class ItemScatter : public QWidget {
    Q_OBJECT

  public:
    explicit ItemScatter(QWidget* parent);
    void setQuestions(std::vector<analysis::QuestionFigures> questions);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::vector<analysis::QuestionFigures> questions_;
};

// "Анализ вопросов": the figures of each question, the doubtful ones first, the test's figures
// below them, and the picture of facility against discrimination.
class AnalysisWindow : public GridWindow {
    Q_OBJECT

  public:
    explicit AnalysisWindow(QWidget* parent);
    void showAnalysis(analysis::ItemAnalysis analysis, const QString& testName);
    ItemScatter* scatter() const { return scatter_; }

  private:
    ItemScatter* scatter_;
};

}  // namespace results
