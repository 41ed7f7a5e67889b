// The results window's work on a large result table: the three orders and back, filters
// "Ball >=k" as typed (the filter off, the new text, the filter on), the record count and the
// first 40 rows of the grid after each change, read through the grid's model.
#include <malloc.h>

#include "bench_support.h"
#include "data_controls/data_controls.h"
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
// first rows in the chosen order, with the filter in force. The grid shows no current record,
// so that a new order asks for no place of one.
class PlainGrid {
  public:
    explicit PlainGrid(const QString& path) : plain_(path) {}

    qint64 show(const QString& order, std::optional<int> least) {
        order_ = order;
        least_ = least;
        const QString where = least ? QStringLiteral(" WHERE Ball >= ?") : QString();
        const QString orderBy =
            order.isEmpty() ? QStringLiteral("ID") : order + QStringLiteral(", ID");
        sqlite3_stmt* count = statement(QStringLiteral("SELECT count(*) FROM user%1").arg(where));
        qint64 sum = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int64(count, 0) : 0;
        sqlite3_finalize(count);
        return sum + bench::Plain::readTexts(
                         statement(QStringLiteral("SELECT Name, DT, Ball FROM user%1 ORDER BY %2 "
                                                  "LIMIT %3")
                                       .arg(where, orderBy)
                                       .arg(kGridRows)),
                         3);
    }

    // Switched off when it is off already, the filter changes nothing on screen.
    qint64 filter(std::optional<int> least) {
        if (!least && !least_) return 0;
        return show(order_, least);
    }

    std::optional<int> least() const { return least_; }

  private:
    sqlite3_stmt* statement(const QString& sql) const {
        sqlite3_stmt* prepared = plain_.prepare(sql.toUtf8().constData());
        if (least_) sqlite3_bind_int(prepared, 1, *least_);
        return prepared;
    }

    bench::Plain plain_;
    QString order_;
    std::optional<int> least_;
};

void plain(benchmark::State& state) {
    generate();
    PlainGrid grid(file());
    const QStringList columns = {
        QStringLiteral("Name COLLATE ") + QLatin1String(store::kNameCollation),
        QStringLiteral("DT"), QStringLiteral("Ball"), QString()};
    qint64 sum = 0;
    for (auto _ : state) {
        for (const QString& order : columns) {
            sum += grid.show(order, grid.least());
            for (int least : kLeast) {
                sum += grid.filter(std::nullopt);
                sum += grid.filter(least);
            }
        }
        sum += grid.filter(std::nullopt);  // in the order of the keys: its count and first rows
    }
    benchmark::DoNotOptimize(sum);
}

// Runs of each side, taking turns.
constexpr int kRuns = 11;

}  // namespace

int main(int argc, char** argv) {
    bench::registerAlternating("results", layer, plain, kRuns);
    bench::describePlain("results",
                         "count(*) and the first 40 rows by SQL in each order and filter, "
                         "with no current record to place");
    return bench::run(argc, argv);
}
