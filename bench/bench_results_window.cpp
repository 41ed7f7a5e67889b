// The results window itself on a million results: a keystroke in its filter edit, a pick in its
// sort box and a jump of its scroll bar, each followed by reading the rows that its grid shows.
// Side by side, plain SQLite does what a grid of the same height needs for the same change.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QScrollBar>
#include <cstdio>
#include <cstdlib>

#include "bench_support.h"
#include "data_controls/data_controls.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "results/resz.h"
#include "results_window_rows.h"
#include "selection/sele.h"
#include "shell/program.h"
#include "store/sqlite_file.h"

namespace {

constexpr int kResults = 1000000;
const QString kTest = QStringLiteral("window");
// Names by the same alphabet as the table layer's.
const QStringList kOrderFields = {
    QStringLiteral("Name COLLATE ") + QLatin1String(store::kNameCollation), QStringLiteral("DT"),
    QStringLiteral("Ball")};

QString folder() { return bench::scratchFolder() + QLatin1Char('/') + kTest; }

void generate() {
    static bool done = false;
    if (done) return;
    done = true;
    bench::fillResults(folder(), kResults, 7);
}

// The program with the results window shown on the generated test.
struct Window {
    shell::Program program;
    Window() {
        generate();
        QDir::setCurrent(bench::scratchFolder());
        TestName = kTest;
        Res->Show();
        bench::readShownRows();  // as the window's first paint reads them
    }
    static void pick(int item) {
        Res->ComboBox1->setCurrentIndex(item);
        Q_EMIT Res->ComboBox1->activated(item);
    }
};

// How many rows the window's grid shows at a time: the screen a plain grid reads.
int gridRows() {
    static const int rows = [] {
        Window window;
        return bench::shownRowCount();
    }();
    return rows;
}

// What a program written straight on SQLite reads for a grid: the count and one screen of rows
// from a position in the order, the primary key breaking ties.
struct PlainGrid {
    bench::Plain plain{folder() + QStringLiteral("/user.db")};
    int rows = gridRows();

    qint64 count(std::optional<int> least) const {
        sqlite3_stmt* statement = plain.prepare(least ? "SELECT count(*) FROM user WHERE Ball >= ?"
                                                      : "SELECT count(*) FROM user");
        if (least) sqlite3_bind_int(statement, 1, *least);
        const qint64 result =
            sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : 0;
        sqlite3_finalize(statement);
        return result;
    }

    qint64 screen(const QString& order, std::optional<int> least, qint64 offset) const {
        const QString where = least ? QStringLiteral(" WHERE Ball >= ?") : QString();
        const QString orderBy =
            order.isEmpty() ? QStringLiteral("ID") : order + QStringLiteral(", ID");
        const QByteArray sql =
            QStringLiteral("SELECT Name, DT, Ball FROM user%1 ORDER BY %2 LIMIT %3 OFFSET %4")
                .arg(where, orderBy)
                .arg(rows)
                .arg(offset)
                .toUtf8();
        sqlite3_stmt* statement = plain.prepare(sql.constData());
        if (least) sqlite3_bind_int(statement, 1, *least);
        return bench::Plain::readTexts(statement, 3);
    }

    // The position of the record with the given key in an order, as a grid that keeps its current
    // record needs it after the order changes: the records with a smaller value and those with the
    // same value and a smaller key, each counted through the order's index.
    qint64 rank(const QString& order, qint64 id) const {
        const QByteArray sql = QStringLiteral(
                                   "SELECT (SELECT count(*) FROM user WHERE %1 < v.x) + "
                                   "(SELECT count(*) FROM user WHERE %1 = v.x AND ID < ?1) "
                                   "FROM (SELECT %1 AS x FROM user WHERE ID = ?1) AS v")
                                   .arg(order)
                                   .toUtf8();
        sqlite3_stmt* statement = plain.prepare(sql.constData());
        sqlite3_bind_int64(statement, 1, id);
        const qint64 result =
            sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : 0;
        sqlite3_finalize(statement);
        return result;
    }

    // The screen of rows that ends with the record with the given key, read backwards from it by
    // its value in the order and its key, as a grid shows the rows above its current record.
    qint64 screenEndingAt(const QString& order, qint64 id) const {
        const QByteArray sql = QStringLiteral(
                                   "SELECT Name, DT, Ball FROM user "
                                   "WHERE (%1, ID) <= ((SELECT %1 FROM user WHERE ID = ?1), ?1) "
                                   "ORDER BY %1 DESC, ID DESC LIMIT %2")
                                   .arg(order)
                                   .arg(rows)
                                   .toUtf8();
        sqlite3_stmt* statement = plain.prepare(sql.constData());
        sqlite3_bind_int64(statement, 1, id);
        return bench::Plain::readTexts(statement, 3);
    }

    // The last screen of rows in an order, read backwards from its end.
    qint64 lastScreen(const QString& order) const {
        const QByteArray sql = QStringLiteral(
                                   "SELECT Name, DT, Ball FROM user ORDER BY %1 DESC, ID DESC "
                                   "LIMIT %2")
                                   .arg(order)
                                   .arg(rows)
                                   .toUtf8();
        sqlite3_stmt* statement = plain.prepare(sql.constData());
        return bench::Plain::readTexts(statement, 3);
    }

    // A keystroke switches the filter off and on again: the count of each, and the first screen
    // of the filtered rows, the only one painted.
    qint64 keystroke(int least) const {
        return count(std::nullopt) + count(least) + screen(kOrderFields[0], least, 0);
    }
};

// Typing "0" after "5" and taking it back: two keystrokes, each switching the filter off and on
// again, in the order "Имени".
void keystrokeLayer(benchmark::State& state) {
    Window window;
    Window::pick(0);
    Res->Edit1->insert(QStringLiteral("5"));
    qint64 sum = 0;
    for (auto _ : state) {
        Res->Edit1->insert(QStringLiteral("0"));
        sum += bench::readShownRows();
        Res->Edit1->backspace();
        sum += bench::readShownRows();
    }
    benchmark::DoNotOptimize(sum);
}

void keystrokePlain(benchmark::State& state) {
    generate();
    PlainGrid grid;
    qint64 sum = 0;
    for (auto _ : state) {
        sum += grid.keystroke(50);
        sum += grid.keystroke(5);
    }
    benchmark::DoNotOptimize(sum);
}

// The three orders in turn; the current record stays current, so the grid shows the rows
// around the place it moved to.
void sortLayer(benchmark::State& state) {
    Window window;
    Res->Table1->setRecordNumber(kResults / 3);
    qint64 sum = 0;
    for (auto _ : state) {
        for (int item = 0; item < 3; ++item) {
            Window::pick(item);
            sum += bench::readShownRows();
        }
    }
    benchmark::DoNotOptimize(sum);
}

void sortPlain(benchmark::State& state) {
    generate();
    PlainGrid grid;
    const qint64 current = kResults / 3;
    qint64 sum = 0;
    for (auto _ : state) {
        for (const QString& order : kOrderFields)
            sum += grid.rank(order, current) + grid.count(std::nullopt) +
                   grid.screenEndingAt(order, current);
    }
    benchmark::DoNotOptimize(sum);
}

// The scroll bar dragged to the end of the list and back to its start, in the order "Имени".
void scrollLayer(benchmark::State& state) {
    Window window;
    Window::pick(0);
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

void scrollPlain(benchmark::State& state) {
    generate();
    PlainGrid grid;
    qint64 sum = 0;
    for (auto _ : state) {
        sum += grid.lastScreen(kOrderFields[0]);
        sum += grid.screen(kOrderFields[0], std::nullopt, 0);
    }
    benchmark::DoNotOptimize(sum);
}

// Runs of each side, taking turns.
constexpr int kRuns = 15;

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    platform::chooseEventLoop();  // as the program does
    QApplication application(argc, argv);
    bench::refuseDialogs();
    bench::registerAlternating("results_window_keystroke", keystrokeLayer, keystrokePlain, kRuns);
    bench::registerAlternating("results_window_sort", sortLayer, sortPlain, kRuns);
    bench::registerAlternating("results_window_scroll", scrollLayer, scrollPlain, kRuns);
    bench::describePlain("results_window_keystroke",
                         "the counts without and with the filter and the first filtered screen, "
                         "by SQL, for each keystroke");
    bench::describePlain("results_window_sort",
                         "for each order the current record's rank and the screen ending at it, "
                         "by the order's index, and the count");
    bench::describePlain("results_window_scroll",
                         "the last screen read backwards and the first screen, by SQL");
    return bench::run(argc, argv);
}
