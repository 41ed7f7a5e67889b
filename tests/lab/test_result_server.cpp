/*
 * Checks how graded results travel between a PC, its local keeping file and a PostgreSQL server
 * that the cases kill, pause and restart. A result is built, delivered, and then stored, kept for
 * a later sending or refused; other cases read results back through store::Table, which serves the
 * name USER.DB from a local file or from the server. Further cases cover connection strings,
 * logins, clocks and the program's server commands. One LabServer lives as long as the class and
 * is cleared after each case, so a case that changes rights, constraints or the server's state has
 * to put it back.
 */
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QThread>
#include <utility>

#include "data_root.h"
#include "lab_fixture.h"
#include "platform_core/collation.h"
#include "platform_core/error.h"
#include "result_server/result_delivery.h"
#include "result_server/server_clock.h"
#include "result_server/server_setup.h"
#include "result_server/waiting_pcs.h"
#include "store/attempts.h"
#include "store/connection.h"
#include "store/layout.h"
#include "store/schema.h"
#include "store/settings.h"
#include "store/table.h"
#include "test_folder.h"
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

// Writes the sample into the local table, which makeResultTable must have created. The order of
// insertion gives the keys that settle ties, so the server has to receive the results in the same
// order.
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

// Serves both sides of the comparison: whether USER.DB comes from the folder or from the server
// depends only on whether a result server is in use. The filter Ball >=7 leaves four of the seven
// sample rows, Ball >=100 none.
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
    // The second record is made current and the order then changed to a different one, Bal unless
    // it was Bal already. Its new number and its name are both noted, since a table that held on
    // to the number instead of the record could show another person there.
    table.setRecordNumber(2);
    table.SetIndexName(index == u"Bal"_s ? u"Nam"_s : u"Bal"_s);
    browsed.keptAfterReorder =
        QString::number(table.recordNumber()) + u':' + table.fieldByName(u"Name"_s).asString();
    return browsed;
}

store::server::Result graded(const QString& name, int ball = 5) {
    return store::server::gradedResult(u"Физика"_s, name, QDateTime::currentDateTime(), ball);
}

// Lets a paused server go on after a while, so that a call that would wait for ever ends and
// the test fails on the time it took instead of hanging.
class Watchdog {
  public:
    explicit Watchdog(testsupport::TestCluster& cluster)
        : thread_(QThread::create([&cluster, this] {
              // The acquire fails only when 40 seconds pass without a release, and then the server
              // is resumed. The limit lies well above the 10 seconds the case allows, so a call
              // rescued this way still counts as too slow.
              if (!released_.tryAcquire(1, 40000)) cluster.resume();
          })) {
        thread_->start();
    }
    ~Watchdog() {
        // Releasing first lets the thread end at once. It has to be waited for, because it uses
        // the semaphore and the cluster, and a QThread must not be destroyed while it runs.
        released_.release();
        thread_->wait();
    }

  private:
    // Declared before the thread so that it is destroyed after it.
    QSemaphore released_;
    std::unique_ptr<QThread> thread_;
};

// Runs the program with these arguments in that folder and environment; its exit code and
// its standard error.
std::pair<int, QString> runProgram(const QStringList& arguments, const QString& folder,
                                   const QProcessEnvironment& environment) {
    // The program's path is read from the test's own environment, not from the one passed in, so a
    // case may change the latter freely. The call waits up to a minute.
    QProcess command;
    command.setWorkingDirectory(folder);
    command.setProcessEnvironment(environment);
    command.start(qEnvironmentVariable("EKZ_PROGRAM"), arguments);
    command.waitForFinished(60000);
    return {command.exitCode(), QString::fromUtf8(command.readAllStandardError())};
}

// What the server's planner makes of a statement of the table layer, line by line.
QStringList planOf(store::Table& table, const QString& sql,
                   const std::vector<QVariant>& parameters = {}) {
    // EXPLAIN without ANALYZE plans the statement and does not run it. It goes through the table's
    // own connection, so names and ? placeholders are written as the table layer writes them.
    store::Query query = table.connection().query(u"EXPLAIN "_s + sql);
    query.bindAll(parameters);
    QStringList lines;
    while (query.next()) lines << query.text(0);
    return lines;
}

}  // namespace

// With PreviousInserts the login pc may insert into the result and answer tables itself, which the
// deliveries below rely on; some cases take that right away for a while.
class ResultServerTest : public QObject {
    Q_OBJECT
    LabServer lab{LabServer::PcRights::PreviousInserts};

  private Q_SLOTS:
    // Runs after every case and every data row. The server's results are cleared first; a result
    // that the case left in the keeping would then be sent by sendKept and fail the comparison,
    // instead of disturbing the next case.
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
        // Makes sure the local side is empty just for the filter that nothing meets; two tables
        // that are both wrongly empty would otherwise pass as equal.
        QCOMPARE(local.rows.isEmpty(), filter == u"Ball >=100"_s);

        // Delivered in the order of the local insertion, so that the server's keys rank equal
        // names, times and scores as the local keys do.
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
        // Up to here the server was reached by address alone. From now on opening USER.DB reads
        // from it, and the same browse() must give the same rows, count and record.
        lab.use();
        const Browsed served = browse(u"Физика"_s, index, filter);
        QCOMPARE(served.rows, local.rows);
        QCOMPARE(served.count, local.count);
        QCOMPARE(served.keptAfterReorder, local.keptAfterReorder);
    }

    // In the order of names the results window reads from the server's index in its own
    // collation: the first screen, the screens after and before a record, a record's place. The
    // order is the program's, ties by key.
    void nameOrderScreensAreReadFromTheServersIndex() {
        testsupport::TemporaryDataRoot root;
        QDir().mkpath(store::testFolder(u"Физика"_s));
        // Enough results, of two tests, that the planner weighs the index against a sort.
        lab.admin().runScript(
            "INSERT INTO ekzamenator.results (uid, test, host, \"Name\", \"DT\", \"Ball\") "
            "SELECT gen_random_uuid(), CASE WHEN i % 3 = 0 THEN 'Химия' ELSE 'Физика' END, 'pc', "
            "(ARRAY['Анна', 'анна', 'Ёжик', 'ежов', 'Zoe', 'борис', 'Борис', 'Ёж'])[i % 8 + 1] "
            "|| ' ' || (i % 40), now(), i % 11 FROM generate_series(1, 30000) i;"
            "ANALYZE ekzamenator.results;");
        lab.use();
        store::Table table(u"USER.DB"_s);
        table.SetDatabaseName(store::testFolder(u"Физика"_s));
        table.SetIndexName(u"Nam"_s);
        table.open();
        // The statements have the form paging needs. A pair comparison goes by name first and by
        // rowid only among equal names, so a screen can begin in the middle of a group of
        // namesakes; the screen before a record is read backwards, with both keys descending.
        const QStringList plans[] = {
            planOf(table,
                   u"SELECT rowid, \"Name\" FROM test_results ORDER BY \"Name\" COLLATE "
                   u"ru_RU, rowid LIMIT 20"_s),
            planOf(table,
                   u"SELECT rowid FROM test_results WHERE (\"Name\" COLLATE ru_RU, rowid) "
                   u"> (?, ?) ORDER BY \"Name\" COLLATE ru_RU, rowid LIMIT 20"_s,
                   {u"Ёж 5"_s, 7}),
            planOf(table,
                   u"SELECT rowid FROM test_results WHERE (\"Name\" COLLATE ru_RU, rowid) "
                   u"< (?, ?) ORDER BY \"Name\" COLLATE ru_RU DESC, rowid DESC LIMIT 20"_s,
                   {u"Ёж 5"_s, 7}),
            // The place of a record near the first ones, which the index counts at once.
            planOf(table, u"SELECT count(*) FROM test_results WHERE \"Name\" COLLATE ru_RU < ?"_s,
                   {u"анна 1"_s})};
        // The index must be named and no sort may appear: a plan that found its rows through the
        // index and sorted them afterwards could read far more than the 20 asked for.
        for (const QStringList& plan : plans) {
            QVERIFY2(plan.join(u' ').contains(u"results_in_name_order"_s),
                     qPrintable(plan.join(u'\n')));
            QVERIFY2(!plan.join(u' ').contains(u"Sort"_s), qPrintable(plan.join(u'\n')));
        }
        int count = 0;
        QString name;
        qint64 key = 0;
        // The rows share 40 names, as i % 40 fixes i % 8 as well, so each name has 500 results in
        // this test to be ordered by key. compareNames gives the program's own order, against
        // which the server's collation is checked.
        for (table.first(); !table.eof(); table.next(), ++count) {
            const QString next = table.fieldByName(u"Name"_s).asString();
            const qint64 nextKey = table.fieldByName(u"ID"_s).value().toLongLong();
            if (count > 0) {
                const int order = platform::compareNames(name, next);
                QVERIFY2(order < 0 || (order == 0 && key < nextKey),
                         qPrintable(name + u" before "_s + next));
            }
            name = next;
            key = nextKey;
        }
        // Every third generated row went to Химия, so 20000 of the 30000 belong to Физика.
        QCOMPARE(count, 20000);
        QCOMPARE(table.recordCount(), 20000);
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

    // A result and its answers reach the server together, also from the keeping of a result
    // graded while it was away; the teacher reads them as user.db's, and they go with the
    // result. Answers the server refuses keep the result from it as well.
    void answersTravelWithTheirResult() {
        testsupport::TemporaryDataRoot root;
        QDir().mkpath(store::testFolder(u"Физика"_s));
        // The second answer has no choice and the third costs a point, so a lost NULL or sign
        // shows when they are read back.
        const std::vector<store::AttemptRow> answers{
            {1, 11, 101, 2, 5}, {2, 12, std::nullopt, 0, 30}, {3, 13, 103, -1, 2}};
        // Built once and delivered twice below: the result carries its own identity, so the server
        // recognises the repeat and stores neither the result nor its three answers again.
        const store::server::Result result = store::server::gradedResult(
            u"Физика"_s, u"Ира"_s, QDateTime::currentDateTime(), 1, answers);
        lab.cluster().kill();
        QCOMPARE(store::server::deliver(lab.learner(), result).delivery, Delivery::Kept);
        lab.cluster().start();
        QCOMPARE(store::server::sendKept(lab.learner()).sent, 1);
        QCOMPARE(store::server::deliver(lab.learner(), result).delivery, Delivery::Sent);
        store::server::ServerLink admin = lab.admin();
        QCOMPARE(LabServer::count(admin, "SELECT count(*) FROM ekzamenator.attempts"), 3);

        lab.use();
        store::Table table(u"USER.DB"_s);
        table.SetDatabaseName(store::testFolder(u"Физика"_s));
        table.open();
        const auto read =
            store::attemptOf(table.connection(), table.fieldByName(u"ID"_s).value().toLongLong());
        QVERIFY(read);
        QCOMPARE(read->size(), std::size_t{3});
        QCOMPARE(read->at(1).aid, std::nullopt);
        QCOMPARE(read->at(2).ball, -1);
        table.remove();
        QCOMPARE(LabServer::count(admin, "SELECT count(*) FROM ekzamenator.attempts"), 0);
        table.close();
        store::server::stopUsingResultServer();

        // Only the right on the answers is taken away, so the result row alone could still be
        // inserted. That none is stored shows that a result and its answers go in together or not
        // at all.
        admin.run("REVOKE INSERT ON ekzamenator.attempts FROM pc");
        const auto refused = store::server::deliver(
            lab.learner(), store::server::gradedResult(u"Физика"_s, u"Оля"_s,
                                                       QDateTime::currentDateTime(), 1, answers));
        // Granted again before the checks, because a failed QCOMPARE leaves the function at once
        // and later cases need the right.
        admin.run("GRANT INSERT ON ekzamenator.attempts TO pc");
        // A missing right can be mended on the server, so the result is kept and not refused for
        // good; once the right is back it goes out with its answers.
        QCOMPARE(refused.delivery, Delivery::Kept);
        QCOMPARE(lab.stored(), 0);
        QCOMPARE(store::server::sendKept(lab.learner()).sent, 1);
        QCOMPARE(LabServer::count(admin, "SELECT count(*) FROM ekzamenator.attempts"), 3);
    }

    // The password file first; the password typed in the teacher box when the file has none.
    void theTeacherPasswordReachesTheServerOnlyAsAParameter() {
        testsupport::TemporaryDataRoot root;
        QDir().mkpath(store::testFolder(u"Физика"_s));
        // The address is the learner's, but the table is opened with the login guarded, whose
        // password is not known yet. Each failed open leaves the table able to try again.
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
        // libpq ignores a password file that its group or others can read, so the permissions are
        // part of the setup. The four fields before the password are host, port, database and
        // login, with * matching whatever stands there.
        QFile::setPermissions(root.file(u"pgpass"_s), QFile::ReadOwner | QFile::WriteOwner);
        qputenv("PGPASSFILE", QFile::encodeName(root.file(u"pgpass"_s)));
        store::server::useResultServer(lab.learner(), u"guarded"_s);
        table.open();
        // Removed before the check, so that a failure there does not leave the variable to later
        // cases.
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
        // A stored result comes first, so that the refused statements would have something to
        // read, change or delete; the single row afterwards shows that it was not deleted.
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
        // Results 0 to 14 go straight to the server, 15 to 24 are kept, and the delivery of 25
        // finds the server again and takes the ten kept ones along. Distinct names and the plain
        // count both come to 40, so none is lost and none is doubled.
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
        // The problem is described without quoting the password, even when the password is the
        // problem.
        QVERIFY(!found.contains(u"secret"_s));
    }

    void initServerCommandSetsUpAgainWithoutHarm() {
        QProcess command;
        // Setting a server up takes the administrator's login. The delivery afterwards shows that
        // the insert rights of the PC's login outlive a second setup.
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

    void aRunsMomentGoesOntoTheServersClockAndZone_data() {
        QTest::addColumn<qint64>("aheadMs");
        QTest::addColumn<QString>("serverZone");
        QTest::addColumn<QString>("expected");
        constexpr qint64 kDay = 24 * 3600 * 1000;
        QTest::newRow("right clock, same zone")
            << qint64(0) << u"Europe/Moscow"_s << u"2026-05-01 23:01:00"_s;
        QTest::newRow("two days behind")
            << -2 * kDay << u"Europe/Moscow"_s << u"2026-05-03 23:01:00"_s;
        QTest::newRow("a minute ahead, over midnight")
            << qint64(60000) << u"Asia/Yekaterinburg"_s << u"2026-05-02 01:00:00"_s;
    }
    // The PC's zone is Moscow's; the server's may be another.
    void aRunsMomentGoesOntoTheServersClockAndZone() {
        QFETCH(qint64, aheadMs);
        QFETCH(QString, serverZone);
        QFETCH(QString, expected);
        // The moment is 20:01 UTC. With a clock one minute ahead it becomes 20:00, which is 01:00
        // of the next day in Yekaterinburg, five hours ahead of UTC; with a clock two days behind,
        // the correction moves the date on to 3 May. The zone is given explicitly, so that of the
        // machine running the test plays no part.
        const QDateTime moment(QDate(2026, 5, 1), QTime(23, 1),
                               QTimeZone(QByteArrayLiteral("Europe/Moscow")));
        store::server::ServerClock clock;
        clock.aheadMs = aheadMs;
        clock.zone = QTimeZone(serverZone.toLatin1());
        QCOMPARE(store::server::onServerClock(moment, clock).toString(store::kStoredDateTimeFormat),
                 expected);
    }

    // A PC in another zone than the server's: the result's time is the server's, its own
    // reading is kept beside it, and the server notes when it received it, which no learner
    // can set.
    void aResultKeepsTheServersTimeBesideThePcsOwn() {
        store::server::ServerLink admin = lab.admin();
        // The zone set on the role makes the server speak Vladivostok time to this login alone.
        // The columns it may insert include pc_time but leave out received.
        admin.runScript(
            "CREATE ROLE pc_east LOGIN IN ROLE ekzamenator_learner;"
            "ALTER ROLE pc_east SET TimeZone = 'Asia/Vladivostok';"
            "GRANT INSERT (uid, test, host, \"Name\", \"DT\", \"Ball\", pc_time) ON "
            "ekzamenator.results TO pc_east; GRANT INSERT ON ekzamenator.attempts TO pc_east;");
        // A role that still holds rights cannot be dropped, hence DROP OWNED first. The guard runs
        // also when a check fails.
        const auto dropRole =
            qScopeGuard([&admin] { admin.runScript("DROP OWNED BY pc_east; DROP ROLE pc_east"); });
        // A moment in the past keeps the run's own time apart from the time of the insertion,
        // which a server filling in now() would store.
        const QDateTime moment = QDateTime::currentDateTime().addSecs(-90);
        QCOMPARE(
            store::server::deliver(lab.address(u"pc_east"_s),
                                   store::server::gradedResult(u"Физика"_s, u"Ира"_s, moment, 5))
                .delivery,
            Delivery::Sent);
        PGresult* row = admin.exec(
            "SELECT \"DT\", pc_time, now() - received < interval '1 minute' FROM "
            "ekzamenator.results");
        const auto value = [row](int column) {
            return QString::fromUtf8(store::server::libpq().getvalue(row, 0, column));
        };
        // The stored time has no zone and is parsed as local. The Vladivostok date and time are
        // rebuilt as local too, so the difference compares two clock readings; one second is
        // allowed for the clock correction.
        const QDateTime east = moment.toTimeZone(QTimeZone(QByteArrayLiteral("Asia/Vladivostok")));
        const QDateTime stored = QDateTime::fromString(value(0), store::kStoredDateTimeFormat);
        QVERIFY2(qAbs(stored.secsTo(QDateTime(east.date(), east.time()))) <= 1,
                 qPrintable(value(0)));
        QCOMPARE(value(1), moment.toString(store::kStoredDateTimeFormat));
        QCOMPARE(value(2), u"t"_s);
        store::server::libpq().clear(row);

        store::server::ServerLink learner(lab.learner());
        QVERIFY_THROWS_EXCEPTION(
            platform::EDatabaseError,
            learner.run("INSERT INTO ekzamenator.results (uid, test, host, \"Name\", \"DT\", "
                        "\"Ball\", received) VALUES (gen_random_uuid(), 't', 'h', 'n', now(), "
                        "1, now() - interval '1 day')"));
    }

    // A server set up by an earlier version takes results as before; --init-server adds the
    // columns, with a time of receipt for the results it holds.
    void aServerSetUpBeforeGainsTheClockColumns() {
        // Gives the table its older form. PostgreSQL drops the rights on a column together with
        // the column, which is why pc_time has to be granted anew after the setup below.
        lab.admin().run(
            "ALTER TABLE ekzamenator.results DROP COLUMN received, DROP COLUMN "
            "pc_time");
        const auto graded = [] {
            return store::server::gradedResult(u"Физика"_s, u"Ира"_s, QDateTime::currentDateTime(),
                                               5);
        };
        store::server::ServerAddress before = lab.learner();
        before.role = u"pc"_s;  // a link of its own, opened while the columns are away
        QCOMPARE(store::server::deliver(before, graded()).delivery, Delivery::Sent);
        store::server::initServer(lab.address(testsupport::TestCluster::administrator()));
        // The PC's login keeps the insert rights it had, now on the new column too.
        lab.admin().run("GRANT INSERT (pc_time) ON ekzamenator.results TO pc");
        QCOMPARE(store::server::deliver(lab.learner(), graded()).delivery, Delivery::Sent);
        store::server::ServerLink admin = lab.admin();
        // Both results have a time of receipt, the older one having got it when the column was
        // added. Only the second has a pc_time, as nothing on the server tells what the PC's clock
        // said for the first.
        QCOMPARE(LabServer::count(admin,
                                  "SELECT count(*) FROM ekzamenator.results WHERE "
                                  "received IS NOT NULL"),
                 2);
        QCOMPARE(LabServer::count(admin,
                                  "SELECT count(*) FROM ekzamenator.results WHERE "
                                  "pc_time IS NOT NULL"),
                 1);
    }

    // A PC whose kept results the server does not take tells the teacher how many wait there
    // and why, and that none do once they are sent; a learner may not write the list itself.
    void aPcTellsTheTeacherOfResultsWaitingOnIt() {
        const std::vector<store::AttemptRow> answers{{1, 11, 101, 2, 5}};
        lab.cluster().kill();
        for (const QString& name : {u"Ира"_s, u"Оля"_s})
            QCOMPARE(
                store::server::deliver(
                    lab.learner(), store::server::gradedResult(
                                       u"Физика"_s, name, QDateTime::currentDateTime(), 1, answers))
                    .delivery,
                Delivery::Kept);
        lab.cluster().start();
        store::server::ServerAddress teacher = lab.address(u"teacher"_s);
        // Without this right a result with answers is not taken, so both results stay on the PC.
        // The attempt to send them is what makes the PC report their number and the reason.
        lab.admin().run("REVOKE INSERT ON ekzamenator.attempts FROM pc");
        QCOMPARE(store::server::sendKept(lab.learner()).sent, 0);
        lab.admin().run("GRANT INSERT ON ekzamenator.attempts TO pc");
        const std::vector<store::server::WaitingPc> waiting = store::server::waitingPcs(teacher);
        QCOMPARE(waiting.size(), size_t(1));
        QCOMPARE(waiting.front().host, QSysInfo::machineHostName());
        QCOMPARE(waiting.front().login, u"pc"_s);
        QCOMPARE(waiting.front().waiting, 2);
        QVERIFY2(waiting.front().reason.contains(u"attempts"_s),
                 qPrintable(waiting.front().reason));
        const QString told = store::server::waitingText(waiting);
        QVERIFY2(
            told.contains(u"«%1» (вход pc): ждут отправки 2"_s.arg(QSysInfo::machineHostName())),
            qPrintable(told));

        QCOMPARE(store::server::sendKept(lab.learner()).sent, 2);
        for (const store::server::WaitingPc& pc : store::server::waitingPcs(teacher))
            QCOMPARE(pc.waiting, 0);
        store::server::ServerLink learner(lab.learner());
        QVERIFY_THROWS_EXCEPTION(platform::EDatabaseError,
                                 learner.run("UPDATE ekzamenator.waiting SET waiting = 0"));
        QVERIFY_THROWS_EXCEPTION(platform::EDatabaseError,
                                 store::server::waitingPcs(lab.learner()));
    }

    // A keeping file that cannot serve is set aside with one message, and results are kept in
    // a new one; the server's results are never said to be lost for it.
    void aKeepingFileThatCannotServeIsSetAside_data() {
        QTest::addColumn<bool>("folder");
        QTest::newRow("damaged") << false;
        QTest::newRow("not a file") << true;
    }
    void aKeepingFileThatCannotServeIsSetAside() {
        QFETCH(bool, folder);
        const QString path = store::server::keepingPath();
        QDir().mkpath(QFileInfo(path).path());
        lab.cluster().kill();
        QCOMPARE(store::server::deliver(lab.learner(), graded(u"Ира"_s)).delivery, Delivery::Kept);
        // Ира's result goes with the removed file, and garbage or a folder takes its place under
        // the same path. The two results stored at the end are therefore Оля's and Ян's.
        QFile::remove(path);
        if (folder) {
            QDir().mkpath(path);
        } else {
            // The QFile closes at the end of this block, so the bytes are written out before the
            // keeping is next opened.
            QFile damaged(path);
            QVERIFY(damaged.open(QIODevice::WriteOnly));
            damaged.write(QByteArray(4096, 'x'));
        }
        // Grading while it is so: the server has the result, and the learner is told so.
        lab.cluster().start();
        QCOMPARE(store::server::deliver(lab.learner(), graded(u"Оля"_s)).delivery, Delivery::Sent);
        const store::server::Resending resending = store::server::sendKept(lab.learner());
        QVERIFY2(resending.problem.contains(u"не годится"_s), qPrintable(resending.problem));
        // AllEntries takes in folders as well as files, since in one of the data rows it is a
        // folder that was set aside. Exactly one match shows that the unusable keeping was moved
        // once.
        const QStringList aside =
            QDir(QFileInfo(path).path())
                .entryList({u"results-to-send.damaged-*"_s}, QDir::AllEntries);
        QCOMPARE(aside.size(), 1);
        lab.cluster().kill();
        QCOMPARE(store::server::deliver(lab.learner(), graded(u"Ян"_s)).delivery, Delivery::Kept);
        lab.cluster().start();
        QCOMPARE(store::server::sendKept(lab.learner()).sent, 1);
        // The problem is told once; with a fresh file in place the next sending has nothing to
        // report.
        QCOMPARE(store::server::sendKept(lab.learner()).problem, QString());
        QCOMPARE(lab.stored(), 2);
        // The entry set aside would otherwise be found by the next data row, which expects a
        // single one.
        QDir(QFileInfo(path).path()).removeRecursively();
    }

    // A server whose processes stopped answering: the grading keeps the result within the time
    // limits, both on the connection kept from before and on a new one.
    void aSilentServerIsWaitedForABoundedTime() {
        store::server::ServerAddress learner = lab.learner();
        learner.connectTimeout = 2;
        learner.statementTimeout = 2;
        QCOMPARE(store::server::deliver(learner, graded(u"Ира"_s)).delivery, Delivery::Sent);
        lab.cluster().pause();
        {
            // Its block ends before resume() below, so the thread is released and joined first and
            // cannot resume the server a second time.
            const Watchdog watchdog(lab.cluster());
            // Оля's delivery finds the connection opened before the pause and runs into the limit
            // on statements; Ян's has to connect anew and meets the limit on connecting.
            for (const QString& name : {u"Оля"_s, u"Ян"_s}) {
                QElapsedTimer waited;
                waited.start();
                QCOMPARE(store::server::deliver(learner, graded(name)).delivery, Delivery::Kept);
                QVERIFY2(waited.elapsed() < 10000, qPrintable(QString::number(waited.elapsed())));
            }
        }
        lab.cluster().resume();
        QCOMPARE(store::server::sendKept(learner).sent, 2);
        QCOMPARE(lab.stored(), 3);
    }

    // A result the server refuses for its contents is not sent again and again: it is told at
    // grading or at the start and set aside.
    void aResultRefusedForItsContentsIsToldAndSetAside() {
        // The constraint gives the server a reason that lies in the result itself, unlike a
        // missing right: sending the same result again would not help, so the outcome is Refused
        // and not Kept.
        lab.admin().run(
            "ALTER TABLE ekzamenator.results ADD CONSTRAINT no_x CHECK (\"Name\" <> 'Икс')");
        const auto dropCheck = qScopeGuard(
            [this] { lab.admin().run("ALTER TABLE ekzamenator.results DROP CONSTRAINT no_x"); });
        const store::server::DeliveryOutcome refused =
            store::server::deliver(lab.learner(), graded(u"Икс"_s));
        QCOMPARE(refused.delivery, Delivery::Refused);
        QVERIFY2(refused.reason.contains(u"no_x"_s), qPrintable(refused.reason));
        lab.cluster().kill();
        // The name the server refuses is kept first and must not hold up Ира's result behind it:
        // one is sent, the other set aside with a message, and nothing stays kept.
        for (const QString& name : {u"Икс"_s, u"Ира"_s})
            QCOMPARE(store::server::deliver(lab.learner(), graded(name)).delivery, Delivery::Kept);
        lab.cluster().start();
        const store::server::Resending resending = store::server::sendKept(lab.learner());
        QCOMPARE(resending.sent, 1);
        QVERIFY2(resending.problem.contains(u"не принял"_s), qPrintable(resending.problem));
        QCOMPARE(store::server::keptCount(), 0);
        QCOMPARE(store::server::sendKept(lab.learner()).problem, QString());
    }

    // Kept results that do not go out say why at the start, in the terms of the password file.
    void keptResultsThatCannotBeSentSayWhy_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("private_");
        QTest::addColumn<QString>("reason");
        QTest::newRow("readable by others")
            << QByteArray("*:*:*:guarded:учитель\n") << false << u"chmod 600"_s;
        QTest::newRow("another host")
            << QByteArray("db.school:*:*:guarded:учитель\n") << true << u"нет строки"_s;
    }
    void keptResultsThatCannotBeSentSayWhy() {
        QFETCH(QByteArray, line);
        QFETCH(bool, private_);
        QFETCH(QString, reason);
        QTemporaryDir folder;
        QFile file(folder.filePath(u"pgpass"_s));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(line);
        file.close();
        // In the first row others may read the file, so libpq passes it over although its line
        // would match; in the second the file is private but its line is for another host.
        file.setPermissions(private_ ? QFile::ReadOwner | QFile::WriteOwner
                                     : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        qputenv("PGPASSFILE", QFile::encodeName(file.fileName()));
        // Covers the early return of a failed check. The variable is also unset by hand further
        // down, before the kept result is sent with another login; unsetting it twice does no
        // harm.
        const auto unset = qScopeGuard([] { qunsetenv("PGPASSFILE"); });
        const store::server::ServerAddress guarded = lab.address(u"guarded"_s);
        QCOMPARE(store::server::deliver(guarded, graded(u"Ира"_s)).delivery, Delivery::Kept);
        const QString problem = store::server::sendKept(guarded).problem;
        QVERIFY2(problem.contains(reason), qPrintable(problem));
        QVERIFY(problem.contains(u"(1)"_s));
        QVERIFY(!problem.contains(u"учитель"_s));
        qunsetenv("PGPASSFILE");
        QVERIFY(store::server::sendKept(lab.learner()).sent == 1);
    }

    void aConnectionThatDoesNotCheckTheServerIsWarnedOf_data() {
        QTest::addColumn<QString>("connection");
        QTest::addColumn<bool>("warned");
        // sslmode=require encrypts the connection but does not by itself prove which server is at
        // the other end, and without a mode libpq may even go unencrypted. verify-full checks the
        // certificate and the host name, channel binding ties the password exchange to the TLS
        // connection, and a local socket does not leave the computer.
        QTest::newRow("require") << u"host=db dbname=ekz user=pc sslmode=require"_s << true;
        QTest::newRow("no ssl mode") << u"host=db,db2 dbname=ekz user=pc"_s << true;
        QTest::newRow("verify-full") << u"host=db user=pc sslmode=verify-full"_s << false;
        QTest::newRow("channel binding") << u"host=db user=pc channel_binding=require"_s << false;
        QTest::newRow("this computer's socket") << u"host=/run/postgresql user=pc"_s << false;
    }
    void aConnectionThatDoesNotCheckTheServerIsWarnedOf() {
        QFETCH(QString, connection);
        QFETCH(bool, warned);
        const QString problem = store::server::identityProblem(connection);
        QCOMPARE(!problem.isEmpty(), warned);
        if (warned) QVERIFY(problem.contains(u"verify-full"_s));
    }

    // A database in another encoding would refuse Cyrillic names: it is not set up.
    void initServerRefusesADatabaseNotInUtf8() {
        store::server::ServerLink admin = lab.admin();
        // PostgreSQL allows an encoding other than the template's only when copying template0.
        admin.run("CREATE DATABASE latin ENCODING 'LATIN1' TEMPLATE template0");
        const auto drop = qScopeGuard([&admin] { admin.run("DROP DATABASE latin"); });
        const auto [code, error] = runProgram(
            {u"--init-server"_s,
             lab.cluster().connection(testsupport::TestCluster::administrator(), u"latin"_s)},
            QDir::tempPath(), QProcessEnvironment::systemEnvironment());
        QCOMPARE(code, 1);
        QVERIFY2(error.contains(u"createdb -E UTF8 -T template0"_s), qPrintable(error));
    }

    // Each PC has a login of its own: a learner who changes its password or holds all of its
    // connections locks out that PC, not the lab; nor can it change another login.
    void aLearnerLocksOutOnlyTheirOwnPc() {
        const store::server::ServerAddress admin =
            lab.address(testsupport::TestCluster::administrator());
        // addLabPc creates a login limited to two connections and returns its password, a
        // different one for each PC.
        const QString first = store::server::addLabPc(admin, u"pc01"_s, 2);
        const QString second = store::server::addLabPc(admin, u"pc02"_s, 2);
        QVERIFY(first.size() >= 16 && first != second);
        lab.admin().run("GRANT password_users TO pc01, pc02");
        const auto withPassword = [this](const QString& name, const QString& password) {
            store::server::ServerAddress address = lab.address(name);
            address.password = password;
            return address;
        };
        // Two links use up pc01's limit, so the third is turned away. Both stay open to the end of
        // the case, while pc02 can still connect.
        store::server::ServerLink pc01(withPassword(u"pc01"_s, first));
        store::server::ServerLink spare(withPassword(u"pc01"_s, first));
        QVERIFY_THROWS_EXCEPTION(platform::EDatabaseError,
                                 store::server::ServerLink(withPassword(u"pc01"_s, first)));
        // These would reach beyond what a PC may change: another login's password, its own
        // connection limit, the group role. PostgreSQL does let a login change its own password,
        // and that succeeds below, locking out no one but pc01.
        for (const QByteArray& statement : {QByteArray("ALTER ROLE pc02 PASSWORD 'x'"),
                                            QByteArray("ALTER ROLE pc01 CONNECTION LIMIT -1"),
                                            QByteArray("ALTER ROLE ekzamenator_learner LOGIN")})
            QVERIFY_THROWS_EXCEPTION(platform::EDatabaseError, pc01.run(statement));
        pc01.run("ALTER ROLE pc01 PASSWORD 'x'");
        store::server::ServerLink pc02(withPassword(u"pc02"_s, second));
        pc02.run("SELECT 1");
        // Renewing gives the PC its lab back; the teacher's login is never taken for a PC's.
        const QString renewed = store::server::addLabPc(admin, u"pc01"_s, 2);
        QVERIFY_THROWS_EXCEPTION(platform::EDatabaseError,
                                 store::server::addLabPc(admin, u"teacher"_s, 2));
        QVERIFY(!store::server::isLoginName(u"pc01; DROP ROLE x"_s));
        lab.admin().run("DROP ROLE pc01, pc02");
        Q_UNUSED(renewed);
    }

    // The export command reads a lab's results on its server, as the teacher; one that
    // cannot be reached, or a library that does not load, is said and fails.
    void theExportCommandReadsTheServer() {
        testsupport::TemporaryDataRoot root;
        TestFolder(u"Физика"_s).addBand(10, u"Хорошо"_s);
        for (const QString& name : {u"Ира"_s, u"Оля"_s})
            store::server::deliver(lab.learner(), graded(name));
        // The connection is the learner's, which may not read results; the teacher line names the
        // login that the export reads with.
        root.writeFile(store::kSettingsFile, (u"[results]\nserver = "_s + lab.learner().connection +
                                              u"\nteacher = teacher\n"_s)
                                                 .toUtf8());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        const QStringList arguments{u"--export-results"_s, root.file(u"Физика"_s),
                                    root.file(u"out.csv"_s)};
        const auto exported = runProgram(arguments, QDir::tempPath(), environment);
        QVERIFY2(exported.first == 0, qPrintable(exported.second));
        QFile csv(root.file(u"out.csv"_s));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(csv.readAll());
        QVERIFY2(text.contains(u"Ира"_s) && text.contains(u"Оля"_s), qPrintable(text));

        QTemporaryDir libraries;
        // LD_LIBRARY_PATH is searched before the system's folders, so the program finds this text
        // file under libpq's name and cannot load it. Exit code 1 with a message shows that the
        // library is loaded at run time; were it linked, the program would not start at all.
        QFile broken(libraries.filePath(u"libpq.so.5"_s));
        QVERIFY(broken.open(QIODevice::WriteOnly) && broken.write("not a library") > 0);
        broken.close();
        environment.insert(u"LD_LIBRARY_PATH"_s, libraries.path());
        const auto withoutLibrary = runProgram(arguments, QDir::tempPath(), environment);
        QCOMPARE(withoutLibrary.first, 1);
        QVERIFY2(withoutLibrary.second.contains(u"libpq.so.5"_s),
                 qPrintable(withoutLibrary.second));

        lab.cluster().kill();
        const auto away =
            runProgram(arguments, QDir::tempPath(), QProcessEnvironment::systemEnvironment());
        // Started again before the checks, so that a failed one does not leave the server down for
        // the cleanup that follows.
        lab.cluster().start();
        QCOMPARE(away.first, 1);
        QVERIFY2(away.second.contains(u"недоступен"_s), qPrintable(away.second));
    }
};

EKZ_TEST_MAIN(ResultServerTest)
#include "test_result_server.moc"
