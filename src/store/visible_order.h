#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "store/column_values.h"
#include "store/connection.h"
#include "store/keys_in_background.h"
#include "store/name_order.h"
#include "store/record_cursor.h"

namespace store {

class ColumnCache;
class TableFile;

// Which records of a table are visible, as SQL conditions with their parameters.
struct Selection {
    QStringList conditions;
    std::vector<QVariant> parameters;

    // " WHERE ..." of the conditions, or nothing.
    QString where() const;
};

// The order of a table's visible records and the reads of their keys in it, a page at a time:
// what a record cursor asks of its table. The visible records come as a selection, so this part
// knows nothing of filters or links. A read goes on from where the last one ended by a condition
// that the order's index can seek (after the last key read, before the first key of the
// cursor's window); a far position is found by its key when keys and positions go together,
// else by counting from the nearer end; the position of a record is counted inside the engine.
// An order by names in the readers' alphabet, which no index of the file has, is kept in memory
// instead, current with the file: it is built in the background, and so are the visible records
// of a filter found in it; until they are done the first records come from the column's index
// (firstKeysByName), the count from the engine, and whatever else needs the whole order waits
// for it.
class VisibleOrder {
  public:
    explicit VisibleOrder(const TableFile& file) : file_(file) {}
    VisibleOrder(const VisibleOrder&) = delete;
    VisibleOrder& operator=(const VisibleOrder&) = delete;

    // The columns that order the records by a secondary index (empty: the primary key), then
    // those of the primary key; an index the table lacks fails with EDatabaseError.
    QStringList columnsFor(const QString& index) const;
    void setColumns(QStringList columns);
    // The ORDER BY terms: the order's columns, then the key, which orders equal values.
    QString orderByText(const QString& direction) const;

    // The visible set is read anew: where the reads ended is forgotten.
    void restart();
    // The table is closed.
    void clear();

    struct Page {
        std::vector<qint64> keys;
        // The values of the carried columns, one list for each, in the order of the keys.
        std::vector<ColumnValues> values;
    };
    // Up to `limit` keys of the visible records from position `from` on, with the values of the
    // cache's columns `carried` (the cache says what is selected for each); `count` is the
    // number of visible records when it is known.
    Page read(Selection selection, int from, int limit, RecordCursor::Purpose purpose,
              std::optional<int> count, const std::vector<int>& carried, const ColumnCache& cache);
    int count(const Selection& visible);
    // The position of the visible record with this key, or nothing when it is not visible.
    std::optional<int> positionOf(const Selection& visible, qint64 key);

    // A record added or changed, or removed, through the table.
    void recordWritten(qint64 key);
    void recordRemoved(qint64 key);

  private:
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
    static bool descending(Continue how) {
        return how == Continue::FromEnd || how == Continue::BeforeKey ||
               how == Continue::BeforeEmptyValue || how == Continue::BeforeValue;
    }
    struct Continuation {
        int position;  // of the record after the key
        qint64 key;
        QVariant orderValue;
    };

    // The first records that the index gives while the whole order is built: a few screens.
    static constexpr int kFirstRecordsRead = 256;

    QString term(qsizetype column) const;
    bool orderedByKey() const;
    bool orderedByName() const;
    std::optional<Connection::ChangeStamp> namesStamp() const;
    NameOrder* namesInMemory(const Selection& visible, const Connection::ChangeStamp& stamp,
                             bool wait);
    void startBuilding(const Connection::ChangeStamp& stamp);
    void dropNames();
    const std::vector<qint64>* firstKeys(const Selection& visible,
                                         const Connection::ChangeStamp& stamp, int count);
    void keepOwnChanges();
    Page readByName(const Selection& visible, const Connection::ChangeStamp& stamp, int from,
                    int limit, const std::vector<int>& carried, const ColumnCache& cache);
    std::optional<int> positionByName(const Selection& visible,
                                      const Connection::ChangeStamp& stamp, qint64 key);
    Page pageOf(const std::vector<qint64>& keys, const std::vector<int>& carried,
                const ColumnCache& cache);
    Continue continueAfter(Selection& selection, int from, std::optional<int> count);
    std::optional<Continue> continueBefore(Selection& selection, int from, int end);
    Continue seekFar(Selection& selection, int from, std::optional<int> count);
    std::optional<qint64> gaplessFirstKey(const Selection& selection, int count);
    int emptyOrderValues(const Selection& visible);
    ColumnValues valuesOf(int column) const;
    std::optional<std::vector<QVariant>> orderValuesOf(Selection visible, qint64 key);
    std::vector<Selection> precedingBranches(Selection equal, const std::vector<QVariant>& values,
                                             qint64 key) const;
    void useConditions(const Selection& visible);
    template <class Make>
    const QString& statementText(const QByteArray& shape, Make make);

    const TableFile& file_;
    QStringList columns_;
    std::optional<Continuation> continuation_;  // where the last read of keys ended
    // The first record of the cursor's window, from which the records before it are read
    // backwards: a grid shows the rows above a record kept current at a new order.
    std::optional<Continuation> windowStart_;
    std::optional<std::pair<qint64, qint64>> keyRange_;  // the least and the greatest key
    // The visible records without a value in the order's first column: they come first.
    std::optional<int> emptyOrderCount_;
    // Texts of the statements that read the visible records, made once for the conditions and
    // order in force: a runner that filters by one number after another runs the same
    // statements with other parameters.
    struct StatementTexts {
        QStringList conditions;
        QStringList order;
        QHash<QByteArray, QString> texts;
    } statementTexts_;
    NameOrder names_;
    // The file's changes that the names kept in memory have seen.
    std::optional<Connection::ChangeStamp> namesStamp_;
    // The order being built, the file's changes when it began (this connection's own moved on
    // with the changes told since), and the records those changes wrote or removed, which the
    // order is told of once it is done.
    std::unique_ptr<KeysInBackground> building_;
    Connection::ChangeStamp buildStamp_;
    std::vector<qint64> changedWhileBuilding_;
    // The visible records of a selection being read, to be found in the order once it is done.
    struct Selecting {
        Selecting(Selection selected, const QString& path, KeysInBackground::Reader reader)
            : visible(std::move(selected)), keys(path, std::move(reader)) {}
        Selection visible;
        KeysInBackground keys;
    };
    std::optional<Selecting> selecting_;
    // The first records that the index gave, for the visible set and the file as they were.
    struct FirstRecords {
        Selection visible;
        Connection::ChangeStamp stamp;
        int asked = 0;
        std::vector<qint64> keys;
    };
    std::optional<FirstRecords> firstRecords_;
};

}  // namespace store
