// The runner's work on a large question table: open, a scan for the largest number, then for
// every number the filter "Number = k", the record count and one record drawn by number.
#include <QDir>
#include <chrono>

#include "bench_support.h"
#include "store/table.h"

namespace {

constexpr int kQuestions = 100000;
constexpr int kNumbers = 1000;

QString folder() { return bench::scratchFolder() + QStringLiteral("/questions"); }
QString file() { return folder() + QStringLiteral("/Question.db"); }

// The table made by the table layer, filled with plain SQLite in one transaction.
void generate() {
    static bool done = false;
    if (done) return;
    done = true;
    QDir().mkpath(folder());
    bench::createTable(folder(), QStringLiteral("Question.db"));
    bench::Plain plain(file());
    plain.exec("BEGIN");
    sqlite3_stmt* insert =
        plain.prepare("INSERT INTO Question (Text, Number, SecForAnsw) VALUES (?, ?, 30)");
    for (int i = 0; i < kQuestions; ++i) {
        const QByteArray text = QStringLiteral("Вопрос номер %1 из большого теста").arg(i).toUtf8();
        sqlite3_bind_text(insert, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 2, 1 + (i * 7) % kNumbers);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    plain.exec("COMMIT");
}

// The record drawn for a number: any fixed rule serves, as long as both sides use it.
int drawn(int number, int count) { return 1 + (number * 31) % count; }

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void layer(benchmark::State& state) {
    generate();
    double stepSeconds = 0;
    double openSeconds = 0;
    double scanSeconds = 0;
    int steps = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        store::Table questions(QStringLiteral("QUESTION.DB"));
        questions.SetDatabaseName(folder());
        questions.open();
        openSeconds += since(start);
        start = Clock::now();
        int largest = 0;
        for (questions.first(); !questions.eof(); questions.next())
            largest =
                std::max(largest, questions.fieldByName(QStringLiteral("Number")).asInteger());
        questions.first();
        scanSeconds += since(start);
        start = Clock::now();
        qint64 sum = 0;
        for (int number = 1; number <= largest; ++number) {
            questions.SetFilter(QStringLiteral("Number = ") + QString::number(number));
            questions.SetFiltered(true);
            const int count = questions.recordCount();
            questions.setRecordNumber(drawn(number, count));
            sum += questions.fieldByName(QStringLiteral("SecForAnsw")).asInteger() +
                   questions.fieldByName(QStringLiteral("Text")).asString().size();
        }
        stepSeconds += since(start);
        steps += largest;
        benchmark::DoNotOptimize(sum);
        questions.close();
    }
    const double runs = double(state.iterations());
    state.counters["open_ms"] = openSeconds / runs * 1e3;
    state.counters["scan_ms"] = scanSeconds / runs * 1e3;
    state.counters["filter_step_us"] = stepSeconds / steps * 1e6;
}

void plain(benchmark::State& state) {
    generate();
    double stepSeconds = 0;
    double scanSeconds = 0;
    int steps = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        bench::Plain plain(file());
        // Every record in the table's order, as the runner visits them; left to itself SQLite
        // answers this from the private index on Number, which is no scan of the records.
        sqlite3_stmt* scan = plain.prepare("SELECT Number FROM Question ORDER BY Qid");
        int largest = 0;
        while (sqlite3_step(scan) == SQLITE_ROW)
            largest = std::max(largest, sqlite3_column_int(scan, 0));
        sqlite3_finalize(scan);
        scanSeconds += since(start);
        start = Clock::now();
        sqlite3_stmt* count = plain.prepare("SELECT count(*) FROM Question WHERE Number = ?");
        sqlite3_stmt* record = plain.prepare(
            "SELECT SecForAnsw, Text FROM Question WHERE Number = ? ORDER BY Qid LIMIT 1 OFFSET ?");
        qint64 sum = 0;
        for (int number = 1; number <= largest; ++number) {
            sqlite3_bind_int(count, 1, number);
            sqlite3_step(count);
            const int records = sqlite3_column_int(count, 0);
            sqlite3_reset(count);
            sqlite3_bind_int(record, 1, number);
            sqlite3_bind_int(record, 2, drawn(number, records) - 1);
            if (sqlite3_step(record) == SQLITE_ROW)
                sum +=
                    sqlite3_column_int(record, 0) +
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(record, 1)))
                        .size();
            sqlite3_reset(record);
        }
        stepSeconds += since(start);
        steps += largest;
        benchmark::DoNotOptimize(sum);
        sqlite3_finalize(count);
        sqlite3_finalize(record);
    }
    const double runs = double(state.iterations());
    state.counters["scan_ms"] = scanSeconds / runs * 1e3;
    state.counters["filter_step_us"] = stepSeconds / steps * 1e6;
}

// Runs of each side, taking turns.
constexpr int kRuns = 11;

}  // namespace

int main(int argc, char** argv) {
    bench::registerAlternating("questions", layer, plain, kRuns);
    return bench::run(argc, argv);
}
