/*
 * Plays a learner's way through the windows with mouse clicks: the main menu, the list of tests,
 * the window of the chosen test, the runner and the result window. Each test builds a Session
 * first, writes the menu picture and its test folders into the session's root, and then clicks
 * through the global forms. Dialogs are scripted: the learner's name has to be queued before the
 * click that ends the run, and the boxes shown are collected afterwards and compared as a list.
 * What was recorded is then read back from the test folder.
 */
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>

#include "control.h"
#include "data_controls/data_controls.h"
#include "selection/sele.h"
#include "session.h"
#include "shell/main.h"
#include "store/layout.h"
#include "store/schema.h"
#include "test_main.h"
#include "testing/Teo.h"
#include "testing/ocenk.h"
#include "testing/tes.h"
#include "testing_test.h"

using testsupport::control;

namespace {

void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

// Has to run while the session's root can still be written, so the tests call it straight after
// creating the Session.
void writeMenuPicture(const Session& session) {
    QImage menu(320, 240, QImage::Format_RGB32);
    menu.fill(Qt::darkBlue);
    menu.save(session.root.file("menu.jpg"), "JPG");
}

// Clicks the first visible answer with this caption, so of two equal captions the lower slot wins.
// The wait for drawing comes first because the runner ignores a mouse click made before the
// question was drawn. A missing caption marks the test as failed, but QFAIL returns from this
// helper alone and the caller's next lines still run.
void clickAnswer(const QString& caption) {
    letDraw();
    for (int slot = 1; slot <= kAnswerSlots; ++slot) {
        if (!answerButton(slot)->isHidden() && answerButton(slot)->text() == caption) {
            click(answerButton(slot));
            return;
        }
    }
    QFAIL(qPrintable("no answer button " + caption));
}

// From the main menu's zone to the window of the test that the zone's activity opens.
void chooseTest(platform::Shape* zone, const QString& test) {
    Form1->Show();
    click(control<platform::Image>(Form1, "Image1"));
    QTest::mouseClick(zone, Qt::LeftButton);
    // value(0) gives null instead of reading past an empty list when no test has this exact name,
    // and the check below then stops the helper before the item is used.
    QListWidgetItem* item =
        control<QListWidget>(promt, "Listtest")->findItems(test, Qt::MatchExactly).value(0);
    QVERIFY(item);
    // The click goes to the viewport because visualItemRect() is given in viewport coordinates,
    // not in those of the list widget.
    QTest::mouseClick(control<QListWidget>(promt, "Listtest")->viewport(), Qt::LeftButton, {},
                      control<QListWidget>(promt, "Listtest")->visualItemRect(item).center());
    click(control<QToolButton>(promt, "SpeedButton1"));
}

}  // namespace

// The main menu stays usable beneath the runner: choosing another test there meanwhile does
// not move the run, which is graded with the bands of its own test and recorded there.
void TestingTest::runKeepsToTheTestItStartedOn_data() {
    QTest::addColumn<int>("mode");
    // The number is a 1-based position in the zones array of the test, so the rows and that array
    // must keep the same order.
    QTest::newRow("testing") << 1;
    QTest::newRow("editing") << 2;
    QTest::newRow("results") << 3;
}

void TestingTest::runKeepsToTheTestItStartedOn() {
    QFETCH(int, mode);
    Session session;
    writeMenuPicture(session);
    // The answers give 3 + 4 = 7 points. The band of this test goes up to 10 and that of the other
    // up to 7, so both would take the score: only the caption tells whose bands were used.
    TestFolder first("Первый");
    first.addAnswer(first.addQuestion(1, "Первый вопрос"), "Да", 3);
    first.addAnswer(first.addQuestion(2, "Второй вопрос"), "Да", 4);
    first.addBand(10, "Своя оценка");
    TestFolder other("Другой");
    other.addAnswer(other.addQuestion(1, "Чужой вопрос"), "Нет", 1);
    other.addBand(7, "Чужая оценка");
    for (const TestFolder* test : {&first, &other})
        session.root.writeFile(test->name() + "/c.rtf", "Описание");
    chooseTest(control<platform::Shape>(Form1, "Test"), first.name());
    // This click leaves the window of the test and starts the run, and the answer after it is
    // worth 3 points.
    click(control<platform::Image>(Test, "right"));
    clickAnswer("Да");

    platform::Shape* zones[] = {control<platform::Shape>(Form1, "Test"),
                                control<platform::Shape>(Form1, "Options"),
                                control<platform::Shape>(Form1, "re")};
    // The choice is made in the middle of the run, after the first of two answers.
    chooseTest(zones[mode - 1], other.name());
    // Shows that the second choice really took effect. Without it the checks below would also pass
    // if the clicks had changed nothing.
    QCOMPARE(TestName, other.name());
    if (mode == 1)
        click(control<platform::Image>(Test, "right"));  // brings the run on screen to the front
    // The last answer opens the name box within its own click, so the reply has to be waiting
    // already.
    session.dialogs.willInput("Анна");
    clickAnswer("Да");

    QCOMPARE(lines(session.dialogs.takeBoxes()), lines(finishBoxes(7)));
    QVERIFY(rezult->isVisible());
    QCOMPARE(control<store::DBMemo>(rezult, "DBMemo1")->toPlainText(), QString("Своя оценка"));
    QCOMPARE(first.results().size(), std::size_t{1});
    QCOMPARE(first.results().front().ball, 7);
    // The record must be in the first folder and also absent from the other one, since TestName
    // now names the other.
    QVERIFY(other.results().empty());
}

// A learner's data root that cannot be written, with no results server: each run goes as
// usual and ends saying that the test's folder cannot be written, and nothing is recorded or
// shown as graded.
void TestingTest::learnerIsToldTheTestFolderCannotBeWritten_data() {
    QTest::addColumn<bool>("recordedBefore");
    QTest::newRow("read-only media") << true;
    QTest::newRow("no results table yet") << false;
}

void TestingTest::learnerIsToldTheTestFolderCannotBeWritten() {
    EKZ_NEEDS_PERMISSIONS();
    QFETCH(bool, recordedBefore);
    Session session;
    writeMenuPicture(session);
    TestFolder test("Геометрия");
    session.root.writeFile("Геометрия/c.rtf", "Основы геометрии");
    test.addAnswer(test.addQuestion(1, "Сумма углов треугольника?"), "180", 2);
    test.addBand(5, "Отлично");
    const QString results = store::inTestFolder(test.name(), store::kResultTable);
    // The table is removed before the folder becomes read-only, because deleting a file needs
    // write access to its folder.
    if (!recordedBefore) QVERIFY(QFile::remove(results));
    // Taken before any run, so that the comparison at the end shows a change of even one byte.
    const QByteArray before = recordedBefore ? test.fileBytes(store::kResultTable) : QByteArray();
    test.makeReadOnly();
    const QFile::Permissions rootRights = QFile::permissions(session.root.path());
    // The right to execute stays, as without it the files inside the folder could not be reached
    // at all.
    QVERIFY(QFile::setPermissions(session.root.path(), QFile::ReadOwner | QFile::ExeOwner));
    // Gives the rights back on every way out from here, including the early return of a failed
    // check. It is declared after the session and the test folder and so runs before their
    // destructors, which then find the folders writable.
    const auto writable = qScopeGuard([&] {
        QFile::setPermissions(session.root.path(), rootRights);
        test.makeWritable();
    });

    // The second learner shows that a failed recording leaves the program ready for another
    // complete run from the main menu.
    for (const QString name : {"Анна", "Ира"}) {
        chooseTest(control<platform::Shape>(Form1, "Test"), test.name());
        click(control<platform::Image>(Test, "right"));
        session.dialogs.willInput(name);
        clickAnswer("180");

        // The error comes after the usual closing boxes, so the learner still sees the score of 2
        // and gives a name before being told.
        Boxes expected = finishBoxes(2);
        expected.push_back(testsupport::errorBox("Результат не сохранён: папка теста «" +
                                                 store::testFolder(test.name()) +
                                                 "» недоступна для записи"));
        QCOMPARE(lines(session.dialogs.takeBoxes()), lines(expected));
        QVERIFY(!tester->isVisible());
        QVERIFY(!rezult->isVisible());
        QVERIFY(Form1->isVisible());
    }
    // With a table there before, its bytes must be unchanged; without one, the failed attempts
    // must not have left a new file behind.
    if (recordedBefore)
        QCOMPARE(test.fileBytes(store::kResultTable), before);
    else
        QVERIFY(!QFile::exists(results));
}

// From the main menu's zone to the record in user.db, by the learner's clicks alone.
void TestingTest::learnerTakesTestFromMainMenuToRecord() {
    Session session;
    writeMenuPicture(session);
    TestFolder test("Геометрия");
    session.root.writeFile("Геометрия/c.rtf", "Основы геометрии");
    session.root.writeFile("Геометрия/index.html", "<html><body>Теория</body></html>");
    const int first = test.addQuestion(1, "Сумма углов треугольника?");
    // The right answers give 2 + 3 = 5, which equals the bound of the upper band and must still be
    // graded by it. A wrong choice would give another sum: 360 takes a point away.
    test.addAnswer(first, "180", 2);
    test.addAnswer(first, "360", -1);
    const int second = test.addQuestion(2, "Сколько сторон у квадрата?", 30);
    test.addAnswer(second, "3", 0);
    test.addAnswer(second, "4", 3);
    test.addBand(2, "Плохо");
    test.addBand(5, "Отлично");

    Form1->Show();
    click(control<platform::Image>(Form1, "Image1"));
    QTest::mouseClick(control<platform::Shape>(Form1, "Test"), Qt::LeftButton);
    QVERIFY(promt->isVisible());
    QVERIFY(!Form1->isVisible());
    QListWidgetItem* item =
        control<QListWidget>(promt, "Listtest")->findItems("Геометрия", Qt::MatchExactly).value(0);
    QVERIFY(item);
    QTest::mouseClick(control<QListWidget>(promt, "Listtest")->viewport(), Qt::LeftButton, {},
                      control<QListWidget>(promt, "Listtest")->visualItemRect(item).center());
    click(control<QToolButton>(promt, "SpeedButton1"));

    QVERIFY(Test->isVisible());
    QVERIFY(!promt->isVisible());
    // The folder holds both c.rtf and index.html, and the page opened is index.html, once.
    QCOMPARE(session.pages.paths, QStringList{session.root.file("Геометрия/index.html")});
    click(control<platform::Image>(Test, "right"));

    QVERIFY(tester->isVisible());
    QVERIFY(Form1->isVisible());
    QCOMPARE(questionText(), QString("Сумма углов треугольника?"));
    clickAnswer("180");
    QCOMPARE(questionText(), QString("Сколько сторон у квадрата?"));
    // Calls the tick directly instead of waiting a second: the limit of 30 becomes 29.
    tester->Timer1Timer();
    QCOMPARE(control<QLabel>(tester, "Counter")->text(), QString("Времени осталось 29"));
    session.dialogs.willInput("Анна");
    clickAnswer("4");

    QCOMPARE(lines(session.dialogs.takeBoxes()), lines(finishBoxes(5)));
    QVERIFY(!tester->isVisible());
    QVERIFY(rezult->isVisible());
    QCOMPARE(control<QLabel>(rezult, "Ball")->text(), QString("5"));
    QCOMPARE(control<store::DBMemo>(rezult, "DBMemo1")->toPlainText(), QString("Отлично"));
    // Reads the record back from the test's folder, so it checks what was stored and not what the
    // window shows.
    const auto results = test.results();
    QCOMPARE(results.size(), std::size_t{1});
    QCOMPARE(results.front().name, QString("Анна"));
    QCOMPARE(results.front().ball, 5);

    // Closing the result has to lead back to the main menu, from where another test can be chosen.
    click(control<QPushButton>(rezult, "SpeedButton1"));
    QVERIFY(!rezult->isVisible());
    QVERIFY(Form1->isVisible());
}
