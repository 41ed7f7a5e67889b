// The runner's and the editor's work on a large test: the runner finds the largest number, then
// for every number filters the questions by it, counts them, draws one and reads its answers;
// the editor walks the questions in their order, each with its answers.
#include <QDir>
#include <chrono>

#include "bench_support.h"
#include "store/layout.h"
#include "store/table.h"

namespace {

constexpr int kQuestions = 100000;
// With 100,000 questions this leaves 100 to each number.
constexpr int kNumbers = 1000;
constexpr int kAnswersEach = 4;
// More slots than the four answers a question has, so the reading loops here end when the answers
// run out, not at this limit.
constexpr int kAnswerSlots = 8;
constexpr int kWalk = 2000;

QString folder() { return bench::scratchFolder() + QStringLiteral("/questions"); }
QString questionFile() { return folder() + QStringLiteral("/Question.db"); }
QString answerFile() { return folder() + QStringLiteral("/Answer.db"); }

void fillQuestions() {
    bench::Plain plain(questionFile());
    plain.exec("BEGIN");
    sqlite3_stmt* insert =
        plain.prepare("INSERT INTO Question (Text, Number, SecForAnsw) VALUES (?, ?, 30)");
    for (int i = 0; i < kQuestions; ++i) {
        const QByteArray text = QStringLiteral("Вопрос номер %1 из большого теста").arg(i).toUtf8();
        // SQLITE_TRANSIENT has SQLite copy the bytes, as the array lives only until the end of
        // this pass.
        sqlite3_bind_text(insert, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        // 7 and 1000 share no factor, so every number from 1 to 1000 gets exactly 100 questions,
        // scattered through the table. Rows 0, 1 and 2 get 1, 8 and 15, and row 143 gets 2, as
        // 1001 wraps round.
        sqlite3_bind_int(insert, 2, 1 + (i * 7) % kNumbers);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    plain.exec("COMMIT");
}

void fillAnswers() {
    bench::Plain plain(answerFile());
    plain.exec("BEGIN");
    sqlite3_stmt* insert = plain.prepare("INSERT INTO Answer (Qid, Value, Text) VALUES (?, ?, ?)");
    // fillQuestions leaves Qid to the table; the answers here count on those keys running from 1
    // to kQuestions.
    for (int question = 1; question <= kQuestions; ++question)
        for (int k = 0; k < kAnswersEach; ++k) {
            const QByteArray text =
                QStringLiteral("Вариант %1 вопроса %2").arg(k).arg(question).toUtf8();
            sqlite3_bind_int(insert, 1, question);
            // The first answer is worth a point, the other three nothing.
            sqlite3_bind_int(insert, 2, k == 0 ? 1 : 0);
            sqlite3_bind_text(insert, 3, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
    sqlite3_finalize(insert);
    plain.exec("COMMIT");
}

// The tables made by the table layer, filled with plain SQLite in one transaction each.
void generate() {
    static bool done = false;
    if (done) return;
    done = true;
    QDir().mkpath(folder());
    // The tables must exist before the fills, which only insert. The static flag above lets both
    // sides call this while the work is done once.
    bench::createTable(folder(), store::kQuestionTable);
    bench::createTable(folder(), store::kAnswerTable);
    fillQuestions();
    fillAnswers();
}

// The record drawn for a number: any fixed rule serves, as long as both sides use it.
int drawn(int number, int count) { return 1 + (number * 31) % count; }

using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The two tables as the runner and the editor hold them: the answers follow the question.
struct LayerTest {
    // Declared before the answers, which hold a pointer to it as their master, so it is destroyed
    // after them.
    store::Table questions{QStringLiteral("QUESTION.DB")};
    store::Table answers{QStringLiteral("ANSWER.DB")};

    LayerTest() {
        questions.SetDatabaseName(folder());
        answers.SetDatabaseName(folder());
        // From here on the answers are chosen by the current question, so readAnswers sets no
        // filter of its own and depends on where the questions stand.
        answers.SetMasterSource(&questions, QStringLiteral("QId"));
        questions.open();
        answers.open();
    }

    // The lengths and values are summed only to give the reads a result; the loop leaves the
    // answers past the last one read.
    qint64 readAnswers() {
        return store::withControlsDisabled(answers, [this] {
            qint64 sum = 0;
            answers.first();
            for (int k = 0; k < kAnswerSlots && !answers.eof(); ++k, answers.next())
                sum += answers.fieldByName(QStringLiteral("text")).asString().size() +
                       answers.fieldByName(QStringLiteral("value")).asInteger();
            return sum;
        });
    }

    qint64 readQuestion() {
        return questions.fieldByName(QStringLiteral("SecForAnsw")).asInteger() +
               questions.fieldByName(QStringLiteral("Text")).asString().size() +
               questions.fieldByName(QStringLiteral("pict")).pictureSize() + readAnswers();
    }

    qint64 run() {
        const int largest = questions.maximumValue(QStringLiteral("Number")).toInt();
        qint64 sum = 0;
        for (int number = 1; number <= largest; ++number) {
            // The filter, the count and the move form one step: the questions pass through
            // positions that nobody needs to see before they reach the drawn record.
            store::withControlsDisabled(questions, [this, number] {
                store::readTogether(questions, [this, number] {
                    questions.SetFilter(QStringLiteral("Number = ") + QString::number(number));
                    questions.SetFiltered(true);
                    questions.first();
                    // The count is taken with the filter on, so the drawn position lies within
                    // this number's records. Number 5 with 100 records gives 1 + 155 % 100 = 56. A
                    // number without records would divide by zero; the fill gives each one 100.
                    questions.setRecordNumber(drawn(number, questions.recordCount()));
                });
            });
            // Reads the drawn record after both wrappers have returned, with the questions left
            // standing on it.
            sum += readQuestion();
        }
        // The walk comes next on the same object and must see all the questions, not just those of
        // the last number.
        questions.SetFiltered(false);
        return sum;
    }

    qint64 walk() {
        qint64 sum = 0;
        questions.first();
        for (int step = 0; step < kWalk && !questions.eof(); ++step, questions.next())
            sum += questions.fieldByName(QStringLiteral("Number")).asInteger() + readQuestion();
        return sum;
    }
};

// The same reads with plain statements, each prepared once.
class PlainTest {
  public:
    PlainTest() : plain_(questionFile(), bench::Plain::Pages::Copied) {
        // Attaching the answer file lets one connection serve both tables, with the answers under
        // the name a.
        const QByteArray attach = "ATTACH '" + answerFile().toUtf8() + "' AS a";
        plain_.exec(attach.constData());
        count_ = plain_.prepare("SELECT count(*) FROM Question WHERE Number = ?");
        // Ordering by Qid gives OFFSET a fixed meaning. The first four columns match those of the
        // walk below, because readQuestion takes them by position. Pictures are measured by
        // length, not fetched.
        drawn_ = plain_.prepare(
            "SELECT Qid, SecForAnsw, Text, length(Pict) FROM Question WHERE Number = ? "
            "ORDER BY Qid LIMIT 1 OFFSET ?");
        answers_ = plain_.prepare("SELECT Text, Value FROM a.Answer WHERE Qid = ? ORDER BY Aid");
        walk_ = plain_.prepare(
            "SELECT Qid, SecForAnsw, Text, length(Pict), Number FROM Question ORDER BY Qid");
    }
    // The body runs before the members are destroyed, so the statements are finalized while their
    // connection is still open.
    ~PlainTest() {
        for (sqlite3_stmt* statement : {count_, drawn_, answers_, walk_})
            sqlite3_finalize(statement);
    }

    qint64 run() {
        // Needed once per run, so it is not kept among the members.
        sqlite3_stmt* largest = plain_.prepare("SELECT max(Number) FROM Question");
        sqlite3_step(largest);
        const int numbers = sqlite3_column_int(largest, 0);
        sqlite3_finalize(largest);
        qint64 sum = 0;
        for (int number = 1; number <= numbers; ++number) {
            sqlite3_bind_int(count_, 1, number);
            sqlite3_step(count_);
            const int records = sqlite3_column_int(count_, 0);
            // The count is read before the reset, which ends the row it came from.
            sqlite3_reset(count_);
            sqlite3_bind_int(drawn_, 1, number);
            // The drawn position counts from 1 and OFFSET from 0: position 56 becomes OFFSET 55.
            sqlite3_bind_int(drawn_, 2, drawn(number, records) - 1);
            // The question statement stays on its row while the answers are read through another
            // statement; resetting it earlier would lose the columns.
            if (sqlite3_step(drawn_) == SQLITE_ROW) sum += readQuestion(drawn_);
            sqlite3_reset(drawn_);
        }
        return sum;
    }

    qint64 walk() {
        qint64 sum = 0;
        for (int step = 0; step < kWalk && sqlite3_step(walk_) == SQLITE_ROW; ++step)
            sum += sqlite3_column_int(walk_, 4) + readQuestion(walk_);
        // The walk stops after 2,000 rows, well before the end, so the statement is reset to let a
        // later walk start from the first question.
        sqlite3_reset(walk_);
        return sum;
    }

  private:
    // Decodes the bytes into a QString, so the plain side pays for the conversion too, and counts
    // UTF-16 units rather than bytes.
    static qint64 text(sqlite3_stmt* statement, int column) {
        return QString::fromUtf8(
                   reinterpret_cast<const char*>(sqlite3_column_text(statement, column)))
            .size();
    }

    // Expects Qid, SecForAnsw, Text and the picture's length in columns 0 to 3 of either
    // statement. The fill sets no picture, so a NULL length reads as 0.
    qint64 readQuestion(sqlite3_stmt* question) {
        qint64 sum =
            sqlite3_column_int(question, 1) + text(question, 2) + sqlite3_column_int(question, 3);
        sqlite3_bind_int(answers_, 1, sqlite3_column_int(question, 0));
        for (int k = 0; k < kAnswerSlots && sqlite3_step(answers_) == SQLITE_ROW; ++k)
            sum += text(answers_, 0) + sqlite3_column_int(answers_, 1);
        sqlite3_reset(answers_);
        return sum;
    }

    bench::Plain plain_;
    sqlite3_stmt* count_ = nullptr;
    sqlite3_stmt* drawn_ = nullptr;
    sqlite3_stmt* answers_ = nullptr;
    sqlite3_stmt* walk_ = nullptr;
};

// A run and a walk on a side's own tables, timed apart.
template <class Side>
void measure(benchmark::State& state) {
    generate();
    double runSeconds = 0;
    double walkSeconds = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        // Built inside the first timing, so opening the tables or preparing the statements counts
        // towards the run. The walk then starts on tables already open.
        Side side;
        benchmark::DoNotOptimize(side.run());
        runSeconds += since(start);
        start = Clock::now();
        benchmark::DoNotOptimize(side.walk());
        walkSeconds += since(start);
    }
    // The sums cover all iterations, so the counters give the mean of one, turned from seconds
    // into milliseconds.
    const double runs = double(state.iterations());
    state.counters["run_ms"] = runSeconds / runs * 1e3;
    state.counters["walk_ms"] = walkSeconds / runs * 1e3;
}

// Runs of each side, taking turns.
constexpr int kRuns = 11;

}  // namespace

int main(int argc, char** argv) {
    // Both sides go through the same measure template, so they differ only in how they read.
    bench::registerAlternating("questions", measure<LayerTest>, measure<PlainTest>, kRuns);
    bench::describePlain("questions",
                         "max(Number), then per number count(*) and the drawn row by OFFSET on "
                         "the Number index, its answers by the Qid index; the walk in Qid order");
    return bench::run(argc, argv);
}
