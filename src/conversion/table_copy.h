#pragma once

#include <QString>

#include "paradox/paradox_table.h"
#include "store/schema.h"

// One table of a test moved from the old format into a new table file.
namespace store::conversion {

// Reads an old table whole, its texts in the code page they are written in whatever its header
// says (the headers of Russian tables are often wrong), and checks that it has every field of
// the definition in a type that converts.
paradox::Table readOldTable(const QString& path, const TableDefinition& definition);

// Makes the table in the folder as the creation window does and fills it with the old
// records: keys as stored, the last key given kept for the keys to come.
void writeNewTable(const QString& folder, const TableDefinition& definition,
                   const paradox::Table& old);

// Fails unless the new table, read again from the disk, holds that many records. A sound-check
// of its pages is left out: the engine has just written them in one transaction, and reading
// them all again would cost a large test a good part of its conversion.
void checkNewTable(const QString& folder, const TableDefinition& definition, qint64 records);

}  // namespace store::conversion
