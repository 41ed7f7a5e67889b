#pragma once

#include <QtGlobal>
#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "store/key_window.h"

namespace store {

// The ordered keys (row ids) of the visible records of an open table and the position of the
// current one. After a reset the keys are read again, only as far as someone needs them and
// into one window of neighbouring positions: a walk widens the window chunk by chunk (either
// way, and back to a position up to a chunk before it, as a grid shows the rows above its
// current record), a jump (a record number, the last record, a grid scrolled far) starts a new
// window at its target with one query, and the count is asked of the engine. So a filter or an
// order on a large table costs what the records looked at cost, and a change nobody looks at (a
// detail following its master through a scan, an append before a close) costs no query.
class RecordCursor {
  public:
    // What a first read brings when no grid said how many rows it shows: the answers of a
    // question, while a runner that goes on to a drawn record has read few records for nothing.
    static constexpr int kFirstRead = 8;
    // What the reads after it bring at first: more than a screen shows, few pages of a table.
    static constexpr int kFirstChunk = 64;

    // Why keys are read: the table brings values with them.
    enum class Purpose {
        Walk,  // the records after those read: the fields read so far come along
        Back,  // the records before those read: the same
        Jump,  // records far from them: all their small fields come along
    };
    // Up to `limit` keys of the visible records from position `from` on, in order; fewer
    // means there are no more.
    using Loader = std::function<std::vector<qint64>(int from, int limit, Purpose purpose)>;
    // The number of visible records.
    using Counter = std::function<int()>;
    // The position of the record with this key, or nothing when it is not visible; reads of
    // the keys after it may follow.
    using Locator = std::function<std::optional<int>(qint64 key)>;

    RecordCursor(Loader loader, Counter counter, Locator locator)
        : loader_(std::move(loader)), counter_(std::move(counter)), locator_(std::move(locator)) {}

    // The visible set is read anew, with its first record current.
    void resetToFirst();
    // The visible set is read anew, keeping the record with this key current when it is still
    // visible, otherwise the one at the fallback position (clamped to the records there are).
    void resetKeeping(std::optional<qint64> key, int fallback);
    // Forgets everything (the table is closed).
    void clear();

    int count();
    // The count when it is known, without asking the engine.
    std::optional<int> knownCount() const { return total_; }
    int position() {  // -1 when there is no visible record
        place();
        return position_;
    }
    // The position as last known, without reading any key.
    int lastPosition() const { return position_; }
    std::optional<qint64> key();
    // Reads the key at the position; false when the visible set is shorter.
    bool reach(int position) {
        if (position >= first_ && position < first_ + int(keys_.size())) return true;
        return readAt(position);
    }
    // The keys read so far.
    KeyWindow window() const { return {first_, keys_}; }

    // Set by moves that found no further record, as a loop `while (!eof()) next();` expects.
    bool bof() {
        place();
        return bof_;
    }
    bool eof() {
        place();
        return eof_;
    }

    // How many records a jump reads from its target on: one, or what a grid shows there; a first
    // read brings at least as many.
    void setJumpSize(int records) { jumpSize_ = std::max(records, 1); }

    void first();
    void last();
    void next();
    void prior();
    void moveTo(int position);

  private:
    enum class Placement { First, Keep };
    void invalidate();
    bool readAt(int position);
    bool readForward();
    bool readBackward();
    bool jumpTo(int position);
    int end() const { return first_ + int(keys_.size()); }
    // Every query of the position passes here: after the first it is only a flag test.
    void place() {
        if (!placed_) placeAnew();
    }
    void placeAnew();
    void placeFirst();
    void placeKept();

    Loader loader_;
    Counter counter_;
    Locator locator_;
    std::vector<qint64> keys_;  // the keys of the positions from first_ on
    int first_ = 0;
    bool complete_ = false;  // the window reaches the last visible record
    std::optional<int> total_;
    int chunk_ = 0;
    int jumpSize_ = 1;

    bool placed_ = false;
    Placement placement_ = Placement::First;
    std::optional<qint64> keepKey_;
    int position_ = -1;
    bool bof_ = true;
    bool eof_ = true;
};

}  // namespace store
