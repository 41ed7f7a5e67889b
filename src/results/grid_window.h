#pragma once

#include <QWidget>

#include "results_export/cell_grid.h"

class QLabel;
class QPushButton;
class QTableWidget;
class QVBoxLayout;

namespace results {

// A figure on screen: two decimals and a decimal comma, nothing where it is empty.
QString shownCell(const Cell& cell);

// A window that shows a grid of cells with "Печать..." and "Сохранить в файл..." below it: the
// base of the learner's answers and of the analysis of the questions.
class GridWindow : public QWidget {
    Q_OBJECT

  public:
    GridWindow(const QString& caption, QWidget* parent);

    QTableWidget* table() const { return table_; }
    QLabel* heading() const { return heading_; }
    QPushButton* printButton() const { return print_; }
    QPushButton* saveButton() const { return save_; }
    const CellGrid& grid() const { return grid_; }

  protected:
    // Shows the grid's titles and rows; the heading lines go above the table.
    void showGrid(CellGrid grid);
    QVBoxLayout* layout() const { return layout_; }

  private:
    // Columns as wide as their contents up to a width at which long texts wrap; the window as
    // wide as the columns, within the screen.
    void fitToColumns();
    void print();
    void save();

    QVBoxLayout* layout_;
    QLabel* heading_;
    QTableWidget* table_;
    QPushButton* print_;
    QPushButton* save_;
    CellGrid grid_;
};

}  // namespace results
