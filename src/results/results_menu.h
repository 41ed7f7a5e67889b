#pragma once

#include <QObject>
#include <QPointer>

class QAction;
class QWidget;

namespace store {
class Table;
}

namespace results {

class DiagramWindow;
class ShownResults;

// The results grid's context menu (right button or the menu key): "Сохранить в файл..." (Ctrl+S),
// "Печать..." (Ctrl+P) and "Диаграмма баллов..." (Ctrl+D), each over the rows the grid shows.
class ResultsMenu : public QObject {
    Q_OBJECT

  public:
    ResultsMenu(QWidget* grid, store::Table* table);

    QAction* saveAction() const { return save_; }
    QAction* printAction() const { return print_; }
    QAction* diagramAction() const { return diagram_; }
    DiagramWindow* diagram() const;

  private:
    QAction* addAction(const QString& text, const QKeySequence& keys, void (ResultsMenu::*run)());
    // The results shown now, with the grade bands of the test open in the window.
    ShownResults shown() const;

    void saveToFile();
    void print();
    void showDiagram();

    QWidget* grid_;
    store::Table* table_;
    QAction* save_;
    QAction* print_;
    QAction* diagram_;
    QPointer<DiagramWindow> diagramWindow_;
};

}  // namespace results
