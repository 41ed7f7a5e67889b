// Appending results one post at a time, as each finished run does.
#include <QDir>

#include "bench_support.h"
#include "store/table.h"

namespace {

constexpr int kAppends = 10000;
const char* const kWhen = "2024-05-01 10:00:00";

// A fresh, empty user.db made by the table layer for each side.
QString freshTable(const QString& name) {
    const QString folder = bench::scratchFolder() + QLatin1Char('/') + name;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    bench::createTable(folder, QStringLiteral("user.db"));
    return folder;
}

void layer(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const QString folder = freshTable(QStringLiteral("appends-layer"));
        state.ResumeTiming();
        store::Table results(QStringLiteral("USER.DB"));
        results.SetDatabaseName(folder);
        results.Open();
        for (int i = 0; i < kAppends; ++i) {
            results.Insert();
            results.FieldByName(QStringLiteral("Name")).SetAsString(QStringLiteral("Аноним"));
            results.FieldByName(QStringLiteral("DT")).SetAsString(QString::fromLatin1(kWhen));
            results.FieldByName(QStringLiteral("Ball")).SetAsInteger(i % 101);
            results.Post();
        }
        results.Close();
    }
}

// The same durability: synchronous=FULL, the default rollback journal, one transaction a post.
void plain(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const QString folder = freshTable(QStringLiteral("appends-plain"));
        state.ResumeTiming();
        bench::Plain plain(folder + QStringLiteral("/user.db"));
        plain.exec("PRAGMA synchronous=FULL");
        sqlite3_busy_timeout(plain.db(), 10000);
        sqlite3_stmt* insert = plain.prepare("INSERT INTO user (Name, DT, Ball) VALUES (?, ?, ?)");
        const QByteArray name = QStringLiteral("Аноним").toUtf8();
        for (int i = 0; i < kAppends; ++i) {
            plain.exec("BEGIN IMMEDIATE");
            sqlite3_bind_text(insert, 1, name.constData(), int(name.size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 2, kWhen, -1, SQLITE_STATIC);
            sqlite3_bind_int(insert, 3, i % 101);
            sqlite3_step(insert);
            sqlite3_reset(insert);
            plain.exec("COMMIT");
        }
        sqlite3_finalize(insert);
    }
}

BENCHMARK(layer)->Name("appends/layer")->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(plain)->Name("appends/plain")->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv); }
