// Results kept on a lab PC and sent again at the next start, by thirty programs of one user
// starting at once and sharing one keeping file, side by side with thirty programs on as many
// PCs sending as many results to the server as they grade them. Both sides are whole processes
// of the lab tests' program grade_burst against the tests' own cluster.
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench_support.h"
#include "result_server/libpq.h"
#include "result_server/result_delivery.h"
#include "result_server/server_link.h"
#include "result_server/server_setup.h"
#include "store/sqlite_file.h"
#include "test_cluster.h"

namespace {

using store::server::ServerLink;

constexpr int kPrograms = 30;
constexpr int kResultsEach = 200;
constexpr int kAll = kPrograms * kResultsEach;
constexpr int kRuns = 7;
const QString kTest = QStringLiteral("Физика");

[[noreturn]] void fail(const QString& what) {
    std::fprintf(stderr, "%s\n", what.toUtf8().constData());
    std::abort();
}

class Lab {
  public:
    Lab() {
        store::server::initServer(address(testsupport::TestCluster::administrator()));
        // Results graded on a PC are inserted by the PC's login itself, with the rights the
        // learner role had before published tests.
        admin().runScript(
            "CREATE ROLE pc LOGIN IN ROLE ekzamenator_learner;"
            "GRANT INSERT (uid, test, host, \"Name\", \"DT\", \"Ball\", pc_time) ON "
            "ekzamenator.results TO pc; GRANT INSERT ON ekzamenator.attempts TO pc;");
    }
    store::server::ServerAddress address(const QString& user) const {
        return {cluster_.connection(user), QString(), QString()};
    }
    ServerLink admin() const {
        return ServerLink(address(testsupport::TestCluster::administrator()));
    }
    void clear() const { admin().run("TRUNCATE ekzamenator.results CASCADE"); }
    // Each result graded once is on the server once.
    void requireEachResultOnce() const {
        ServerLink link = admin();
        PGresult* result =
            link.exec("SELECT count(*), count(DISTINCT \"Name\") FROM ekzamenator.results");
        const int stored = QByteArray(store::server::libpq().getvalue(result, 0, 0)).toInt();
        const int distinct = QByteArray(store::server::libpq().getvalue(result, 0, 1)).toInt();
        store::server::libpq().clear(result);
        if (stored != kAll || distinct != kAll)
            fail(QStringLiteral("the server holds %1 results, %2 of them distinct, of %3")
                     .arg(stored)
                     .arg(distinct)
                     .arg(kAll));
    }

  private:
    testsupport::TestCluster cluster_;
};

Lab& lab() {
    static Lab shared;
    return shared;
}

QString freshFolder(const QString& name) {
    const QString folder = bench::scratchFolder() + QLatin1Char('/') + name;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    return folder;
}

// This program's own data folder, where it keeps the results that every run sends again.
QString ownHome() { return bench::scratchFolder() + QStringLiteral("/kept"); }

// The keeping file of kAll results, made once by grading them while no server answers.
const QString& keptResults() {
    static const QString path = [] {
        const store::server::ServerAddress nowhere{
            QStringLiteral("host=%1 dbname=postgres user=pc").arg(ownHome()), QString(), QString()};
        for (int i = 0; i < kAll; ++i)
            store::server::deliver(
                nowhere, store::server::gradedResult(kTest, QStringLiteral("kept-%1").arg(i),
                                                     QDateTime::currentDateTime(), i % 100));
        if (store::server::keptCount() != kAll) fail(QStringLiteral("the results are not kept"));
        return store::server::keepingPath();
    }();
    return path;
}

// The keeping file of a user with that data folder.
QString keepingFileIn(const QString& home) { return home + keptResults().mid(ownHome().size()); }

// A data folder whose keeping file holds the kept results.
QString homeKeepingAll() {
    const QString home = freshFolder(QStringLiteral("one-user"));
    const QString keeping = keepingFileIn(home);
    QDir().mkpath(QFileInfo(keeping).path());
    if (!QFile::copy(keptResults(), keeping)) fail(QStringLiteral("cannot copy ") + keeping);
    return home;
}

void requireNoneKeptIn(const QString& home) {
    if (!QFile::exists(keepingFileIn(home))) return;
    store::sqlite::Connection keeping(keepingFileIn(home),
                                      store::sqlite::Connection::Mode::Existing);
    auto count = keeping.query(QStringLiteral("SELECT count(*) FROM kept"));
    if (!count.next() || count.integer(0) != 0)
        fail(QStringLiteral("results are still kept in ") + keeping.path());
}

// Starts one program for each data folder at once, grading that many results each (none: it
// only sends what its folder keeps, as at a start), and waits for all of them; the seconds from
// the first start to the last end. Each must end well.
double runPrograms(const std::vector<QString>& homes, int results) {
    std::vector<std::unique_ptr<QProcess>> programs;
    const auto start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < homes.size(); ++i) {
        auto program = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), homes[i]);
        program->setProcessEnvironment(environment);
        program->start(QStringLiteral(GRADE_BURST),
                       {lab().address(QStringLiteral("pc")).connection, kTest,
                        QStringLiteral("pc%1-").arg(i), QString::number(results)});
        programs.push_back(std::move(program));
    }
    for (const auto& program : programs) {
        program->waitForFinished(-1);
        if (program->exitStatus() != QProcess::NormalExit || program->exitCode() != 0)
            fail(QStringLiteral("a program failed: ") +
                 QString::fromUtf8(program->readAllStandardError()));
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void resendLayer(benchmark::State& state) {
    for (auto _ : state) {
        lab().clear();
        const QString home = homeKeepingAll();
        state.SetIterationTime(runPrograms(std::vector<QString>(kPrograms, home), 0));
        requireNoneKeptIn(home);
        lab().requireEachResultOnce();
    }
}

void resendPlain(benchmark::State& state) {
    for (auto _ : state) {
        lab().clear();
        std::vector<QString> homes;
        for (int i = 0; i < kPrograms; ++i)
            homes.push_back(freshFolder(QStringLiteral("pc-%1").arg(i)));
        state.SetIterationTime(runPrograms(homes, kResultsEach));
        for (const QString& home : homes) requireNoneKeptIn(home);
        lab().requireEachResultOnce();
    }
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("XDG_DATA_HOME", QFile::encodeName(ownHome()));
    QCoreApplication application(argc, argv);
    bench::registerAlternating("lab_resend", resendLayer, resendPlain, kRuns,
                               bench::Timing::Manual);
    bench::describePlain("lab_resend",
                         "30 programs, each with its own data folder, grading 200 results each "
                         "and sending every one to the server as it is graded");
    return bench::run(argc, argv);
}
