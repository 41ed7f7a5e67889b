#include <QElapsedTimer>
#include <QThread>

#include "lab_computers.h"
#include "lab_fixture.h"
#include "result_server/result_delivery.h"
#include "test_main.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kComputers = 30;
constexpr int kResultsEach = 200;
constexpr int kAll = kComputers * kResultsEach;

// The lab's computers grading results, each with its own user data folder or all of them in
// one (programs of one user, as on a terminal server).
class Lab : public LabComputers {
  public:
    explicit Lab(const QString& connection, bool oneHome = false)
        : LabComputers(qEnvironmentVariable("EKZ_GRADE_BURST"), connection, kComputers, oneHome) {}
    void grade(int count, int computers = kComputers) { start(count, computers); }

    // Results the first computer's user data folder keeps.
    int keptAtFirst() const {
        const QByteArray own = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(firstHome()));
        const int kept = store::server::keptCount();
        qputenv("XDG_DATA_HOME", own);
        return kept;
    }
};

// Holds every insert of results in the server until released, and drops the insert of a
// program that is gone while it waits.
class HeldInserts {
  public:
    explicit HeldInserts(store::server::ServerLink& admin) : admin_(admin) {
        admin_.runScript(
            "ALTER ROLE pc SET client_connection_check_interval = '10ms';"
            "CREATE FUNCTION public.held_insert() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
            "PERFORM pg_advisory_lock_shared(4242); PERFORM pg_advisory_unlock_shared(4242); "
            "RETURN NULL; END $$;"
            "CREATE TRIGGER held BEFORE INSERT ON ekzamenator.results FOR EACH STATEMENT "
            "EXECUTE FUNCTION public.held_insert();"
            "SELECT pg_advisory_lock(4242);");
    }
    ~HeldInserts() {
        release();
        admin_.runScript(
            "DROP TRIGGER held ON ekzamenator.results; DROP FUNCTION public.held_insert();"
            "ALTER ROLE pc RESET client_connection_check_interval;");
    }
    HeldInserts(const HeldInserts&) = delete;
    HeldInserts& operator=(const HeldInserts&) = delete;

    // Programs whose insert waits.
    int waiting() const {
        return LabServer::count(admin_,
                                "SELECT count(*) FROM pg_stat_activity WHERE usename = 'pc' AND "
                                "wait_event = 'advisory'");
    }
    void release() { admin_.runScript("SELECT pg_advisory_unlock_all();"); }

  private:
    store::server::ServerLink& admin_;
};

// Waits a few seconds at most for the condition, and tells whether it came.
template <class Condition>
bool waitFor(Condition done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 4000) QTest::qWait(5);  // and ended programs are seen to
    return done();
}

}  // namespace

class LabLoadTest : public QObject {
    Q_OBJECT
    LabServer lab{LabServer::PcRights::PreviousInserts};

    // With 30 * 200 = 6000 results, 6000 rows rule out a loss made up for by nothing, and 6000
    // distinct names rule out a loss hidden by a duplicate. This relies on names that differ
    // across computers, hence the "pc%1-" prefix.
    void requireEachResultOnce() {
        store::server::ServerLink admin = lab.admin();
        QCOMPARE(LabServer::count(admin, "SELECT count(*) FROM ekzamenator.results"), kAll);
        QCOMPARE(
            LabServer::count(admin, "SELECT count(DISTINCT \"Name\") FROM ekzamenator.results"),
            kAll);
    }

  private Q_SLOTS:
    void cleanup() { lab.clear(); }

    void thirtyComputersGradeAtOnce() {
        Lab computers(lab.learner().connection);
        computers.grade(kResultsEach);
        QCOMPARE(computers.waitForAll(), 0);
        requireEachResultOnce();
    }

    // Programs sharing one keeping file send what it holds at once, not in turns, and the
    // server stores each result once.
    void programsOfOneUserResendTogether() {
        Lab computers(lab.learner().connection, true);
        lab.cluster().kill();
        // Kept by one program, so that only the resending is done at once.
        computers.grade(kAll, 1);
        QCOMPARE(computers.waitForAll(), kAll);
        lab.cluster().start();
        QElapsedTimer resending;
        resending.start();
        computers.grade(0);
        QVERIFY(computers.waitForAll() >= 0);
        qInfo("%d programs of one user resent %d results in %lld ms", kComputers, kAll,
              qlonglong(resending.elapsed()));
        QCOMPARE(computers.keptAtFirst(), 0);
        requireEachResultOnce();
    }

    // A program killed while it sends its share of the kept results leaves the share to the
    // others, and the server stores each result once. More results are kept than one program
    // takes at a time, so that the others hold shares too.
    void aProgramKilledWhileResendingLosesNothing() {
        constexpr int kKept = 1500;
        constexpr int kPrograms = 5;
        Lab computers(lab.learner().connection, true);
        lab.cluster().kill();
        computers.grade(kKept, 1);
        QCOMPARE(computers.waitForAll(), kKept);
        lab.cluster().start();
        store::server::ServerLink admin = lab.admin();
        HeldInserts held(admin);
        computers.grade(0, kPrograms);
        int sending = 0;
        QVERIFY(waitFor([&] {
            sending = held.waiting();
            return sending > 1 && sending == computers.running();
        }));
        computers.killOne();
        QVERIFY(waitFor([&] { return held.waiting() == sending - 1; }));
        held.release();
        QVERIFY(computers.waitForAll() >= 0);
        QCOMPARE(lab.stored(), kKept);
        // The next start finds nothing left to send.
        computers.grade(0, 1);
        QCOMPARE(computers.waitForAll(), 0);
        QCOMPARE(lab.stored(), kKept);
    }

    void theServerRestartedHalfwayLosesNothing() {
        Lab computers(lab.learner().connection);
        computers.grade(kResultsEach);
        QElapsedTimer waited;
        waited.start();
        while (lab.stored() < kAll / 2 && waited.elapsed() < 120000) QThread::msleep(10);
        lab.cluster().kill();
        QThread::msleep(300);
        lab.cluster().start();
        // How many results were kept depends on the moment of the kill, so any count passes and -1
        // alone fails.
        QVERIFY(computers.waitForAll() >= 0);
        // The next start of each computer sends what it kept.
        computers.grade(0);
        QCOMPARE(computers.waitForAll(), 0);
        requireEachResultOnce();
    }
};

EKZ_TEST_MAIN(LabLoadTest)
#include "test_lab_load.moc"
