#include "store/table_schema.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <optional>

#include "platform_core/error.h"
#include "platform_core/memo.h"
#include "store/sqlite_file.h"

namespace store {
namespace {

using sqlite::quoted;

// Private indexes are named from their columns, after a character that no index of a schema
// uses, so they are never offered as index names.
const QChar kPrivatePrefix = QLatin1Char('~');

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Being noreturn, it lets the checks below end a function that returns a value without a return of
// their own.
[[noreturn]] void notATable(const sqlite::Connection& db) {
    throw platform::EDatabaseError(
        QStringLiteral("Файл «%1» не является таблицей программы").arg(db.path()));
}

// The file's table: its only one, or, where tables of other records lie beside it (the answers
// beside the results), the one named as the file.
QString fileTable(sqlite::Connection& db) {
    auto query = db.query(QStringLiteral(
        "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
        "ESCAPE '\\'"));
    QStringList tables;
    while (query.next()) tables << query.text(0);
    if (tables.size() == 1) return tables.front();
    const QString named = QFileInfo(db.path()).completeBaseName();
    for (const QString& table : tables)
        if (sameName(table, named)) return table;
    notATable(db);
}

// VARCHAR(40) gives 40. A type without parentheses, or with two numbers as in DECIMAL(10,2), gives
// 0, which selectedValue takes as no limit.
int declaredSize(const QString& type) {
    static const QRegularExpression size(QStringLiteral("\\(\\s*(\\d+)\\s*\\)"));
    const auto match = size.match(type);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// The order of the tests decides: INT anywhere in the type wins over the later ones, and TEXT must
// match whole, so TEXT(20) becomes a String of size 20 and not a Memo. Types that no test knows,
// such as REAL, also end as String. A column declared without a type counts as Graphic, like a
// BLOB.
FieldType typeOf(const QString& declared, bool rowidAlias, bool autoIncrement) {
    const QString type = declared.trimmed().toUpper();
    if (rowidAlias && autoIncrement) return FieldType::AutoInc;
    if (type.contains(QLatin1String("INT"))) return FieldType::Integer;
    if (type.startsWith(QLatin1String("DATE")) || type.startsWith(QLatin1String("TIME")))
        return FieldType::DateTime;
    if (type == QLatin1String("TEXT") || type.contains(QLatin1String("CLOB")))
        return FieldType::Memo;
    if (type.isEmpty() || type.contains(QLatin1String("BLOB"))) return FieldType::Graphic;
    return FieldType::String;
}

int sizeOf(FieldType type, const QString& declared) {
    switch (type) {
        case FieldType::String:
            return declaredSize(declared);
        case FieldType::Memo:
        case FieldType::Graphic:
            return 1;
        default:
            return 0;
    }
}

struct Column {
    QString name;
    QString type;
    bool notNull;
    // 0 for a column outside the primary key, otherwise its place in the key counted from 1.
    int primaryKeyPosition;
};

std::vector<Column> columnsOf(sqlite::Connection& db, const QString& table) {
    std::vector<Column> columns;
    // Result column 4, the default value, is passed over; 5 is the place in the primary key.
    auto query = db.query(QStringLiteral("PRAGMA table_info(%1)").arg(quoted(table)));
    while (query.next())
        columns.push_back(
            {query.text(1), query.text(2), query.integer(3) != 0, int(query.integer(5))});
    return columns;
}

void readFields(sqlite::Connection& db, const std::vector<Column>& columns, TableSchema& schema) {
    // Counted before the main pass, because whether a column is the row id depends on the whole
    // key: an INTEGER column in a key of two is an ordinary column.
    int keyColumns = 0;
    for (const Column& column : columns) keyColumns += column.primaryKeyPosition > 0 ? 1 : 0;
    for (const Column& column : columns) {
        // SQLite makes a single key column another name for the row id only when its type is
        // exactly INTEGER. An INT PRIMARY KEY is not one, so it goes to primaryOrder instead.
        const bool rowidAlias = column.primaryKeyPosition > 0 && keyColumns == 1 &&
                                sameName(column.type.trimmed(), QStringLiteral("INTEGER"));
        const bool autoIncrement = rowidAlias && db.isAutoIncrement(schema.table, column.name);
        const FieldType type = typeOf(column.type, rowidAlias, autoIncrement);
        // An AutoInc field is not marked required even if declared NOT NULL, since the engine
        // supplies its number on insert.
        schema.fields.push_back({column.name, type, sizeOf(type, column.type),
                                 column.notNull && type != FieldType::AutoInc});
        // The field has just been appended, so its index is the new size less one.
        if (rowidAlias) schema.rowidField = int(schema.fields.size()) - 1;
        if (column.primaryKeyPosition > 0 && !rowidAlias) schema.primaryOrder << column.name;
    }
}

// Columns come in index order. One expression among them discards the whole list, and namedIndexes
// then leaves that index out.
QStringList indexColumns(sqlite::Connection& db, const QString& index) {
    QStringList columns;
    auto query = db.query(QStringLiteral("PRAGMA index_info(%1)").arg(quoted(index)));
    while (query.next()) {
        const QVariant name = query.value(2);
        if (name.isNull()) return {};  // an index on an expression orders nothing we know
        columns << name.toString();
    }
    return columns;
}

std::vector<IndexInfo> namedIndexes(sqlite::Connection& db, const QString& table) {
    // In the order they were made; the engine's own automatic indexes have no statement.
    QStringList names;
    {
        // The names are gathered first and this query ends with its block, before indexColumns
        // runs a query for each name.
        auto query =
            db.query(QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'index' "
                                    "AND tbl_name = ? AND sql IS NOT NULL ORDER BY rowid"));
        query.bind(1, QVariant(table));
        while (query.next())
            if (!query.text(0).startsWith(kPrivatePrefix)) names << query.text(0);
    }
    std::vector<IndexInfo> indexes;
    for (const QString& name : names) {
        const QStringList columns = indexColumns(db, name);
        if (!columns.isEmpty()) indexes.push_back({name, columns});
    }
    return indexes;
}

// The records of the file's schema in the order they were made: the schema of its table
// follows from them alone.
QStringList schemaRecords(sqlite::Connection& db) {
    auto query = db.query(
        QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY rowid"));
    // A flat list, four texts to a record: two records give eight texts.
    QStringList texts;
    constexpr int kColumns = 4;
    while (query.next())
        for (int column = 0; column < kColumns; ++column) texts << query.text(column);
    return texts;
}

// The schemas read so far, by the records of the schema as the first page holds them, or else
// by their texts: a window that opens the same tables again and again reads each schema once.
platform::Memo<QByteArray, TableSchema, 64>& knownSchemas() {
    // Entries are found by the schema's content and not by the file's path, so files with equal
    // schemas share one entry and a file whose schema changed misses its old one.
    static platform::Memo<QByteArray, TableSchema, 64> schemas;
    return schemas;
}

// The prefix keeps these keys apart from those of recordsKey in the shared memo.
QByteArray pageKey(const QByteArray& cells) { return QByteArrayLiteral("page") + cells; }

QByteArray recordsKey(const QStringList& records) {
    QByteArray key = QByteArrayLiteral("text");
    for (const QString& record : records) {
        const QByteArray text = record.toUtf8();
        // The length in bytes marks where each text ends: "ab", "c" gives 2:ab1:c and "a", "bc"
        // gives 1:a2:bc, where plain joining would make both abc.
        key += QByteArray::number(text.size()) + ':' + text;
    }
    return key;
}

void requireRowidTable(sqlite::Connection& db, const QString& table) {
    try {
        // LIMIT 0 reads no record; naming the column is the test, as it fails for a table made
        // WITHOUT ROWID. Record keys are row ids, so such a table cannot be used.
        db.query(QStringLiteral("SELECT rowid FROM %1 LIMIT 0").arg(quoted(table))).run();
    } catch (const platform::EDatabaseError&) {
        notATable(db);
    }
}

// Columns QId and No give ~QId~No. The name follows from the columns alone, so two private indexes
// in one file need different column lists.
QString privateIndexName(const QStringList& columns) {
    return kPrivatePrefix + columns.join(kPrivatePrefix);
}

QString indexStatement(const QString& name, const QString& table, const QStringList& columns) {
    QStringList quotedColumns;
    for (const QString& column : columns) quotedColumns << quoted(column);
    // Passing all texts to one arg call fills the places in a single pass, so a percent sign and
    // digit inside a name is not taken for a place.
    return QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
        .arg(quoted(name), quoted(table), quotedColumns.join(QStringLiteral(", ")));
}

// AutoInc and Integer share a type here; the AUTOINCREMENT added by columnDefinition tells them
// apart when the file is read again.
QString columnType(const FieldDef& field) {
    switch (field.type) {
        case FieldType::AutoInc:
        case FieldType::Integer:
            return QStringLiteral("INTEGER");
        case FieldType::String:
            return QStringLiteral("VARCHAR(%1)").arg(field.size);
        case FieldType::DateTime:
            return QStringLiteral("DATETIME");
        case FieldType::Memo:
            return QStringLiteral("TEXT");
        case FieldType::Graphic:
            return QStringLiteral("BLOB");
    }
    return QString();
}

QString columnDefinition(const FieldDef& field, bool primaryKey) {
    QString definition = quoted(field.name) + QLatin1Char(' ') + columnType(field);
    // Returns early because the key clause is already included: a further PRIMARY KEY, when an
    // index also names this field as primary, would make the statement invalid.
    if (field.type == FieldType::AutoInc)
        return definition + QStringLiteral(" PRIMARY KEY AUTOINCREMENT");
    if (field.required) definition += QStringLiteral(" NOT NULL");
    if (primaryKey) definition += QStringLiteral(" PRIMARY KEY");
    return definition;
}

// The first primary entry counts. Without one the result is empty and matches no named field.
QString primaryField(const std::vector<IndexDef>& indexes) {
    for (const IndexDef& index : indexes)
        if (index.options == IndexOption::Primary) return index.field;
    return QString();
}

QString tableStatement(const QString& table, const std::vector<FieldDef>& fields,
                       const std::vector<IndexDef>& indexes) {
    const QString key = primaryField(indexes);
    QStringList columns;
    for (const FieldDef& field : fields)
        columns << columnDefinition(field, sameName(field.name, key));
    return QStringLiteral("CREATE TABLE %1 (%2)")
        .arg(quoted(table), columns.join(QStringLiteral(", ")));
}

// From the engine's lists of columns and indexes, which cost a statement each.
TableSchema readListedSchema(sqlite::Connection& db) {
    TableSchema schema;
    schema.table = fileTable(db);
    const std::vector<Column> columns = columnsOf(db, schema.table);
    if (columns.empty()) notATable(db);
    requireRowidTable(db, schema.table);
    readFields(db, columns, schema);
    schema.indexes = namedIndexes(db, schema.table);
    return schema;
}

}  // namespace

int TableSchema::fieldIndex(const QString& name) const {
    // The spelling of the file first: it is the common case and the cheap comparison.
    for (int i = 0; i < int(fields.size()); ++i)
        if (fields[i].name == name) return i;
    // SQLite ignores case only for ASCII letters, so two Cyrillic names differing in case can be
    // separate columns; the exact pass above has to finish before this one may choose.
    for (int i = 0; i < int(fields.size()); ++i)
        if (sameName(fields[i].name, name)) return i;
    return -1;
}

// The pointer leads into this schema's own list, so it must not outlive the schema or a change to
// the list; nullptr means no such index.
const IndexInfo* TableSchema::index(const QString& name) const {
    for (const IndexInfo& info : indexes)
        if (sameName(info.name, name)) return &info;
    return nullptr;
}

// SQLite does not enforce the length of a VARCHAR, so a stored text may be longer than its field;
// VARCHAR(40) is read through substr from character 1 for 40 characters. Size 0 means no declared
// limit and reads the value whole.
QString selectedValue(const FieldDef& field) {
    if (field.type != FieldType::String || field.size <= 0) return quoted(field.name);
    return QStringLiteral("substr(%1, 1, %2)").arg(quoted(field.name)).arg(field.size);
}

// A statement left on its row holds the file's read lock, so that the page and the records
// are those of one state of the file. A file cut short still shows its first pages.
TableSchema readSchema(sqlite::Connection& db) {
    auto lock = db.query(QStringLiteral("PRAGMA schema_version"));
    lock.next();
    const sqlite::FirstPage page = db.firstPage();
    if (page.cutShort) notATable(db);
    const std::optional<TableSchema> onPage =
        page.schemaCells ? knownSchemas().find(pageKey(*page.schemaCells)) : std::nullopt;
    if (onPage) {
        db.loadSchema(onPage->table);
        return *onPage;
    }
    const QStringList records = schemaRecords(db);
    // A database in which nothing has been created has no schema records, and is refused before
    // any listing.
    if (records.isEmpty()) notATable(db);
    const QByteArray byRecords = recordsKey(records);
    const std::optional<TableSchema> known = knownSchemas().find(byRecords);
    const TableSchema schema = known ? *known : readListedSchema(db);
    if (!known) knownSchemas().keep(byRecords, schema);
    // Also done when the records were already known, so that the next opening with the same first
    // page returns above without reading them. A refused file throws earlier and leaves no entry.
    if (page.schemaCells) knownSchemas().keep(pageKey(*page.schemaCells), schema);
    return schema;
}

void createSchema(sqlite::Connection& db, const QString& table, const std::vector<FieldDef>& fields,
                  const std::vector<IndexDef>& indexes) {
    // Set before the first table: the pages that deletes free go back to the file system.
    db.run(QStringLiteral("PRAGMA auto_vacuum = INCREMENTAL"));
    db.writeTransaction([&] {
        db.run(tableStatement(table, fields, indexes));
        for (const IndexDef& index : indexes) {
            // The primary key already stands in the column definition made by tableStatement.
            if (index.options == IndexOption::Primary) continue;
            // "QId;No" becomes an index on two columns, in that order.
            const QStringList columns = index.field.split(QLatin1Char(';'));
            const QString name =
                index.options == IndexOption::Private ? privateIndexName(columns) : index.name;
            db.run(indexStatement(name, table, columns));
        }
    });
}

}  // namespace store
