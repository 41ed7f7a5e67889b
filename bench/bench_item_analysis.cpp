// The analysis of the questions over 100,000 results of 20 questions (2,000,000 answers),
// against a plain program that reads the same answers with one statement and sums each
// question's points, their squares and each run's total in one pass.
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
    for (int q = 1; q <= kQuestions; ++q) {
        questions.exec(QStringLiteral("INSERT INTO Question (Qid, Text, Number) VALUES (%1, "
                                      "'Вопрос %1', %1)")
                           .arg(q)
                           .toUtf8()
                           .constData());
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
    results.exec("PRAGMA journal_mode = OFF");
    results.exec("PRAGMA synchronous = OFF");
    for (const QString& statement : store::attemptTableStatements())
        results.exec(statement.toUtf8().constData());
    results.exec("BEGIN");
    sqlite3_stmt* insert = results.prepare("INSERT INTO Attempt VALUES (?, ?, ?, ?, ?, ?, ?)");
    std::mt19937 random(11);
    for (int id = 1; id <= kResults; ++id) {
        const int ability = int(random() % kVariants);
        for (int q = 1; q <= kQuestions; ++q) {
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
        benchmark::DoNotOptimize(figures.test.alpha);
    }
}

void plain(benchmark::State& state) {
    generate();
    for (auto _ : state) {
        bench::Plain db(folder() + QStringLiteral("/user.db"));
        sqlite3_stmt* rows = db.prepare("SELECT ID, Qid, Ball FROM Attempt");
        std::vector<double> totals(kResults + 1, 0);
        std::vector<double> sums(kQuestions + 1, 0);
        std::vector<double> squares(kQuestions + 1, 0);
        while (sqlite3_step(rows) == SQLITE_ROW) {
            const int id = sqlite3_column_int(rows, 0);
            const int qid = sqlite3_column_int(rows, 1);
            const double ball = sqlite3_column_int(rows, 2);
            totals[std::size_t(id)] += ball;
            sums[std::size_t(qid)] += ball;
            squares[std::size_t(qid)] += ball * ball;
        }
        sqlite3_finalize(rows);
        benchmark::DoNotOptimize(totals.data());
        benchmark::DoNotOptimize(squares.data());
    }
}

}  // namespace

int main(int argc, char** argv) {
    bench::registerAlternating("item_analysis", layer, plain, kRuns);
    return bench::run(argc, argv);
}
