// Results on a database server, measured side by side with plain libpq doing the same work on
// the same server: appends as grading makes them, and the results window's browsing of a test
// with a million results. The two sides take turns, so that both meet the same server.
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <chrono>
#include <memory>
#include <vector>

#include "bench_support.h"
#include "result_server/libpq.h"
#include "result_server/result_delivery.h"
#include "result_server/result_server.h"
#include "result_server/result_table.h"
#include "result_server/server_setup.h"
#include "store/served_tables.h"
#include "store/table.h"
#include "store/table_schema.h"
#include "test_cluster.h"

namespace {

using Clock = std::chrono::steady_clock;
using store::server::libpq;
using store::server::Parameter;
using store::server::ServerLink;

// Must be a multiple of kBlock: the turns number kAppends / kBlock, here 10000 / 500 = 20, while
// the rows are built for each started block, so a remainder would be made but never timed.
constexpr int kAppends = 10000;
constexpr int kBlock = 500;
constexpr int kResults = 1000000;
// Thirty steps go ten times through the three orders of browseStep, while the filter's bound rises
// from 0 to 87.
constexpr int kBrowsings = 30;
constexpr int kScreenRows = 25;
const QString kTest = QStringLiteral("Физика");

// Wall time of one call in seconds. The steady clock does not jump when the system's time is set,
// so a difference cannot come out negative.
template <class Work>
double timed(Work work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Sums over all blocks of a side, not means: for the appends, the time of all 10000 of them.
struct Seconds {
    double layer = 0;
    double plain = 0;
};

// Turns in blocks, each block's order alternating.
template <class Layer, class Plain>
Seconds takeTurns(int blocks, Layer layer, Plain plain) {
    Seconds total;
    for (int block = 0; block < blocks; ++block) {
        // Even blocks start with the layer and odd ones with plain libpq, so neither side always
        // gets the caches and the server as the other has just left them. With 20 blocks each side
        // goes first ten times.
        if (block % 2 == 0) {
            total.layer += timed([&] { layer(block); });
            total.plain += timed([&] { plain(block); });
        } else {
            total.plain += timed([&] { plain(block); });
            total.layer += timed([&] { layer(block); });
        }
    }
    return total;
}

class Lab {
  public:
    Lab() {
        // The server is set up first: the script below refers to the ekzamenator roles and tables,
        // and PostgreSQL refuses to grant what does not exist yet.
        store::server::initServer(address(testsupport::TestCluster::administrator()));
        ServerLink(address(testsupport::TestCluster::administrator()))
            .runScript(
                "CREATE ROLE pc LOGIN IN ROLE ekzamenator_learner;"
                "CREATE ROLE teacher LOGIN IN ROLE ekzamenator_teacher;"
                // Results graded on a PC are inserted by the PC's login itself, with the
                // rights the learner role had before published tests.
                "GRANT INSERT (uid, test, host, \"Name\", \"DT\", \"Ball\", pc_time) ON "
                "ekzamenator.results TO pc; GRANT INSERT ON ekzamenator.attempts TO pc;");
    }
    store::server::ServerAddress address(const QString& user) const {
        return {cluster_.connection(user), QString(), QString()};
    }

  private:
    testsupport::TestCluster cluster_;
};

Lab& lab() {
    // Made at the first call, so the cluster starts only when a measurement needs it. Both
    // measurements share it, and rows appended by one stay in the table that the other browses,
    // under the same test name.
    static Lab shared;
    return shared;
}

// --- appends -------------------------------------------------------------------------------

std::vector<store::server::Result> results(int first) {
    std::vector<store::server::Result> made;
    const QDateTime when = QDateTime::fromString(QStringLiteral("2024-05-01 10:00:00"),
                                                 QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Points run from 0 to 100 and start over: row 100 gets 100, row 101 gets 0. The numbering
    // goes on from block to block through first.
    for (int i = first; i < first + kBlock; ++i)
        made.push_back(store::server::gradedResult(kTest, QStringLiteral("Аноним"), when, i % 101));
    return made;
}

// One INSERT for each result, not a batch, because the layer's side also hands over its results
// one by one.
void appendPlain(ServerLink& link, const std::vector<store::server::Result>& made) {
    for (const store::server::Result& result : made)
        link.run(
            "INSERT INTO ekzamenator.results (uid, test, host, \"Name\", \"DT\", \"Ball\") "
            "VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT DO NOTHING",
            {result.id.toString(QUuid::WithoutBraces).toUtf8(), result.test.toUtf8(),
             result.host.toUtf8(), result.name.toUtf8(),
             result.moment.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8(),
             QByteArray::number(result.ball)});
}

const Seconds& appendTurns() {
    // The whole measurement runs once, when this static is first initialised. Both benchmark
    // functions then read the same pair of totals, which is what keeps their turns interleaved.
    static const Seconds seconds = [] {
        const store::server::ServerAddress learner = lab().address(QStringLiteral("pc"));
        // The connection is opened before the turns start, so its cost stays out of the plain
        // side's time.
        ServerLink plain(learner);
        std::vector<std::vector<store::server::Result>> layerRows, plainRows;
        // All rows exist before the clock starts. Each side has its own set, since a row offered
        // twice could meet ON CONFLICT DO NOTHING and cost the second side less than a real
        // insert.
        for (int first = 0; first < kAppends; first += kBlock) {
            layerRows.push_back(results(first));
            plainRows.push_back(results(first));
        }
        return takeTurns(
            kAppends / kBlock,
            [&](int block) {
                for (const auto& result : layerRows[size_t(block)])
                    store::server::deliver(learner, result);
            },
            [&](int block) { appendPlain(plain, plainRows[size_t(block)]); });
    }();
    return seconds;
}

// --- browsing ------------------------------------------------------------------------------

// What the layer asked of the server, so that plain libpq can ask the same.
struct Asked {
    QString sql;
    // Bind indexes count from 1 and this vector from 0, so the parameter $1 stands at place 0.
    std::vector<QVariant> parameters;
};
// Null means that nothing is recorded. It is a global because the statements are made inside
// store::Table, where the benchmark cannot pass them a list.
std::vector<Asked>* recording = nullptr;

// Passes everything on to the wrapped query and notes the SQL with its bound values on the way.
class RecordingStatement final : public store::Statement {
  public:
    RecordingStatement(std::unique_ptr<store::Query> inner, QString sql)
        : inner_(std::move(inner)), sql_(std::move(sql)) {}
    void bind(int index, const QVariant& value) override {
        // Parameters may be bound in any order: binding index 3 first makes three places, of which
        // the first two stay null until their own bind.
        if (size_t(index) > parameters_.size()) parameters_.resize(size_t(index));
        parameters_[size_t(index - 1)] = value;
        inner_->bind(index, value);
    }
    // Goes through the other overload, so that whole numbers are recorded too.
    void bind(int index, qint64 value) override { bind(index, QVariant(qlonglong(value))); }
    bool next() override {
        // Recorded at the first step, when the values have been bound, and only then: a statement
        // that returns 25 rows still counts as one.
        if (!stepped_ && recording) recording->push_back({sql_, parameters_});
        stepped_ = true;
        return inner_->next();
    }
    // This resets the pointer and so destroys the wrapped query; it does not rewind it. No bind,
    // step or read may follow.
    void reset() override { inner_.reset(); }
    QVariant value(int column) const override { return inner_->value(column); }
    bool wholeNumber(int column, std::optional<qint64>& number) const override {
        return inner_->wholeNumber(column, number);
    }
    qint64 integer(int column) const override { return inner_->integer(column); }
    QString text(int column) const override { return inner_->text(column); }

  private:
    std::unique_ptr<store::Query> inner_;
    QString sql_;
    std::vector<QVariant> parameters_;
    bool stepped_ = false;
};

// Recording costs the layer's side a little; the ratio is the safer for it.
class RecordingTable final : public store::Connection {
  public:
    explicit RecordingTable(std::unique_ptr<store::Connection> inner) : inner_(std::move(inner)) {}
    QString name() const override { return inner_->name(); }
    store::TableSchema readSchema() override { return inner_->readSchema(); }
    bool acceptsChanges() const override { return inner_->acceptsChanges(); }
    qint64 lastInsertRowid() const override { return inner_->lastInsertRowid(); }
    int changes() const override { return inner_->changes(); }
    // The table keeps only its latest statement. The next call destroys the one before, so a
    // caller must have finished with an earlier query by then.
    store::Query query(const QString& sql) override {
        // Made in place: a query is neither copied nor moved.
        statement_ = std::make_unique<RecordingStatement>(
            std::unique_ptr<store::Query>(new store::Query(inner_->query(sql))), sql);
        return store::Query(*statement_);
    }

  protected:
    // Browsing only reads, so no transaction is passed on to the wrapped connection. Writes made
    // through this class would run without one.
    void beginWrite() override {}
    void commit() override {}
    void rollback() noexcept override {}

  private:
    std::unique_ptr<store::Connection> inner_;
    std::unique_ptr<RecordingStatement> statement_;
};

void fillResults() {
    // Far more rows than a grading's statement: the administrator's time limit.
    store::server::ServerAddress administrator =
        lab().address(testsupport::TestCluster::administrator());
    administrator.statementTimeout = 600;
    // The rows give 5000 names with 200 results each, moments 31 seconds apart over about 359
    // days, and points from 0 to 100. The test's name is pasted into a quoted literal, so it must
    // hold no apostrophe. ANALYZE gives the planner statistics that match the filled table.
    ServerLink(administrator)
        .runScript(
            QByteArrayLiteral("INSERT INTO ekzamenator.results (uid, test, host, \"Name\", \"DT\", "
                              "\"Ball\") SELECT gen_random_uuid(), '") +
            kTest.toUtf8() +
            "', 'pc', 'Ученик ' || (i % 5000), timestamp '2024-01-01' + i * interval "
            "'31 seconds', i % 101 FROM generate_series(1, " +
            QByteArray::number(kResults) + ") AS i; ANALYZE ekzamenator.results;");
}

// One step of the results window as its user makes it: another order, a keystroke in the
// filter, and the first screen of the grid.
void browseStep(store::Table& table, int step) {
    static const QStringList orders = {QStringLiteral("Nam"), QStringLiteral("DTA"),
                                       QStringLiteral("Bal")};
    table.SetIndexName(orders.at(step % 3));
    table.SetFiltered(false);
    // Step 0 asks for Ball >= 0, which keeps every filled row, step 5 for 15, and step 29 for 87,
    // which keeps about 14 rows of 101.
    table.SetFilter(QStringLiteral("Ball >=") + QString::number(step * 3 % 100));
    table.SetFiltered(true);
    // At most 25 rows of three fields are read, fewer when the filter leaves fewer. Field 0 is not
    // read.
    for (int row = 0; row < kScreenRows && row < table.recordCount(); ++row)
        for (int field = 1; field < 4; ++field) table.valueAt(row, field);
}

// Plain libpq runs each statement prepared once, as the layer does.
class PlainReplay {
  public:
    // The view is temporary and, like DateStyle and the prepared statements, belongs to this one
    // session, so everything must run on the same link. The link is held by reference and must
    // outlive this object.
    explicit PlainReplay(ServerLink& link) : link_(link) {
        link_.run("SET DateStyle = ISO");
        link_.run(QByteArrayLiteral("CREATE TEMP VIEW test_results AS SELECT \"ID\", \"Name\", "
                                    "\"DT\", \"Ball\" FROM ekzamenator.results WHERE test = '") +
                  kTest.toUtf8() + "'");
    }
    void ask(const Asked& asked) {
        // The lookup itself adds an empty name for new SQL, so the size below already counts it
        // and the first statement is called p1.
        QByteArray& name = prepared_[asked.sql];
        if (name.isEmpty()) {
            name = "p" + QByteArray::number(int(prepared_.size()));
            int count = 0;
            const QByteArray text =
                store::server::serverDialect(asked.sql, QStringLiteral("\"ID\""), &count).toUtf8();
            libpq().clear(libpq().prepare(link_.handle(), name.constData(), text.constData(), count,
                                          nullptr));
        }
        // Owns the bytes that the pointers in values refer to, so it must live until execPrepared
        // has returned.
        std::vector<QByteArray> texts;
        std::vector<const char*> values;
        for (const QVariant& value : asked.parameters) texts.push_back(value.toString().toUtf8());
        // A null value goes as a null pointer, which libpq sends as SQL NULL; its text would
        // arrive as an empty string instead.
        for (size_t i = 0; i < texts.size(); ++i)
            values.push_back(asked.parameters[i].isNull() ? nullptr : texts[i].constData());
        PGresult* result =
            libpq().execPrepared(link_.handle(), name.constData(), int(values.size()),
                                 values.data(), nullptr, nullptr, 0);
        for (int row = 0; row < libpq().ntuples(result); ++row)
            for (int column = 0; column < libpq().nfields(result); ++column)
                benchmark::DoNotOptimize(libpq().getvalue(result, row, column));
        libpq().clear(result);
    }

  private:
    ServerLink& link_;
    // Keyed by the SQL as the layer wrote it, before its translation for the server, so a repeated
    // statement skips both translating and preparing.
    std::unordered_map<QString, QByteArray> prepared_;
};

const Seconds& browseTurns() {
    static const Seconds seconds = [] {
        // Filling the table, opening it and connecting all come before the turns and are not
        // timed.
        fillResults();
        const store::server::ServerAddress teacher = lab().address(QStringLiteral("teacher"));
        // Installed before the table is opened. The factory ignores both arguments: whatever table
        // is asked for, it serves the results of kTest through a recorder.
        store::setTableServer([&](const QString&, const QString&) {
            return std::make_unique<RecordingTable>(
                std::make_unique<store::server::ResultTable>(teacher, kTest));
        });
        store::Table table(QStringLiteral("USER.DB"));
        table.SetDatabaseName(bench::scratchFolder());
        table.open();
        ServerLink link(teacher);
        PlainReplay plain(link);
        std::vector<Asked> asked;
        return takeTurns(
            kBrowsings,
            [&](int step) {
                asked.clear();
                // Recording is on only during the step, so the statements of opening the table are
                // left out.
                recording = &asked;
                browseStep(table, step);
                recording = nullptr;
            },
            [&](int) {
                for (const Asked& statement : asked) plain.ask(statement);
            });
    }();
    return seconds;
}

void appendsLayer(benchmark::State& state) {
    // Reports the stored total instead of the loop's own time. Whichever of the two append
    // benchmarks runs first also carries out the measurement for both.
    for (auto _ : state) state.SetIterationTime(appendTurns().layer);
}
void appendsPlain(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(appendTurns().plain);
}
void browseLayer(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(browseTurns().layer);
}
void browsePlain(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(browseTurns().plain);
}

// One iteration with manual time: the figure is the total for all appends, and further iterations
// would only report the same stored number again.
BENCHMARK(appendsLayer)
    ->Name("server_appends/layer")
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(appendsPlain)
    ->Name("server_appends/plain")
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(1);
// The figure is the total of the thirty browsing steps, not the time of one.
BENCHMARK(browseLayer)
    ->Name("server_browse/layer")
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(1);
BENCHMARK(browsePlain)
    ->Name("server_browse/plain")
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    // Results the benchmark's server could not take stay in its scratch folder.
    qputenv("XDG_DATA_HOME", QFile::encodeName(bench::scratchFolder()));
    // Nothing here opens a window, so the core application is enough and no display platform is
    // needed.
    QCoreApplication application(argc, argv);
    return bench::run(argc, argv);
}
