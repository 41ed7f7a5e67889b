// The analysis of the questions over 100,000 results of 20 questions (2,000,000 answers),
// against a plain program that reads the same answers with one statement and makes the sums
// the figures come from in one pass: each run's total, each question's and each number's
// points and squares, each variant's choices. Most of either side is SQLite handing over the
// five columns of two million rows.
#include <QDir>
#include <random>

#include "bench_support.h"
#include "item_analysis/analysis_source.h"
#include "store/schema.h"

namespace {

constexpr int kResults = 100000;
constexpr int kQuestions = 20;
constexpr int kVariants = 4;
constexpr int kRuns = 5;

QString folder() { return bench::scratchFolder() + QStringLiteral("/item-analysis"); }

void fillQuestions(const QString& at) {
    bench::createTable(at, QStringLiteral("Question.db"));
    bench::createTable(at, QStringLiteral("Answer.db"));
    bench::Plain questions(at + QStringLiteral("/Question.db"));
    bench::Plain answers(at + QStringLiteral("/Answer.db"));
    // The keys are set by hand: question q has both Qid and Number equal to q, which the plain
    // side relies on to index its arrays.
    for (int q = 1; q <= kQuestions; ++q) {
        questions.exec(QStringLiteral("INSERT INTO Question (Qid, Text, Number) VALUES (%1, "
                                      "'Вопрос %1', %1)")
                           .arg(q)
                           .toUtf8()
                           .constData());
        // Variant v of question q gets key (q - 1) * 4 + v + 1 and is worth v points. Question 3
        // owns the keys 9 to 12, worth 0 to 3.
        for (int v = 0; v < kVariants; ++v)
            answers.exec(QStringLiteral("INSERT INTO Answer (Aid, Qid, Value, Text) VALUES (%1, "
                                        "%2, %3, 'Ответ')")
                             .arg((q - 1) * kVariants + v + 1)
                             .arg(q)
                             .arg(v)
                             .toUtf8()
                             .constData());
    }
}

// Each learner has an ability; the stronger one picks the better variants more often.
void fillAnswers(const QString& at) {
    bench::Plain results(at + QStringLiteral("/user.db"));
    // No journal and no syncing make the fill quick, at the price of rollback and crash
    // protection. The data is generated anew by each process, so neither is needed.
    results.exec("PRAGMA journal_mode = OFF");
    results.exec("PRAGMA synchronous = OFF");
    for (const QString& statement : store::attemptTableStatements())
        results.exec(statement.toUtf8().constData());
    results.exec("BEGIN");
    // The values are bound by position, so the array below must follow the column order of the
    // Attempt table.
    sqlite3_stmt* insert = results.prepare("INSERT INTO Attempt VALUES (?, ?, ?, ?, ?, ?, ?)");
    // The fixed seed and the generator's standard sequence give the same answers on each run.
    std::mt19937 random(11);
    for (int id = 1; id <= kResults; ++id) {
        const int ability = int(random() % kVariants);
        for (int q = 1; q <= kQuestions; ++q) {
            // The draw and the ability each run from 0 to 3, so half their sum runs from 0 to 3.
            // Ability 0 yields variants 0, 0, 1, 1 over the four draws, and ability 3 yields 1, 2,
            // 2, 3.
            const int variant = std::min(kVariants - 1, int(random() % kVariants + ability) / 2);
            const int values[] = {
                id, q, q, q, (q - 1) * kVariants + variant + 1, variant, int(random() % 60)};
            for (int column = 0; column < 7; ++column)
                sqlite3_bind_int(insert, column + 1, values[column]);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
    }
    sqlite3_finalize(insert);
    results.exec("COMMIT");
}

void generate() {
    // Both sides call this before their timed loops; the first call builds the data and the other
    // reads the same files.
    static bool done = false;
    if (done) return;
    done = true;
    QDir(folder()).removeRecursively();
    bench::fillResults(folder(), kResults, 5);
    fillQuestions(folder());
    fillAnswers(folder());
}

void layer(benchmark::State& state) {
    generate();
    for (auto _ : state) {
        const analysis::ItemAnalysis figures = analysis::analyseFolder(folder(), std::nullopt);
        // Using one figure keeps the compiler from dropping the analysis as unused.
        benchmark::DoNotOptimize(figures.test.alpha);
    }
}

// The keys are dense and known here: plain arrays stand for every lookup.
void plain(benchmark::State& state) {
    generate();
    for (auto _ : state) {
        // Opening the file and preparing the statement are timed too, as the layer's call is given
        // only a folder each time.
        bench::Plain db(folder() + QStringLiteral("/user.db"));
        sqlite3_stmt* rows = db.prepare("SELECT ID, Number, Qid, Aid, Ball FROM Attempt");
        // Keys start at 1, so each array has one slot more than its count and slot 0 stays unused.
        std::vector<double> totals(kResults + 1, 0);
        std::vector<double> sums(kQuestions + 1, 0);
        std::vector<double> squares(kQuestions + 1, 0);
        std::vector<double> numberSums(kQuestions + 1, 0);
        std::vector<double> numberSquares(kQuestions + 1, 0);
        // Indexed by answer key. The highest key is 20 * 4 = 80, which lies within the 85 slots.
        std::vector<int> choices((kQuestions + 1) * kVariants + 1, 0);
        int timeOuts = 0;
        while (sqlite3_step(rows) == SQLITE_ROW) {
            const auto id = std::size_t(sqlite3_column_int64(rows, 0));
            const auto number = std::size_t(sqlite3_column_int64(rows, 1));
            const auto qid = std::size_t(sqlite3_column_int64(rows, 2));
            // Taken as a raw value so that its type can be tested: reading a NULL as an integer
            // would give 0 and hide it. It holds only until the next step.
            sqlite3_value* aid = sqlite3_column_value(rows, 3);
            const double ball = double(sqlite3_column_int64(rows, 4));
            totals[id] += ball;
            sums[qid] += ball;
            squares[qid] += ball * ball;
            numberSums[number] += ball;
            numberSquares[number] += ball * ball;
            // An answer without a chosen variant counts as a time-out. The rows from fillAnswers
            // have an integer in every column, so they all take the other branch.
            if (sqlite3_value_type(aid) == SQLITE_NULL)
                ++timeOuts;
            else
                ++choices[std::size_t(sqlite3_value_int64(aid))];
        }
        sqlite3_finalize(rows);
        benchmark::DoNotOptimize(totals.data());
        benchmark::DoNotOptimize(squares.data());
        benchmark::DoNotOptimize(numberSquares.data());
        benchmark::DoNotOptimize(choices.data());
        benchmark::DoNotOptimize(timeOuts);
    }
}

}  // namespace

int main(int argc, char** argv) {
    bench::describePlain("item_analysis",
                         "one SELECT of the five columns the figures need over all 2,000,000 "
                         "answers, summed into arrays indexed by key in one pass");
    // Both sides are registered under one name with the same number of runs.
    bench::registerAlternating("item_analysis", layer, plain, kRuns);
    return bench::run(argc, argv);
}
