#include <QDateTime>
#include <QProcess>
#include <QTemporaryDir>

#include "data_root.h"
#include "lab_fixture.h"
#include "platform_core/error.h"
#include "result_server/result_delivery.h"
#include "store/layout.h"
#include "store/schema.h"
#include "store/table.h"
#include "test_main.h"

using namespace Qt::StringLiterals;
using store::server::Delivery;

namespace {

struct Graded {
    QString name;
    QString time;
    int ball;
};

// Equal names, times and scores, so that every order has ties for the key to settle; a small
// letter after the capitals, as byte order puts it.
const std::vector<Graded> kResults = {
    {u"Борис"_s, u"2026-05-01 10:00:00"_s, 7}, {u"Анна"_s, u"2026-05-01 09:00:00"_s, 3},
    {u"Борис"_s, u"2026-05-01 09:00:00"_s, 7}, {u"Вера"_s, u"2026-04-30 12:00:00"_s, 10},
    {u"анна"_s, u"2026-05-01 10:00:00"_s, 5},  {u"Анна"_s, u"2026-05-02 08:00:00"_s, 7},
    {u"Глеб"_s, u"2026-05-01 09:00:00"_s, -2},
};

QDateTime moment(const QString& text) {
    return QDateTime::fromString(text, u"yyyy-MM-dd HH:mm:ss"_s);
}

void recordLocally(const QString& test) {
    store::Table table(u"USER.DB"_s);
    table.SetDatabaseName(store::testFolder(test));
    table.open();
    for (const Graded& result : kResults) {
        table.insert();
        table.fieldByName(u"Name"_s).setAsString(result.name);
        table.fieldByName(u"DT"_s).setAsDateTime(moment(result.time));
        table.fieldByName(u"Ball"_s).setAsInteger(result.ball);
        table.post();
    }
}

void makeResultTable(const QString& test) {
    QDir().mkpath(store::testFolder(test));
    store::Table maker(store::kResultTable);
    maker.SetDatabaseName(store::testFolder(test));
    maker.createTable(store::resultFields(), store::resultIndexes());
}

// The rows as the results window's grid sees them, and where the current record is.
QStringList rowsOf(store::Table& table) {
    QStringList rows;
    for (table.first(); !table.eof(); table.next())
        rows << table.fieldByName(u"Name"_s).asString() + u'|' +
                    table.fieldByName(u"DT"_s).asString() + u'|' +
                    table.fieldByName(u"Ball"_s).asString();
    return rows;
}

struct Browsed {
    QStringList rows;
    int count = 0;
    QString keptAfterReorder;  // the record current before a new order, read after it
};

Browsed browse(const QString& test, const QString& index, const QString& filter) {
    store::Table table(u"USER.DB"_s);
    table.SetDatabaseName(store::testFolder(test));
    table.open();
    if (!filter.isEmpty()) {
        table.SetFilter(filter);
        table.SetFiltered(true);
    }
    table.SetIndexName(index);
    Browsed browsed{rowsOf(table), table.recordCount(), {}};
    table.setRecordNumber(2);
    table.SetIndexName(index == u"Bal"_s ? u"Nam"_s : u"Bal"_s);
    browsed.keptAfterReorder =
        QString::number(table.recordNumber()) + u':' + table.fieldByName(u"Name"_s).asString();
    return browsed;
}

}  // namespace

class ResultServerTest : public QObject {
    Q_OBJECT
    LabServer lab;

  private Q_SLOTS:
    void cleanup() {
        store::server::stopUsingResultServer();
        lab.clear();
        QCOMPARE(store::server::sendKept(lab.learner()).sent, 0);
    }

    void browsingOnTheServerMatchesUserDb_data() {
        QTest::addColumn<QString>("index");
        QTest::addColumn<QString>("filter");
        for (const QString& index : {QString(), u"Nam"_s, u"DTA"_s, u"Bal"_s}) {
            const QByteArray name = index.isEmpty() ? "primary" : index.toLatin1();
            QTest::newRow(QByteArray(name + " all").constData()) << index << QString();
            QTest::newRow(QByteArray(name + " >=7").constData()) << index << u"Ball >=7"_s;
            QTest::newRow(QByteArray(name + " none").constData()) << index << u"Ball >=100"_s;
        }
    }
    void browsingOnTheServerMatchesUserDb() {
        QFETCH(QString, index);
        QFETCH(QString, filter);
        testsupport::TemporaryDataRoot root;
        makeResultTable(u"Физика"_s);
        recordLocally(u"Физика"_s);
        const Browsed local = browse(u"Физика"_s, index, filter);
        QCOMPARE(local.rows.isEmpty(), filter == u"Ball >=100"_s);

        for (const Graded& result : kResults)
            QCOMPARE(store::server::deliver(lab.learner(), store::server::gradedResult(
                                                               u"Физика"_s, result.name,
                                                               moment(result.time), result.ball))
                         .delivery,
                     Delivery::Sent);
        // Another test's result is not among them.
        store::server::deliver(lab.learner(),
                               store::server::gradedResult(u"Химия"_s, u"Анна"_s,
                                                           moment(u"2026-05-01 09:00:00"_s), 8));
        lab.use();
        const Browsed served = browse(u"Физика"_s, index, filter);
        QCOMPARE(served.rows, local.rows);
        QCOMPARE(served.count, local.count);
        QCOMPARE(served.keptAfterReorder, local.keptAfterReorder);
    }

    void theTeacherDeletesOnTheServer() {
        testsupport::TemporaryDataRoot root;
        QDir().mkpath(store::testFolder(u"Физика"_s));
        for (int ball : {1, 2, 3})
            store::server::deliver(lab.learner(),
                                   store::server::gradedResult(u"Физика"_s, u"Ира"_s,
                                                               QDateTime::currentDateTime(), ball));
        lab.use();
        store::Table table(u"USER.DB"_s);
        table.SetDatabaseName(store::testFolder(u"Физика"_s));
        table.open();
        table.setRecordNumber(2);
        table.remove();
        QCOMPARE(rowsOf(table).size(), 2);
        QCOMPARE(lab.stored(), 2);
    }

    // The password file first; the password typed in the teacher box when the file has none.
    void theTeacherPasswordReachesTheServerOnlyAsAParameter() {
        testsupport::TemporaryDataRoot root;
        QDir().mkpath(store::testFolder(u"Физика"_s));
        store::server::useResultServer(lab.learner(), u"guarded"_s);
        store::Table table(u"USER.DB"_s);
        table.SetDatabaseName(store::testFolder(u"Физика"_s));
        QVERIFY_THROWS_EXCEPTION(platform::EDatabaseError, table.open());
        store::server::setTeacherPassword(u"ученик"_s);
        QVERIFY_THROWS_EXCEPTION(platform::EDatabaseError, table.open());
        store::server::setTeacherPassword(u"учитель"_s);
        table.open();
        QVERIFY(table.isActive());
        table.close();

        root.writeFile(u"pgpass"_s, "*:*:*:guarded:учитель\n");
        QFile::setPermissions(root.file(u"pgpass"_s), QFile::ReadOwner | QFile::WriteOwner);
        qputenv("PGPASSFILE", QFile::encodeName(root.file(u"pgpass"_s)));
        store::server::useResultServer(lab.learner(), u"guarded"_s);
        table.open();
        qunsetenv("PGPASSFILE");
        QVERIFY(table.isActive());
    }

    void aLearnerMayOnlyAddResults_data() {
        QTest::addColumn<QByteArray>("statement");
        QTest::newRow("read") << QByteArray("SELECT * FROM ekzamenator.results");
        QTest::newRow("delete") << QByteArray("DELETE FROM ekzamenator.results");
        QTest::newRow("change") << QByteArray("UPDATE ekzamenator.results SET \"Ball\" = 100");
    }
    void aLearnerMayOnlyAddResults() {
        QFETCH(QByteArray, statement);
        QCOMPARE(store::server::deliver(
                     lab.learner(), store::server::gradedResult(u"Физика"_s, u"Ира"_s,
                                                                QDateTime::currentDateTime(), 5))
                     .delivery,
                 Delivery::Sent);
        store::server::ServerLink learner(lab.learner());
        QVERIFY_THROWS_EXCEPTION(platform::EDatabaseError, learner.run(statement));
        QCOMPARE(lab.stored(), 1);
    }

    void aResultGradedWhileTheServerIsAwayIsSentOnceAtTheNextStart() {
        const store::server::Result result =
            store::server::gradedResult(u"Физика"_s, u"Ира"_s, QDateTime::currentDateTime(), 5);
        lab.cluster().kill();
        QCOMPARE(store::server::deliver(lab.learner(), result).delivery, Delivery::Kept);
        QCOMPARE(store::server::sendKept(lab.learner()).sent, 0);
        QCOMPARE(store::server::keptCount(), 1);
        lab.cluster().start();
        QCOMPARE(store::server::sendKept(lab.learner()).sent, 1);
        QCOMPARE(store::server::sendKept(lab.learner()).sent, 0);
        // Sent again, as after an answer lost on the way: the server keeps one.
        QCOMPARE(store::server::deliver(lab.learner(), result).delivery, Delivery::Sent);
        QCOMPARE(lab.stored(), 1);
        QCOMPARE(store::server::keptCount(), 0);
    }

    void theServerKilledInTheMiddleOfABurstLosesNothing() {
        constexpr int kBurst = 40;
        int kept = 0;
        for (int i = 0; i < kBurst; ++i) {
            if (i == 15) lab.cluster().kill();
            if (i == 25) lab.cluster().start();
            const auto delivery = store::server::deliver(
                lab.learner(), store::server::gradedResult(u"Физика"_s, u"Ученик %1"_s.arg(i),
                                                           QDateTime::currentDateTime(), i));
            kept += delivery.delivery == Delivery::Kept ? 1 : 0;
        }
        QCOMPARE(kept, 10);  // those graded while it was down; the next grading sent them
        QCOMPARE(store::server::keptCount(), 0);
        store::server::ServerLink admin = lab.admin();
        QCOMPARE(
            LabServer::count(admin, "SELECT count(DISTINCT \"Name\") FROM ekzamenator.results"),
            kBurst);
        QCOMPARE(lab.stored(), kBurst);
    }

    void aConnectionStringMustParseAndHoldNoPassword_data() {
        QTest::addColumn<QString>("connection");
        QTest::addColumn<QString>("problem");
        QTest::newRow("password") << u"host=db user=pc password=secret"_s << u"пароля"_s;
        QTest::newRow("password in an address")
            << u"postgresql://pc:secret@db/ekz"_s << u"пароля"_s;
        QTest::newRow("malformed") << u"host=db user"_s << u"неверна"_s;
        QTest::newRow("fine") << u"host=db dbname=ekz user=pc sslmode=require"_s << QString();
    }
    void aConnectionStringMustParseAndHoldNoPassword() {
        QFETCH(QString, connection);
        QFETCH(QString, problem);
        const QString found = store::server::connectionProblem(connection);
        QCOMPARE(found.isEmpty(), problem.isEmpty());
        QVERIFY2(found.contains(problem), qPrintable(found));
        QVERIFY(!found.contains(u"secret"_s));
    }

    void initServerCommandSetsUpAgainWithoutHarm() {
        QProcess command;
        command.start(qEnvironmentVariable("EKZ_PROGRAM"),
                      {u"--init-server"_s,
                       lab.cluster().connection(testsupport::TestCluster::administrator())});
        QVERIFY(command.waitForFinished(60000));
        QCOMPARE(command.exitCode(), 0);
        QVERIFY(
            QString::fromUtf8(command.readAllStandardOutput()).contains(u"ekzamenator_learner"_s));
        QCOMPARE(store::server::deliver(
                     lab.learner(), store::server::gradedResult(u"Физика"_s, u"Ира"_s,
                                                                QDateTime::currentDateTime(), 5))
                     .delivery,
                 Delivery::Sent);
    }
};

EKZ_TEST_MAIN(ResultServerTest)
#include "test_result_server.moc"
