// A run of a published test on the lab's server, from its start to its grade, through the
// runner's client against plain libpq doing the same reads and writes on the same tables. The
// two sides take turns on one server, the benchmark's own (the tests' cluster).
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <vector>

#include "bench_support.h"
#include "result_server/libpq.h"
#include "result_server/published_tests.h"
#include "result_server/server_link.h"
#include "result_server/server_run.h"
#include "result_server/server_setup.h"
#include "test_cluster.h"

namespace {

using store::server::libpq;
using store::server::ServerLink;

constexpr int kQuestions = 20;
constexpr int kVariants = 2;
constexpr int kAnswersEach = 4;
constexpr int kSeconds = 3;
const QString kTest = QStringLiteral("Физика");
const QString kName = QStringLiteral("Ученик");

// The answers of question qid are qid * 10 + 1 and on; each side chooses the second one.
qint64 chosenAnswer(qint64 qid) { return qid * 10 + 2; }

// Every number with its variants to draw from, each with its answers and points.
store::server::PublishedTest physics() {
    store::server::PublishedTest test;
    test.name = kTest;
    qint64 qid = 0;
    for (int number = 1; number <= kQuestions; ++number)
        for (int variant = 0; variant < kVariants; ++variant) {
            ++qid;
            test.questions.push_back(
                {qid,
                 number,
                 QStringLiteral("Вопрос %1, вариант %2: что покажет динамометр, если груз "
                                "опустить в воду?")
                     .arg(number)
                     .arg(variant + 1),
                 60,
                 {}});
            for (int answer = 1; answer <= kAnswersEach; ++answer)
                test.answers.push_back(
                    {qid * 10 + answer, qid, answer % 3,
                     QStringLiteral("Ответ %1 на вопрос %2").arg(answer).arg(qid)});
        }
    test.grades = {{10, QStringLiteral("Плохо")},
                   {25, QStringLiteral("Хорошо")},
                   {100, QStringLiteral("Отлично")}};
    return test;
}

class Lab {
  public:
    Lab() {
        store::server::initServer(administrator());
        ServerLink(administrator())
            .runScript(
                "CREATE ROLE pc LOGIN IN ROLE ekzamenator_learner;"
                "CREATE ROLE teacher LOGIN IN ROLE ekzamenator_teacher;");
        store::server::publishTest(address(QStringLiteral("teacher")), physics());
    }
    store::server::ServerAddress address(const QString& user) const {
        return {cluster_.connection(user), QString(), QString()};
    }
    store::server::ServerAddress administrator() const {
        return address(testsupport::TestCluster::administrator());
    }

  private:
    testsupport::TestCluster cluster_;
};

Lab& lab() {
    static Lab shared;
    return shared;
}

// --- the runner's client --------------------------------------------------------------------

// The drawn questions' keys in the order of the run, read from the run's folder as the runner
// reads them.
std::vector<qint64> drawnQuestions(const QString& folder) {
    bench::Plain questions(folder + QStringLiteral("/Question.db"), bench::Plain::Pages::Copied);
    sqlite3_stmt* statement = questions.prepare("SELECT Qid FROM Question ORDER BY Number");
    std::vector<qint64> qids;
    while (sqlite3_step(statement) == SQLITE_ROW)
        qids.push_back(sqlite3_column_int64(statement, 0));
    sqlite3_finalize(statement);
    return qids;
}

void runThroughClient(benchmark::State& state) {
    const store::server::ServerAddress learner = lab().address(QStringLiteral("pc"));
    for (auto _ : state) {
        store::server::ServerRun run(learner, kTest);
        std::int64_t total = 0;
        for (const qint64 qid : drawnQuestions(run.folder()))
            total = run.answer(chosenAnswer(qid), kSeconds);
        benchmark::DoNotOptimize(total);
        benchmark::DoNotOptimize(run.finish(kName).ball);
    }
}

// --- plain libpq ----------------------------------------------------------------------------

// The statements of a run on the tables themselves, each as few round trips as it can be.
// $1 the test, $2 the host: the run and the version it draws from.
const char* const kStart = R"(
WITH new_run AS (
    INSERT INTO ekzamenator.runs (version, host)
    SELECT v.version, $2::text FROM ekzamenator.test_versions v
    WHERE v.test = $1 AND NOT v.withdrawn ORDER BY v.version DESC LIMIT 1
    RETURNING run, version),
drawn AS (
    INSERT INTO ekzamenator.run_draws (run, seq, number, qid)
    SELECT r.run, row_number() OVER (ORDER BY d.number), d.number, d.qid
    FROM new_run r, LATERAL (
        SELECT DISTINCT ON (q.number) q.number, q.qid FROM ekzamenator.test_questions q
        WHERE q.version = r.version AND q.number >= 1 ORDER BY q.number, random()) d)
SELECT run, version FROM new_run)";

// $1 the run, $2 its version.
const char* const kQuestionsOfRun = R"(
SELECT d.seq, d.number, d.qid, q.text, q.sec, q.pict
FROM ekzamenator.run_draws d
JOIN ekzamenator.test_questions q ON q.version = $2 AND q.qid = d.qid
WHERE d.run = $1 ORDER BY d.seq)";

// The first eight answers of each question, as many as the runner shows.
const char* const kAnswersOfRun = R"(
SELECT d.qid, o.aid, o.text
FROM ekzamenator.run_draws d
CROSS JOIN LATERAL (SELECT a.aid, a.text FROM ekzamenator.test_answers a
                    WHERE a.version = $2 AND a.qid = d.qid ORDER BY a.aid LIMIT 8) o
WHERE d.run = $1 ORDER BY d.seq, o.aid)";

// $1 the run, $2 the question's place in it, $3 the answer, $4 seconds, $5 the version: the
// choice goes to the question asked next, with the points of an answer the question offers,
// and the run's total comes back.
const char* const kAnswer = R"(
UPDATE ekzamenator.run_draws d
SET answered = true, aid = $3, sec = $4, points = coalesce((
    SELECT o.points FROM (SELECT a.aid, a.points FROM ekzamenator.test_answers a
                          WHERE a.version = $5 AND a.qid = d.qid ORDER BY a.aid LIMIT 8) o
    WHERE o.aid = $3), 0)
WHERE d.run = $1 AND d.seq = $2 AND NOT d.answered
  AND NOT EXISTS (SELECT FROM ekzamenator.run_draws e
                  WHERE e.run = $1 AND e.seq < $2 AND NOT e.answered)
RETURNING d.points + (SELECT coalesce(sum(e.points), 0) FROM ekzamenator.run_draws e
                      WHERE e.run = $1 AND e.seq <> $2))";

// $1 the run, $2 the name, $3 the version: the result with the run's score and its answers,
// and the band.
const char* const kFinish = R"(
WITH done AS (
    UPDATE ekzamenator.runs r SET finished = true
    FROM ekzamenator.test_versions v
    WHERE r.run = $1 AND NOT r.finished AND v.version = r.version
    RETURNING r.run, r.host, v.test),
result AS (
    INSERT INTO ekzamenator.results (uid, test, host, "Name", "DT", "Ball")
    SELECT done.run, done.test, done.host, $2::text, localtimestamp(0),
           (SELECT coalesce(sum(d.points), 0) FROM ekzamenator.run_draws d WHERE d.run = $1)
    FROM done RETURNING uid, "Ball"),
answers AS (
    INSERT INTO ekzamenator.attempts (uid, "Seq", "Number", "Qid", "Aid", "Ball", "Sec")
    SELECT d.run, d.seq, d.number, d.qid, d.aid, d.points, d.sec
    FROM ekzamenator.run_draws d JOIN result r ON r.uid = d.run)
SELECT r."Ball", (SELECT g.text FROM ekzamenator.test_grades g
                  WHERE g.version = $3 AND g.ball >= r."Ball" ORDER BY g.ball LIMIT 1)
FROM result r)";

class PlainRun {
  public:
    explicit PlainRun(ServerLink& link) : link_(link) {
        link_.prepare("start", kStart, 2);
        link_.prepare("questions", kQuestionsOfRun, 2);
        link_.prepare("answers", kAnswersOfRun, 2);
        link_.prepare("answer", kAnswer, 5);
        link_.prepare("finish", kFinish, 3);
    }

    void run() {
        PGresult* started = link_.execPrepared("start", {kTest.toUtf8(), host_});
        const QByteArray run = libpq().getvalue(started, 0, 0);
        const QByteArray version = libpq().getvalue(started, 0, 1);
        libpq().clear(started);
        std::vector<QString> texts;
        std::vector<qint64> qids;
        PGresult* questions = link_.execPrepared("questions", {run, version});
        for (int row = 0; row < libpq().ntuples(questions); ++row) {
            qids.push_back(QByteArray(libpq().getvalue(questions, row, 2)).toLongLong());
            texts.push_back(QString::fromUtf8(libpq().getvalue(questions, row, 3)));
        }
        libpq().clear(questions);
        PGresult* answers = link_.execPrepared("answers", {run, version});
        for (int row = 0; row < libpq().ntuples(answers); ++row)
            texts.push_back(QString::fromUtf8(libpq().getvalue(answers, row, 2)));
        libpq().clear(answers);
        benchmark::DoNotOptimize(texts.data());
        qint64 total = 0;
        for (size_t seq = 1; seq <= qids.size(); ++seq) {
            PGresult* answered =
                link_.execPrepared("answer", {run, QByteArray::number(qint64(seq)),
                                              QByteArray::number(chosenAnswer(qids[seq - 1])),
                                              QByteArray::number(kSeconds), version});
            // A choice left unrecorded would make this side's work the smaller.
            if (libpq().ntuples(answered) != 1) std::abort();
            total = QByteArray(libpq().getvalue(answered, 0, 0)).toLongLong();
            libpq().clear(answered);
        }
        benchmark::DoNotOptimize(total);
        PGresult* finished = link_.execPrepared("finish", {run, kName.toUtf8(), version});
        benchmark::DoNotOptimize(libpq().getvalue(finished, 0, 1));
        libpq().clear(finished);
    }

  private:
    ServerLink& link_;
    const QByteArray host_ = QByteArrayLiteral("pc");
};

void runPlain(benchmark::State& state) {
    static ServerLink link(lab().administrator());
    static PlainRun plain(link);
    for (auto _ : state) plain.run();
}

}  // namespace

int main(int argc, char** argv) {
    // Choices the server could not take would be kept in the benchmark's scratch folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(bench::scratchFolder()));
    // A learner's desktop session has its runtime folder in memory, as the system makes it.
    const QTemporaryDir runtime(QStringLiteral("/dev/shm/ekz-bench-XXXXXX"));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QCoreApplication application(argc, argv);
    bench::registerAlternating("server_run", runThroughClient, runPlain, 10);
    bench::describePlain("server_run",
                         "one libpq connection, five prepared statements on the tables: the run "
                         "and its draw, the questions, the answers, each choice checked with its "
                         "points and the total back, the result with its answers and band");
    return bench::run(argc, argv);
}
