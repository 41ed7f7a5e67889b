// The answers of a fixed set of runs, written with plain SQL as another tool would, against
// figures worked out by hand from the definitions.
#include <sqlite3.h>

#include <QBuffer>
#include <QProcess>
#include <cmath>

#include "data_root.h"
#include "item_analysis/analysis_export.h"
#include "item_analysis/analysis_source.h"
#include "item_analysis/answer_sheet.h"
#include "result_rows.h"
#include "test_folder.h"
#include "test_main.h"

using namespace Qt::StringLiterals;
using analysis::ItemAnalysis;

namespace {

const QString kTest = u"Физика"_s;
using Figure = std::optional<double>;
using Figures = QList<Figure>;

// Question 1: variants worth 2, 0 and −1; question 2: 1 and 0.
struct Bank {
    // The ids that the runs and the SQL refer to: q1 and q2 of the questions, a to c of the
    // variants of question 1, d and e of those of question 2, each in the order added.
    int q1, q2;
    int a, b, c, d, e;
};

// Fits a folder that has no other variants: the ids 1 to 5 follow from the order of the addAnswer
// calls, so a variant added in between would shift those after it.
Bank makeBank(TestFolder& folder) {
    Bank bank{};
    bank.q1 = folder.addQuestion(1, u"Сила"_s);
    folder.addAnswer(bank.q1, u"Ньютон"_s, 2);
    folder.addAnswer(bank.q1, u"Джоуль"_s, 0);
    folder.addAnswer(bank.q1, u"Ватт"_s, -1);
    bank.q2 = folder.addQuestion(2, u"Работа"_s);
    folder.addAnswer(bank.q2, u"Джоуль"_s, 1);
    folder.addAnswer(bank.q2, u"Паскаль"_s, 0);
    for (int aid = 1; aid <= 5; ++aid) (&bank.a)[aid - 1] = aid;
    return bank;
}

// One run: the variant chosen for question 1 and for question 2 (0: the time ran out).
struct Run {
    // Both fields hold variant ids: {1, 4} is Ньютон (2) and Джоуль (1), a total of 3; {3, 0} is
    // Ватт (−1) and a time-out, a total of −1.
    int first;
    int second;
};

// Runs a whole script at once, since sqlite3_exec takes several statements separated by
// semicolons. An error fails the test with SQLite's own message.
void execute(const QString& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(store::inTestFolder(kTest, store::kResultTable)).constData(),
                 &db);
    char* error = nullptr;
    sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    QVERIFY2(!error, error);
    sqlite3_close(db);
}

// The results with their answers, and a result from before answers were kept.
void recordRuns(const Bank& bank, const QList<Run>& runs) {
    // One result more than there are runs: the last gets no Attempt rows below. Each stores a Ball
    // of 0, whatever its answers are worth.
    std::vector<RecordedResult> results(std::size_t(runs.size()) + 1,
                                        {u"Ученик"_s, u"2026-05-01 10:00:00"_s, 0});
    recordResults(kTest, results);
    QString sql =
        u"CREATE TABLE \"Attempt\" (\"ID\" INTEGER NOT NULL, \"Seq\" INTEGER NOT NULL, "
        u"\"Number\" INTEGER NOT NULL, \"Qid\" INTEGER NOT NULL, \"Aid\" INTEGER, "
        u"\"Ball\" INTEGER NOT NULL, \"Sec\" INTEGER NOT NULL, "
        u"PRIMARY KEY (\"ID\", \"Seq\"));"_s;
    // The points makeBank gave to each variant, repeated because an answer row stores its own
    // Ball; key 0 is the time-out. at() below throws for an id that is not listed.
    const std::map<int, int> points{{bank.a, 2}, {bank.b, 0}, {bank.c, -1},
                                    {bank.d, 1}, {bank.e, 0}, {0, 0}};
    // Answers are tied to results by ID, which is taken to count from 1 in the order recordResults
    // inserted them.
    for (int id = 1; id <= runs.size(); ++id) {
        const Run& run = runs[id - 1];
        // Seq fills both %2 marks, so Number equals Seq. The third run {3, 0} gives (3, 2, 2, q2,
        // NULL, 0, 7) for question 2: a time-out is a row without an Aid, not a missing row.
        for (const auto& [seq, qid, aid] :
             {std::tuple(1, bank.q1, run.first), std::tuple(2, bank.q2, run.second)})
            sql += u"INSERT INTO Attempt VALUES (%1, %2, %2, %3, %4, %5, 7);"_s.arg(id)
                       .arg(seq)
                       .arg(qid)
                       .arg(aid ? QString::number(aid) : u"NULL"_s)
                       .arg(points.at(aid));
    }
    execute(sql);
}

// Whether there is a figure at all is compared first, so a 0 does not pass for an expected blank.
// A failure returns from this function only, and the caller goes on to its next figure.
void compareFigure(Figure actual, Figure expected, const char* what) {
    QVERIFY2(actual.has_value() == expected.has_value(), what);
    if (expected)
        QVERIFY2(std::abs(*actual - *expected) < 1e-9,
                 qPrintable(u"%1: %2, not %3"_s.arg(what).arg(*actual, 0, 'g', 15).arg(*expected)));
}

}  // namespace

class AnalysisTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // The figures of the questions, alpha and the error ratio are percentages; mean, median, SD
    // and standard error of the test are in points.
    void figuresMatchTheHandWorkedOnes_data() {
        QTest::addColumn<QList<Run>>("runs");
        // Facility, SD, discrimination, efficiency of each question.
        QTest::addColumn<Figures>("first");
        QTest::addColumn<Figures>("second");
        // Results, mean, median, SD, skewness, kurtosis, alpha, error ratio, standard error.
        QTest::addColumn<Figures>("test");
        QTest::addColumn<QList<int>>("secondChosen");  // Джоуль, Паскаль, time-outs

        // Marks a figure that cannot be computed. The remaining test figures of the first row: the
        // deviations 1.75, −0.25, −2.25 and 0.75 have cubes that sum to −5.625, so skewness is 4/6
        // × −5.625 / 1.7078³ = −0.75284; their fourth powers sum to 35.328, so kurtosis is 20/6 ×
        // 35.328 / (35/12)² − 13.5 = 0.342857. The error ratio is √(1 − 0.228571) = 87.831 %, the
        // standard error 1.7078 × 0.87831 = 1.5.
        const Figure none;
        // Totals 3, 1, −1, 2. Question 1: points 2, 0, −1, 2 (mean 0.75 of 2), the rest
        // 1, 1, 0, 0; covariance 0.5, variances 2.25 and 1/3: r = 0.5 / √0.75 = 0.19245;
        // sorted: −1, 0, 2, 2 against 0, 0, 1, 1, covariance 2.5: 0.5 / 2.5 = 20 %.
        // Question 2: points 1, 1, 0, 0 (mean 0.5 of 1, SD 0.57735), the rest 2, 0, −1, 2.
        // Totals: mean 1.25, median 1.5, variance 35/12, SD 1.7078251;
        // alpha = 2 × (1 − (2.25 + 1/3) / (35/12)) = 0.228571.
        QTest::newRow("a time-out and negative points")
            << QList<Run>{{1, 4}, {2, 4}, {3, 0}, {1, 5}}
            << Figures{37.5, 75.0, 19.245008972987524, 20.0}
            << Figures{50.0, 57.735026918962575, 19.245008972987524, 20.0}
            << Figures{4.0,
                       1.25,
                       1.5,
                       1.707825127659933,
                       -0.7528371991317258,
                       0.342857142857143,
                       22.857142857142857,
                       87.831006565368,
                       1.5000000000000002}
            << QList<int>{2, 1, 1};
        // Full points on both questions give a facility of 100 % and a total of 3, but a single
        // result has no spread, so the figures built on variance stay empty.
        QTest::newRow("one run") << QList<Run>{{1, 4}} << Figures{100.0, none, none, none}
                                 << Figures{100.0, none, none, none}
                                 << Figures{1.0, 3.0, 3.0, none, none, none, none, none, none}
                                 << QList<int>{1, 0, 0};
        // Three totals of 2: each question has an SD of 0, while the SD of the test and what
        // depends on it are expected empty.
        QTest::newRow("equal scores")
            << QList<Run>{{1, 5}, {1, 5}, {1, 5}} << Figures{100.0, 0.0, none, none}
            << Figures{0.0, 0.0, none, none}
            << Figures{3.0, 2.0, 2.0, none, none, none, none, none, none} << QList<int>{0, 3, 0};
    }
    void figuresMatchTheHandWorkedOnes() {
        QFETCH(QList<Run>, runs);
        QFETCH(Figures, first);
        QFETCH(Figures, second);
        QFETCH(Figures, test);
        QFETCH(QList<int>, secondChosen);
        // Declared before the folder, so it is destroyed after it.
        testsupport::TemporaryDataRoot root;
        TestFolder folder(kTest);
        const Bank bank = makeBank(folder);
        recordRuns(bank, runs);

        const ItemAnalysis analysis =
            analysis::analyseFolder(store::testFolder(kTest), std::nullopt);

        // The result that recordRuns adds without answers is counted apart from the others:
        // test.results is 4, not 5, in the first row.
        QCOMPARE(analysis.withoutAnswers, 1);
        QCOMPARE(analysis.questions.size(), std::size_t{2});
        for (const auto& [question, expected] :
             {std::pair(analysis.questions[0], first), std::pair(analysis.questions[1], second)}) {
            // A time-out counts as shown: in the first row question 2 has 4 showings, though a
            // variant was chosen in 3.
            QCOMPARE(question.shown, runs.size());
            compareFigure(question.facility, expected[0], "facility");
            compareFigure(question.sd, expected[1], "SD");
            compareFigure(question.discrimination, expected[2], "discrimination");
            compareFigure(question.efficiency, expected[3], "efficiency");
        }
        // The counts stand in the order of the variants. In the first row two runs chose variant
        // 4, one chose 5 and one ran out of time: 2, 1, 1.
        const auto& chosen = analysis.questions[1];
        QCOMPARE(QList<int>({chosen.chosen[0], chosen.chosen[1], chosen.unanswered}), secondChosen);
        const auto lines = analysis::testFigureLines(analysis.test);
        // The lines must come in the order of the figures in the test column; the label of a line
        // names its figure in a failure.
        for (std::size_t i = 0; i < lines.size(); ++i)
            compareFigure(lines[i].second, test[qsizetype(i)], qPrintable(lines[i].first));
    }

    // The least score leaves the other results out; an empty set computes nothing.
    void leastBallChoosesTheResults() {
        testsupport::TemporaryDataRoot root;
        TestFolder folder(kTest);
        recordRuns(makeBank(folder), {{1, 4}});
        // recordRuns stored 0 for both results. Raising the first to the total of its answers, 3,
        // lets a least score tell them apart.
        execute(u"UPDATE user SET Ball = 3 WHERE ID = 1"_s);
        // The bound is inclusive: 3 keeps the result of 3, while 4 leaves out both, so even
        // withoutAnswers is 0 below.
        QCOMPARE(analysis::analyseFolder(store::testFolder(kTest), 3).test.results, 1);
        const ItemAnalysis none = analysis::analyseFolder(store::testFolder(kTest), 4);
        QCOMPARE(none.test.results, 0);
        QCOMPARE(none.withoutAnswers, 0);
        QVERIFY(!none.test.mean);
    }

    // The command writes CSV as the results export does: a byte-order mark, ";", CR LF and
    // decimal commas, empty cells where a figure cannot be computed; wrong arguments exit 2.
    void commandWritesTheAnalysis() {
        testsupport::TemporaryDataRoot root;
        TestFolder folder(kTest);
        recordRuns(makeBank(folder), {{1, 4}, {2, 4}, {3, 0}, {1, 5}});
        const QString file = root.path() + u"/анализ.csv"_s;
        QProcess command;
        command.start(EKZ_PROGRAM, {u"--export-analysis"_s, store::testFolder(kTest), file});
        QVERIFY(command.waitForFinished(30000));
        QCOMPARE(command.exitCode(), 0);
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray bytes = saved.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QString text = QString::fromUtf8(bytes.mid(3));
        QVERIFY(
            text.startsWith(u"Номер;Код вопроса;Текст;Показан;Лёгкость;СКО;"
                            u"Различение;Эффективность;Вариант 1;Вариант 2;Вариант 3;"
                            u"Время вышло\r\n"_s));
        // Variants 1 to 3 of question 1 were chosen 2, 1 and 1 times, and it had no time-out.
        QVERIFY(text.contains(u"\r\n1;1;Сила;4;37,5;75;19,2450089729875;20;2;1;1;0\r\n"_s));
        // Question 2 has two variants, so its cell for the third is empty rather than 0; the 1
        // after it is the time-out.
        QVERIFY(
            text.contains(u"\r\n2;2;Работа;4;50;57,7350269189626;19,2450089729875;20;2;1;;1"
                          u"\r\n"_s));
        QVERIFY(text.contains(u"\r\nАльфа Кронбаха;22,857142857142"_s));
        QVERIFY(text.contains(u"\r\nбез записи ответов: 1\r\n"_s));

        command.start(EKZ_PROGRAM, {u"--export-analysis"_s, store::testFolder(kTest)});
        QVERIFY(command.waitForFinished(30000));
        QCOMPARE(command.exitCode(), 2);
    }

    // A learner's answers by the texts of the test; a result of before says it has none.
    void answerSheetNamesTheAnswers() {
        testsupport::TemporaryDataRoot root;
        TestFolder folder(kTest);
        recordRuns(makeBank(folder), {{3, 0}});
        store::Table results(store::kResultTable);
        results.SetDatabaseName(store::testFolder(kTest));
        results.open();
        // The sheet is made for the record the table stands on, here the first result, which has
        // answers.
        const analysis::AnswerSheet sheet = analysis::readAnswerSheet(results);
        QCOMPARE(QStringList({sheet.name, sheet.moment}),
                 QStringList({u"Ученик"_s, u"01.05.2026 10:00:00"_s}));
        QVERIFY(sheet.lines);
        QCOMPARE(sheet.lines->size(), std::size_t{2});
        const analysis::AnswerLine& line = sheet.lines->at(0);
        // Ватт was chosen for −1 while the best variant, Ньютон, is worth 2; 7 is the Sec that
        // recordRuns writes to each row.
        QCOMPARE(QStringList({line.question, line.chosen, QString::number(line.ball), line.best,
                              QString::number(*line.bestBall), QString::number(line.sec)}),
                 QStringList({u"Сила"_s, u"Ватт"_s, u"-1"_s, u"Ньютон"_s, u"2"_s, u"7"_s}));
        QCOMPARE(sheet.lines->at(1).chosen, u"время вышло"_s);
        // Moves to the result without Attempt rows. Its lines are an optional without a value,
        // which is not the same as an empty list.
        results.last();
        QVERIFY(!analysis::readAnswerSheet(results).lines);
        QBuffer csv;
        csv.open(QIODevice::WriteOnly);
        QVERIFY(results::writeGridCsv(analysis::answerSheetGrid(analysis::readAnswerSheet(results)),
                                      csv));
        QVERIFY(QString::fromUtf8(csv.data()).contains(u"\r\nответы не записаны\r\n"_s));
    }
};

EKZ_TEST_MAIN(AnalysisTest)
#include "test_analysis.moc"
