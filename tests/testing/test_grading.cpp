/*
 * Checks how a finished run is graded and recorded, and what the learner sees when either step
 * fails. Some tests hand a made-up TestRun straight to the result window; others play a run
 * through the runner, so that the score and name boxes and the return to the main menu are covered
 * too. ChooseGrade looks up the band and leaves its table open for the memo, while GradeRun also
 * stores the result and shows the window. Each test makes its Session before its test folder,
 * which goes into the current data root.
 */
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include "control.h"
#include "data_controls/data_controls.h"
#include "platform/guarded.h"
#include "platform_core/error.h"
#include "selection/sele.h"
#include "session.h"
#include "shell/main.h"
#include "store/layout.h"
#include "store/table.h"
#include "testing/Teo.h"
#include "testing/ocenk.h"
#include "testing/tes.h"
#include "testing_test.h"

using testsupport::control;

namespace {

// The bound is part of the text, so the memo alone tells which band was chosen.
QString bandText(int bound) { return "Граница " + QString::number(bound); }

// A finished run of the test as the runner hands it to grading.
TestRun finishedRun(const TestFolder& test, const QString& name, int score) {
    TestRun run;
    run.TestName = test.name();
    run.UserName = name;
    run.ResultBall = score;
    return run;
}

TestFolder testWithBands(const QList<int>& bounds) {
    TestFolder test("Тест");
    for (int bound : bounds) test.addBand(bound, bandText(bound));
    return test;
}

}  // namespace

void TestingTest::gradeChoosesSmallestBoundNotBelowScore_data() {
    QTest::addColumn<QList<int>>("bounds");
    QTest::addColumn<int>("score");
    QTest::addColumn<QVariant>("band");

    // Out of order on purpose: for a score of 7 the first bound that is high enough is 20, yet the
    // smallest such bound, 10, must win.
    const QList<int> bands{20, 5, 10};
    QTest::newRow("7 in 10") << bands << 7 << QVariant(10);
    QTest::newRow("10 in 10") << bands << 10 << QVariant(10);
    QTest::newRow("5 in 5") << bands << 5 << QVariant(5);
    QTest::newRow("-3 in 5") << bands << -3 << QVariant(5);
    // An invalid QVariant stands for "no band": the score lies above the highest bound.
    QTest::newRow("21 in none") << bands << 21 << QVariant();
    QTest::newRow("no bands") << QList<int>{} << 0 << QVariant();
    QTest::newRow("bound 100000") << QList<int>{100, 100000} << 50000 << QVariant(100000);
    QTest::newRow("bound above 100000") << QList<int>{2000000} << 100001 << QVariant(2000000);
    // -10 is below -7, so -5 is the smallest bound that still holds the score.
    QTest::newRow("negative bounds") << QList<int>{-10, -5} << -7 << QVariant(-5);
}

void TestingTest::gradeChoosesSmallestBoundNotBelowScore() {
    QFETCH(QList<int>, bounds);
    QFETCH(int, score);
    QFETCH(QVariant, band);
    Session session;
    const TestFolder test = testWithBands(bounds);

    QCOMPARE(rezult->ChooseGrade(score, test.name()), band.isValid());

    QCOMPARE(control<QLabel>(rezult, "Ball")->text(), QString::number(score));
    QCOMPARE(rezult->ocenk->isActive(), band.isValid());
    // Choosing a grade records nothing, so the table for new results stays closed.
    QVERIFY(!rezult->Insert->isActive());
    if (band.isValid()) {
        QCOMPARE(rezult->ocenk->fieldByName("Ball").asInteger(), band.toInt());
        QCOMPARE(control<store::DBMemo>(rezult, "DBMemo1")->toPlainText(), bandText(band.toInt()));
    }
}

void TestingTest::gradeRecordsResult() {
    Session session;
    TestFolder test = testWithBands({10});
    // With the nine letters added below, the name has 50 characters and the record keeps the first
    // 40.
    QString name = "Константин Константинопольский-Кондратьев";  // 41 characters
    name += "ABCDEFGHI";
    QCOMPARE(name.size(), 50);
    // A stored time without its milliseconds can lie up to 999 ms before the real moment, so the
    // lower limit is moved back by as much.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-999);

    rezult->GradeRun(finishedRun(test, name, 7));
    rezult->Show();  // already shown: no second record

    const QDateTime after = QDateTime::currentDateTime();
    const auto results = test.results();
    QCOMPARE(results.size(), std::size_t{1});
    QCOMPARE(results.front().name, name.left(40));
    QCOMPARE(results.front().ball, 7);
    QVERIFY2(results.front().time >= before && results.front().time <= after,
             qPrintable(results.front().time.toString(Qt::ISODate)));
    QVERIFY(!rezult->Insert->isActive());
    QVERIFY(rezult->ocenk->isActive());
    QVERIFY(rezult->isVisible());
    QCOMPARE(control<store::DBMemo>(rezult, "DBMemo1")->toPlainText(), bandText(10));
    QVERIFY(session.dialogs.takeBoxes().empty());
}

// A finished run whose score fits no band keeps the result and shows the score with no text;
// a later run of another test is graded as usual.
void TestingTest::gradeRecordsScoreOutsideEveryBand() {
    Session session;
    TestFolder low("Низкий");
    low.addBand(5, "Мало");
    // One answer worth 21 points ends the run with a score above the only bound, 5; the other
    // test's bound of 50 holds the same score.
    low.addAnswer(low.addQuestion(1, "Вопрос"), "Ответ", 21);
    TestFolder other("Другой");
    other.addBand(50, "Хватит");
    other.addAnswer(other.addQuestion(1, "Вопрос"), "Ответ", 21);
    TestName = low.name();
    Test->Show();
    Test->rightClick();
    // The name has to be waiting before the click, because the click ends the run and opens the
    // name box before it returns.
    session.dialogs.willInput("Ира");

    answerButton(1)->click();

    QCOMPARE(lines(session.dialogs.takeBoxes()), lines(finishBoxes(21)));
    QVERIFY(rezult->isVisible());
    QCOMPARE(control<QLabel>(rezult, "Ball")->text(), QString("21"));
    QCOMPARE(control<store::DBMemo>(rezult, "DBMemo1")->toPlainText(), QString());
    QVERIFY(!rezult->ocenk->isActive());
    // The main menu is already back beside the score window here; after a graded run it is not
    // shown until that window closes, as gradeClosesToMainMenu checks.
    QVERIFY(Form1->isVisible());
    QCOMPARE(low.results().size(), std::size_t{1});
    QCOMPARE(low.results().front().name, QString("Ира"));
    QCOMPARE(low.results().front().ball, 21);

    startRun(other);
    session.dialogs.willInput("Оля");
    answerButton(1)->click();

    QCOMPARE(lines(session.dialogs.takeBoxes()), lines(finishBoxes(21)));
    QVERIFY(rezult->isVisible());
    QCOMPARE(control<store::DBMemo>(rezult, "DBMemo1")->toPlainText(), QString("Хватит"));
    QCOMPARE(other.results().size(), std::size_t{1});
    QCOMPARE(other.results().front().name, QString("Оля"));
    // The second run must not add a record to the first test.
    QCOMPARE(low.results().size(), std::size_t{1});
}

// The name is cut once, to whole characters: a character beyond the 16 bits of one code unit
// counts as one and is never halved.
void TestingTest::gradeRecordsNameOfWideCharacters() {
    Session session;
    TestFolder test = testWithBands({10});
    const QString emoji = QStringLiteral("\U0001F600");
    // 46 characters in 91 code units. The single "a" shifts the pairs, so a cut at 40 code units
    // would keep 19 emoji and half of the next; a cut at 40 characters keeps "a" and 39 emoji.
    rezult->GradeRun(finishedRun(test, "a" + emoji.repeated(45), 7));

    QCOMPARE(test.results().front().name, "a" + emoji.repeated(39));
}

// A record the table refuses shows nothing and leaves no table open; the next one goes in.
void TestingTest::gradeRejectedRecordLeavesTableUsable() {
    Session session;
    TestFolder test = testWithBands({10});
    QString error;
    try {
        // GradeRun is called directly, so the refusal of the empty name reaches the test as an
        // exception. If nothing were thrown, error would stay empty and the comparison below would
        // fail.
        rezult->GradeRun(finishedRun(test, QString(), 3));
    } catch (const platform::Error& refused) {
        error = refused.text();
    }

    QCOMPARE(error, QString("Field 'Name' must have a value"));
    QVERIFY(!rezult->isVisible());
    QVERIFY(!rezult->Insert->isActive());
    QVERIFY(!rezult->ocenk->isActive());
    QVERIFY(test.results().empty());

    rezult->GradeRun(finishedRun(test, "Оля", 3));

    QCOMPARE(test.results().size(), std::size_t{1});
    QCOMPARE(test.results().front().name, QString("Оля"));
}

// A grade table of another program is one failure: one box, and no band shown from it.
void TestingTest::gradeTableOfAnotherProgramFailsOnce() {
    Session session;
    TestFolder test = testWithBands({10});
    test.remakeTable(store::kGradeTable, TestFolder::foreignFields());

    // Run through dispatch, the failure comes back as false and one error box instead of an
    // exception.
    QVERIFY(!platform::dispatch([&test] { rezult->ChooseGrade(5, test.name()); }));

    const Boxes boxes = session.dialogs.takeBoxes();
    QCOMPARE(boxes.size(), std::size_t{1});
    QCOMPARE(boxes.front().kind, ScriptedDialogs::Kind::Error);
    QVERIFY(!rezult->ocenk->isActive());
    QCOMPARE(control<store::DBMemo>(rezult, "DBMemo1")->toPlainText(), QString());
}

// A finished run is over: when its result cannot be graded or recorded the learner is told it
// was not saved, the runner closes to the main menu, and no answer adds to the score again.
void TestingTest::gradeFailureSaysResultNotSaved_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("remove");
    QTest::newRow("damaged Verify.db") << "Verify.db" << false;
    QTest::newRow("damaged user.db") << "user.db" << false;
    QTest::newRow("missing user.db") << "user.db" << true;
}

void TestingTest::gradeFailureSaysResultNotSaved() {
    QFETCH(QString, file);
    QFETCH(bool, remove);
    Session session;
    TestFolder test = testWithBands({10});
    test.addAnswer(test.addQuestion(1, "Первый"), "Да", 2);
    test.addAnswer(test.addQuestion(2, "Второй"), "Да", 2);
    const QString path = store::inTestFolder(test.name(), file);
    // 4096 bytes of 'x' lack the header of an SQLite file, so the damaged table is there but is no
    // database; the other case has no file at all.
    if (remove)
        QVERIFY(QFile::remove(path));
    else
        session.root.writeFile(test.name() + "/" + file, QByteArray(4096, 'x'));
    startRun(test);
    answerButton(1)->click();
    session.dialogs.willInput("Ира");

    answerButton(1)->click();

    const Boxes boxes = session.dialogs.takeBoxes();
    // The score and name boxes come first even when the grade table is the damaged one: 2 + 2 = 4
    // points are announced before the failure.
    QCOMPARE(boxes.size(), std::size_t{3});
    QCOMPARE(lines({boxes[0], boxes[1]}), lines(finishBoxes(4)));
    QCOMPARE(boxes[2].kind, ScriptedDialogs::Kind::Error);
    QVERIFY2(boxes[2].text.startsWith("Результат не сохранён: ") &&
                 boxes[2].text.contains(file, Qt::CaseInsensitive),
             qPrintable(boxes[2].text));
    QVERIFY(!tester->isVisible());
    QVERIFY(!rezult->isVisible());
    QVERIFY(Form1->isVisible());
    QVERIFY(!rezult->ocenk->isActive());
    QVERIFY(!rezult->Insert->isActive());

    // The run is over although its result was lost: another click must not raise the total from 4
    // to 6, and closing the runner must not report an interrupted run.
    answerButton(1)->click();
    tester->close();
    QVERIFY(session.dialogs.takeBoxes().empty());
    QCOMPARE(tester->run().TotalBall, 4);
    // Results can be read back only where user.db was left whole. There, a failed grading must
    // leave no record behind.
    if (!remove && file == "Verify.db") QVERIFY(test.results().empty());
}

void TestingTest::gradeClosesToMainMenu_data() {
    QTest::addColumn<bool>("byButton");
    QTest::newRow("Закрыть") << true;
    QTest::newRow("close box") << false;
}

void TestingTest::gradeClosesToMainMenu() {
    QFETCH(bool, byButton);
    Session session;
    const TestFolder test = testWithBands({10});
    rezult->GradeRun(finishedRun(test, "Ира", 1));
    QVERIFY(!Form1->isVisible());

    // The button and the window's own close must end the same way: grade table closed, main menu
    // shown.
    if (byButton) {
        QCOMPARE(control<QPushButton>(rezult, "SpeedButton1")->text(), QString("Закрыть"));
        QTest::mouseClick(control<QPushButton>(rezult, "SpeedButton1"), Qt::LeftButton);
    } else {
        rezult->close();
    }

    QVERIFY(!rezult->isVisible());
    QVERIFY(!rezult->ocenk->isActive());
    QVERIFY(Form1->isVisible());
}
