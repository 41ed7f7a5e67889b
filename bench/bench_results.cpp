// The results window's work on a large result table: the three orders and back, filters
// "Ball >=k" as typed (the filter off, the new text, the filter on), the record count and the
// first 40 rows of the grid after each change, read through the grid's model.
#include <malloc.h>

#include "bench_support.h"
#include "store/controls/data_controls.h"
#include "store/sqlite_file.h"
#include "store/table.h"

namespace {

constexpr int kResults = 1000000;
constexpr int kGridRows = 40;
const QStringList kIndexes = {QStringLiteral("Nam"), QStringLiteral("DTA"), QStringLiteral("Bal"),
                              QString()};
const QList<int> kLeast = {90, 50, 10};

QString folder() { return bench::scratchFolder() + QStringLiteral("/results"); }
QString file() { return folder() + QStringLiteral("/user.db"); }

void generate() {
    static bool done = false;
    if (done) return;
    done = true;
    bench::fillResults(folder(), kResults, 42);
}

qint64 readGrid(const store::RecordModel& model) {
    qint64 sum = model.rowCount();
    for (int row = 0; row < std::min(kGridRows, model.rowCount()); ++row)
        for (int column = 0; column < model.columnCount(); ++column)
            sum += model.index(row, column).data().toString().size();
    return sum;
}

// The memory of the visible-record list once every key is read: a walk to the last record in
// an index order. Large blocks are kept out of the heap's arena, so that the growth of mapped
// memory is the list itself and not the engine's page cache.
double keyListBytesPerRecord(store::Table& results) {
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    results.SetIndexName(QStringLiteral("Bal"));
    const size_t before = mallinfo2().hblkhd;
    for (results.first(); !results.eof(); results.next()) {
    }
    const double bytes = double(mallinfo2().hblkhd - before) / results.recordCount();
    results.SetIndexName(QString());
    results.first();
    return bytes;
}

void layer(benchmark::State& state) {
    generate();
    store::Table results(QStringLiteral("USER.DB"));
    results.SetDatabaseName(folder());
    store::DataSource source(&results);
    store::RecordModel model;
    model.setColumns({{QStringLiteral("Name"), QStringLiteral("Имя тестируемого")},
                      {QStringLiteral("DT"), QStringLiteral("Дата/Время")},
                      {QStringLiteral("Ball"), QStringLiteral("Набранные баллы"), 95}});
    model.setSource(&source);
    results.open();
    qint64 sum = 0;
    for (auto _ : state) {
        for (const QString& index : kIndexes) {
            results.SetIndexName(index);
            sum += readGrid(model);
            for (int least : kLeast) {
                results.SetFiltered(false);
                sum += readGrid(model);
                results.SetFilter(QStringLiteral("Ball >=") + QString::number(least));
                results.SetFiltered(true);
                sum += readGrid(model);
            }
        }
        results.SetFiltered(false);
    }
    benchmark::DoNotOptimize(sum);
    state.counters["key_bytes_per_record"] = keyListBytesPerRecord(results);
}

// What a program written straight on SQLite does to show the same grid: the count and the
// first rows in the chosen order.
qint64 plainGrid(const bench::Plain& plain, const QString& order, std::optional<int> least) {
    const QString where = least ? QStringLiteral(" WHERE Ball >= ?") : QString();
    const QString orderBy = order.isEmpty() ? QStringLiteral("ID") : order + QStringLiteral(", ID");
    sqlite3_stmt* count = plain.prepare(
        QStringLiteral("SELECT count(*) FROM user%1").arg(where).toUtf8().constData());
    sqlite3_stmt* rows =
        plain.prepare(QStringLiteral("SELECT Name, DT, Ball FROM user%1 ORDER BY %2 LIMIT %3")
                          .arg(where, orderBy)
                          .arg(kGridRows)
                          .toUtf8()
                          .constData());
    if (least) {
        sqlite3_bind_int(count, 1, *least);
        sqlite3_bind_int(rows, 1, *least);
    }
    qint64 sum = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int(count, 0) : 0;
    while (sqlite3_step(rows) == SQLITE_ROW)
        for (int column = 0; column < 3; ++column)
            sum +=
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(rows, column)))
                    .size();
    sqlite3_finalize(count);
    sqlite3_finalize(rows);
    return sum;
}

void plain(benchmark::State& state) {
    generate();
    bench::Plain plain(file());
    const QStringList columns = {
        QStringLiteral("Name COLLATE ") + QLatin1String(store::kNameCollation),
        QStringLiteral("DT"), QStringLiteral("Ball"), QString()};
    qint64 sum = 0;
    for (auto _ : state) {
        for (const QString& order : columns) {
            sum += plainGrid(plain, order, std::nullopt);
            for (int least : kLeast) {
                sum += plainGrid(plain, order, std::nullopt);
                sum += plainGrid(plain, order, least);
            }
        }
    }
    benchmark::DoNotOptimize(sum);
}

BENCHMARK(layer)->Name("results/layer")->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(plain)->Name("results/plain")->Unit(benchmark::kMillisecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv); }
