#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>

#include "data_controls/data_controls.h"
#include "data_controls/record_window.h"
#include "platform/dialogs.h"
#include "platform/guarded.h"
#include "platform_core/error.h"
#include "store/date_time_text.h"

// The grid of records and its model.
namespace store {
namespace {

// Widths in characters of a field's text, as a grid sizes its columns by default.
int displayCharacters(const FieldDef& field) {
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
    fields_.assign(columns_.size(), -1);
    types_.assign(columns_.size(), FieldType::Integer);
    rows_ = 0;
    Table* table = source_ ? source_->table() : nullptr;
    if (table && table->isActive()) {
        const std::vector<FieldDef> defs = table->fieldDefs();
        for (size_t i = 0; i < columns_.size(); ++i) {
            for (size_t f = 0; f < defs.size(); ++f) {
                if (defs[f].name.compare(columns_[i].field, Qt::CaseInsensitive) != 0) continue;
                fields_[i] = int(f);
                types_[i] = defs[f].type;
            }
        }
        try {
            rows_ = table->recordCount();
        } catch (const platform::Error&) {
            rows_ = 0;  // the table reports its error to whoever moves it; the grid stays empty
        }
    }
    endResetModel();
}

void RecordModel::currentRowChanged() {
    Table* table = source_ ? source_->table() : nullptr;
    if (!table || !table->isActive() || table->recordNumber() < 1 || columns_.empty()) return;
    const int row = table->recordNumber() - 1;
    if (row < rows_) Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
}

FieldType RecordModel::fieldType(int column) const { return types_.at(size_t(column)); }

int RecordModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int RecordModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QString RecordModel::cellText(int row, int column) const {
    const int field = fields_[size_t(column)];
    if (field < 0) return QString();
    const QVariant value = source_->table()->valueAt(row, field);
    if (value.isNull()) return QString();
    switch (types_[size_t(column)]) {
        case FieldType::DateTime: {
            // Read digit by digit, with no time zone to look up for each cell.
            const std::optional<DateTimeValue> moment = storedDateTime(value);
            return moment ? displayDateTime(*moment) : value.toString();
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
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || !source_ || !source_->table() ||
        !source_->table()->isActive())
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

DBGrid::DBGrid(QWidget* parent)
    : QTableView(parent), model_(new RecordModel(this)), window_(new RecordWindow(model_, this)) {
    setModel(window_);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setTabKeyNavigation(true);
    verticalHeader()->hide();
    horizontalHeader()->setSectionsMovable(true);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            platform::guarded(
                [this](const QModelIndex& current, const QModelIndex&) { rowPicked(current); }));
    connect(window_, &QAbstractItemModel::modelReset, this, platform::guarded([this] {
                applyWidths();
                showCurrentRecord();
            }));
}

void DBGrid::bind(DataSource* source, std::vector<GridColumn> columns) {
    if (source_) disconnect(source_, nullptr, this, nullptr);
    source_ = source;
    if (source)
        connect(source, &DataSource::recordChanged, this,
                platform::guarded([this] { showCurrentRecord(); }));
    widthsApplied_ = false;
    if (!columns.empty()) model_->setColumns(std::move(columns));
    model_->setSource(source);
    fitWindow();
}

void DBGrid::addColumn(const QString& field, const QString& title, int width) {
    std::vector<GridColumn> columns = model_->columns();
    columns.push_back({field, title, width});
    widthsApplied_ = false;
    model_->setColumns(std::move(columns));
}

// Default widths are set once per opening of the table, so that the user's widths stay while
// the rows are filtered and sorted.
void DBGrid::applyWidths() {
    Table* table = source_ ? source_->table() : nullptr;
    if (!table || !table->isActive()) {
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

int DBGrid::defaultWidth(int column) const {
    const std::vector<FieldDef> fields = source_->table()->fieldDefs();
    const QString& name = model_->columns()[size_t(column)].field;
    for (const FieldDef& field : fields)
        if (field.name.compare(name, Qt::CaseInsensitive) == 0)
            return displayCharacters(field) * fontMetrics().averageCharWidth() + 8;
    return 64;
}

int DBGrid::topRecord() const { return window_->top(); }

int DBGrid::currentRecord() const {
    Table* table = source_ ? source_->table() : nullptr;
    return table && table->isActive() ? table->recordNumber() - 1 : -1;
}

// Rows that the viewport shows whole; at least one.
int DBGrid::fullRows() const {
    return std::max(viewport()->height() / verticalHeader()->defaultSectionSize(), 1);
}

// The window holds the rows that the viewport shows whole, so that scrolling to the end keeps
// their number and the view need not lay them out again.
void DBGrid::fitWindow() {
    if (Table* table = source_ ? source_->table() : nullptr) table->setJumpReadAhead(fullRows());
    window_->setCapacity(fullRows());
    setTopRecord(window_->top());
}

void DBGrid::setTopRecord(int record) {
    window_->setTop(record, fullRows());
    settingBar_ = true;
    verticalScrollBar()->setValue(window_->top());
    settingBar_ = false;
}

// The record comes into the rows shown whole, the window moving as little as it can.
void DBGrid::scrollToRecord(int record) {
    const int top = window_->top();
    if (record < top)
        setTopRecord(record);
    else if (record >= top + fullRows())
        setTopRecord(record - fullRows() + 1);
}

// The current record's row becomes current when it is shown; otherwise no row is, nor
// is one selected.
void DBGrid::markCurrentRecord() {
    const int row = currentRecord() - window_->top();
    const int column = std::max(currentIndex().column(), 0);
    following_ = true;
    if (currentRecord() >= 0 && row >= 0 && row < window_->rowCount())
        setCurrentIndex(window_->index(row, column));
    else
        selectionModel()->clear();
    following_ = false;
}

void DBGrid::showCurrentRecord() {
    if (currentRecord() >= 0) scrollToRecord(currentRecord());
    markCurrentRecord();
}

// The user picked a row: its record becomes current; refused (a record that cannot be saved),
// the grid shows the current record again.
void DBGrid::rowPicked(const QModelIndex& current) {
    Table* table = source_ ? source_->table() : nullptr;
    if (following_ || !current.isValid() || !table || !table->isActive()) return;
    pickRecord(window_->top() + current.row());
}

void DBGrid::pickRecord(int record) {
    Table* table = source_->table();
    if (record + 1 == table->recordNumber()) return;
    try {
        table->setRecordNumber(record + 1);
    } catch (...) {
        showCurrentRecord();
        throw;
    }
}

// The rows are the window: only the columns scroll inside the view.
void DBGrid::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (index.isValid() && window_->rowCount() > 0)
        QTableView::scrollTo(window_->index(0, index.column()), hint);
}

void DBGrid::scrollContentsBy(int dx, int dy) {
    if (dy != 0 && !settingBar_) {
        window_->setTop(verticalScrollBar()->value(), fullRows());
        markCurrentRecord();
        viewport()->update();
    }
    QTableView::scrollContentsBy(dx, 0);
}

// The view lays out the window's rows; the scroll bar runs over all records.
void DBGrid::updateGeometries() {
    settingBar_ = true;
    QTableView::updateGeometries();
    verticalHeader()->setOffset(0);
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, std::max(window_->records() - fullRows(), 0));
    bar->setPageStep(fullRows());
    bar->setSingleStep(1);
    bar->setValue(window_->top());
    settingBar_ = false;
}

void DBGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    fitWindow();
}

// Moves between rows go by records, so that they go on past the rows shown.
QModelIndex DBGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    int column = std::max(currentIndex().column(), 0);
    std::optional<int> record = recordAfter(action, modifiers);
    if (!record) record = tabbedRecord(action, column);
    if (!record) return QTableView::moveCursor(action, modifiers);
    // The record moves itself: its row may be the one current now, once the window has moved.
    if (*record != currentRecord()) platform::dispatch([&] { pickRecord(*record); });
    return window_->index(std::max(currentRecord() - window_->top(), 0), column);
}

// Tab from the last column goes on at the first one of the next record, and back.
std::optional<int> DBGrid::tabbedRecord(CursorAction action, int& column) const {
    const int columns = horizontalHeader()->count();
    const bool forward = action == MoveNext;
    if ((!forward && action != MovePrevious) || columns == 0 || model_->rowCount() == 0)
        return std::nullopt;
    if (column != horizontalHeader()->logicalIndex(forward ? columns - 1 : 0)) return std::nullopt;
    const int current = std::max(currentRecord(), 0);
    const int record = std::clamp(current + (forward ? 1 : -1), 0, model_->rowCount() - 1);
    if (record != current) column = horizontalHeader()->logicalIndex(forward ? 0 : columns - 1);
    return record;
}

std::optional<int> DBGrid::recordAfter(CursorAction action, Qt::KeyboardModifiers modifiers) const {
    const int records = model_->rowCount();
    if (records == 0) return std::nullopt;
    const int current = std::max(currentRecord(), 0);
    const bool control = modifiers & Qt::ControlModifier;
    switch (action) {
        case MoveUp:
            return std::max(current - 1, 0);
        case MoveDown:
            return std::min(current + 1, records - 1);
        case MovePageUp:
            return std::max(current - fullRows(), 0);
        case MovePageDown:
            return std::min(current + fullRows(), records - 1);
        case MoveHome:
            return control ? std::optional(0) : std::nullopt;
        case MoveEnd:
            return control ? std::optional(records - 1) : std::nullopt;
        default:
            return std::nullopt;
    }
}

void DBGrid::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::ControlModifier) {
        platform::dispatch([this] {
            Table* table = source_ ? source_->table() : nullptr;
            if (!table || !table->isActive() || table->isEmpty()) return;
            if (platform::Dialogs::current().confirm(kDeleteRecordQuestion)) table->remove();
        });
        return;
    }
    QTableView::keyPressEvent(event);
}

}  // namespace store
