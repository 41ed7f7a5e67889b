/*
 * Checks the runner window on its own: which questions it shows and in what order, how it scores,
 * counts down, ends or breaks off a run, and what it records. The tests fill a TestFolder, open it
 * with startRun() without the main menu, and then press answer buttons, call the timer's tick by
 * hand or close the window. Boxes are scripted through the session, so a name must be queued
 * before the step that finishes a run. The outcome is read from tester->run(), from the labels and
 * from the tables in the test's folder.
 */
#include <sqlite3.h>

#include <QFile>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <map>

#include "control.h"
#include "data_controls/data_controls.h"
#include "selection/sele.h"
#include "session.h"
#include "shell/main.h"
#include "store/layout.h"
#include "store/sqlite_file.h"
#include "store/table.h"
#include "testing/ima.h"
#include "testing/ocenk.h"
#include "testing/tes.h"
#include "testing_test.h"

using testsupport::control;

namespace {

// A test whose questions carry the given numbers; question n reads "Вопрос n" and has one
// answer "Ответ n" worth n points.
void addNumberedQuestions(TestFolder& test, const QList<int>& numbers) {
    // The questions are stored in the order given, not sorted, so an ascending walk has to come
    // from the runner. As each answer is worth its question's number, the total also tells which
    // questions were answered: 2 and 5 give 7.
    for (int number : numbers) {
        const QString n = QString::number(number);
        test.addAnswer(test.addQuestion(number, "Вопрос " + n), "Ответ " + n, number);
    }
}

// Whether another program can change the test's questions at once, without waiting for a
// lock of the file.
bool questionsWritableAtOnce(const TestFolder& test) {
    // Uses a plain SQLite connection with no busy timeout, so a lock held by the runner makes the
    // UPDATE fail at once instead of waiting. The statement is what needs the lock; opening alone
    // would not show one. It clears the time limits of all questions, so call it on a test where
    // these do not matter.
    sqlite3* db = nullptr;
    const QByteArray path = QFile::encodeName(store::inTestFolder(test.name(), "Question.db"));
    const bool written = sqlite3_open(path.constData(), &db) == SQLITE_OK &&
                         sqlite3_exec(db, "UPDATE Question SET SecForAnsw = NULL", nullptr, nullptr,
                                      nullptr) == SQLITE_OK;
    // SQLite hands out a connection even when opening fails, so it is closed on both outcomes;
    // closing a null one does nothing.
    sqlite3_close(db);
    return written;
}

}  // namespace

void TestingTest::runnerWalksNumbersWithGaps_data() {
    QTest::addColumn<QList<int>>("numbers");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("maxNumber");

    QTest::newRow("numbers 2 and 5")
        << QList<int>{5, 2} << QStringList{"Вопрос 2", "Вопрос 5"} << 5;
    // Zero and negative numbers are stored but must be neither shown nor counted, so the walk is
    // 1, 3 and the maximum is 3.
    QTest::newRow("numbers 0 and below never shown")
        << QList<int>{-4, 0, 3, 1} << QStringList{"Вопрос 1", "Вопрос 3"} << 3;
    QTest::newRow("one question") << QList<int>{1} << QStringList{"Вопрос 1"} << 1;
    // A runner that tried the numbers one by one would need two thousand million steps here, so it
    // has to jump to the next number in use. The score, 2000000001, still fits an int.
    QTest::newRow("a gap of two thousand million")
        << QList<int>{2000000000, 1} << QStringList{"Вопрос 1", "Вопрос 2000000000"} << 2000000000;
    // This is the largest int, so looking for a next number by adding one in 32 bits would
    // overflow.
    QTest::newRow("the largest number only")
        << QList<int>{2147483647} << QStringList{"Вопрос 2147483647"} << 2147483647;
}

void TestingTest::runnerWalksNumbersWithGaps() {
    QFETCH(QList<int>, numbers);
    QFETCH(QStringList, shown);
    QFETCH(int, maxNumber);
    Session session;
    TestFolder test("Тест");
    addNumberedQuestions(test, numbers);

    startRun(test);
    QCOMPARE(tester->run().MaxNumber, maxNumber);
    QCOMPARE(tester->StatusText(), QString("Баллов набрано 0"));
    QStringList seen;
    int score = 0;
    for (int step = 0; step < shown.size(); ++step) {
        seen << questionText();
        // "Вопрос " has seven characters. mid(6) keeps the space and the number, making "Ответ 5"
        // from "Вопрос 5", while mid(7) below takes the number alone as the points.
        QCOMPARE(offeredAnswers(), QStringList{"Ответ" + questionText().mid(6)});
        score += questionText().mid(7).toInt();
        // The name box appears after the last answer, so the reply is queued just before it.
        if (step == shown.size() - 1) session.dialogs.willInput("Ира");
        // click() presses the button without mouse events, so there is no need to wait until the
        // question is drawn.
        answerButton(1)->click();
        // After the last answer the closing boxes are left in place for the check below the loop;
        // before it no box may appear.
        if (step < shown.size() - 1) {
            QVERIFY(session.dialogs.takeBoxes().empty());
            QCOMPARE(tester->StatusText(), "Баллов набрано " + QString::number(score));
        }
    }

    QCOMPARE(seen, shown);
    QCOMPARE(lines(session.dialogs.takeBoxes()), lines(finishBoxes(score)));
    QVERIFY(!tester->isVisible());
    QCOMPARE(tester->run().ResultBall, score);
}

// The draw of a question reads under one lock of the questions' file, which it gives back:
// between two questions the test can be changed by another program.
void TestingTest::runnerLeavesQuestionsWritableBetweenQuestions() {
    Session session;
    TestFolder test("Тест");
    // Two questions share number 3, so the second step has to draw between them as well as jump
    // over 2.
    addNumberedQuestions(test, {1, 3, 3});
    startRun(test);
    // The first question has already been drawn and is on screen, so a read left open by that draw
    // would show up here.
    QVERIFY(questionsWritableAtOnce(test));
    answerButton(1)->click();
    QCOMPARE(tester->run().QuestionNo, 3);
    QVERIFY(questionsWritableAtOnce(test));
}

void TestingTest::runnerDrawsEvenlyAmongSharedNumber() {
    Session session;
    TestFolder test("Тест");
    for (const char* text : {"Первый", "Второй", "Третий"})
        test.addAnswer(test.addQuestion(4, text), "Ответ", 1);
    // A fixed seed makes the counts the same from run to run, so the limits below cannot fail by
    // chance now and then.
    RandomGenerator().seed(20240601);
    startRun(test);
    QCOMPARE(tester->run().QuestionNo, 4);

    constexpr int kDraws = 600;
    std::map<QString, int> drawn;
    for (int draw = 0; draw < kDraws; ++draw) {
        // Put back to 4 before each draw, so that all of them choose among the same three
        // questions.
        tester->run().QuestionNo = 4;
        tester->ShowQuestion();
        ++drawn[questionText()];
    }

    // All three texts must turn up, and nothing besides them.
    QCOMPARE(drawn.size(), std::size_t{3});
    for (const auto& [text, times] : drawn) {
        // An even draw gives about 200 of 600 to each text, and 141 to 259 are accepted. The
        // standard deviation is about 11.5, so the margin of 60 is more than five of them.
        QVERIFY2(times > kDraws / 3 - 60 && times < kDraws / 3 + 60,
                 qPrintable(text + ": " + QString::number(times)));
    }
}

void TestingTest::runnerInterruptedRecordsNothing_data() {
    QTest::addColumn<int>("answered");
    QTest::newRow("closed on the first question") << 0;
    QTest::newRow("closed before the last question") << 1;
}

void TestingTest::runnerInterruptedRecordsNothing() {
    QFETCH(int, answered);
    Session session;
    TestFolder test("Тест");
    // A band that would take any score reached here, so that the lack of a record cannot come from
    // the lack of a grade.
    test.addBand(1000, "Все");
    addNumberedQuestions(test, {1, 2, 3});
    startRun(test);
    for (int step = 0; step < answered; ++step) answerButton(1)->click();

    // With three questions and at most one answered, a later question always remains. Closing
    // therefore breaks the run off, unlike closing on the last question, which finishes it.
    tester->close();

    QCOMPARE(lines(session.dialogs.takeBoxes()), lines({messageBox("Тест прерван.")}));
    QVERIFY(!tester->isVisible());
    QVERIFY(Form1->isVisible());
    QVERIFY(!rezult->isVisible());
    // Both tables must be closed after the break, not just hidden with the window.
    QVERIFY(!tester->Table1->isActive());
    QVERIFY(!tester->Table2->isActive());
    QVERIFY(test.results().empty());
}

void TestingTest::runnerOffersAtMostEightAnswers() {
    Session session;
    TestFolder test("Тест");
    const int many = test.addQuestion(1, "Много");
    const int few = test.addQuestion(2, "Мало");
    // Variants of the two questions interleaved: each question sees only its own.
    for (int k = 1; k <= 11; ++k) {
        test.addAnswer(many, QString("М%1").arg(k), k);
        // Only k = 4 and k = 8 add to the second question: "Н1" worth 40 and "Н2" worth 80.
        if (k % 4 == 0) test.addAnswer(few, QString("Н%1").arg(k / 4), 10 * k);
    }

    startRun(test);
    QCOMPARE(offeredAnswers(), (QStringList{"М1", "М2", "М3", "М4", "М5", "М6", "М7", "М8"}));
    // The last slot belongs to "М8", worth 8 points; the variants from "М9" on have no button.
    answerButton(8)->click();
    QCOMPARE(tester->StatusText(), QString("Баллов набрано 8"));
    QCOMPARE(offeredAnswers(), (QStringList{"Н1", "Н2"}));
    // Slot 3 was in use for the question before and must not stay on screen with its old variant.
    QVERIFY(answerButton(3)->isHidden());
    session.dialogs.willInput("Ира");
    answerButton(2)->click();

    // 8 for "М8" and 80 for "Н2" make 88.
    QCOMPARE(lines(session.dialogs.takeBoxes()), lines(finishBoxes(88)));
}

void TestingTest::runnerCountsDown() {
    Session session;
    TestFolder test("Тест");
    test.addAnswer(test.addQuestion(1, "С отсчётом", 5), "Ответ", 7);
    test.addAnswer(test.addQuestion(2, "Без отсчёта"), "Ответ", 1);
    startRun(test);
    QVERIFY(control<QTimer>(tester, "Timer1")->isActive());
    QCOMPARE(control<QTimer>(tester, "Timer1")->interval(), 1000);
    // Until the first tick the counter is empty: a run starts with nothing of the last one.
    QCOMPARE(control<QLabel>(tester, "Counter")->text(), QString());

    QStringList counted;
    // The ticks are called by hand, so five seconds of the limit pass without waiting.
    for (int tick = 0; tick < 5; ++tick) {
        tester->Timer1Timer();
        counted << control<QLabel>(tester, "Counter")->text();
    }
    QCOMPARE(counted, (QStringList{"Времени осталось 4", "Времени осталось 3", "Времени осталось 2",
                                   "Времени осталось 1", "Времени осталось 0"}));
    // Reaching 0 is not yet a time-out: a limit of 5 gives five counted ticks, and the sixth ends
    // the question.
    QVERIFY(session.dialogs.takeBoxes().empty());

    tester->Timer1Timer();

    QCOMPARE(lines(session.dialogs.takeBoxes()), lines({messageBox("Время вышло")}));
    QCOMPARE(questionText(), QString("Без отсчёта"));
    // The answer worth 7 was never chosen, so the time-out adds nothing.
    QCOMPARE(tester->run().TotalBall, 0);
    QCOMPARE(tester->StatusText(), QString("Баллов набрано 0"));
    // The next question has no limit, so the countdown must stop and its label be cleared instead
    // of staying at 0.
    QVERIFY(!control<QTimer>(tester, "Timer1")->isActive());
    QCOMPARE(control<QLabel>(tester, "Counter")->text(), QString());
}

void TestingTest::runnerTimerFollowsLimit_data() {
    QTest::addColumn<QVariant>("limit");
    QTest::addColumn<bool>("counting");
    QTest::newRow("empty limit") << QVariant() << false;
    QTest::newRow("zero") << QVariant(0) << false;
    // A negative limit differs from zero: zero means no countdown, while -3 starts the timer and
    // ends the question at its first tick.
    QTest::newRow("negative: the first tick times out") << QVariant(-3) << true;
    QTest::newRow("one second on the last question") << QVariant(1) << true;
}

void TestingTest::runnerTimerFollowsLimit() {
    QFETCH(QVariant, limit);
    QFETCH(bool, counting);
    Session session;
    TestFolder test("Тест");
    // An invalid QVariant in the data row stands for a question stored without a limit, which is
    // not the same input as a stored 0.
    const std::optional<int> seconds =
        limit.isValid() ? std::optional<int>(limit.toInt()) : std::nullopt;
    test.addAnswer(test.addQuestion(1, "Вопрос", seconds), "Ответ", 4);
    startRun(test);

    QCOMPARE(control<QTimer>(tester, "Timer1")->isActive(), counting);
    if (!counting) {
        QCOMPARE(control<QLabel>(tester, "Counter")->text(), QString());
        return;
    }
    // A limit of 1 takes one tick to reach 0 and times out on the next; a limit of -3 allows no
    // tick before the time-out.
    const int ticksBeforeTimeOut = std::max(limit.toInt(), 0);
    for (int tick = 0; tick < ticksBeforeTimeOut; ++tick) tester->Timer1Timer();
    QVERIFY(session.dialogs.takeBoxes().empty());
    session.dialogs.willInput("Ира");

    tester->Timer1Timer();

    // A time-out on the last question finishes the run, with nothing for that question.
    Boxes expected{messageBox("Время вышло")};
    // The time-out message comes first and the usual closing boxes follow it.
    for (const ScriptedDialogs::Box& box : finishBoxes(0)) expected.push_back(box);
    QCOMPARE(lines(session.dialogs.takeBoxes()), lines(expected));
    QVERIFY(!tester->isVisible());
    QVERIFY(!control<QTimer>(tester, "Timer1")->isActive());
}

void TestingTest::runnerFinishesOnLastQuestion_data() {
    QTest::addColumn<bool>("timeOut");
    QTest::newRow("closed on the last question") << false;
    QTest::newRow("time-out on the last question") << true;
}

void TestingTest::runnerFinishesOnLastQuestion() {
    QFETCH(bool, timeOut);
    Session session;
    TestFolder test("Тест");
    test.addBand(20, "Хорошо");
    // The 12 points of the first answer fall under the band of 20. The 100 of the last question
    // would show at once if it were counted without being answered.
    test.addAnswer(test.addQuestion(1, "Первый"), "Ответ", 12);
    test.addAnswer(test.addQuestion(2, "Последний", 1), "Ответ", 100);
    startRun(test);
    answerButton(1)->click();
    session.dialogs.willInput("Ира");

    Boxes expected;
    if (timeOut) {
        // The limit is 1, so the first tick brings the count to 0 and the second is the time-out.
        tester->Timer1Timer();
        tester->Timer1Timer();
        expected.push_back(messageBox("Время вышло"));
    } else {
        // Closing on the last question counts as finishing: the name is asked for and the result
        // recorded, with no points for the open question.
        tester->close();
    }

    // Written out in full here, so the exact wording is checked, with no space before the number.
    expected.push_back(messageBox("Тест окончен. Баллов набрано12"));
    expected.push_back(nameBox());
    QCOMPARE(lines(session.dialogs.takeBoxes()), lines(expected));
    QCOMPARE(tester->run().UserName, QString("Ира"));
    QCOMPARE(tester->run().ResultBall, 12);
    QVERIFY(!tester->isVisible());
    QVERIFY(!control<QTimer>(tester, "Timer1")->isActive());
    QVERIFY(rezult->isVisible());
    QCOMPARE(control<QLabel>(rezult, "Ball")->text(), QString("12"));
    QCOMPARE(test.results().size(), std::size_t{1});
    QCOMPARE(test.results().front().ball, 12);
}

namespace {

// Rows of a query on a file of the test, each row's columns joined by "|".
QStringList rowsOf(const TestFolder& test, const QString& file, const QString& sql) {
    store::sqlite::Connection db(store::inTestFolder(test.name(), file),
                                 store::sqlite::Connection::Mode::Existing);
    QStringList rows;
    auto query = db.query(sql);
    while (query.next()) {
        QStringList row;
        // Reads seven columns from every row, so a query passed in has to deliver seven.
        for (int column = 0; column < 7; ++column) row << query.value(column).toString();
        rows << row.join(u'|');
    }
    return rows;
}

}  // namespace

// Every question shown goes into the record with the result: the answer chosen and its points,
// a time-out and the last question left unanswered without an answer, and the seconds.
void TestingTest::runnerRecordsEveryAnswer() {
    Session session;
    TestFolder test("Тест");
    test.addBand(20, "Хорошо");
    const int first = test.addQuestion(1, "Первый");
    test.addAnswer(first, "Нет", 0);
    test.addAnswer(first, "Да", 3);
    const int second = test.addQuestion(2, "Второй", 1);
    test.addAnswer(second, "Ответ", 100);
    // Number 4 follows 2, so that the position in the run (3) and the question's number (4) differ
    // in the record.
    const int last = test.addQuestion(4, "Последний");
    test.addAnswer(last, "Ответ", 100);
    startRun(test);
    // Lets a little over a second of real time pass, so that the record shows 1 second for this
    // question. It has no limit, so waiting cannot end it.
    QTest::qWait(1100);
    answerButton(2)->click();
    // Two ticks by hand use up the limit of 1 with almost no real time passing. The record is
    // expected to say 0 seconds, so its seconds do not come from counting ticks.
    tester->Timer1Timer();
    tester->Timer1Timer();
    session.dialogs.willInput("Ира");
    tester->close();
    // The time-out message, the final score and the name box.
    QCOMPARE(session.dialogs.takeBoxes().size(), std::size_t{3});

    // The zeros fill the row up to the seven columns that rowsOf() reads, and section() then keeps
    // the first field, the answer's Aid.
    const QString aid =
        rowsOf(test, "Answer.db", "SELECT Aid, 0, 0, 0, 0, 0, 0 FROM answer WHERE Text = 'Да'")
            .value(0)
            .section(u'|', 0, 0);
    // quote() writes a missing Aid as the word NULL, which keeps it apart from an empty text. The
    // join has no condition, so a second row in user would double the lines; the first column
    // shows that the attempt carries the ID of its result.
    QCOMPARE(rowsOf(test, "user.db",
                    "SELECT a.ID = u.ID, Seq, Number, Qid, quote(Aid), a.Ball, Sec FROM Attempt a, "
                    "user u ORDER BY Seq"),
             QStringList({QString("1|1|1|%1|%2|3|1").arg(first).arg(aid),
                          QString("1|2|2|%1|NULL|0|0").arg(second),
                          QString("1|3|4|%1|NULL|0|0").arg(last)}));
}

void TestingTest::runnerScoresNegativeValues() {
    Session session;
    TestFolder test("Тест");
    const int first = test.addQuestion(1, "Первый");
    test.addAnswer(first, "Плохо", -2);
    test.addAnswer(first, "Пусто", std::nullopt);
    test.addAnswer(test.addQuestion(2, "Второй"), "Совсем плохо", -5);
    startRun(test);

    // The total may fall below zero: -2 here, and -7 after the next answer, recorded as it is and
    // not raised to 0.
    answerButton(1)->click();
    QCOMPARE(tester->StatusText(), QString("Баллов набрано -2"));
    session.dialogs.willInput("Ира");
    answerButton(1)->click();

    QCOMPARE(lines(session.dialogs.takeBoxes()), lines(finishBoxes(-7)));
    QCOMPARE(tester->run().ResultBall, -7);
}

void TestingTest::runnerShowsPictureButtonOnlyWithPicture() {
    Session session;
    TestFolder test("Тест");
    test.addAnswer(test.addQuestion(1, "С картинкой", std::nullopt, storedPicture(30, 20)), "Да",
                   1);
    test.addAnswer(test.addQuestion(2, "Без картинки"), "Да", 1);
    startRun(test);
    QVERIFY(!control<QPushButton>(tester, "ImaButton")->isHidden());
    QCOMPARE(control<QPushButton>(tester, "ImaButton")->text(),
             QString("Показать картинку к вопросу"));

    // Moves on to a question without a picture, where the button shown a moment ago has to
    // disappear.
    answerButton(1)->click();

    QVERIFY(control<QPushButton>(tester, "ImaButton")->isHidden());
}

void TestingTest::runnerNameBoxComesBackUntilNamed() {
    Session session;
    TestFolder test("Тест");
    addNumberedQuestions(test, {1});
    startRun(test);
    // Cancel, an empty name and a blank one all bring the box back.
    session.dialogs.willInput(std::nullopt);
    session.dialogs.willInput("");
    session.dialogs.willInput("   ");
    session.dialogs.willInput("Иван Петров");

    // All four name boxes open within this one click, taking the replies in the order they were
    // queued.
    answerButton(1)->click();

    Boxes expected = finishBoxes(1);
    // finishBoxes() already holds one name box; the three refused replies add three more, four in
    // all.
    for (int again = 0; again < 3; ++again) expected.push_back(nameBox());
    QCOMPARE(lines(session.dialogs.takeBoxes()), lines(expected));
    QCOMPARE(tester->run().UserName, QString("Иван Петров"));
    QCOMPARE(test.results().front().name, QString("Иван Петров"));
}

void TestingTest::runnerSecondRunStartsAfresh_data() {
    QTest::addColumn<bool>("finishFirst");
    QTest::addColumn<QString>("second");
    QTest::newRow("after an interrupted run") << false << "Первый";
    QTest::newRow("after a finished run") << true << "Первый";
    QTest::newRow("on another test") << false << "Второй";
}

void TestingTest::runnerSecondRunStartsAfresh() {
    QFETCH(bool, finishFirst);
    QFETCH(QString, second);
    Session session;
    TestFolder first("Первый");
    addNumberedQuestions(first, {1, 2, 3});
    TestFolder other("Второй");
    // Four questions against three, so that MaxNumber tells which test the second run has read.
    addNumberedQuestions(other, {1, 2, 3, 4});
    startRun(first);
    answerButton(1)->click();
    if (finishFirst) {
        // Answers the second question; the name is then queued before the third, which ends the
        // run.
        answerButton(1)->click();
        session.dialogs.willInput("Ира");
        answerButton(1)->click();
    } else {
        // The question view is left filtered to number 2.
        tester->close();
    }
    // Drops the boxes of the first run, which are not what is tested here.
    session.dialogs.takeBoxes();

    startRun(second == first.name() ? first : other);

    // The first run had scored at least 1 point and moved past question 1, so anything carried
    // over would show in these values.
    QCOMPARE(tester->run().TotalBall, 0);
    QCOMPARE(tester->StatusText(), QString("Баллов набрано 0"));
    QCOMPARE(tester->run().QuestionNo, 1);
    QCOMPARE(tester->run().MaxNumber, second == first.name() ? 3 : 4);
    QCOMPARE(questionText(), QString("Вопрос 1"));
}

void TestingTest::pictureWindowFollowsQuestion() {
    Session session;
    TestFolder test("Тест");
    test.addAnswer(test.addQuestion(1, "С картинкой", std::nullopt, storedPicture(30, 20)), "Да",
                   1);
    test.addAnswer(test.addQuestion(2, "Без картинки"), "Да", 1);
    startRun(test);

    control<QPushButton>(tester, "ImaButton")->click();
    QVERIFY(FImage->isVisible());
    QCOMPARE(control<store::DBImage>(FImage, "DBImage1")->picture().size(), QSize(30, 20));
    // The picture window stays open while the question changes, and it must be emptied so that it
    // does not show the picture of the question before.
    answerButton(1)->click();
    QVERIFY(control<store::DBImage>(FImage, "DBImage1")->picture().isNull());
    session.dialogs.willInput("Ира");
    answerButton(1)->click();

    session.dialogs.takeBoxes();
    QVERIFY(!tester->isVisible());
    // Ending the run hides the runner but leaves the picture window open.
    QVERIFY(FImage->isVisible());
}
