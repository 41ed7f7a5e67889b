#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace store {

class Connection;
struct Selection;

// The keys of the first `count` visible records (all of them when there are fewer) in the order
// of the names in a text column, as the whole order has them (records without a name first,
// names by platform::compareNames, equal ones by key), read from the engine's index of the
// column, which orders names by their bytes. The names are walked by their characters: among
// the names that begin alike, those that go on with a character of lesser weight
// (platform::nameLetterWeight) come first, so a few seeks of the index find the first names
// however many records there are. Names that go on with a character whose place only the
// collator knows are read and sorted whole where they are few. Nothing when they are many: then
// only the whole order can tell.
std::optional<std::vector<qint64>> firstKeysByName(Connection& db, const QString& table,
                                                   const QString& column, const Selection& visible,
                                                   int count);

}  // namespace store
