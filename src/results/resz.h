#pragma once

#include <QString>
#include <array>

#include "platform/form.h"
#include "platform/form_slot.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

namespace store {
class Table;
class DataSource;
class DBGrid;
}  // namespace store

// The index names of the results, in the order of the sort box's items.
extern const std::array<QString, 3> IndexNames;

// The results browser window: the recorded results of one test, sorted and filtered.
class TRes : public platform::Form {
    Q_OBJECT

  public:
    TRes();

    store::Table* Table1;
    store::DataSource* DataSource1;
    store::DBGrid* DBGrid1;
    QGroupBox* GroupBox1;
    QLabel* Label1;
    QComboBox* ComboBox1;
    QLabel* Label2;
    QLineEdit* Edit1;

  protected:
    void FormShow() override;
    void FormHide() override;

  private:
    void createTable();
    void createGrid();
    void createSelectionBox();
    void connectHandlers();

    void ComboBox1Change();
    void Edit1Change();
};

extern platform::FormSlot<TRes> Res;
