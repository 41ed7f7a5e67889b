// Importing a question bank of 10,000 multiple-choice questions with four answers each, from
// reading the Moodle XML file to the committed tables, against plain SQLite inserting the same
// rows into the same two files in one transaction each.
#include <QDir>
#include <QFile>
#include <chrono>
#include <vector>

#include "bench_support.h"
#include "question_bank/bank_tables.h"

namespace {

constexpr int kQuestions = 10000;
constexpr int kAnswers = 4;
constexpr int kPerCategory = 5;

using Clock = std::chrono::steady_clock;

struct Row {
    QByteArray text;
    int value = 0;
};

struct Bank {
    QString file;
    std::vector<QByteArray> questions;
    std::vector<std::vector<Row>> answers;
};

QString questionText(int i) {
    return QStringLiteral("Вопрос %1: какое из утверждений о числе %2 верно?").arg(i).arg(i * 7);
}

QString answerText(int i, int k) {
    return QStringLiteral("Утверждение %1 о числе %2").arg(k).arg(i);
}

// The file and the rows it makes, written once per program.
const Bank& bank() {
    static const Bank made = [] {
        Bank bank;
        bank.file = bench::scratchFolder() + QStringLiteral("/bank.xml");
        QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<quiz>\n");
        const int fractions[kAnswers] = {100, 0, -50, 0};
        for (int i = 0; i < kQuestions; ++i) {
            if (i % kPerCategory == 0)
                xml += QStringLiteral(
                           "  <question type=\"category\"><category><text>$course$/top/"
                           "Раздел %1</text></category></question>\n")
                           .arg(i / kPerCategory);
            xml += QStringLiteral(
                       "  <question type=\"multichoice\">\n    <name><text>Вопрос %1"
                       "</text></name>\n    <questiontext format=\"html\"><text><![CDATA["
                       "<p>%2</p>]]></text></questiontext>\n    <defaultgrade>2.0000000"
                       "</defaultgrade>\n    <single>true</single>\n")
                       .arg(i)
                       .arg(questionText(i));
            bank.questions.push_back(questionText(i).toUtf8());
            std::vector<Row> rows;
            for (int k = 0; k < kAnswers; ++k) {
                xml += QStringLiteral(
                           "    <answer fraction=\"%1\" format=\"html\"><text>%2</text>"
                           "<feedback format=\"html\"><text></text></feedback></answer>\n")
                           .arg(fractions[k])
                           .arg(answerText(i, k));
                rows.push_back({answerText(i, k).toUtf8(), fractions[k] * 2 / 100});
            }
            bank.answers.push_back(std::move(rows));
            xml += QStringLiteral("  </question>\n");
        }
        xml += QStringLiteral("</quiz>\n");
        QFile file(bank.file);
        if (!file.open(QIODevice::WriteOnly) || file.write(xml.toUtf8()) < 0) std::abort();
        return bank;
    }();
    return made;
}

// An empty test: its question and answer tables made by the table layer.
QString freshTest(const QString& name) {
    const QString folder = bench::scratchFolder() + QLatin1Char('/') + name;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    bench::createTable(folder, QStringLiteral("Question.db"));
    bench::createTable(folder, QStringLiteral("Answer.db"));
    return folder;
}

void importThroughLayer(const QString& folder) {
    bank::importFile(bank().file, folder, std::nullopt, std::nullopt);
}

// The same durability: synchronous=FULL and the default rollback journal.
void insertPlain(const QString& folder) {
    bench::Plain questions(folder + QStringLiteral("/Question.db"));
    bench::Plain answers(folder + QStringLiteral("/Answer.db"));
    questions.exec("PRAGMA synchronous=FULL");
    answers.exec("PRAGMA synchronous=FULL");
    sqlite3_stmt* question = questions.prepare("INSERT INTO Question (Text, Number) VALUES (?, ?)");
    sqlite3_stmt* answer =
        answers.prepare("INSERT INTO Answer (Qid, Value, Text) VALUES (?, ?, ?)");
    questions.exec("BEGIN IMMEDIATE");
    answers.exec("BEGIN IMMEDIATE");
    for (int i = 0; i < kQuestions; ++i) {
        const QByteArray& text = bank().questions[size_t(i)];
        sqlite3_bind_text(question, 1, text.constData(), int(text.size()), SQLITE_STATIC);
        sqlite3_bind_int(question, 2, i / kPerCategory + 1);
        sqlite3_step(question);
        sqlite3_reset(question);
        const sqlite3_int64 qid = sqlite3_last_insert_rowid(questions.db());
        for (const Row& row : bank().answers[size_t(i)]) {
            sqlite3_bind_int64(answer, 1, qid);
            sqlite3_bind_int(answer, 2, row.value);
            sqlite3_bind_text(answer, 3, row.text.constData(), int(row.text.size()), SQLITE_STATIC);
            sqlite3_step(answer);
            sqlite3_reset(answer);
        }
    }
    questions.exec("COMMIT");
    answers.exec("COMMIT");
    sqlite3_finalize(question);
    sqlite3_finalize(answer);
}

template <class Work>
void timed(benchmark::State& state, const QString& name, Work work) {
    bank();
    for (auto _ : state) {
        const QString folder = freshTest(name);
        const auto start = Clock::now();
        work(folder);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

void layer(benchmark::State& state) {
    timed(state, QStringLiteral("import-layer"), importThroughLayer);
}
void plain(benchmark::State& state) { timed(state, QStringLiteral("import-plain"), insertPlain); }

BENCHMARK(layer)
    ->Name("import_moodle_xml/layer")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5);
BENCHMARK(plain)
    ->Name("import_moodle_xml/plain")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5);

}  // namespace

int main(int argc, char** argv) { return bench::run(argc, argv); }
