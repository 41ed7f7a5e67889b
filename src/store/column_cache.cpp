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

// Fills each slot whose key the query returned; the query yields rows (row id, one value per
// column) in row id order.
void merge(Query& query, std::span<const qint64> keys,
           std::vector<std::vector<QVariant>>& columns) {
    std::vector<std::pair<qint64, size_t>> slots;
    slots.reserve(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) slots.emplace_back(keys[i], i);
    std::sort(slots.begin(), slots.end());
    auto slot = slots.begin();
    while (query.next()) {
        const qint64 rowid = query.integer(0);
        while (slot != slots.end() && slot->first < rowid) ++slot;
        if (slot == slots.end() || slot->first != rowid) continue;
        for (size_t i = 0; i < columns.size(); ++i)
            columns[i][slot->second] = query.value(int(i) + 1);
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
        names << columns_[i].selected;
        recordColumns_.push_back(i);
    }
    recordColumnList_ = names.join(QStringLiteral(", "));
    clear();
}

void ColumnCache::clear() { blocks_.assign(columns_.size(), Block()); }

void ColumnCache::store(int column, int first, ColumnValues values) {
    Block& block = blocks_.at(size_t(column));
    block.first = first;
    block.values = std::move(values);
}

const QVariant& ColumnCache::read(Connection& db, const QString& table, const KeyWindow& window,
                                  int position, int column) {
    Block& block = blocks_.at(size_t(column));
    const int end = block.first + int(block.values.size());
    const bool forward = !block.values.empty() && position == end;
    const bool backward = !block.values.empty() && position == block.first - 1;
    if (columns_[size_t(column)].bulky) {
        block.first = position;
        block.values = ColumnValues(
            std::move(fetch(db, table, window.range(position, 1), {size_t(column)}, 1)[0]));
        return block.values.at(0);
    }
    if (!forward && !backward) {
        fetchRecord(db, table, window.at(position), position);
        return block.values.at(0);
    }
    const int readAhead = std::min(block.readAhead * kGrowth, kLargestBlock);
    const int first = backward ? std::max(window.first, position - readAhead + 1) : position;
    const int size = std::min(readAhead, window.end() - first);
    fetchBlocks(db, table, window.range(first, size), first, readAhead);
    return block.values.at(size_t(position - first));
}

// A record reached by a jump is read whole (its small fields), since its other fields are
// usually read next; blocks that already hold more of the neighbourhood are kept.
void ColumnCache::fetchRecord(Connection& db, const QString& table, qint64 key, int position) {
    auto query = db.query(
        QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(recordColumnList_, quoted(table)));
    const bool found = query.bind(1, key).next();
    for (size_t i = 0; i < recordColumns_.size(); ++i) {
        Block& block = blocks_[recordColumns_[i]];
        if (block.covers(position) && block.values.size() > 1) continue;
        block.first = position;
        block.values = ColumnValues(std::vector{found ? query.value(int(i)) : QVariant()});
        block.readAhead = 1;
    }
}

// The next block of a walk, for every small column that does not hold it yet (a scan brings
// the columns it reads with the keys).
void ColumnCache::fetchBlocks(Connection& db, const QString& table, std::span<const qint64> keys,
                              int first, int readAhead) {
    std::vector<size_t> missing;
    for (size_t column : recordColumns_) {
        const Block& block = blocks_[column];
        if (!block.covers(first) || !block.covers(first + int(keys.size()) - 1))
            missing.push_back(column);
    }
    std::vector<std::vector<QVariant>> values = fetch(db, table, keys, missing, readAhead);
    for (size_t i = 0; i < missing.size(); ++i) {
        Block& block = blocks_[missing[i]];
        block.first = first;
        block.values = ColumnValues(std::move(values[i]));
        block.readAhead = readAhead;
    }
}

std::vector<std::vector<QVariant>> ColumnCache::fetch(Connection& db, const QString& table,
                                                      std::span<const qint64> keys,
                                                      const std::vector<size_t>& columns,
                                                      int blockSize) {
    QStringList names = {QStringLiteral("rowid")};
    for (size_t column : columns) names << columns_[column].selected;
    const QString list = names.join(QStringLiteral(", "));
    std::vector<std::vector<QVariant>> values(columns.size(), std::vector<QVariant>(keys.size()));
    if (keys.size() == 1) {
        auto query =
            db.query(QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(list, quoted(table)));
        query.bind(1, keys.front());
        merge(query, keys, values);
    } else if (dense(keys)) {
        auto query = db.query(QStringLiteral("SELECT %1 FROM %2 WHERE rowid BETWEEN ? AND ? "
                                             "ORDER BY rowid")
                                  .arg(list, quoted(table)));
        query.bind(1, keys.front()).bind(2, keys.back());
        merge(query, keys, values);
    } else {
        // Padded to the block size, so that each column set needs only a few distinct statements.
        auto query = db.query(QStringLiteral("SELECT %1 FROM %2 WHERE rowid IN (%3) "
                                             "ORDER BY rowid")
                                  .arg(list, quoted(table), placeholders(blockSize)));
        for (int i = 0; i < blockSize; ++i)
            query.bind(i + 1,
                       i < int(keys.size()) ? QVariant(qlonglong(keys[size_t(i)])) : QVariant());
        merge(query, keys, values);
    }
    return values;
}

}  // namespace store
