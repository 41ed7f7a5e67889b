#pragma once

#include <QHash>
#include <mutex>
#include <optional>

namespace platform {

// Values found once and looked up again, from any thread. When it holds `Most` of them it
// starts afresh: few are ever looked up, and its memory stays small whatever comes.
template <class Key, class Value, qsizetype Most>
class Memo {
  public:
    std::optional<Value> find(const Key& key) {
        const std::lock_guard lock(mutex_);
        const auto found = values_.constFind(key);
        if (found == values_.cend()) return std::nullopt;
        return *found;
    }
    void keep(const Key& key, const Value& value) {
        const std::lock_guard lock(mutex_);
        if (values_.size() >= Most) values_.clear();
        values_.insert(key, value);
    }

  private:
    std::mutex mutex_;
    QHash<Key, Value> values_;
};

}  // namespace platform
