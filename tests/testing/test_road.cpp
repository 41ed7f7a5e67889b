#include <QImage>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

#include "selection/sele.h"
#include "session.h"
#include "shell/main.h"
#include "store/controls/data_controls.h"
#include "testing/Teo.h"
#include "testing/ocenk.h"
#include "testing/tes.h"
#include "testing_test.h"

namespace {

void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

void clickAnswer(const QString& caption) {
    for (int slot = 1; slot <= kAnswerSlots; ++slot) {
        if (!answerButton(slot)->isHidden() && answerButton(slot)->text() == caption) {
            click(answerButton(slot));
            return;
        }
    }
    QFAIL(qPrintable("no answer button " + caption));
}

}  // namespace

// From the main menu's zone to the record in user.db, by the learner's clicks alone.
void TestingTest::learnerTakesTestFromMainMenuToRecord() {
    Session session;
    QImage menu(320, 240, QImage::Format_RGB32);
    menu.fill(Qt::darkBlue);
    menu.save(session.root.file("menu.jpg"), "JPG");
    TestFolder test("Геометрия");
    session.root.writeFile("Геометрия/c.rtf", "Основы геометрии");
    session.root.writeFile("Геометрия/index.html", "<html><body>Теория</body></html>");
    const int first = test.addQuestion(1, "Сумма углов треугольника?");
    test.addAnswer(first, "180", 2);
    test.addAnswer(first, "360", -1);
    const int second = test.addQuestion(2, "Сколько сторон у квадрата?", 30);
    test.addAnswer(second, "3", 0);
    test.addAnswer(second, "4", 3);
    test.addBand(2, "Плохо");
    test.addBand(5, "Отлично");

    Form1->Show();
    click(Form1->Image1);
    QTest::mouseClick(Form1->Test, Qt::LeftButton);
    QVERIFY(promt->isVisible());
    QVERIFY(!Form1->isVisible());
    QListWidgetItem* item = promt->Listtest->findItems("Геометрия", Qt::MatchExactly).value(0);
    QVERIFY(item);
    QTest::mouseClick(promt->Listtest->viewport(), Qt::LeftButton, {},
                      promt->Listtest->visualItemRect(item).center());
    click(promt->SpeedButton1);

    QVERIFY(Test->isVisible());
    QVERIFY(!promt->isVisible());
    QCOMPARE(session.pages.paths, QStringList{session.root.file("Геометрия/index.html")});
    click(Test->right);

    QVERIFY(tester->isVisible());
    QVERIFY(Form1->isVisible());
    QCOMPARE(questionText(), QString("Сумма углов треугольника?"));
    clickAnswer("180");
    QCOMPARE(questionText(), QString("Сколько сторон у квадрата?"));
    tester->Timer1Timer();
    QCOMPARE(tester->Counter->text(), QString("Времени осталось 29"));
    session.dialogs.willInput("Анна");
    clickAnswer("4");

    QCOMPARE(lines(session.dialogs.takeBoxes()), lines(finishBoxes(5)));
    QVERIFY(!tester->isVisible());
    QVERIFY(rezult->isVisible());
    QCOMPARE(rezult->Ball->text(), QString("5"));
    QCOMPARE(rezult->DBMemo1->toPlainText(), QString("Отлично"));
    const auto results = test.results();
    QCOMPARE(results.size(), std::size_t{1});
    QCOMPARE(results.front().name, QString("Анна"));
    QCOMPARE(results.front().ball, 5);

    click(rezult->SpeedButton1);
    QVERIFY(!rezult->isVisible());
    QVERIFY(Form1->isVisible());
}
