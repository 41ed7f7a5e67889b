#include "store/table.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>
#include <algorithm>
#include <cstdio>

#include "os/os.h"
#include "platform_core/error.h"
#include "store/schema.h"
#include "store/served_tables.h"
#include "store/table_impl.h"

namespace store {
namespace {

using sqlite::quoted;

// Pictures and memos: read one value at a time, never along with the keys.
bool isLarge(const FieldDef& field) {
    return field.type == FieldType::Graphic || field.type == FieldType::Memo;
}

// What a large field holds, read without its value: the engine knows a picture's bytes (and
// the characters of a text that another program stored there) from the record alone.
QString storedSize(const FieldDef& field) {
    return QStringLiteral("length(%1)").arg(quoted(field.name));
}

// A value being edited counts as the engine would count it stored.
qint64 storedSize(const QVariant& value) {
    if (value.isNull()) return 0;
    if (value.typeId() == QMetaType::QByteArray) return value.toByteArray().size();
    return value.toString().size();
}

QString joinedConditions(const QStringList& conditions) {
    return conditions.isEmpty()
               ? QString()
               : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
}

}  // namespace

// --- names and errors ----------------------------------------------------------------------

QString Table::Impl::displayPath() const { return db ? path : os::join(databaseName, tableName); }

void Table::Impl::fail(const QString& text) const { throw platform::EDatabaseError(text); }

void Table::Impl::failClosed() const {
    fail(QStringLiteral("Таблица «%1» закрыта").arg(displayPath()));
}

void Table::Impl::requireEditing() const {
    requireActive();
    if (!editing())
        fail(QStringLiteral("Таблица «%1» не в режиме правки или вставки").arg(displayPath()));
}

// Asked of the file at the first change or question, not at every opening: most openings only
// read.
bool Table::Impl::isWritable() const {
    if (!writable) writable = db && db->acceptsChanges();
    return *writable;
}

void Table::Impl::requireWritable() const {
    if (!isWritable())
        fail(QStringLiteral("Таблицу «%1» нельзя изменить: нет прав на запись").arg(displayPath()));
}

int Table::Impl::lookUpField(const QString& name) const {
    if (lastField >= 0 && name == lastFieldName) return lastField;
    const int field = schema.fieldIndex(name);
    if (field < 0) fail(QStringLiteral("В таблице «%1» нет поля «%2»").arg(displayPath(), name));
    lastFieldName = name;
    lastField = field;
    return field;
}

// --- opening -------------------------------------------------------------------------------

QString Table::Impl::resolveFile() const {
    const QString file = os::resolve(os::join(databaseName, tableName));
    if (os::isFileAsWritten(file)) return file;
    if (!databaseName.isEmpty() && !os::folderExists(databaseName))
        fail(QStringLiteral("Папка «%1» не найдена").arg(databaseName));
    fail(QStringLiteral("Таблица «%1» не найдена").arg(file));
}

// A file that bears the name of one of the test's tables but lacks one of its fields (another
// program's table, an older layout) is refused at once: opened, it would fail again at every
// read of that field by every control bound to it.
void Table::Impl::requireTestTableFields() const {
    const std::optional<TableDefinition> expected = testTable(QFileInfo(tableName).fileName());
    if (!expected) return;
    for (const FieldDef& field : expected->fields)
        if (schema.fieldIndex(field.name) < 0)
            fail(QStringLiteral("Файл «%1» не подходит: в таблице нет поля «%2»")
                     .arg(path, field.name));
}

SqlCondition Table::Impl::compiled(const FilterCondition& condition, const QString& text) const {
    return compileFilter(condition, text, [this](const QString& name) -> std::optional<QString> {
        const int field = schema.fieldIndex(name);
        if (field < 0) return std::nullopt;
        return schema.fields[size_t(field)].name;
    });
}

QStringList Table::Impl::orderFor(const QString& index) const {
    QStringList columns;
    if (!index.isEmpty()) {
        const IndexInfo* info = schema.index(index);
        if (!info)
            fail(QStringLiteral("В таблице «%1» нет индекса «%2»").arg(displayPath(), index));
        columns = info->columns;
    }
    columns += schema.primaryOrder;
    return columns;
}

// How the records are compared in a column of the order. Text goes by the alphabet that its
// readers expect (the collation is named only here, never in the files).
QString Table::Impl::orderTerm(qsizetype column) const {
    const QString& name = order[column];
    const int field = schema.fieldIndex(name);
    if (field < 0 || fieldDef(field).type != FieldType::String) return quoted(name);
    return quoted(name) + QStringLiteral(" COLLATE ") + QLatin1String(kNameCollation);
}

// An engine registered for the table serves it; otherwise its file does.
std::unique_ptr<Connection> Table::Impl::connect() {
    if (std::unique_ptr<Connection> served = connectServed(databaseName, tableName)) return served;
    return std::make_unique<sqlite::Connection>(resolveFile(), sqlite::Connection::Mode::Existing);
}

// A damaged file fails at its opening, not at the first paint of a control, which would show it
// empty: the first records are read with the schema, under its read lock. While the controls
// are disabled the work that disabled them reads the records it wants, and enabling them reads
// the first ones if it did not.
void Table::Impl::openFile() {
    db = connect();
    path = db->name();
    try {
        if (controlsDisabled > 0) {
            setUpFromSchema();
            firstReadDue = true;
        } else {
            db->readTogether([this] {
                setUpFromSchema();
                cursor.position();
            });
        }
    } catch (...) {
        closeFile();
        throw;
    }
}

void Table::Impl::setUpFromSchema() {
    schema = db->readSchema();
    requireTestTableFields();
    order = orderFor(indexName);
    filterSql = compiled(filter, filterText);
    linkFields();
    cache.setColumns(cacheColumns());
    numberSizeColumns();
    state = TableState::Browse;
    restoreHotFields();
    resetToFirst();
}

std::vector<ColumnCache::Column> Table::Impl::cacheColumns() const {
    std::vector<ColumnCache::Column> columns;
    for (const FieldDef& field : schema.fields)
        columns.push_back({selectedValue(field), isLarge(field)});
    for (const FieldDef& field : schema.fields)
        if (isLarge(field)) columns.push_back({storedSize(field), true});
    return columns;
}

// A field by its name, a stored size by what is selected for it.
QString Table::Impl::columnName(int column) const {
    return column < int(schema.fields.size()) ? fieldDef(column).name : cache.selected(column);
}

void Table::Impl::readDueRecords() {
    if (std::exchange(firstReadDue, false)) cursor.position();
}

void Table::Impl::numberSizeColumns() {
    sizeColumns.assign(schema.fields.size(), -1);
    int column = int(schema.fields.size());
    for (size_t field = 0; field < schema.fields.size(); ++field)
        if (cache.bulky(int(field))) sizeColumns[field] = column++;
}

void Table::Impl::restoreHotFields() {
    hot.assign(size_t(cache.columnCount()), 0);
    for (int column = 0; column < cache.columnCount(); ++column)
        hot[size_t(column)] = lastHotFields.contains(columnName(column)) ? 1 : 0;
}

void Table::Impl::keepHotFields() {
    lastHotFields.clear();
    for (int column = 0; column < int(hot.size()); ++column)
        if (hot[size_t(column)]) lastHotFields << columnName(column);
}

void Table::Impl::closeFile() {
    keepHotFields();
    db.reset();
    schema = TableSchema();
    lastFieldName.clear();
    lastField = -1;
    path.clear();
    writable.reset();
    filterSql = SqlCondition();
    order.clear();
    cursor.clear();
    cache.setColumns({});
    continuation.reset();
    windowStart.reset();
    statementTexts = StatementTexts();
    insertText.clear();
    hot.clear();
    sizeColumns.clear();
    buffer.clear();
    modified = false;
    postedKey = 0;
    firstReadDue = false;
    state = TableState::Inactive;
}

// --- the visible records -------------------------------------------------------------------

bool Table::Impl::linked() const { return master && master->isActive() && !masterFields.isEmpty(); }

std::vector<std::pair<int, int>> Table::Impl::linkFields() const {
    std::vector<std::pair<int, int>> fields;
    if (!linked()) return fields;
    for (const QString& name : masterFields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString trimmed = name.trimmed();
        fields.emplace_back(master->d->fieldIndex(trimmed), fieldIndex(trimmed));
    }
    return fields;
}

// The filter in force and the master link, as SQL conditions with their parameters.
Table::Impl::Selection Table::Impl::visibleSelection() {
    Selection selection;
    if (filtered && !filterSql.sql.isEmpty()) {
        selection.conditions << filterSql.sql;
        selection.parameters = filterSql.parameters;
    }
    const std::vector<std::pair<int, int>> links = linkFields();
    for (const auto& [masterField, field] : links)
        selection.conditions << quoted(fieldDef(field).name) + QStringLiteral(" = ?");
    std::vector<QVariant> masterValues = masterValuesOf(links);
    selection.parameters.insert(selection.parameters.end(), masterValues.begin(),
                                masterValues.end());
    if (!masterValuesRead) masterValuesRead = std::move(masterValues);
    return selection;
}

std::vector<QVariant> Table::Impl::masterValuesOf(
    const std::vector<std::pair<int, int>>& links) const {
    std::vector<QVariant> values;
    for (const auto& [masterField, field] : links)
        values.push_back(master->d->currentValue(masterField));
    return values;
}

// Where a read of keys from a position starts: after the key that ends the last read when it
// ends there and the order has one column (the schemas' indexes have), else by a seek. The
// condition added for it comes last.
Table::Impl::Continue Table::Impl::continueAfter(Selection& selection, int from) {
    if (from == 0) return Continue::FromFirst;
    if (!continuation || continuation->position != from || order.size() > 1)
        return seekFar(selection, from);
    Continue how = Continue::AfterKey;
    if (orderedByKey()) {
        selection.conditions << QStringLiteral("rowid > ?");
    } else if (continuation->orderValue.isNull()) {
        how = Continue::AfterEmptyValue;
        selection.conditions << QStringLiteral("((%1 IS NULL AND rowid > ?) OR %1 IS NOT NULL)")
                                    .arg(quoted(order.front()));
    } else {
        how = Continue::AfterValue;
        selection.conditions << QStringLiteral("(%1, rowid) > (?, ?)").arg(orderTerm(0));
        selection.parameters.push_back(continuation->orderValue);
    }
    selection.parameters.push_back(QVariant(qlonglong(continuation->key)));
    return how;
}

// Where a read of the records before the window's first one starts: before that record, when
// the order has one column. The records without a value come first; a read that would reach
// them from a record with a value goes by position instead, so that the condition stays one
// that the order's index can seek.
std::optional<Table::Impl::Continue> Table::Impl::continueBefore(Selection& selection, int from,
                                                                 int end) {
    if (!windowStart || windowStart->position != end || order.size() > 1) return std::nullopt;
    Continue how = Continue::BeforeKey;
    if (orderedByKey()) {
        selection.conditions << QStringLiteral("rowid < ?");
    } else if (windowStart->orderValue.isNull()) {
        how = Continue::BeforeEmptyValue;
        selection.conditions
            << QStringLiteral("(%1 IS NULL AND rowid < ?)").arg(quoted(order.front()));
    } else {
        if (from < emptyOrderValues(selection)) return std::nullopt;
        how = Continue::BeforeValue;
        selection.conditions << QStringLiteral("(%1, rowid) < (?, ?)").arg(orderTerm(0));
        selection.parameters.push_back(windowStart->orderValue);
    }
    selection.parameters.push_back(QVariant(qlonglong(windowStart->key)));
    return how;
}

// Counted once per visible set, through the order's index.
int Table::Impl::emptyOrderValues(const Selection& visible) {
    if (emptyOrderCount) return *emptyOrderCount;
    QStringList conditions = visible.conditions;
    conditions << quoted(order.front()) + QStringLiteral(" IS NULL");
    db->expectManyPages();
    auto query = db->query(QStringLiteral("SELECT count(*) FROM %1%2")
                               .arg(quoted(schema.table), joinedConditions(conditions)));
    query.bindAll(visible.parameters);
    emptyOrderCount = query.next() ? int(query.integer(0)) : 0;
    return *emptyOrderCount;
}

// In the order of the keys: none, or the field that is the key. A read goes on after a key
// then by the key alone, which the engine finds at once.
bool Table::Impl::orderedByKey() const {
    return order.isEmpty() ||
           (order.size() == 1 && schema.rowidField >= 0 &&
            order.front().compare(fieldDef(schema.rowidField).name, Qt::CaseInsensitive) == 0);
}

// A position far from the keys read: by its key when positions and keys go together, else
// counted from the nearer end (the engine keeps no counts, so counting costs the distance).
Table::Impl::Continue Table::Impl::seekFar(Selection& selection, int from) {
    const std::optional<int> count = cursor.knownCount();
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
std::optional<qint64> Table::Impl::gaplessFirstKey(const Selection& selection, int count) {
    if (!selection.conditions.isEmpty() || count == 0 || !orderedByKey()) return std::nullopt;
    if (!keyRange) {
        // Each in a query of its own, so that the engine reads only the ends of the keys.
        auto query = db->query(
            QStringLiteral("SELECT (SELECT min(rowid) FROM %1), (SELECT max(rowid) FROM %1)")
                .arg(quoted(schema.table)));
        keyRange = query.next() ? std::pair(query.integer(0), query.integer(1))
                                : std::pair<qint64, qint64>(0, -1);
    }
    if (keyRange->second - keyRange->first + 1 != count) return std::nullopt;
    return keyRange->first;
}

// The texts made for other visible conditions or another order are dropped.
void Table::Impl::useConditions(const Selection& visible) {
    StatementTexts& memo = statementTexts;
    if (memo.conditions == visible.conditions && memo.order == order) return;
    memo.conditions = visible.conditions;
    memo.order = order;
    memo.texts.clear();
}

template <class Make>
const QString& Table::Impl::statementText(const QByteArray& shape, Make make) {
    auto text = statementTexts.texts.find(shape);
    if (text == statementTexts.texts.end()) text = statementTexts.texts.insert(shape, make());
    return *text;
}

// A walk either way (a scan, a grid) brings the fields read so far, so that it passes over the
// table once; a jump brings the records' small fields, since they are usually read next.
// A stored size comes along once it was asked for; a large value never does.
bool Table::Impl::carries(RecordCursor::Purpose purpose, int column) const {
    if (column >= int(schema.fields.size())) return hot[size_t(column)] != 0;
    if (cache.bulky(column)) return false;
    return purpose == RecordCursor::Purpose::Jump || hot[size_t(column)] != 0;
}

// The field that is the row id is not read: its values are the keys.
std::vector<int> Table::Impl::fieldsCarried(RecordCursor::Purpose purpose) const {
    std::vector<int> carried;
    for (int column = 0; column < cache.columnCount(); ++column)
        if (column != schema.rowidField && carries(purpose, column)) carried.push_back(column);
    return carried;
}

// Integer fields and sizes are whole numbers, which are kept as such.
ColumnValues Table::Impl::valuesOf(int column) const {
    const bool whole = column >= int(schema.fields.size()) ||
                       fieldDef(column).type == FieldType::Integer ||
                       fieldDef(column).type == FieldType::AutoInc;
    return whole ? ColumnValues::ofWholeNumbers() : ColumnValues();
}

qint64 Table::Impl::currentSize(int field) {
    requireActive();
    const int sizeColumn = sizeColumns.at(size_t(field));
    if (sizeColumn < 0 || editing()) return storedSize(currentValue(field));
    const int position = cursor.position();
    return position < 0 ? 0 : storedValue(position, sizeColumn).toLongLong();
}

std::vector<qint64> Table::Impl::loadKeys(int from, int limit, RecordCursor::Purpose purpose) {
    Selection selection = visibleSelection();
    useConditions(selection);
    const std::optional<Continue> before = purpose == RecordCursor::Purpose::Back
                                               ? continueBefore(selection, from, from + limit)
                                               : std::nullopt;
    const Continue how = before ? *before : continueAfter(selection, from);
    const bool fromEnd = how == Continue::FromEnd;
    const bool backwards = descending(how);
    // Counted back from the last record: the read ends at the last record or at the window.
    const int total = fromEnd ? *cursor.knownCount() : 0;
    const int size = fromEnd ? std::clamp(total - from, 0, limit) : limit;
    if (size > RecordCursor::kFirstChunk || how == Continue::ByOffset || fromEnd)
        db->expectManyPages();
    const std::vector<int> carried = fieldsCarried(purpose);
    // The kind, then the field numbers as they lie in memory: one copy, no number formatting.
    QByteArray shape(1, char(how));
    shape.append(reinterpret_cast<const char*>(carried.data()),
                 qsizetype(carried.size() * sizeof(int)));
    const bool ordered = order.size() == 1;  // the order's value comes second
    auto query = db->query(statementText(shape, [&] {
        QStringList columns = {QStringLiteral("rowid")};
        if (ordered) columns << quoted(order.front());
        for (int column : carried) columns << cache.selected(column);
        const QString direction = backwards ? QStringLiteral(" DESC") : QString();
        const bool offset = how == Continue::ByOffset || fromEnd;
        return QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4 LIMIT ?%5")
            .arg(columns.join(QStringLiteral(", ")), quoted(schema.table),
                 joinedConditions(selection.conditions), orderByText(direction),
                 offset ? QStringLiteral(" OFFSET ?") : QString());
    }));
    query.bindAll(selection.parameters);
    const int next = int(selection.parameters.size()) + 1;
    query.bind(next, qint64(size));
    if (how == Continue::ByOffset) query.bind(next + 1, qint64(from));
    if (fromEnd) query.bind(next + 1, qint64(total - from - size));

    std::vector<qint64> keys;
    keys.reserve(size_t(size));
    std::vector<ColumnValues> values;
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
    if (starts && !keys.empty()) windowStart = Continuation{from, keys.front(), firstOrderValue};
    // Reads go on from the last key read after the window, not from one read before it; a
    // shorter read reached the last record.
    if (int(keys.size()) == limit && purpose != RecordCursor::Purpose::Back)
        continuation = Continuation{from + limit, keys.back(), lastOrderValue};
    for (size_t i = 0; i < carried.size(); ++i) cache.store(carried[i], from, std::move(values[i]));
    if (schema.rowidField >= 0 && carries(purpose, schema.rowidField))
        cache.store(schema.rowidField, from, ColumnValues(keys));
    return keys;
}

// The order's columns, then the key, which orders equal values.
QString Table::Impl::orderByText(const QString& direction) const {
    QStringList orderBy;
    for (qsizetype column = 0; column < order.size(); ++column)
        orderBy << orderTerm(column) + direction;
    orderBy << QStringLiteral("rowid") + direction;
    return orderBy.join(QStringLiteral(", "));
}

int Table::Impl::countVisible() {
    const Selection selection = visibleSelection();
    useConditions(selection);
    db->expectManyPages();
    auto query = db->query(statementText(QByteArrayLiteral("count"), [&] {
        return QStringLiteral("SELECT count(*) FROM %1%2")
            .arg(quoted(schema.table), joinedConditions(selection.conditions));
    }));
    query.bindAll(selection.parameters);
    return query.next() ? int(query.integer(0)) : 0;
}

// min or max of a field over the visible records, inside the engine: a seek by the field's
// index, where it has one.
QVariant Table::Impl::aggregate(const QString& function, int field, const QVariant& above) {
    Selection selection = visibleSelection();
    const QString column = quoted(fieldDef(field).name);
    if (above.isValid()) {
        selection.conditions << column + QStringLiteral(" > ?");
        selection.parameters.push_back(above);
    }
    auto query = db->query(
        QStringLiteral("SELECT %1(%2) FROM %3%4")
            .arg(function, column, quoted(schema.table), joinedConditions(selection.conditions)));
    query.bindAll(selection.parameters);
    return query.next() ? query.value(0) : QVariant();
}

// The record's values in the order's columns, when it is one of the visible records.
std::optional<std::vector<QVariant>> Table::Impl::orderValuesOf(qint64 key) {
    Selection selection = visibleSelection();
    selection.conditions << QStringLiteral("rowid = ?");
    selection.parameters.push_back(QVariant(qlonglong(key)));
    QStringList columns = {QStringLiteral("rowid")};
    for (const QString& column : order) columns << quoted(column);
    auto query = db->query(QStringLiteral("SELECT %1 FROM %2%3")
                               .arg(columns.join(QStringLiteral(", ")), quoted(schema.table),
                                    joinedConditions(selection.conditions)));
    if (!query.bindAll(selection.parameters).next()) return std::nullopt;
    std::vector<QVariant> values;
    for (int i = 1; i < int(columns.size()); ++i) values.push_back(query.value(i));
    return values;
}

// The visible records before a record with these order values and key, as disjoint selections:
// empty values come first in every column, equal values go by the next column, the key last.
std::vector<Table::Impl::Selection> Table::Impl::precedingBranches(
    const std::vector<QVariant>& values, qint64 key) {
    std::vector<Selection> branches;
    Selection equal = visibleSelection();
    const auto branch = [&](const QString& condition, std::vector<QVariant> parameters) {
        Selection selection = equal;
        selection.conditions << condition;
        selection.parameters.insert(selection.parameters.end(), parameters.begin(),
                                    parameters.end());
        branches.push_back(std::move(selection));
    };
    for (size_t i = 0; i < values.size(); ++i) {
        const QString column = quoted(order[qsizetype(i)]);
        const QString compared = orderTerm(qsizetype(i));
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
std::optional<int> Table::Impl::positionOf(qint64 key) {
    const std::optional<std::vector<QVariant>> values = orderValuesOf(key);
    if (!values) return std::nullopt;
    QStringList counts;
    std::vector<QVariant> parameters;
    db->expectManyPages();
    for (const Selection& branch : precedingBranches(*values, key)) {
        counts << QStringLiteral("(SELECT count(*) FROM %1%2)")
                      .arg(quoted(schema.table), joinedConditions(branch.conditions));
        parameters.insert(parameters.end(), branch.parameters.begin(), branch.parameters.end());
    }
    auto query = db->query(QStringLiteral("SELECT ") + counts.join(QStringLiteral(" + ")));
    if (!query.bindAll(parameters).next()) return std::nullopt;
    const int position = int(query.integer(0));
    const QVariant orderValue = values->empty() ? QVariant() : values->front();
    continuation = Continuation{position + 1, key, orderValue};
    windowStart = Continuation{position, key, orderValue};
    return position;
}

void Table::Impl::resetKeeping(std::optional<qint64> key, int fallback) {
    cursor.resetKeeping(key, fallback);
    cache.clear();
    masterValuesRead.reset();
    continuation.reset();
    windowStart.reset();
    keyRange.reset();
    emptyOrderCount.reset();
}

void Table::Impl::resetToFirst() {
    cursor.resetToFirst();
    cache.clear();
    masterValuesRead.reset();
    continuation.reset();
    windowStart.reset();
    keyRange.reset();
    emptyOrderCount.reset();
}

// --- values --------------------------------------------------------------------------------

// What a field reads where there is no record.
const QVariant& Table::Impl::noValue() {
    static const QVariant none;
    return none;
}

void Table::Impl::setValue(int field, const QVariant& stored) {
    requireEditing();
    if (fieldDef(field).type == FieldType::AutoInc)
        fail(QStringLiteral("Поле «%1» заполняет сама таблица").arg(fieldDef(field).name));
    buffer.at(size_t(field)) = stored;
    modified = true;
    Q_EMIT q.fieldChanged(fieldDef(field).name);
}

std::vector<QVariant> Table::Impl::readRecord(qint64 key) {
    QStringList columns;
    for (const FieldDef& field : schema.fields) columns << selectedValue(field);
    auto query = db->query(QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?")
                               .arg(columns.join(QStringLiteral(", ")), quoted(schema.table)));
    if (!query.bind(1, key).next())
        fail(QStringLiteral("Запись таблицы «%1» удалена другой программой").arg(displayPath()));
    std::vector<QVariant> record;
    for (int i = 0; i < int(schema.fields.size()); ++i) record.push_back(query.value(i));
    return record;
}

// --- changes -------------------------------------------------------------------------------

void Table::Impl::writeControls() {
    Q_EMIT q.updateRecord();
    const auto current = writers;
    for (const auto& writer : current) writer.second();
}

// Before the current record changes: a changed record is saved, an unchanged one dropped.
void Table::Impl::saveOrDrop() {
    if (!editing()) return;
    writeControls();
    if (modified)
        postRecord();
    else
        dropRecord();
}

void Table::Impl::settleDetails() {
    for (Table* detail : details)
        if (detail->isActive()) detail->d->settle();
}

void Table::Impl::requireRequiredFields() {
    for (size_t i = 0; i < schema.fields.size(); ++i) {
        const FieldDef& field = schema.fields[i];
        if (!field.required || !buffer[i].isNull()) continue;
        Q_EMIT q.focusField(field.name);
        fail(QStringLiteral("Field '%1' must have a value").arg(field.name));
    }
}

void Table::Impl::postRecord() {
    requireRequiredFields();
    if (q.BeforePost) q.BeforePost();
    settleDetails();
    // An append does not read the visible records: a table that only receives records (the
    // results of a run) never reads its keys at all.
    const bool inserting = state == TableState::Insert;
    const int position = cursor.lastPosition();
    const std::optional<qint64> before = inserting ? std::nullopt : cursor.key();
    const bool changed = modified || inserting;
    const std::optional<qint64> key = changed ? std::optional(writeRecord()) : before;
    if (key) postedKey = *key;
    buffer.clear();
    modified = false;
    setState(TableState::Browse);
    if (!changed) {
        tellRecord();
        return;
    }
    resetKeeping(key, position);
    if (inserting)
        announceDataSet();
    else
        announceKept(before);
}

qint64 Table::Impl::writeRecord() {
    qint64 key = 0;
    const bool inserting = state == TableState::Insert;
    try {
        db->writeTransaction([&] { key = inserting ? insertRow() : updateRow(); });
    } catch (const EKeyViolation&) {
        fail(duplicateKeyText(schema.table, keyValues()));
    }
    if (!inserting) releaseFreePages();  // a picture replaced or cleared leaves its pages
    return key;
}

// The record's values in the fields of its primary key, by field name.
std::vector<std::pair<QString, QVariant>> Table::Impl::keyValues() const {
    QStringList names = schema.primaryOrder;
    if (schema.rowidField >= 0) names.prepend(fieldDef(schema.rowidField).name);
    std::vector<std::pair<QString, QVariant>> values;
    for (const QString& name : names)
        values.emplace_back(name, buffer[size_t(schema.fieldIndex(name))]);
    return values;
}

qint64 Table::Impl::insertRow() {
    std::vector<QVariant> values;
    values.reserve(schema.fields.size());
    for (size_t i = 0; i < schema.fields.size(); ++i)
        if (schema.fields[i].type != FieldType::AutoInc) values.push_back(buffer[i]);
    db->query(insertStatement()).bindAll(values).run();
    return db->lastInsertRowid();
}

// Made once per opening: a bulk append posts thousands of records through the same text.
const QString& Table::Impl::insertStatement() {
    if (!insertText.isEmpty()) return insertText;
    QStringList columns;
    QStringList marks;
    for (const FieldDef& field : schema.fields) {
        if (field.type == FieldType::AutoInc) continue;
        columns << quoted(field.name);
        marks << QStringLiteral("?");
    }
    insertText = columns.isEmpty()
                     ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(schema.table))
                     : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                           .arg(quoted(schema.table), columns.join(QStringLiteral(", ")),
                                marks.join(QStringLiteral(", ")));
    return insertText;
}

qint64 Table::Impl::updateRow() {
    const qint64 key = *cursor.key();
    QStringList assignments;
    std::vector<QVariant> values;
    for (size_t i = 0; i < schema.fields.size(); ++i) {
        if (schema.fields[i].type == FieldType::AutoInc) continue;
        assignments << quoted(schema.fields[i].name) + QStringLiteral(" = ?");
        values.push_back(buffer[i]);
    }
    auto query = db->query(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?")
                               .arg(quoted(schema.table), assignments.join(QStringLiteral(", "))));
    query.bindAll(values).bind(int(values.size()) + 1, key).run();
    if (db->changes() == 0)
        fail(QStringLiteral("Запись таблицы «%1» удалена другой программой").arg(displayPath()));
    // A changed integer primary key is the record's new row id.
    return schema.rowidField >= 0 ? buffer[size_t(schema.rowidField)].toLongLong() : key;
}

void Table::Impl::dropRecord() {
    const bool inserting = state == TableState::Insert;
    buffer.clear();
    modified = false;
    setState(TableState::Browse);
    if (inserting)
        announceRecord();
    else
        tellRecord();
}

// Pages that a change freed go back to the file system.
void Table::Impl::releaseFreePages() {
    try {
        db->releaseFreeSpace(schema.rowidField >= 0);
    } catch (const platform::EDatabaseError&) {
        // The change is made all the same; a later one gives the pages back.
    }
}

void Table::Impl::beginInsert() {
    requireWritable();
    if (q.BeforeInsert) q.BeforeInsert();
    settleDetails();
    const auto links = linkFields();
    std::vector<QVariant> record(schema.fields.size());
    for (const auto& [masterField, field] : links)
        record[size_t(field)] = master->d->currentValue(masterField);
    buffer = std::move(record);
    modified = false;
    setState(TableState::Insert);
    announceRecord();
}

// --- telling the others --------------------------------------------------------------------

void Table::Impl::setState(TableState next) {
    if (state == next) return;
    state = next;
    tellState();
}

void Table::Impl::tellState() {
    if (controlsDisabled > 0) {
        stateUntold = true;
        return;
    }
    Q_EMIT q.stateChanged();
}

void Table::Impl::announceToDetails() {
    for (Table* detail : details) detail->d->masterChanged();
}

void Table::Impl::announceDataSet() {
    if (!telling()) return;
    Q_EMIT q.dataSetChanged();
    announceRecord();
}

// The visible set was read anew around the record that was current: the details follow only
// when another record became current.
void Table::Impl::announceKept(std::optional<qint64> before) {
    if (!telling()) return;
    Q_EMIT q.dataSetChanged();
    Q_EMIT q.recordChanged();
    if (!details.empty() && cursor.key() != before) announceToDetails();
}

// The controls learn the visible set and the current record anew; the details follow only when
// the scan left another record current than it found.
void Table::Impl::tellUntold() {
    if (std::exchange(stateUntold, false)) Q_EMIT q.stateChanged();
    if (!std::exchange(untold, false)) return;
    Q_EMIT q.dataSetChanged();
    Q_EMIT q.recordChanged();
    const std::optional<qint64> current = db ? cursor.key() : std::nullopt;
    if (!details.empty() && current != keyBeforeScan) announceToDetails();
}

// The master's current record changed: the detail shows that record's details, from the first.
// A detail already read for the master's record as it is now (opened while its master was
// being placed) stays as it is.
void Table::Impl::masterChanged() {
    if (!db) return;
    if (!editing() && masterValuesRead && *masterValuesRead == masterValuesOf(linkFields())) return;
    if (editing()) {
        buffer.clear();
        modified = false;
        setState(TableState::Browse);
    }
    resetToFirst();
    announceDataSet();
}

// --- Table ---------------------------------------------------------------------------------

Table::Table(const QString& tableName, QObject* parent)
    : QObject(parent), d(std::make_unique<Impl>(*this)) {
    d->tableName = tableName;
}

Table::~Table() {
    if (d->master) std::erase(d->master->d->details, this);
    for (Table* detail : d->details) detail->d->master = nullptr;
}

void Table::connectNotify(const QMetaMethod& signal) {
    if (signal == QMetaMethod::fromSignal(&Table::recordChanged)) ++d->recordListeners;
}

void Table::disconnectNotify(const QMetaMethod& signal) {
    if (signal == QMetaMethod::fromSignal(&Table::recordChanged)) --d->recordListeners;
}

QString Table::DatabaseName() const { return d->databaseName; }

void Table::SetDatabaseName(const QString& folder) {
    if (folder == d->databaseName) return;
    if (isActive())
        d->fail(QStringLiteral("Нельзя сменить папку открытой таблицы «%1»").arg(d->displayPath()));
    d->databaseName = folder;
}

QString Table::TableName() const { return d->tableName; }

void Table::SetTableName(const QString& fileName) {
    if (fileName == d->tableName) return;
    if (isActive())
        d->fail(QStringLiteral("Нельзя сменить файл открытой таблицы «%1»").arg(d->displayPath()));
    d->tableName = fileName;
}

TableFormat Table::TableType() const { return d->tableType; }

void Table::SetTableType(TableFormat type) { d->tableType = type; }

QString Table::IndexName() const { return d->indexName; }

void Table::SetIndexName(const QString& indexName) {
    if (!isActive()) {
        d->indexName = indexName;
        return;
    }
    const QStringList order = d->orderFor(indexName);
    d->settle();
    d->indexName = indexName;
    d->order = order;
    const std::optional<qint64> current = d->cursor.key();
    d->resetKeeping(current, d->cursor.position());
    d->announceKept(current);
}

QString Table::Filter() const { return d->filterText; }

void Table::SetFilter(const QString& condition) {
    const FilterCondition parsed = parseFilter(condition);
    if (!isActive()) {
        d->filterText = condition;
        d->filter = parsed;
        return;
    }
    const SqlCondition sql = d->compiled(parsed, condition);
    if (d->filtered) d->settle();
    d->filterText = condition;
    d->filter = parsed;
    d->filterSql = sql;
    if (!d->filtered) return;
    d->resetToFirst();
    d->announceDataSet();
}

bool Table::Filtered() const { return d->filtered; }

void Table::SetFiltered(bool filtered) {
    if (filtered == d->filtered) return;
    if (isActive()) d->settle();
    d->filtered = filtered;
    if (!isActive()) return;
    d->resetToFirst();
    d->announceDataSet();
}

void Table::SetMasterSource(Table* master, const QString& masterFields) {
    if (master == d->master && masterFields == d->masterFields) return;
    if (isActive()) d->settle();
    if (d->master) std::erase(d->master->d->details, this);
    d->master = master;
    d->masterFields = masterFields;
    if (master) master->d->details.push_back(this);
    if (isActive()) d->masterChanged();
}

Table* Table::MasterSource() const { return d->master; }

QString Table::MasterFields() const { return d->masterFields; }

void Table::open() {
    if (isActive()) return;
    d->openFile();
    d->tellState();
    d->announceDataSet();
}

void Table::close() {
    if (!isActive()) return;
    d->closeFile();
    d->tellState();
    if (!d->telling()) return;
    Q_EMIT dataSetChanged();
    Q_EMIT recordChanged();
}

bool Table::isActive() const { return d->db != nullptr; }

void Table::disableControls() {
    if (d->controlsDisabled++ > 0) return;
    d->keyBeforeScan = isActive() ? d->cursor.key() : std::nullopt;
}

void Table::enableControls() {
    if (d->controlsDisabled == 0 || --d->controlsDisabled > 0) return;
    try {
        d->readDueRecords();
    } catch (...) {
        // As the opening would have failed: with the table closed, which tells the controls.
        d->untold = d->stateUntold = false;
        close();
        throw;
    }
    d->tellUntold();
}

bool Table::controlsDisabled() const { return d->controlsDisabled > 0; }

TableState Table::state() const { return d->state; }

int Table::recordCount() const { return isActive() ? d->cursor.count() : 0; }

void Table::first() {
    d->move([this] { d->cursor.first(); });
}

void Table::next() {
    d->move([this] { d->cursor.next(); });
}

void Table::prior() {
    d->move([this] { d->cursor.prior(); });
}

void Table::last() {
    d->move([this] { d->cursor.last(); });
}

bool Table::bof() const { return !isActive() || d->cursor.bof(); }

bool Table::eof() const { return !isActive() || d->cursor.eof(); }

int Table::recordNumber() const {
    if (!isActive() || d->state == TableState::Insert) return 0;
    return d->cursor.position() + 1;
}

void Table::setRecordNumber(int number) {
    d->requireActive();
    if (number < 1 || number > recordCount() || number == recordNumber()) return;
    d->move([&] { d->cursor.moveTo(number - 1); });
}

Field Table::fieldByName(const QString& name) { return Field(*this, d->fieldIndex(name)); }

int Table::fieldIndex(const QString& name) const { return d->fieldIndex(name); }

std::vector<FieldDef> Table::fieldDefs() const { return d->schema.fields; }

QStringList Table::indexNames() const {
    QStringList names;
    for (const IndexInfo& index : d->schema.indexes) names << index.name;
    return names;
}

void Table::setJumpReadAhead(int records) { d->cursor.setJumpSize(records); }

QVariant Table::valueAt(int position, int field) const {
    d->requireActive();
    if (d->state == TableState::Edit && position == d->cursor.position())
        return d->buffer.at(size_t(field));
    return d->storedValue(position, field);
}

void Table::forEachVisible(const std::vector<int>& fields,
                           const std::function<void(const std::vector<QVariant>&)>& visit) const {
    d->requireActive();
    const Impl::Selection selection = d->visibleSelection();
    QStringList columns = {QStringLiteral("rowid")};
    // Whole, as stored: a list that leaves the program keeps a text longer than its field.
    for (int field : fields) columns << quoted(d->fieldDef(field).name);
    d->db->expectManyPages();
    auto query =
        d->db->query(QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4")
                         .arg(columns.join(QStringLiteral(", ")), quoted(d->schema.table),
                              joinedConditions(selection.conditions), d->orderByText(QString())));
    query.bindAll(selection.parameters);
    const std::optional<qint64> edited =
        d->state == TableState::Edit ? d->cursor.key() : std::nullopt;
    std::vector<QVariant> values(fields.size());
    while (query.next()) {
        const bool isEdited = edited && query.integer(0) == *edited;
        for (size_t i = 0; i < fields.size(); ++i)
            values[i] = isEdited ? d->buffer.at(size_t(fields[i])) : query.value(int(i) + 1);
        visit(values);
    }
}

QVariant Table::minimumValue(const QString& field, const QVariant& above) const {
    return d->aggregate(QStringLiteral("min"), d->fieldIndex(field), above);
}

QVariant Table::maximumValue(const QString& field, const QVariant& above) const {
    return d->aggregate(QStringLiteral("max"), d->fieldIndex(field), above);
}

void Table::insert() {
    d->requireActive();
    d->saveOrDrop();
    d->beginInsert();
}

void Table::edit() {
    d->requireActive();
    if (d->editing()) return;
    if (!d->cursor.key()) {
        d->beginInsert();
        return;
    }
    d->requireWritable();
    if (BeforeEdit) BeforeEdit();
    d->buffer = d->readRecord(*d->cursor.key());
    d->modified = false;
    d->setState(TableState::Edit);
    d->tellRecord();
}

void Table::post() {
    d->requireActive();
    if (!d->editing()) return;
    d->writeControls();
    d->postRecord();
}

void Table::cancel() {
    if (!isActive() || !d->editing()) return;
    d->dropRecord();
}

void Table::remove() {
    d->requireActive();
    if (d->state == TableState::Insert) {
        d->dropRecord();
        return;
    }
    if (!d->cursor.key())
        d->fail(QStringLiteral("В таблице «%1» нет записи для удаления").arg(d->displayPath()));
    d->requireWritable();
    d->settleDetails();
    const qint64 key = *d->cursor.key();
    const int position = d->cursor.position();
    d->db->writeTransaction([&] {
        d->db->query(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(quoted(d->schema.table)))
            .bind(1, key)
            .run();
    });
    d->releaseFreePages();
    d->buffer.clear();
    d->modified = false;
    d->setState(TableState::Browse);
    d->resetKeeping(std::nullopt, position);
    d->announceDataSet();
}

void Table::refresh() {
    d->requireActive();
    d->settle();
    const std::optional<qint64> current = d->cursor.key();
    d->resetKeeping(current, d->cursor.position());
    d->announceKept(current);
}

bool Table::isModified() const { return d->editing() && d->modified; }

qint64 Table::lastPostedKey() const { return d->postedKey; }

bool Table::canModify() const { return isActive() && d->isWritable(); }

Connection& Table::connection() const {
    d->requireActive();
    return *d->db;
}

void Table::addRecordWriter(const QObject* owner, std::function<void()> write) {
    d->writers.emplace_back(owner, std::move(write));
}

void Table::removeRecordWriters(const QObject* owner) {
    std::erase_if(d->writers, [owner](const auto& writer) { return writer.first == owner; });
}

Transaction::Transaction(Table& table) : table_(table) {
    table.d->requireActive();
    table.d->requireWritable();
    table.d->db->holdWrite();
}

Transaction::~Transaction() {
    if (!open_ || !table_.d->db) return;
    table_.d->db->rollbackHeld();
    // The records read since the begin may be gone again.
    if (table_.d->editing()) table_.d->dropRecord();
    table_.d->resetKeeping(std::nullopt, 0);
    table_.d->announceDataSet();
}

void Transaction::commit() {
    table_.d->requireActive();
    table_.d->db->commitHeld();
    open_ = false;
}

void Table::createTable(const std::vector<FieldDef>& fields, const std::vector<IndexDef>& indexes) {
    if (isActive()) d->fail(QStringLiteral("Таблица «%1» открыта").arg(d->displayPath()));
    if (!d->databaseName.isEmpty() && !os::folderExists(d->databaseName))
        d->fail(QStringLiteral("Папка «%1» не найдена").arg(d->databaseName));
    const QString target = os::resolve(os::join(d->databaseName, d->tableName));
    const QString draft = target + QStringLiteral(".new");
    QFile::remove(draft);
    try {
        sqlite::Connection db(draft, sqlite::Connection::Mode::Create);
        createSchema(db, QFileInfo(d->tableName).completeBaseName(), fields, indexes);
    } catch (const platform::EDatabaseError&) {
        QFile::remove(draft);
        QFile::remove(draft + QStringLiteral("-journal"));
        d->fail(QStringLiteral("Не удаётся создать таблицу «%1»").arg(target));
    }
    // A journal left beside the replaced file would otherwise be played into the new one.
    QFile::remove(target + QStringLiteral("-journal"));
    if (std::rename(QFile::encodeName(draft).constData(), QFile::encodeName(target).constData()) !=
        0) {
        QFile::remove(draft);
        d->fail(QStringLiteral("Не удаётся создать таблицу «%1»").arg(target));
    }
}

}  // namespace store
