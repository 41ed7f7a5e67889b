#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "store/column_cache.h"
#include "store/filter.h"
#include "store/record_cursor.h"
#include "store/sqlite_file.h"
#include "store/table.h"
#include "store/table_schema.h"

// The inside of a table object, shared by the table and its fields.
namespace store {

struct Table::Impl {
    explicit Impl(Table& owner) : q(owner) {}

    // Settings; they survive Close and Open.
    Table& q;
    QString databaseName;
    QString tableName;
    TableFormat tableType = TableFormat::Default;
    QString indexName;
    QString filterText;
    FilterCondition filter;
    bool filtered = false;
    QPointer<Table> master;
    QString masterFields;
    std::vector<Table*> details;
    std::vector<std::pair<const QObject*, std::function<void()>>> writers;

    // What an open table holds; nothing of it outlives a close.
    std::unique_ptr<Connection> db;
    TableSchema schema;
    QString path;
    mutable std::optional<bool> writable;
    bool isWritable() const;
    SqlCondition filterSql;
    QStringList order;
    RecordCursor cursor{[this](int from, int limit, RecordCursor::Purpose purpose) {
                            return loadKeys(from, limit, purpose);
                        },
                        [this] { return countVisible(); },
                        [this](qint64 key) { return positionOf(key); }};
    // The cache's columns are the fields, then the stored size of each large one (a picture, a
    // memo), which the reads of keys can bring along without reading the value.
    ColumnCache cache;
    std::vector<ColumnCache::Column> cacheColumns() const;
    std::vector<int> sizeColumns;  // by field; -1 for a small one
    QString columnName(int column) const;
    void numberSizeColumns();
    std::vector<char> hot;  // columns read since the table was opened
    // Those read in the last opening: a window that opens its table again reads them again, so
    // its first reads bring them along.
    QStringList lastHotFields;
    void keepHotFields();
    void restoreHotFields();
    struct Continuation {
        int position;  // of the record after the key
        qint64 key;
        QVariant orderValue;
    };
    std::optional<Continuation> continuation;  // where the last read of keys ended
    // The first record of the cursor's window, from which the records before it are read
    // backwards: a grid shows the rows above a record kept current at a new order.
    std::optional<Continuation> windowStart;
    TableState state = TableState::Inactive;
    std::vector<QVariant> buffer;  // the record being edited or inserted
    bool modified = false;
    qint64 postedKey = 0;

    // Names and errors.
    QString displayPath() const;
    [[noreturn]] void fail(const QString& text) const;
    void requireActive() const {
        if (!db) failClosed();
    }
    [[noreturn]] void failClosed() const;
    void requireEditing() const;
    void requireWritable() const;
    // A loop asks for the same field by the same name each time, mostly by one literal whose
    // text need not be compared again.
    int fieldIndex(const QString& name) const {
        requireActive();
        if (lastField >= 0 && name.constData() == lastFieldName.constData() &&
            name.size() == lastFieldName.size())
            return lastField;
        return lookUpField(name);
    }
    int lookUpField(const QString& name) const;
    mutable QString lastFieldName;
    mutable int lastField = -1;
    const FieldDef& fieldDef(int field) const { return schema.fields.at(size_t(field)); }
    bool editing() const { return state == TableState::Edit || state == TableState::Insert; }

    // Opening.
    QString resolveFile() const;
    std::unique_ptr<Connection> connect();
    void openFile();
    void setUpFromSchema();
    void requireTestTableFields() const;
    SqlCondition compiled(const FilterCondition& condition, const QString& text) const;
    QStringList orderFor(const QString& index) const;
    QString orderTerm(qsizetype column) const;
    void closeFile();

    // The visible records.
    struct Selection {
        QStringList conditions;
        std::vector<QVariant> parameters;
    };
    Selection visibleSelection();
    // The master's current values of the link fields, and those the visible set was first read
    // with after its last reset.
    std::vector<QVariant> masterValuesOf(const std::vector<std::pair<int, int>>& links) const;
    std::optional<std::vector<QVariant>> masterValuesRead;
    // How a read of keys goes on from the keys read before.
    enum class Continue : char {
        FromFirst,
        ByOffset,
        FromEnd,  // by counting back from the last record, in the reverse order
        AtKey,    // by the key that the position has when the keys have no gaps
        AfterKey,
        AfterEmptyValue,
        AfterValue,
        BeforeKey,  // backwards from the first record of the window
        BeforeEmptyValue,
        BeforeValue
    };
    Continue continueAfter(Selection& selection, int from);
    std::optional<Continue> continueBefore(Selection& selection, int from, int end);
    static bool descending(Continue how) {
        return how == Continue::FromEnd || how == Continue::BeforeKey ||
               how == Continue::BeforeEmptyValue || how == Continue::BeforeValue;
    }
    Continue seekFar(Selection& selection, int from);
    bool orderedByKey() const;
    std::optional<qint64> gaplessFirstKey(const Selection& selection, int count);
    std::optional<std::pair<qint64, qint64>> keyRange;  // the least and the greatest key
    // The visible records without a value in the order's first column: they come first.
    int emptyOrderValues(const Selection& visible);
    std::optional<int> emptyOrderCount;
    // Texts of the statements that read the visible records, made once for the conditions and
    // order in force: a runner that filters by one number after another runs the same
    // statements with other parameters.
    struct StatementTexts {
        QStringList conditions;
        QStringList order;
        QHash<QByteArray, QString> texts;
    } statementTexts;
    void useConditions(const Selection& visible);
    template <class Make>
    const QString& statementText(const QByteArray& shape, Make make);
    bool carries(RecordCursor::Purpose purpose, int column) const;
    std::vector<int> fieldsCarried(RecordCursor::Purpose purpose) const;
    ColumnValues valuesOf(int column) const;
    std::vector<qint64> loadKeys(int from, int limit, RecordCursor::Purpose purpose);
    QString orderByText(const QString& direction) const;
    int countVisible();
    QVariant aggregate(const QString& function, int field, const QVariant& above);
    std::optional<std::vector<QVariant>> orderValuesOf(qint64 key);
    std::vector<Selection> precedingBranches(const std::vector<QVariant>& values, qint64 key);
    std::optional<int> positionOf(qint64 key);
    std::vector<std::pair<int, int>> linkFields() const;  // (master field, own field)
    bool linked() const;
    void resetKeeping(std::optional<qint64> key, int fallback);
    void resetToFirst();

    // Values.
    // Both stay valid until the table reads or changes anything else.
    const QVariant& currentValue(int field) {
        requireActive();
        if (editing()) return buffer.at(size_t(field));
        const int position = cursor.position();
        return position < 0 ? noValue() : storedValue(position, field);
    }
    qint64 currentSize(int field);
    const QVariant& storedValue(int position, int field) {
        if (!reachField(position, field)) return noValue();
        if (const QVariant* value = cache.cached(position, field)) return *value;
        return cache.read(*db, schema.table, cursor.window(), position, field);
    }
    // The current value of a field when it is kept as a whole number, else nullptr.
    const std::optional<qint64>* currentWholeNumber(int field) {
        requireActive();
        const int position = editing() ? -1 : cursor.position();
        if (position < 0 || !reachField(position, field)) return nullptr;
        return cache.cachedWholeNumber(position, field);
    }
    // Whether the record at the position is visible; its field counts as read from then on.
    bool reachField(int position, int field) {
        if (!cursor.reach(position)) return false;
        hot[size_t(field)] = 1;
        return true;
    }
    static const QVariant& noValue();
    void setValue(int field, const QVariant& stored);
    std::vector<QVariant> readRecord(qint64 key);

    // Changes.
    void writeControls();
    void saveOrDrop();
    void settleDetails();
    void settle() {
        if (editing()) saveOrDrop();
        if (!details.empty()) settleDetails();
    }
    void requireRequiredFields();
    void postRecord();
    qint64 writeRecord();
    std::vector<std::pair<QString, QVariant>> keyValues() const;
    qint64 insertRow();
    const QString& insertStatement();
    QString insertText;
    qint64 updateRow();
    void dropRecord();
    void releaseFreePages();
    void beginInsert();
    // Saves or drops the record being changed, moves, and tells when another record is current.
    template <class Step>
    void move(Step step) {
        requireActive();
        settle();
        const int before = cursor.position();
        step();
        if (cursor.position() != before) announceRecord();
    }

    // Telling the others.
    void setState(TableState next);
    void announceRecord() {
        if (!telling()) return;
        if (recordListeners > 0) Q_EMIT q.recordChanged();
        if (!details.empty()) announceToDetails();
    }
    // Another record is current, or the current one shows other values; the details stay.
    void tellRecord() {
        if (telling() && recordListeners > 0) Q_EMIT q.recordChanged();
    }
    // While the controls are disabled nothing is told; what was not told is told once when
    // they are enabled again.
    bool telling() {
        if (controlsDisabled == 0) return true;
        untold = true;
        return false;
    }
    void tellUntold();
    void tellState();
    int controlsDisabled = 0;
    bool untold = false;
    bool stateUntold = false;
    void readDueRecords();
    bool firstReadDue = false;
    std::optional<qint64> keyBeforeScan;  // the details follow only another record
    void announceToDetails();
    int recordListeners = 0;  // connections to recordChanged
    void announceDataSet();
    void announceKept(std::optional<qint64> before);
    void masterChanged();
};

}  // namespace store
