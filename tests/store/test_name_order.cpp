// The results in the order of their names, which the table keeps in memory: always the order
// that the engine gives through the name collation, ties by key, after changes made through the
// table, by another program, and under a filter.
#include <QTest>
#include <memory>

#include "data_root.h"
#include "store/name_head.h"
#include "store/sqlite_file.h"
#include "store/table.h"
#include "store/visible_order.h"
#include "table_fixture.h"
#include "test_main.h"

using store::Table;

namespace {

const QString kResults = QStringLiteral("USER.DB");
const QString kId = QStringLiteral("ID");

// Names that the alphabet, letter case and Ё tell apart, equal ones, digits, Latin letters,
// and characters that only the collator knows.
const char* const kNames[] = {"Яков",  "анна",      "Анна", "ёлка",  "Елка",   "Ежов", "Ёж",
                              "Борис", "борис",     "Б",    "Боб 2", "Боб 10", "Zoe",  "adam",
                              "Анна",  "«Кавычки»", "Щ-ов", "Щов",   "Öhlund", " ",    "Анна"};

// Names that begin alike and go on with characters that only the collator knows: more of them
// than the walk sorts on the spot.
QStringList manyQuoted() {
    QStringList names;
    for (int i = 0; i < 600; ++i) names << QStringLiteral("«Имя %1»").arg(i);
    return names << QStringLiteral("Анна");
}

QStringList pupils() {
    QStringList names;
    for (int i = 0; i < 300; ++i) names << QStringLiteral("Ученик %1").arg(i % 150);
    return names << QStringLiteral("ученик 7") << QStringLiteral("УЧЕНИК 7")
                 << QStringLiteral("Учёник 7") << QStringLiteral("Ученик") << QStringLiteral("Уч");
}

}  // namespace

class NameOrderTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testsupport::TemporaryDataRoot> root_;
    QString folder_;
    Table results_;

    QString path() const { return os::join(folder_, QStringLiteral("user.db")); }

    // The keys of the visible records in the engine's own order by the name collation.
    QStringList expected(const QString& where = QString()) const {
        return fixture::rawQuery(
            path(),
            QStringLiteral("SELECT ID FROM user%1 ORDER BY Name COLLATE ru_RU, rowid").arg(where));
    }

    // Every visible record in order, and each found again by its key at its position.
    void verifyOrder(const QString& where = QString()) {
        const QStringList keys = expected(where);
        QCOMPARE(fixture::column(results_, kId), keys);
        QCOMPARE(results_.recordCount(), int(keys.size()));
        for (int number : {int(keys.size()) / 2 + 1, int(keys.size()), 1}) {
            if (number > keys.size()) continue;
            results_.setRecordNumber(number);
            QCOMPARE(results_.fieldByName(kId).asString(), keys[number - 1]);
        }
    }

    // The current record keeps its place when the order changes to names.
    void verifyKeptAtNewOrder(const QString& key, const QString& where = QString()) {
        results_.SetIndexName(QString());
        for (results_.first(); results_.fieldByName(kId).asString() != key; results_.next())
            QVERIFY(!results_.eof());
        results_.SetIndexName(QStringLiteral("Nam"));
        QCOMPARE(results_.fieldByName(kId).asString(), key);
        QCOMPARE(results_.recordNumber(), int(expected(where).indexOf(key)) + 1);
    }

    // A results file of its own with a record for each name.
    static QString fileWith(const QStringList& names) {
        const QString file =
            os::join(fixture::makeTest(QStringLiteral("Walk")), QStringLiteral("user.db"));
        QStringList values;
        for (qsizetype i = 0; i < names.size(); ++i)
            values << QStringLiteral("('%1', %2)")
                          .arg(QString(names[i]).replace(QStringLiteral("'"), QStringLiteral("''")))
                          .arg(i % 10);
        if (!values.isEmpty())
            QTest::qVerify(fixture::rawExec(file, QStringLiteral("INSERT INTO user (Name, Ball) "
                                                                 "VALUES %1")
                                                      .arg(values.join(u','))),
                           "rawExec", "", __FILE__, __LINE__);
        return file;
    }

  private Q_SLOTS:
    // The first records that the walk of the names' index gives are those that the whole
    // order puts first, for any number of them, under a filter too.
    void firstRecordsAreThoseOfTheWholeOrder_data() {
        QTest::addColumn<QStringList>("names");
        QTest::newRow("case, Ё, Latin, digits, blanks, empty") << QStringList{
            "Яков",  "анна",   "Анна", "ёлка",   "Елка",    "Ежов", "Ёж", "Борис", "борис", "Б",
            "Боб 2", "Боб 10", "Zoe",  "adam",   "Adam",    "Анна", " ",  "",      "Ёлка",  "ЕЛКА",
            "ежик",  "Ёжик",   "еж",   "Анна б", "Анна  а", "Анн",  "9",  "10",    "z"};
        QStringList mixed;
        for (const char* name : kNames) mixed << QString::fromUtf8(name);
        QTest::newRow("characters only the collator knows") << (mixed << QString());
        QTest::newRow("punctuation after letters") << QStringList{
            "Иванов И.И.", "Иванов И. И.", "Иванов-Петров", "Иванов",  "Иванов И.",  "иванов и.а.",
            "Иванов И",    "O'Brien",      "o'brien",       "Иванова", "Иванов  И.", "Иванов 2"};
        QTest::newRow("many that begin alike") << pupils();
        QTest::newRow("none") << QStringList();
    }
    void firstRecordsAreThoseOfTheWholeOrder() {
        QFETCH(QStringList, names);
        const QString file = fileWith(names);
        store::sqlite::Connection db(file, store::sqlite::Connection::Mode::Existing);
        for (const auto& [where, parameters] :
             {std::pair(QString(), std::vector<QVariant>{}),
              std::pair(QStringLiteral(" WHERE Ball >= 4"), std::vector<QVariant>{4})}) {
            const QStringList all = fixture::rawQuery(
                file, QStringLiteral("SELECT ID FROM user%1 ORDER BY Name COLLATE ru_RU, rowid")
                          .arg(where));
            const store::Selection visible{
                where.isEmpty() ? QStringList() : QStringList{QStringLiteral("Ball >= ?")},
                parameters};
            for (const int count :
                 {1, 2, 5, int(all.size()) / 2, int(all.size()), int(all.size()) + 3}) {
                const std::optional<std::vector<qint64>> keys = store::firstKeysByName(
                    db, QStringLiteral("user"), QStringLiteral("Name"), visible, count);
                QVERIFY(keys);
                QStringList first;
                for (qint64 key : *keys) first << QString::number(key);
                QCOMPARE(first, all.mid(0, count));
            }
        }
    }

    // Too many names whose order only the collator knows to sort on the spot: the walk leaves
    // them to the whole order, which the table waits for.
    void manyNamesOfUnknownCharactersWaitForTheWholeOrder() {
        const QString file = fileWith(manyQuoted());
        store::sqlite::Connection db(file, store::sqlite::Connection::Mode::Existing);
        QVERIFY(!store::firstKeysByName(db, QStringLiteral("user"), QStringLiteral("Name"), {}, 5));
        Table walked;
        walked.SetIndexName(QStringLiteral("Nam"));
        fixture::openTable(walked, QFileInfo(file).path(), kResults);
        const QStringList all = fixture::rawQuery(
            file, QStringLiteral("SELECT ID FROM user ORDER BY Name COLLATE ru_RU, rowid"));
        QCOMPARE(walked.fieldByName(kId).asString(), all.first());
        QCOMPARE(fixture::column(walked, kId), all);
    }

    void init() {
        root_ = std::make_unique<testsupport::TemporaryDataRoot>();
        folder_ = fixture::makeTest();
        results_.SetIndexName(QString());
        results_.SetFiltered(false);
        fixture::openTable(results_, folder_, kResults);
        int ball = 0;
        for (const char* name : kNames)
            fixture::addResult(results_, QString::fromUtf8(name), ball++);
        // An empty name, written by another tool: it comes first.
        QVERIFY(fixture::rawExec(path(),
                                 QStringLiteral("INSERT INTO user (Name, Ball) VALUES ('', 3)")));
        results_.SetIndexName(QStringLiteral("Nam"));
        results_.refresh();
    }
    void cleanup() {
        results_.close();
        root_.reset();
    }

    void orderIsTheCollationsWithTiesByKey() {
        verifyOrder();
        verifyKeptAtNewOrder(QStringLiteral("15"));
        QCOMPARE(expected().first(), QStringLiteral("22"));
    }

    void changesThroughTheTableKeepTheOrder() {
        fixture::addResult(results_, QStringLiteral("Аннушка"), 1);
        QCOMPARE(results_.fieldByName(QStringLiteral("Name")).asString(),
                 QStringLiteral("Аннушка"));
        fixture::addResult(results_, QStringLiteral("анна"), 2);
        results_.first();
        results_.next();
        results_.next();
        results_.remove();
        results_.setRecordNumber(5);
        results_.edit();
        results_.fieldByName(QStringLiteral("Name")).setAsString(QStringLiteral("яя"));
        results_.post();
        QCOMPARE(results_.recordNumber(),
                 int(expected().indexOf(results_.fieldByName(kId).asString())) + 1);
        verifyOrder();
    }

    // Another program's changes, seen at the next reading of the records; so are changes that
    // another table object of this program makes.
    void changesByAnotherProgramAreSeen() {
        verifyOrder();
        QVERIFY(
            fixture::rawExec(path(), QStringLiteral("INSERT INTO user (Name, Ball) VALUES "
                                                    "('Аа', 1), ('ЯЯЯ', 2);"
                                                    "DELETE FROM user WHERE ID = 2;"
                                                    "UPDATE user SET Name = 'Ёё' WHERE ID = 1")));
        results_.refresh();
        verifyOrder();
        Table other;
        fixture::openTable(other, folder_, kResults);
        fixture::addResult(other, QStringLiteral("Ааа"), 4);
        results_.refresh();
        verifyOrder();
    }

    void filterSelectsInNameOrder() {
        results_.SetFilter(QStringLiteral("Ball >=10"));
        results_.SetFiltered(true);
        verifyOrder(QStringLiteral(" WHERE Ball >= 10"));
        verifyKeptAtNewOrder(QStringLiteral("13"), QStringLiteral(" WHERE Ball >= 10"));
        // A record of the filter added through the table, one outside it left out.
        fixture::addResult(results_, QStringLiteral("Аарон"), 50);
        QCOMPARE(results_.fieldByName(QStringLiteral("Name")).asString(), QStringLiteral("Аарон"));
        fixture::addResult(results_, QStringLiteral("Ааа"), 1);
        verifyOrder(QStringLiteral(" WHERE Ball >= 10"));
        results_.SetFilter(QStringLiteral("Ball >=15"));
        verifyOrder(QStringLiteral(" WHERE Ball >= 15"));
    }
};

EKZ_TEST_MAIN(NameOrderTest)
#include "test_name_order.moc"
