#include "store/name_order.h"

#include <QHash>
#include <algorithm>
#include <limits>

#include "platform_core/collation.h"
#include "store/connection.h"
#include "store/sqlite_file.h"
#include "store/visible_order.h"

namespace store {
namespace {

using sqlite::quoted;

// The distinct names of a table, and their ranks in the alphabet: a learner's results bear one
// name, so there are far fewer names to sort than records. Names that compare equal (in letter
// case only) share a rank; the records without a name come before every rank.
class NameRanks {
  public:
    static constexpr std::uint32_t kNoName = 0;

    std::uint32_t idOf(const QString& name) {
        const auto found = ids_.constFind(name);
        if (found != ids_.constEnd()) return *found;
        const auto id = std::uint32_t(names_.size());
        ids_.insert(name, id);
        names_.push_back(name);
        return id;
    }
    // The rank of each id, from 1 on.
    std::vector<std::uint32_t> ranks() const {
        std::vector<std::uint32_t> byAlphabet(names_.size());
        for (std::uint32_t id = 0; id < byAlphabet.size(); ++id) byAlphabet[id] = id;
        std::sort(byAlphabet.begin(), byAlphabet.end(), [this](std::uint32_t a, std::uint32_t b) {
            return platform::compareNames(names_[a], names_[b]) < 0;
        });
        std::vector<std::uint32_t> ranks(names_.size());
        std::uint32_t rank = 0;
        for (size_t i = 0; i < byAlphabet.size(); ++i) {
            if (i == 0 || platform::compareNames(names_[byAlphabet[i - 1]], names_[byAlphabet[i]]))
                ++rank;
            ranks[byAlphabet[i]] = rank;
        }
        return ranks;
    }

  private:
    QHash<QString, std::uint32_t> ids_;
    std::vector<QString> names_;
};

// The keys lie close enough together for a position by the distance from the least key.
bool keysLieClose(qint64 least, qint64 greatest, size_t count) {
    return greatest - least < qint64(count) * 2 + 1024;
}

}  // namespace

struct NameOrder::Named {
    std::optional<QString> name;
    qint64 key;
};

bool NameOrder::precedes(const Named& a, const Named& b) {
    if (a.name.has_value() != b.name.has_value()) return !a.name;
    if (a.name)
        if (const int order = platform::compareNames(*a.name, *b.name)) return order < 0;
    return a.key < b.key;
}

// Read a block of keys at a time, each block under a read lock of its own, so that a writer
// waits for a block, not for the whole reading.
std::vector<qint64> NameOrder::sortedKeys(Connection& db, const QString& table,
                                          const QString& column, const std::stop_token& stop) {
    struct Ranked {
        std::uint32_t rank;  // the name's id until the names are ranked
        qint64 key;
    };
    std::vector<Ranked> records;
    NameRanks names;
    db.expectManyPages();
    const QString text =
        QStringLiteral(
            "SELECT rowid, %1 IS NULL, %1 FROM %2 WHERE rowid > ? ORDER BY rowid LIMIT ?")
            .arg(quoted(column), quoted(table));
    constexpr std::uint32_t kUnnamed = std::numeric_limits<std::uint32_t>::max();
    constexpr qint64 kBlock = 65536;
    for (qint64 after = std::numeric_limits<qint64>::min();;) {
        auto query = db.query(text);
        query.bind(1, after).bind(2, kBlock);
        const size_t before = records.size();
        while (query.next()) {
            records.push_back(
                {query.integer(1) != 0 ? kUnnamed : names.idOf(query.text(2)), query.integer(0)});
            if (records.size() % 4096 == 0 && stop.stop_requested()) throw Stopped();
        }
        if (records.size() - before < size_t(kBlock)) break;
        after = records.back().key;
    }
    const std::vector<std::uint32_t> ranks = names.ranks();
    for (Ranked& record : records)
        record.rank = record.rank == kUnnamed ? NameRanks::kNoName : ranks[record.rank];
    // The records came by key: placed by rank in the order they came, they are in order. The
    // first place of each rank after the count of the ranks before it.
    std::vector<size_t> place(ranks.size() + 2, 0);
    for (const Ranked& record : records) ++place[record.rank + 1];
    for (size_t rank = 1; rank < place.size(); ++rank) place[rank] += place[rank - 1];
    if (stop.stop_requested()) throw Stopped();
    std::vector<qint64> keys(records.size());
    for (const Ranked& record : records) keys[place[record.rank]++] = record.key;
    return keys;
}

void NameOrder::adopt(const QString& table, const QString& column, std::vector<qint64> keys) {
    clear();
    table_ = table;
    column_ = column;
    keys_ = std::move(keys);
    built_ = true;
}

void NameOrder::clear() {
    built_ = false;
    keys_ = {};
    positionByKey_ = {};
    positionOfSparseKey_ = {};
    positionsCurrent_ = false;
    visible_.reset();
    allVisible_ = true;
}

// --- the visible records -------------------------------------------------------------------

bool NameOrder::selects(const Selection& visible) {
    allVisible_ = visible.conditions.isEmpty();
    return allVisible_ || (visible_ && visible_->conditions == visible.conditions &&
                           visible_->parameters == visible.parameters);
}

std::vector<qint64> NameOrder::visibleKeys(Connection& db, const QString& table,
                                           const Selection& visible, const std::stop_token& stop) {
    db.expectManyPages();
    auto query =
        db.query(QStringLiteral("SELECT rowid FROM %1%2").arg(quoted(table), visible.where()));
    query.bindAll(visible.parameters);
    std::vector<qint64> keys;
    while (query.next()) {
        keys.push_back(query.integer(0));
        if (keys.size() % 4096 == 0 && stop.stop_requested()) throw Stopped();
    }
    return keys;
}

void NameOrder::adoptVisible(const Selection& visible, const std::vector<qint64>& keys) {
    allVisible_ = visible.conditions.isEmpty();
    Visible selected{visible.conditions, visible.parameters, {}};
    if (!positionsCurrent_) indexPositions();
    if (positionByKey_.empty() && !positionOfSparseKey_.empty()) {
        for (qint64 key : keys)
            if (const std::optional<int> position = wholePositionOf(key))
                selected.positions.push_back(*position);
        std::sort(selected.positions.begin(), selected.positions.end());
    } else {
        // Marked by key, then taken in the order's walk: a small map of bits, read in place,
        // and no sort of the selected records.
        std::vector<bool> selectedKey(positionByKey_.size());
        for (qint64 key : keys) {
            const qint64 at = key - leastKey_;
            if (at >= 0 && at < qint64(selectedKey.size())) selectedKey[size_t(at)] = true;
        }
        for (size_t position = 0; position < keys_.size(); ++position)
            if (selectedKey[size_t(keys_[position] - leastKey_)])
                selected.positions.push_back(std::int32_t(position));
    }
    visible_ = std::move(selected);
}

int NameOrder::count() const {
    return allVisible_ ? int(keys_.size()) : int(visible_->positions.size());
}

qint64 NameOrder::keyAt(int position) const {
    return keys_[size_t(allVisible_ ? position : visible_->positions[size_t(position)])];
}

std::optional<int> NameOrder::positionOf(qint64 key) {
    const std::optional<int> whole = wholePositionOf(key);
    if (!whole || allVisible_) return whole;
    const std::vector<std::int32_t>& positions = visible_->positions;
    const auto found = std::lower_bound(positions.begin(), positions.end(), *whole);
    if (found == positions.end() || *found != *whole) return std::nullopt;
    return int(found - positions.begin());
}

// --- positions of keys ---------------------------------------------------------------------

std::optional<int> NameOrder::wholePositionOf(qint64 key) {
    if (!positionsCurrent_) indexPositions();
    if (!positionByKey_.empty() || positionOfSparseKey_.empty()) {
        const qint64 at = key - leastKey_;
        if (at < 0 || at >= qint64(positionByKey_.size())) return std::nullopt;
        const std::int32_t position = positionByKey_[size_t(at)];
        return position < 0 ? std::nullopt : std::optional<int>(position);
    }
    const auto found = positionOfSparseKey_.find(key);
    return found == positionOfSparseKey_.end() ? std::nullopt : std::optional<int>(found->second);
}

void NameOrder::indexPositions() {
    positionByKey_ = {};
    positionOfSparseKey_ = {};
    positionsCurrent_ = true;
    if (keys_.empty()) return;
    const auto [least, greatest] = std::minmax_element(keys_.begin(), keys_.end());
    leastKey_ = *least;
    if (keysLieClose(*least, *greatest, keys_.size())) {
        positionByKey_.assign(size_t(*greatest - *least + 1), -1);
        for (size_t position = 0; position < keys_.size(); ++position)
            positionByKey_[size_t(keys_[position] - leastKey_)] = std::int32_t(position);
        return;
    }
    positionOfSparseKey_.reserve(keys_.size());
    for (size_t position = 0; position < keys_.size(); ++position)
        positionOfSparseKey_.emplace(keys_[position], std::int32_t(position));
}

// --- changes through the table -------------------------------------------------------------

// The positions after a changed one move: they are found again when next asked for, and so
// are the visible records.
void NameOrder::changed() {
    positionsCurrent_ = false;
    visible_.reset();
}

std::optional<NameOrder::Named> NameOrder::namedOf(Connection& db, qint64 key) const {
    auto query = db.query(QStringLiteral("SELECT %1 IS NULL, %1 FROM %2 WHERE rowid = ?")
                              .arg(quoted(column_), quoted(table_)));
    if (!query.bind(1, key).next()) return std::nullopt;
    Named named{std::nullopt, key};
    if (query.integer(0) == 0) named.name = query.text(1);
    return named;
}

// The record's place is found by halves, reading the names compared on the way by their keys.
void NameOrder::recordWritten(Connection& db, qint64 key) {
    recordRemoved(key);
    const std::optional<Named> written = namedOf(db, key);
    if (!written) return;
    const auto place = std::partition_point(keys_.begin(), keys_.end(), [&](qint64 other) {
        const std::optional<Named> before = namedOf(db, other);
        return before && precedes(*before, *written);
    });
    keys_.insert(place, key);
    changed();
}

void NameOrder::recordRemoved(qint64 key) {
    const std::optional<int> position = wholePositionOf(key);
    if (!position) return;
    keys_.erase(keys_.begin() + *position);
    changed();
}

}  // namespace store
