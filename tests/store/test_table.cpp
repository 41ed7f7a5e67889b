/*
 * Drives store::Table against real SQLite files in a temporary data root and compares what the
 * table reports with the expected records or with what plain SQL finds in the same file. A case
 * usually opens a table through the fixture, fills it, sets an index, a filter or a master link,
 * moves or edits, and then checks the record number, the count and a walked column. Writes that
 * bypass the table, made by fixture::rawExec, a raw sqlite3 connection or a helper process, play
 * the part of another program. Since file() and folder_ point into the folder that init makes,
 * nothing may use them before it has run.
 */
#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "data_root.h"
#include "platform_core/error.h"
#include "store/graphic.h"
#include "store/table.h"
#include "table_fixture.h"
#include "test_main.h"

using store::Table;
using store::TableState;

namespace {

// The table names are in upper case while the files on disk are called "Question.db", "Answer.db",
// "Verify.db" and "user.db". Opening through these constants therefore also depends on file names
// being matched without regard to case.
const QString kQuestions = QStringLiteral("QUESTION.DB");
const QString kAnswers = QStringLiteral("ANSWER.DB");
const QString kGrades = QStringLiteral("VERIFY.DB");
const QString kResults = QStringLiteral("USER.DB");

// The text of the error that an operation throws, or an empty text when it throws none.
template <class Operation>
QString errorOf(Operation operation) {
    // Errors of other types pass through to the caller, so a case that uses this helper fails on
    // them instead of comparing their text.
    try {
        operation();
    } catch (const platform::EDatabaseError& error) {
        return error.text();
    }
    return QString();
}

// Joins the values into one text, so that a whole order of keys is compared, and shown on failure,
// as a single line such as "2,4,1,3".
QString joined(const QStringList& values) { return values.join(QLatin1Char(',')); }

// "a,b" as a list of texts.
QStringList list(const char* values) {
    // Empty parts are skipped, so list("") is an empty list and not a list of one empty text. The
    // cases that expect no records at all rely on this. A value that holds a comma cannot be
    // written this way.
    return QString::fromUtf8(values).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

}  // namespace

// The test methods share nothing but the data root and the folder, which QTest renews through init
// and cleanup around each method and each data row. Tables are locals of the methods, so they are
// destroyed, and their files closed, before cleanup takes the folder away.
class TableTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TemporaryDataRoot> root_;
    // The folder of the test made by init for the running case; the other folders that a case
    // needs are made by the case itself.
    QString folder_;

    // Joins the path without looking for the file. The raw SQL helpers and QFile take it as it is,
    // so on a file system that tells letter case apart the name must have the spelling on disk,
    // "Question.db" and not kQuestions.
    QString file(const QString& name) const { return os::join(folder_, name); }

    // Questions numbered 1, 2, 3, 3, 5 with the texts a, b, c, d, it's.
    void fillQuestions(Table& questions) {
        // The keys are assigned in the order of adding, so in a fresh file the records get Qid 1
        // to 5, the same as their record numbers. The cases with a master link use this when they
        // add answers to question 1 or 2. The two records with Number 3 have the keys 3 and 4.
        fixture::openTable(questions, folder_, kQuestions);
        const QList<std::pair<int, QString>> rows = {{1, QStringLiteral("a")},
                                                     {2, QStringLiteral("b")},
                                                     {3, QStringLiteral("c")},
                                                     {3, QStringLiteral("d")},
                                                     {5, QStringLiteral("it's")}};
        for (const auto& [number, text] : rows) fixture::addQuestion(questions, number, text);
        // Adding leaves the table on an added record, so the cases would otherwise start at the
        // end instead of at "a".
        questions.first();
    }

  private Q_SLOTS:
    // QTest calls this before each data row too, so rows of one method cannot see each other's
    // records. The root comes first because the folder is made inside it.
    void init() {
        root_ = std::make_unique<testsupport::TemporaryDataRoot>();
        folder_ = fixture::makeTest();
    }
    // Runs after failed cases too, so the files of one case do not reach the next.
    void cleanup() { root_.reset(); }

    // SQLite keeps the text of a CREATE statement, so the expected statements must match to the
    // letter, with quotes, blanks and types. A change to a table's definition shows up here as a
    // changed text.
    void createdFilesHoldTheSchema_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QStringList>("statements");
        QTest::newRow("Question.db")
            << QStringLiteral("Question.db")
            << QStringList{QStringLiteral(
                   "CREATE TABLE \"Question\" (\"Qid\" INTEGER PRIMARY KEY AUTOINCREMENT, \"Text\" "
                   "VARCHAR(255), \"Number\" INTEGER NOT NULL, \"SecForAnsw\" INTEGER, \"Pict\" "
                   "BLOB)")};
        QTest::newRow("Answer.db")
            << QStringLiteral("Answer.db")
            << QStringList{
                   QStringLiteral("CREATE TABLE \"Answer\" (\"Aid\" INTEGER PRIMARY KEY "
                                  "AUTOINCREMENT, \"Qid\" INTEGER, \"Value\" INTEGER, \"Text\" "
                                  "VARCHAR(255) NOT NULL)"),
                   QStringLiteral("CREATE INDEX \"Qid\" ON \"Answer\" (\"Qid\")")};
        QTest::newRow("Verify.db")
            << QStringLiteral("Verify.db")
            << QStringList{
                   QStringLiteral("CREATE TABLE \"Verify\" (\"Ball\" INTEGER NOT NULL PRIMARY "
                                  "KEY, \"Text\" TEXT)")};
        QTest::newRow("user.db")
            << QStringLiteral("user.db")
            << QStringList{QStringLiteral("CREATE TABLE \"user\" (\"ID\" INTEGER PRIMARY KEY "
                                          "AUTOINCREMENT, \"Name\" VARCHAR(40) NOT NULL, \"DT\" "
                                          "DATETIME, \"Ball\" INTEGER)"),
                           QStringLiteral("CREATE INDEX \"Nam\" ON \"user\" (\"Name\")"),
                           QStringLiteral("CREATE INDEX \"DTA\" ON \"user\" (\"DT\")"),
                           QStringLiteral("CREATE INDEX \"Bal\" ON \"user\" (\"Ball\")")};
    }
    void createdFilesHoldTheSchema() {
        QFETCH(QString, fileName);
        QFETCH(QStringList, statements);
        // Leaves out what is not part of the public schema: private objects, whose names begin
        // with a tilde, the sqlite_sequence table that SQLite adds for AUTOINCREMENT, and entries
        // without SQL text. Ordering by rowid gives the order of creation, so the table comes
        // before its indexes.
        QCOMPARE(fixture::rawQuery(
                     file(fileName),
                     QStringLiteral("SELECT sql FROM sqlite_schema WHERE sql IS NOT NULL AND "
                                    "name NOT LIKE '~%' AND name <> 'sqlite_sequence' "
                                    "ORDER BY rowid")),
                 statements);
    }

    void createdTablesReadBack() {
        for (const store::TableDefinition& definition : store::testTables()) {
            Table table;
            fixture::openTable(table, folder_, definition.fileName);
            const std::vector<store::FieldDef> fields = table.fieldDefs();
            // Compared before the loop because a failed QCOMPARE returns from the method, and the
            // loop uses the same subscript for both lists.
            QCOMPARE(fields.size(), definition.fields.size());
            for (size_t i = 0; i < fields.size(); ++i) {
                QCOMPARE(fields[i].name, definition.fields[i].name);
                QCOMPARE(fields[i].type, definition.fields[i].type);
                QCOMPARE(fields[i].size, definition.fields[i].size);
                QCOMPARE(fields[i].required, definition.fields[i].required);
            }
            QStringList named;
            // A definition may hold indexes without a name. They are left out of the expected
            // list, since indexNames is to give just the named ones, in the order of the
            // definition.
            for (const store::IndexDef& index : definition.indexes)
                if (!index.name.isEmpty()) named << index.name;
            QCOMPARE(table.indexNames(), named);
            QCOMPARE(table.recordCount(), 0);
        }
    }

    void createReplacesTableAndNeedsFolder() {
        Table questions;
        fillQuestions(questions);
        // The table is closed while another table object replaces its file, and opened again
        // afterwards to look at the new one.
        questions.close();
        Table creator;
        creator.SetDatabaseName(folder_);
        creator.SetTableName(kQuestions);  // replaces "Question.db", matched without regard to case
        creator.createTable(store::questionFields(), store::questionIndexes());
        questions.open();
        QCOMPARE(questions.recordCount(), 0);
        // The new table has to take the place of the old file under the old spelling. On a file
        // system that tells letter case apart, a second file "QUESTION.DB" beside it would be
        // found here.
        QVERIFY(!QFile::exists(file(kQuestions)));

        // A folder that does not exist is an error that names the folder. The last check makes
        // sure that the failed call did not create the folder on the way.
        creator.SetDatabaseName(fixture::testFolder(QStringLiteral("Missing")));
        QVERIFY(errorOf([&] {
                    creator.createTable(store::questionFields(), store::questionIndexes());
                }).contains(QStringLiteral("Missing")));
        QVERIFY(!QFile::exists(fixture::testFolder(QStringLiteral("Missing"))));
    }

    void namesMatchWithoutRegardToCase() {
        Table questions;
        fillQuestions(questions);
        QVERIFY(questions.fieldByName(QStringLiteral("pict")).isNull());
        QCOMPARE(questions.fieldByName(QStringLiteral("NUMBER")).asInteger(), 1);
        QCOMPARE(questions.fieldByName(QStringLiteral("text")).name(), QStringLiteral("Text"));

        Table results;
        fixture::openTable(results, fixture::testFolder(QStringLiteral("t")), kResults);
        // The table is already open here, so the name is looked up at once and would throw if
        // "nAM" did not match the index "Nam".
        results.SetIndexName(QStringLiteral("nAM"));
        QCOMPARE(results.recordCount(), 0);

        // The folder is made as "Тест" and opened as "ТЕСТ", so folding the case of Latin letters
        // alone would not find it. DatabaseName still gives back the spelling that was set, not
        // the one on disk.
        const QString cyrillic = fixture::makeTest(QStringLiteral("Тест"));
        Table grades;
        fixture::openTable(grades, fixture::testFolder(QStringLiteral("ТЕСТ")), kGrades);
        QVERIFY(grades.isActive());
        QCOMPARE(grades.DatabaseName(), fixture::testFolder(QStringLiteral("ТЕСТ")));
        QVERIFY(!cyrillic.isEmpty());
    }

    void missingFieldAndIndexFail() {
        Table questions;
        fillQuestions(questions);
        QVERIFY(errorOf([&] {
                    questions.fieldByName(QStringLiteral("Picture"));
                }).contains(QStringLiteral("Picture")));
        QVERIFY(errorOf([&] {
                    questions.SetIndexName(QStringLiteral("Nam"));
                }).contains(QStringLiteral("Nam")));
        // The refused name has not replaced the old one: the table is still in key order with an
        // empty index name.
        QCOMPARE(questions.IndexName(), QString());
        // An index name set while closed is checked when the table opens.
        questions.close();
        // While the table is closed there is no list of indexes to check against, so this call
        // must not throw. The error comes from open, which has to leave the table closed.
        questions.SetIndexName(QStringLiteral("Nam"));
        QVERIFY(errorOf([&] { questions.open(); }).contains(QStringLiteral("Nam")));
        QVERIFY(!questions.isActive());
    }

    // What a file holds is read again when its file changed since it was last opened, in place
    // or by another file put in its stead.
    void reopenSeesChangedSchema() {
        Table questions;
        fillQuestions(questions);
        questions.close();
        // The column and the index are added by raw SQL while the table object is closed. That
        // object has read the older schema already, so it must notice the change by itself at the
        // next opening.
        QVERIFY(fixture::rawExec(file(QStringLiteral("Question.db")),
                                 QStringLiteral("ALTER TABLE \"Question\" ADD \"Extra\" INTEGER")));
        QVERIFY(
            fixture::rawExec(file(QStringLiteral("Question.db")),
                             QStringLiteral("CREATE INDEX \"Txt\" ON \"Question\" (\"Text\")")));
        questions.open();
        QCOMPARE(questions.fieldDefs().back().name, QStringLiteral("Extra"));
        QVERIFY(questions.indexNames().contains(QStringLiteral("Txt")));
        questions.close();

        Table answers;
        fixture::openTable(answers, folder_, kAnswers);
        answers.close();
        // Removing the file and copying another to its name puts a different file in its place.
        // The new one holds the Answer table, which lacks fields that a question table needs, so
        // opening is refused with the message that it does not fit.
        QFile::remove(file(QStringLiteral("Question.db")));
        QVERIFY(
            QFile::copy(file(QStringLiteral("Answer.db")), file(QStringLiteral("Question.db"))));
        QVERIFY(errorOf([&] { questions.open(); }).contains(QStringLiteral("не подходит")));
        QVERIFY(!questions.isActive());
    }

    // A schema whose records the first page does not hold whole, or whose newest state is
    // still in the write-ahead log, is read from its records at every opening.
    void schemaOffTheFirstPageIsReadAnew_data() {
        QTest::addColumn<bool>("logged");
        QTest::newRow("beyond the first page") << false;
        QTest::newRow("in the write-ahead log") << true;
    }
    void schemaOffTheFirstPageIsReadAnew() {
        QFETCH(bool, logged);
        Table questions;
        fillQuestions(questions);
        questions.close();
        const QString path = file(QStringLiteral("Question.db"));
        // Runs just for the row that is not logged. With names of over 100 characters, each index
        // takes some 260 bytes of schema records, so 40 of them come to more than 10,000 bytes,
        // well past one page of SQLite's default 4096 bytes.
        for (int i = 0; !logged && i < 40; ++i)
            QVERIFY(fixture::rawExec(path, QStringLiteral("CREATE INDEX \"%1%2\" ON \"Question\" "
                                                          "(\"Text\", \"Number\")")
                                               .arg(QString(100, QLatin1Char('i')))
                                               .arg(i)));
        // The journal mode is kept in the file itself, so the connections opened later use the
        // write-ahead log as well.
        if (logged) QVERIFY(fixture::rawExec(path, QStringLiteral("PRAGMA journal_mode=WAL")));
        // This opening lets the table object read the schema before it changes. Without it, the
        // last opening would be the first after the change and could not show that an older
        // reading is left behind.
        questions.open();
        questions.close();

        // Held open, the writer keeps its change in the log.
        sqlite3* writer = nullptr;
        // In the logged row this connection stays open with automatic checkpoints switched off, so
        // the new column is in the log while the main file still holds the older schema. In the
        // other row the change goes into the file itself.
        QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &writer), SQLITE_OK);
        // Closes the connection also when a check below returns early.
        const auto closeWriter = qScopeGuard([&] { sqlite3_close(writer); });
        QCOMPARE(sqlite3_exec(writer,
                              "PRAGMA wal_autocheckpoint=0; "
                              "ALTER TABLE \"Question\" ADD \"Extra\" INTEGER",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        questions.open();
        QCOMPARE(questions.fieldDefs().back().name, QStringLiteral("Extra"));
        QCOMPARE(questions.recordCount(), 5);
    }

    void openFailsClearly_data() {
        QTest::addColumn<QString>("kind");
        for (const char* kind :
             {"missing folder", "missing file", "random bytes", "empty file", "text file",
              "truncated table", "last page cut short", "two tables", "no table", "without row ids",
              "another program's table", "question table without Number", "pipe"})
            QTest::newRow(kind) << QString::fromLatin1(kind);
    }
    // Each kind prepares a different broken "Question.db" in the folder D, after which the same
    // opening is tried. The missing folder and the missing file need no branch of their own: the
    // first skips making the folder, the second makes it and leaves it empty.
    void openFailsClearly() {
        QFETCH(QString, kind);
        const QString folder = fixture::testFolder(QStringLiteral("D"));
        const QString path = os::join(folder, QStringLiteral("Question.db"));
        if (kind != QLatin1String("missing folder")) QDir().mkpath(folder);
        if (kind == QLatin1String("random bytes")) {
            QByteArray bytes(8192, '\0');
            for (char& byte : bytes) byte = char(QRandomGenerator::global()->generate());
            root_->writeFile(QStringLiteral("D/Question.db"), bytes);
        } else if (kind == QLatin1String("empty file")) {
            root_->writeFile(QStringLiteral("D/Question.db"));
        } else if (kind == QLatin1String("text file")) {
            root_->writeFile(QStringLiteral("D/Question.db"), "Number = 3\r\nnot a table\r\n");
        } else if (const bool half = kind == QLatin1String("truncated table");
                   half || kind == QLatin1String("last page cut short")) {
            // A whole table comes first: 300 questions with 200 characters each, at least 60,000
            // bytes, so the file has many pages. Part of it is then copied to D, and the table
            // must be closed before its file is read.
            Table questions;
            fixture::openTable(questions, folder_, kQuestions);
            for (int i = 0; i < 300; ++i)
                fixture::addQuestion(questions, i, QString(200, QLatin1Char('x')));
            questions.close();
            QFile source(file(QStringLiteral("Question.db")));
            QVERIFY(source.open(QIODevice::ReadOnly));
            // Half the pages, or the last page but its last bytes.
            const qint64 kept = half ? source.size() / 2 : source.size() - 100;
            root_->writeFile(QStringLiteral("D/Question.db"), source.readAll().left(kept));
        } else if (kind == QLatin1String("two tables")) {
            QVERIFY(
                fixture::rawExec(path, QStringLiteral("CREATE TABLE a (x); CREATE TABLE b (y);")));
        } else if (kind == QLatin1String("no table")) {
            // The view makes this a valid database with a schema that still holds no table, which
            // is a different case from the empty file above.
            QVERIFY(fixture::rawExec(path, QStringLiteral("CREATE VIEW v AS SELECT 1;")));
        } else if (kind == QLatin1String("without row ids")) {
            QVERIFY(fixture::rawExec(
                path, QStringLiteral("CREATE TABLE q (x PRIMARY KEY) WITHOUT ROWID;")));
        } else if (kind == QLatin1String("another program's table")) {
            QVERIFY(fixture::rawExec(path, QStringLiteral("CREATE TABLE pupils (name, age);")));
        } else if (kind == QLatin1String("question table without Number")) {
            // The table and its other fields have the right names and types, so the refusal must
            // come from the one field that is left out.
            QVERIFY(fixture::rawExec(
                path, QStringLiteral("CREATE TABLE Question (Qid INTEGER PRIMARY KEY "
                                     "AUTOINCREMENT, Text VARCHAR(255), SecForAnsw INTEGER, "
                                     "Pict BLOB);")));
        } else if (kind == QLatin1String("pipe")) {
            // Opening a pipe for reading waits until something opens it for writing. The table
            // must therefore refuse it by its kind of file, or this row would hang.
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0666), 0);
        }
        Table questions;
        questions.SetDatabaseName(folder);
        questions.SetTableName(kQuestions);
        const QString error = errorOf([&] { questions.open(); });
        // The message must say where the trouble is. For a missing folder the folder's name is
        // enough; in the other rows the file has to be named too, in whichever letter case.
        QVERIFY2(error.contains(QStringLiteral("D")), qPrintable(error));
        if (kind != QLatin1String("missing folder"))
            QVERIFY2(error.contains(QStringLiteral("Question.db"), Qt::CaseInsensitive),
                     qPrintable(error));
        // A failed opening must leave the object as it was before: inactive and without a state of
        // editing or browsing.
        QVERIFY(!questions.isActive());
        QCOMPARE(questions.state(), TableState::Inactive);
    }

    void readOnlyTableOpensForReading_data() {
        QTest::addColumn<bool>("folderReadOnly");
        QTest::newRow("read-only folder") << true;
        QTest::newRow("read-only file") << false;
    }
    void readOnlyTableOpensForReading() {
        EKZ_NEEDS_PERMISSIONS();
        QFETCH(bool, folderReadOnly);
        {
            // The block destroys the table and so closes the file before the index is dropped and
            // the permissions change.
            Table questions;
            fillQuestions(questions);
        }
        // Without its private index too: a read-only table is read as it is.
        QVERIFY(fixture::rawExec(file(QStringLiteral("Question.db")),
                                 QStringLiteral("DROP INDEX \"~Number\"")));
        // One row locks the folder, where SQLite would have to create its journal beside the file,
        // and the other locks the file itself. Either is enough to make writing impossible.
        const QString locked = folderReadOnly ? folder_ : file(QStringLiteral("Question.db"));
        const auto permissions = QFile::permissions(locked);
        // Clears the four write flags and leaves the reading ones, so the file can still be
        // opened.
        QFile::setPermissions(locked, permissions & ~(QFile::WriteOwner | QFile::WriteUser |
                                                      QFile::WriteGroup | QFile::WriteOther));
        Table questions;
        fixture::openTable(questions, folder_, kQuestions);
        QCOMPARE(questions.recordCount(), 5);
        QCOMPARE(questions.fieldByName(QStringLiteral("Text")).asString(), QStringLiteral("a"));
        QVERIFY(!questions.canModify());
        // Editing, inserting and removing must each fail when asked for, not later at the post,
        // and the table must still be browsing after all three attempts.
        QVERIFY(!errorOf([&] { questions.edit(); }).isEmpty());
        QVERIFY(!errorOf([&] { questions.insert(); }).isEmpty());
        QVERIFY(!errorOf([&] { questions.remove(); }).isEmpty());
        QCOMPARE(questions.state(), TableState::Browse);
        // Filtering by Number has to work although the private index on that field was dropped
        // above.
        questions.SetFilter(QStringLiteral("Number = 3"));
        questions.SetFiltered(true);
        QCOMPARE(questions.recordCount(), 2);
        // Gives the write permission back, without which the files of the folder could not be
        // deleted at cleanup.
        QFile::setPermissions(locked, permissions);
    }

    void filterSelectsRecords_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("equal") << QStringLiteral("Number = 3") << list("c,d");
        QTest::newRow("lower-case field, no blanks") << QStringLiteral("number=3") << list("c,d");
        // An empty expected list means that the filter hides all records, for which the record
        // number has to be 0.
        QTest::newRow("no match") << QStringLiteral("NUMBER = 4") << list("");
        QTest::newRow("at least") << QStringLiteral("Number >=3") << list("c,d,it's");
        QTest::newRow("not equal") << QStringLiteral("Number <> 3") << list("a,b,it's");
        QTest::newRow("or") << QStringLiteral("Number < 2 or Number > 4") << list("a,it's");
        QTest::newRow("and, text") << QStringLiteral("Number = 3 AND Text = 'd'") << list("d");
        QTest::newRow("brackets") << QStringLiteral("(Number = 1 or Number = 2) and Text <> 'a'")
                                  << list("b");
        QTest::newRow("doubled quote") << QStringLiteral("Text = 'it''s'") << list("it's");
        QTest::newRow("double quotes") << QStringLiteral("Text = \"c\"") << list("c");
        QTest::newRow("negative") << QStringLiteral("Number >= -1 and Number <= 1") << list("a");
        // The doubled quotes make this one text, x' or '1'='1, which no question has. If it were
        // put into the SQL as it stands, the condition would hold for all five records.
        QTest::newRow("text stays a value")
            << QStringLiteral("Text = 'x'' or ''1''=''1'") << list("");
        // A blank filter that is switched on hides nothing, so all five records are expected.
        QTest::newRow("blank filter") << QStringLiteral("  ") << list("a,b,c,d,it's");
    }
    void filterSelectsRecords() {
        QFETCH(QString, filter);
        QFETCH(QStringList, texts);
        Table questions;
        fillQuestions(questions);
        // Starting from the last record makes the check of the record number below tell something:
        // it gives 1 just because switching the filter on goes back to the first visible record.
        questions.last();
        questions.SetFilter(filter);
        questions.SetFiltered(true);
        QCOMPARE(questions.recordCount(), int(texts.size()));
        QCOMPARE(questions.recordNumber(), texts.isEmpty() ? 0 : 1);
        QCOMPARE(fixture::column(questions, QStringLiteral("Text")), texts);
    }

    void resultFilterByScore() {
        Table results;
        fixture::openTable(results, folder_, kResults);
        for (int ball : {3, 5, 7, -2}) fixture::addResult(results, QStringLiteral("Аноним"), ball);
        results.SetFilter(QStringLiteral("Ball >=5"));
        results.SetFiltered(true);
        QCOMPARE(fixture::column(results, QStringLiteral("Ball")), (list("5,7")));
        // The filter is already in force, so the new text takes effect at once. The operator and
        // the minus stand together, and the value -2 itself is included, so all four results are
        // visible.
        results.SetFilter(QStringLiteral("Ball >=-2"));
        QCOMPARE(results.recordCount(), 4);
    }

    // One pass in the table's order under its filter, the record being edited as edited, and
    // the current record left where it was.
    void aPassVisitsTheVisibleRecordsInOrder() {
        Table results;
        fixture::openTable(results, folder_, kResults);
        for (const auto& [name, ball] :
             {std::pair{"Яков", 9}, {"Анна", 5}, {"ёж", 7}, {"Борис", 2}})
            fixture::addResult(results, QString::fromUtf8(name), ball);
        // By name the order is Анна 5, Борис 2, ёж 7, Яков 9. The filter drops Борис, so Яков is
        // the third visible record and the one that last() makes current.
        results.SetIndexName(QStringLiteral("Nam"));
        results.SetFilter(QStringLiteral("Ball >=5"));
        results.SetFiltered(true);
        results.last();
        results.edit();
        // The 8 is in the edited record but not posted, while the file still holds 9. The pass has
        // to report 8.
        results.fieldByName(QStringLiteral("Ball")).setAsInteger(8);
        QStringList seen;
        // The values reach the callback in the order in which the field indexes are given, here
        // the name first and the score second.
        results.forEachVisible({results.fieldIndex(QStringLiteral("Name")),
                                results.fieldIndex(QStringLiteral("Ball"))},
                               [&](const std::vector<QVariant>& values) {
                                   seen << values[0].toString() + QLatin1Char(' ') +
                                               values[1].toString();
                               });
        QCOMPARE(seen, (QStringList{"Анна 5", "ёж 7", "Яков 8"}));
        // The pass neither posts nor drops the change and does not move: the table is still
        // editing its third record.
        QCOMPARE(results.state(), TableState::Edit);
        QCOMPARE(results.recordNumber(), 3);
    }

    void invalidFilterKeepsOldOne_data() {
        QTest::addColumn<QString>("filter");
        for (const char* text :
             {"Number =", "Number = abc", "Number ~ 3", "Numbr = 3", "Number = 3 and",
              "(Number = 3", "Number = 3)", "Number = '3", "= 3", "Ball >=5x",
              "Number = 99999999999999999999", "Number = 3 or or Number = 1"})
            QTest::newRow(text) << QString::fromLatin1(text);
        // The 500 opening brackets must end in an ordinary error. A parser that calls itself for
        // each bracket needs a limit on the depth to stay within the stack.
        QTest::newRow("deep brackets")
            << QString(500, QLatin1Char('(')) + QStringLiteral("Number = 3");
    }
    void invalidFilterKeepsOldOne() {
        QFETCH(QString, filter);
        Table questions;
        fillQuestions(questions);
        questions.SetFilter(QStringLiteral("Number = 3"));
        questions.SetFiltered(true);
        // Moves to the second of the two visible records, so that a filter applied by mistake
        // would show itself by a record number of 1.
        questions.next();
        const QString error = errorOf([&] { questions.SetFilter(filter); });
        // Looks for the first 40 characters alone, so that a message may shorten a long filter.
        // The row with the brackets is 510 characters long.
        QVERIFY2(error.contains(filter.left(40)), qPrintable(error));
        QCOMPARE(questions.Filter(), QStringLiteral("Number = 3"));
        QCOMPARE(questions.recordCount(), 2);
        QCOMPARE(questions.recordNumber(), 2);
    }

    void filterFlagMakesFirstRecordCurrent() {
        Table questions;
        fillQuestions(questions);
        // With the flag off, the filter text is just kept, so neither the count nor the fourth
        // record as the current one may change.
        questions.setRecordNumber(4);
        questions.SetFilter(QStringLiteral("Number = 3"));  // not in force yet
        QCOMPARE(questions.recordCount(), 5);
        QCOMPARE(questions.recordNumber(), 4);
        questions.SetFiltered(true);
        QCOMPARE(questions.recordCount(), 2);
        QCOMPARE(questions.fieldByName(QStringLiteral("Text")).asString(), QStringLiteral("c"));
        questions.next();
        // Replacing the text of a filter in force goes to the first visible record too: from "d",
        // the second with Number 3, to "b", the first with Number 2 or more.
        questions.SetFilter(QStringLiteral("Number >= 2"));
        QCOMPARE(questions.fieldByName(QStringLiteral("Text")).asString(), QStringLiteral("b"));
        questions.next();
        // Switching the filter off also ends on the first record, not on the one that was current
        // under the filter.
        questions.SetFiltered(false);
        QCOMPARE(questions.recordCount(), 5);
        QCOMPARE(questions.recordNumber(), 1);
    }

    void recordNumberOutOfRangeChangesNothing_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<int>("expected");
        QTest::newRow("zero") << 0 << 2;
        QTest::newRow("negative") << -1 << 2;
        QTest::newRow("one past the count") << 6 << 2;
        QTest::newRow("the current one") << 2 << 2;
        QTest::newRow("the last") << 5 << 5;
        QTest::newRow("the first") << 1 << 1;
    }
    // Numbers outside 1 to 5 are ignored without an error. The case starts at record 2, so an
    // expected number of 2 stands for no move at all.
    void recordNumberOutOfRangeChangesNothing() {
        QFETCH(int, number);
        QFETCH(int, expected);
        Table questions;
        fillQuestions(questions);
        questions.setRecordNumber(2);
        // Created after the move to record 2, so it counts just the signals of the call under
        // test.
        QSignalSpy moves(&questions, &Table::recordChanged);
        questions.setRecordNumber(number);
        QCOMPARE(questions.recordNumber(), expected);
        // Asking for the record that is already current counts as no move, so it sends no signal
        // either. The rows that end on record 5 or 1 send one.
        QCOMPARE(moves.count(), expected == 2 ? 0 : 1);
    }

    void scanVisitsEveryRecord() {
        Table questions;
        fixture::openTable(questions, folder_, kQuestions);
        // An empty table is at both ends at once and has the record number 0, so a loop that runs
        // until eof does not start.
        QVERIFY(questions.bof() && questions.eof());
        QCOMPARE(questions.recordNumber(), 0);
        fillQuestions(questions);
        QCOMPARE(fixture::column(questions, QStringLiteral("Number")), (list("1,2,3,3,5")));
        QCOMPARE(questions.recordNumber(), 5);  // Next at the last record keeps it current
        questions.prior();
        // Being at the end is a state that a step back clears; otherwise a loop resumed from here
        // would stop at once.
        QVERIFY(!questions.eof());
        questions.first();
        QVERIFY(questions.bof());
        // A step back at the first record leaves it current, just as a step on at the last one
        // does.
        questions.prior();
        QCOMPARE(questions.recordNumber(), 1);
        questions.last();
        QVERIFY(questions.eof());
        QCOMPARE(questions.fieldByName(QStringLiteral("Text")).asString(), QStringLiteral("it's"));
    }

    // Another program may store any kind of value in an integer column: a scan reads each as it
    // stands, before and after the first one that is not a whole number.
    void scanReadsEveryKindOfStoredNumber() {
        const QString path = file(QStringLiteral("user.db"));
        // Fills 300 records in one statement. The score is the record's number, but records 5, 10,
        // 15 and so on get NULL and record 201 gets 2.5, which SQLite keeps as a real number
        // although the column is declared INTEGER.
        QVERIFY(fixture::rawExec(
            path, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                 "WHERE i < 300) INSERT INTO user (Name, Ball) SELECT 'Имя', "
                                 "CASE WHEN i % 5 = 0 THEN NULL WHEN i = 200 THEN 'много' "
                                 "WHEN i = 201 THEN 2.5 ELSE i END FROM n")));
        // Turns NULL into an empty text, since that is what asString gives for a field without a
        // value.
        const QStringList expected = fixture::rawQuery(
            path, QStringLiteral("SELECT ifnull(Ball, '') FROM user ORDER BY ID"));
        Table results;
        fixture::openTable(results, folder_, kResults);
        QStringList texts;
        QList<int> numbers;
        for (results.first(); !results.eof(); results.next()) {
            numbers << results.fieldByName(QStringLiteral("Ball")).asInteger();
            texts << results.fieldByName(QStringLiteral("Ball")).asString();
        }
        QCOMPARE(texts, expected);
        QCOMPARE(numbers.size(), 300);
        // Each pair is a record number, counted from 1, and the whole number to be read there.
        // Records 5, 200 and 300 are NULL and read as 0, while 202 and 299 come after the
        // fractional value and must still be right.
        for (const auto& [record, number] :
             {std::pair{1, 1}, {5, 0}, {199, 199}, {200, 0}, {202, 202}, {299, 299}, {300, 0}})
            QCOMPARE(numbers[record - 1], number);
        // A jump to a single record must tell NULL apart from a stored 0, which asInteger cannot
        // show. 205 is a multiple of 5 and so has no value.
        results.setRecordNumber(205);
        QVERIFY(results.fieldByName(QStringLiteral("Ball")).isNull());
    }

    void reopenKeepsFilterIndexAndLink() {
        Table questions;
        fillQuestions(questions);
        Table answers(kAnswers);
        answers.SetDatabaseName(folder_);
        answers.open();
        fixture::addAnswer(answers, 1, QStringLiteral("a1"));
        fixture::addAnswer(answers, 2, QStringLiteral("b1"));
        // The index, the master link and the filter are set once here and not again after the
        // tables are reopened, so what is checked below must have outlasted the closing.
        answers.SetIndexName(QStringLiteral("Qid"));
        answers.SetMasterSource(&questions, QStringLiteral("QId"));
        questions.SetFilter(QStringLiteral("Number = 2"));
        questions.SetFiltered(true);
        questions.close();
        answers.close();
        // The master is opened before its detail, so its filtered record, question 2, is there
        // when the answers are read.
        questions.open();
        answers.open();
        QCOMPARE(questions.recordCount(), 1);
        QCOMPARE(fixture::column(answers, QStringLiteral("Text")), list("b1"));
        QCOMPARE(answers.IndexName(), QStringLiteral("Qid"));

        Table results(kResults);
        results.SetDatabaseName(folder_);
        results.open();
        // Added as 7, 3, 5 and read back as 3, 5, 7, so the order by score is in force again after
        // the reopening.
        for (int ball : {7, 3, 5}) fixture::addResult(results, QStringLiteral("Аноним"), ball);
        results.SetIndexName(QStringLiteral("Bal"));
        results.close();
        results.open();
        QCOMPARE(fixture::column(results, QStringLiteral("Ball")), (list("3,5,7")));
    }

    // A jump far from the records read finds its record by its key when the keys have no gaps,
    // else by counting from the nearer end; a walk goes on from it as from any record.
    void farJumpsAgreeWithWalk_data() {
        QTest::addColumn<QString>("index");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("deleted");
        QTest::newRow("key order") << ""
                                   << "" << 0;
        QTest::newRow("key order with a gap") << ""
                                              << "" << 40;
        QTest::newRow("key order, filtered") << ""
                                             << "Ball >=3" << 0;
        QTest::newRow("by name") << "Nam"
                                 << "" << 0;
        QTest::newRow("by score, filtered") << "Bal"
                                            << "Ball >=3" << 0;
    }
    // Walks through the table once to get the expected names and then compares jumps with that
    // walk. The rows differ in what a jump can use: keys without gaps, keys with one gap, a
    // filter, or an order that is not the key's.
    void farJumpsAgreeWithWalk() {
        QFETCH(QString, index);
        QFETCH(QString, filter);
        QFETCH(int, deleted);
        Table results;
        fixture::openTable(results, folder_, kResults);
        results.close();
        // The names run from n299 down to n000, so the order by name is the key order turned
        // round. The scores repeat 0 to 6, so the order by score is full of ties that the key has
        // to settle.
        QVERIFY(fixture::rawExec(
            file(QStringLiteral("user.db")),
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                           "WHERE i < 300) INSERT INTO user (Name, DT, Ball) SELECT "
                           "printf('n%03d', 300 - i), '2024-05-01 10:00:00', i % 7 FROM n")));
        results.SetIndexName(index);
        results.SetFilter(filter);
        results.SetFiltered(!filter.isEmpty());
        results.open();
        if (deleted) {
            // Removing the 40th record leaves a gap among the keys. From there on a record's
            // number is no longer equal to its key, and a jump that took it as the key would be
            // one record off.
            results.setRecordNumber(deleted);
            results.remove();
        }
        const QStringList walked = fixture::column(results, QStringLiteral("Name"));
        const int count = int(walked.size());
        const auto name = [&results] {
            return results.fieldByName(QStringLiteral("Name")).asString();
        };
        // Takes the end, the middle, the start and places near them. With 300 records these are
        // 300, 157, 2, 299, 100 and 1.
        for (int number : {count, count / 2 + 7, 2, count - 1, count / 3, 1}) {
            results.refresh();  // forgets the keys read but the current one's
            results.setRecordNumber(number);
            QCOMPARE(results.recordNumber(), number);
            QCOMPARE(name(), walked[number - 1]);
            results.next();
            // Record n is walked[n - 1], so the next one is walked[n]. At the last record a step
            // on changes nothing, hence the limit of count - 1.
            QCOMPARE(name(), walked[std::min(number, count - 1)]);
            for (int step = 0; step < 3; ++step) results.prior();
            // Three steps back from the place reached above, held at the first record. After the
            // jump to 2 the walk is at subscript 2, and three steps back would lead to -1.
            QCOMPARE(name(), walked[std::max(std::min(number, count - 1) - 3, 0)]);
        }
    }

    void detailFollowsMaster() {
        Table questions;
        fillQuestions(questions);
        Table answers;
        fixture::openTable(answers, folder_, kAnswers);
        fixture::addAnswer(answers, 1, QStringLiteral("a1"));
        fixture::addAnswer(answers, 2, QStringLiteral("b1"));
        // The answers of question 1 are not added one after another, so the detail has to pick
        // them out by their Qid and keep them in key order.
        fixture::addAnswer(answers, 1, QStringLiteral("a2"));
        fixture::addAnswer(answers, 1, QStringLiteral("a3"));
        answers.SetIndexName(QStringLiteral("Qid"));
        answers.SetMasterSource(&questions, QStringLiteral("QId"));
        QCOMPARE(answers.recordCount(), 3);
        QCOMPARE(fixture::column(answers, QStringLiteral("Text")), (list("a1,a2,a3")));
        // Moving the master changes the records of the detail without a call on the detail, which
        // starts at the first record of its new set.
        questions.next();
        QCOMPARE(answers.recordNumber(), 1);
        QCOMPARE(fixture::column(answers, QStringLiteral("Text")), list("b1"));
        // The detail is put at its end first, and a jump of the master must still bring it back to
        // record 1.
        answers.last();
        questions.setRecordNumber(1);
        QCOMPARE(answers.recordNumber(), 1);
        QCOMPARE(answers.recordCount(), 3);
        questions.SetFilter(QStringLiteral("Number = 3"));
        questions.SetFiltered(true);
        // The filter makes question "c" with the key 3 current in the master. No answer belongs to
        // it, so the detail follows to an empty set.
        QCOMPARE(answers.recordCount(), 0);
    }

    // A scan with the controls disabled tells neither the controls nor the details of the
    // records it passes; enabling them tells the record it ended on once, and the details
    // follow only when that is another record than the scan started on.
    void scanWithControlsDisabled_data() {
        QTest::addColumn<int>("endsOn");
        QTest::addColumn<QStringList>("answersAfter");
        QTest::addColumn<int>("answerAfter");
        QTest::newRow("ends on another record") << 2 << list("b1") << 1;
        QTest::newRow("ends where it started") << 1 << list("a1,a2,a3") << 3;
    }
    void scanWithControlsDisabled() {
        QFETCH(int, endsOn);
        QFETCH(QStringList, answersAfter);
        QFETCH(int, answerAfter);
        Table questions;
        fillQuestions(questions);
        Table answers;
        fixture::openTable(answers, folder_, kAnswers);
        for (const auto& [question, text] : {std::pair{1, "a1"}, {2, "b1"}, {1, "a2"}, {1, "a3"}})
            fixture::addAnswer(answers, question, QString::fromLatin1(text));
        answers.SetIndexName(QStringLiteral("Qid"));
        answers.SetMasterSource(&questions, QStringLiteral("QId"));
        // Puts the detail on record 3. It keeps this place if the details are not read anew, which
        // is how the two rows are told apart at the end.
        answers.last();
        // Both spies start after the link and the moves above, so their counts belong to the scan
        // alone.
        QSignalSpy moves(&questions, &Table::recordChanged);
        QSignalSpy followed(&answers, &Table::dataSetChanged);

        questions.disableControls();
        // The second call must be matched by a second enableControls: calls nest, and the signals
        // stay held back until the last of them is undone.
        questions.disableControls();
        // The body is empty because the moves are the point: five records are passed while nothing
        // may be told.
        for (questions.first(); !questions.eof(); questions.next()) {
        }
        questions.setRecordNumber(endsOn);
        // Undoes just one of the two calls, so the master has moved to its new record while the
        // signals are still held and the detail still stands on its third record.
        questions.enableControls();
        QCOMPARE(moves.count(), 0);
        QCOMPARE(followed.count(), 0);
        QCOMPARE(answers.recordNumber(), 3);
        questions.enableControls();

        QVERIFY(!questions.controlsDisabled());
        QCOMPARE(moves.count(), 1);
        // The master tells its record in both rows, but the detail is read again only when the
        // scan ended on another record. Ending on record 1, where it started, leaves the detail's
        // place alone.
        QCOMPARE(followed.count(), endsOn == 1 ? 0 : 1);
        QCOMPARE(answers.recordNumber(), answerAfter);
        QCOMPARE(fixture::column(answers, QStringLiteral("Text")), answersAfter);
    }

    // A detail opened while its master is being placed reads the details of the master's
    // record; enabling the master's controls keeps the detail where the work left it.
    void detailOpenedDuringScanKeepsItsPlace() {
        Table questions;
        fillQuestions(questions);
        {
            // Adds the answers through a table without a link and closes it with the block. The
            // table under test is first opened within the work below.
            Table answers;
            fixture::openTable(answers, folder_, kAnswers);
            for (const auto& [question, text] : {std::pair{1, "a1"}, {2, "b1"}, {2, "b2"}})
                fixture::addAnswer(answers, question, QString::fromLatin1(text));
        }
        Table answers(kAnswers);
        answers.SetDatabaseName(folder_);
        answers.SetIndexName(QStringLiteral("Qid"));
        answers.SetMasterSource(&questions, QStringLiteral("QId"));
        store::withControlsDisabled(questions, [&] {
            // The master's move is not told while its controls are disabled, so the detail must
            // look at the master's record itself when it opens. It then finds "b1" and "b2" and
            // steps to the second.
            questions.setRecordNumber(2);
            answers.open();
            answers.next();
        });
        // Enabling the master's controls must not read the detail again, which would put it back
        // on "b1".
        QCOMPARE(answers.recordNumber(), 2);
        QCOMPARE(answers.fieldByName(QStringLiteral("Text")).asString(), QStringLiteral("b2"));
        // An ordinary move afterwards is followed as usual, so the link was not lost by the
        // opening during the work.
        questions.first();
        QCOMPARE(fixture::column(answers, QStringLiteral("Text")), list("a1"));
    }

    // A file whose records are damaged fails at its opening, also when the controls are
    // disabled and no work reads before they are enabled again; the table is left closed.
    void damagedRecordsFailAtOpening_data() {
        QTest::addColumn<bool>("controlsDisabled");
        QTest::newRow("controls enabled") << false;
        QTest::newRow("controls disabled") << true;
    }
    void damagedRecordsFailAtOpening() {
        QFETCH(bool, controlsDisabled);
        {
            Table questions;
            fillQuestions(questions);
        }
        const QString path = file(QStringLiteral("Question.db"));
        // Finds the page where the records of the table begin. SQLite counts pages from 1.
        const int root =
            fixture::rawQuery(path, QStringLiteral("SELECT rootpage FROM sqlite_schema "
                                                   "WHERE type = 'table'"))
                .value(0)
                .toInt();
        const int pageSize =
            fixture::rawQuery(path, QStringLiteral("PRAGMA page_size")).value(0).toInt();
        QFile damaged(path);
        // Page 1 holds the file header and the schema. Damaging it would test another failure, so
        // the root of the table must be a later page.
        QVERIFY(root > 1 && damaged.open(QIODevice::ReadWrite));
        // Page n starts at (n - 1) times the page size: with 4096 bytes, page 3 starts at byte
        // 8192.
        QVERIFY(damaged.seek(qint64(root - 1) * pageSize));
        // The first byte of such a page gives its kind, and 0xff is none that SQLite knows, so the
        // schema can be read but reading the records fails.
        damaged.write(QByteArray(pageSize, '\xff'));
        damaged.close();

        Table questions(kQuestions);
        questions.SetDatabaseName(folder_);
        QSignalSpy told(&questions, &Table::recordChanged);
        const QString error = errorOf([&] {
            // With the controls disabled the work opens the table and reads nothing more. The
            // damage must still come out as an error of the whole call and not stay hidden until
            // some later read.
            if (controlsDisabled)
                store::withControlsDisabled(questions, [&] { questions.open(); });
            else
                questions.open();
        });
        QVERIFY2(error.contains(QStringLiteral("повреждён")), qPrintable(error));
        QVERIFY(!questions.isActive());
        // The failure must not leave the controls disabled, or a later successful opening would
        // tell nothing.
        QVERIFY(!questions.controlsDisabled());
        // With the controls disabled, enabling them tells the state once. With them enabled, the
        // opening fails before anything is told.
        QCOMPARE(told.count(), controlsDisabled ? 1 : 0);
    }

    // Work that fails leaves the controls enabled again, and its error goes on to the caller.
    void failedWorkEnablesControlsAgain() {
        Table questions;
        fillQuestions(questions);
        const QString error = errorOf([&] {
            store::withControlsDisabled(questions, [&] {
                // The move before the error shows in the last check: the failed work is not
                // undone, and the table is still on record 2.
                questions.next();
                throw platform::EDatabaseError(QStringLiteral("сбой"));
            });
        });
        QCOMPARE(error, QStringLiteral("сбой"));
        QVERIFY(!questions.controlsDisabled());
        // The result of the work is handed on as the result of the call, so a value can be read
        // without a variable outside.
        QCOMPARE(store::withControlsDisabled(questions, [&] { return questions.recordNumber(); }),
                 2);
    }

    // Reads run together hold one lock of the file, for which another program's write waits;
    // the lock goes when the work ends, also when the work fails.
    void readTogetherGivesTheLockBack_data() {
        QTest::addColumn<bool>("workFails");
        QTest::newRow("work ends") << false;
        QTest::newRow("work fails") << true;
    }
    void readTogetherGivesTheLockBack() {
        QFETCH(bool, workFails);
        Table questions;
        fillQuestions(questions);
        // Writes through a connection of its own, as another program would, and returns whether
        // that worked. While a reader holds its lock on the file, the write cannot be completed.
        const auto written = [this] {
            return fixture::rawExec(file(QStringLiteral("Question.db")),
                                    QStringLiteral("UPDATE Question SET SecForAnsw = 7"));
        };
        // Starts as true, so the check that the write was refused also fails when the work never
        // ran.
        bool writtenDuringWork = true;
        const QString error = errorOf([&] {
            store::readTogether(questions, [&] {
                questions.SetFilter(QStringLiteral("Number = 3"));
                questions.SetFiltered(true);
                questions.first();
                // Tried after the filter and a move have read from the file, and with the work
                // still going on, which is when the lock must be held.
                writtenDuringWork = written();
                // Goes to the second and last record with Number 3, text "d". It is checked after
                // the work and so shows that moves made inside it stay in force.
                questions.setRecordNumber(questions.recordCount());
                if (workFails) throw platform::EDatabaseError(QStringLiteral("сбой"));
            });
        });
        QCOMPARE(error, workFails ? QStringLiteral("сбой") : QString());
        QVERIFY(!writtenDuringWork);
        QCOMPARE(questions.fieldByName(QStringLiteral("Text")).asString(), QStringLiteral("d"));
        // The same write now succeeds, in the row where the work threw as well.
        QVERIFY(written());
    }

    void detailInsertTakesMasterKey() {
        Table questions;
        fixture::openTable(questions, folder_, kQuestions);
        for (int i = 1; i <= 12; ++i)
            fixture::addQuestion(questions, i, QStringLiteral("q%1").arg(i));
        Table answers(kAnswers);
        answers.SetDatabaseName(folder_);
        answers.SetIndexName(QStringLiteral("Qid"));
        answers.SetMasterSource(&questions, QStringLiteral("QId"));
        answers.open();
        // This answer belongs to question 3. It makes the later count of 1 show that the detail
        // leaves out the answers of other questions.
        fixture::addAnswer(answers, 3, QStringLiteral("other"));
        questions.setRecordNumber(12);
        QCOMPARE(questions.fieldByName(QStringLiteral("Qid")).asInteger(), 12);
        answers.insert();
        // The key of the master's record is filled in as soon as the insert begins, before any
        // field is set and long before the post.
        QCOMPARE(answers.fieldByName(QStringLiteral("Qid")).asInteger(), 12);
        answers.fieldByName(QStringLiteral("Text")).setAsString(QStringLiteral("twelve"));
        answers.post();
        QCOMPARE(answers.recordCount(), 1);
        // Looks into the file past the table, since the detail's own count would also be right if
        // the link value were kept only in memory.
        QCOMPARE(fixture::rawQuery(file(QStringLiteral("Answer.db")),
                                   QStringLiteral("SELECT Qid FROM Answer WHERE Text = 'twelve'")),
                 list("12"));
        // A question being inserted has no key yet, so no variant belongs to it.
        questions.insert();
        QCOMPARE(answers.recordCount(), 0);
        questions.cancel();
        // Cancelling brings the master back to question 12, and the detail follows it to the
        // variant posted above.
        QCOMPARE(answers.recordCount(), 1);
    }

    void requiredFieldRefused_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("filled");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focused");
        QTest::newRow("question Number")
            << kQuestions << QStringLiteral("Text")
            << QStringLiteral("Field 'Number' must have a value") << QStringLiteral("Number");
        QTest::newRow("result Name")
            << kResults << QStringLiteral("Ball")
            << QStringLiteral("Field 'Name' must have a value") << QStringLiteral("Name");
        QTest::newRow("variant Text")
            << kAnswers << QStringLiteral("Value")
            << QStringLiteral("Field 'Text' must have a value") << QStringLiteral("Text");
        QTest::newRow("grade Ball")
            << kGrades << QStringLiteral("Text") << QStringLiteral("Field 'Ball' must have a value")
            << QStringLiteral("Ball");
    }
    // Leaves one required field empty and fills another one, so the record counts as changed and
    // the refusal concerns just the field named in the row.
    void requiredFieldRefused() {
        QFETCH(QString, fileName);
        QFETCH(QString, filled);
        QFETCH(QString, message);
        QFETCH(QString, focused);
        Table table;
        fixture::openTable(table, folder_, fileName);
        int beforePost = 0;
        table.BeforePost = [&] { ++beforePost; };
        // The signal carries the name of the field, so that a form can put the cursor there. It
        // must come once for a refused post.
        QSignalSpy focus(&table, &Table::focusField);
        table.insert();
        table.fieldByName(filled).setAsString(QStringLiteral("1"));
        table.fieldByName(focused).setAsString(QString());  // an empty text is an empty field
        QCOMPARE(errorOf([&] { table.post(); }), message);
        QCOMPARE(focus.count(), 1);
        QCOMPARE(focus.at(0).at(0).toString(), focused);
        // The check for required fields comes before the hook, so code in BeforePost does not run
        // for a record that is incomplete.
        QCOMPARE(beforePost, 0);
        // The record stays in the insert state with what was typed, so that the missing value can
        // be added. It goes away only with the cancel below.
        QCOMPARE(table.state(), TableState::Insert);
        table.cancel();
        QCOMPARE(table.recordCount(), 0);
    }

    void editOnEmptyTableInserts() {
        Table grades;
        fixture::openTable(grades, folder_, kGrades);
        int edits = 0;
        int inserts = 0;
        grades.BeforeEdit = [&] { ++edits; };
        grades.BeforeInsert = [&] { ++inserts; };
        // There is no record to edit, so the call begins an insert. Just the insert hook runs, and
        // code that waits for BeforeEdit is not called.
        grades.edit();
        QCOMPARE(grades.state(), TableState::Insert);
        QCOMPARE(inserts, 1);
        QCOMPARE(edits, 0);
        grades.cancel();
        // The empty record that the edit began was not written.
        QCOMPARE(grades.recordCount(), 0);
    }

    void abortInHookLeavesStateUnchanged_data() {
        QTest::addColumn<QString>("hook");
        QTest::newRow("before insert") << QStringLiteral("insert");
        QTest::newRow("before edit") << QStringLiteral("edit");
        QTest::newRow("before post") << QStringLiteral("post");
    }
    // Throws from one hook for each row. After all three, the checks at the end expect the same
    // place, the same records and the same contents of the file.
    void abortInHookLeavesStateUnchanged() {
        QFETCH(QString, hook);
        Table questions;
        fillQuestions(questions);
        questions.setRecordNumber(2);
        // platform::Abort throws platform::EAbort. That is the way for a hook to stop an
        // operation, and the exception goes on to the caller.
        const auto abort = [] { platform::Abort(); };
        if (hook == QLatin1String("insert")) {
            questions.BeforeInsert = abort;
            QVERIFY_THROWS_EXCEPTION(platform::EAbort, questions.insert());
            // The hook runs before the state changes, so nothing has to be undone: the table is
            // still browsing.
            QCOMPARE(questions.state(), TableState::Browse);
        } else if (hook == QLatin1String("edit")) {
            questions.BeforeEdit = abort;
            QVERIFY_THROWS_EXCEPTION(platform::EAbort, questions.edit());
            QCOMPARE(questions.state(), TableState::Browse);
        } else {
            questions.BeforePost = abort;
            questions.edit();
            questions.fieldByName(QStringLiteral("Text")).setAsString(QStringLiteral("changed"));
            QVERIFY_THROWS_EXCEPTION(platform::EAbort, questions.post());
            // An aborted post does not end the edit. The state and the typed text are kept, and
            // the change is dropped by the explicit cancel further down.
            QCOMPARE(questions.state(), TableState::Edit);
            QCOMPARE(questions.fieldByName(QStringLiteral("Text")).asString(),
                     QStringLiteral("changed"));
            questions.cancel();
        }
        QCOMPARE(questions.recordNumber(), 2);
        QCOMPARE(questions.recordCount(), 5);
        QCOMPARE(questions.fieldByName(QStringLiteral("Text")).asString(), QStringLiteral("b"));
        // group_concat gives a single row, so the expected list has one entry that holds all
        // texts, and not five entries.
        QCOMPARE(fixture::rawQuery(file(QStringLiteral("Question.db")),
                                   QStringLiteral("SELECT group_concat(Text) FROM Question")),
                 QStringList{QStringLiteral("a,b,c,d,it's")});
    }

    void postAssignsKeyAndKeepsRecordCurrent() {
        Table results(kResults);
        results.SetDatabaseName(folder_);
        results.SetIndexName(QStringLiteral("Nam"));
        results.open();
        const QStringList names = {QStringLiteral("Борис"), QStringLiteral("Анна"),
                                   QStringLiteral("Вера")};
        // The record numbers after each post in the order of names: Борис is alone at 1, Анна goes
        // before him to 1, and Вера comes after both at 3. The posted record stays current
        // wherever it lands.
        const QList<int> numbers = {1, 1, 3};
        for (int i = 0; i < names.size(); ++i) {
            fixture::addResult(results, names[i], i);
            QCOMPARE(results.state(), TableState::Browse);
            QCOMPARE(results.fieldByName(QStringLiteral("Name")).asString(), names[i]);
            // The keys follow the order of posting, not the order of names.
            QCOMPARE(results.fieldByName(QStringLiteral("ID")).asInteger(), i + 1);
            QCOMPARE(results.recordNumber(), numbers[i]);
        }
        // The key is assigned by the engine, so an attempt to give it a value for a new record
        // must fail.
        QVERIFY(!errorOf([&] {
                     results.insert();
                     results.fieldByName(QStringLiteral("ID")).setAsInteger(7);
                 }).isEmpty());
    }

    // Posts inside a transaction reach the file only with its commit, all of them, and are undone
    // together when it ends uncommitted; the table forgets the records it had read meanwhile.
    void transactionGroupsPosts_data() {
        QTest::addColumn<bool>("commit");
        QTest::newRow("committed") << true;
        QTest::newRow("left uncommitted") << false;
    }

    void transactionGroupsPosts() {
        QFETCH(bool, commit);
        Table questions(QStringLiteral("Question.db"));
        questions.SetDatabaseName(folder_);
        questions.open();
        const QString file = os::join(folder_, QStringLiteral("Question.db"));
        const QString count = QStringLiteral("SELECT count(*) FROM Question");
        {
            // The transaction begins here and ends with the block. If commit was not called by
            // then, its destructor undoes the posts.
            store::Transaction transaction(questions);
            fixture::addQuestion(questions, 1, QStringLiteral("a"));
            fixture::addQuestion(questions, 2, QStringLiteral("b"));
            QCOMPARE(questions.lastPostedKey(), 2);
            // Within the transaction the table sees its own posts, while the raw query below, on
            // another connection, still finds an empty table.
            QCOMPARE(questions.recordCount(), 2);
            QCOMPARE(fixture::rawQuery(file, count), QStringList{QStringLiteral("0")});
            if (commit) transaction.commit();
        }
        const QString stored = commit ? QStringLiteral("2") : QStringLiteral("0");
        QCOMPARE(fixture::rawQuery(file, count), QStringList{stored});
        // After the rollback the table must not go on showing the two records that it had read.
        // The count comes from the file again.
        QCOMPARE(questions.recordCount(), commit ? 2 : 0);
        // A post after the transaction is written by itself once more, so the file holds 3 records
        // in the committed row and 1 in the other.
        fixture::addQuestion(questions, 3, QStringLiteral("c"));
        QCOMPARE(fixture::rawQuery(file, count), QStringList{QString::number(stored.toInt() + 1)});
    }

    void movesSaveChangedAndDropUnchanged() {
        Table questions;
        fillQuestions(questions);
        questions.edit();
        questions.fieldByName(QStringLiteral("Text")).setAsString(QStringLiteral("changed"));
        // The step on posts the changed record first and then moves, so no separate call of post
        // is needed to keep the change.
        questions.next();
        QCOMPARE(questions.state(), TableState::Browse);
        // Here nothing is changed between edit and the move, so the edit is simply ended.
        questions.edit();
        questions.prior();
        QCOMPARE(questions.state(), TableState::Browse);
        QCOMPARE(fixture::column(questions, QStringLiteral("Text")), (list("changed,b,c,d,it's")));

        // An insert without any value is dropped by the move, so the count stays at 5 and the
        // missing Number raises no error.
        questions.insert();
        questions.first();
        QCOMPARE(questions.recordCount(), 5);
        questions.insert();
        questions.fieldByName(QStringLiteral("Number")).setAsInteger(9);
        // A jump saves in the same way as a step. The new record goes to the end of the key order,
        // so the third place still exists and is unmoved, and the count grows to 6.
        questions.setRecordNumber(3);
        QCOMPARE(questions.recordCount(), 6);
        QCOMPARE(questions.recordNumber(), 3);
        // A changed record that cannot be saved stops the move.
        questions.insert();
        questions.fieldByName(QStringLiteral("Text")).setAsString(QStringLiteral("no number"));
        QCOMPARE(errorOf([&] { questions.first(); }),
                 QStringLiteral("Field 'Number' must have a value"));
        // The error comes before the move, so the new record is still being inserted and its text
        // is not lost.
        QCOMPARE(questions.state(), TableState::Insert);
    }

    void closeDropsRecordBeingEdited() {
        Table questions;
        fillQuestions(questions);
        questions.edit();
        questions.fieldByName(QStringLiteral("Text")).setAsString(QStringLiteral("dropped"));
        // Closing differs from the moves above: it drops a changed record without posting it and
        // without an error.
        questions.close();
        QCOMPARE(questions.state(), TableState::Inactive);
        questions.open();
        QCOMPARE(questions.fieldByName(QStringLiteral("Text")).asString(), QStringLiteral("a"));
        // Outside of an edit or an insert a field cannot be written, so a forgotten call of edit
        // is an error and not a silent loss.
        QVERIFY(!errorOf([&] {
                     questions.fieldByName(QStringLiteral("Text")).setAsString(QStringLiteral("x"));
                 }).isEmpty());
    }

    void deleteRemovesCurrentRecord() {
        Table questions;
        fillQuestions(questions);
        questions.setRecordNumber(2);
        questions.remove();
        QCOMPARE(questions.recordCount(), 4);
        // The record after the removed one moves up into its place: "c" was the third and is now
        // the second.
        QCOMPARE(questions.recordNumber(), 2);
        QCOMPARE(questions.fieldByName(QStringLiteral("Text")).asString(), QStringLiteral("c"));
        questions.last();
        questions.remove();
        // When the last record is removed there is none to move up, so the one before it becomes
        // current.
        QCOMPARE(questions.fieldByName(QStringLiteral("Text")).asString(), QStringLiteral("d"));
        while (!questions.isEmpty()) questions.remove();
        // Removing from an empty table is an error, not a call without effect.
        QVERIFY(!errorOf([&] { questions.remove(); }).isEmpty());
        QCOMPARE(fixture::rawQuery(file(QStringLiteral("Question.db")),
                                   QStringLiteral("SELECT count(*) FROM Question")),
                 list("0"));
    }

    void locationOfOpenTable() {
        Table questions;
        fillQuestions(questions);
        // Setting the folder that the table already has is allowed while it is open. Another
        // folder is refused with a message that names the open file, and the old location stays.
        questions.SetDatabaseName(folder_);
        QVERIFY(errorOf([&] {
                    questions.SetDatabaseName(fixture::testFolder(QStringLiteral("U")));
                }).contains(QStringLiteral("Question.db")));
        QCOMPARE(questions.DatabaseName(), folder_);
        questions.open();  // opening an open table keeps its current record
        questions.setRecordNumber(3);
        questions.open();
        QCOMPARE(questions.recordNumber(), 3);
    }

    void storedValueForms() {
        Table results;
        fixture::openTable(results, folder_, kResults);
        results.insert();
        // Fifty letters are written to a field of 40, and the cut to 40 is checked in the file
        // further down.
        results.fieldByName(QStringLiteral("Name")).setAsString(QString(50, QChar(0x0416)));
        results.fieldByName(QStringLiteral("DT"))
            .setAsDateTime(QDateTime(QDate(2024, 5, 1), QTime(9, 5, 7)));
        // A field that was not set is null, and reads as 0 or as an empty text. isNull is needed
        // to tell that from a stored 0.
        QVERIFY(results.fieldByName(QStringLiteral("Ball")).isNull());
        QCOMPARE(results.fieldByName(QStringLiteral("Ball")).asInteger(), 0);
        QCOMPARE(results.fieldByName(QStringLiteral("Ball")).asString(), QString());
        // A text that merely begins with a number is refused and not cut to 5. The field keeps its
        // null, as the stored type shows after the post.
        QVERIFY(
            errorOf([&] {
                results.fieldByName(QStringLiteral("Ball")).setAsString(QStringLiteral("5 баллов"));
            }).contains(QStringLiteral("5 баллов")));
        results.post();
        // The raw query gives the columns of a row as one text with bars between them. The date is
        // stored as text to the second, with leading zeros.
        QCOMPARE(
            fixture::rawQuery(file(QStringLiteral("user.db")),
                              QStringLiteral("SELECT length(Name), DT, typeof(Ball) FROM user")),
            list("40|2024-05-01 09:05:07|null"));
        QCOMPARE(results.fieldByName(QStringLiteral("DT")).asDateTime(),
                 QDateTime(QDate(2024, 5, 1), QTime(9, 5, 7)));

        Table grades;
        fixture::openTable(grades, folder_, kGrades);
        grades.insert();
        grades.fieldByName(QStringLiteral("Ball")).setAsInteger(10);
        // The line break goes in as a single line feed and is stored as carriage return and line
        // feed, which is also how it reads back at once.
        grades.fieldByName(QStringLiteral("Text")).setAsString(QStringLiteral("Хорошо\nочень"));
        grades.post();
        QCOMPARE(grades.fieldByName(QStringLiteral("Text")).asString(),
                 QStringLiteral("Хорошо\r\nочень"));
        // Compares the stored text as hexadecimal digits, so the bytes of the line break count and
        // the answer is a plain 1 or 0.
        QCOMPARE(
            fixture::rawQuery(
                file(QStringLiteral("Verify.db")),
                QStringLiteral(
                    "SELECT hex(Text) = hex('Хорошо' || char(13, 10) || 'очень') FROM Verify")),
            list("1"));

        Table questions;
        fixture::openTable(questions, folder_, kQuestions);
        QImage picture(4, 3, QImage::Format_RGB32);
        picture.fill(Qt::red);
        const QByteArray value = store::graphicValue(picture);
        questions.insert();
        questions.fieldByName(QStringLiteral("Number")).setAsInteger(1);
        questions.fieldByName(QStringLiteral("Pict")).setAsBytes(value);
        questions.post();
        // The size is that of the whole stored value as graphicValue made it, not the number of
        // pixels or the size of the bitmap alone.
        QCOMPARE(questions.fieldByName(QStringLiteral("Pict")).pictureSize(), int(value.size()));
        QCOMPARE(questions.fieldByName(QStringLiteral("SecForAnsw")).asInteger(), 0);
        QCOMPARE(store::pictureOf(questions.fieldByName(QStringLiteral("Pict")).asBytes()).size(),
                 QSize(4, 3));
    }

    // A picture's size is read without the picture, with the walks once it was asked for and
    // in the next opening; a text that another program stored there counts its characters.
    void pictureSizesFollowTheRecords() {
        Table questions;
        fixture::openTable(questions, folder_, kQuestions);
        for (int number = 1; number <= 3; ++number) fixture::addQuestion(questions, number);
        // Record 1 gets 5000 bytes, record 2 keeps no picture, and record 3 gets a text of two
        // characters, which is four bytes in UTF-8. The expected sizes are therefore 5000, 0 and
        // 2.
        QVERIFY(fixture::rawExec(file(QStringLiteral("Question.db")),
                                 QStringLiteral("UPDATE Question SET Pict = zeroblob(5000) WHERE "
                                                "Number = 1; UPDATE Question SET Pict = 'ёж' "
                                                "WHERE Number = 3;")));
        // The records were changed behind the table's back, so it has to forget what it has read.
        questions.refresh();
        const auto sizes = [&] {
            QList<int> seen;
            for (questions.first(); !questions.eof(); questions.next())
                seen << questions.fieldByName(QStringLiteral("Pict")).pictureSize();
            return seen;
        };
        const QList<int> expected = {5000, 0, 2};
        QCOMPARE(sizes(), expected);
        // The same walk is made in a fresh opening, where the sizes must be right from the first
        // record on.
        questions.close();
        questions.open();
        QCOMPARE(sizes(), expected);
        questions.first();
        // Reading the picture itself after its size was read alone must give the whole value, and
        // the size must not change by it.
        QCOMPARE(questions.fieldByName(QStringLiteral("Pict")).asBytes().size(), 5000);
        QCOMPARE(questions.fieldByName(QStringLiteral("Pict")).pictureSize(), 5000);
    }

    // A string keeps the whole characters that fit its size: a surrogate pair counts as one
    // and is never halved, a letter keeps its accents.
    void stringsAreCutToWholeCharacters_data() {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("stored");
        const QString emoji = QStringLiteral("\U0001F600");
        const QString shortI = QStringLiteral("\u0438\u0306");  // и and a combining breve
        QTest::newRow("Cyrillic") << QString(50, QChar(0x0416)) << QString(40, QChar(0x0416));
        // One letter and 39 emoji are 40 characters but 79 UTF-16 units, so a limit that counted
        // QChar would cut this text although it fits.
        QTest::newRow("emoji that fit") << "a" + emoji.repeated(39) << "a" + emoji.repeated(39);
        QTest::newRow("emoji beyond") << "a" + emoji.repeated(40) << "a" + emoji.repeated(39);
        // The limit would fall between the letter и and its breve. Keeping the bare letter would
        // change it into another one, so both go and 39 letters remain.
        QTest::newRow("accent at the cut")
            << QString(39, QLatin1Char('a')) + shortI << QString(39, QLatin1Char('a'));
    }
    void stringsAreCutToWholeCharacters() {
        QFETCH(QString, written);
        QFETCH(QString, stored);
        Table results;
        fixture::openTable(results, folder_, kResults);
        results.insert();
        results.fieldByName(QStringLiteral("Name")).setAsString(written);
        results.post();
        // The text is read after a reopening, so it comes from the file and not from the record
        // just posted.
        results.close();
        results.open();
        QCOMPARE(results.fieldByName(QStringLiteral("Name")).asString(), stored);
    }

    void indexOrdersWithStableTies() {
        Table results;
        fixture::openTable(results, folder_, kResults);
        fixture::addResult(results, QStringLiteral("Вера"), 5);
        fixture::addResult(results, QStringLiteral("Анна"), 7);
        fixture::addResult(results, QStringLiteral("Вера"), 3);
        fixture::addResult(results, QStringLiteral("Анна"), 5);
        results.SetIndexName(QStringLiteral("Nam"));
        // The two records named Анна have the keys 2 and 4, the two named Вера 1 and 3. Within
        // equal names the smaller key comes first.
        QCOMPARE(joined(fixture::column(results, QStringLiteral("ID"))), QStringLiteral("2,4,1,3"));
        results.SetIndexName(QStringLiteral("DTA"));
        QCOMPARE(joined(fixture::column(results, QStringLiteral("ID"))), QStringLiteral("1,2,3,4"));
        results.setRecordNumber(2);
        // Record 2 in this order has the key 2 and the score 7. By score the order is 3, 5, 5, 7,
        // so the same record is now the fourth.
        results.SetIndexName(QStringLiteral("Bal"));  // the current record stays current
        QCOMPARE(results.fieldByName(QStringLiteral("ID")).asInteger(), 2);
        QCOMPARE(results.recordNumber(), 4);
        QCOMPARE(joined(fixture::column(results, QStringLiteral("ID"))), QStringLiteral("3,1,4,2"));
        results.SetIndexName(QString());
        QCOMPARE(joined(fixture::column(results, QStringLiteral("ID"))), QStringLiteral("1,2,3,4"));
    }

    // Names go by the Russian alphabet: letter case aside, Ё beside Е, equal names by the order
    // in which they were recorded. The file stays writable by a tool that knows no collation.
    void namesInRussianAlphabeticalOrder() {
        Table results;
        fixture::openTable(results, folder_, kResults);
        for (const char* name :
             {"Ёжиков", "Абрамов", "Борисов", "Ежов", "Яковлев", "анна", "ёлкин", "Анна", "Zorro"})
            fixture::addResult(results, QString::fromUtf8(name), 1);
        results.SetIndexName(QStringLiteral("Nam"));
        QCOMPARE(fixture::column(results, QStringLiteral("Name")),
                 list("Абрамов,анна,Анна,Борисов,Ёжиков,Ежов,ёлкин,Яковлев,Zorro"));
        // The second place belongs to "анна" with the key 6, recorded before "Анна" with the key
        // 8. A comparison that put capitals first would turn them round.
        results.setRecordNumber(1);
        results.next();
        QCOMPARE(results.fieldByName(QStringLiteral("ID")).asInteger(), 6);
        results.close();
        const QString path = file(QStringLiteral("user.db"));
        // The raw connection adds to a table that has an index on Name. This works because the
        // index is declared without a collation, so the tool need not know the one that the table
        // sorts by.
        QVERIFY(fixture::rawExec(path, QStringLiteral("INSERT INTO user (Name) VALUES ('ёж')")));
        QCOMPARE(fixture::rawQuery(path, QStringLiteral("PRAGMA integrity_check")), list("ok"));
        results.open();
        // "ёж" is the beginning of "Ёжиков" and so goes right before it, fifth in the list, after
        // the four names with А and Б.
        QCOMPARE(fixture::column(results, QStringLiteral("Name")).at(4), QStringLiteral("ёж"));
    }

    void duplicateGradeBoundSaysWhatTheUserDid() {
        Table grades;
        fixture::openTable(grades, folder_, kGrades);
        for (int round = 0; round < 2; ++round) {
            grades.insert();
            grades.fieldByName(QStringLiteral("Ball")).setAsInteger(10);
            // The first round posts the grade, the second leaves an equal one still being
            // inserted, so that its post can be checked on its own.
            if (round == 0) grades.post();
        }
        // The bound is the primary key, so the engine refuses the second 10. The user is to see a
        // sentence about grades and not the engine's own text, and the record stays open for
        // another bound.
        QCOMPARE(errorOf([&] { grades.post(); }), QStringLiteral("Оценка с границей 10 уже есть"));
        QCOMPARE(grades.state(), store::TableState::Insert);
    }

    // Enough results that the keys are read in several chunks, with empty values among the keys
    // of every order; the table must visit exactly what plain SQL orders.
    void largeTableMatchesPlainOrder_data() {
        QTest::addColumn<QString>("index");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("filter");
        // Pairs each index with what plain SQL must order by to give the same sequence. For names
        // that needs the collation, since the column is declared without one.
        for (const auto& [index, column] :
             {std::pair{"", "ID"}, std::pair{"Nam", "Name COLLATE ru_RU"}, std::pair{"DTA", "DT"},
              std::pair{"Bal", "Ball"}}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, all").arg(QLatin1String(column))))
                << QString::fromLatin1(index) << QString::fromLatin1(column) << QString();
            QTest::newRow(qPrintable(QStringLiteral("%1, filtered").arg(QLatin1String(column))))
                << QString::fromLatin1(index) << QString::fromLatin1(column)
                << QStringLiteral("Ball >=30");
        }
    }
    void largeTableMatchesPlainOrder() {
        QFETCH(QString, index);
        QFETCH(QString, column);
        QFETCH(QString, filter);
        const QString path = file(QStringLiteral("user.db"));
        // The 9000 records hold many equal names, dates and scores, so ties occur in each order
        // but the key's. DT is NULL in every 11th record and Ball in every 7th, which puts empty
        // values at the start of those orders.
        QVERIFY(fixture::rawExec(
            path, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                 "WHERE i < 9000) INSERT INTO user (Name, DT, Ball) SELECT "
                                 "CASE i % 6 WHEN 0 THEN 'Ёжиков' WHEN 1 THEN 'ежов' WHEN 2 THEN "
                                 "'Абрамов' WHEN 3 THEN 'анна' WHEN 4 THEN 'ёлкин' ELSE 'Ежов' END "
                                 "|| ' ' || (i * 37 % 100), CASE WHEN i % 11 = 0 THEN NULL ELSE "
                                 "'2024-01-01 00:00:' || (i * 13 % 60) END, CASE WHEN i % 7 = 0 "
                                 "THEN NULL ELSE i * 17 % 100 END FROM n")));
        const QString where = filter.isEmpty() ? QString() : QStringLiteral(" WHERE Ball >= 30");
        const QStringList expected = fixture::rawQuery(
            path, QStringLiteral("SELECT ID FROM user%1 ORDER BY %2, ID").arg(where, column));
        Table results(kResults);
        results.SetDatabaseName(folder_);
        results.SetIndexName(index);
        results.SetFilter(filter);
        // Switched on for the rows without a filter too, where the text is empty and all records
        // stay visible.
        results.SetFiltered(true);
        results.open();
        QCOMPARE(results.recordCount(), int(expected.size()));
        // Record n is expected[n - 1], so record size - 5 is at the subscript size - 6. This first
        // jump leads almost to the end before anything was walked.
        results.setRecordNumber(int(expected.size()) - 5);
        QCOMPARE(results.fieldByName(QStringLiteral("ID")).asString(),
                 expected[expected.size() - 6]);
        QCOMPARE(fixture::column(results, QStringLiteral("ID")), expected);
        // Reopened, the table has read only its first keys: the last record is a jump away.
        results.close();
        results.open();
        results.last();
        QCOMPARE(results.recordNumber(), int(expected.size()));
        QStringList backwards;
        // Collects the keys from the end to the start. The loop stops when a step back fails to
        // move, so the first record is included.
        for (; !results.bof(); results.prior())
            backwards.prepend(results.fieldByName(QStringLiteral("ID")).asString());
        QCOMPARE(backwards, expected);
        // A jump far from the records read so far, then walks away from it both ways.
        results.close();
        results.open();
        const int middle = int(expected.size()) / 2;
        results.setRecordNumber(middle);
        // Goes 700 records back from the middle, to record middle - 700 with the subscript middle
        // - 701. That is far enough to need more keys than those around the jump.
        for (int step = 0; step < 700; ++step) results.prior();
        QCOMPARE(results.recordNumber(), middle - 700);
        QCOMPARE(results.fieldByName(QStringLiteral("ID")).asString(), expected[middle - 701]);
        results.close();
        results.open();
        // Jumps again after a reopening, so this walk cannot use the keys that the walk back had
        // read.
        results.setRecordNumber(middle);
        for (int step = 0; step < 700; ++step) results.next();
        QCOMPARE(results.fieldByName(QStringLiteral("ID")).asString(), expected[middle + 699]);
        // valueAt counts rows from 0, unlike setRecordNumber, so the row and the subscript in
        // expected are the same number.
        QCOMPARE(results.valueAt(middle - 2, results.fieldIndex(QStringLiteral("ID"))).toString(),
                 expected[middle - 2]);
        // Another order keeps the record current, far down the new order too.
        results.setRecordNumber(4321);
        const QString current = results.fieldByName(QStringLiteral("ID")).asString();
        // Changes to an order other than the present one: from key order to the dates, and from an
        // index back to key order. The filter stays in force, hence the same condition in the SQL.
        results.SetIndexName(index.isEmpty() ? QStringLiteral("DTA") : QString());
        const QStringList reordered = fixture::rawQuery(
            path, QStringLiteral("SELECT ID FROM user%1 ORDER BY %2, ID")
                      .arg(where, index.isEmpty() ? QStringLiteral("DT") : QStringLiteral("ID")));
        QCOMPARE(results.fieldByName(QStringLiteral("ID")).asString(), current);
        QCOMPARE(results.recordNumber(), int(reordered.indexOf(current)) + 1);
        // The rows that a grid shows above the kept record.
        const int above = std::max(int(reordered.indexOf(current)) - 10, 0);
        QCOMPARE(results.valueAt(above, results.fieldIndex(QStringLiteral("ID"))).toString(),
                 reordered[above]);
        results.next();
        QCOMPARE(results.fieldByName(QStringLiteral("ID")).asString(),
                 reordered[reordered.indexOf(current) + 1]);
        // The first step back undoes the step on and the second goes one record before the kept
        // one, so the keys read around it must join up on both sides.
        results.prior();
        results.prior();
        QCOMPARE(results.fieldByName(QStringLiteral("ID")).asString(),
                 reordered[reordered.indexOf(current) - 1]);
        // A row near the top is read while the current record may be thousands of rows further
        // down.
        QCOMPARE(results.valueAt(9, results.fieldIndex(QStringLiteral("ID"))).toString(),
                 reordered[9]);
    }

    void privateIndexesStayPrivate() {
        const QString path = file(QStringLiteral("Question.db"));
        const QString indexes =
            QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'index'");
        // A new question file has this index besides those that the table tells of. It can be seen
        // in the schema but is neither listed nor accepted as an order.
        QCOMPARE(fixture::rawQuery(path, indexes), list("~Number"));
        Table questions;
        fixture::openTable(questions, folder_, kQuestions);
        QCOMPARE(questions.indexNames(), QStringList());
        QVERIFY(!errorOf([&] { questions.SetIndexName(QStringLiteral("~Number")); }).isEmpty());
    }

    void concurrentAppendsLoseNothing() {
        QProcess first;
        QProcess second;
        // Both processes are started before the first is waited for, so their writes to the same
        // file overlap.
        for (QProcess* process : {&first, &second})
            process->start(helper(), {folder_, QStringLiteral("500")});
        for (QProcess* process : {&first, &second}) {
            QVERIFY(process->waitForFinished(120000));
            QVERIFY2(process->exitCode() == 0, process->readAllStandardError().constData());
            // The helper prints one line for each record that it has added, so 500 lines mean that
            // none of its appends was given up.
            QCOMPARE(process->readAllStandardOutput().count('\n'), 500);
        }
        Table results;
        fixture::openTable(results, folder_, kResults);
        QCOMPARE(results.recordCount(), 1000);
        // 1000 different keys with 1000 as the greatest leave no room for a lost record, a
        // repeated key or a gap.
        QCOMPARE(fixture::rawQuery(file(QStringLiteral("user.db")),
                                   QStringLiteral("SELECT count(DISTINCT ID), max(ID) FROM user")),
                 list("1000|1000"));
    }

    void killedWriterLeavesSoundFile() {
        QProcess writer;
        writer.start(helper(), {folder_, QStringLiteral("1000")});
        QVERIFY(writer.waitForStarted());
        QByteArray acknowledged;
        // Waits for 200 lines, so that the kill falls in the middle of the work. The loop also
        // ends when the helper stays silent for 30 seconds, and the count is checked below.
        while (acknowledged.count('\n') < 200 && writer.waitForReadyRead(30000))
            acknowledged += writer.readAllStandardOutput();
        writer.kill();
        QVERIFY(writer.waitForFinished());
        // Takes the lines that were printed between the last reading and the kill. They are
        // promises too and must be found in the file.
        acknowledged += writer.readAllStandardOutput();
        const QList<QByteArray> ids = acknowledged.trimmed().split('\n');
        QVERIFY(ids.size() >= 200);
        // Fewer than 1000 lines show that the helper was stopped before it was done. Otherwise the
        // case would say nothing about a killed writer.
        QVERIFY(ids.size() < 1000);

        Table results;  // opening rolls back what the killed writer left half done
        fixture::openTable(results, folder_, kResults);
        const QString path = file(QStringLiteral("user.db"));
        QCOMPARE(fixture::rawQuery(path, QStringLiteral("PRAGMA integrity_check")), list("ok"));
        const QStringList stored = fixture::rawQuery(path, QStringLiteral("SELECT ID FROM user"));
        // A printed key means a record that is stored for good, so each of them must have
        // outlasted the kill.
        for (const QByteArray& id : ids) QVERIFY(stored.contains(QString::fromLatin1(id)));
        // One record more than was printed is allowed, since the kill may fall after a record was
        // stored and before its line was written.
        QVERIFY(results.recordCount() <= ids.size() + 1);
    }

    // One query over the visible records: the filter and the master link in force.
    void minimumAndMaximumOfField_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QVariant>("above");
        QTest::addColumn<QVariant>("minimum");
        QTest::addColumn<QVariant>("maximum");
        QTest::newRow("every record") << QString() << QVariant() << QVariant(1) << QVariant(5);
        // The bound itself does not count: above 3 there is just 5, although two records have the
        // number 3.
        QTest::newRow("above a value") << QString() << QVariant(3) << QVariant(5) << QVariant(5);
        QTest::newRow("nothing above") << QString() << QVariant(5) << QVariant() << QVariant();
        // The filter leaves 1 and 2, and the bound 1 leaves only 2, so both ends are the same
        // value.
        QTest::newRow("filtered") << QStringLiteral("Number < 3") << QVariant(1) << QVariant(2)
                                  << QVariant(2);
        QTest::newRow("filter that hides all")
            << QStringLiteral("Number > 9") << QVariant() << QVariant() << QVariant();
    }
    void minimumAndMaximumOfField() {
        QFETCH(QString, filter);
        QFETCH(QVariant, above);
        QFETCH(QVariant, minimum);
        QFETCH(QVariant, maximum);
        Table questions;
        fillQuestions(questions);
        questions.SetFilter(filter);
        questions.SetFiltered(!filter.isEmpty());
        questions.setRecordNumber(2);
        // Read back instead of taken as 2, because under the filter that hides all records the
        // number is 0.
        const int current = questions.recordNumber();

        const QVariant smallest = questions.minimumValue(QStringLiteral("number"), above);
        const QVariant largest = questions.maximumValue(QStringLiteral("Number"), above);

        // No matching record gives a null value and not a 0, which could be mistaken for a number.
        // The values are compared only where one is expected.
        QCOMPARE(smallest.isNull(), minimum.isNull());
        QCOMPARE(largest.isNull(), maximum.isNull());
        if (!minimum.isNull()) QCOMPARE(smallest.toInt(), minimum.toInt());
        if (!maximum.isNull()) QCOMPARE(largest.toInt(), maximum.toInt());
        // The question is answered without moving, so a form can ask it while a record is shown.
        QCOMPARE(questions.recordNumber(), current);
    }

    void aggregateFollowsMasterRecord() {
        Table questions;
        fillQuestions(questions);
        Table answers;
        // Index and link are set before the opening, so they cannot be checked until the file is
        // open.
        answers.SetIndexName(QStringLiteral("Qid"));
        answers.SetMasterSource(&questions, QStringLiteral("Qid"));
        fixture::openTable(answers, folder_, kAnswers);
        for (const auto& [qid, value] : {std::pair{1, 4}, {1, -2}, {2, 9}})
            fixture::addAnswer(answers, qid, QStringLiteral("x"), value);
        questions.first();
        // Question 1 has the values 4 and -2. The 9 belongs to question 2 and must not show until
        // the master moves there.
        QCOMPARE(answers.maximumValue(QStringLiteral("Value")).toInt(), 4);
        QCOMPARE(answers.minimumValue(QStringLiteral("Value")).toInt(), -2);
        questions.next();
        QCOMPARE(answers.minimumValue(QStringLiteral("Value")).toInt(), 9);
    }

    // Another program may store numbers beyond 32 bits: each reads as the nearest 32-bit one,
    // both in a walk through the records and at a jump to one.
    void integerBeyond32BitsReadsAsNearest() {
        const QString path = file(QStringLiteral("user.db"));
        // Keeping just the low 32 bits would give 3 for 1099511627779, 1 for 4294967297 and 0 for
        // -1099511627776, all of them plausible scores. 1e300 does not fit 64 bits either and
        // stays a real number.
        QVERIFY(fixture::rawExec(path, QStringLiteral("INSERT INTO user (Name, Ball) VALUES "
                                                      "('a', 1099511627779), ('b', 4294967297), "
                                                      "('c', -1099511627776), ('d', 2147483647), "
                                                      "('e', 1e300), ('f', -2.5e12)")));
        const QList<int> nearest = {2147483647, 2147483647, -2147483648,
                                    2147483647, 2147483647, -2147483648};
        Table results;
        fixture::openTable(results, folder_, kResults);
        QList<int> walked;
        for (results.first(); !results.eof(); results.next())
            walked << results.fieldByName(QStringLiteral("Ball")).asInteger();
        QCOMPARE(walked, nearest);
        // A second object that has walked nothing goes straight to record 3, so the value is read
        // by the jump and not taken from the walk.
        Table jumping;
        fixture::openTable(jumping, folder_, kResults);
        jumping.setRecordNumber(3);
        QCOMPARE(jumping.fieldByName(QStringLiteral("Ball")).asInteger(), nearest[2]);
    }

    // The pages a deleted record or a cleared picture took go back to the file system, also in
    // a file made before tables gave them back; opening such a file writes nothing.
    void changesGivePagesBack_data() {
        QTest::addColumn<bool>("madeBefore");
        QTest::addColumn<bool>("clearPicture");
        QTest::newRow("delete, made by this program") << false << false;
        QTest::newRow("delete, made keeping free pages") << true << false;
        QTest::newRow("picture cleared, made keeping free pages") << true << true;
    }
    void changesGivePagesBack() {
        QFETCH(bool, madeBefore);
        QFETCH(bool, clearPicture);
        const QString path = file(QStringLiteral("Question.db"));
        if (madeBefore) {
            // Rebuilds the file so that it keeps its free pages. SQLite takes up this change of
            // the setting only with VACUUM.
            QVERIFY(fixture::rawExec(path, QStringLiteral("PRAGMA auto_vacuum = NONE; VACUUM")));
            QVERIFY(fixture::rawExec(path, QStringLiteral("INSERT INTO Question (Number, Pict) "
                                                          "VALUES (9, zeroblob(300000))")));
            // Leaves the pages of the 300,000 bytes unused within the file, to be found there when
            // the table is opened.
            QVERIFY(fixture::rawExec(path, QStringLiteral("DELETE FROM Question")));
            // The bytes are compared after an opening and closing: just looking at such a file
            // must not change it, even to tidy it up.
            const QByteArray before = fixture::bytes(path);
            {
                Table opened;
                fixture::openTable(opened, folder_, kQuestions);
            }
            QCOMPARE(fixture::bytes(path), before);
        }
        Table questions;
        fixture::openTable(questions, folder_, kQuestions);
        fixture::addQuestion(questions, 1, QStringLiteral("small"));
        questions.insert();
        questions.fieldByName(QStringLiteral("Number")).setAsInteger(2);
        // Two million bytes make the file large beyond doubt. The size check that follows shows
        // that the picture was in the file before it was taken out.
        questions.fieldByName(QStringLiteral("Pict")).setAsBytes(QByteArray(2'000'000, 'p'));
        questions.post();
        QVERIFY(QFileInfo(path).size() > 2'000'000);

        if (clearPicture) {
            questions.edit();
            // Clears the field but keeps the record, so here the pages come free through an update
            // and not through a delete.
            questions.fieldByName(QStringLiteral("Pict")).clear();
            questions.post();
        } else {
            questions.remove();
        }

        QCOMPARE(questions.recordCount(), clearPicture ? 2 : 1);
        // The cleared record is still current and was given no text. In the other rows it is gone,
        // and the first question has become current.
        QCOMPARE(questions.fieldByName(QStringLiteral("Text")).asString(),
                 clearPicture ? QString() : QStringLiteral("small"));
        // Well below the picture's size, and below the 300,000 bytes left free earlier, so both
        // must have been given back.
        QVERIFY2(QFileInfo(path).size() < 100'000,
                 qPrintable(QString::number(QFileInfo(path).size())));
        QCOMPARE(fixture::rawQuery(path, QStringLiteral("PRAGMA integrity_check")), list("ok"));
    }

  private:
    // The helper program is looked for beside the test program. It takes a folder and a number of
    // records to add.
    static QString helper() {
        return QCoreApplication::applicationDirPath() + QStringLiteral("/store_append_helper");
    }
};

EKZ_TEST_MAIN(TableTest)
#include "test_table.moc"
