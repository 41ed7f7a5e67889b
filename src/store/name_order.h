#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <unordered_map>
#include <vector>

namespace store {

class Connection;
struct Selection;

// The records of an open table in the order of the names in one of its text columns, kept in
// memory: the engine's indexes order text by its bytes, so that a screen in the readers'
// alphabet read from the file would sort the whole table each time. Read once, the keys answer
// a position, a count and the position of a key at once; the records without a name come
// first, names that compare equal go by their keys. Under a selection the positions of its
// records in the whole order are found once and kept while nothing changes.
class NameOrder {
  public:
    // Every record's key in the order: each key and name read and the names sorted, on any
    // thread; a stop asked for ends it with Stopped.
    struct Stopped {};
    static std::vector<qint64> sortedKeys(Connection& db, const QString& table,
                                          const QString& column, const std::stop_token& stop);
    // The keys that sortedKeys gave take the place of what was kept before.
    void adopt(const QString& table, const QString& column, std::vector<qint64> keys);
    void clear();
    bool built() const { return built_; }
    const QString& column() const { return column_; }

    // The visible records of a selection, read by visibleKeys (on any thread) and taken in
    // once while nothing changes; the positions below count among them. Whether the selection
    // is in force, as it is when every record is visible.
    bool selects(const Selection& visible);
    static std::vector<qint64> visibleKeys(Connection& db, const QString& table,
                                           const Selection& visible, const std::stop_token& stop);
    void adoptVisible(const Selection& visible, const std::vector<qint64>& keys);
    int count() const;
    qint64 keyAt(int position) const;
    std::optional<int> positionOf(qint64 key);

    // A record added or changed, or removed, through the table's own connection.
    void recordWritten(Connection& db, qint64 key);
    void recordRemoved(qint64 key);

  private:
    struct Named;
    static bool precedes(const Named& a, const Named& b);
    std::optional<Named> namedOf(Connection& db, qint64 key) const;
    std::optional<int> wholePositionOf(qint64 key);
    void indexPositions();
    void changed();

    bool built_ = false;
    QString table_;
    QString column_;
    std::vector<qint64> keys_;  // by position
    // The position of each key: by its distance from the least key where the keys lie close
    // together (records that were only ever appended), else in a map.
    qint64 leastKey_ = 0;
    std::vector<std::int32_t> positionByKey_;
    std::unordered_map<qint64, std::int32_t> positionOfSparseKey_;
    bool positionsCurrent_ = false;

    // The selection whose records are visible, and their positions in the whole order,
    // ascending; none when every record is.
    struct Visible {
        QStringList conditions;
        std::vector<QVariant> parameters;
        std::vector<std::int32_t> positions;
    };
    std::optional<Visible> visible_;
    bool allVisible_ = true;
};

}  // namespace store
