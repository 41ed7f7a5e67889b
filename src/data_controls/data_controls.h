#pragma once

#include <QAbstractTableModel>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTableView>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "store/table.h"

class QToolButton;
class QValidator;

// The data-aware controls: a data source over a table, and the text, edit, memo, picture, grid
// and record navigator bound to it. They show the current record and follow it; typing into
// an edit begins an edit of the table (running its before-edit hook, whose silent abort takes
// the keystroke back); their values reach the record before it is saved.
namespace store {

inline const QString kDeleteRecordQuestion = QStringLiteral("Удалить запись?");
// Shown in place of a stored value that is not a picture.
inline const QString kUnreadablePicture = QStringLiteral("Картинка не может быть показана");

// Passes the table's notifications on to the controls bound to it, and the controls' pending
// input to the table before a record is saved.
class DataSource : public QObject {
    Q_OBJECT

  public:
    explicit DataSource(Table* table = nullptr, QObject* parent = nullptr);
    ~DataSource() override;

    Table* table() const { return table_; }
    void setTable(Table* table);

    // A bound control's writer runs before each save of the record; what it throws stops it.
    void addRecordWriter(const QObject* control, std::function<void()> write);
    void removeRecordWriters(const QObject* control);

  Q_SIGNALS:
    void recordChanged();
    void stateChanged();
    void dataSetChanged();
    void fieldChanged(const QString& field);
    void focusField(const QString& field);

  private:
    void attach();
    void detach();
    void writeRecord();

    QPointer<Table> table_;
    std::vector<QMetaObject::Connection> connections_;
    std::vector<std::pair<const QObject*, std::function<void()>>> writers_;
};

// What a control bound to one field shares with the others: the field of the current record,
// the refresh when the record, the state or the field changes, and the focus on refusal.
class FieldLink {
  public:
    // show() runs whenever the control should show the field anew.
    void bind(QWidget* control, DataSource* source, const QString& field,
              std::function<void()> show);
    DataSource* source() const { return source_; }
    const QString& fieldName() const { return field_; }
    // The open table, or nullptr.
    Table* openTable() const;
    // The field's text, empty while nothing is open.
    QString text() const;
    Field field() const;
    // Puts the table into edit state for a change the user makes; false when that is refused
    // (an error is shown, a silent abort is not).
    bool beginEdit() const;
    // Saves (keep) or takes back the record being changed; false when the table is not changing
    // one. Errors are shown, a silent abort is not.
    bool finishEdit(bool keep) const;
    // Writes what the user typed into the field; a value the field refuses puts the focus on
    // the control, and the error travels on.
    void write(QWidget* control, const QString& text) const;

  private:
    QPointer<DataSource> source_;
    QString field_;
    std::vector<QMetaObject::Connection> connections_;
};

// A label showing a field of the current record; a fitted one takes a smaller font for a value
// wider than itself.
class DBText : public QLabel {
    Q_OBJECT

  public:
    explicit DBText(QWidget* parent = nullptr);
    void bind(DataSource* source, const QString& fieldName);
    void setFitted(bool fitted);

  private:
    void showValue();

    FieldLink link_;
    std::optional<QFont> designed_;
};

// An edit box over a field. What the user types is written into the field before the record
// is saved; an empty box is an empty field. A number field takes digits and a leading minus.
// Enter or Ctrl+S saves the record being changed, Esc takes its changes back.
class DBEdit : public QLineEdit {
    Q_OBJECT

  public:
    explicit DBEdit(QWidget* parent = nullptr);
    ~DBEdit() override;
    void bind(DataSource* source, const QString& fieldName);

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void showValue();
    void userEdited(const QString& text);
    void writeValue();

    FieldLink link_;
    QValidator* wholeNumber_;
    bool dirty_ = false;
    bool writing_ = false;
};

// A multi-line edit over a memo field; the file keeps CR LF line breaks. Ctrl+Enter or Ctrl+S
// saves the record being changed, Esc takes its changes back.
class DBMemo : public QPlainTextEdit {
    Q_OBJECT

  public:
    explicit DBMemo(QWidget* parent = nullptr);
    ~DBMemo() override;
    void bind(DataSource* source, const QString& fieldName);

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void showValue();
    void userChanged();
    void writeValue();

    FieldLink link_;
    bool dirty_ = false;
    bool writing_ = false;
    bool showing_ = false;
};

// The picture of a graphic field, stretched into the box or, centred, at its own size. The
// background is the widget's palette colour; a value that is not a picture shows
// kUnreadablePicture in its text colour.
class DBImage : public QWidget {
    Q_OBJECT

  public:
    explicit DBImage(QWidget* parent = nullptr);
    void bind(DataSource* source, const QString& fieldName);
    void setCentred(bool centred);
    bool centred() const { return centred_; }
    // A centred picture larger than the box is scaled down to fit it, keeping its shape; a
    // smaller one keeps its own size.
    void setScaledDown(bool scaledDown);

    // Reads any picture file the image loader knows, shows it and writes it into the field as a
    // bitmap (the table is put into edit state first, when it browses). A file that cannot be
    // read fails with EInvalidGraphic and leaves the record as it was.
    void LoadPicture(const QString& path);
    // The picture shown now; null when the field is empty or nothing is open.
    QImage picture() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void markStale();
    QRect placeOf(const QSize& picture) const;

    FieldLink link_;
    bool centred_ = false;
    bool scaledDown_ = false;
    mutable bool stale_ = true;
    mutable QImage picture_;
    mutable bool unreadable_ = false;  // the field holds something that is not a picture
};

// A column of a grid: the field by name, its title and, when not -1, its width in pixels.
struct GridColumn {
    QString field;
    QString title;
    int width = -1;
};

// The visible records of a table as rows, the chosen fields as columns. Values are fetched only
// for the rows a view asks for; cells cannot be edited.
class RecordModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    explicit RecordModel(QObject* parent = nullptr);
    void setSource(DataSource* source);
    void setColumns(std::vector<GridColumn> columns);
    const std::vector<GridColumn>& columns() const { return columns_; }
    // The type of a column's field; Integer while nothing is open.
    FieldType fieldType(int column) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    void reload();
    void currentRowChanged();
    QString cellText(int row, int column) const;

    QPointer<DataSource> source_;
    std::vector<QMetaObject::Connection> connections_;
    std::vector<GridColumn> columns_;
    std::vector<int> fields_;  // the table's field index of each column, -1 when it lacks it
    std::vector<FieldType> types_;
    int rows_ = 0;
};

class RecordWindow;

// A grid of the visible records that follows the current record and moves it. No cell can be
// edited and no row added; Ctrl+Delete deletes the current record once the user confirms.
// Its rows are those on screen (model()); its scroll bar runs over all records (recordModel()).
class DBGrid : public QTableView {
    Q_OBJECT

  public:
    explicit DBGrid(QWidget* parent = nullptr);
    void bind(DataSource* source, std::vector<GridColumn> columns = {});
    void addColumn(const QString& field, const QString& title, int width = -1);
    RecordModel* recordModel() const { return model_; }
    // The record shown in the top row (0-based).
    int topRecord() const;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

  private:
    void showCurrentRecord();
    void rowPicked(const QModelIndex& current);
    void pickRecord(int record);
    void applyWidths();
    int defaultWidth(int column) const;
    int fullRows() const;
    void fitWindow();
    void scrollToRecord(int record);
    void setTopRecord(int record);
    void markCurrentRecord();
    int currentRecord() const;
    std::optional<int> recordAfter(CursorAction action, Qt::KeyboardModifiers modifiers) const;
    std::optional<int> tabbedRecord(CursorAction action, int& column) const;

    RecordModel* model_;
    RecordWindow* window_;
    QPointer<DataSource> source_;
    bool following_ = false;
    bool widthsApplied_ = false;
    bool settingBar_ = false;  // the grid itself moves the scroll bar
};

enum class NavigatorButton {
    First,
    Prior,
    Next,
    Last,
    Insert,
    Delete,
    Edit,
    Post,
    Cancel,
    Refresh
};

// Ten flat buttons that move through the records and change them, each enabled when its
// operation makes sense. Delete asks "Удалить запись?" first. The buttons' object names are
// "first", "prior", "next", "last", "insert", "delete", "edit", "post", "cancel", "refresh".
class DBNavigator : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kButtons = 10;

    explicit DBNavigator(QWidget* parent = nullptr);
    void bind(DataSource* source);
    // The hints (tooltips) of the buttons in their order.
    void setHints(const QStringList& hints);
    void setHint(NavigatorButton button, const QString& hint);
    QToolButton* button(NavigatorButton button) const;

  private:
    void press(NavigatorButton button);
    void updateButtons();

    std::array<QToolButton*, kButtons> buttons_{};
    QPointer<DataSource> source_;
};

}  // namespace store
