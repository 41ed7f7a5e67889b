#pragma once

#include <QObject>
#include <QPointer>

class QAction;
class QWidget;

namespace store {
class Table;
}

namespace results {

class AnalysisWindow;
class AnswersWindow;
class DiagramWindow;
class ShownResults;

// The results grid's context menu (right button or the menu key): "Сохранить в файл..." (Ctrl+S),
// "Печать..." (Ctrl+P) and "Диаграмма баллов..." (Ctrl+D), each over the rows the grid shows;
// "Ответы ученика..." (Enter, or a double click on a row) of the current result, and
// "Анализ вопросов..." (Ctrl+A) over the rows shown; "Неотправленные результаты классов..." (the
// lab PCs that told the results server of results waiting on them).
class ResultsMenu : public QObject {
    Q_OBJECT

  public:
    ResultsMenu(QWidget* grid, store::Table* table);

    QAction* saveAction() const { return save_; }
    QAction* printAction() const { return print_; }
    QAction* diagramAction() const { return diagram_; }
    QAction* answersAction() const { return answers_; }
    QAction* analysisAction() const { return analysis_; }
    QAction* waitingAction() const { return waiting_; }
    DiagramWindow* diagram() const;
    AnswersWindow* answers() const;
    AnalysisWindow* analysis() const;

  private:
    QAction* addAction(const QString& text, const QKeySequence& keys, void (ResultsMenu::*run)());
    // The results shown now, with the grade bands of the test open in the window.
    ShownResults shown() const;

    void saveToFile();
    void print();
    void showDiagram();
    void showAnswers();
    void showAnalysis();
    void showWaitingPcs();

    QWidget* grid_;
    store::Table* table_;
    QAction* save_;
    QAction* print_;
    QAction* diagram_;
    QAction* answers_;
    QAction* analysis_;
    QAction* waiting_;
    QPointer<DiagramWindow> diagramWindow_;
    QPointer<AnswersWindow> answersWindow_;
    QPointer<AnalysisWindow> analysisWindow_;
};

}  // namespace results
