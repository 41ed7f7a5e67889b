#include "store/column_values.h"

#include "store/connection.h"

namespace store {

ColumnValues::ColumnValues(std::vector<QVariant> values) : values_(std::move(values)) {}

ColumnValues::ColumnValues(std::span<const qint64> numbers)
    : wholeNumbers_(true), numbers_(numbers.begin(), numbers.end()) {}

ColumnValues ColumnValues::ofWholeNumbers() {
    ColumnValues values;
    values.wholeNumbers_ = true;
    return values;
}

void ColumnValues::reserve(size_t size) {
    if (wholeNumbers_)
        numbers_.reserve(size);
    else
        values_.reserve(size);
}

void ColumnValues::append(const Query& query, int column) {
    if (wholeNumbers_) {
        if (query.wholeNumber(column, numbers_.emplace_back())) return;
        numbers_.pop_back();
        keepAsValues();
    }
    values_.push_back(query.value(column));
}

// Another program may have stored text in an integer column: from then on every value is kept
// as it was read.
void ColumnValues::keepAsValues() {
    values_.reserve(numbers_.capacity());
    for (const std::optional<qint64>& number : numbers_) values_.push_back(asVariant(number));
    numbers_ = {};
    wholeNumbers_ = false;
}

}  // namespace store
