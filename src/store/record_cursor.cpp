#include "store/record_cursor.h"

#include <algorithm>

namespace store {

void RecordCursor::resetToFirst() {
    loaded_ = false;
    placement_ = Placement::First;
    keepKey_.reset();
}

void RecordCursor::resetKeeping(std::optional<qint64> key, int fallback) {
    loaded_ = false;
    placement_ = Placement::Keep;
    keepKey_ = key;
    position_ = fallback;
}

void RecordCursor::clear() {
    keys_ = {};
    loaded_ = false;
    placement_ = Placement::First;
    keepKey_.reset();
    position_ = -1;
    bof_ = eof_ = true;
}

void RecordCursor::load() {
    if (loaded_) return;
    keys_ = loader_();
    loaded_ = true;
    if (placement_ == Placement::First)
        first();
    else
        place(keepKey_, position_);
}

void RecordCursor::place(std::optional<qint64> key, int fallback) {
    bof_ = eof_ = keys_.empty();
    if (keys_.empty()) {
        position_ = -1;
        return;
    }
    position_ = std::clamp(fallback, 0, int(keys_.size()) - 1);
    if (key) {
        const auto found = std::find(keys_.begin(), keys_.end(), *key);
        if (found != keys_.end()) position_ = int(found - keys_.begin());
    }
}

int RecordCursor::count() {
    load();
    return int(keys_.size());
}

int RecordCursor::position() {
    load();
    return position_;
}

std::optional<qint64> RecordCursor::key() {
    load();
    if (position_ < 0) return std::nullopt;
    return keys_[size_t(position_)];
}

qint64 RecordCursor::keyAt(int position) {
    load();
    return keys_.at(size_t(position));
}

std::span<const qint64> RecordCursor::keys() {
    load();
    return keys_;
}

bool RecordCursor::bof() {
    load();
    return bof_;
}

bool RecordCursor::eof() {
    load();
    return eof_;
}

void RecordCursor::first() {
    load();
    position_ = keys_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = keys_.empty();
}

void RecordCursor::last() {
    load();
    position_ = int(keys_.size()) - 1;
    eof_ = true;
    bof_ = keys_.empty();
}

void RecordCursor::next() {
    load();
    if (eof_) return;
    bof_ = false;
    if (position_ + 1 < int(keys_.size()))
        ++position_;
    else
        eof_ = true;
}

void RecordCursor::prior() {
    load();
    if (bof_) return;
    eof_ = false;
    if (position_ > 0)
        --position_;
    else
        bof_ = true;
}

void RecordCursor::moveTo(int position) {
    load();
    if (position < 0 || position >= int(keys_.size())) return;
    position_ = position;
    bof_ = eof_ = false;
}

}  // namespace store
