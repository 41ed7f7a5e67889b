#pragma once

#include <QAbstractTableModel>

namespace store {

// The rows of a record model that a grid shows at a time: from a first row on, as many as fit.
// A view over it keeps a few rows however many records there are, so that neither a reset nor a
// scroll of the grid costs anything per record.
class RecordWindow : public QAbstractTableModel {
    Q_OBJECT

  public:
    explicit RecordWindow(QAbstractItemModel* records, QObject* parent = nullptr);

    int top() const { return top_; }
    int capacity() const { return capacity_; }
    int records() const { return records_->rowCount(); }
    // The first row shown, kept between 0 and the last first row that still fills the window.
    void setTop(int top, int fullRows);
    void setCapacity(int rows);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    void recordsReset();
    void recordsChanged(const QModelIndex& from, const QModelIndex& to);
    QModelIndex record(const QModelIndex& index) const;

    QAbstractItemModel* records_;
    int top_ = 0;
    int capacity_ = 1;
};

}  // namespace store
