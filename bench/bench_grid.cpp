// The results window over five million results in the order they were recorded: opening it,
// scrolling its grid to the end and back, and a drag of the scroll bar's thumb in twenty moves
// from the top to the end, each followed by reading the rows that the grid shows. Side by side,
// plain SQLite does the best it can for the same screens: the count and the first screen, the
// last screen read backwards, and the screens of the drag read by key (the keys of results
// that were only ever appended have no gaps). In the order of the names, and under a filter in
// that order, the window is opened, then scrolled or dragged; plain SQLite reads every name once
// and sorts them in memory, then reads each screen's records by key. The first screen after the
// order changes to names, read before the whole order is there, stands beside plain SQLite's
// first screen from the index of the names' bytes.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>

#include "bench_support.h"
#include "data_controls/data_controls.h"
#include "platform/application.h"
#include "platform_core/collation.h"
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

// --- in the order of the names ------------------------------------------------------------

constexpr char kLeastBall[] = "50";

// The window opened in the order of the names, optionally under "Ball >=50".
struct NameOrderWindow {
    Window window{false};
    // How long the filter's keystrokes took, with the screens they drew, in milliseconds.
    qint64 keystrokes = 0;
    explicit NameOrderWindow(bool filtered) {
        Res->Table1->SetIndexName(IndexNames.at(0));
        Res->Show();
        bench::readShownRows();
        if (!filtered) return;
        QElapsedTimer timer;
        timer.start();
        for (const QChar typed : QString::fromLatin1(kLeastBall)) {
            Res->Edit1->setText(Res->Edit1->text() + typed);
            bench::readShownRows();
        }
        keystrokes = timer.elapsed();
    }
    ~NameOrderWindow() {
        Res->Edit1->clear();
        Res->Hide();
    }
};

// A program on plain SQLite that reads every name (of the results of at least 50 points) with
// its key, sorts them in memory by the same alphabet, and reads a screen's records by key.
struct PlainNames {
    bench::Plain plain{folder() + QStringLiteral("/user.db")};
    int rows = gridRows();
    std::vector<qint64> keys;

    explicit PlainNames(bool filtered) {
        struct Named {
            QByteArray name;
            qint64 key;
        };
        std::vector<Named> named;
        sqlite3_stmt* statement = plain.prepare(
            filtered ? "SELECT ID, Name FROM user WHERE Ball >= 50" : "SELECT ID, Name FROM user");
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
            named.push_back({QByteArray(text, sqlite3_column_bytes(statement, 1)),
                             sqlite3_column_int64(statement, 0)});
        }
        sqlite3_finalize(statement);
        std::sort(named.begin(), named.end(), [](const Named& a, const Named& b) {
            if (const int order = platform::compareNames(QByteArrayView(a.name), b.name))
                return order < 0;
            return a.key < b.key;
        });
        keys.reserve(named.size());
        for (const Named& one : named) keys.push_back(one.key);
    }
    qint64 screen(qint64 from) const {
        sqlite3_stmt* statement = plain.prepare("SELECT Name, DT, Ball FROM user WHERE ID = ?");
        qint64 characters = 0;
        const qint64 end = std::min(qint64(keys.size()), from + rows);
        for (qint64 position = std::max<qint64>(from, 0); position < end; ++position) {
            sqlite3_bind_int64(statement, 1, keys[size_t(position)]);
            if (sqlite3_step(statement) == SQLITE_ROW)
                for (int column = 0; column < 3; ++column)
                    characters += sqlite3_column_bytes(statement, column);
            sqlite3_reset(statement);
        }
        sqlite3_finalize(statement);
        return characters;
    }
    qint64 last() const { return screen(qint64(keys.size()) - rows); }
};

// The drag of the thumb from the top to the end; the slowest move, in milliseconds.
qint64 dragToTheEnd(qint64& sum) {
    QScrollBar* bar = Res->DBGrid1->verticalScrollBar();
    qint64 slowest = 0;
    for (int move = 1; move <= kDragMoves; ++move) {
        QElapsedTimer timer;
        timer.start();
        bar->setValue(int(qint64(bar->maximum()) * move / kDragMoves));
        sum += bench::readShownRows();
        slowest = std::max(slowest, timer.elapsed());
    }
    return slowest;
}

// Also the slowest move once the window is open, the filter's two keystrokes, and what the open
// window holds in memory beyond what it held before it opened, a record.
void nameDragLayer(benchmark::State& state, bool filtered) {
    qint64 sum = 0;
    qint64 slowest = 0;
    qint64 growth = 0;
    qint64 keystrokes = 0;
    for (auto _ : state) {
        const qint64 before = anonymousBytes();
        const NameOrderWindow window(filtered);
        keystrokes = std::max(keystrokes, window.keystrokes);
        slowest = std::max(slowest, dragToTheEnd(sum));
        growth += anonymousBytes() - before;
    }
    state.counters["slowest_move_ms"] = double(slowest);
    if (filtered) state.counters["keystrokes_ms"] = double(keystrokes);
    state.counters["bytes_a_record"] =
        benchmark::Counter(double(growth) / kResults, benchmark::Counter::kAvgIterations);
    benchmark::DoNotOptimize(sum);
}

void nameDragPlain(benchmark::State& state, bool filtered) {
    qint64 sum = 0;
    for (auto _ : state) {
        const PlainNames names(filtered);
        const qint64 last = qint64(names.keys.size()) - names.rows;
        sum += names.screen(0);
        for (int move = 1; move <= kDragMoves; ++move)
            sum += names.screen(last * move / kDragMoves);
    }
    benchmark::DoNotOptimize(sum);
}

void nameEndLayer(benchmark::State& state) {
    qint64 sum = 0;
    for (auto _ : state) {
        const NameOrderWindow window(false);
        QScrollBar* bar = Res->DBGrid1->verticalScrollBar();
        bar->setValue(bar->maximum());
        sum += bench::readShownRows();
        bar->setValue(0);
        sum += bench::readShownRows();
    }
    benchmark::DoNotOptimize(sum);
}

void nameEndPlain(benchmark::State& state) {
    qint64 sum = 0;
    for (auto _ : state) {
        const PlainNames names(false);
        sum += names.screen(0) + names.last() + names.screen(0);
    }
    benchmark::DoNotOptimize(sum);
}

constexpr int kFirstScreenRuns = 40;

// The window in the order of the records, at the record that comes first by name; the order
// changes to names, and the first screen comes from the names' index before the whole order is
// built.
void nameFirstScreenLayer(benchmark::State& state) {
    const NameOrderWindow window(false);
    qint64 sum = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Res->Table1->SetIndexName(QString());
        bench::readShownRows();
        state.ResumeTiming();
        Res->Table1->SetIndexName(IndexNames.at(0));
        sum += bench::readShownRows();
    }
    benchmark::DoNotOptimize(sum);
}

// As often as the layer's side, after as many runs that find the pages in the connection.
void nameFirstScreenPlain(benchmark::State& state) {
    PlainGrid grid;
    const char* const first = "SELECT Name, DT, Ball FROM user ORDER BY Name LIMIT ?";
    qint64 sum = 0;
    for (int warming = 0; warming < kFirstScreenRuns; ++warming) sum += grid.screen(first);
    for (auto _ : state) sum += grid.screen(first);
    benchmark::DoNotOptimize(sum);
}

void nameDragLayerAll(benchmark::State& state) { nameDragLayer(state, false); }
void nameDragPlainAll(benchmark::State& state) { nameDragPlain(state, false); }
void nameDragLayerFiltered(benchmark::State& state) { nameDragLayer(state, true); }
void nameDragPlainFiltered(benchmark::State& state) { nameDragPlain(state, true); }

#define PAIR(layer, plain, name)                                                          \
    BENCHMARK(layer)->Name(name "/layer")->Unit(benchmark::kMillisecond)->Repetitions(5); \
    BENCHMARK(plain)->Name(name "/plain")->Unit(benchmark::kMillisecond)->Repetitions(5)

PAIR(openLayer, openPlain, "results_open_5m");
PAIR(endLayer, endPlain, "grid_end_5m");
PAIR(dragLayer, dragPlain, "grid_drag_5m");

// Each run opens and sorts once: a few seconds at this size.
#define SORTED_PAIR(layer, plain, name) \
    BENCHMARK(layer)                    \
        ->Name(name "/layer")           \
        ->Unit(benchmark::kMillisecond) \
        ->Iterations(1)                 \
        ->Repetitions(3);               \
    BENCHMARK(plain)                    \
        ->Name(name "/plain")           \
        ->Unit(benchmark::kMillisecond) \
        ->Iterations(1)                 \
        ->Repetitions(3)

// The other order's placing of the record between the runs takes a while at this size; the
// plain side runs as many times, so that the two pair.
BENCHMARK(nameFirstScreenLayer)
    ->Name("grid_name_first_screen_5m/layer")
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(kFirstScreenRuns)
    ->Repetitions(5);
BENCHMARK(nameFirstScreenPlain)
    ->Name("grid_name_first_screen_5m/plain")
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(kFirstScreenRuns)
    ->Repetitions(5);
SORTED_PAIR(nameDragLayerAll, nameDragPlainAll, "grid_name_drag_5m");
SORTED_PAIR(nameEndLayer, nameEndPlain, "grid_name_end_5m");
SORTED_PAIR(nameDragLayerFiltered, nameDragPlainFiltered, "grid_filtered_drag_5m");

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
    bench::describePlain("grid_name_drag_5m",
                         "every name read and sorted in memory once, then each screen of the "
                         "drag read by key");
    bench::describePlain("grid_name_end_5m",
                         "every name read and sorted in memory once, then the first, the last "
                         "and the first screen read by key");
    bench::describePlain("grid_name_first_screen_5m",
                         "the first screen read from the index of the names' bytes, "
                         "SELECT ... ORDER BY Name LIMIT 20");
    bench::describePlain("grid_filtered_drag_5m",
                         "the names of the results of at least 50 points read and sorted in "
                         "memory once, then each screen of the drag read by key");
    return bench::run(argc, argv);
}
