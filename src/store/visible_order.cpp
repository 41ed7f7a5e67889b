#include "store/visible_order.h"

#include <algorithm>

#include "store/column_cache.h"
#include "store/name_head.h"
#include "store/sqlite_file.h"
#include "store/table_file.h"

namespace store {
namespace {

using sqlite::quoted;

QString joinedConditions(const QStringList& conditions) {
    return conditions.isEmpty()
               ? QString()
               : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
}

}  // namespace

QString Selection::where() const { return joinedConditions(conditions); }

QStringList VisibleOrder::columnsFor(const QString& index) const {
    QStringList columns;
    if (!index.isEmpty()) {
        const IndexInfo* info = file_.schema.index(index);
        if (!info)
            file_.fail(
                QStringLiteral("В таблице «%1» нет индекса «%2»").arg(file_.displayPath(), index));
        columns = info->columns;
    }
    columns += file_.schema.primaryOrder;
    return columns;
}

// How the records are compared in a column of the order. Text goes by the alphabet that its
// readers expect (the collation is named only here, never in the files).
QString VisibleOrder::term(qsizetype column) const {
    const QString& name = columns_[column];
    const int field = file_.schema.fieldIndex(name);
    if (field < 0 || file_.fieldDef(field).type != FieldType::String) return quoted(name);
    return quoted(name) + QStringLiteral(" COLLATE ") + QLatin1String(kNameCollation);
}

void VisibleOrder::setColumns(QStringList columns) {
    const QStringList previous = std::exchange(columns_, std::move(columns));
    if (!orderedByName() || previous != columns_) dropNames();
}

QString VisibleOrder::orderByText(const QString& direction) const {
    QStringList orderBy;
    for (qsizetype column = 0; column < columns_.size(); ++column)
        orderBy << term(column) + direction;
    orderBy << QStringLiteral("rowid") + direction;
    return orderBy.join(QStringLiteral(", "));
}

void VisibleOrder::restart() {
    continuation_.reset();
    windowStart_.reset();
    keyRange_.reset();
    emptyOrderCount_.reset();
}

void VisibleOrder::clear() {
    restart();
    columns_.clear();
    statementTexts_ = StatementTexts();
    dropNames();
}

void VisibleOrder::dropNames() {
    selecting_.reset();
    building_.reset();
    changedWhileBuilding_.clear();
    firstRecords_.reset();
    names_.clear();
    namesStamp_.reset();
}

// In the order of the keys: none, or the field that is the key. A read goes on after a key
// then by the key alone, which the engine finds at once.
bool VisibleOrder::orderedByKey() const {
    const TableSchema& schema = file_.schema;
    return columns_.isEmpty() || (columns_.size() == 1 && schema.rowidField >= 0 &&
                                  columns_.front().compare(file_.fieldDef(schema.rowidField).name,
                                                           Qt::CaseInsensitive) == 0);
}

// By one text field, whose index the engine orders by bytes.
bool VisibleOrder::orderedByName() const {
    if (columns_.size() != 1) return false;
    const int field = file_.schema.fieldIndex(columns_.front());
    return field >= 0 && file_.fieldDef(field).type == FieldType::String;
}

// What the names kept in memory are checked against, in an order by names; nothing where the
// engine cannot tell that the file changed.
std::optional<Connection::ChangeStamp> VisibleOrder::namesStamp() const {
    return orderedByName() ? file_.db->changeStamp() : std::nullopt;
}

// The names in memory, current with the file (another program, or a change here that the table
// did not tell of, has them read again), with the visible records found in their order; nothing
// while either is being read, unless `wait`.
NameOrder* VisibleOrder::namesInMemory(const Selection& visible,
                                       const Connection::ChangeStamp& stamp, bool wait) {
    Connection& db = *file_.db;
    if (!names_.built() || stamp != namesStamp_) {
        if (building_ && stamp != buildStamp_) building_.reset();
        if (!building_) startBuilding(stamp);
        if (!wait && !building_->done()) return nullptr;
        const std::unique_ptr<KeysInBackground> built = std::move(building_);
        names_.adopt(file_.schema.table, columns_.front(), built->take());
        for (qint64 key : std::exchange(changedWhileBuilding_, {})) names_.recordWritten(db, key);
        namesStamp_ = stamp;
    }
    if (names_.selects(visible)) return &names_;
    if (selecting_ && (selecting_->visible.conditions != visible.conditions ||
                       selecting_->visible.parameters != visible.parameters))
        selecting_.reset();
    if (!selecting_) {
        const QString table = file_.schema.table;
        selecting_.emplace(visible, file_.path,
                           [table, visible](Connection& own, const std::stop_token& stop) {
                               return NameOrder::visibleKeys(own, table, visible, stop);
                           });
    }
    if (!wait && !selecting_->keys.done()) return nullptr;
    names_.adoptVisible(visible, selecting_->keys.take());
    selecting_.reset();
    return &names_;
}

void VisibleOrder::startBuilding(const Connection::ChangeStamp& stamp) {
    names_.clear();
    namesStamp_.reset();
    changedWhileBuilding_.clear();
    selecting_.reset();
    buildStamp_ = stamp;
    // The records are read by key, from anywhere in the file.
    file_.db->expectManyPages();
    const QString table = file_.schema.table;
    const QString column = columns_.front();
    building_ = std::make_unique<KeysInBackground>(
        file_.path, [table, column](Connection& own, const std::stop_token& stop) {
            return NameOrder::sortedKeys(own, table, column, stop);
        });
}

// Read once for the visible set and the file as they are, for as many records as asked.
const std::vector<qint64>* VisibleOrder::firstKeys(const Selection& visible,
                                                   const Connection::ChangeStamp& stamp,
                                                   int count) {
    if (const FirstRecords* kept = firstRecords_ ? &*firstRecords_ : nullptr;
        kept && kept->stamp == stamp && kept->visible.conditions == visible.conditions &&
        kept->visible.parameters == visible.parameters &&
        (kept->asked >= count || int(kept->keys.size()) < kept->asked))
        return &kept->keys;
    const int asked = std::max(count, 2 * RecordCursor::kFirstChunk);
    std::optional<std::vector<qint64>> keys =
        firstKeysByName(*file_.db, file_.schema.table, columns_.front(), visible, asked);
    if (!keys) return nullptr;
    firstRecords_ = FirstRecords{visible, stamp, asked, std::move(*keys)};
    return &firstRecords_->keys;
}

// Only this connection's count of changes moves on: a change by another program since the
// names were read still has them read again.
void VisibleOrder::keepOwnChanges() {
    const std::optional<Connection::ChangeStamp> stamp = file_.db->changeStamp();
    if (!stamp) return;
    if (namesStamp_) namesStamp_->own = stamp->own;
    if (building_) buildStamp_.own = stamp->own;
}

// The visible records being found may be others now: they are found again.
void VisibleOrder::recordWritten(qint64 key) {
    selecting_.reset();
    if (building_) {
        changedWhileBuilding_.push_back(key);
    } else {
        if (!names_.built()) return;
        names_.recordWritten(*file_.db, key);
    }
    keepOwnChanges();
}

// Told to the order being built as a write: a record that is gone is only removed.
void VisibleOrder::recordRemoved(qint64 key) {
    selecting_.reset();
    if (building_) {
        changedWhileBuilding_.push_back(key);
    } else {
        if (!names_.built()) return;
        names_.recordRemoved(key);
    }
    keepOwnChanges();
}

// The keys come from memory, the carried values by key from the file: a block of keys in one
// statement, its records in the order of the keys (a record removed meanwhile is left out).
VisibleOrder::Page VisibleOrder::pageOf(const std::vector<qint64>& keys,
                                        const std::vector<int>& carried, const ColumnCache& cache) {
    Page page;
    if (carried.empty()) {
        page.keys = keys;
        return page;
    }
    page.keys.reserve(keys.size());
    for (int column : carried) page.values.push_back(valuesOf(column));
    constexpr int kKeysAtOnce = 64;
    QByteArray shape("k");
    shape.append(reinterpret_cast<const char*>(carried.data()),
                 qsizetype(carried.size() * sizeof(int)));
    const QString& text = statementText(shape, [&] {
        QStringList columns = {QStringLiteral("t.rowid")};
        for (int column : carried) columns << cache.selected(column);
        QStringList wanted;
        for (int place = 1; place <= kKeysAtOnce; ++place)
            wanted << QStringLiteral("(%1, ?)").arg(place);
        // Named as no field can be.
        return QStringLiteral(
                   "WITH \"~wanted\"(\"~place\", \"~key\") AS (VALUES %1) SELECT %2 "
                   "FROM \"~wanted\" CROSS JOIN %3 AS t ON t.rowid = \"~key\" "
                   "ORDER BY \"~place\"")
            .arg(wanted.join(QStringLiteral(", ")), columns.join(QStringLiteral(", ")),
                 quoted(file_.schema.table));
    });
    for (size_t first = 0; first < keys.size(); first += kKeysAtOnce) {
        auto query = file_.db->query(text);
        const size_t end = std::min(keys.size(), first + kKeysAtOnce);
        for (size_t i = first; i < end; ++i) query.bind(int(i - first) + 1, keys[i]);
        while (query.next()) {
            page.keys.push_back(query.integer(0));
            for (size_t i = 0; i < carried.size(); ++i) page.values[i].append(query, int(i) + 1);
        }
    }
    return page;
}

// Where a read of keys from a position starts: after the key that ends the last read when it
// ends there and the order has one column (the schemas' indexes have), else by a seek. The
// condition added for it comes last.
VisibleOrder::Continue VisibleOrder::continueAfter(Selection& selection, int from,
                                                   std::optional<int> count) {
    if (from == 0) return Continue::FromFirst;
    if (!continuation_ || continuation_->position != from || columns_.size() > 1)
        return seekFar(selection, from, count);
    Continue how = Continue::AfterKey;
    if (orderedByKey()) {
        selection.conditions << QStringLiteral("rowid > ?");
    } else if (continuation_->orderValue.isNull()) {
        how = Continue::AfterEmptyValue;
        selection.conditions << QStringLiteral("((%1 IS NULL AND rowid > ?) OR %1 IS NOT NULL)")
                                    .arg(quoted(columns_.front()));
    } else {
        how = Continue::AfterValue;
        selection.conditions << QStringLiteral("(%1, rowid) > (?, ?)").arg(term(0));
        selection.parameters.push_back(continuation_->orderValue);
    }
    selection.parameters.push_back(QVariant(qlonglong(continuation_->key)));
    return how;
}

// Where a read of the records before the window's first one starts: before that record, when
// the order has one column. The records without a value come first; a read that would reach
// them from a record with a value goes by position instead, so that the condition stays one
// that the order's index can seek.
std::optional<VisibleOrder::Continue> VisibleOrder::continueBefore(Selection& selection, int from,
                                                                   int end) {
    if (!windowStart_ || windowStart_->position != end || columns_.size() > 1) return std::nullopt;
    Continue how = Continue::BeforeKey;
    if (orderedByKey()) {
        selection.conditions << QStringLiteral("rowid < ?");
    } else if (windowStart_->orderValue.isNull()) {
        how = Continue::BeforeEmptyValue;
        selection.conditions
            << QStringLiteral("(%1 IS NULL AND rowid < ?)").arg(quoted(columns_.front()));
    } else {
        if (from < emptyOrderValues(selection)) return std::nullopt;
        how = Continue::BeforeValue;
        selection.conditions << QStringLiteral("(%1, rowid) < (?, ?)").arg(term(0));
        selection.parameters.push_back(windowStart_->orderValue);
    }
    selection.parameters.push_back(QVariant(qlonglong(windowStart_->key)));
    return how;
}

// Counted once per visible set, through the order's index.
int VisibleOrder::emptyOrderValues(const Selection& visible) {
    if (emptyOrderCount_) return *emptyOrderCount_;
    QStringList conditions = visible.conditions;
    conditions << quoted(columns_.front()) + QStringLiteral(" IS NULL");
    file_.db->expectManyPages();
    auto query =
        file_.db->query(QStringLiteral("SELECT count(*) FROM %1%2")
                            .arg(quoted(file_.schema.table), joinedConditions(conditions)));
    query.bindAll(visible.parameters);
    emptyOrderCount_ = query.next() ? int(query.integer(0)) : 0;
    return *emptyOrderCount_;
}

// A position far from the keys read: by its key when positions and keys go together, else
// counted from the nearer end (the engine keeps no counts, so counting costs the distance).
VisibleOrder::Continue VisibleOrder::seekFar(Selection& selection, int from,
                                             std::optional<int> count) {
    if (!count) return Continue::ByOffset;
    if (const std::optional<qint64> first = gaplessFirstKey(selection, *count)) {
        selection.conditions << QStringLiteral("rowid >= ?");
        selection.parameters.push_back(QVariant(qlonglong(*first + from)));
        return Continue::AtKey;
    }
    return from > *count / 2 ? Continue::FromEnd : Continue::ByOffset;
}

// In the order of the keys with every record visible, the record at a position has the least
// key plus the position when the keys have no gaps, as in a table that only receives records.
std::optional<qint64> VisibleOrder::gaplessFirstKey(const Selection& selection, int count) {
    if (!selection.conditions.isEmpty() || count == 0 || !orderedByKey()) return std::nullopt;
    if (!keyRange_) {
        // Each in a query of its own, so that the engine reads only the ends of the keys.
        auto query = file_.db->query(
            QStringLiteral("SELECT (SELECT min(rowid) FROM %1), (SELECT max(rowid) FROM %1)")
                .arg(quoted(file_.schema.table)));
        keyRange_ = query.next() ? std::pair(query.integer(0), query.integer(1))
                                 : std::pair<qint64, qint64>(0, -1);
    }
    if (keyRange_->second - keyRange_->first + 1 != count) return std::nullopt;
    return keyRange_->first;
}

// The texts made for other visible conditions or another order are dropped.
void VisibleOrder::useConditions(const Selection& visible) {
    StatementTexts& memo = statementTexts_;
    if (memo.conditions == visible.conditions && memo.order == columns_) return;
    memo.conditions = visible.conditions;
    memo.order = columns_;
    memo.texts.clear();
}

template <class Make>
const QString& VisibleOrder::statementText(const QByteArray& shape, Make make) {
    auto text = statementTexts_.texts.find(shape);
    if (text == statementTexts_.texts.end()) text = statementTexts_.texts.insert(shape, make());
    return *text;
}

// Integer fields and sizes are whole numbers, which are kept as such.
ColumnValues VisibleOrder::valuesOf(int column) const {
    const bool whole = column >= int(file_.schema.fields.size()) ||
                       file_.fieldDef(column).type == FieldType::Integer ||
                       file_.fieldDef(column).type == FieldType::AutoInc;
    return whole ? ColumnValues::ofWholeNumbers() : ColumnValues();
}

VisibleOrder::Page VisibleOrder::read(Selection selection, int from, int limit,
                                      RecordCursor::Purpose purpose, std::optional<int> count,
                                      const std::vector<int>& carried, const ColumnCache& cache) {
    useConditions(selection);
    if (const std::optional<Connection::ChangeStamp> stamp = namesStamp())
        return readByName(selection, *stamp, from, limit, carried, cache);
    const std::optional<Continue> before = purpose == RecordCursor::Purpose::Back
                                               ? continueBefore(selection, from, from + limit)
                                               : std::nullopt;
    const Continue how = before ? *before : continueAfter(selection, from, count);
    const bool fromEnd = how == Continue::FromEnd;
    const bool backwards = descending(how);
    // Counted back from the last record: the read ends at the last record or at the window.
    const int total = fromEnd ? *count : 0;
    const int size = fromEnd ? std::clamp(total - from, 0, limit) : limit;
    Connection& db = *file_.db;
    if (size > RecordCursor::kFirstChunk || how == Continue::ByOffset || fromEnd)
        db.expectManyPages();
    // The kind, then the field numbers as they lie in memory: one copy, no number formatting.
    QByteArray shape(1, char(how));
    shape.append(reinterpret_cast<const char*>(carried.data()),
                 qsizetype(carried.size() * sizeof(int)));
    const bool ordered = columns_.size() == 1;  // the order's value comes second
    auto query = db.query(statementText(shape, [&] {
        QStringList columns = {QStringLiteral("rowid")};
        if (ordered) columns << quoted(columns_.front());
        for (int column : carried) columns << cache.selected(column);
        const QString direction = backwards ? QStringLiteral(" DESC") : QString();
        const bool offset = how == Continue::ByOffset || fromEnd;
        return QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4 LIMIT ?%5")
            .arg(columns.join(QStringLiteral(", ")), quoted(file_.schema.table), selection.where(),
                 orderByText(direction), offset ? QStringLiteral(" OFFSET ?") : QString());
    }));
    query.bindAll(selection.parameters);
    const int next = int(selection.parameters.size()) + 1;
    query.bind(next, qint64(size));
    if (how == Continue::ByOffset) query.bind(next + 1, qint64(from));
    if (fromEnd) query.bind(next + 1, qint64(total - from - size));

    Page page;
    std::vector<qint64>& keys = page.keys;
    keys.reserve(size_t(size));
    std::vector<ColumnValues>& values = page.values;
    for (int column : carried) {
        values.push_back(valuesOf(column));
        values.back().reserve(size_t(size));
    }
    const int firstCarried = ordered ? 2 : 1;
    QVariant lastOrderValue;
    QVariant firstOrderValue;
    while (query.next()) {
        keys.push_back(query.integer(0));
        // The last record of the window in the order comes first in a backward read.
        if (ordered && int(keys.size()) == (backwards ? 1 : limit)) lastOrderValue = query.value(1);
        if (ordered && (backwards || keys.size() == 1)) firstOrderValue = query.value(1);
        for (size_t i = 0; i < carried.size(); ++i) values[i].append(query, firstCarried + int(i));
    }
    if (backwards) {
        std::reverse(keys.begin(), keys.end());
        for (ColumnValues& column : values) column.reverse();
    }
    // A jump starts the cursor's window, a whole read of the records before it widens it.
    const bool starts = purpose == RecordCursor::Purpose::Jump ||
                        (purpose == RecordCursor::Purpose::Back && int(keys.size()) == limit);
    if (starts && !keys.empty()) windowStart_ = Continuation{from, keys.front(), firstOrderValue};
    // Reads go on from the last key read after the window, not from one read before it; a
    // shorter read reached the last record.
    if (int(keys.size()) == limit && purpose != RecordCursor::Purpose::Back)
        continuation_ = Continuation{from + limit, keys.back(), lastOrderValue};
    return page;
}

// In the order of names from the memory, the first records while it is being built from the
// column's index.
VisibleOrder::Page VisibleOrder::readByName(const Selection& visible,
                                            const Connection::ChangeStamp& stamp, int from,
                                            int limit, const std::vector<int>& carried,
                                            const ColumnCache& cache) {
    const NameOrder* names = namesInMemory(visible, stamp, false);
    if (!names && from + limit <= kFirstRecordsRead)
        if (const std::vector<qint64>* first = firstKeys(visible, stamp, from + limit)) {
            const auto begin = first->begin() + std::min(from, int(first->size()));
            const auto end = first->begin() + std::min(from + limit, int(first->size()));
            return pageOf(std::vector<qint64>(begin, end), carried, cache);
        }
    if (!names) names = namesInMemory(visible, stamp, true);
    std::vector<qint64> keys;
    for (int position = from; position < std::min(names->count(), from + limit); ++position)
        keys.push_back(names->keyAt(position));
    return pageOf(keys, carried, cache);
}

// While the order is being built, by the engine, as in any other order.
int VisibleOrder::count(const Selection& visible) {
    useConditions(visible);
    if (const std::optional<Connection::ChangeStamp> stamp = namesStamp())
        if (const NameOrder* names = namesInMemory(visible, *stamp, false)) return names->count();
    file_.db->expectManyPages();
    auto query = file_.db->query(statementText(QByteArrayLiteral("count"), [&] {
        return QStringLiteral("SELECT count(*) FROM %1%2")
            .arg(quoted(file_.schema.table), visible.where());
    }));
    query.bindAll(visible.parameters);
    return query.next() ? int(query.integer(0)) : 0;
}

// The record's values in the order's columns, when it is one of the visible records.
std::optional<std::vector<QVariant>> VisibleOrder::orderValuesOf(Selection visible, qint64 key) {
    visible.conditions << QStringLiteral("rowid = ?");
    visible.parameters.push_back(QVariant(qlonglong(key)));
    QStringList columns = {QStringLiteral("rowid")};
    for (const QString& column : columns_) columns << quoted(column);
    auto query = file_.db->query(
        QStringLiteral("SELECT %1 FROM %2%3")
            .arg(columns.join(QStringLiteral(", ")), quoted(file_.schema.table), visible.where()));
    if (!query.bindAll(visible.parameters).next()) return std::nullopt;
    std::vector<QVariant> values;
    for (int i = 1; i < int(columns.size()); ++i) values.push_back(query.value(i));
    return values;
}

// The visible records before a record with these order values and key, as disjoint selections:
// empty values come first in every column, equal values go by the next column, the key last.
std::vector<Selection> VisibleOrder::precedingBranches(Selection equal,
                                                       const std::vector<QVariant>& values,
                                                       qint64 key) const {
    std::vector<Selection> branches;
    const auto branch = [&](const QString& condition, std::vector<QVariant> parameters) {
        Selection selection = equal;
        selection.conditions << condition;
        selection.parameters.insert(selection.parameters.end(), parameters.begin(),
                                    parameters.end());
        branches.push_back(std::move(selection));
    };
    for (size_t i = 0; i < values.size(); ++i) {
        const QString column = quoted(columns_[qsizetype(i)]);
        const QString compared = term(qsizetype(i));
        if (values[i].isNull()) {
            equal.conditions << column + QStringLiteral(" IS NULL");
            continue;
        }
        branch(column + QStringLiteral(" IS NULL"), {});
        branch(compared + QStringLiteral(" < ?"), {values[i]});
        equal.conditions << compared + QStringLiteral(" = ?");
        equal.parameters.push_back(values[i]);
    }
    branch(QStringLiteral("rowid < ?"), {QVariant(qlonglong(key))});
    return branches;
}

// Counted inside the engine, so that keeping a record current in a new order or filter does not
// read the keys of every record before it; the keys after it are read on from it.
std::optional<int> VisibleOrder::positionOf(const Selection& visible, qint64 key) {
    if (const std::optional<Connection::ChangeStamp> stamp = namesStamp())
        return positionByName(visible, *stamp, key);
    const std::optional<std::vector<QVariant>> values = orderValuesOf(visible, key);
    if (!values) return std::nullopt;
    QStringList counts;
    std::vector<QVariant> parameters;
    file_.db->expectManyPages();
    for (const Selection& branch : precedingBranches(visible, *values, key)) {
        counts << QStringLiteral("(SELECT count(*) FROM %1%2)")
                      .arg(quoted(file_.schema.table), branch.where());
        parameters.insert(parameters.end(), branch.parameters.begin(), branch.parameters.end());
    }
    auto query = file_.db->query(QStringLiteral("SELECT ") + counts.join(QStringLiteral(" + ")));
    if (!query.bindAll(parameters).next()) return std::nullopt;
    const int position = int(query.integer(0));
    const QVariant orderValue = values->empty() ? QVariant() : values->front();
    continuation_ = Continuation{position + 1, key, orderValue};
    windowStart_ = Continuation{position, key, orderValue};
    return position;
}

// A record among the first ones is found there while the order is being built; any other waits
// for it.
std::optional<int> VisibleOrder::positionByName(const Selection& visible,
                                                const Connection::ChangeStamp& stamp, qint64 key) {
    NameOrder* names = namesInMemory(visible, stamp, false);
    if (!names)
        if (const std::vector<qint64>* first = firstKeys(visible, stamp, 0)) {
            const auto found = std::find(first->begin(), first->end(), key);
            if (found != first->end()) return int(found - first->begin());
            if (int(first->size()) < firstRecords_->asked) return std::nullopt;
        }
    if (!names) names = namesInMemory(visible, stamp, true);
    return names->positionOf(key);
}

}  // namespace store
