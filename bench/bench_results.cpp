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
// first rows in the chosen order, with the filter in force. Each new set of rows makes its first
// record current; a new order keeps the current record, whose place in it is counted.
class PlainGrid {
  public:
    explicit PlainGrid(const QString& path) : plain_(path) {}

    qint64 show(const QString& order, std::optional<int> least) {
        order_ = order;
        least_ = least;
        const QString orderBy =
            order.isEmpty() ? QStringLiteral("ID") : order + QStringLiteral(", ID");
        qint64 sum = scalar(QStringLiteral("SELECT count(*) FROM user%1").arg(where()));
        sqlite3_stmt* rows =
            statement(QStringLiteral("SELECT ID, Name, DT, Ball FROM user%1 ORDER BY %2 LIMIT %3")
                          .arg(where(), orderBy)
                          .arg(kGridRows));
        for (bool first = true; sqlite3_step(rows) == SQLITE_ROW; first = false) {
            if (first) current_ = sqlite3_column_int64(rows, 0);
            for (int column = 1; column < 4; ++column)
                sum += QString::fromUtf8(
                           reinterpret_cast<const char*>(sqlite3_column_text(rows, column)))
                           .size();
        }
        sqlite3_finalize(rows);
        return sum;
    }

    // The place of the current record in the new order: the records with a smaller value and
    // those with the same value and a smaller key.
    qint64 reorder(const QString& order) {
        order_ = order;
        const QString filter = least_ ? QStringLiteral(" AND Ball >= ?2") : QString();
        if (order.isEmpty())
            return scalar(QStringLiteral("SELECT count(*) FROM user WHERE ID < ?1%1").arg(filter));
        return scalar(QStringLiteral("SELECT (SELECT count(*) FROM user WHERE %1 < v.x%2) + "
                                     "(SELECT count(*) FROM user WHERE %1 = v.x AND ID < ?1%2) "
                                     "FROM (SELECT %1 AS x FROM user WHERE ID = ?1) AS v")
                          .arg(order, filter));
    }

    std::optional<int> least() const { return least_; }

    qint64 filter(std::optional<int> least) {
        // Switched off when it is off already, the filter changes nothing on screen.
        if (!least && !least_) return 0;
        return show(order_, least);
    }

    // The filter switched off at the end, with no grid to read: only the count.
    qint64 clearFilter() {
        least_.reset();
        return scalar(QStringLiteral("SELECT count(*) FROM user"));
    }

  private:
    QString where() const { return least_ ? QStringLiteral(" WHERE Ball >= ?2") : QString(); }

    sqlite3_stmt* statement(const QString& sql) const {
        sqlite3_stmt* prepared = plain_.prepare(sql.toUtf8().constData());
        if (sqlite3_bind_parameter_index(prepared, "?1") > 0)
            sqlite3_bind_int64(prepared, 1, current_);
        if (least_ && sqlite3_bind_parameter_index(prepared, "?2") > 0)
            sqlite3_bind_int(prepared, 2, *least_);
        return prepared;
    }

    qint64 scalar(const QString& sql) const {
        sqlite3_stmt* prepared = statement(sql);
        const qint64 result =
            sqlite3_step(prepared) == SQLITE_ROW ? sqlite3_column_int64(prepared, 0) : 0;
        sqlite3_finalize(prepared);
        return result;
    }

    bench::Plain plain_;
    QString order_;
    std::optional<int> least_;
    qint64 current_ = 0;
};

void plain(benchmark::State& state) {
    generate();
    PlainGrid grid(file());
    const QStringList columns = {
        QStringLiteral("Name COLLATE ") + QLatin1String(store::kNameCollation),
        QStringLiteral("DT"), QStringLiteral("Ball"), QString()};
    grid.show(QString(), std::nullopt);
    qint64 sum = 0;
    for (auto _ : state) {
        for (const QString& order : columns) {
            sum += grid.reorder(order);
            sum += grid.show(order, grid.least());
            for (int least : kLeast) {
                sum += grid.filter(std::nullopt);
                sum += grid.filter(least);
            }
        }
        sum += grid.clearFilter();
    }
    benchmark::DoNotOptimize(sum);
}

// Runs of each side, taking turns.
constexpr int kRuns = 11;

}  // namespace

int main(int argc, char** argv) {
    bench::registerAlternating("results", layer, plain, kRuns);
    return bench::run(argc, argv);
}
