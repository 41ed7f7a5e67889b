// The results window over five million results in the order they were recorded: opening it,
// scrolling its grid to the end and back, and a drag of the scroll bar's thumb in twenty moves
// from the top to the end, each followed by reading the rows that the grid shows. Side by side,
// plain SQLite does the best it can for the same screens: the count and the first screen, the
// last screen read backwards, and the screens of the drag read by key (the keys of results
// that were only ever appended have no gaps).
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScrollBar>

#include "bench_support.h"
#include "data_controls/data_controls.h"
#include "platform/application.h"
#include "results/resz.h"
#include "results_window_rows.h"
#include "selection/sele.h"
#include "shell/program.h"

namespace {

constexpr int kResults = 5000000;
constexpr int kDragMoves = 20;

QString folder() {
    static const QString kept = bench::keptResults(kResults);
    return kept;
}

// The program with the results window shown on the kept results.
struct Window {
    shell::Program program;
    explicit Window(bool show = true, const QString& test = folder()) {
        QDir::setCurrent(QFileInfo(test).path());
        TestName = QFileInfo(test).fileName();
        if (show) Res->Show();
    }
};

int gridRows() {
    static const int rows = [] {
        Window window;
        return bench::shownRowCount();
    }();
    return rows;
}

// What a program written straight on SQLite reads for the same screens.
struct PlainGrid {
    bench::Plain plain{folder() + QStringLiteral("/user.db")};
    int rows = gridRows();

    qint64 screen(const char* sql, std::optional<qint64> from = std::nullopt) const {
        sqlite3_stmt* statement = plain.prepare(sql);
        int next = 1;
        if (from) sqlite3_bind_int64(statement, next++, *from);
        sqlite3_bind_int(statement, next, rows);
        return bench::Plain::readTexts(statement, 3);
    }
    qint64 first() const { return screen("SELECT Name, DT, Ball FROM user ORDER BY ID LIMIT ?"); }
    qint64 last() const {
        return screen("SELECT Name, DT, Ball FROM user ORDER BY ID DESC LIMIT ?");
    }
    qint64 from(qint64 position) const {
        return screen("SELECT Name, DT, Ball FROM user WHERE ID >= ? ORDER BY ID LIMIT ?",
                      position + 1);
    }
    qint64 count() const {
        sqlite3_stmt* statement = plain.prepare("SELECT count(*) FROM user");
        const qint64 result =
            sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : 0;
        sqlite3_finalize(statement);
        return result;
    }
};

// Memory of the process's own (the mapped table file's pages are the system's file cache).
qint64 anonymousBytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').first().toLongLong() * 1024;
    return 0;
}

void openLayer(benchmark::State& state) {
    Window window(false);
    qint64 sum = 0;
    qint64 growth = 0;
    for (auto _ : state) {
        const qint64 before = anonymousBytes();
        Res->Show();
        sum += bench::readShownRows();
        growth += anonymousBytes() - before;
        state.PauseTiming();
        Res->Hide();
        state.ResumeTiming();
    }
    state.counters["anonymous_growth"] =
        benchmark::Counter(double(growth), benchmark::Counter::kAvgIterations);
    benchmark::DoNotOptimize(sum);
}

// The opening on range(0) kept results, for its growth with the table.
void openAtSize(benchmark::State& state) {
    Window window(false, bench::keptResults(int(state.range(0))));
    qint64 sum = 0;
    for (auto _ : state) {
        Res->Show();
        sum += bench::readShownRows();
        state.PauseTiming();
        Res->Hide();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(sum);
}

// The file is opened anew each time, as the window opens its table.
void openPlain(benchmark::State& state) {
    qint64 sum = 0;
    for (auto _ : state) {
        const PlainGrid grid;
        sum += grid.count() + grid.first();
    }
    benchmark::DoNotOptimize(sum);
}

void endLayer(benchmark::State& state) {
    Window window;
    QScrollBar* bar = Res->DBGrid1->verticalScrollBar();
    qint64 sum = 0;
    for (auto _ : state) {
        bar->setValue(bar->maximum());
        sum += bench::readShownRows();
        bar->setValue(0);
        sum += bench::readShownRows();
    }
    benchmark::DoNotOptimize(sum);
}

void endPlain(benchmark::State& state) {
    PlainGrid grid;
    qint64 sum = 0;
    for (auto _ : state) sum += grid.last() + grid.first();
    benchmark::DoNotOptimize(sum);
}

void dragLayer(benchmark::State& state) {
    Window window;
    QScrollBar* bar = Res->DBGrid1->verticalScrollBar();
    qint64 sum = 0;
    for (auto _ : state) {
        for (int move = 1; move <= kDragMoves; ++move) {
            bar->setValue(int(qint64(bar->maximum()) * move / kDragMoves));
            sum += bench::readShownRows();
        }
        state.PauseTiming();
        bar->setValue(0);
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(sum);
}

void dragPlain(benchmark::State& state) {
    PlainGrid grid;
    const qint64 last = kResults - grid.rows + 1;  // the top row of the last screen
    qint64 sum = 0;
    for (auto _ : state)
        for (int move = 1; move <= kDragMoves; ++move) sum += grid.from(last * move / kDragMoves);
    benchmark::DoNotOptimize(sum);
}

#define PAIR(layer, plain, name)                                                          \
    BENCHMARK(layer)->Name(name "/layer")->Unit(benchmark::kMillisecond)->Repetitions(5); \
    BENCHMARK(plain)->Name(name "/plain")->Unit(benchmark::kMillisecond)->Repetitions(5)

PAIR(openLayer, openPlain, "results_open_5m");
PAIR(endLayer, endPlain, "grid_end_5m");
PAIR(dragLayer, dragPlain, "grid_drag_5m");

// 50,000, 500,000 and 5,000,000 results.
constexpr int kGrowthSize = 50000;
constexpr int kGrowthRuns = 5;

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::chooseEventLoop();  // as the program does
    QApplication application(argc, argv);
    bench::refuseDialogs();
    bench::registerGrowth("results_open", openAtSize, kGrowthSize, kGrowthRuns);
    bench::describePlain("results_open_5m",
                         "a fresh connection reading count(*) and the first screen by key");
    bench::describePlain("grid_end_5m",
                         "the last screen read backwards by key and the first screen");
    bench::describePlain("grid_drag_5m",
                         "each screen of the drag read by key from its first record");
    return bench::run(argc, argv);
}
