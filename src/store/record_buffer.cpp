/*
 * Holds one record's values between begin() and finish() and turns them into statements that find
 * the row by its rowid. The values lie in the order of the schema's fields, one for each, and
 * readRecord() returns them in the same shape that begin() takes. setValue() changes them in
 * place, and write() inserts or updates according to the current state, so the state must not
 * change before it. Its returned key is what finish() takes as posted.
 */
#include "store/record_buffer.h"

#include "store/schema.h"
#include "store/sqlite_file.h"
#include "store/table_file.h"

namespace store {
namespace {

using sqlite::quoted;

}  // namespace

void RecordBuffer::setValue(int field, const QVariant& stored) {
    file_.requireActive();
    if (!editing())
        file_.fail(
            QStringLiteral("Таблица «%1» не в режиме правки или вставки").arg(file_.displayPath()));
    if (file_.fieldDef(field).type == FieldType::AutoInc)
        file_.fail(
            QStringLiteral("Поле «%1» заполняет сама таблица").arg(file_.fieldDef(field).name));
    values_.at(size_t(field)) = stored;
    // Set even when the new value equals the old one.
    modified_ = true;
}

void RecordBuffer::begin(std::vector<QVariant> values) {
    values_ = std::move(values);
    modified_ = false;
}

std::vector<QVariant> RecordBuffer::readRecord(qint64 key) const {
    const TableSchema& schema = file_.schema;
    QStringList columns;
    // One column for each field, in schema order, so that column i of the result is field i.
    for (const FieldDef& field : schema.fields) columns << selectedValue(field);
    auto query =
        file_.db->query(QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?")
                            .arg(columns.join(QStringLiteral(", ")), quoted(schema.table)));
    if (!query.bind(1, key).next())
        file_.fail(QStringLiteral("Запись таблицы «%1» удалена другой программой")
                       .arg(file_.displayPath()));
    std::vector<QVariant> record;
    for (int i = 0; i < int(schema.fields.size()); ++i) record.push_back(query.value(i));
    return record;
}

std::optional<int> RecordBuffer::missingRequiredField() const {
    // Only null counts as missing: a zero is a value.
    for (size_t i = 0; i < file_.schema.fields.size(); ++i)
        if (file_.schema.fields[i].required && values_[i].isNull()) return int(i);
    return std::nullopt;
}

qint64 RecordBuffer::write(std::optional<qint64> key) {
    qint64 written = 0;
    // Outside an insert the key must be given, since it is dereferenced unchecked; an insert
    // ignores it.
    const bool inserting = state_ == TableState::Insert;
    try {
        file_.db->writeTransaction([&] { written = inserting ? insertRow() : updateRow(*key); });
    } catch (const EKeyViolation&) {
        // The values are still held after the failed transaction, so the message can name them.
        file_.fail(duplicateKeyText(file_.schema.table, keyValues()));
    }
    // A picture replaced or cleared leaves its pages.
    if (!inserting) file_.releaseFreePages();
    return written;
}

void RecordBuffer::finish(std::optional<qint64> posted) {
    // Without a posted key the one from the last post stays.
    if (posted) postedKey_ = *posted;
    values_.clear();
    modified_ = false;
}

// The record's values in the fields of its primary key, by field name.
std::vector<std::pair<QString, QVariant>> RecordBuffer::keyValues() const {
    const TableSchema& schema = file_.schema;
    QStringList names = schema.primaryOrder;
    if (schema.rowidField >= 0) names.prepend(file_.fieldDef(schema.rowidField).name);
    std::vector<std::pair<QString, QVariant>> values;
    for (const QString& name : names)
        values.emplace_back(name, values_[size_t(schema.fieldIndex(name))]);
    return values;
}

qint64 RecordBuffer::insertRow() {
    const std::vector<FieldDef>& fields = file_.schema.fields;
    std::vector<QVariant> values;
    values.reserve(fields.size());
    // Skips the same fields in the same order as insertStatement(), so each value meets its mark:
    // an auto-increment field and two others give two marks and two values.
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].type != FieldType::AutoInc) values.push_back(values_[i]);
    file_.db->query(insertStatement()).bindAll(values).run();
    return file_.db->lastInsertRowid();
}

// Made once per opening: a bulk append posts thousands of records through the same text.
const QString& RecordBuffer::insertStatement() {
    // Empty means not made yet; close() empties it, so the next opening builds the text from its
    // own schema.
    if (!insertText_.isEmpty()) return insertText_;
    const QString table = quoted(file_.schema.table);
    QStringList columns;
    QStringList marks;
    for (const FieldDef& field : file_.schema.fields) {
        if (field.type == FieldType::AutoInc) continue;
        columns << quoted(field.name);
        marks << QStringLiteral("?");
    }
    // SQLite takes no empty column list, which a table of auto-increment fields alone would give.
    insertText_ = columns.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
                                    : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                          .arg(table, columns.join(QStringLiteral(", ")),
                                               marks.join(QStringLiteral(", ")));
    return insertText_;
}

// The key finds the row as it is stored, while a new integer primary key arrives among the
// assignments. With key 5 and the field set to 9, the statement looks for row 5 and the method
// returns 9.
qint64 RecordBuffer::updateRow(qint64 key) {
    const TableSchema& schema = file_.schema;
    QStringList assignments;
    std::vector<QVariant> values;
    for (size_t i = 0; i < schema.fields.size(); ++i) {
        if (schema.fields[i].type == FieldType::AutoInc) continue;
        assignments << quoted(schema.fields[i].name) + QStringLiteral(" = ?");
        values.push_back(values_[i]);
    }
    auto query =
        file_.db->query(QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?")
                            .arg(quoted(schema.table), assignments.join(QStringLiteral(", "))));
    // Marks are numbered from 1, so after three assigned values the key is the fourth.
    query.bindAll(values).bind(int(values.size()) + 1, key).run();
    // SQLite counts a matched row even if its values stay the same, so zero means that no row has
    // this key.
    if (file_.db->changes() == 0)
        file_.fail(QStringLiteral("Запись таблицы «%1» удалена другой программой")
                       .arg(file_.displayPath()));
    // A changed integer primary key is the record's new row id.
    return schema.rowidField >= 0 ? values_[size_t(schema.rowidField)].toLongLong() : key;
}

void RecordBuffer::remove(qint64 key) {
    // Unlike updateRow(), this does not check the number of changed rows: a record already gone is
    // no error here.
    file_.db->writeTransaction([&] {
        file_.db
            ->query(
                QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(quoted(file_.schema.table)))
            .bind(1, key)
            .run();
    });
    file_.releaseFreePages();
}

void RecordBuffer::close() {
    values_.clear();
    modified_ = false;
    postedKey_ = 0;
    insertText_.clear();
    state_ = TableState::Inactive;
}

}  // namespace store
