#include "store/column_cache.h"

#include <algorithm>
#include <utility>

#include "store/sqlite_file.h"

namespace store {
namespace {

using sqlite::quoted;

constexpr int kGrowth = 4;
constexpr int kLargestBlock = 256;

// Keys that rise and lie close together are read as one range of row ids; the others by a
// list of row ids.
bool dense(std::span<const qint64> keys) {
    if (!std::is_sorted(keys.begin(), keys.end())) return false;
    return keys.back() - keys.front() < 2 * qint64(keys.size());
}

// Fills each slot whose key the query returned; the query yields (row id, value) rows in
// row id order.
void merge(sqlite::Query& query, std::span<const qint64> keys, std::vector<QVariant>& values) {
    std::vector<std::pair<qint64, size_t>> slots;
    slots.reserve(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) slots.emplace_back(keys[i], i);
    std::sort(slots.begin(), slots.end());
    auto slot = slots.begin();
    while (query.next()) {
        const qint64 rowid = query.integer(0);
        while (slot != slots.end() && slot->first < rowid) ++slot;
        if (slot != slots.end() && slot->first == rowid) values[slot->second] = query.value(1);
    }
}

QString placeholders(int count) {
    QString text = QStringLiteral("?");
    for (int i = 1; i < count; ++i) text += QStringLiteral(",?");
    return text;
}

}  // namespace

void ColumnCache::setColumns(std::vector<Column> columns) {
    columns_ = std::move(columns);
    recordColumns_.clear();
    QStringList names;
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (columns_[i].bulky) continue;
        names << quoted(columns_[i].name);
        recordColumns_.push_back(i);
    }
    recordColumnList_ = names.join(QStringLiteral(", "));
    clear();
}

void ColumnCache::clear() { blocks_.assign(columns_.size(), Block()); }

void ColumnCache::store(int column, int first, std::vector<QVariant> values) {
    Block& block = blocks_.at(size_t(column));
    block.first = first;
    block.values = std::move(values);
}

const QVariant& ColumnCache::read(sqlite::Connection& db, const QString& table,
                                  std::span<const qint64> keys, int position, int column) {
    Block& block = blocks_.at(size_t(column));
    const int end = block.first + int(block.values.size());
    const bool forward = !block.values.empty() && position == end;
    const bool backward = !block.values.empty() && position == block.first - 1;
    const bool bulky = columns_[size_t(column)].bulky;
    const bool walking = (forward || backward) && !bulky;
    block.readAhead = walking ? std::min(block.readAhead * kGrowth, kLargestBlock) : 1;
    if (!walking && !bulky) {
        fetchRecord(db, table, keys[size_t(position)], position);
        return block.values.front();
    }
    const int first = backward ? std::max(0, position - block.readAhead + 1) : position;
    const int size = std::min(block.readAhead, int(keys.size()) - first);
    block.values =
        fetch(db, table, keys.subspan(size_t(first), size_t(size)), column, block.readAhead);
    block.first = first;
    return block.values[size_t(position - first)];
}

// A record reached by a jump is read whole (its small fields), since its other fields are
// usually read next; blocks that already hold more of the neighbourhood are kept.
void ColumnCache::fetchRecord(sqlite::Connection& db, const QString& table, qint64 key,
                              int position) {
    auto query = db.query(
        QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(recordColumnList_, quoted(table)));
    const bool found = query.bind(1, key).next();
    for (size_t i = 0; i < recordColumns_.size(); ++i) {
        Block& block = blocks_[recordColumns_[i]];
        if (block.covers(position) && block.values.size() > 1) continue;
        block.first = position;
        block.values = {found ? query.value(int(i)) : QVariant()};
    }
}

std::vector<QVariant> ColumnCache::fetch(sqlite::Connection& db, const QString& table,
                                         std::span<const qint64> keys, int column, int blockSize) {
    const QString name = quoted(columns_[size_t(column)].name);
    std::vector<QVariant> values(keys.size());
    if (keys.size() == 1) {
        auto query =
            db.query(QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(name, quoted(table)));
        if (query.bind(1, keys.front()).next()) values.front() = query.value(0);
    } else if (dense(keys)) {
        auto query = db.query(QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid BETWEEN ? AND ? "
                                             "ORDER BY rowid")
                                  .arg(name, quoted(table)));
        query.bind(1, keys.front()).bind(2, keys.back());
        merge(query, keys, values);
    } else {
        // Padded to the block size, so that each column needs only a few distinct statements.
        auto query = db.query(QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid IN (%3) "
                                             "ORDER BY rowid")
                                  .arg(name, quoted(table), placeholders(blockSize)));
        for (int i = 0; i < blockSize; ++i)
            query.bind(i + 1,
                       i < int(keys.size()) ? QVariant(qlonglong(keys[size_t(i)])) : QVariant());
        merge(query, keys, values);
    }
    return values;
}

}  // namespace store
