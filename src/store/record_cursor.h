#pragma once

#include <QtGlobal>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace store {

// The ordered keys (row ids) of the visible records of an open table and the position of the
// current one. The keys are read when first needed after a reset, so that a change nobody
// looks at (a detail following its master through a long scan, an append before a close)
// costs no query.
class RecordCursor {
  public:
    using Loader = std::function<std::vector<qint64>()>;
    explicit RecordCursor(Loader loader) : loader_(std::move(loader)) {}

    // The visible set is read anew, with its first record current.
    void resetToFirst();
    // The visible set is read anew, keeping the record with this key current when it is still
    // visible, otherwise the one at the fallback position (clamped to the records there are).
    void resetKeeping(std::optional<qint64> key, int fallback);
    // Forgets everything (the table is closed).
    void clear();

    int count();
    int position();  // -1 when there is no visible record
    // The position as last known, without reading the keys.
    int lastPosition() const { return position_; }
    std::optional<qint64> key();
    qint64 keyAt(int position);
    std::span<const qint64> keys();

    // Set by moves that found no further record, as a loop `while (!Eof()) Next();` expects.
    bool bof();
    bool eof();

    void first();
    void last();
    void next();
    void prior();
    void moveTo(int position);

  private:
    enum class Placement { First, Keep };
    void load();
    void place(std::optional<qint64> key, int fallback);

    Loader loader_;
    std::vector<qint64> keys_;
    bool loaded_ = false;
    Placement placement_ = Placement::First;
    std::optional<qint64> keepKey_;
    int position_ = -1;
    bool bof_ = true;
    bool eof_ = true;
};

}  // namespace store
