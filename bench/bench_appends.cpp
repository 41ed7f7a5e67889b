// Appending results one at a time with their 20 answers, as each finished run records them. The
// cost is the disk's flushes, which vary with the machine's load: the two sides take turns in
// blocks of appends, so that both meet the same disk.
#include <QDir>
#include <chrono>

#include "bench_support.h"
#include "store/attempts.h"
#include "store/schema.h"
#include "store/table.h"

namespace {

constexpr int kAppends = 10000;
constexpr int kBlock = 500;
constexpr int kAnswers = 20;
const char* const kWhen = "2024-05-01 10:00:00";

using Clock = std::chrono::steady_clock;

// A fresh, empty user.db made by the table layer.
QString freshTable(const QString& name) {
    const QString folder = bench::scratchFolder() + QLatin1Char('/') + name;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    bench::createTable(folder, QStringLiteral("user.db"));
    return folder;
}

// The run's questions 1..20, the answer of question q being Aid q, worth 1 point in 10 s.
std::vector<store::AttemptRow> answersOfRun() {
    std::vector<store::AttemptRow> answers;
    for (int q = 1; q <= kAnswers; ++q) answers.push_back({q, q, q, 1, 10});
    return answers;
}

void appendThroughLayer(store::Table& results, int first) {
    static const std::vector<store::AttemptRow> answers = answersOfRun();
    static const QDateTime when =
        QDateTime::fromString(QString::fromLatin1(kWhen), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    for (int i = first; i < first + kBlock; ++i)
        store::recordResult(results, QStringLiteral("Аноним"), when, i % 101, answers);
}

struct PlainStatements {
    sqlite3_stmt* result;
    sqlite3_stmt* answer;
};

// The same durability: synchronous=FULL, the default rollback journal, one transaction for a
// result and its answers.
void appendPlain(const bench::Plain& plain, const PlainStatements& insert, int first) {
    static const QByteArray name = QStringLiteral("Аноним").toUtf8();
    for (int i = first; i < first + kBlock; ++i) {
        plain.exec("BEGIN IMMEDIATE");
        sqlite3_bind_text(insert.result, 1, name.constData(), int(name.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert.result, 2, kWhen, -1, SQLITE_STATIC);
        sqlite3_bind_int(insert.result, 3, i % 101);
        sqlite3_step(insert.result);
        sqlite3_reset(insert.result);
        const sqlite3_int64 id = sqlite3_last_insert_rowid(plain.db());
        for (int q = 1; q <= kAnswers; ++q) {
            const int values[] = {q, q, q, q, 1, 10};
            sqlite3_bind_int64(insert.answer, 1, id);
            for (int column = 0; column < 6; ++column)
                sqlite3_bind_int(insert.answer, column + 2, values[column]);
            sqlite3_step(insert.answer);
            sqlite3_reset(insert.answer);
        }
        plain.exec("COMMIT");
    }
}

struct Seconds {
    double layer = 0;
    double plain = 0;
};

// Both sides' appends, block by block, each block's order alternating; run once per program.
const Seconds& takingTurns() {
    static const Seconds seconds = [] {
        Seconds total;
        store::Table results(QStringLiteral("USER.DB"));
        results.SetDatabaseName(freshTable(QStringLiteral("appends-layer")));
        results.open();
        bench::Plain plain(freshTable(QStringLiteral("appends-plain")) +
                           QStringLiteral("/user.db"));
        plain.exec("PRAGMA synchronous=FULL");
        sqlite3_busy_timeout(plain.db(), 10000);
        for (const QString& statement : store::attemptTableStatements())
            plain.exec(statement.toUtf8().constData());
        const PlainStatements insert{
            plain.prepare("INSERT INTO user (Name, DT, Ball) VALUES (?, ?, ?)"),
            plain.prepare("INSERT INTO Attempt VALUES (?, ?, ?, ?, ?, ?, ?)")};
        const auto timed = [](auto work) {
            const auto start = Clock::now();
            work();
            return std::chrono::duration<double>(Clock::now() - start).count();
        };
        for (int first = 0; first < kAppends; first += kBlock) {
            const auto layerBlock = [&] {
                total.layer += timed([&] { appendThroughLayer(results, first); });
            };
            const auto plainBlock = [&] {
                total.plain += timed([&] { appendPlain(plain, insert, first); });
            };
            if ((first / kBlock) % 2 == 0) {
                layerBlock();
                plainBlock();
            } else {
                plainBlock();
                layerBlock();
            }
        }
        sqlite3_finalize(insert.result);
        sqlite3_finalize(insert.answer);
        return total;
    }();
    return seconds;
}

void layer(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(takingTurns().layer);
}

void plain(benchmark::State& state) {
    for (auto _ : state) state.SetIterationTime(takingTurns().plain);
}

BENCHMARK(layer)->Name("appends/layer")->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
BENCHMARK(plain)->Name("appends/plain")->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    bench::describePlain("appends",
                         "a prepared INSERT of the result and 20 of its answers, each result "
                         "in its own transaction, synchronous=FULL and the rollback journal");
    return bench::run(argc, argv);
}
