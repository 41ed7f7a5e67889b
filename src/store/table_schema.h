#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "store/table.h"

namespace store {

namespace sqlite {
class Connection;
}

struct IndexInfo {
    QString name;
    QStringList columns;
};

// What a table file holds, read back from the file itself: its one table, its fields and its
// named secondary indexes.
struct TableSchema {
    QString table;  // as the file spells it
    std::vector<FieldDef> fields;
    std::vector<IndexInfo> indexes;
    // Columns of the primary-key order; empty when the primary key is the row id.
    QStringList primaryOrder;
    // The field that is the row id (an integer primary key), or -1.
    int rowidField = -1;

    // Names are matched without regard to case; -1 or nullptr when missing.
    int fieldIndex(const QString& name) const;
    const IndexInfo* index(const QString& name) const;
};

// What a statement selects to read a field's value: a string is cut to its field's size in
// characters, so that a longer one, as another program may write, never travels whole.
QString selectedValue(const FieldDef& field);

// Fails with EDatabaseError for a file that is not a table of this program.
TableSchema readSchema(sqlite::Connection& db);

// Makes the table and its indexes, private ones included, in an empty file.
void createSchema(sqlite::Connection& db, const QString& table, const std::vector<FieldDef>& fields,
                  const std::vector<IndexDef>& indexes);

}  // namespace store
