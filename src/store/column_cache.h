#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <span>
#include <vector>

#include "store/column_values.h"
#include "store/key_window.h"

namespace store {

class Connection;

// Values of the visible records, kept one column at a time in blocks of neighbouring records.
// A walk through the records (a scan, a grid) reads ever larger blocks (1, 4, 16, ... records)
// of all small columns at once, so it costs a few queries instead of one per record and field;
// a jump reads the whole record at once. Columns that hold large values (pictures, memos) are
// always read one value at a time.
class ColumnCache {
  public:
    struct Column {
        QString selected;  // what the statements select for it
        bool bulky = false;
    };
    void setColumns(std::vector<Column> columns);
    bool bulky(int column) const { return columns_.at(size_t(column)).bulky; }
    const QString& selected(int column) const { return columns_.at(size_t(column)).selected; }
    int columnCount() const { return int(columns_.size()); }
    // Drops every value read; the next read of a column starts with a single value again.
    void clear();
    // Values read elsewhere (with the keys), for the records from position first on.
    void store(int column, int first, ColumnValues values);

    // The value stays valid until the next call that reads or drops values.
    // A value read before, or nullptr.
    const QVariant* cached(int position, int column) const {
        const Block& block = blocks_[size_t(column)];
        return block.covers(position) ? &block.values.at(size_t(position - block.first)) : nullptr;
    }
    // A value read before and kept as a whole number, or nullptr.
    const std::optional<qint64>* cachedWholeNumber(int position, int column) const {
        const Block& block = blocks_[size_t(column)];
        return block.covers(position) ? block.values.wholeNumber(size_t(position - block.first))
                                      : nullptr;
    }
    // Reads a value that is not cached; the window must hold the key of the position.
    const QVariant& read(Connection& db, const QString& table, const KeyWindow& window,
                         int position, int column);

  private:
    struct Block {
        int first = 0;
        ColumnValues values;
        int readAhead = 1;
        bool covers(int position) const {
            return position >= first && position < first + int(values.size());
        }
    };
    void fetchRecord(Connection& db, const QString& table, qint64 key, int position);
    void fetchBlocks(Connection& db, const QString& table, std::span<const qint64> keys, int first,
                     int readAhead);
    std::vector<std::vector<QVariant>> fetch(Connection& db, const QString& table,
                                             std::span<const qint64> keys,
                                             const std::vector<size_t>& columns, int blockSize);

    std::vector<Column> columns_;
    std::vector<size_t> recordColumns_;  // the columns a jump reads: all but the bulky ones
    QString recordColumnList_;
    std::vector<Block> blocks_;
};

}  // namespace store
