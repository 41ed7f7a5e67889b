/*
 * Creates a folder of store tables and fills, reads and damages them on behalf of tests. The
 * constructor makes the tables from the program's own definitions, and the adding and reading
 * helpers work through store::Table, opening the table anew for each call, so no cursor or
 * unposted edit carries over between them. overwrite() and fileBytes() go round that layer to the
 * file itself. The object keeps only the folder's name, and paths are relative to the current
 * directory, which must stay the same while it is in use.
 */
#include "test_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include "store/graphic.h"
#include "store/layout.h"
#include "store/schema.h"
#include "store/sqlite_file.h"
#include "store/table.h"

namespace {

// A table of the test folder, open for the lifetime of the object.
class OpenTable {
  public:
    // The database name has to be set before open(), as it tells the table which folder to look
    // in.
    OpenTable(const QString& testName, const QString& file) : table_(file) {
        table_.SetDatabaseName(store::testFolder(testName));
        table_.open();
    }
    store::Table* operator->() { return &table_; }

  private:
    store::Table table_;
};

const QFile::Permissions kReadOnlyFile = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
// The execute bits stay because without them the files in the folder could not be opened even for
// reading.
const QFile::Permissions kReadOnlyFolder =
    kReadOnlyFile | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;

}  // namespace

// The folder must exist before the tables are created in it. Fields and indexes come from the same
// definitions for each table.
TestFolder::TestFolder(const QString& name) : name_(name) {
    QDir().mkpath(name);
    for (const store::TableDefinition& schema : store::testTables()) {
        store::Table table(schema.fileName);
        table.SetDatabaseName(store::testFolder(name));
        table.SetTableType(store::TableFormat::Paradox);
        table.createTable(schema.fields, schema.indexes);
    }
}

// Passes no indexes, so the new table has the given fields only, whatever the definition of the
// usual table says.
void TestFolder::remakeTable(const QString& table,
                             const std::vector<store::FieldDef>& fields) const {
    store::Table creator(table);
    creator.SetDatabaseName(store::testFolder(name_));
    creator.createTable(fields, {});
}

std::vector<store::FieldDef> TestFolder::foreignFields() {
    return {{QStringLiteral("Pupil"), store::FieldType::String, 40},
            {QStringLiteral("Grade"), store::FieldType::Integer}};
}

// The Qid is not set here: it is read back from the record after post(), and addAnswer() takes it
// to tie answers to the question. Without seconds or a picture those fields are not touched, so a
// test can tell an empty limit from a limit of 0.
int TestFolder::addQuestion(int number, const QString& text, std::optional<int> seconds,
                            const QByteArray& picture) {
    OpenTable table(name_, store::kQuestionTable);
    table->insert();
    table->fieldByName(QStringLiteral("Text")).setAsString(text);
    table->fieldByName(QStringLiteral("Number")).setAsInteger(number);
    if (seconds) table->fieldByName(QStringLiteral("SecForAnsw")).setAsInteger(*seconds);
    if (!picture.isEmpty()) table->fieldByName(QStringLiteral("Pict")).setAsBytes(picture);
    table->post();
    return table->fieldByName(QStringLiteral("Qid")).asInteger();
}

// Does not check that a question with this Qid exists, so a test can also store an answer without
// one.
void TestFolder::addAnswer(int qid, const QString& text, std::optional<int> value) {
    OpenTable table(name_, store::kAnswerTable);
    table->insert();
    table->fieldByName(QStringLiteral("Qid")).setAsInteger(qid);
    table->fieldByName(QStringLiteral("Text")).setAsString(text);
    if (value) table->fieldByName(QStringLiteral("Value")).setAsInteger(*value);
    table->post();
}

void TestFolder::addBand(int bound, const QString& text) {
    OpenTable table(name_, store::kGradeTable);
    table->insert();
    table->fieldByName(QStringLiteral("Ball")).setAsInteger(bound);
    table->fieldByName(QStringLiteral("Text")).setAsString(text);
    table->post();
}

std::vector<TestFolder::Result> TestFolder::results() const {
    OpenTable table(name_, store::kResultTable);
    std::vector<Result> results;
    table->first();
    // Counts records from 1 to recordCount() and moves on after each; an empty table gives an
    // empty list.
    for (int record = 1; record <= table->recordCount(); ++record) {
        results.push_back({table->fieldByName(QStringLiteral("Name")).asString(),
                           table->fieldByName(QStringLiteral("DT")).asDateTime(),
                           table->fieldByName(QStringLiteral("Ball")).asInteger()});
        table->next();
    }
    return results;
}

QByteArray storedPicture(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::red);
    return store::graphicValue(picture);
}

// The values are taken as QVariants, not through asInteger() or asString(), so an empty field
// stays distinct from 0 or an empty text.
std::vector<QVariant> TestFolder::column(const QString& tableName, const QString& field) const {
    OpenTable table(name_, tableName);
    std::vector<QVariant> values;
    for (table->first(); !table->eof(); table->next())
        values.push_back(table->fieldByName(field).value());
    return values;
}

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray TestFolder::fileBytes(const QString& table) const {
    QFile file(store::inTestFolder(name_, table));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// The SQL table is named like the file without its last extension: "a.b.db" gives "a.b". Names
// cannot be bound as parameters in SQLite, so they are quoted into the text, while the value and
// the key are bound. A key that no record holds changes nothing and is not reported.
void TestFolder::overwrite(const QString& table, const QString& field, qint64 value,
                           const QString& keyField, qint64 key) const {
    using store::sqlite::quoted;
    store::sqlite::Connection db(store::inTestFolder(name_, table),
                                 store::sqlite::Connection::Mode::Existing);
    db.query(QStringLiteral("UPDATE %1 SET %2 = ? WHERE %3 = ?")
                 .arg(quoted(QFileInfo(table).completeBaseName()), quoted(field), quoted(keyField)))
        .bind(1, value)
        .bind(2, key)
        .run();
}

// Takes effect only for an ordinary user, since root passes over permission bits. The folder loses
// its write bit too, which stops files from being created or deleted in it.
void TestFolder::makeReadOnly() const {
    const QDir folder(name_);
    for (const QString& file : folder.entryList(QDir::Files))
        QFile::setPermissions(folder.filePath(file), kReadOnlyFile);
    QFile::setPermissions(name_, kReadOnlyFolder);
}

// Write permission on the folder is what lets its files be deleted later. Only the owner gets it
// back.
void TestFolder::makeWritable() const {
    QFile::setPermissions(name_, kReadOnlyFolder | QFile::WriteOwner);
    const QDir folder(name_);
    for (const QString& file : folder.entryList(QDir::Files))
        QFile::setPermissions(folder.filePath(file), kReadOnlyFile | QFile::WriteOwner);
}

// QImage picks the format from the extension of the name. A relative name is saved in the current
// directory and comes back joined to that directory's path; an absolute one comes back unchanged.
QString writePicture(const QString& fileName, int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(QColor(0x20, 0x80, 0xC0));
    picture.save(fileName);
    return QDir::current().filePath(fileName);
}
