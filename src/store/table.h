#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "store/connection.h"

// The table layer: a table object is a cursor over one table file of a test folder, with the
// record, state and hook semantics the windows rely on.
namespace store {

enum class FieldType { Integer, AutoInc, String, DateTime, Memo, Graphic };

// How a date-time field keeps its value: "YYYY-MM-DD HH:MM:SS", local time.
inline const QString kStoredDateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

struct FieldDef {
    QString name;
    FieldType type = FieldType::Integer;
    int size = 0;  // characters of a string; memo and graphic fields are made with size 1
    bool required = false;
};

// The whole characters of a text that fit a string field of that size in characters: a letter
// keeps its accents, a surrogate pair stays together.
QString cutToSize(const QString& text, int size);

enum class IndexOption {
    None,
    Primary,
    // An index of the engine's own that no one can choose as an index name; it only makes
    // filters and orders cheaper. A table without it works the same, only slower.
    Private,
};

struct IndexDef {
    QString name;   // empty for the primary key and for private indexes
    QString field;  // several fields of one index are separated by ";"
    IndexOption options = IndexOption::None;
};

enum class TableFormat { Default, Paradox };

enum class TableState { Inactive, Browse, Edit, Insert };

class Table;

// One field of the current record (or of the record being edited or inserted).
class Field {
  public:
    QString name() const;  // as the table file spells it
    FieldType type() const;
    int size() const;
    bool required() const;

    bool isNull() const;
    qint32 asInteger() const;  // empty reads 0
    QString asString() const;  // empty reads ""; date-time as "YYYY-MM-DD HH:MM:SS"
    QDateTime asDateTime() const;
    QByteArray asBytes() const;  // graphic and memo values as stored
    // Bytes held by a graphic field (characters of a text stored there); 0 when empty. The
    // value itself is not read.
    int pictureSize() const;
    QVariant value() const;  // the typed value, or a null QVariant when empty

    // Writing needs the table in edit or insert state; otherwise EDatabaseError.
    void setAsInteger(qint32 value);
    void setAsString(const QString& value);  // strings are cut to their size in characters
    void setAsDateTime(const QDateTime& value);
    void setAsBytes(const QByteArray& value);
    void setValue(const QVariant& value);  // a null QVariant clears
    void clear();

  private:
    friend class Table;
    Field(Table& table, int index) : table_(&table), index_(index) {}
    Table* table_;
    int index_;
};

class Table : public QObject {
    Q_OBJECT

  public:
    explicit Table(const QString& tableName = QString(), QObject* parent = nullptr);
    ~Table() override;

    // Settings; they survive close and open.
    QString DatabaseName() const;
    // Fails with EDatabaseError on an open table, unless the value is the one it holds.
    void SetDatabaseName(const QString& folder);
    QString TableName() const;
    void SetTableName(const QString& fileName);
    TableFormat TableType() const;
    void SetTableType(TableFormat type);
    QString IndexName() const;
    // Orders by a secondary index of the table (name matched without regard to case); empty
    // means primary-key order; a name the table lacks fails with EDatabaseError.
    void SetIndexName(const QString& indexName);
    QString Filter() const;
    // Fails with EDatabaseError for a text that is not a valid condition; the old text stays.
    void SetFilter(const QString& condition);
    bool Filtered() const;
    void SetFiltered(bool filtered);
    // Links this table as a detail of master on the master's field (e.g. "QId"), matched with
    // this table's field of the same name through the current index. Several fields are
    // separated by ";". While both are open the detail shows only the records whose fields equal
    // the master's current record, and restarts at its first record whenever the master's
    // current record changes; a record inserted into the detail takes the master's values.
    void SetMasterSource(Table* master, const QString& masterFields);
    Table* MasterSource() const;
    QString MasterFields() const;

    // Hooks run at the start of insert, edit and post; platform::Abort() in them stops the
    // operation silently with the state unchanged.
    std::function<void()> BeforeInsert;
    std::function<void()> BeforeEdit;
    std::function<void()> BeforePost;

    // Operations.
    void open();
    void close();
    bool isActive() const;
    // A scan disables the controls, so that the records it passes (and the states, the
    // opening and closing) are told neither to the bound controls nor to the details; enabling
    // them again (as often as they were disabled) tells them the state and the record the scan
    // ended on, once.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const;
    TableState state() const;
    int recordCount() const;
    bool isEmpty() const { return recordCount() == 0; }
    // Moves save a changed record being edited or inserted (post) and drop an unchanged one
    // (cancel) before they move.
    void first();
    void next();
    void prior();
    void last();
    // bof: first, or a prior that found no earlier record; eof: last, or a next that found no
    // further record; both with no visible record. So `first(); while (!eof()) { ...; next(); }`
    // visits every record.
    bool bof() const;
    bool eof() const;
    int recordNumber() const;  // 1-based; 0 when there is no visible record and while inserting
    // A number equal to the current one or outside 1..recordCount() changes nothing.
    void setRecordNumber(int number);
    // Fields are known while the table is open; a name the table lacks fails with EDatabaseError.
    Field fieldByName(const QString& name);
    int fieldIndex(const QString& name) const;
    std::vector<FieldDef> fieldDefs() const;
    QStringList indexNames() const;
    // How many records a jump to a far position reads at once (1 unless set): a grid sets the
    // rows it shows, so that a screen far away costs one read.
    void setJumpReadAhead(int records);
    // The stored value of a field of the visible record at a 0-based position (the record being
    // edited shows its edited values), read in blocks so that a grid's rows cost a few queries.
    QVariant valueAt(int position, int field) const;
    // Visits the visible records in order with the stored values of the fields asked for, whole
    // even where a text is longer than its field (the record being edited with its edited
    // values), without moving the current record. One
    // statement for the whole pass: an order that no index serves is sorted once, where reading
    // by position would sort the table again for every block.
    void forEachVisible(const std::vector<int>& fields,
                        const std::function<void(const std::vector<QVariant>&)>& visit) const;
    // The smallest or the largest stored value of a field among the visible records (the filter
    // and the master link in force), counting only values greater than `above` when it is given;
    // a null QVariant when no such record has a value. One query, however many records there are.
    QVariant minimumValue(const QString& field, const QVariant& above = QVariant()) const;
    QVariant maximumValue(const QString& field, const QVariant& above = QVariant()) const;

    void insert();
    void edit();
    void post();
    void cancel();
    // Removes the current record; the pages it took are given back to the file system.
    void remove();
    void refresh();
    // Whether the record being edited or inserted has been changed since edit or insert.
    bool isModified() const;
    // The key (row id) of the record the last post stored, known without finding its position
    // among the visible records; 0 before the first post since open.
    qint64 lastPostedKey() const;
    // Whether the open table may be changed (the file and its folder are writable).
    bool canModify() const;
    // The engine of the open table, for the records of other tables of its file that belong with
    // its own (a result's answers beside the results): inside a Transaction of the table they
    // are stored or undone together with its changes.
    Connection& connection() const;

    // Bound controls hand their pending input to the record through these before it is saved
    // (post, and moves that save); an error a writer throws stops the save.
    void addRecordWriter(const QObject* owner, std::function<void()> write);
    void removeRecordWriters(const QObject* owner);

    // Makes an empty table file at DatabaseName() + TableName(), replacing one of that name
    // (matched without regard to case); the folder must exist.
    void createTable(const std::vector<FieldDef>& fields, const std::vector<IndexDef>& indexes);

  Q_SIGNALS:
    // Another record became current, or the set of visible records changed (also open, close).
    void recordChanged();
    // The set of visible records or their stored values changed: open, close, filter, index,
    // master record, post, delete, refresh. Emitted before the matching recordChanged.
    void dataSetChanged();
    // The state changed (browse, edit, insert, inactive).
    void stateChanged();
    // A field of the record being edited changed value (field name as the file spells it).
    void fieldChanged(const QString& field);
    // post and the moves that save a record ask bound controls to write their values now.
    void updateRecord();
    // post refused a required field: the control bound to it takes the focus.
    void focusField(const QString& field);

  protected:
    // A scan passes a record change at every record; it is told only to those who listen.
    void connectNotify(const QMetaMethod& signal) override;
    void disconnectNotify(const QMetaMethod& signal) override;

  private:
    friend class Field;
    friend class Transaction;
    // A detail reads its master's current values; a master tells its details.
    friend class VisibleSet;
    friend class ControlNotifier;
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Runs the work with the table's controls disabled, then tells them the final record once, also
// when the work fails: telling may read and fail itself, so it is not left to a destructor.
template <class Work>
auto withControlsDisabled(Table& table, Work work) {
    table.disableControls();
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<Work&>>) {
            work();
            table.enableControls();
        } else {
            auto result = work();
            table.enableControls();
            return result;
        }
    } catch (...) {
        table.enableControls();
        throw;
    }
}

// Runs the work's reads of the open table under one read lock of its file, so that a few reads
// in a row (a filter, its count, a record drawn from it) take the lock once instead of once
// each; other programs wait to write the file until the work ends. The work does not change
// the table. Gives what the work gives.
template <class Work>
auto readTogether(Table& table, Work work) {
    return table.connection().readTogether(work);
}

// Holds the posts and deletes of an open table in one write transaction of its file: none of
// them is stored until Commit, and all are undone when the transaction ends uncommitted (an
// error left the scope). Other programs wait to write the file while it lives.
class Transaction {
  public:
    explicit Transaction(Table& table);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

  private:
    Table& table_;
    bool open_ = true;
};

}  // namespace store
