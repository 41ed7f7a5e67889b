// The roads of a learner and a teacher with the keyboard alone: no mouse event is sent.
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include "data_controls/data_controls.h"
#include "editor/Options.h"
#include "platform/pictures.h"
#include "selection/sele.h"
#include "session.h"
#include "shell/main.h"
#include "store/layout.h"
#include "test_main.h"
#include "testing/Teo.h"
#include "testing/ocenk.h"
#include "testing/tes.h"

using namespace Qt::StringLiterals;

namespace {

// Where the windowing system delivers a key: the window's focused control, else the window.
QWidget* keyTarget(QWidget* window) {
    // focusWidget() gives the control the window remembers as focused, even while the window is
    // not the active one. A hidden control gets no keys, so the window stands in for it.
    QWidget* focused = window->focusWidget();
    return focused && focused->isVisible() ? focused : window;
}

void key(QWidget* window, int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(keyTarget(window), Qt::Key(code), modifiers);
}

// The character travels as the event's text with no key code, which lets Cyrillic through. The
// target is looked up anew for each character, in case one of them moves the focus.
void typeText(QWidget* window, const QString& text) {
    for (const QChar character : text)
        QTest::sendKeyEvent(QTest::Click, keyTarget(window), Qt::Key_unknown, QString(character),
                            Qt::NoModifier);
}

// Tab until the control has the focus; fails when the window's tab order never reaches it.
void tabTo(QWidget* window, QWidget* control) {
    // The limit ends the loop when the control is not in the tab order; otherwise Tab would go
    // round forever. A control that already has the focus takes no press.
    constexpr int kMostPresses = 80;
    for (int press = 0; press < kMostPresses && window->focusWidget() != control; ++press)
        key(window, Qt::Key_Tab);
    // A failed check returns from this helper only: the test is marked as failed, but its caller
    // goes on.
    QVERIFY2(window->focusWidget() == control, qPrintable(control->objectName()));
}

void writeMenuPicture(const Session& session) {
    QImage menu(320, 240, QImage::Format_RGB32);
    menu.fill(Qt::darkBlue);
    menu.save(session.root.file(u"menu.jpg"_s), "JPG");
}

// From the splash to the selection window of the zone that the arrow keys reach.
void chooseZone(int downs) {
    // The focus starts on the zone for taking a test, so 0 downs choose that zone (MenuMode 1) and
    // 1 down the editor's (MenuMode 2).
    Form1->Show();
    key(Form1, Qt::Key_Return);  // the splash's click
    QVERIFY(Form1->Test->isEnabled());
    QCOMPARE(Form1->focusWidget(), Form1->Test);
    for (int down = 0; down < downs; ++down) key(Form1, Qt::Key_Down);
    key(Form1, Qt::Key_Space);
    QVERIFY(promt->isVisible());
}

// The test of that name chosen in the list, by the arrow keys from the top.
void selectByKeys(const QString& test) {
    QCOMPARE(promt->focusWidget(), promt->Listtest);
    // value(0) gives null while nothing is selected, and that test must come first, since first()
    // may not be called on an empty list. The row check stops the search after count + 1 presses
    // when no entry has the name.
    for (int row = 0; promt->Listtest->selectedItems().value(0) == nullptr ||
                      promt->Listtest->selectedItems().first()->text() != test;
         ++row) {
        QVERIFY(row <= promt->Listtest->count());
        key(promt, Qt::Key_Down);
    }
}

// QTest's key clicks carry no auto-repeat flag, so the event is built by hand. The text is worked
// out from the code, Key_2 giving "2", so this suits digit keys only.
void pressAutoRepeated(QWidget* window, int code) {
    QKeyEvent held(QEvent::KeyPress, code, Qt::NoModifier, QString::number(code - Qt::Key_0), true);
    QApplication::sendEvent(keyTarget(window), &held);
}

}  // namespace

class KeyboardTest : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void learnerTakesTestByKeys();
    void menuZonesShowTheirHintsWhenReachedByKeys();
    void teacherAddsQuestionWithVariantsAndBandByKeys();
    void editorKeysSaveAndTakeBack();
};

void KeyboardTest::learnerTakesTestByKeys() {
    Session session;
    writeMenuPicture(session);
    TestFolder test(u"Геометрия"_s);
    session.root.writeFile(u"Геометрия/c.rtf"_s, "Основы геометрии");
    // The best answers give 2 + 3 = 5 points, exactly the bound of the one band.
    const int first = test.addQuestion(1, u"Сумма углов треугольника?"_s);
    test.addAnswer(first, u"180"_s, 2);
    test.addAnswer(first, u"360"_s, -1);
    const int second = test.addQuestion(2, u"Сколько сторон у квадрата?"_s);
    test.addAnswer(second, u"3"_s, 0);
    test.addAnswer(second, u"4"_s, 3);
    test.addBand(5, u"Отлично"_s);

    chooseZone(0);
    QCOMPARE(MenuMode, std::uint8_t{1});
    key(promt, Qt::Key_Return);  // nothing chosen yet
    QCOMPARE(session.dialogs.takeTexts(), QStringList{u"Выберите тест в списке."_s});
    selectByKeys(u"Геометрия"_s);
    QCOMPARE(promt->Text->toPlainText(), u"Основы геометрии"_s);
    key(promt, Qt::Key_Return);

    QVERIFY(Test->isVisible());
    key(Test, Qt::Key_Right);
    QVERIFY(tester->isVisible());

    // Keys count only once the question is drawn. Without this step the held key below would be
    // ignored for that reason, and the check would say nothing about auto-repeat.
    letDraw();
    pressAutoRepeated(tester, Qt::Key_2);  // a key held from before answers nothing
    QCOMPARE(questionText(), u"Сумма углов треугольника?"_s);
    key(tester, Qt::Key_1);
    QCOMPARE(questionText(), u"Сколько сторон у квадрата?"_s);
    // If this press counted, it would choose "3" for 0 points and end the run, as this is the last
    // question.
    key(tester, Qt::Key_1);  // before the new question is drawn: nothing
    QCOMPARE(questionText(), u"Сколько сторон у квадрата?"_s);
    letDraw();
    tabTo(tester, answerButton(1));
    // The arrow moves the focus from "3" to "4" without answering; Return then presses the focused
    // button for 3 points, which makes 5 in all.
    key(tester, Qt::Key_Down);
    QCOMPARE(tester->focusWidget(), answerButton(2));
    session.dialogs.willInput(u"Анна"_s);
    key(tester, Qt::Key_Return);

    QCOMPARE(lines(session.dialogs.takeBoxes()), lines(finishBoxes(5)));
    QVERIFY(rezult->isVisible());
    QVERIFY(rezult->DBMemo1->isReadOnly());
    tabTo(rezult, rezult->SpeedButton1);
    key(rezult, Qt::Key_Escape);
    QVERIFY(!rezult->isVisible());
    QVERIFY(Form1->isVisible());
    QCOMPARE(test.results().size(), std::size_t{1});
    QCOMPARE(test.results().front().ball, 5);
}

void KeyboardTest::menuZonesShowTheirHintsWhenReachedByKeys() {
    Session session;
    writeMenuPicture(session);
    Form1->Show();
    key(Form1, Qt::Key_Space);
    // Focus moves are told to the controls of the active window only.
    QVERIFY(QTest::qWaitForWindowActive(Form1));
    // Down, Tab and Right go one zone forward, Up and Left one back. The focus starts on the first
    // zone, so that zone's hint is checked last, on the way back.
    const std::pair<int, QString> steps[] = {
        {Qt::Key_Down, u"Здесь вы можете отредактировать тест"_s},
        {Qt::Key_Tab, u"Кликни для просмотра сводных результатов"_s},
        {Qt::Key_Right, u"Кликни для выхода"_s},
        {Qt::Key_Up, u"Кликни для просмотра сводных результатов"_s},
        {Qt::Key_Left, u"Здесь вы можете отредактировать тест"_s},
        {Qt::Key_Up, u"Кликни, выбери тест, просмотри теорию, и протестируйся"_s},
    };
    for (const auto& [code, hint] : steps) {
        key(Form1, code);
        QCOMPARE(Form1->Label1->text(), hint);
    }
    // The exit zone had the focus on the way; reaching it must not leave the program.
    QVERIFY(Form1->isVisible());
}

void KeyboardTest::teacherAddsQuestionWithVariantsAndBandByKeys() {
    Session session;
    writeMenuPicture(session);
    TestFolder test(u"Пустой"_s);
    session.root.writeFile(u"Пустой/c.rtf"_s, "Новый тест");

    chooseZone(1);
    QCOMPARE(MenuMode, std::uint8_t{2});
    selectByKeys(u"Пустой"_s);
    key(promt, Qt::Key_Return);
    QVERIFY(Option->isVisible());
    QCOMPARE(Option->PageControl1->currentWidget(), Option->TabSheet2);
    // The focus goes into a field first, so that Ctrl+Tab is shown to change the page from inside
    // a control too.
    tabTo(Option, Option->ball);
    key(Option, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(Option->PageControl1->currentWidget(), Option->TabSheet1);

    tabTo(Option, Option->DBNavigator1->button(store::NavigatorButton::Insert));
    key(Option, Qt::Key_Return);
    tabTo(Option, Option->DBEdit1);
    typeText(Option, u"1"_s);
    tabTo(Option, Option->DBEdit3);
    typeText(Option, u"Сколько будет 2+2?"_s);
    // Return saves from a one-line field. The variants below are saved with Ctrl+S and the band
    // with Ctrl+Return, so each way is used once.
    key(Option, Qt::Key_Return);  // saves the question
    QCOMPARE(Option->Table1->state(), store::TableState::Browse);

    // The first element names std::pair so that the list has a type; the second can then do with
    // braces.
    for (const auto& [variant, points] : {std::pair{u"4"_s, u"3"_s}, {u"5"_s, u"-1"_s}}) {
        tabTo(Option, Option->DBNavigator2->button(store::NavigatorButton::Insert));
        key(Option, Qt::Key_Return);
        tabTo(Option, Option->DBEdit4);
        typeText(Option, variant);
        tabTo(Option, Option->DBEdit5);
        typeText(Option, points);
        key(Option, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(Option->Anse->state(), store::TableState::Browse);
    }

    // From the last page Ctrl+Tab comes round to the first one again.
    key(Option, Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(Option->PageControl1->currentWidget(), Option->TabSheet2);
    tabTo(Option, Option->DBNavigator3->button(store::NavigatorButton::Insert));
    key(Option, Qt::Key_Return);
    tabTo(Option, Option->ball);
    typeText(Option, u"5"_s);
    tabTo(Option, Option->text);
    typeText(Option, u"Хорошо"_s);
    key(Option, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(Option->Oce->state(), store::TableState::Browse);
    Option->close();  // Alt+F4 of the window manager: no unsaved input, so no question
    QVERIFY(Form1->isVisible());

    QCOMPARE(test.column(store::kQuestionTable, u"Text"_s),
             std::vector<QVariant>{u"Сколько будет 2+2?"_s});
    // Both variants are there in the order they were entered, and the negative points kept their
    // sign.
    QCOMPARE(test.column(store::kAnswerTable, u"Value"_s), (std::vector<QVariant>{3, -1}));
    QCOMPARE(test.column(store::kGradeTable, u"Text"_s), std::vector<QVariant>{u"Хорошо"_s});
}

// Esc takes back what was typed into a record; Enter in a memo begins a line.
void KeyboardTest::editorKeysSaveAndTakeBack() {
    Session session;
    TestFolder test(u"Тест"_s);
    test.addAnswer(test.addQuestion(1, u"Сколько?"_s), u"Два"_s, 1);
    test.addBand(5, u"Хорошо"_s);
    TestName = test.name();
    Option->Show();
    Option->PageControl1->setCurrentWidget(Option->TabSheet1);
    Option->DBEdit3->setFocus();
    // false moves the cursor without selecting, so the "!" is added to the text instead of
    // replacing it.
    Option->DBEdit3->end(false);
    typeText(Option, u"!"_s);
    // Typing alone puts the table into Edit; no button of the navigator is needed.
    QCOMPARE(Option->Table1->state(), store::TableState::Edit);
    key(Option, Qt::Key_Escape);
    QCOMPARE(Option->Table1->state(), store::TableState::Browse);
    QCOMPARE(Option->DBEdit3->text(), u"Сколько?"_s);

    Option->PageControl1->setCurrentWidget(Option->TabSheet2);
    Option->text->setFocus();
    Option->text->moveCursor(QTextCursor::End);
    key(Option, Qt::Key_Return);
    typeText(Option, u"Молодец"_s);
    QCOMPARE(Option->Oce->state(), store::TableState::Edit);
    // Plain Return has just begun a line in this memo, so saving from it takes Ctrl.
    key(Option, Qt::Key_Return, Qt::ControlModifier);
    // The one line break typed is stored as \r\n, and Ctrl+Return added no second one.
    QCOMPARE(test.column(store::kGradeTable, u"Text"_s),
             std::vector<QVariant>{u"Хорошо\r\nМолодец"_s});
    Option->close();
}

// The macro prepares the process before it makes the QApplication, which reads the platform from
// the environment. The .moc file is included below because the Q_OBJECT class is defined in a
// source file, not a header.
EKZ_TEST_MAIN(KeyboardTest)
#include "test_keyboard.moc"
