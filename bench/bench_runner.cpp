// The runner's start on a test of a thousand and of a million questions: showing the window
// finds the largest question number, draws a question numbered 1 and puts its answers on the
// buttons. Side by side, plain SQLite does the same: the largest number by its index, the
// questions numbered 1, the one drawn and its answers.
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <memory>
#include <set>

#include "bench_support.h"
#include "data_controls/data_controls.h"
#include "platform/application.h"
#include "selection/sele.h"
#include "shell/program.h"
#include "store/table.h"
#include "testing/tes.h"

namespace {

// Two questions share each number; only the first questions have answers stored, since a start
// reads the answers of one question.
constexpr int kQuestionsWithAnswers = 1000;
constexpr int kAnswersEach = 4;

QString testName(int questions) { return QStringLiteral("runner%1").arg(questions); }
QString folder(int questions) {
    return bench::scratchFolder() + QLatin1Char('/') + testName(questions);
}

void insertQuestions(const bench::Plain& plain, int questions) {
    sqlite3_stmt* insert =
        plain.prepare("INSERT INTO Question (Text, Number, SecForAnsw) VALUES (?, ?, 0)");
    for (int i = 0; i < questions; ++i) {
        const QByteArray text = QStringLiteral("Вопрос номер %1 из большого теста").arg(i).toUtf8();
        sqlite3_bind_text(insert, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 2, 1 + i % (questions / 2));
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
}

void insertAnswers(const bench::Plain& plain, int questions) {
    sqlite3_stmt* insert = plain.prepare("INSERT INTO Answer (Qid, Value, Text) VALUES (?, ?, ?)");
    for (int question = 1; question <= std::min(questions, kQuestionsWithAnswers); ++question) {
        for (int k = 0; k < kAnswersEach; ++k) {
            const QByteArray text =
                QStringLiteral("Ответ %1 к вопросу %2").arg(k).arg(question).toUtf8();
            sqlite3_bind_int(insert, 1, question);
            sqlite3_bind_int(insert, 2, k);
            sqlite3_bind_text(insert, 3, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
    }
    sqlite3_finalize(insert);
}

// The tables made by the table layer and filled with plain SQLite; opened once by the layer, so
// that the indexes it adds for its filters exist for both sides.
void generate(int questions) {
    static std::set<int> done;
    if (!done.insert(questions).second) return;
    QDir().mkpath(folder(questions));
    for (const char* table : {"Question.db", "Answer.db"}) {
        bench::createTable(folder(questions), QString::fromLatin1(table));
        bench::Plain plain(folder(questions) + QLatin1Char('/') + QString::fromLatin1(table));
        plain.exec("BEGIN");
        if (table[0] == 'Q')
            insertQuestions(plain, questions);
        else
            insertAnswers(plain, questions);
        plain.exec("COMMIT");
        store::Table opened(QString::fromLatin1(table));
        opened.SetDatabaseName(folder(questions));
        opened.open();
    }
}

// The window is hidden and the events of its showing are handled outside the measurement, as
// the program handles them between one run and the next; closing the tables is not part of the
// start on either side.
void layer(benchmark::State& state, int questions) {
    generate(questions);
    shell::Program program;
    QDir::setCurrent(bench::scratchFolder());
    TestName = testName(questions);
    qint64 sum = 0;
    for (auto _ : state) {
        tester->Show();
        sum += tester->DBText1->text().size() + tester->run().MaxNumber;
        state.PauseTiming();
        tester->Hide();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(sum);
}

qint64 single(sqlite3_stmt* statement) {
    const qint64 value =
        sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : 0;
    sqlite3_finalize(statement);
    return value;
}

// The largest number by its index, one of the questions numbered 1 and up to eight answers.
qint64 startPlain(const bench::Plain& questionTable, const bench::Plain& answerTable) {
    qint64 sum = single(questionTable.prepare("SELECT max(Number) FROM Question"));
    const qint64 count =
        single(questionTable.prepare("SELECT count(*) FROM Question WHERE Number = 1"));
    sqlite3_stmt* drawn = questionTable.prepare(
        "SELECT Qid, Text, SecForAnsw, length(Pict) FROM Question WHERE Number = 1 ORDER BY Qid "
        "LIMIT 1 OFFSET ?");
    sqlite3_bind_int64(drawn, 1, count - 1);
    qint64 question = 0;
    if (sqlite3_step(drawn) == SQLITE_ROW) {
        question = sqlite3_column_int64(drawn, 0);
        sum += sqlite3_column_bytes(drawn, 1) + sqlite3_column_int(drawn, 2);
    }
    sqlite3_finalize(drawn);
    sqlite3_stmt* answers = answerTable.prepare(
        "SELECT Text, Value FROM Answer WHERE Qid = ? ORDER BY Qid, Aid LIMIT 8");
    sqlite3_bind_int64(answers, 1, question);
    while (sqlite3_step(answers) == SQLITE_ROW)
        sum += sqlite3_column_bytes(answers, 0) + sqlite3_column_int(answers, 1);
    sqlite3_finalize(answers);
    return sum;
}

// A start reads a few pages, which copying brings sooner than mapping the file.
void plain(benchmark::State& state, int questions) {
    generate(questions);
    const QString questionFile = folder(questions) + QStringLiteral("/Question.db");
    const QString answerFile = folder(questions) + QStringLiteral("/Answer.db");
    qint64 sum = 0;
    for (auto _ : state) {
        auto questionTable =
            std::make_unique<bench::Plain>(questionFile, bench::Plain::Pages::Copied);
        auto answerTable = std::make_unique<bench::Plain>(answerFile, bench::Plain::Pages::Copied);
        sum += startPlain(*questionTable, *answerTable);
        state.PauseTiming();
        questionTable.reset();
        answerTable.reset();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(sum);
}

// The two sides take turns, so that a change in the load of the machine meets both alike.
constexpr int kRuns = 11;
constexpr int kThousand = 1000;
constexpr int kMillion = 1000000;
// 10,000, 100,000 and a million questions.
constexpr int kGrowthSize = 10000;
constexpr int kGrowthRuns = 5;

void layer1k(benchmark::State& state) { layer(state, kThousand); }
void plain1k(benchmark::State& state) { plain(state, kThousand); }
void layer1m(benchmark::State& state) { layer(state, kMillion); }
void layerAtSize(benchmark::State& state) { layer(state, int(state.range(0))); }
void plain1m(benchmark::State& state) { plain(state, kMillion); }

// The screenless platform warns at every raise of a window, which no display does.
QtMessageHandler shownMessages = nullptr;
void dropRaiseWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (!text.contains(QLatin1String("does not support raise()")))
        shownMessages(type, context, text);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    shownMessages = qInstallMessageHandler(dropRaiseWarnings);
    platform::chooseEventLoop();  // as the program does
    QApplication application(argc, argv);
    bench::refuseDialogs();
    bench::registerAlternating("runner_open_1k", layer1k, plain1k, kRuns);
    bench::registerAlternating("runner_open_1m", layer1m, plain1m, kRuns);
    bench::registerGrowth("runner_start", layerAtSize, kGrowthSize, kGrowthRuns);
    for (const char* pair : {"runner_open_1k", "runner_open_1m"})
        bench::describePlain(pair,
                             "fresh connections reading the largest number by its index, the "
                             "questions numbered 1 and the drawn one's answers");
    return bench::run(argc, argv);
}
