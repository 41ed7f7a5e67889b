#pragma once

#include <QVariant>
#include <optional>
#include <span>
#include <vector>

namespace store {

class Query;

// The values of one column for neighbouring records. A column of an integer field keeps its
// whole numbers as such until another kind of value turns up, so that a walk through a large
// table makes no QVariant for the numbers it reads.
class ColumnValues {
  public:
    ColumnValues() = default;
    explicit ColumnValues(std::vector<QVariant> values);
    // Whole numbers that are the values, such as the keys of the records.
    explicit ColumnValues(std::span<const qint64> numbers);
    // An empty list that keeps whole numbers as such.
    static ColumnValues ofWholeNumbers();

    size_t size() const { return wholeNumbers_ ? numbers_.size() : values_.size(); }
    bool empty() const { return size() == 0; }
    void reserve(size_t size);
    // Appends the value of the statement's column on its current row.
    void append(const Query& query, int column);

    // The value; a whole number is made into a QVariant that stays valid until the next call.
    const QVariant& at(size_t index) const {
        if (!wholeNumbers_) return values_[index];
        scratch_ = asVariant(numbers_[index]);
        return scratch_;
    }
    // The value when it is kept as a whole number (empty when there is none), else nullptr.
    const std::optional<qint64>* wholeNumber(size_t index) const {
        return wholeNumbers_ ? &numbers_[index] : nullptr;
    }

  private:
    static QVariant asVariant(const std::optional<qint64>& number) {
        return number ? QVariant(qlonglong(*number)) : QVariant();
    }
    void keepAsValues();

    bool wholeNumbers_ = false;
    std::vector<std::optional<qint64>> numbers_;
    std::vector<QVariant> values_;
    mutable QVariant scratch_;
};

}  // namespace store
