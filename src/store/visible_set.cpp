#include "store/visible_set.h"

#include "store/sqlite_file.h"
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

}  // namespace

VisibleSet::VisibleSet(const TableFile& file)
    : file_(file),
      order_(file),
      cursor_([this](int from, int limit,
                     RecordCursor::Purpose purpose) { return loadKeys(from, limit, purpose); },
              [this] { return countVisible(); },
              [this](qint64 key) { return order_.positionOf(selection(), key); }) {}

// --- settings ------------------------------------------------------------------------------

void VisibleSet::setIndex(const QString& name, QStringList columns) {
    indexName_ = name;
    order_.setColumns(std::move(columns));
}

SqlCondition VisibleSet::compiled(const FilterCondition& condition, const QString& text) const {
    return compileFilter(condition, text, [this](const QString& name) -> std::optional<QString> {
        const int field = file_.schema.fieldIndex(name);
        if (field < 0) return std::nullopt;
        return file_.fieldDef(field).name;
    });
}

void VisibleSet::setFilter(const QString& text, FilterCondition condition, SqlCondition sql) {
    filterText_ = text;
    filter_ = std::move(condition);
    filterSql_ = std::move(sql);
}

void VisibleSet::setMaster(Table* master, const QString& fields) {
    master_ = master;
    masterFields_ = fields;
    linkNames_.clear();
    for (const QString& name : fields.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        linkNames_ << name.trimmed();
}

// --- opening -------------------------------------------------------------------------------

void VisibleSet::open() {
    order_.setColumns(order_.columnsFor(indexName_));
    filterSql_ = compiled(filter_, filterText_);
    linkFields();
    cache_.setColumns(cacheColumns());
    numberSizeColumns();
    restoreHotFields();
    resetToFirst();
}

void VisibleSet::close() {
    keepHotFields();
    filterSql_ = SqlCondition();
    order_.clear();
    cursor_.clear();
    cache_.setColumns({});
    hot_.clear();
    sizeColumns_.clear();
}

std::vector<ColumnCache::Column> VisibleSet::cacheColumns() const {
    std::vector<ColumnCache::Column> columns;
    for (const FieldDef& field : file_.schema.fields)
        columns.push_back({selectedValue(field), isLarge(field)});
    for (const FieldDef& field : file_.schema.fields)
        if (isLarge(field)) columns.push_back({storedSize(field), true});
    return columns;
}

// A field by its name, a stored size by what is selected for it.
QString VisibleSet::columnName(int column) const {
    return column < int(file_.schema.fields.size()) ? file_.fieldDef(column).name
                                                    : cache_.selected(column);
}

void VisibleSet::numberSizeColumns() {
    const size_t fields = file_.schema.fields.size();
    sizeColumns_.assign(fields, -1);
    int column = int(fields);
    for (size_t field = 0; field < fields; ++field)
        if (cache_.bulky(int(field))) sizeColumns_[field] = column++;
}

void VisibleSet::restoreHotFields() {
    hot_.assign(size_t(cache_.columnCount()), 0);
    for (int column = 0; column < cache_.columnCount(); ++column)
        hot_[size_t(column)] = lastHotFields_.contains(columnName(column)) ? 1 : 0;
}

void VisibleSet::keepHotFields() {
    lastHotFields_.clear();
    for (int column = 0; column < int(hot_.size()); ++column)
        if (hot_[size_t(column)]) lastHotFields_ << columnName(column);
}

// --- the master link -----------------------------------------------------------------------

bool VisibleSet::linked() const {
    return master_ && master_->isActive() && !masterFields_.isEmpty();
}

std::vector<std::pair<int, int>> VisibleSet::linkFields() const {
    std::vector<std::pair<int, int>> fields;
    if (!linked()) return fields;
    for (const QString& name : linkNames_)
        fields.emplace_back(master_->d->file.fieldIndex(name), file_.fieldIndex(name));
    return fields;
}

std::vector<QVariant> VisibleSet::masterValuesOf(
    const std::vector<std::pair<int, int>>& links) const {
    std::vector<QVariant> values;
    for (const auto& [masterField, field] : links)
        values.push_back(master_->d->currentValue(masterField));
    return values;
}

bool VisibleSet::readForMaster() const {
    return masterValuesRead_ && *masterValuesRead_ == masterValuesOf(linkFields());
}

// --- the visible records -------------------------------------------------------------------

Selection VisibleSet::selection() {
    Selection selection;
    if (filtered_ && !filterSql_.sql.isEmpty()) {
        selection.conditions << filterSql_.sql;
        selection.parameters = filterSql_.parameters;
    }
    const std::vector<std::pair<int, int>> links = linkFields();
    for (const auto& [masterField, field] : links)
        selection.conditions << quoted(file_.fieldDef(field).name) + QStringLiteral(" = ?");
    std::vector<QVariant> masterValues = masterValuesOf(links);
    selection.parameters.insert(selection.parameters.end(), masterValues.begin(),
                                masterValues.end());
    if (!masterValuesRead_) masterValuesRead_ = std::move(masterValues);
    return selection;
}

// A count is kept for the first selection counted and for one counted again, as a window
// opened again counts it; a runner that filters by one number after another counts plainly. The
// file's change mark is read under the read lock of the count, so that no change falls between.
int VisibleSet::countVisible() {
    Selection visible = selection();
    const bool again = lastCount_ && lastCount_->table == file_.path &&
                       lastCount_->visible.conditions == visible.conditions &&
                       lastCount_->visible.parameters == visible.parameters;
    if (lastCount_ && !again) {
        const int records = order_.count(visible);
        lastCount_ = Count{file_.path, QByteArray(), std::move(visible), records};
        return records;
    }
    int records = 0;
    file_.db->readTogether([&] {
        std::optional<QByteArray> mark = file_.db->changeMark();
        if (again && mark && !lastCount_->fileMark.isEmpty() && lastCount_->fileMark == *mark) {
            records = lastCount_->records;
            return;
        }
        records = order_.count(visible);
        lastCount_ = Count{file_.path, mark.value_or(QByteArray()), std::move(visible), records};
    });
    return records;
}

// A walk either way (a scan, a grid) brings the fields read so far, so that it passes over the
// table once; a jump brings the records' small fields, since they are usually read next.
// A stored size comes along once it was asked for; a large value never does.
bool VisibleSet::carries(RecordCursor::Purpose purpose, int column) const {
    if (column >= int(file_.schema.fields.size())) return hot_[size_t(column)] != 0;
    if (cache_.bulky(column)) return false;
    return purpose == RecordCursor::Purpose::Jump || hot_[size_t(column)] != 0;
}

// The field that is the row id is not read: its values are the keys.
std::vector<int> VisibleSet::fieldsCarried(RecordCursor::Purpose purpose) const {
    std::vector<int> carried;
    for (int column = 0; column < cache_.columnCount(); ++column)
        if (column != file_.schema.rowidField && carries(purpose, column))
            carried.push_back(column);
    return carried;
}

std::vector<qint64> VisibleSet::loadKeys(int from, int limit, RecordCursor::Purpose purpose) {
    const std::vector<int> carried = fieldsCarried(purpose);
    VisibleOrder::Page page =
        order_.read(selection(), from, limit, purpose, cursor_.knownCount(), carried, cache_);
    for (size_t i = 0; i < page.values.size(); ++i)
        cache_.store(carried[i], from, std::move(page.values[i]));
    const int rowidField = file_.schema.rowidField;
    if (rowidField >= 0 && carries(purpose, rowidField))
        cache_.store(rowidField, from, ColumnValues(page.keys));
    return std::move(page.keys);
}

// min or max of a field over the visible records, inside the engine: a seek by the field's
// index, where it has one.
QVariant VisibleSet::aggregate(const QString& function, int field, const QVariant& above) {
    Selection visible = selection();
    const QString column = quoted(file_.fieldDef(field).name);
    if (above.isValid()) {
        visible.conditions << column + QStringLiteral(" > ?");
        visible.parameters.push_back(above);
    }
    auto query =
        file_.db->query(QStringLiteral("SELECT %1(%2) FROM %3%4")
                            .arg(function, column, quoted(file_.schema.table), visible.where()));
    query.bindAll(visible.parameters);
    return query.next() ? query.value(0) : QVariant();
}

void VisibleSet::forEachVisible(const std::vector<int>& fields, const std::vector<QVariant>* edited,
                                const std::function<void(const std::vector<QVariant>&)>& visit) {
    const Selection visible = selection();
    QStringList columns = {QStringLiteral("rowid")};
    // Whole, as stored: a list that leaves the program keeps a text longer than its field.
    for (int field : fields) columns << quoted(file_.fieldDef(field).name);
    file_.db->expectManyPages();
    auto query =
        file_.db->query(QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4")
                            .arg(columns.join(QStringLiteral(", ")), quoted(file_.schema.table),
                                 visible.where(), order_.orderByText(QString())));
    query.bindAll(visible.parameters);
    const std::optional<qint64> editedKey = edited ? cursor_.key() : std::nullopt;
    std::vector<QVariant> values(fields.size());
    while (query.next()) {
        const bool isEdited = editedKey && query.integer(0) == *editedKey;
        for (size_t i = 0; i < fields.size(); ++i)
            values[i] = isEdited ? edited->at(size_t(fields[i])) : query.value(int(i) + 1);
        visit(values);
    }
}

void VisibleSet::resetToFirst() {
    cursor_.resetToFirst();
    cache_.clear();
    masterValuesRead_.reset();
    order_.restart();
}

void VisibleSet::resetKeeping(std::optional<qint64> key, int fallback) {
    cursor_.resetKeeping(key, fallback);
    cache_.clear();
    masterValuesRead_.reset();
    order_.restart();
}

const QVariant& VisibleSet::noValue() {
    static const QVariant none;
    return none;
}

}  // namespace store
