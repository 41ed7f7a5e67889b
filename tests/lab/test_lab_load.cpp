#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <memory>
#include <vector>

#include "lab_fixture.h"
#include "test_main.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kComputers = 30;
constexpr int kResultsEach = 200;
constexpr int kAll = kComputers * kResultsEach;

// The lab: a computer each with its own user data folder.
class Lab {
  public:
    // Each computer with its own user data folder, or all of them in one (programs of one
    // user, as on a terminal server).
    explicit Lab(const QString& connection, bool oneHome = false) : connection_(connection) {
        homes_.push_back(std::make_unique<QTemporaryDir>());
        for (int i = 1; i < kComputers; ++i)
            if (!oneHome) homes_.push_back(std::make_unique<QTemporaryDir>());
    }
    void grade(int count, int computers = kComputers) {
        processes_.clear();
        for (int i = 0; i < computers; ++i) {
            auto process = std::make_unique<QProcess>();
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(u"XDG_DATA_HOME"_s, homes_[size_t(i) % homes_.size()]->path());
            process->setProcessEnvironment(environment);
            process->start(qEnvironmentVariable("EKZ_GRADE_BURST"),
                           {connection_, u"Физика"_s, u"pc%1-"_s.arg(i), QString::number(count)});
            processes_.push_back(std::move(process));
        }
    }
    // Results a computer still keeps after all of them are done, the most of any.
    int waitForAll() {
        int kept = 0;
        for (auto& process : processes_) {
            if (!process->waitForFinished(120000) || process->exitCode() != 0) {
                qWarning("%s", process->readAllStandardError().constData());
                return -1;
            }
            kept = std::max(kept, process->readAllStandardOutput().trimmed().toInt());
        }
        return kept;
    }

  private:
    QString connection_;
    std::vector<std::unique_ptr<QTemporaryDir>> homes_;
    std::vector<std::unique_ptr<QProcess>> processes_;
};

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
        QCOMPARE(computers.waitForAll(), 0);
        qInfo("%d programs of one user resent %d results in %lld ms", kComputers, kAll,
              qlonglong(resending.elapsed()));
        requireEachResultOnce();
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
        QVERIFY(computers.waitForAll() >= 0);
        // The next start of each computer sends what it kept.
        computers.grade(0);
        QCOMPARE(computers.waitForAll(), 0);
        requireEachResultOnce();
    }
};

EKZ_TEST_MAIN(LabLoadTest)
#include "test_lab_load.moc"
