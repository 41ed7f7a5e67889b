#include "bench_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "store/schema.h"
#include "store/table.h"

namespace bench {
namespace {

[[noreturn]] void die(const char* what, sqlite3* db) {
    std::fprintf(stderr, "%s: %s\n", what, db ? sqlite3_errmsg(db) : "no connection");
    std::abort();
}

// Collects the real time of each benchmark (the median of its repetitions, when it has any) and
// prints the console report as usual.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median) continue;
            const std::string name = run.run_name.str();
            if (!median && medians_.count(name)) continue;
            if (median) medians_.insert(name);
            seconds_[name] =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
    }

    void printRatios() const {
        const std::string layer = "/layer";
        for (const auto& [name, seconds] : seconds_) {
            const size_t cut = name.find(layer);
            if (cut == std::string::npos) continue;
            const std::string pair = name.substr(0, cut);
            const std::string plain = pair + "/plain" + name.substr(cut + layer.size());
            const auto other = seconds_.find(plain);
            if (other != seconds_.end() && other->second > 0)
                std::printf("ratio %s %.2f\n", pair.c_str(), seconds / other->second);
        }
    }

  private:
    std::map<std::string, double> seconds_;
    std::set<std::string> medians_;
};

}  // namespace

QString scratchFolder() {
    static QTemporaryDir folder;
    return folder.path();
}

void createTable(const QString& folder, const QString& fileName) {
    for (const store::TableDefinition& definition : store::testTables()) {
        if (definition.fileName.compare(fileName, Qt::CaseInsensitive) != 0) continue;
        store::Table creator;
        creator.SetDatabaseName(folder);
        creator.SetTableName(definition.fileName);
        creator.CreateTable(definition.fields, definition.indexes);
    }
}

Plain::Plain(const QString& path) {
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE,
                        nullptr) != SQLITE_OK)
        die("open", db_);
}

Plain::~Plain() { sqlite3_close_v2(db_); }

void Plain::exec(const char* sql) const {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) die(sql, db_);
}

sqlite3_stmt* Plain::prepare(const char* sql) const {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) die(sql, db_);
    return statement;
}

int run(int argc, char** argv) {
    // Repetitions of the two sides take turns, so that a change in the machine's load meets both.
    std::vector<char*> arguments(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave.data());
    argc = int(arguments.size());
    argv = arguments.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::fflush(stdout);
    reporter.printRatios();
    return 0;
}

}  // namespace bench
