#include <QApplication>
#include <QBuffer>
#include <QFontInfo>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>
#include <QTimer>
#include <limits>

#include "control.h"
#include "data_controls/data_controls.h"
#include "platform/look.h"
#include "selection/sele.h"
#include "session.h"
#include "shell/main.h"
#include "store/graphic.h"
#include "store/layout.h"
#include "store/table.h"
#include "testing/answer_button.h"
#include "testing/fitted_text.h"
#include "testing/ima.h"
#include "testing/ocenk.h"
#include "testing/tes.h"
#include "testing_test.h"

using testsupport::control;

namespace {

constexpr qint64 kTop = std::numeric_limits<qint32>::max();
constexpr qint64 kBottom = std::numeric_limits<qint32>::min();

int doubleClickInterval() { return QGuiApplication::styleHints()->mouseDoubleClickInterval(); }

// A left-button event at the middle of the widget, with the window system's time stamp.
void sendMouse(QWidget* widget, QEvent::Type type, quint64 timestamp) {
    const QPointF centre = QRectF(widget->rect()).center();
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, centre, widget->mapToGlobal(centre), Qt::LeftButton, held, {});
    event.setTimestamp(timestamp);
    QApplication::sendEvent(widget, &event);
}

// Questions 1 to 4 with one answer each, worth 1, 2, 4 and 8 points.
TestFolder fourQuestions() {
    TestFolder test("Тест");
    for (int number : {1, 2, 3, 4})
        test.addAnswer(test.addQuestion(number, "Вопрос " + QString::number(number)), "Ответ",
                       1 << (number - 1));
    return test;
}

bool anyPixel(const QImage& image, const QColor& colour) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour) return true;
    return false;
}

double pointsOf(const QFont& font) { return QFontInfo(font).pointSizeF(); }

}  // namespace

// The second click of a double-click, or a click before the question was drawn, lands on the
// buttons of the next question: it must not answer it.
void TestingTest::runnerTakesOnlyClicksMeantForTheQuestion_data() {
    QTest::addColumn<int>("pause");  // from the answer's release to the next press, ms
    QTest::addColumn<bool>("drawnBetween");
    QTest::addColumn<bool>("answersNext");

    QTest::newRow("second click of a double-click") << 120 << true << false;
    QTest::newRow("click before the question was drawn")
        << doubleClickInterval() + 500 << false << false;
    QTest::newRow("click after the question was drawn") << doubleClickInterval() << true << true;
}

void TestingTest::runnerTakesOnlyClicksMeantForTheQuestion() {
    QFETCH(int, pause);
    QFETCH(bool, drawnBetween);
    QFETCH(bool, answersNext);
    Session session;
    startRun(fourQuestions());
    letDraw();
    quint64 time = 5'000'000;
    sendMouse(answerButton(1), QEvent::MouseButtonPress, time);
    sendMouse(answerButton(1), QEvent::MouseButtonRelease, time += 60);
    QCOMPARE(tester->run().TotalBall, 1);
    if (drawnBetween) letDraw();

    const bool doubleClick = pause < doubleClickInterval();
    sendMouse(answerButton(1), doubleClick ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress,
              time += quint64(pause));
    sendMouse(answerButton(1), QEvent::MouseButtonRelease, time += 60);

    QCOMPARE(tester->run().TotalBall, answersNext ? 3 : 1);
    QCOMPARE(tester->run().QuestionNo, answersNext ? 3 : 2);
    QVERIFY(!answerButton(1)->isDown());
    // A click given once the question is on screen answers it.
    letDraw();
    sendMouse(answerButton(1), QEvent::MouseButtonPress, time += 5000);
    sendMouse(answerButton(1), QEvent::MouseButtonRelease, time += 60);
    QCOMPARE(tester->run().TotalBall, answersNext ? 7 : 3);
}

// A button held down while the time ran out comes up without answering the next question.
void TestingTest::runnerIgnoresButtonHeldAcrossTimeOut() {
    Session session;
    TestFolder test("Тест");
    test.addAnswer(test.addQuestion(1, "Быстро", 1), "Ответ", 1);
    test.addAnswer(test.addQuestion(2, "Второй"), "Ответ", 2);
    test.addAnswer(test.addQuestion(3, "Третий"), "Ответ", 4);
    startRun(test);
    letDraw();
    quint64 time = 9'000'000;
    sendMouse(answerButton(1), QEvent::MouseButtonPress, time);

    tester->Timer1Timer();
    tester->Timer1Timer();
    QCOMPARE(lines(session.dialogs.takeBoxes()), lines({messageBox("Время вышло")}));
    letDraw();
    sendMouse(answerButton(1), QEvent::MouseButtonRelease, time += 3000);

    QCOMPARE(questionText(), QString("Второй"));
    QCOMPARE(tester->run().TotalBall, 0);
    QVERIFY(!answerButton(1)->isDown());
}

// A run that cannot start leaves nothing of the run before, closes the window after its error
// and records nothing; a later close or click does nothing more.
void TestingTest::runnerStartThatFailsLeavesNothing_data() {
    QTest::addColumn<bool>("damagedAnswers");
    QTest::newRow("damaged Answer.db") << true;
    QTest::newRow("no question numbered 1 or above") << false;
}

void TestingTest::runnerStartThatFailsLeavesNothing() {
    QFETCH(bool, damagedAnswers);
    Session session;
    TestFolder earlier("Прежний");
    earlier.addBand(1000, "Все");
    earlier.addAnswer(earlier.addQuestion(1, "Первый", std::nullopt, storedPicture(4, 4)), "Да", 5);
    earlier.addAnswer(earlier.addQuestion(2, "Второй", 30), "Да", 5);
    earlier.addAnswer(earlier.addQuestion(3, "Третий"), "Да", 5);
    TestFolder broken("Сломанный");
    broken.addBand(1000, "Все");
    broken.addAnswer(broken.addQuestion(damagedAnswers ? 1 : 0, "Нулевой"), "Да", 1);
    broken.addQuestion(-3, "Отрицательный");
    if (damagedAnswers) session.root.writeFile("Сломанный/Answer.db", "не таблица");
    startRun(earlier);
    answerButton(1)->click();
    tester->Timer1Timer();
    tester->close();
    QCOMPARE(lines(session.dialogs.takeBoxes()), lines({messageBox("Тест прерван.")}));

    startRun(broken);

    const Boxes boxes = session.dialogs.takeBoxes();
    QCOMPARE(boxes.size(), std::size_t{1});
    QCOMPARE(boxes.front().kind, ScriptedDialogs::Kind::Error);
    if (damagedAnswers)
        QVERIFY2(boxes.front().text.contains("Answer.db"), qPrintable(boxes.front().text));
    else
        QCOMPARE(boxes.front().text, QString("В тесте нет вопросов."));
    QVERIFY(!tester->isVisible());
    QVERIFY(Form1->isVisible());
    QVERIFY(!tester->Table1->isActive());
    QVERIFY(!tester->Table2->isActive());
    QCOMPARE(tester->run().TotalBall, 0);
    QCOMPARE(tester->StatusText(), QString("Баллов набрано 0"));
    QCOMPARE(offeredAnswers(), QStringList());
    QVERIFY(control<QPushButton>(tester, "ImaButton")->isHidden());
    QVERIFY(!control<QTimer>(tester, "Timer1")->isActive());
    QCOMPARE(control<QLabel>(tester, "Counter")->text(), QString());

    answerButton(1)->click();
    tester->close();
    QVERIFY(session.dialogs.takeBoxes().empty());
    QVERIFY(!rezult->isVisible());
    QVERIFY(earlier.results().empty());
    QVERIFY(broken.results().empty());
}

// The question and its variants keep their places; a long text takes a smaller font, never
// below 8 points, and beyond that the question scrolls and a variant is cut at its end only,
// with the whole of it in its tooltip.
void TestingTest::runnerFitsLongTexts_data() {
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("variant");
    QTest::addColumn<bool>("questionShrinks");
    QTest::addColumn<bool>("questionScrolls");
    QTest::addColumn<bool>("variantCut");

    const QString words =
        "Какой из перечисленных ниже ответов точнее всего описывает явление, "
        "о котором шла речь на прошлом уроке физики? ";
    QTest::newRow("short") << "Сколько будет 2+2?"
                           << "4" << false << false << false;
    QTest::newRow("three lines") << words << "Ответ" << true << false << false;
    QTest::newRow("the longest of each")
        << QString(words + words + words).left(255) << QString(words + words + words).left(255)
        << true << true << true;
}

void TestingTest::runnerFitsLongTexts() {
    QFETCH(QString, question);
    QFETCH(QString, variant);
    QFETCH(bool, questionShrinks);
    QFETCH(bool, questionScrolls);
    QFETCH(bool, variantCut);
    Session session;
    TestFolder test("Тест");
    test.addAnswer(test.addQuestion(1, question), variant, 1);

    startRun(test);

    auto* area = tester->findChild<QScrollArea*>("QuestionArea");
    QVERIFY(area);
    QCOMPARE(area->geometry(), QRect(16, 0, 401, 41));
    const store::DBText* label = control<store::DBText>(tester, "DBText1");
    QCOMPARE(label->text(), question);
    QVERIFY(pointsOf(label->font()) >= 7.99);
    QCOMPARE(label->font().pixelSize() != 16, questionShrinks);
    // The label is as tall as its wrapped text, and the box scrolls to its end.
    QVERIFY(label->height() >= label->heightForWidth(label->width()));
    QCOMPARE(label->height() > 41, questionScrolls);
    QCOMPARE(area->verticalScrollBar()->maximum(), label->height() - area->viewport()->height());

    const AnswerButton* button = control<AnswerButton>(tester, "SpeedButton1");
    QCOMPARE(button->geometry(), QRect(16, 80, 400, 22));
    QCOMPARE(button->text(), variant);
    QVERIFY(pointsOf(button->shownFont()) >= 7.99);
    QCOMPARE(button->toolTip(), variantCut ? variant : QString());
    if (variantCut) {
        QVERIFY(button->shownText().startsWith(variant.left(20)));
        QVERIFY(button->shownText().endsWith(QChar(0x2026)));
    } else {
        QCOMPARE(button->shownText(), variant);
    }
}

// Whether a one-line text keeps its font is told without laying it out; it must agree with
// the wrapped layout for every length up to and beyond the box, kerned pairs included.
void TestingTest::shortTextsFitAsTheirLayoutSays() {
    const QString sentence =
        QStringLiteral("ТАУ АВТОБУС: «Ёжик» — Vaya, AWAY; Тётя у ручья уточняет ответ №7 ");
    const QFont font = platform::look::sans(11);
    const QSize box(392, 22);
    QString text;
    while (QFontMetrics(font).horizontalAdvance(text) <= box.width() + 40) {
        text += sentence.at(text.size() % sentence.size());
        const int wrapped =
            QFontMetrics(font)
                .boundingRect(QRect(0, 0, box.width(), 1000), Qt::TextWordWrap, text)
                .height();
        QCOMPARE(fittingFont(text, font, box, 96) == font, wrapped <= box.height());
    }
}

// Scores add up in 64 bits; what lies beyond the 32 bits of a stored score is stored, and
// shown, as the end of the range, and a stored value beyond 32 bits counts as the nearest one.
void TestingTest::runnerScoreNeverWraps_data() {
    QTest::addColumn<QList<qint64>>("values");
    QTest::addColumn<qint64>("bound");
    QTest::addColumn<qint64>("score");

    QTest::newRow("two answers at the top") << QList<qint64>{kTop, kTop} << kTop << kTop;
    QTest::newRow("two answers at the bottom")
        << QList<qint64>{kBottom, kBottom} << kTop << kBottom;
    QTest::newRow("beyond the top and back")
        << QList<qint64>{kTop, kTop, kBottom} << kTop << kTop - 1;
    QTest::newRow("value stored beyond 32 bits")
        << QList<qint64>{(qint64(1) << 40) + 3} << kTop << kTop;
    QTest::newRow("value stored below 32 bits")
        << QList<qint64>{-(qint64(1) << 40)} << kTop << kBottom;
    QTest::newRow("band bound stored beyond 32 bits")
        << QList<qint64>{5} << qint64(4294967297) << qint64(5);
}

void TestingTest::runnerScoreNeverWraps() {
    QFETCH(QList<qint64>, values);
    QFETCH(qint64, bound);
    QFETCH(qint64, score);
    Session session;
    TestFolder test("Тест");
    test.addBand(1, "Граница");
    test.overwrite(store::kGradeTable, "Ball", bound, "Ball", 1);
    for (int number = 1; number <= values.size(); ++number) {
        const int qid = test.addQuestion(number, "Вопрос");
        test.addAnswer(qid, "Ответ", 0);
        test.overwrite(store::kAnswerTable, "Value", values[number - 1], "Qid", qid);
    }
    startRun(test);
    session.dialogs.willInput("Ира");

    for (int number = 1; number <= values.size(); ++number) answerButton(1)->click();

    QCOMPARE(lines(session.dialogs.takeBoxes()), lines(finishBoxes(int(score))));
    QCOMPARE(control<QLabel>(rezult, "Ball")->text(), QString::number(score));
    QCOMPARE(control<store::DBMemo>(rezult, "DBMemo1")->toPlainText(), QString("Граница"));
    QCOMPARE(test.results().size(), std::size_t{1});
    QCOMPARE(test.results().front().ball, int(score));
}

// The picture window shows a picture larger than itself whole, scaled down; a smaller one at
// its own size; and says so where the stored value is no picture.
void TestingTest::pictureWindowShowsWholePictureOrSaysItCannot_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("shown");

    QImage halves(1000, 500, QImage::Format_RGB32);
    halves.fill(Qt::red);
    for (int y = 0; y < halves.height(); ++y)
        for (int x = halves.width() / 2; x < halves.width(); ++x) halves.setPixel(x, y, 0xff00ff00);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    halves.save(&buffer, "PNG");

    QTest::newRow("larger than the window") << store::graphicValue(halves) << "whole";
    QTest::newRow("smaller than the window") << storedPicture(30, 20) << "own size";
    QTest::newRow("garbage") << QByteArray("не картинка") << "notice";
    QTest::newRow("PNG stored by another tool") << png << "notice";
}

void TestingTest::pictureWindowShowsWholePictureOrSaysItCannot() {
    QFETCH(QByteArray, stored);
    QFETCH(QString, shown);
    Session session;
    TestFolder test("Тест");
    test.addAnswer(test.addQuestion(1, "Что здесь?", std::nullopt, stored), "Да", 1);
    startRun(test);
    control<QPushButton>(tester, "ImaButton")->click();

    const QImage image = control<store::DBImage>(FImage, "DBImage1")->grab().toImage();
    const int width = image.width();
    const int height = image.height();
    const QPoint middle(width / 2, height / 2);
    const QColor black(Qt::black);
    if (shown == "whole") {
        // 1000 × 500 scaled to the window's width, between black bands above and below.
        QCOMPARE(image.pixelColor(2, height / 2), QColor(Qt::red));
        QCOMPARE(image.pixelColor(width - 3, height / 2), QColor(Qt::green));
        QCOMPARE(image.pixelColor(width / 2, 2), black);
        QCOMPARE(image.pixelColor(width / 2, height - 3), black);
    } else if (shown == "own size") {
        QCOMPARE(image.pixelColor(middle), QColor(Qt::red));
        QCOMPARE(image.pixelColor(middle + QPoint(16, 0)), black);
        QCOMPARE(image.pixelColor(middle + QPoint(0, 11)), black);
    } else {
        QVERIFY(!control<QPushButton>(tester, "ImaButton")->isHidden());
        QVERIFY(anyPixel(image, QColor(Qt::yellow)));
    }
}
