#include "store/table_file.h"

#include <QFile>
#include <QFileInfo>
#include <cstdio>

#include "os/os.h"
#include "platform_core/error.h"
#include "store/schema.h"
#include "store/served_tables.h"
#include "store/sqlite_file.h"

namespace store {

QString TableFile::displayPath() const { return db ? path : os::join(databaseName, tableName); }

void TableFile::fail(const QString& text) const { throw platform::EDatabaseError(text); }

void TableFile::failClosed() const {
    fail(QStringLiteral("Таблица «%1» закрыта").arg(displayPath()));
}

// Asked of the file at the first change or question, not at every opening: most openings only
// read.
bool TableFile::isWritable() const {
    if (!writable_) writable_ = db && db->acceptsChanges();
    return *writable_;
}

void TableFile::requireWritable() const {
    if (!isWritable())
        fail(QStringLiteral("Таблицу «%1» нельзя изменить: нет прав на запись").arg(displayPath()));
}

int TableFile::lookUpField(const QString& name) const {
    const int field = schema.fieldIndex(name);
    if (field < 0) fail(QStringLiteral("В таблице «%1» нет поля «%2»").arg(displayPath(), name));
    askedFields_[size_t(nextAsked_)] = {name, field};
    nextAsked_ = (nextAsked_ + 1) % kFieldsRemembered;
    return field;
}

QString TableFile::resolveFile() const {
    const QString file = os::resolve(os::join(databaseName, tableName));
    if (os::isFileAsWritten(file)) return file;
    if (!databaseName.isEmpty() && !os::folderExists(databaseName))
        fail(QStringLiteral("Папка «%1» не найдена").arg(databaseName));
    fail(QStringLiteral("Таблица «%1» не найдена").arg(file));
}

// An engine registered for the table serves it; otherwise its file does.
void TableFile::connect() {
    db = connectServed(databaseName, tableName);
    if (!db)
        db =
            std::make_unique<sqlite::Connection>(resolveFile(), sqlite::Connection::Mode::Existing);
    path = db->name();
}

void TableFile::readSchema() {
    schema = db->readSchema();
    requireTestTableFields();
}

// A file that bears the name of one of the test's tables but lacks one of its fields (another
// program's table, an older layout) is refused at once: opened, it would fail again at every
// read of that field by every control bound to it.
void TableFile::requireTestTableFields() const {
    const std::optional<TableDefinition> expected = testTable(QFileInfo(tableName).fileName());
    if (!expected) return;
    for (const FieldDef& field : expected->fields)
        if (schema.fieldIndex(field.name) < 0)
            fail(QStringLiteral("Файл «%1» не подходит: в таблице нет поля «%2»")
                     .arg(path, field.name));
}

void TableFile::close() {
    db.reset();
    schema = TableSchema();
    askedFields_ = {};
    nextAsked_ = 0;
    path.clear();
    writable_.reset();
}

void TableFile::releaseFreePages() const {
    try {
        db->releaseFreeSpace(schema.rowidField >= 0);
    } catch (const platform::EDatabaseError&) {
        // The change is made all the same; a later one gives the pages back.
    }
}

void TableFile::create(const std::vector<FieldDef>& fields,
                       const std::vector<IndexDef>& indexes) const {
    if (db) fail(QStringLiteral("Таблица «%1» открыта").arg(displayPath()));
    if (!databaseName.isEmpty() && !os::folderExists(databaseName))
        fail(QStringLiteral("Папка «%1» не найдена").arg(databaseName));
    const QString target = os::resolve(os::join(databaseName, tableName));
    const QString draft = target + QStringLiteral(".new");
    QFile::remove(draft);
    try {
        sqlite::Connection created(draft, sqlite::Connection::Mode::Create);
        createSchema(created, QFileInfo(tableName).completeBaseName(), fields, indexes);
    } catch (const platform::EDatabaseError&) {
        QFile::remove(draft);
        QFile::remove(draft + QStringLiteral("-journal"));
        fail(QStringLiteral("Не удаётся создать таблицу «%1»").arg(target));
    }
    // A journal left beside the replaced file would otherwise be played into the new one.
    QFile::remove(target + QStringLiteral("-journal"));
    if (std::rename(QFile::encodeName(draft).constData(), QFile::encodeName(target).constData()) !=
        0) {
        QFile::remove(draft);
        fail(QStringLiteral("Не удаётся создать таблицу «%1»").arg(target));
    }
}

}  // namespace store
