// Appending results one post at a time, as each finished run does. The cost is the disk's
// flushes, which vary with the machine's load: the two sides take turns in blocks of appends,
// so that both meet the same disk.
#include <QDir>
#include <chrono>

#include "bench_support.h"
#include "store/table.h"

namespace {

constexpr int kAppends = 10000;
constexpr int kBlock = 500;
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

void appendThroughLayer(store::Table& results, int first) {
    for (int i = first; i < first + kBlock; ++i) {
        results.insert();
        results.fieldByName(QStringLiteral("Name")).setAsString(QStringLiteral("Аноним"));
        results.fieldByName(QStringLiteral("DT")).setAsString(QString::fromLatin1(kWhen));
        results.fieldByName(QStringLiteral("Ball")).setAsInteger(i % 101);
        results.post();
    }
}

// The same durability: synchronous=FULL, the default rollback journal, one transaction a post.
void appendPlain(const bench::Plain& plain, sqlite3_stmt* insert, int first) {
    static const QByteArray name = QStringLiteral("Аноним").toUtf8();
    for (int i = first; i < first + kBlock; ++i) {
        plain.exec("BEGIN IMMEDIATE");
        sqlite3_bind_text(insert, 1, name.constData(), int(name.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 2, kWhen, -1, SQLITE_STATIC);
        sqlite3_bind_int(insert, 3, i % 101);
        sqlite3_step(insert);
        sqlite3_reset(insert);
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
        sqlite3_stmt* insert = plain.prepare("INSERT INTO user (Name, DT, Ball) VALUES (?, ?, ?)");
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
        sqlite3_finalize(insert);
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
                         "one prepared INSERT per result, each in its own transaction, "
                         "synchronous=FULL and the rollback journal");
    return bench::run(argc, argv);
}
