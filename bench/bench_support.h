#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QString>
#include <string>

// What the benchmark programs share: a scratch folder, tables made by the table layer, a
// plain SQLite connection for the side-by-side measurement, and a main that ends with one
// "ratio NAME X.XX" line per pair of benchmarks "NAME/layer" and "NAME/plain".
namespace bench {

// A folder that lives as long as the program; test data is generated into it once per run.
QString scratchFolder();

// Makes an empty table of a test (by its file name, e.g. "user.db") with the table layer.
void createTable(const QString& folder, const QString& fileName);

// A plain SQLite connection, closed on scope exit; failures abort the benchmark.
class Plain {
  public:
    // Mapped reads pages in place, as the table layer does, which pays where many pages are
    // read; a reader of a few pages does better to copy them.
    enum class Pages { Mapped, Copied };
    explicit Plain(const QString& path, Pages pages = Pages::Mapped);
    ~Plain();
    Plain(const Plain&) = delete;
    Plain& operator=(const Plain&) = delete;
    sqlite3* db() const { return db_; }
    void exec(const char* sql) const;
    sqlite3_stmt* prepare(const char* sql) const;
    // Steps the statement to its end, as a grid reads a screen of rows, and finalizes it: the
    // characters of the text of its first columns, so that nothing read is optimised away.
    static qint64 readTexts(sqlite3_stmt* statement, int columns);

  private:
    sqlite3* db_ = nullptr;
};

// Makes user.db in the folder with the table layer and fills it with plain SQLite: results of
// kNames learners at random times in one year with 0 to 100 points, drawn from the seed. The
// indexes are dropped during the fill and made again afterwards, which is much faster than
// keeping them up to date.
void fillResults(const QString& folder, int results, unsigned seed);

// Makes every box that the windows would open end the benchmark with its text: none may open
// during a measurement.
void refuseDialogs();

// A folder with user.db holding that many results as fillResults makes them, kept in the build
// folder from one run of the benchmarks to the next, since a large one takes a while to make.
QString keptResults(int results);

// Registers the two sides of a comparison, "NAME/layer" and "NAME/plain", as that many runs of
// each that take turns in the order layer, plain, plain, layer, ...: a change in the load of a
// shared machine, which is larger than many a difference measured, then meets both sides alike.
// A program that registers such pairs runs its benchmarks in the order registered.
// Timing::Manual makes each run one iteration whose time the benchmark sets itself
// (SetIterationTime), so that what a run must make ready before it is left out.
enum class Timing { Loop, Manual };
void registerAlternating(const std::string& name, void (*layer)(benchmark::State&),
                         void (*plain)(benchmark::State&), int runs, Timing timing = Timing::Loop);

// What the plain side of the pair NAME does, printed under its ratio as "plain NAME: WHAT", so
// that a reader of the figures sees what the layer is measured against.
void describePlain(const std::string& name, const std::string& what);

// Registers one measure at three sizes ten times apart (size, 10 size, 100 size), as
// "growth:NAME/SIZE", each run that many times; the work's size is the benchmark's range(0).
// The program then prints "growth NAME X": the time at the largest size over ten times the time
// at the middle one, 1 for linear work, 0.1 for work independent of its size.
void registerGrowth(const std::string& name, void (*measure)(benchmark::State&), int size,
                    int runs);

// Runs the registered benchmarks and prints the ratios of the pairs: of their times (the median
// of their runs), or of their "memory" counters where they set one; then the growth lines.
int run(int argc, char** argv);

}  // namespace bench
