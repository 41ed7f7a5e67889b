// Importing question banks, from reading the file to the committed tables, against plain
// SQLite inserting the same rows into the same two files: 10,000 questions of Moodle XML and
// 100,000 of GIFT, four answers each. Then the peak memory of importing a GIFT and an Aiken
// file of 100 MB, against the file's size, and the growth of a GIFT import with its size.
#include <malloc.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "question_bank/bank_tables.h"

namespace {

constexpr int kAnswers = 4;
// Question i belongs to section i / 5 in both files, and the plain side stores i / 5 + 1 as its
// Number. Question 12 stands in section 2 and gets Number 3.
constexpr int kPerCategory = 5;
constexpr int kXmlQuestions = 10000;
constexpr int kGiftQuestions = 100000;
constexpr qint64 kLargeFileBytes = 100 * 1000 * 1000;

using Clock = std::chrono::steady_clock;

// One answer ready to insert: its text already in UTF-8 and its points, not its percentage.
struct Row {
    QByteArray text;
    int value = 0;
};

// A file and the rows it makes.
struct Bank {
    // Stays empty until the bank is made; giftBank tells a new entry from a finished one by it.
    QString file;
    std::vector<QByteArray> questions;
    // answers[i] belongs to questions[i], so both vectors must grow together.
    std::vector<std::vector<Row>> answers;
};

// The text depends on the index alone, so the file and the expected rows can be built separately
// and still agree.
QString questionText(int i) {
    return QStringLiteral("Вопрос %1: какое из утверждений о числе %2 верно?").arg(i).arg(i * 7);
}

QString answerText(int i, int k) {
    return QStringLiteral("Утверждение %1 о числе %2").arg(k).arg(i);
}

// The shares of the four answers, in percent, and the points they give at 2 points a question.
constexpr int kFractions[kAnswers] = {100, 0, -50, 0};
// Must agree with the defaultgrade of 2.0000000 written into the XML. The GIFT text carries no
// grade, so its import is handed this value instead. A share of -50 gives -50 * 2 / 100 = -1
// point, and 100 gives 2.
constexpr int kScale = 2;

void writeFile(const QString& path, const QString& content) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content.toUtf8()) < 0) std::abort();
}

// Call it once per question, in rising order of i, so that a position in the bank equals the
// question's index. The texts are turned into UTF-8 here, which keeps that conversion out of the
// timed plain inserts.
void addRows(Bank& bank, int i) {
    bank.questions.push_back(questionText(i).toUtf8());
    std::vector<Row> rows;
    for (int k = 0; k < kAnswers; ++k)
        rows.push_back({answerText(i, k).toUtf8(), kFractions[k] * kScale / 100});
    bank.answers.push_back(std::move(rows));
}

const Bank& xmlBank() {
    // The lambda runs on the first call only; later repetitions and the other side reuse the same
    // file and rows.
    static const Bank made = [] {
        Bank bank;
        bank.file = bench::scratchFolder() + QStringLiteral("/bank.xml");
        QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<quiz>\n");
        for (int i = 0; i < kXmlQuestions; ++i) {
            // A category entry applies to the questions after it, so it is written before the
            // first of each five: ahead of questions 0, 5, 10 and so on.
            if (i % kPerCategory == 0)
                xml += QStringLiteral(
                           "  <question type=\"category\"><category><text>$course$/top/"
                           "Раздел %1</text></category></question>\n")
                           .arg(i / kPerCategory);
            // CDATA lets the paragraph tags stand unescaped inside the XML text.
            xml += QStringLiteral(
                       "  <question type=\"multichoice\">\n    <name><text>Вопрос %1"
                       "</text></name>\n    <questiontext format=\"html\"><text><![CDATA["
                       "<p>%2</p>]]></text></questiontext>\n    <defaultgrade>2.0000000"
                       "</defaultgrade>\n    <single>true</single>\n")
                       .arg(i)
                       .arg(questionText(i));
            for (int k = 0; k < kAnswers; ++k)
                xml += QStringLiteral(
                           "    <answer fraction=\"%1\" format=\"html\"><text>%2</text>"
                           "<feedback format=\"html\"><text></text></feedback></answer>\n")
                           .arg(kFractions[k])
                           .arg(answerText(i, k));
            xml += QStringLiteral("  </question>\n");
            addRows(bank, i);
        }
        xml += QStringLiteral("</quiz>\n");
        writeFile(bank.file, xml);
        return bank;
    }();
    return made;
}

QString giftQuestion(int i) {
    QString text = questionText(i) + QStringLiteral(" {\n");
    for (int k = 0; k < kAnswers; ++k) {
        // The first percent sign is not followed by a digit, so arg leaves it alone and replaces
        // only the marker after it. A share of -50 becomes ~%-50% and a share of 0 becomes ~%0%.
        text +=
            kFractions[k] == 100 ? QStringLiteral("=") : QStringLiteral("~%%1%").arg(kFractions[k]);
        text += answerText(i, k) + u'\n';
    }
    return text + QStringLiteral("}\n\n");
}

// A GIFT file of that many questions, made once.
const Bank& giftBank(int questions = kGiftQuestions) {
    // Keyed by the number of questions, so every size has its own file. Inserting into a std::map
    // leaves references to its other entries valid, so banks returned earlier can still be used.
    static std::map<int, Bank> made;
    Bank& bank = made[questions];
    if (!bank.file.isEmpty()) return bank;
    bank.file = bench::scratchFolder() + QStringLiteral("/bank-%1.gift").arg(questions);
    QString gift;
    for (int i = 0; i < questions; ++i) {
        if (i % kPerCategory == 0)
            gift += QStringLiteral("$CATEGORY: Раздел %1\n\n").arg(i / kPerCategory);
        gift += giftQuestion(i);
        addRows(bank, i);
    }
    writeFile(bank.file, gift);
    return bank;
}

// A file of about 100 MB, written a question at a time so that the benchmark holds none of it.
QString largeFile(const QString& name, QString (*question)(int)) {
    const QString path = bench::scratchFolder() + u'/' + name;
    std::ofstream out(QFile::encodeName(path).toStdString(), std::ios::binary);
    qint64 written = 0;
    for (int i = 0; written < kLargeFileBytes; ++i) {
        // The limit is counted in encoded bytes, not characters, since a Cyrillic letter takes two
        // bytes in UTF-8. The loop stops only after a whole question, so the file may pass the
        // limit by less than one question.
        const QByteArray bytes = question(i).toUtf8();
        out.write(bytes.constData(), bytes.size());
        written += bytes.size();
    }
    // A failed write leaves the stream in a failed state, so the loop does not check each write.
    if (!out) std::abort();
    return path;
}

// Aiken names one right letter and has no shares, so only the first answer's 100 percent survives,
// as the letter A. The four answers are lettered A to D.
QString aikenQuestion(int i) {
    QString text = questionText(i) + u'\n';
    for (int k = 0; k < kAnswers; ++k)
        text += QChar(u'A' + k) + QStringLiteral(". ") + answerText(i, k) + u'\n';
    return text + QStringLiteral("ANSWER: A\n\n");
}

// An empty test: its question and answer tables made by the table layer.
QString freshTest(const QString& name) {
    const QString folder = bench::scratchFolder() + QLatin1Char('/') + name;
    // Rows left by the previous iteration would add to the new ones, so the folder is emptied
    // before the tables are made.
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    bench::createTable(folder, QStringLiteral("Question.db"));
    bench::createTable(folder, QStringLiteral("Answer.db"));
    return folder;
}

// The same durability: synchronous=FULL and the default rollback journal.
void insertPlain(const Bank& bank, const QString& folder) {
    bench::Plain questions(folder + QStringLiteral("/Question.db"));
    bench::Plain answers(folder + QStringLiteral("/Answer.db"));
    questions.exec("PRAGMA synchronous=FULL");
    answers.exec("PRAGMA synchronous=FULL");
    sqlite3_stmt* question = questions.prepare("INSERT INTO Question (Text, Number) VALUES (?, ?)");
    sqlite3_stmt* answer =
        answers.prepare("INSERT INTO Answer (Qid, Value, Text) VALUES (?, ?, ?)");
    // One transaction for each file spares a sync to disk per row. IMMEDIATE takes the write lock
    // at once rather than at the first insert.
    questions.exec("BEGIN IMMEDIATE");
    answers.exec("BEGIN IMMEDIATE");
    for (size_t i = 0; i < bank.questions.size(); ++i) {
        const QByteArray& text = bank.questions[i];
        // SQLITE_STATIC makes no copy, so the bytes must stay in place while the statement uses
        // them. They belong to the bank, which outlives this function.
        sqlite3_bind_text(question, 1, text.constData(), int(text.size()), SQLITE_STATIC);
        // Counts from 1: questions 0 to 4 get Number 1, and questions 5 to 9 get 2.
        sqlite3_bind_int(question, 2, int(i) / kPerCategory + 1);
        sqlite3_step(question);
        sqlite3_reset(question);
        // The last rowid is kept per connection. The answers go through another connection, so
        // their inserts cannot disturb it.
        const sqlite3_int64 qid = sqlite3_last_insert_rowid(questions.db());
        for (const Row& row : bank.answers[i]) {
            sqlite3_bind_int64(answer, 1, qid);
            sqlite3_bind_int(answer, 2, row.value);
            sqlite3_bind_text(answer, 3, row.text.constData(), int(row.text.size()), SQLITE_STATIC);
            sqlite3_step(answer);
            sqlite3_reset(answer);
        }
    }
    // Each file commits on its own; both commits fall within the measured time.
    questions.exec("COMMIT");
    answers.exec("COMMIT");
    sqlite3_finalize(question);
    sqlite3_finalize(answer);
}

template <class Work>
void timed(benchmark::State& state, const QString& name, Work work) {
    // The clock starts after the folder and its tables are ready, so only the work itself is
    // reported. The benchmarks using this must be registered with UseManualTime for the reported
    // time to count.
    for (auto _ : state) {
        const QString folder = freshTest(name);
        const auto start = Clock::now();
        work(folder);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

void xmlLayer(benchmark::State& state) {
    // The bank is made before the timed loop, so writing the file is not measured.
    const Bank& bank = xmlBank();
    timed(state, QStringLiteral("import-layer"), [&](const QString& folder) {
        bank::importFile(bank.file, folder, std::nullopt, std::nullopt);
    });
}
// Parses nothing: the rows are ready in memory, so the difference from the layer includes the
// whole cost of reading the file.
void xmlPlain(benchmark::State& state) {
    const Bank& bank = xmlBank();
    timed(state, QStringLiteral("import-plain"),
          [&](const QString& folder) { insertPlain(bank, folder); });
}

void giftLayer(benchmark::State& state) {
    const Bank& bank = giftBank();
    timed(state, QStringLiteral("import-layer"), [&](const QString& folder) {
        // The scale matches the one behind the plain rows, so both sides are meant to store the
        // same points.
        bank::importFile(bank.file, folder, std::nullopt, kScale);
    });
}
void giftPlain(benchmark::State& state) {
    const Bank& bank = giftBank();
    timed(state, QStringLiteral("import-plain"),
          [&](const QString& folder) { insertPlain(bank, folder); });
}

// The GIFT import at range(0) questions, for its growth.
void giftAtSize(benchmark::State& state) {
    const Bank& bank = giftBank(int(state.range(0)));
    for (auto _ : state) {
        // Emptying the folder and making the tables is kept off the clock; it would blur the
        // growth at small sizes.
        state.PauseTiming();
        const QString folder = freshTest(QStringLiteral("import-growth"));
        state.ResumeTiming();
        bank::importFile(bank.file, folder, std::nullopt, kScale);
    }
}

// A figure of the process's status file, in bytes.
qint64 statusBytes(const char* field) {
    // The field must be given with its colon. The line starts with it, then come blanks, a number
    // and kB: stoll skips the blanks and stops at the unit. A value of 2048 kB gives 2048 * 1024 =
    // 2097152 bytes. A missing field ends the process.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::stoll(line.substr(std::strlen(field))) * 1024;
    std::abort();
}

// The most memory the import took above what the process held before it: the peak of the
// resident set, counted afresh from the start of the import.
double peakGrowth(const QString& file, const QString& folder) {
    // Hands freed heap pages back to the system first. Otherwise the import could reuse pages
    // already counted in the starting figure, and its growth would look smaller.
    malloc_trim(0);
    // Writing 5 resets the peak resident size to the current one; without it VmHWM could still
    // show a peak from before this import. The temporary stream is closed at the end of the
    // statement, so the reset is done before the next line reads.
    std::ofstream("/proc/self/clear_refs") << "5";
    const qint64 before = statusBytes("VmRSS:");
    bank::importFile(file, folder, std::nullopt, std::nullopt);
    return double(statusBytes("VmHWM:") - before);
}

void measureMemory(benchmark::State& state, const QString& name, QString (*question)(int),
                   bool layer) {
    // Keyed by file name, so the layer and plain sides of one format share a single large file.
    static std::map<QString, QString> files;
    QString& file = files[name];
    if (file.isEmpty()) file = largeFile(name, question);
    double bytes = 0;
    for (auto _ : state) {
        // The folder is made while the argument is evaluated, before peakGrowth takes its starting
        // figure, so that work is not counted.
        bytes = layer ? peakGrowth(file, freshTest(QStringLiteral("import-memory")))
                      : double(QFileInfo(file).size());
        // A fixed second, because the time means nothing here; the result is the memory counter.
        state.SetIterationTime(1);
    }
    state.counters["memory"] = bytes;
}

void giftMemoryLayer(benchmark::State& state) {
    measureMemory(state, QStringLiteral("large.gift"), giftQuestion, true);
}
void giftMemoryPlain(benchmark::State& state) {
    measureMemory(state, QStringLiteral("large.gift"), giftQuestion, false);
}
void aikenMemoryLayer(benchmark::State& state) {
    measureMemory(state, QStringLiteral("large-aiken.txt"), aikenQuestion, true);
}
void aikenMemoryPlain(benchmark::State& state) {
    measureMemory(state, QStringLiteral("large-aiken.txt"), aikenQuestion, false);
}

// One iteration per repetition, so each of the five imports is reported as a measurement of its
// own.
#define IMPORT(function, name)          \
    BENCHMARK(function)                 \
        ->Name(name)                    \
        ->Unit(benchmark::kMillisecond) \
        ->UseManualTime()               \
        ->Iterations(1)                 \
        ->Repetitions(5)
IMPORT(xmlLayer, "import_moodle_xml/layer");
IMPORT(xmlPlain, "import_moodle_xml/plain");
IMPORT(giftLayer, "import_gift/layer");
IMPORT(giftPlain, "import_gift/plain");
// A file's size is what it is; the peak of one import is measured once.
#define MEMORY(function, name) \
    BENCHMARK(function)->Name(name)->UseManualTime()->Iterations(1)->Repetitions(1)
MEMORY(giftMemoryLayer, "import_memory/layer");
MEMORY(giftMemoryPlain, "import_memory/plain");
MEMORY(aikenMemoryLayer, "import_memory_aiken/layer");
MEMORY(aikenMemoryPlain, "import_memory_aiken/plain");

constexpr int kGrowthSize = 1000;
constexpr int kGrowthRuns = 5;

}  // namespace

int main(int argc, char** argv) {
    // The benchmarks named by the macros above register during static initialisation; this one is
    // added at run time and must come before the run.
    bench::registerGrowth("import_gift", giftAtSize, kGrowthSize, kGrowthRuns);
    return bench::run(argc, argv);
}
