#include "conversion/table_copy.h"

#include <QDateTime>
#include <QFileInfo>
#include <cmath>

#include "platform_core/error.h"
#include "store/graphic.h"
#include "store/sqlite_file.h"
#include "store/table.h"

namespace store::conversion {
namespace {

using paradox::FieldType;
using sqlite::quoted;

constexpr int kCacheKilobytes = 256 * 1024;

bool converts(store::FieldType ours, FieldType old) {
    switch (ours) {
        case store::FieldType::Integer:
        case store::FieldType::AutoInc:
            return old == FieldType::Short || old == FieldType::Long ||
                   old == FieldType::AutoIncrement || old == FieldType::Number ||
                   old == FieldType::Currency || old == FieldType::Bcd || old == FieldType::Logical;
        case store::FieldType::String:
        case store::FieldType::Memo:
            return old == FieldType::Alpha || old == FieldType::Memo ||
                   old == FieldType::FormattedMemo;
        case store::FieldType::DateTime:
            return old == FieldType::Timestamp || old == FieldType::Date;
        case store::FieldType::Graphic:
            return old == FieldType::Graphic || old == FieldType::Binary || old == FieldType::Ole ||
                   old == FieldType::Bytes;
    }
    return false;
}

// Writes the value's last digits at the place and returns the place after them.
char16_t* writePadded(char16_t* place, int value, int digits) {
    for (int i = digits - 1; i >= 0; --i, value /= 10) place[i] = char16_t(u'0' + value % 10);
    return place + digits;
}

// In kStoredDateTimeFormat, written into one buffer: a conversion writes a time for each of up
// to a million results, which the general formatter makes a good part of its work.
QString storedText(const QDate& date, const QTime& time) {
    int year = 0;
    int month = 0;
    int day = 0;
    date.getDate(&year, &month, &day);
    constexpr int kLength = 19;  // yyyy-MM-dd HH:mm:ss
    char16_t text[kLength];
    char16_t* place = writePadded(text, year, 4);
    *place++ = u'-';
    place = writePadded(place, month, 2);
    *place++ = u'-';
    place = writePadded(place, day, 2);
    *place++ = u' ';
    place = writePadded(place, time.hour(), 2);
    *place++ = u':';
    place = writePadded(place, time.minute(), 2);
    *place++ = u':';
    writePadded(place, time.second(), 2);
    return QString(reinterpret_cast<const QChar*>(text), kLength);
}

// Pictures keep the stored form; a bare bitmap gets its header.
QByteArray pictureValue(const QByteArray& bytes) {
    const bool bareBitmap = bitmapOf(bytes) == bytes && bytes.startsWith("BM");
    return bareBitmap ? graphicValue(bytes) : bytes;
}

QVariant newValue(store::FieldType ours, const QVariant& old, platform::CodePage textCodePage) {
    if (old.isNull()) return QVariant();
    switch (ours) {
        case store::FieldType::Integer:
        case store::FieldType::AutoInc:
            if (old.typeId() == QMetaType::Int || old.typeId() == QMetaType::Bool)
                return QVariant(qlonglong(old.toInt()));
            return QVariant(qlonglong(std::llround(old.toDouble())));
        case store::FieldType::String:
        case store::FieldType::Memo:
            if (old.typeId() == QMetaType::QByteArray)
                return QVariant(platform::decodeBytes(textCodePage, old.toByteArray()));
            return old;
        case store::FieldType::DateTime:
            if (old.typeId() == QMetaType::QDate)
                return QVariant(storedText(old.toDate(), QTime(0, 0)));
            return QVariant(storedText(old.toDateTime().date(), old.toDateTime().time()));
        case store::FieldType::Graphic:
            return QVariant(pictureValue(old.toByteArray()));
    }
    return QVariant();
}

// The old field of each field of the definition, in the definition's order.
std::vector<int> oldFields(const paradox::Table& old, const TableDefinition& definition) {
    std::vector<int> positions;
    for (const FieldDef& field : definition.fields) positions.push_back(old.fieldIndex(field.name));
    return positions;
}

QString tableNameOf(const TableDefinition& definition) {
    return QFileInfo(definition.fileName).completeBaseName();
}

QString insertStatement(const TableDefinition& definition) {
    QStringList names;
    QStringList places;
    for (const FieldDef& field : definition.fields) {
        names << quoted(field.name);
        places << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(quoted(tableNameOf(definition)), names.join(u','), places.join(u','));
}

void requireFilled(const TableDefinition& definition, const FieldDef& field, size_t record) {
    throw platform::EDatabaseError(
        QStringLiteral("В таблице «%1» у записи %2 не заполнено обязательное поле «%3»")
            .arg(definition.fileName)
            .arg(record + 1)
            .arg(field.name));
}

void insertRecords(sqlite::Connection& db, const TableDefinition& definition,
                   const paradox::Table& old) {
    const std::vector<int> positions = oldFields(old, definition);
    const QString statement = insertStatement(definition);
    const std::vector<paradox::Record>& records = old.records();
    for (size_t record = 0; record < records.size(); ++record) {
        auto insert = db.query(statement);
        for (size_t i = 0; i < definition.fields.size(); ++i) {
            const FieldDef& field = definition.fields[i];
            const QVariant value =
                newValue(field.type, records[record][size_t(positions[i])], old.textCodePage());
            if (value.isNull() && field.required) requireFilled(definition, field, record);
            insert.bind(int(i) + 1, value);
        }
        insert.run();
    }
}

// The engine gives a new key one more than the largest it has given, so the old table's last
// key stays given even when its record was deleted.
void keepLastKey(sqlite::Connection& db, const TableDefinition& definition, qint64 lastKey) {
    const QString table = tableNameOf(definition);
    auto update =
        db.query(QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, ?) WHERE name = ?"));
    update.bind(1, lastKey).bind(2, QVariant(table)).run();
    if (db.changes() > 0) return;
    auto insert = db.query(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"));
    insert.bind(1, QVariant(table)).bind(2, lastKey).run();
}

bool hasAutoIncrement(const TableDefinition& definition) {
    for (const FieldDef& field : definition.fields)
        if (field.type == store::FieldType::AutoInc) return true;
    return false;
}

// The statements of the indexes that the creation made.
QStringList indexStatements(sqlite::Connection& db) {
    QStringList statements;
    auto query = db.query(
        QStringLiteral("SELECT sql FROM sqlite_schema WHERE type = 'index' AND sql IS NOT NULL"));
    while (query.next()) statements << query.text(0);
    return statements;
}

void dropIndexes(sqlite::Connection& db) {
    QStringList names;
    auto query = db.query(
        QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'index' AND sql IS NOT NULL"));
    while (query.next()) names << query.text(0);
    for (const QString& name : names) db.run(QStringLiteral("DROP INDEX %1").arg(quoted(name)));
}

QString newPath(const QString& folder, const TableDefinition& definition) {
    return QFileInfo(folder + u'/' + definition.fileName).filePath();
}

}  // namespace

paradox::Table readOldTable(const QString& path, const TableDefinition& definition) {
    paradox::Table old = paradox::Table::read(path);
    for (const FieldDef& field : definition.fields) {
        const int position = old.fieldIndex(field.name);
        if (position < 0)
            throw platform::EDatabaseError(
                QStringLiteral("В таблице «%1» нет поля «%2»").arg(path, field.name));
        if (!converts(field.type, old.fields()[size_t(position)].type))
            throw platform::EDatabaseError(
                QStringLiteral("Поле «%2» таблицы «%1» другого типа, чем нужно тесту")
                    .arg(path, field.name));
    }
    return old;
}

void writeNewTable(const QString& folder, const TableDefinition& definition,
                   const paradox::Table& old) {
    Table creator;
    creator.SetDatabaseName(folder);
    creator.SetTableName(definition.fileName);
    creator.createTable(definition.fields, definition.indexes);
    sqlite::Connection db(newPath(folder, definition), sqlite::Connection::Mode::Existing);
    // Room for the pages of a large table and its indexes while they are built, so that the
    // transaction writes each page once, at its end. The table lies in the work folder, which a
    // failure or a crash discards whole: its undo journal may stay in memory, and the commit
    // syncs the table alone.
    db.run(QStringLiteral("PRAGMA cache_size = -%1").arg(kCacheKilobytes));
    db.run(QStringLiteral("PRAGMA journal_mode = MEMORY"));
    // The indexes the creation made are made again after the records are in, which sorts once
    // instead of keeping them up to date at every record.
    const QStringList indexes = indexStatements(db);
    db.writeTransaction([&] {
        dropIndexes(db);
        insertRecords(db, definition, old);
        for (const QString& index : indexes) db.run(index);
        if (hasAutoIncrement(definition))
            keepLastKey(db, definition, old.header().lastAutoIncrement);
    });
}

void checkNewTable(const QString& folder, const TableDefinition& definition, qint64 records) {
    const QString path = newPath(folder, definition);
    sqlite::Connection db(path, sqlite::Connection::Mode::Existing);
    auto count =
        db.query(QStringLiteral("SELECT count(*) FROM %1").arg(quoted(tableNameOf(definition))));
    const qint64 written = count.next() ? count.integer(0) : -1;
    if (written != records)
        throw platform::EDatabaseError(
            QStringLiteral("Преобразованная таблица «%1» не совпала с исходной").arg(path));
}

}  // namespace store::conversion
