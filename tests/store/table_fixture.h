#pragma once

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include "os/os.h"
#include "store/schema.h"
#include "store/sqlite_file.h"
#include "store/table.h"

// Small helpers shared by the table-layer tests: test folders made the way the creation window
// makes them, records added through the table layer, and a look at a file with plain SQLite.
namespace fixture {

inline QString testFolder(const QString& name) { return os::join(os::currentDirectory(), name); }

// A test folder with the four empty tables.
inline QString makeTest(const QString& name = QStringLiteral("T")) {
    QDir().mkpath(name);
    store::Table creator;
    creator.SetDatabaseName(testFolder(name));
    creator.SetTableType(store::TableFormat::Paradox);
    for (const store::TableDefinition& table : store::testTables()) {
        creator.SetTableName(table.fileName);
        creator.createTable(table.fields, table.indexes);
    }
    return testFolder(name);
}

inline void openTable(store::Table& table, const QString& folder, const QString& file) {
    table.SetDatabaseName(folder);
    table.SetTableName(file);
    table.open();
}

inline void addQuestion(store::Table& questions, int number, const QString& text = QString()) {
    questions.insert();
    questions.fieldByName(QStringLiteral("Number")).setAsInteger(number);
    if (!text.isEmpty()) questions.fieldByName(QStringLiteral("Text")).setAsString(text);
    questions.post();
}

inline void addAnswer(store::Table& answers, int qid, const QString& text, int value = 0) {
    answers.insert();
    answers.fieldByName(QStringLiteral("Qid")).setAsInteger(qid);
    answers.fieldByName(QStringLiteral("Text")).setAsString(text);
    answers.fieldByName(QStringLiteral("Value")).setAsInteger(value);
    answers.post();
}

inline void addResult(store::Table& results, const QString& name, int ball,
                      const QString& when = QStringLiteral("2024-05-01 10:00:00")) {
    results.insert();
    results.fieldByName(QStringLiteral("Name")).setAsString(name);
    results.fieldByName(QStringLiteral("Ball")).setAsInteger(ball);
    results.fieldByName(QStringLiteral("DT")).setAsString(when);
    results.post();
}

// The values of one column of every record, in the table's current order.
inline QStringList column(store::Table& table, const QString& field) {
    QStringList values;
    for (table.first(); !table.eof(); table.next()) values << table.fieldByName(field).asString();
    return values;
}

// Rows of a query run with plain SQLite, each row's columns joined by "|". The query may order
// by the table layer's name collation, which every connection of it knows.
inline QStringList rawQuery(const QString& path, const QString& sql) {
    QStringList rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        store::sqlite::addNameCollation(db);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) ==
            SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                QStringList row;
                for (int i = 0; i < sqlite3_column_count(statement); ++i)
                    row << QString::fromUtf8(
                        reinterpret_cast<const char*>(sqlite3_column_text(statement, i)));
                rows << row.join(QLatin1Char('|'));
            }
        } else {
            rows << QStringLiteral("error: ") + QString::fromUtf8(sqlite3_errmsg(db));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return rows;
}

// Runs statements with plain SQLite on a file, made when missing; false on any error. Like a
// copy of the program, it waits for the file's lock, which a table's reading in the background
// may hold for a moment.
inline bool rawExec(const QString& path, const QString& sql) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK &&
              sqlite3_busy_timeout(db, 10000) == SQLITE_OK &&
              sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// The bytes of a file as they lie on disk.
inline QByteArray bytes(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

}  // namespace fixture
