#include "store/record_cursor.h"

#include <algorithm>
#include <utility>

namespace store {
namespace {

// Chunks grow from the first one to what a scan reads at once.
constexpr int kLargestChunk = 4096;

}  // namespace

void RecordCursor::invalidate() {
    keys_ = {};  // a smaller set must not keep the memory of a larger one
    first_ = 0;
    complete_ = false;
    total_.reset();
    chunk_ = kFirstChunk;
    placed_ = false;
}

void RecordCursor::resetToFirst() {
    invalidate();
    placement_ = Placement::First;
    keepKey_.reset();
}

void RecordCursor::resetKeeping(std::optional<qint64> key, int fallback) {
    invalidate();
    placement_ = Placement::Keep;
    keepKey_ = key;
    position_ = fallback;
}

void RecordCursor::clear() {
    resetToFirst();
    position_ = -1;
    bof_ = eof_ = true;
}

// Neighbours of the window widen it, and so do positions a chunk before it (the rows a grid
// shows above its current record); any other position starts a new window there.
bool RecordCursor::readAt(int position) {
    if (position < 0 || (total_ && position >= *total_)) return false;
    if (position == end()) return readForward();
    if (position < first_ && first_ - position <= chunk_) return readBackward();
    return jumpTo(position);
}

bool RecordCursor::readForward() {
    if (complete_) return false;
    const bool firstRead = end() == 0;
    const int size = firstRead ? std::max(kFirstRead, jumpSize_) : chunk_;
    const std::vector<qint64> more = loader_(end(), size, Purpose::Walk);
    keys_.insert(keys_.end(), more.begin(), more.end());
    complete_ = int(more.size()) < size;
    if (!firstRead) chunk_ = std::min(chunk_ * 2, kLargestChunk);
    if (complete_) total_ = end();
    return !more.empty();
}

bool RecordCursor::readBackward() {
    const int from = std::max(0, first_ - chunk_);
    const int size = first_ - from;
    const std::vector<qint64> more = loader_(from, size, Purpose::Back);
    if (int(more.size()) != size) return false;  // another program changed the records
    keys_.insert(keys_.begin(), more.begin(), more.end());
    first_ = from;
    chunk_ = std::min(chunk_ * 2, kLargestChunk);
    return true;
}

bool RecordCursor::jumpTo(int position) {
    std::vector<qint64> keys = loader_(position, jumpSize_, Purpose::Jump);
    if (keys.empty()) return false;
    const bool shorter = int(keys.size()) < jumpSize_;
    keys_ = std::move(keys);
    first_ = position;
    complete_ = shorter || (total_ && end() == *total_);
    if (shorter) total_ = end();
    chunk_ = kFirstChunk;
    return true;
}

int RecordCursor::count() {
    if (!total_) total_ = counter_();
    return *total_;
}

void RecordCursor::placeAnew() {
    placed_ = true;
    if (placement_ == Placement::Keep) return placeKept();
    placeFirst();
}

// A known count tells whether there is a first record without reading its key.
void RecordCursor::placeFirst() {
    const bool empty = total_ ? *total_ == 0 : !reach(0);
    position_ = empty ? -1 : 0;
    bof_ = true;
    eof_ = empty;
}

// The kept record starts the window at its position, so that no key before it is read.
void RecordCursor::placeKept() {
    const std::optional<int> kept = keepKey_ ? locator_(*keepKey_) : std::nullopt;
    if (kept) {
        keys_ = {*keepKey_};
        first_ = position_ = *kept;
        complete_ = total_ && end() == *total_;
    } else {
        const int size = count();
        position_ = size == 0 ? -1 : std::clamp(position_, 0, size - 1);
        if (!reach(position_)) position_ = end() - 1;
    }
    bof_ = eof_ = position_ < 0;
}

std::optional<qint64> RecordCursor::key() {
    place();
    if (position_ < 0 || !reach(position_)) return std::nullopt;
    return keys_[size_t(position_ - first_)];
}

void RecordCursor::first() {
    placed_ = true;
    placeFirst();
}

void RecordCursor::last() {
    placed_ = true;
    const int size = count();
    position_ = size == 0 ? -1 : size - 1;
    // A count that another program has made stale leaves the last record read.
    if (!reach(position_)) position_ = end() - 1;
    eof_ = true;
    bof_ = position_ < 0;
}

void RecordCursor::next() {
    place();
    if (eof_) return;
    bof_ = false;
    if (reach(position_ + 1))
        ++position_;
    else
        eof_ = true;
}

void RecordCursor::prior() {
    place();
    if (bof_) return;
    eof_ = false;
    if (position_ > 0 && reach(position_ - 1))
        --position_;
    else
        bof_ = true;
}

void RecordCursor::moveTo(int position) {
    place();
    if (!reach(position)) return;
    position_ = position;
    bof_ = eof_ = false;
}

}  // namespace store
