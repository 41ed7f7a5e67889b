/*
 * Presents a short run of a larger model's rows: row r here is record top_ + r there. Requests go
 * down with top_ added, and changes come up with top_ subtracted and cut to the rows shown.
 * setTop() moves the run, and setCapacity() limits its length.
 */
#include "data_controls/record_window.h"

#include <algorithm>

namespace store {

RecordWindow::RecordWindow(QAbstractItemModel* records, QObject* parent)
    : QAbstractTableModel(parent), records_(records) {
    // The source must announce a new set of records by a reset; row insertions and removals are
    // not listened for.
    connect(records, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(records, &QAbstractItemModel::modelReset, this, [this] { recordsReset(); });
    connect(records, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) { recordsChanged(from, to); });
}

void RecordWindow::recordsReset() {
    // Done before the reset ends, because views then read rowCount(). With top_ 90 and 5 records
    // left, it becomes 4.
    top_ = std::clamp(top_, 0, std::max(records() - 1, 0));
    endResetModel();
}

// With top_ 10 and 5 rows shown, a change of records 8 to 12 is passed on as rows 0 to 2.
void RecordWindow::recordsChanged(const QModelIndex& from, const QModelIndex& to) {
    const int first = std::max(from.row() - top_, 0);
    const int last = std::min(to.row() - top_, rowCount() - 1);
    if (first <= last) Q_EMIT dataChanged(index(first, from.column()), index(last, to.column()));
}

void RecordWindow::setTop(int top, int fullRows) {
    top = std::clamp(top, 0, std::max(records() - fullRows, 0));
    if (top == top_) return;
    // Read before top_ changes, since rowCount() depends on it.
    const int before = rowCount();
    top_ = top;
    const int after = rowCount();
    // Near the end fewer rows remain; the view learns it as rows that come or go.
    if (after < before) {
        beginRemoveRows(QModelIndex(), after, before - 1);
        endRemoveRows();
    } else if (after > before) {
        beginInsertRows(QModelIndex(), before, after - 1);
        endInsertRows();
    }
    if (after > 0) Q_EMIT dataChanged(index(0, 0), index(after - 1, columnCount() - 1));
}

void RecordWindow::setCapacity(int rows) {
    rows = std::max(rows, 1);
    if (rows == capacity_) return;
    beginResetModel();
    capacity_ = rows;
    endResetModel();
}

int RecordWindow::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : std::clamp(records() - top_, 0, capacity_);
}

int RecordWindow::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : records_->columnCount();
}

QModelIndex RecordWindow::record(const QModelIndex& index) const {
    return records_->index(top_ + index.row(), index.column());
}

QVariant RecordWindow::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid)) return QVariant();
    return records_->data(record(index), role);
}

QVariant RecordWindow::headerData(int section, Qt::Orientation orientation, int role) const {
    // With top_ 20, row 3 takes the header of record 23.
    return records_->headerData(orientation == Qt::Vertical ? top_ + section : section, orientation,
                                role);
}

Qt::ItemFlags RecordWindow::flags(const QModelIndex& index) const {
    return index.isValid() ? records_->flags(record(index)) : Qt::NoItemFlags;
}

}  // namespace store
