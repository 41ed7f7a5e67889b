/*
 * Shows a table's records in a grid and keeps the grid's current cell and the table's current
 * record in step. On a reset the model finds the field number and type for each column, and later
 * answers a cell by asking the table for that row and field. Signals of the data source lead to a
 * reset, a repaint of the current row or a move of the current cell; a pick in the view goes the
 * other way, through SetRecNo. While the grid follows the table, following_ keeps the move from
 * being sent back. Rows count from 0, RecNo from 1.
 */
#include <QHeaderView>
#include <QKeyEvent>

#include "platform/core/error.h"
#include "platform/dialogs.h"
#include "platform/guarded.h"
#include "store/controls/data_controls.h"
#include "store/date_time_text.h"

// The grid of records and its model.
namespace store {
namespace {

// Widths in characters of a field's text, as a grid sizes its columns by default.
int displayCharacters(const FieldDef& field) {
    // A String field of size 2 gets 4 characters and one of size 200 gets 64.
    switch (field.type) {
        case FieldType::String:
            return std::clamp(field.size, 4, 64);
        case FieldType::DateTime:
            return 18;
        default:
            return 10;
    }
}

}  // namespace

// --- RecordModel ---------------------------------------------------------------------------

RecordModel::RecordModel(QObject* parent) : QAbstractTableModel(parent) {}

void RecordModel::setSource(DataSource* source) {
    // The former source's connections are cut before the list is replaced, or its signals would go
    // on resetting the model.
    for (const QMetaObject::Connection& connection : connections_) disconnect(connection);
    connections_.clear();
    source_ = source;
    if (source) {
        connections_ = {
            connect(source, &DataSource::dataSetChanged, this,
                    platform::guarded([this] { reload(); })),
            connect(source, &DataSource::stateChanged, this,
                    platform::guarded([this] { currentRowChanged(); })),
            connect(source, &DataSource::fieldChanged, this,
                    platform::guarded([this](const QString&) { currentRowChanged(); })),
        };
    }
    reload();
}

void RecordModel::setColumns(std::vector<GridColumn> columns) {
    columns_ = std::move(columns);
    reload();
}

// The visible set changed: every row is read anew, and only when a view asks for it.
void RecordModel::reload() {
    beginResetModel();
    // A column whose field the table lacks keeps -1 and is drawn blank by cellText. Both vectors
    // stay as long as columns_, so the other methods can index them by column.
    fields_.assign(columns_.size(), -1);
    types_.assign(columns_.size(), FieldType::Integer);
    rows_ = 0;
    Table* table = source_ ? source_->table() : nullptr;
    if (table && table->Active()) {
        const std::vector<FieldDef> defs = table->fieldDefs();
        for (size_t i = 0; i < columns_.size(); ++i) {
            for (size_t f = 0; f < defs.size(); ++f) {
                if (defs[f].name.compare(columns_[i].field, Qt::CaseInsensitive) != 0) continue;
                fields_[i] = int(f);
                types_[i] = defs[f].type;
            }
        }
        try {
            rows_ = table->RecordCount();
        } catch (const platform::Error&) {
            rows_ = 0;  // the table reports its error to whoever moves it; the grid stays empty
        }
    }
    endResetModel();
}

// Repaints one row in all its columns: RecNo 3 is row 2. A RecNo below 1 gives no row to repaint,
// and a row at or past rows_ is unknown to the views until the next reset.
void RecordModel::currentRowChanged() {
    Table* table = source_ ? source_->table() : nullptr;
    if (!table || !table->Active() || table->RecNo() < 1 || columns_.empty()) return;
    const int row = table->RecNo() - 1;
    if (row < rows_) Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
}

FieldType RecordModel::fieldType(int column) const { return types_.at(size_t(column)); }

int RecordModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int RecordModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

// Callers must have made sure that source_ and its table exist, as data() does.
QString RecordModel::cellText(int row, int column) const {
    const int field = fields_[size_t(column)];
    if (field < 0) return QString();
    const QVariant value = source_->table()->valueAt(row, field);
    if (value.isNull()) return QString();
    switch (types_[size_t(column)]) {
        // The stored "2026-12-01 10:00:00" is shown as "01.12.2026 10:00:00"; text that does not
        // parse is shown as stored.
        case FieldType::DateTime: {
            const QDateTime moment = QDateTime::fromString(value.toString(), kStoredDateTimeFormat);
            return moment.isValid() ? displayDateTime(moment) : value.toString();
        }
        case FieldType::Graphic:
            return QString();
        case FieldType::Memo:
            return value.toString().replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        default:
            return value.toString();
    }
}

QVariant RecordModel::data(const QModelIndex& index, int role) const {
    // A view may ask after the table has closed but before a reset, so its state is tested on
    // every call.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || !source_ || !source_->table() ||
        !source_->table()->Active())
        return QVariant();
    if (role == Qt::TextAlignmentRole) {
        const FieldType type = types_[size_t(index.column())];
        const bool number = type == FieldType::Integer || type == FieldType::AutoInc;
        return QVariant::fromValue(Qt::Alignment(number ? Qt::AlignRight : Qt::AlignLeft) |
                                   Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole) return QVariant();
    try {
        return cellText(index.row(), index.column());
    } catch (const platform::Error&) {
        return QVariant();  // painting must not open an error box
    }
}

QVariant RecordModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return QVariant();
    if (orientation == Qt::Vertical) return section + 1;
    if (section < 0 || section >= int(columns_.size())) return QVariant();
    return columns_[size_t(section)].title;
}

Qt::ItemFlags RecordModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// --- DBGrid --------------------------------------------------------------------------------

DBGrid::DBGrid(QWidget* parent) : QTableView(parent), model_(new RecordModel(this)) {
    // setModel gives the view its selection model, so it must come before the connection to
    // selectionModel() below.
    setModel(model_);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTabKeyNavigation(true);
    verticalHeader()->hide();
    horizontalHeader()->setSectionsMovable(true);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            platform::guarded(
                [this](const QModelIndex& current, const QModelIndex&) { rowPicked(current); }));
    // setModel has already connected the view's own reset handling, so this runs after it. That
    // reset drops the current cell, which is why the current record is shown again.
    connect(model_, &QAbstractItemModel::modelReset, this, platform::guarded([this] {
                applyWidths();
                showCurrentRecord();
            }));
}

void DBGrid::bind(DataSource* source, std::vector<GridColumn> columns) {
    // Cuts what the grid itself receives from the former source; the model's connections have
    // another receiver and are replaced in setSource.
    if (source_) disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (source)
        connect(source, &DataSource::recordChanged, this,
                platform::guarded([this] { showCurrentRecord(); }));
    // Both model calls below reset the model, which runs applyWidths at once, so source_ and this
    // flag must be set before them. An empty list keeps the columns the model has.
    widthsApplied_ = false;
    if (!columns.empty()) model_->setColumns(std::move(columns));
    model_->setSource(source);
}

void DBGrid::addColumn(const QString& field, const QString& title, int width) {
    std::vector<GridColumn> columns = model_->columns();
    columns.push_back({field, title, width});
    // Clearing the flag makes the reset set all widths again, including those the user has
    // changed.
    widthsApplied_ = false;
    model_->setColumns(std::move(columns));
}

// Default widths are set once per opening of the table, so that the user's widths stay while
// the rows are filtered and sorted.
void DBGrid::applyWidths() {
    Table* table = source_ ? source_->table() : nullptr;
    if (!table || !table->Active()) {
        widthsApplied_ = false;
        return;
    }
    if (widthsApplied_) return;
    widthsApplied_ = true;
    const std::vector<GridColumn>& columns = model_->columns();
    for (int i = 0; i < int(columns.size()); ++i)
        setColumnWidth(i,
                       columns[size_t(i)].width >= 0 ? columns[size_t(i)].width : defaultWidth(i));
}

// Needs an open table, which applyWidths has checked. With an average character of 7 pixels, a
// String field of size 20 gets 20 * 7 + 8 = 148; a column without a field gets 64.
int DBGrid::defaultWidth(int column) const {
    const std::vector<FieldDef> fields = source_->table()->fieldDefs();
    const QString& name = model_->columns()[size_t(column)].field;
    for (const FieldDef& field : fields)
        if (field.name.compare(name, Qt::CaseInsensitive) == 0)
            return displayCharacters(field) * fontMetrics().averageCharWidth() + 8;
    return 64;
}

void DBGrid::showCurrentRecord() {
    Table* table = source_ ? source_->table() : nullptr;
    const int row = table && table->Active() ? table->RecNo() - 1 : -1;
    const int column = std::max(currentIndex().column(), 0);
    // Either branch below can emit currentChanged before it returns, which calls rowPicked; the
    // flag makes it leave the table alone.
    following_ = true;
    if (row >= 0 && row < model_->rowCount())
        setCurrentIndex(model_->index(row, column));
    else
        selectionModel()->clearCurrentIndex();
    following_ = false;
}

// The user picked a row: its record becomes current; refused (a record that cannot be saved),
// the grid shows the current record again.
void DBGrid::rowPicked(const QModelIndex& current) {
    Table* table = source_ ? source_->table() : nullptr;
    if (following_ || !current.isValid() || !table || !table->Active()) return;
    // A step to another column of the same row is no change of record.
    if (current.row() + 1 == table->RecNo()) return;
    try {
        table->SetRecNo(current.row() + 1);
    } catch (...) {
        // The view has already moved, so it is put back on the table's record before the error
        // goes on.
        showCurrentRecord();
        throw;
    }
}

void DBGrid::keyPressEvent(QKeyEvent* event) {
    // The key is used up even when nothing is deleted, so the base class does not see it.
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::ControlModifier) {
        platform::dispatch([this] {
            Table* table = source_ ? source_->table() : nullptr;
            if (!table || !table->Active() || table->IsEmpty()) return;
            if (platform::Dialogs::current().confirm(kDeleteRecordQuestion)) table->Delete();
        });
        return;
    }
    QTableView::keyPressEvent(event);
}

}  // namespace store
