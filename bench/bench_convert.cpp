// Converting a large test in the old format: 10,000 questions, 40,000 answers, 20 grade
// bands and 100,000 results, read from its Paradox tables, written through the table layer's
// creation, checked and moved into place; against plain SQLite inserting the same rows from
// memory into the same tables, made as the conversion makes them, one transaction per table, as
// the conversion does: into tables without their indexes, which are made once the rows are in.
// Then the growth of a conversion with the test's size, at a tenth and a hundredth of it.
#include <QDir>
#include <QFile>
#include <chrono>
#include <cstdio>
#include <map>

#include "bench_support.h"
#include "conversion/conversion.h"
#include "old_test_writer.h"

namespace {

// The smaller tests of the growth runs scale by these: kResults / kQuestions is 10, so a test of
// 100 questions gets 400 answers and 1,000 results. The bands stay at 20 whatever the size.
constexpr int kQuestions = 10000;
constexpr int kAnswersPerQuestion = 4;
constexpr int kBands = 20;
constexpr int kResults = 100000;

using Clock = std::chrono::steady_clock;
using testsupport::OldTest;

// Keys with gaps, as a test whose records were edited has them; ten results a question.
OldTest largeTest(int questions = kQuestions) {
    OldTest test;
    for (int q = 0; q < questions; ++q) {
        // Qids run 1, 4, 7 and so on. The Aids of a question start at four times its Qid, so
        // question 4 has 16 to 19 and question 7 starts at 28: gaps, but no Aid twice.
        const int qid = q * 3 + 1;
        // Every fourth question has no time limit, so that both sides also store missing values.
        test.questions.push_back(
            {qid, q % 50 + 1, QStringLiteral("Вопрос %1: сколько будет %1 + %1?").arg(q),
             q % 4 == 0 ? std::nullopt : std::optional<int>(30), QByteArray()});
        // The first answer is the right one: for q = 5 the texts are 10, 11, 12 and 13, and only
        // 10 has the value 1.
        for (int a = 0; a < kAnswersPerQuestion; ++a)
            test.answers.push_back({qid * kAnswersPerQuestion + a, qid, a == 0 ? 1 : 0,
                                    QStringLiteral("Ответ %1").arg(2 * q + a)});
    }
    for (int b = 1; b <= kBands; ++b)
        test.bands.push_back({b * 3, QStringLiteral("Оценка %1.\r\nМолодец.").arg(b)});
    const QDateTime start(QDate(2004, 9, 1), QTime(8, 0));
    // In the full test each of the 5,000 names comes back 20 times, and the points run through 0
    // to 100 over and over.
    for (int r = 0; r < questions * (kResults / kQuestions); ++r)
        test.results.push_back({r + 1, QStringLiteral("Ученик %1").arg(r % 5000),
                                start.addSecs(qint64(r) * 317), r % 101});
    return test;
}

// Made on first use and kept, so that the old files and the plain side's rows come from the same
// data.
const OldTest& test() {
    static const OldTest made = largeTest();
    return made;
}

// The old test of that many questions, written once; each run converts a copy of it.
QString pristineFolder(int questions = kQuestions) {
    static std::map<int, QString> folders;
    // The reference stays valid in the map, and filling it in marks this size as written. A folder
    // name that is still empty means the first call for that size.
    QString& folder = folders[questions];
    if (!folder.isEmpty()) return folder;
    folder = bench::scratchFolder() + QStringLiteral("/pristine-%1").arg(questions);
    QDir().mkpath(folder);
    // The full size reuses the kept test; a test of another size is dropped once it is written.
    testsupport::writeOldTest(folder, questions == kQuestions ? test() : largeTest(questions));
    return folder;
}

// What an earlier run left under this name goes first: QFile::copy does not overwrite a file that
// exists.
QString freshFolder(const QString& name) {
    const QString folder = bench::scratchFolder() + QLatin1Char('/') + name;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    return folder;
}

// The conversion works in the folder it is given, so each run needs its own copy. The first call
// for a size also writes the old test, which is why callers keep this out of the measured time.
QString copyOfPristine(int questions = kQuestions) {
    const QString folder = freshFolder(QStringLiteral("converted"));
    const QDir source(pristineFolder(questions));
    for (const QString& name : source.entryList(QDir::Files))
        QFile::copy(source.filePath(name), folder + QLatin1Char('/') + name);
    return folder;
}

// Wall time in seconds, the unit SetIterationTime takes; the waits for the disk count too.
double timed(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void convert(benchmark::State& state) {
    for (auto _ : state) {
        const QString folder = copyOfPristine();
        state.SetIterationTime(timed([&] { store::conversion::convertTestFolder(folder); }));
    }
}

// The conversion of a test of range(0) questions, for its growth.
void convertAtSize(benchmark::State& state) {
    for (auto _ : state) {
        // The clock stands still for the copying, and in the first run at a size for the writing
        // of the old test.
        state.PauseTiming();
        const QString folder = copyOfPristine(int(state.range(0)));
        state.ResumeTiming();
        store::conversion::convertTestFolder(folder);
    }
}

// The rows as plain SQLite takes them from memory: texts in UTF-8, times as stored.
struct PlainRows {
    struct Question {
        int qid;
        QByteArray text;
        int number;
        std::optional<int> seconds;
    };
    struct Answer {
        int aid;
        int qid;
        int value;
        QByteArray text;
    };
    struct Band {
        int ball;
        QByteArray text;
    };
    struct Result {
        int id;
        QByteArray name;
        QByteArray time;
        int ball;
    };
    std::vector<Question> questions;
    std::vector<Answer> answers;
    std::vector<Band> bands;
    std::vector<Result> results;
};

// Converted once, so that the changes to UTF-8 and of times to text can be done before the clock
// starts. An answer without a value becomes 0.
const PlainRows& plainRows() {
    static const PlainRows rows = [] {
        PlainRows made;
        for (const auto& q : test().questions)
            made.questions.push_back({q.qid, q.text.toUtf8(), q.number, q.seconds});
        for (const auto& a : test().answers)
            made.answers.push_back({a.aid, a.qid, a.value.value_or(0), a.text.toUtf8()});
        for (const auto& b : test().bands) made.bands.push_back({b.ball, b.text.toUtf8()});
        for (const auto& r : test().results)
            made.results.push_back({r.id, r.name.toUtf8(),
                                    r.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8(),
                                    r.ball});
        return made;
    }();
    return rows;
}

// SQLITE_STATIC makes SQLite use the bytes where they are, without a copy, so the text must
// outlive the step. The rows of plainRows() last as long as the program.
void bindText(sqlite3_stmt* statement, int index, const QByteArray& text) {
    sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_STATIC);
}

const char* const kPlainSide =
    "plain convert: the tables made as the creation makes them, their indexes dropped; SQLite "
    "inserts the rows from memory, one transaction per table with a cache of 256 MB, and makes "
    "the indexes in it after the rows";

// The statements of the table's indexes, which are dropped from it: the plain side makes them
// again after its inserts, as the conversion does.
std::vector<QByteArray> takeIndexes(const QString& path) {
    bench::Plain plain(path);
    std::vector<QByteArray> statements;
    std::vector<QByteArray> names;
    // Indexes that SQLite makes itself for a key or a UNIQUE constraint have no sql and cannot be
    // dropped, so they stay in place.
    sqlite3_stmt* schema =
        plain.prepare("SELECT name, sql FROM sqlite_schema WHERE type = 'index' AND sql NOT NULL");
    while (sqlite3_step(schema) == SQLITE_ROW) {
        names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(schema, 0)));
        statements.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(schema, 1)));
    }
    sqlite3_finalize(schema);
    // Dropped only after the SELECT is finalized: SQLite refuses to drop an index while a
    // statement is still reading.
    for (const QByteArray& name : names)
        plain.exec(QByteArray("DROP INDEX \"" + name + "\"").constData());
    return statements;
}

using PlainIndexes = std::map<QString, std::vector<QByteArray>>;

// Fills one table. The file's name is also the key into indexes, and at() throws if takeIndexes
// was not run for that table first.
template <class Row, class Bind>
void insertAll(const QString& folder, const PlainIndexes& indexes, const char* table,
               const char* sql, const std::vector<Row>& rows, Bind bind) {
    bench::Plain plain(folder + QLatin1Char('/') + QString::fromLatin1(table));
    plain.exec("PRAGMA synchronous=FULL");
    // A negative size counts in KiB: 262,144 KiB are 256 MB.
    plain.exec("PRAGMA cache_size = -262144");
    sqlite3_stmt* insert = plain.prepare(sql);
    plain.exec("BEGIN IMMEDIATE");
    for (const Row& row : rows) {
        bind(insert, row);
        sqlite3_step(insert);
        // A reset keeps the bound values, so bind must set every parameter for each row.
        sqlite3_reset(insert);
    }
    // Still inside the transaction: each index is built in one pass over the finished rows,
    // instead of being updated at every insert.
    for (const QByteArray& index : indexes.at(QString::fromLatin1(table)))
        plain.exec(index.constData());
    plain.exec("COMMIT");
    sqlite3_finalize(insert);
}

void insertPlain(const QString& folder, const PlainIndexes& indexes) {
    const PlainRows& rows = plainRows();
    insertAll(folder, indexes, "Question.db",
              "INSERT INTO Question (Qid, Text, Number, SecForAnsw) VALUES (?, ?, ?, ?)",
              rows.questions, [](sqlite3_stmt* s, const PlainRows::Question& q) {
                  sqlite3_bind_int(s, 1, q.qid);
                  bindText(s, 2, q.text);
                  sqlite3_bind_int(s, 3, q.number);
                  // The null is bound explicitly, or question q = 4, which has no limit, would
                  // keep the 30 bound for q = 3.
                  if (q.seconds)
                      sqlite3_bind_int(s, 4, *q.seconds);
                  else
                      sqlite3_bind_null(s, 4);
              });
    insertAll(folder, indexes, "Answer.db",
              "INSERT INTO Answer (Aid, Qid, Value, Text) VALUES (?, ?, ?, ?)", rows.answers,
              [](sqlite3_stmt* s, const PlainRows::Answer& a) {
                  sqlite3_bind_int(s, 1, a.aid);
                  sqlite3_bind_int(s, 2, a.qid);
                  sqlite3_bind_int(s, 3, a.value);
                  bindText(s, 4, a.text);
              });
    insertAll(folder, indexes, "Verify.db", "INSERT INTO Verify (Ball, Text) VALUES (?, ?)",
              rows.bands, [](sqlite3_stmt* s, const PlainRows::Band& b) {
                  sqlite3_bind_int(s, 1, b.ball);
                  bindText(s, 2, b.text);
              });
    insertAll(folder, indexes, "user.db",
              "INSERT INTO user (ID, Name, DT, Ball) VALUES (?, ?, ?, ?)", rows.results,
              [](sqlite3_stmt* s, const PlainRows::Result& r) {
                  sqlite3_bind_int(s, 1, r.id);
                  bindText(s, 2, r.name);
                  bindText(s, 3, r.time);
                  sqlite3_bind_int(s, 4, r.ball);
              });
}

void plain(benchmark::State& state) {
    for (auto _ : state) {
        const QString folder = freshFolder(QStringLiteral("plain"));
        // Called only to have the rows ready before the clock starts.
        plainRows();
        state.SetIterationTime(timed([&] {
            PlainIndexes indexes;
            // Making the tables and dropping their indexes is timed, since the conversion creates
            // its tables too. The names must match those in insertPlain.
            for (const char* table : {"Question.db", "Answer.db", "Verify.db", "user.db"}) {
                const QString name = QString::fromLatin1(table);
                bench::createTable(folder, name);
                indexes[name] = takeIndexes(folder + QLatin1Char('/') + name);
            }
            insertPlain(folder, indexes);
        }));
    }
}

// Manual time takes what SetIterationTime was given, which leaves out the preparation of the
// folder. One iteration is a whole conversion; the repetitions show the spread.
BENCHMARK(convert)
    ->Name("convert/layer")
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5);
BENCHMARK(plain)
    ->Name("convert/plain")
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5);

// 10,000 / 100 = 100 questions, the hundredth part of the full test.
constexpr int kGrowthSize = kQuestions / 100;
constexpr int kGrowthRuns = 5;

}  // namespace

int main(int argc, char** argv) {
    bench::registerGrowth("convert", convertAtSize, kGrowthSize, kGrowthRuns);
    // The exit code is kept so that the plain side's description can follow the results.
    const int exitCode = bench::run(argc, argv);
    std::printf("%s\n", kPlainSide);
    return exitCode;
}
