#include <QElapsedTimer>
#include <QThread>

#include "lab_computers.h"
#include "lab_fixture.h"
#include "test_main.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kComputers = 30;
constexpr int kResultsEach = 200;
constexpr int kAll = kComputers * kResultsEach;

// The lab's computers grading results, each with its own user data folder or all in one.
LabComputers grading(const QString& connection, bool oneHome = false) {
    return LabComputers(qEnvironmentVariable("EKZ_GRADE_BURST"), connection, kComputers, oneHome);
}

}  // namespace

class LabLoadTest : public QObject {
    Q_OBJECT
    LabServer lab{LabServer::PcRights::PreviousInserts};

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
        LabComputers computers = grading(lab.learner().connection);
        computers.start(kResultsEach);
        QCOMPARE(computers.waitForAll(), 0);
        requireEachResultOnce();
    }

    // Programs sharing one keeping file send what it holds at once, not in turns, and the
    // server stores each result once.
    void programsOfOneUserResendTogether() {
        LabComputers computers = grading(lab.learner().connection, true);
        lab.cluster().kill();
        // Kept by one program, so that only the resending is done at once.
        computers.start(kAll, 1);
        QCOMPARE(computers.waitForAll(), kAll);
        lab.cluster().start();
        QElapsedTimer resending;
        resending.start();
        computers.start(0);
        QCOMPARE(computers.waitForAll(), 0);
        qInfo("%d programs of one user resent %d results in %lld ms", kComputers, kAll,
              qlonglong(resending.elapsed()));
        requireEachResultOnce();
    }

    void theServerRestartedHalfwayLosesNothing() {
        LabComputers computers = grading(lab.learner().connection);
        computers.start(kResultsEach);
        QElapsedTimer waited;
        waited.start();
        while (lab.stored() < kAll / 2 && waited.elapsed() < 120000) QThread::msleep(10);
        lab.cluster().kill();
        QThread::msleep(300);
        lab.cluster().start();
        QVERIFY(computers.waitForAll() >= 0);
        // The next start of each computer sends what it kept.
        computers.start(0);
        QCOMPARE(computers.waitForAll(), 0);
        requireEachResultOnce();
    }
};

EKZ_TEST_MAIN(LabLoadTest)
#include "test_lab_load.moc"
