/*
 * Carries out the work of a table over one file: opening, moving, editing, filtering and following
 * a master table. Table hands its calls to Impl, where file holds the connection and schema,
 * visible the cursor, order, filter and master, record the values being edited and the state, and
 * notifier the controls and details to be told. A table counts as active while file.db is set. A
 * change to an open table generally settles the pending edit, alters the file or the view, resets
 * the visible records and then tells the listeners, so that they find the new state when they ask.
 */
#include "store/table.h"

#include <QMetaMethod>

#include "store/table_impl.h"

namespace store {
namespace {

// A value being edited counts as the engine would count it stored.
qint64 storedSize(const QVariant& value) {
    if (value.isNull()) return 0;
    // Bytes are measured before the text conversion, which would decode them and could change the
    // count. Other values count the characters of their text: the integer 1234 gives 4.
    if (value.typeId() == QMetaType::QByteArray) return value.toByteArray().size();
    return value.toString().size();
}

}  // namespace

// --- opening -------------------------------------------------------------------------------

// A damaged file fails at its opening, not at the first paint of a control, which would show it
// empty: the first records are read with the schema, under its read lock. While the controls
// are disabled the work that disabled them reads the records it wants, and enabling them reads
// the first ones if it did not.
void Table::Impl::openFile() {
    // A throw from here goes straight to the caller; a failure in the steps below first runs
    // closeFile(), so the connection does not stay behind with a half-read table.
    file.connect();
    try {
        if (notifier.disabled()) {
            setUpFromSchema();
            firstReadDue = true;
        } else {
            file.db->readTogether([this] {
                setUpFromSchema();
                // The position itself is not wanted: asking for it makes the cursor read its first
                // records.
                visible.cursor().position();
            });
        }
    } catch (...) {
        closeFile();
        throw;
    }
}

void Table::Impl::setUpFromSchema() {
    file.readSchema();
    visible.open();
    record.setState(TableState::Browse);  // told by the opening, once it succeeded
}

void Table::Impl::readDueRecords() {
    // The flag is cleared before the read, so a read that throws is not tried again by a later
    // call.
    if (std::exchange(firstReadDue, false)) visible.cursor().position();
}

// Serves both close() and a failed opening. The due read is forgotten too, or the next opening
// would inherit it.
void Table::Impl::closeFile() {
    visible.close();
    record.close();
    file.close();
    firstReadDue = false;
}

// --- values --------------------------------------------------------------------------------

qint64 Table::Impl::currentSize(int field) {
    file.requireActive();
    const int sizeColumn = visible.sizeColumn(field);
    // Without a size column, or while a record is being edited, the size is worked out from the
    // current value. Otherwise it is read from that column, and the value itself need not be
    // fetched.
    if (sizeColumn < 0 || record.editing()) return storedSize(currentValue(field));
    const int position = visible.cursor().position();
    // A negative position means there is no current record, which counts as size 0.
    return position < 0 ? 0 : visible.storedValue(position, sizeColumn).toLongLong();
}

void Table::Impl::setValue(int field, const QVariant& stored) {
    record.setValue(field, stored);
    notifier.tellField(file.fieldDef(field).name);
}

// --- changes -------------------------------------------------------------------------------

// Before the current record changes: a changed record is saved, an unchanged one dropped.
void Table::Impl::saveOrDrop() {
    if (!record.editing()) return;
    // The controls first write what they still hold into the record. If modified() were asked
    // before that, a last input could be missed and the record dropped instead of saved.
    notifier.writeControls();
    if (record.modified())
        postRecord();
    else
        dropRecord();
}

// Called before the master's record is written, begun or removed: an exception from a detail that
// cannot be settled stops the master's change while its record is still untouched.
void Table::Impl::settleDetails() {
    for (Table* detail : notifier.details())
        if (detail->isActive()) detail->d->settle();
}

void Table::Impl::postRecord() {
    // A missing value stops the post before BeforePost and before any write. The record stays in
    // editing, with the control of the field focused, so that it can be filled in and posted
    // again.
    if (const std::optional<int> missing = record.missingRequiredField()) {
        const QString& name = file.fieldDef(*missing).name;
        notifier.focusField(name);
        file.fail(QStringLiteral("Field '%1' must have a value").arg(name));
    }
    if (q.BeforePost) q.BeforePost();
    settleDetails();
    // An append does not read the visible records: a table that only receives records (the
    // results of a run) never reads its keys at all.
    RecordCursor& cursor = visible.cursor();
    // The state, position and key are taken before the write, because finish() ends the edit and
    // the written record may stand elsewhere in the order. A new record has no earlier key.
    const bool inserting = record.inserting();
    const int position = cursor.lastPosition();
    const std::optional<qint64> before = inserting ? std::nullopt : cursor.key();
    // A new record is written even if no field was set; an edit without changes is not written at
    // all.
    const bool changed = record.modified() || inserting;
    // write() gets the key of the record to replace, or none for a new one, and returns the key it
    // is stored under. An unchanged edit keeps its old key.
    const std::optional<qint64> key = changed ? std::optional(record.write(before)) : before;
    record.finish(key);
    setState(TableState::Browse);
    if (!changed) {
        notifier.tellRecord();
        return;
    }
    // The key is present here: the unchanged case has returned above, and in the other one it came
    // from write().
    visible.recordWritten(*key);
    visible.resetKeeping(key, position);
    if (inserting)
        notifier.announceDataSet();
    else
        notifier.announceKept(before, [&] { return cursor.key(); });
}

void Table::Impl::dropRecord() {
    // Asked before finish(), which ends the edit. Dropping a new record makes another record
    // current again, while dropping an edit leaves the same one current with its stored values.
    const bool inserting = record.inserting();
    record.finish();
    setState(TableState::Browse);
    if (inserting)
        notifier.announceRecord();
    else
        notifier.tellRecord();
}

// A record inserted into a detail takes the master's values of the link fields.
void Table::Impl::beginInsert() {
    file.requireWritable();
    if (q.BeforeInsert) q.BeforeInsert();
    settleDetails();
    // The links are read after BeforeInsert and after the details are settled, so changes made by
    // either are seen. In each pair the second number is the field of this table.
    const std::vector<std::pair<int, int>> links = visible.linkFields();
    const std::vector<QVariant> masterValues = visible.masterValuesOf(links);
    // Fields without a link start as null. With four fields, one link to field 2 and a master
    // value of 7, the new record starts as null, null, 7, null.
    std::vector<QVariant> values(file.schema.fields.size());
    for (size_t i = 0; i < links.size(); ++i) values[size_t(links[i].second)] = masterValues[i];
    record.begin(std::move(values));
    setState(TableState::Insert);
    notifier.announceRecord();
}

// On a table without visible records an edit begins a new record.
void Table::Impl::beginEdit() {
    if (!visible.cursor().key()) {
        beginInsert();
        return;
    }
    file.requireWritable();
    if (q.BeforeEdit) q.BeforeEdit();
    // The edit starts from the record read by its key, so the values a later post writes include
    // the fields that were not touched.
    record.begin(record.readRecord(*visible.cursor().key()));
    setState(TableState::Edit);
    notifier.tellRecord();
}

void Table::Impl::removeRecord() {
    RecordCursor& cursor = visible.cursor();
    if (!cursor.key())
        file.fail(QStringLiteral("В таблице «%1» нет записи для удаления").arg(file.displayPath()));
    file.requireWritable();
    settleDetails();
    // Key and position are taken after the details are settled and before the removal, after which
    // the record can no longer be asked for them.
    const qint64 key = *cursor.key();
    const int position = cursor.position();
    record.remove(key);
    visible.recordRemoved(key);
    // An edit of the removed record ends here without being saved.
    record.finish();
    setState(TableState::Browse);
    // There is no key left to look for, so the old position is given. When position 3 of ten is
    // removed, the record that stood at 4 now stands at 3.
    visible.resetKeeping(std::nullopt, position);
    notifier.announceDataSet();
}

void Table::Impl::readAgainKeeping() {
    RecordCursor& cursor = visible.cursor();
    // The key must be read before the reset. The listeners' announcement gets the old key and a
    // way to ask for the new one, since the record may have gone from the file meanwhile.
    const std::optional<qint64> current = cursor.key();
    visible.resetKeeping(current, cursor.position());
    notifier.announceKept(current, [&] { return cursor.key(); });
}

// The master's current record changed: the detail shows that record's details, from the first.
// A detail already read for the master's record as it is now (opened while its master was
// being placed) stays as it is.
void Table::Impl::masterChanged() {
    if (!file.db) return;
    if (!record.editing() && visible.readForMaster()) return;
    // An edit still open is dropped, not saved. Callers that want it kept settle the detail
    // beforehand, as settleDetails() and SetMasterSource() do.
    if (record.editing()) {
        record.finish();
        setState(TableState::Browse);
    }
    visible.resetToFirst();
    notifier.announceDataSet();
}

// --- Table ---------------------------------------------------------------------------------

Table::Table(const QString& tableName, QObject* parent)
    : QObject(parent), d(std::make_unique<Impl>(*this)) {
    d->file.tableName = tableName;
}

Table::~Table() {
    // Master and detail hold plain pointers to each other, so both links are cut here. Otherwise
    // the survivor would go on using a destroyed table.
    if (Table* master = d->visible.master()) master->d->notifier.removeDetail(this);
    for (Table* detail : d->notifier.details()) detail->d->visible.forgetMaster();
}

void Table::connectNotify(const QMetaMethod& signal) {
    if (signal == QMetaMethod::fromSignal(&Table::recordChanged))
        d->notifier.countRecordListeners(+1);
}

void Table::disconnectNotify(const QMetaMethod& signal) {
    if (signal == QMetaMethod::fromSignal(&Table::recordChanged))
        d->notifier.countRecordListeners(-1);
}

QString Table::DatabaseName() const { return d->file.databaseName; }

void Table::SetDatabaseName(const QString& folder) {
    // Compared before the check for an open table, so setting the same folder again is accepted at
    // any time.
    if (folder == d->file.databaseName) return;
    if (isActive())
        d->file.fail(QStringLiteral("Нельзя сменить папку открытой таблицы «%1»")
                         .arg(d->file.displayPath()));
    d->file.databaseName = folder;
}

QString Table::TableName() const { return d->file.tableName; }

void Table::SetTableName(const QString& fileName) {
    if (fileName == d->file.tableName) return;
    if (isActive())
        d->file.fail(
            QStringLiteral("Нельзя сменить файл открытой таблицы «%1»").arg(d->file.displayPath()));
    d->file.tableName = fileName;
}

TableFormat Table::TableType() const { return d->file.tableType; }

void Table::SetTableType(TableFormat type) { d->file.tableType = type; }

QString Table::IndexName() const { return d->visible.indexName(); }

void Table::SetIndexName(const QString& indexName) {
    if (!isActive()) {
        // A closed table keeps the name alone, with an empty order; the order is looked up from
        // the schema only for an open table.
        d->visible.setIndex(indexName, {});
        return;
    }
    // Worked out before anything changes: if it throws, the pending edit and the present order
    // stay as they were.
    QStringList order = d->visible.orderFor(indexName);
    d->settle();
    d->visible.setIndex(indexName, std::move(order));
    d->readAgainKeeping();
}

QString Table::Filter() const { return d->visible.filterText(); }

void Table::SetFilter(const QString& condition) {
    // Parsed even for a closed table, so a condition that cannot be parsed throws here and leaves
    // the former filter in place.
    FilterCondition parsed = parseFilter(condition);
    if (!isActive()) {
        d->visible.setFilter(condition, std::move(parsed), {});
        return;
    }
    SqlCondition sql = d->visible.compiled(parsed, condition);
    // The pending edit is settled only when the filter is in force. Otherwise the condition is
    // just stored for SetFiltered() and the visible records stay as they are.
    if (d->visible.filtered()) d->settle();
    d->visible.setFilter(condition, std::move(parsed), std::move(sql));
    if (!d->visible.filtered()) return;
    d->visible.resetToFirst();
    d->notifier.announceDataSet();
}

bool Table::Filtered() const { return d->visible.filtered(); }

void Table::SetFiltered(bool filtered) {
    if (filtered == d->visible.filtered()) return;
    // Settled before the switch, since the record being edited may not be among the visible ones
    // afterwards.
    if (isActive()) d->settle();
    d->visible.setFiltered(filtered);
    if (!isActive()) return;
    d->visible.resetToFirst();
    d->notifier.announceDataSet();
}

void Table::SetMasterSource(Table* master, const QString& masterFields) {
    if (master == d->visible.master() && masterFields == d->visible.masterFields()) return;
    if (isActive()) d->settle();
    // Must come before setMaster(): after it master() gives the new table, and the former one
    // would go on telling this detail.
    if (Table* previous = d->visible.master()) previous->d->notifier.removeDetail(this);
    d->visible.setMaster(master, masterFields);
    if (master) master->d->notifier.addDetail(this);
    // Runs for a null master as well, so that an unlinked table is read again without the link.
    if (isActive()) d->masterChanged();
}

Table* Table::MasterSource() const { return d->visible.master(); }

QString Table::MasterFields() const { return d->visible.masterFields(); }

void Table::open() {
    if (isActive()) return;
    d->openFile();
    d->notifier.tellState();
    d->notifier.announceDataSet();
}

void Table::close() {
    if (!isActive()) return;
    // Unlike refresh(), nothing here settles a pending edit; post() it first if it is to be kept.
    d->closeFile();
    d->notifier.tellState();
    d->notifier.announceClosed();
}

bool Table::isActive() const { return d->file.db != nullptr; }

void Table::disableControls() {
    d->notifier.disable([this] { return d->currentKey(); });
}

void Table::enableControls() {
    if (!d->notifier.enable()) return;
    try {
        // The read put off by an opening under disabled controls happens before they are told
        // anything, so a damaged file shows up as an exception here.
        d->readDueRecords();
    } catch (...) {
        // As the opening would have failed: with the table closed, which tells the controls.
        d->notifier.forgetUntold();
        close();
        throw;
    }
    d->notifier.tellUntold([this] { return d->currentKey(); });
}

bool Table::controlsDisabled() const { return d->notifier.disabled(); }

TableState Table::state() const { return d->record.state(); }

int Table::recordCount() const { return isActive() ? d->visible.cursor().count() : 0; }

void Table::first() {
    d->move([](RecordCursor& cursor) { cursor.first(); });
}

void Table::next() {
    d->move([](RecordCursor& cursor) { cursor.next(); });
}

void Table::prior() {
    d->move([](RecordCursor& cursor) { cursor.prior(); });
}

void Table::last() {
    d->move([](RecordCursor& cursor) { cursor.last(); });
}

// A closed table is at its beginning and its end at once, so a loop that runs until eof() stops
// immediately.
bool Table::bof() const { return !isActive() || d->visible.cursor().bof(); }

bool Table::eof() const { return !isActive() || d->visible.cursor().eof(); }

int Table::recordNumber() const {
    // Numbers start at 1, and 0 stands for no number: the table is closed, a new record is being
    // entered, or the cursor's position is -1 because there is no record.
    if (!isActive() || d->record.inserting()) return 0;
    return d->visible.cursor().position() + 1;
}

void Table::setRecordNumber(int number) {
    d->file.requireActive();
    // Numbers outside 1 to recordCount() are ignored without an error. Number 3 moves the cursor
    // to position 2.
    if (number < 1 || number > recordCount() || number == recordNumber()) return;
    d->move([number](RecordCursor& cursor) { cursor.moveTo(number - 1); });
}

Field Table::fieldByName(const QString& name) { return Field(*this, d->file.fieldIndex(name)); }

int Table::fieldIndex(const QString& name) const { return d->file.fieldIndex(name); }

std::vector<FieldDef> Table::fieldDefs() const { return d->file.schema.fields; }

QStringList Table::indexNames() const {
    QStringList names;
    for (const IndexInfo& index : d->file.schema.indexes) names << index.name;
    return names;
}

void Table::setJumpReadAhead(int records) { d->visible.cursor().setJumpSize(records); }

QVariant Table::valueAt(int position, int field) const {
    d->file.requireActive();
    // Only an edited record replaces the stored values at its position. During an insert each
    // position still gives what is stored there.
    if (d->record.state() == TableState::Edit && position == d->visible.cursor().position())
        return d->record.value(field);
    return d->visible.storedValue(position, field);
}

void Table::forEachVisible(const std::vector<int>& fields,
                           const std::function<void(const std::vector<QVariant>&)>& visit) const {
    d->file.requireActive();
    const bool editing = d->record.state() == TableState::Edit;
    // The edited values are passed by address, so visit must not end the edit while the walk is
    // going on.
    d->visible.forEachVisible(fields, editing ? &d->record.values() : nullptr, visit);
}

QVariant Table::minimumValue(const QString& field, const QVariant& above) const {
    return d->visible.aggregate(QStringLiteral("min"), d->file.fieldIndex(field), above);
}

QVariant Table::maximumValue(const QString& field, const QVariant& above) const {
    return d->visible.aggregate(QStringLiteral("max"), d->file.fieldIndex(field), above);
}

void Table::insert() {
    d->file.requireActive();
    d->saveOrDrop();
    d->beginInsert();
}

void Table::edit() {
    d->file.requireActive();
    // Does nothing when an edit or an insert is already under way, so the values entered so far
    // are kept.
    if (!d->record.editing()) d->beginEdit();
}

void Table::post() {
    d->file.requireActive();
    if (!d->record.editing()) return;
    d->notifier.writeControls();
    d->postRecord();
}

void Table::cancel() {
    if (isActive() && d->record.editing()) d->dropRecord();
}

void Table::remove() {
    d->file.requireActive();
    // A record still being inserted is not in the file yet, so removing it only drops the entered
    // values.
    if (d->record.inserting())
        d->dropRecord();
    else
        d->removeRecord();
}

void Table::refresh() {
    d->file.requireActive();
    d->settle();
    d->readAgainKeeping();
}

bool Table::isModified() const { return d->record.editing() && d->record.modified(); }

qint64 Table::lastPostedKey() const { return d->record.postedKey(); }

bool Table::canModify() const { return isActive() && d->file.isWritable(); }

Connection& Table::connection() const {
    d->file.requireActive();
    return *d->file.db;
}

void Table::addRecordWriter(const QObject* owner, std::function<void()> write) {
    d->notifier.addRecordWriter(owner, std::move(write));
}

void Table::removeRecordWriters(const QObject* owner) { d->notifier.removeRecordWriters(owner); }

void Table::createTable(const std::vector<FieldDef>& fields, const std::vector<IndexDef>& indexes) {
    d->file.create(fields, indexes);
}

Transaction::Transaction(Table& table) : table_(table) {
    // If either check throws, the object was never constructed and its destructor does not run, so
    // no rollback is tried for a transaction that never began.
    table.d->file.requireActive();
    table.d->file.requireWritable();
    table.d->file.db->holdWrite();
}

Transaction::~Transaction() {
    Table::Impl& table = *table_.d;
    // Nothing is rolled back after a successful commit, nor when the table was closed in the
    // meantime and has no connection.
    if (!open_ || !table.file.db) return;
    table.file.db->rollbackHeld();
    // The records read since the begin may be gone again.
    if (table.record.editing()) table.dropRecord();
    // The key read earlier may belong to a record just rolled back, so the cursor starts again
    // from position 0 without one.
    table.visible.resetKeeping(std::nullopt, 0);
    table.notifier.announceDataSet();
}

void Transaction::commit() {
    table_.d->file.requireActive();
    table_.d->file.db->commitHeld();
    // Reached only when commitHeld() succeeded. If it throws, the transaction still counts as open
    // and the destructor rolls it back.
    open_ = false;
}

}  // namespace store
