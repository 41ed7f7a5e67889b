/*
 * Links a table to the controls bound to its fields, in both directions. Going out, the table's
 * signals are re-emitted by the data source, and each field link turns them into a call of its
 * control's show function. Coming back, the source registers one writer with the table, which runs
 * the writers the controls have added, so typed text reaches the record before it is saved. Field
 * links also begin and finish edits for their controls.
 */
#include "data_controls/data_controls.h"
#include "platform/guarded.h"
#include "platform_core/error.h"

namespace store {

// --- DataSource ----------------------------------------------------------------------------

DataSource::DataSource(Table* table, QObject* parent) : QObject(parent) { setTable(table); }

// The table may outlive the source, and its writer captures this, so it has to be removed here.
DataSource::~DataSource() { detach(); }

void DataSource::setTable(Table* table) {
    // Null passes even when table_ is already null, so controls are still told to refresh after
    // their table was destroyed.
    if (table == table_ && table) return;
    detach();
    table_ = table;
    attach();
    // Emitted only after attach, so that controls refreshing now read the new table.
    Q_EMIT dataSetChanged();
    Q_EMIT stateChanged();
    Q_EMIT recordChanged();
}

void DataSource::attach() {
    if (!table_) return;
    connections_ = {
        connect(table_, &Table::recordChanged, this, &DataSource::recordChanged),
        connect(table_, &Table::stateChanged, this, &DataSource::stateChanged),
        connect(table_, &Table::dataSetChanged, this, &DataSource::dataSetChanged),
        connect(table_, &Table::fieldChanged, this, &DataSource::fieldChanged),
        connect(table_, &Table::focusField, this, &DataSource::focusField),
    };
    table_->addRecordWriter(this, [this] { writeRecord(); });
}

void DataSource::detach() {
    for (const QMetaObject::Connection& connection : connections_) disconnect(connection);
    connections_.clear();
    // table_ is null here if the table was destroyed first; then there is no writer left to
    // remove.
    if (table_) table_->removeRecordWriters(this);
}

void DataSource::addRecordWriter(const QObject* control, std::function<void()> write) {
    writers_.emplace_back(control, std::move(write));
}

void DataSource::removeRecordWriters(const QObject* control) {
    std::erase_if(writers_, [control](const auto& writer) { return writer.first == control; });
}

void DataSource::writeRecord() {
    // Iterates over a copy, so a writer may add or remove writers meanwhile. An exception skips
    // the remaining ones.
    const auto current = writers_;
    for (const auto& writer : current) writer.second();
}

// --- FieldLink -----------------------------------------------------------------------------

void FieldLink::bind(QWidget* control, DataSource* source, const QString& field,
                     std::function<void()> show) {
    for (const QMetaObject::Connection& connection : connections_) QObject::disconnect(connection);
    source_ = source;
    field_ = field;
    connections_.clear();
    if (source) {
        const auto refresh = platform::guarded([show] { show(); });
        // Reads field_ through this, so the link must not move while it is bound.
        const auto sameField = [this](const QString& name) {
            return name.compare(field_, Qt::CaseInsensitive) == 0;
        };
        connections_ = {
            QObject::connect(source, &DataSource::recordChanged, control, refresh),
            QObject::connect(source, &DataSource::stateChanged, control, refresh),
            QObject::connect(source, &DataSource::dataSetChanged, control, refresh),
            QObject::connect(source, &DataSource::fieldChanged, control,
                             platform::guarded([show, sameField](const QString& name) {
                                 if (sameField(name)) show();
                             })),
            QObject::connect(source, &DataSource::focusField, control,
                             [control, sameField](const QString& name) {
                                 if (sameField(name)) control->setFocus(Qt::OtherFocusReason);
                             }),
        };
    }
    // Shows the value at once, also for a null source, which empties a text control.
    platform::dispatch(show);
}

Table* FieldLink::openTable() const {
    Table* table = source_ ? source_->table() : nullptr;
    return table && table->isActive() ? table : nullptr;
}

QString FieldLink::text() const {
    Table* table = openTable();
    return table ? table->fieldByName(field_).asString() : QString();
}

Field FieldLink::field() const {
    Table* table = source_ ? source_->table() : nullptr;
    if (!table)
        throw platform::EDatabaseError(
            QStringLiteral("Поле «%1» не связано с таблицей").arg(field_));
    return table->fieldByName(field_);
}

bool FieldLink::beginEdit() const {
    Table* table = openTable();
    if (!table) return false;
    if (table->state() != TableState::Browse) return true;
    // The state is checked again, since success means the table really left Browse.
    return platform::dispatch([table] { table->edit(); }) && table->state() != TableState::Browse;
}

bool FieldLink::finishEdit(bool keep) const {
    Table* table = openTable();
    if (!table || table->state() == TableState::Browse) return false;
    platform::dispatch([table, keep] { keep ? table->post() : table->cancel(); });
    // True even if the post failed: the key that asked for it counts as handled.
    return true;
}

void FieldLink::write(QWidget* control, const QString& text) const {
    try {
        // field() is inside the try, so a missing table also moves the focus.
        field().setAsString(text);
    } catch (...) {
        control->setFocus(Qt::OtherFocusReason);
        throw;
    }
}

}  // namespace store
