#pragma once

#include <QtGlobal>
#include <span>

namespace store {

// The keys (row ids) of neighbouring visible records: keys[i] belongs to the record at
// position first + i.
struct KeyWindow {
    int first = 0;
    std::span<const qint64> keys;

    int end() const { return first + int(keys.size()); }
    bool covers(int position) const { return position >= first && position < end(); }
    qint64 at(int position) const { return keys[size_t(position - first)]; }
    std::span<const qint64> range(int from, int size) const {
        return keys.subspan(size_t(from - first), size_t(size));
    }
};

}  // namespace store
