#include "bench_support.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "store/schema.h"
#include "store/sqlite_file.h"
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
    // Names go by the same alphabet as in the table layer, so that both do the same work.
    store::sqlite::addNameCollation(db_);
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

void fillResults(const QString& folder, int results, unsigned seed) {
    constexpr int kNames = 5000;
    QDir().mkpath(folder);
    createTable(folder, QStringLiteral("user.db"));
    Plain plain(folder + QStringLiteral("/user.db"));
    std::vector<QByteArray> names;
    std::vector<QByteArray> indexes;
    sqlite3_stmt* schema =
        plain.prepare("SELECT name, sql FROM sqlite_schema WHERE type = 'index' AND sql NOT NULL");
    while (sqlite3_step(schema) == SQLITE_ROW) {
        names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(schema, 0)));
        indexes.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(schema, 1)));
    }
    sqlite3_finalize(schema);
    plain.exec("BEGIN");
    for (const QByteArray& name : names)
        plain.exec(QByteArray("DROP INDEX \"" + name + '"').constData());
    sqlite3_stmt* insert = plain.prepare("INSERT INTO user (Name, DT, Ball) VALUES (?, ?, ?)");
    std::mt19937 random(seed);
    const QDateTime start(QDate(2024, 1, 1), QTime(8, 0));
    for (int i = 0; i < results; ++i) {
        const QByteArray name = QStringLiteral("Ученик %1").arg(random() % kNames).toUtf8();
        const QByteArray when = start.addSecs(qint64(random() % (365 * 24 * 3600)))
                                    .toString(store::kStoredDateTimeFormat)
                                    .toUtf8();
        sqlite3_bind_text(insert, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, when.constData(), int(when.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 3, int(random() % 101));
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    for (const QByteArray& index : indexes) plain.exec(index.constData());
    plain.exec("COMMIT");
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
