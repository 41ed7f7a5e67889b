/*
 * Registers, feeds and runs benchmarks in pairs and growth series, then prints figures derived
 * from their results. The register functions must be called before run(), which passes a
 * RatioReporter to the library; the reporter gathers one figure per run and pairs the names once
 * everything has finished. Descriptions of plain sides and the alternating flag are shared through
 * this file's own state. Test data comes from the table layer for the structure and from plain
 * SQLite for the rows.
 */
#include "bench_support.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "store/schema.h"
#include "store/sqlite_file.h"
#include "store/table.h"

namespace bench {
namespace {

// Takes the message from the connection, so it must be called before another SQLite call on db
// replaces the error.
[[noreturn]] void die(const char* what, sqlite3* db) {
    std::fprintf(stderr, "%s: %s\n", what, db ? sqlite3_errmsg(db) : "no connection");
    std::abort();
}

std::map<std::string, std::string>& plainSides();

// Collects the real time of each benchmark (the median of its repetitions, when it has any, or
// of its runs under one name), or its "memory" counter when it has one, and prints the console
// report as usual.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            // With repetitions the library also reports aggregates such as the mean and the
            // deviation; of these only the median counts.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median) continue;
            const std::string name = run.run_name.str();
            const auto memory = run.counters.find("memory");
            // The adjusted time is in the run's own unit. Dividing by the multiplier turns it into
            // seconds, so 250 ms becomes 0.25 and sides with different units can still be
            // compared.
            const double measure =
                memory != run.counters.end()
                    ? double(memory->second)
                    : run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            if (median)
                medians_[name] = measure;
            else
                runs_[name].push_back(measure);
        }
    }

    void printRatios() const {
        const std::map<std::string, double> measures = medianMeasures();
        printPairs(measures);
        printGrowth(measures);
    }

  private:
    // A median reported by the library wins over one computed here. Otherwise the single runs are
    // sorted: 4, 1, 3, 2 gives (2 + 3) / 2 = 2.5. The loop copies each entry, so runs_ keeps its
    // order.
    std::map<std::string, double> medianMeasures() const {
        std::map<std::string, double> measures = medians_;
        for (auto [name, measured] : runs_) {
            if (measures.count(name)) continue;
            std::sort(measured.begin(), measured.end());
            const size_t middle = measured.size() / 2;
            measures[name] = measured.size() % 2 ? measured[middle]
                                                 : (measured[middle - 1] + measured[middle]) / 2;
        }
        return measures;
    }

    static void printPairs(const std::map<std::string, double>& measures) {
        const std::string layer = "/layer";
        for (const auto& [name, measure] : measures) {
            const size_t cut = name.find(layer);
            if (cut == std::string::npos) continue;
            const std::string pair = name.substr(0, cut);
            // Whatever follows "/layer" must match on the plain side too: "x/layer/repeats:5" is
            // paired with "x/plain/repeats:5", and both are printed as "x".
            const std::string plain = pair + "/plain" + name.substr(cut + layer.size());
            const auto other = measures.find(plain);
            // A side left out by a filter or an error has no figure, and a zero cannot be divided
            // by; such a pair prints nothing.
            if (other == measures.end() || other->second <= 0) continue;
            std::printf("ratio %s %.2f\n", pair.c_str(), measure / other->second);
            const auto described = plainSides().find(pair);
            if (described != plainSides().end())
                std::printf("plain %s: %s\n", pair.c_str(), described->second.c_str());
        }
    }

    // "growth:NAME/SIZE..." at three sizes: the largest over ten times the middle one.
    static void printGrowth(const std::map<std::string, double>& measures) {
        std::map<std::string, std::map<long, double>> sizes;
        const std::string prefix = "growth:";
        for (const auto& [name, measure] : measures) {
            if (name.rfind(prefix, 0) != 0) continue;
            // The name goes on with "/repeats:N" where the measure is repeated.
            const size_t slash = name.find('/');
            // In "growth:find/1000/repeats:5" the slash is at 11, so the name is the 4 characters
            // from 7, "find", and stol stops at the next slash with 1000. A name given to
            // registerGrowth must therefore hold no slash itself.
            sizes[name.substr(prefix.size(), slash - prefix.size())]
                 [std::stol(name.substr(slash + 1))] = measure;
        }
        for (const auto& [name, bySize] : sizes) {
            // The inner map is ordered by size, so with exactly three entries the second is the
            // middle and the last is the largest.
            if (bySize.size() != 3) continue;
            const double middle = std::next(bySize.begin())->second;
            const double largest = bySize.rbegin()->second;
            if (middle > 0) std::printf("growth %s %.2f\n", name.c_str(), largest / (10 * middle));
        }
    }

    std::map<std::string, double> medians_;
    std::map<std::string, std::vector<double>> runs_;
};

// Set by registerAlternating and read by run(), which then leaves out random interleaving, as that
// would break the registered order.
bool alternating = false;

// A static inside the function is built at the first call, so a description may be added at any
// moment, even during static initialisation.
std::map<std::string, std::string>& plainSides() {
    static std::map<std::string, std::string> sides;
    return sides;
}

// No box may open during a measurement: one would wait for an answer forever.
class NoDialogs : public platform::Dialogs {
  public:
    void message(const QString& text) override { fail(text); }
    void error(const QString& text) override { fail(text); }
    bool confirm(const QString& text) override { fail(text); }
    std::optional<QString> input(const QString&, const QString& prompt, const QString&) override {
        fail(prompt);
    }
    std::optional<QString> openFile(const QString& filter) override { fail(filter); }
    std::optional<QString> openPicture() override { fail(QString()); }

  private:
    // Being noreturn, it lets the overrides that promise a value end without a return statement.
    [[noreturn]] static void fail(const QString& text) {
        std::fprintf(stderr, "unexpected box: %s\n", text.toUtf8().constData());
        std::abort();
    }
};

}  // namespace

void refuseDialogs() { platform::Dialogs::install(std::make_unique<NoDialogs>()); }

// The folder is made at the first call and removed with its content when the program's statics are
// destroyed.
QString scratchFolder() {
    static QTemporaryDir folder;
    return folder.path();
}

// The file name is matched without regard to case, and a name that no test table has creates
// nothing.
void createTable(const QString& folder, const QString& fileName) {
    for (const store::TableDefinition& definition : store::testTables()) {
        if (definition.fileName.compare(fileName, Qt::CaseInsensitive) != 0) continue;
        store::Table creator;
        creator.SetDatabaseName(folder);
        creator.SetTableName(definition.fileName);
        creator.createTable(definition.fields, definition.indexes);
    }
}

Plain::Plain(const QString& path, Pages pages) {
    // Without the create flag a missing file is an error that aborts, so the table must have been
    // made beforehand.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE,
                        nullptr) != SQLITE_OK)
        die("open", db_);
    if (pages == Pages::Mapped) exec("PRAGMA mmap_size = 1073741824");
    // Names go by the same alphabet as in the table layer, so that both do the same work.
    store::sqlite::addNameCollation(db_);
}

// The v2 close tolerates statements not yet finalized: the connection is then freed with the last
// of them.
Plain::~Plain() { sqlite3_close_v2(db_); }

void Plain::exec(const char* sql) const {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) die(sql, db_);
}

// The caller owns the statement and must finalize it, or pass it to readTexts, which does so.
sqlite3_stmt* Plain::prepare(const char* sql) const {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) die(sql, db_);
    return statement;
}

// A NULL column gives a null pointer, which becomes an empty string and adds nothing. The
// statement must not be used afterwards.
qint64 Plain::readTexts(sqlite3_stmt* statement, int columns) {
    qint64 sum = 0;
    while (sqlite3_step(statement) == SQLITE_ROW)
        for (int column = 0; column < columns; ++column)
            sum += QString::fromUtf8(
                       reinterpret_cast<const char*>(sqlite3_column_text(statement, column)))
                       .size();
    sqlite3_finalize(statement);
    return sum;
}

void fillResults(const QString& folder, int results, unsigned seed) {
    constexpr int kNames = 5000;
    QDir().mkpath(folder);
    createTable(folder, QStringLiteral("user.db"));
    Plain plain(folder + QStringLiteral("/user.db"));
    std::vector<QByteArray> names;
    std::vector<QByteArray> indexes;
    // Indexes that SQLite makes itself for UNIQUE or PRIMARY KEY have no SQL text and cannot be
    // dropped, so they are left out.
    sqlite3_stmt* schema =
        plain.prepare("SELECT name, sql FROM sqlite_schema WHERE type = 'index' AND sql NOT NULL");
    while (sqlite3_step(schema) == SQLITE_ROW) {
        // The column text is valid only until the next step, so it is copied.
        names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(schema, 0)));
        indexes.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(schema, 1)));
    }
    // An open query on the schema would block the DROP INDEX statements below, hence the names are
    // gathered first and the query is closed.
    sqlite3_finalize(schema);
    // A scratch file: nothing of it need survive a crash.
    plain.exec("PRAGMA journal_mode = OFF");
    // Has to be set before BEGIN: SQLite does not allow this change inside a transaction.
    plain.exec("PRAGMA synchronous = OFF");
    plain.exec("BEGIN");
    for (const QByteArray& name : names)
        plain.exec(QByteArray("DROP INDEX \"" + name + '"').constData());
    sqlite3_stmt* insert = plain.prepare("INSERT INTO user (Name, DT, Ball) VALUES (?, ?, ?)");
    // The generator's sequence is fixed by the standard, so one seed gives the same rows each
    // time. Every row draws name, time and points in this order; reordering the draws changes the
    // data.
    std::mt19937 random(seed);
    const QDateTime start(QDate(2024, 1, 1), QTime(8, 0));
    for (int i = 0; i < results; ++i) {
        const QByteArray name = QStringLiteral("Ученик %1").arg(random() % kNames).toUtf8();
        // The offset stays below 31536000 seconds, so times run from 1 January 2024 08:00 to just
        // before 31 December 08:00, 2024 being a leap year.
        const QByteArray when = start.addSecs(qint64(random() % (365 * 24 * 3600)))
                                    .toString(store::kStoredDateTimeFormat)
                                    .toUtf8();
        sqlite3_bind_text(insert, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, when.constData(), int(when.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 3, int(random() % 101));
        sqlite3_step(insert);
        // Makes the statement ready to run again; the next round overwrites all three bindings.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    for (const QByteArray& index : indexes) plain.exec(index.constData());
    plain.exec("COMMIT");
}

QString keptResults(int results) {
    const QString folder = QStringLiteral(BENCH_DATA_FOLDER "/results-%1").arg(results);
    const QString file = folder + QStringLiteral("/user.db");
    if (QFile::exists(file)) {
        Plain plain(file);
        sqlite3_stmt* count = plain.prepare("SELECT count(*) FROM user");
        // A kept file counts only when its number of rows is the one asked for; otherwise it is
        // made anew.
        const bool whole =
            sqlite3_step(count) == SQLITE_ROW && sqlite3_column_int(count, 0) == results;
        sqlite3_finalize(count);
        if (whole) return folder;
    }
    // By now the connection and its statement are closed with the block above. Removing a file
    // that does not exist does no harm.
    QFile::remove(file);
    std::fprintf(stderr, "making %d results in %s once...\n", results, qPrintable(folder));
    fillResults(folder, results, 7);
    return folder;
}

void registerAlternating(const std::string& name, void (*layer)(benchmark::State&),
                         void (*plain)(benchmark::State&), int runs, Timing timing) {
    alternating = true;
    const std::string layerName = name + "/layer";
    const std::string plainName = name + "/plain";
    for (int turn = 0; turn < runs; ++turn) {
        const bool layerFirst = turn % 2 == 0;
        // Turn 0 registers layer then plain, turn 1 plain then layer. The runs of a side share one
        // name, from which the reporter takes their median.
        for (const bool isLayer : {layerFirst, !layerFirst}) {
            benchmark::internal::Benchmark* registered =
                benchmark::RegisterBenchmark((isLayer ? layerName : plainName).c_str(),
                                             isLayer ? layer : plain)
                    ->Unit(benchmark::kMillisecond);
            if (timing == Timing::Manual) registered->UseManualTime()->Iterations(1);
        }
    }
}

void describePlain(const std::string& name, const std::string& what) { plainSides()[name] = what; }

void registerGrowth(const std::string& name, void (*measure)(benchmark::State&), int size,
                    int runs) {
    // A size of 50 is registered as 50, 500 and 5000. It is widened to long before the
    // multiplication.
    for (const int factor : {1, 10, 100})
        benchmark::RegisterBenchmark(("growth:" + name).c_str(), measure)
            ->Arg(long(size) * factor)
            ->Repetitions(runs)
            ->ReportAggregatesOnly(false)
            ->Unit(benchmark::kMillisecond);
}

int run(int argc, char** argv) {
    // Otherwise repetitions of the two sides take turns at random, so that a change in the
    // machine's load meets both.
    std::vector<char*> arguments(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    // Placed right after the program's name and before the user's own arguments.
    if (!alternating) arguments.insert(arguments.begin() + 1, interleave.data());
    argc = int(arguments.size());
    argv = arguments.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::fflush(stdout);
    // Comes last because a pair needs the figures of both sides, which may arrive in any order.
    reporter.printRatios();
    return 0;
}

}  // namespace bench
