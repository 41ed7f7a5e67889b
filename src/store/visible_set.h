#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "store/column_cache.h"
#include "store/filter.h"
#include "store/record_cursor.h"
#include "store/table.h"
#include "store/table_file.h"
#include "store/visible_order.h"

namespace store {

// The records of a table that can be seen, and their stored values: the filter in force, the
// records of the master's current record, in the order of the index chosen. The cursor reads
// their keys (through the order) only as far as someone looks, and the cache reads the values
// of the records looked at in blocks, bringing along with the keys the fields read so far.
class VisibleSet {
  public:
    explicit VisibleSet(const TableFile& file);
    VisibleSet(const VisibleSet&) = delete;
    VisibleSet& operator=(const VisibleSet&) = delete;

    // Settings; they survive close and open. Set on an open table, they take effect when the
    // set is read anew (resetToFirst, resetKeeping).
    const QString& indexName() const { return indexName_; }
    // The order's columns for an index; an index the table lacks fails with EDatabaseError.
    QStringList orderFor(const QString& index) const { return order_.columnsFor(index); }
    void setIndex(const QString& name, QStringList columns);
    const QString& filterText() const { return filterText_; }
    // Fails with EDatabaseError when the condition names a field that the table lacks.
    SqlCondition compiled(const FilterCondition& condition, const QString& text) const;
    void setFilter(const QString& text, FilterCondition condition, SqlCondition sql);
    bool filtered() const { return filtered_; }
    void setFiltered(bool filtered) { filtered_ = filtered; }
    Table* master() const { return master_; }
    const QString& masterFields() const { return masterFields_; }
    void setMaster(Table* master, const QString& fields);
    // The master is gone; the fields stay.
    void forgetMaster() { master_ = nullptr; }

    // With the file's schema read: fails with EDatabaseError for an index, a filter field or a
    // link field that the table lacks.
    void open();
    void close();

    // (master field, own field) of the link while both tables are open.
    std::vector<std::pair<int, int>> linkFields() const;
    // The master's current values of the link fields.
    std::vector<QVariant> masterValuesOf(const std::vector<std::pair<int, int>>& links) const;
    // Whether the set was read for the master's current record as it is now.
    bool readForMaster() const;

    // The filter in force and the master link, as SQL conditions with their parameters.
    Selection selection();
    QVariant aggregate(const QString& function, int field, const QVariant& above);
    // See Table::forEachVisible; `edited` holds the values of the record being edited, if any.
    void forEachVisible(const std::vector<int>& fields, const std::vector<QVariant>* edited,
                        const std::function<void(const std::vector<QVariant>&)>& visit);

    // The set is read anew with its first record current, or keeping the record with this key
    // current (else the one at the fallback position).
    void resetToFirst();
    void resetKeeping(std::optional<qint64> key, int fallback);

    RecordCursor& cursor() { return cursor_; }
    // A record added or changed, or removed, through the table.
    void recordWritten(qint64 key) { order_.recordWritten(key); }
    void recordRemoved(qint64 key) { order_.recordRemoved(key); }

    // Values. Both stay valid until the table reads or changes anything else.
    const QVariant& storedValue(int position, int field) {
        if (!reachField(position, field)) return noValue();
        if (const QVariant* value = cache_.cached(position, field)) return *value;
        return cache_.read(*file_.db, file_.schema.table, cursor_.window(), position, field);
    }
    const QVariant& currentValue(int field) {
        const int position = cursor_.position();
        return position < 0 ? noValue() : storedValue(position, field);
    }
    // The current value of a field when it is kept as a whole number, else nullptr.
    const std::optional<qint64>* currentWholeNumber(int field) {
        const int position = cursor_.position();
        if (position < 0 || !reachField(position, field)) return nullptr;
        return cache_.cachedWholeNumber(position, field);
    }
    // The column that holds the stored size of a large field, or -1 for a small one.
    int sizeColumn(int field) const { return sizeColumns_.at(size_t(field)); }
    // What a field reads where there is no record.
    static const QVariant& noValue();

  private:
    // Whether the record at the position is visible; its field counts as read from then on.
    bool reachField(int position, int field) {
        if (!cursor_.reach(position)) return false;
        hot_[size_t(field)] = 1;
        return true;
    }
    bool linked() const;
    int countVisible();
    std::vector<qint64> loadKeys(int from, int limit, RecordCursor::Purpose purpose);
    bool carries(RecordCursor::Purpose purpose, int column) const;
    std::vector<int> fieldsCarried(RecordCursor::Purpose purpose) const;
    std::vector<ColumnCache::Column> cacheColumns() const;
    QString columnName(int column) const;
    void numberSizeColumns();
    void keepHotFields();
    void restoreHotFields();

    const TableFile& file_;
    QString indexName_;
    QString filterText_;
    FilterCondition filter_;
    bool filtered_ = false;
    QPointer<Table> master_;
    QString masterFields_;
    // The names of the link fields, made once: each step of the master asks for them, and a
    // table finds the fields of names it was asked before by the names' place in memory.
    QStringList linkNames_;
    // The columns read in the last opening: a window that opens its table again reads them
    // again, so its first reads bring them along.
    QStringList lastHotFields_;

    // What an open table holds; nothing of it outlives a close.
    SqlCondition filterSql_;
    VisibleOrder order_;
    RecordCursor cursor_;
    // The cache's columns are the fields, then the stored size of each large one (a picture, a
    // memo), which the reads of keys can bring along without reading the value.
    ColumnCache cache_;
    std::vector<int> sizeColumns_;  // by field; -1 for a small one
    std::vector<char> hot_;         // columns read since the table was opened
    // The master's values of the link fields that the set was first read with after its reset.
    std::optional<std::vector<QVariant>> masterValuesRead_;
    // The last count of visible records, kept across openings while the file is unchanged: a
    // window that opens a large table again does not count it again.
    struct Count {
        QString table;
        QByteArray fileMark;
        Selection visible;
        int records = 0;
    };
    std::optional<Count> lastCount_;
};

}  // namespace store
