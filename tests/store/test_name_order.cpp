// The results in the order of their names, which the table keeps in memory: always the order
// that the engine gives through the name collation, ties by key, after changes made through the
// table, by another program, and under a filter.
#include <QTest>
#include <memory>

#include "data_root.h"
#include "store/table.h"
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

  private Q_SLOTS:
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
