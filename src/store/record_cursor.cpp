#include "store/record_cursor.h"

#include <algorithm>

namespace store {
namespace {

// Chunks grow from what a screen shows to what a scan reads at once.
constexpr int kFirstChunk = 256;
constexpr int kLargestChunk = 4096;

}  // namespace

void RecordCursor::invalidate() {
    keys_ = {};  // a smaller set must not keep the memory of a larger one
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

bool RecordCursor::loadMore(bool walking) {
    if (complete_) return false;
    const std::vector<qint64> more = loader_(int(keys_.size()), chunk_, walking);
    keys_.insert(keys_.end(), more.begin(), more.end());
    complete_ = int(more.size()) < chunk_;
    chunk_ = std::min(chunk_ * 2, kLargestChunk);
    if (complete_) total_ = int(keys_.size());
    return !more.empty();
}

bool RecordCursor::readUpTo(int position, bool walking) {
    if (position < 0) return false;
    while (position >= int(keys_.size()))
        if (!loadMore(walking)) return false;
    return true;
}

int RecordCursor::count() {
    if (keys_.empty()) loadMore(false);
    if (!total_) total_ = counter_();
    return std::max(*total_, int(keys_.size()));
}

void RecordCursor::placeAnew() {
    placed_ = true;
    if (placement_ == Placement::Keep) return placeKept();
    const bool empty = !reach(0);
    position_ = empty ? -1 : 0;
    bof_ = true;
    eof_ = empty;
}

void RecordCursor::placeKept() {
    bool found = false;
    if (keepKey_) {
        size_t searched = 0;
        do {
            const auto match =
                std::find(keys_.begin() + qsizetype(searched), keys_.end(), *keepKey_);
            found = match != keys_.end();
            if (found) position_ = int(match - keys_.begin());
            searched = keys_.size();
        } while (!found && loadMore(false));
    }
    if (!found) {
        const int size = count();
        position_ = size == 0 ? -1 : std::clamp(position_, 0, size - 1);
        if (!reach(position_)) position_ = int(keys_.size()) - 1;
    }
    bof_ = eof_ = position_ < 0;
}

std::optional<qint64> RecordCursor::key() {
    place();
    if (position_ < 0) return std::nullopt;
    return keys_[size_t(position_)];
}

void RecordCursor::first() {
    placed_ = true;
    const bool empty = !reach(0);
    position_ = empty ? -1 : 0;
    bof_ = true;
    eof_ = empty;
}

void RecordCursor::last() {
    placed_ = true;
    while (loadMore(false)) {
    }
    position_ = int(keys_.size()) - 1;
    eof_ = true;
    bof_ = keys_.empty();
}

void RecordCursor::next() {
    place();
    if (eof_) return;
    bof_ = false;
    if (reach(position_ + 1, true))
        ++position_;
    else
        eof_ = true;
}

void RecordCursor::prior() {
    place();
    if (bof_) return;
    eof_ = false;
    if (position_ > 0)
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
