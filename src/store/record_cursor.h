#pragma once

#include <QtGlobal>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace store {

// The ordered keys (row ids) of the visible records of an open table and the position of the
// current one. After a reset the keys are read again, in chunks and only as far as someone
// needs them: the first records for a grid or a record number, all of them for a scan to the
// end; a count that the first chunk does not answer is asked of the engine. So a filter or an
// order on a large table costs what the rows on screen cost, and a change nobody looks at (a
// detail following its master through a scan, an append before a close) costs no query.
class RecordCursor {
  public:
    // Up to `limit` keys of the visible records after the first `loaded` ones, in order; fewer
    // means there are no more. `walking` tells that a scan asks, which reads on as it goes.
    using Loader = std::function<std::vector<qint64>(int loaded, int limit, bool walking)>;
    // The number of visible records.
    using Counter = std::function<int()>;

    RecordCursor(Loader loader, Counter counter)
        : loader_(std::move(loader)), counter_(std::move(counter)) {}

    // The visible set is read anew, with its first record current.
    void resetToFirst();
    // The visible set is read anew, keeping the record with this key current when it is still
    // visible, otherwise the one at the fallback position (clamped to the records there are).
    void resetKeeping(std::optional<qint64> key, int fallback);
    // Forgets everything (the table is closed).
    void clear();

    int count();
    int position() {  // -1 when there is no visible record
        place();
        return position_;
    }
    // The position as last known, without reading any key.
    int lastPosition() const { return position_; }
    std::optional<qint64> key();
    // Reads keys up to the position; false when the visible set is shorter.
    bool reach(int position, bool walking = false) {
        if (position >= 0 && position < int(keys_.size())) return true;
        return readUpTo(position, walking);
    }
    // The keys read so far, from the first visible record on.
    std::span<const qint64> loadedKeys() const { return keys_; }

    // Set by moves that found no further record, as a loop `while (!Eof()) Next();` expects.
    bool bof() {
        place();
        return bof_;
    }
    bool eof() {
        place();
        return eof_;
    }

    void first();
    void last();
    void next();
    void prior();
    void moveTo(int position);

  private:
    enum class Placement { First, Keep };
    void invalidate();
    bool loadMore(bool walking);
    bool readUpTo(int position, bool walking);
    // Every query of the position passes here: after the first it is only a flag test.
    void place() {
        if (!placed_) placeAnew();
    }
    void placeAnew();
    void placeKept();

    Loader loader_;
    Counter counter_;
    std::vector<qint64> keys_;
    bool complete_ = false;
    std::optional<int> total_;
    int chunk_ = 0;

    bool placed_ = false;
    Placement placement_ = Placement::First;
    std::optional<qint64> keepKey_;
    int position_ = -1;
    bool bof_ = true;
    bool eof_ = true;
};

}  // namespace store
