/*
 * Tests the main form in its two states: a borderless splash whose zones drift and bounce on timer
 * ticks, and the still menu that a click on the picture turns it into, where releasing a zone
 * opens the selection or ends the program. Each test starts a fresh program through Fixture and
 * then calls Timer1Timer itself or sends mouse and key events to the window. Form1, promt,
 * Animating, MenuMode and the step variables are globals, and the checks read the outcome from
 * them. Where exact positions matter, the timer is stopped or the window is never shown. After a
 * click that changes the border, a test must wait for the new window before it sends more events.
 */
#include <QBuffer>
#include <QLabel>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "control.h"
#include "data_root.h"
#include "os/os.h"
#include "platform/application.h"
#include "program_world.h"
#include "scripted_dialogs.h"
#include "selection/sele.h"
#include "shell/main.h"
#include "test_main.h"

using namespace Qt::StringLiterals;
using platform::Shape;
using testsupport::control;
using testsupport::errorBox;

namespace {

// The label shows this text at the start and again whenever the pointer is on the picture outside
// the zones.
const QString kPictureHint = u"Нажмите \"H\" для получения справки"_s;

// A picture whose every pixel differs from its neighbours' and from its inverse, so that a
// drawing fault shows in any pixel.
QImage gradient(int seed) {
    // No pixel can equal its inverse, because a channel and its inverse add up to 255, an odd
    // number. The seed shifts red and green: the pixel (10, 10) is (10, 10, 40) with seed 0 and
    // (100, 100, 40) with seed 90.
    QImage picture(320, 265, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb((x + seed) % 200, (y + seed) % 200, (x + y) % 100 + 20));
    return picture;
}

// This is what a zone drawn with the Not pen makes of the picture below it. Applying it twice
// gives the first colour back.
QRgb inverted(QRgb colour) {
    return qRgb(255 - qRed(colour), 255 - qGreen(colour), 255 - qBlue(colour));
}

Shape* zone(const QString& name) { return control<Shape>(Form1, name); }

// Pointers to the program's own step variables, so that a test can set a direction before a tick
// and read through the same pointers what the tick made of it.
struct Steps {
    int* dx;
    int* dy;
};

// A name other than Test or Options gets the steps of Exit. The zone re stands still and has no
// steps, so it must not be asked for here.
Steps stepsOf(const QString& name) {
    if (name == u"Test"_s) return {&TestDX, &TestDY};
    if (name == u"Options"_s) return {&OptionsDX, &OptionsDY};
    return {&ExitDX, &ExitDY};
}

}  // namespace

class MainMenuTest : public QObject {
    Q_OBJECT

    // A fresh program in an empty data root.
    struct Fixture : testsupport::ProgramWorld {
        // Shown on screen, ticks may already have moved the zones.
        explicit Fixture(bool shown = true) {
            // Nothing waits for the window in this case, so no event loop runs and the zones move
            // only by the ticks that the test calls itself.
            if (!shown) return;
            Form1->Show();
            expose();
        }
        void writeMenuPicture(int seed = 0) const {
            // JPEG loses some detail even at quality 100, so the tests compare the screen with the
            // picture the form has loaded, not with the gradient.
            QVERIFY(gradient(seed).save(root.file(u"menu.jpg"_s), "JPG", 100));
        }
        // The window is made anew when its border changes.
        static void expose() { QVERIFY(QTest::qWaitForWindowExposed(Form1)); }
        // The window handle is asked for at each click, because a change of border replaces the
        // window and an older handle would be stale.
        static void click(QPoint at) {
            QTest::mouseClick(Form1->windowHandle(), Qt::LeftButton, {}, at);
        }
        // The picture must be on disk before the click, since the click loads it. Waiting for
        // exposure afterwards lets a caller send events to the new window at once.
        void openMenu() const {
            writeMenuPicture();
            control<QTimer>(Form1, "Timer1")->stop();
            click({300, 130});
            expose();
        }
    };

    // The state that the menu must have however it was reached: by the first click, by a second
    // one, with the built-in picture, or on coming back from the selection.
    static void checkMenuLayout() {
        QVERIFY(!Animating);
        QVERIFY(!Form1->windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(Form1->windowFlags().testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!Form1->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!Form1->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        QCOMPARE(zone("Test")->geometry(), QRect(91, 1, 159, 65));
        QCOMPARE(zone("Options")->geometry(), QRect(91, 62, 159, 63));
        QCOMPARE(zone("re")->geometry(), QRect(92, 137, 159, 65));
        QCOMPARE(zone("Exit")->geometry(), QRect(91, 205, 159, 65));
        // The Mask pen leaves the picture as it is, so the zones are invisible until one is
        // pressed. Enabled, they now take the mouse themselves.
        for (Shape* each : {zone("Test"), zone("Options"), zone("re"), zone("Exit")}) {
            QVERIFY(each->isEnabled());
            QCOMPARE(each->penMode(), Shape::PenMode::Mask);
        }
        // Exit ends at 205 + 65 = 270 and the label begins at 216, so a label of up to 54 rows
        // changes nothing. One of 60 rows would make the window 276 high.
        QCOMPARE(Form1->size(),
                 QSize(320, std::max(270, 216 + control<QLabel>(Form1, "Label1")->height())));
        QVERIFY(Form1->isVisible());
        QCOMPARE(Form1->windowTitle(), u"Загрузка..."_s);
    }

  private Q_SLOTS:
    void startsAsTheSplash() {
        Fixture fixture;
        QVERIFY(Form1->windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(Form1->size(), QSize(320, 265));
        QCOMPARE(control<platform::Image>(Form1, "Image1")->geometry(), QRect(0, 0, 320, 265));
        // The picture is five rows higher than the control that shows it. It is not scaled to fit:
        // zonesInvertOrLeaveThePicture finds its pixels at the same coordinates on screen.
        QCOMPARE(control<platform::Image>(Form1, "Image1")->picture().size(), QSize(320, 270));
        QCOMPARE(control<QLabel>(Form1, "Label1")->text(), kPictureHint);
        QCOMPARE(control<QLabel>(Form1, "Label1")->pos(), QPoint(0, 216));
        QCOMPARE(control<QLabel>(Form1, "Label1")->width(), 89);
        QVERIFY(control<QTimer>(Form1, "Timer1")->isActive());
        QVERIFY(Animating);
        // The moving zones are visible through their Not pens but disabled, so a click on one of
        // them reaches the picture below and opens the menu.
        for (Shape* each : {zone("Test"), zone("Options"), zone("Exit")}) {
            QVERIFY(!each->isEnabled());
            QCOMPARE(each->penMode(), Shape::PenMode::Not);
        }
        // The zone re waits unseen behind the splash, already disabled and with the pen it has in
        // the menu.
        QVERIFY(!zone("re")->isEnabled());
        QCOMPARE(zone("re")->penMode(), Shape::PenMode::Mask);
    }

    void firstTickFromTheStart() {
        // The window stays hidden because the exact positions hold only if the timer has not
        // ticked before the call.
        Fixture fixture(false);
        Form1->Timer1Timer();
        QCOMPARE(zone("Test")->pos(), QPoint(53, 56));
        QCOMPARE(zone("Options")->pos(), QPoint(26, 111));
        QCOMPARE(zone("Exit")->pos(), QPoint(28, 148));
        // The zone re does not drift: this is already its place in the menu.
        QCOMPARE(zone("re")->pos(), QPoint(92, 137));
    }

    // A zone turns before it moves, so at a limit the same tick takes it back: from 157 with step
    // 1 the step becomes -1 and the zone lands on 156. The limits keep four pixels free, 320 - 159
    // - 4 = 157 on the right and, for the zones 65 high, 265 - 65 - 4 = 196 at the bottom.
    void tickBouncesAtTheEdges_data() {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("step");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<QPoint>("stepAfter");
        QTest::newRow("left 157 moving right turns back in the same tick")
            << "Test" << QPoint(157, 100) << QPoint(1, 1) << QPoint(156, 101) << QPoint(-1, 1);
        QTest::newRow("left 156 moving right goes on to 157")
            << "Test" << QPoint(156, 100) << QPoint(1, 1) << QPoint(157, 101) << QPoint(1, 1);
        QTest::newRow("left 5 moving left goes on to 4")
            << "Options" << QPoint(5, 100) << QPoint(-1, 1) << QPoint(4, 101) << QPoint(-1, 1);
        QTest::newRow("left 4 turns back to 5")
            << "Options" << QPoint(4, 100) << QPoint(-1, 1) << QPoint(5, 101) << QPoint(1, 1);
        QTest::newRow("top 196 moving down turns back")
            << "Exit" << QPoint(100, 196) << QPoint(1, 1) << QPoint(101, 195) << QPoint(1, -1);
        // Options is 63 high instead of 65, so its lower limit is 265 - 63 - 4 = 198. A common
        // limit of 196 for the three zones would fail these two rows.
        QTest::newRow("the lower Options goes on to 198")
            << "Options" << QPoint(100, 197) << QPoint(1, 1) << QPoint(101, 198) << QPoint(1, 1);
        QTest::newRow("the lower Options turns back at 198")
            << "Options" << QPoint(100, 198) << QPoint(1, 1) << QPoint(101, 197) << QPoint(1, -1);
        QTest::newRow("top 4 turns back to 5")
            << "Test" << QPoint(100, 4) << QPoint(1, -1) << QPoint(101, 5) << QPoint(1, 1);
        // The two directions are judged separately, so both can turn in one tick.
        QTest::newRow("a corner turns both steps")
            << "Exit" << QPoint(157, 196) << QPoint(1, 1) << QPoint(156, 195) << QPoint(-1, -1);
    }
    void tickBouncesAtTheEdges() {
        // This local variable hides the helper of the same name, which is why the helper is called
        // as ::zone below.
        QFETCH(QString, zone);
        QFETCH(QPoint, from);
        QFETCH(QPoint, step);
        QFETCH(QPoint, to);
        QFETCH(QPoint, stepAfter);
        Fixture fixture(false);
        const Steps steps = stepsOf(zone);
        ::zone(zone)->move(from);
        *steps.dx = step.x();
        *steps.dy = step.y();
        // One call is one tick. With the window hidden, no tick of the real timer can slip in
        // between setting the position and checking it.
        Form1->Timer1Timer();
        QCOMPARE(::zone(zone)->pos(), to);
        QCOMPARE(QPoint(*steps.dx, *steps.dy), stepAfter);
    }

    void zonesStayInsideThePicture() {
        Fixture fixture(false);
        // With steps of one pixel, the way from 4 to 157 takes 153 ticks, so 3000 ticks cover it
        // about 19 times and the zones turn at the edges again and again.
        for (int tick = 0; tick < 3000; ++tick) {
            Form1->Timer1Timer();
            for (Shape* each : {zone("Test"), zone("Options"), zone("Exit")}) {
                QVERIFY(each->x() >= 4 && each->x() <= 157);
                QVERIFY(each->y() >= 4 && each->y() <= 265 - each->height() - 4);
            }
        }
        QCOMPARE(zone("re")->pos(), QPoint(92, 137));
        QCOMPARE(Form1->size(), QSize(320, 265));
    }

    void clickOnThePictureGivesTheMenu_data() {
        QTest::addColumn<int>("ticks");
        QTest::addColumn<bool>("overTheZone");
        QTest::newRow("before the first tick") << 0 << false;
        QTest::newRow("over the moving zone Test") << 40 << true;
    }
    void clickOnThePictureGivesTheMenu() {
        QFETCH(int, ticks);
        QFETCH(bool, overTheZone);
        Fixture fixture;
        fixture.writeMenuPicture();
        // The timer has to stand still before the click point is worked out, or Test could move
        // away from under it.
        control<QTimer>(Form1, "Timer1")->stop();
        for (int tick = 0; tick < ticks; ++tick) Form1->Timer1Timer();
        // Test is disabled during the splash, so a click at its centre must act like one on the
        // bare picture.
        Fixture::click(overTheZone ? zone("Test")->geometry().center() : QPoint(300, 250));
        Fixture::expose();
        checkMenuLayout();
        QCOMPARE(Form1->size(), QSize(320, 270));  // Exit reaches 5 rows below the picture
        // The splash picture is 270 high and the written one 265, so this height shows that the
        // file has replaced it.
        QCOMPARE(control<platform::Image>(Form1, "Image1")->picture().size(), QSize(320, 265));
        QVERIFY(!promt->isVisible());

        // The timer is started again on purpose: a tick that still arrives in the menu must stop
        // the timer and leave the zones where the layout put them.
        control<QTimer>(Form1, "Timer1")->start();
        Form1->Timer1Timer();
        QVERIFY(!control<QTimer>(Form1, "Timer1")->isActive());
        QCOMPARE(zone("Test")->pos(), QPoint(91, 1));
    }

    void clickOnTheLabelDoesNothing() {
        Fixture fixture;
        // A picture that can be loaded is in place, so it is the label alone that keeps the menu
        // from opening.
        fixture.writeMenuPicture();
        Fixture::click(control<QLabel>(Form1, "Label1")->geometry().center());
        QVERIFY(Animating);
        QVERIFY(Form1->windowFlags().testFlag(Qt::FramelessWindowHint));
    }

    void secondClickLoadsThePictureAgain() {
        Fixture fixture;
        fixture.openMenu();
        // The file on disk changes while the form still shows the first picture. Red and green at
        // (10, 10) go from about 10 to about 100, far more than JPEG loss could explain.
        fixture.writeMenuPicture(90);
        // The colour is copied out before the click, because the click replaces the picture it is
        // read from.
        const QRgb before = control<platform::Image>(Form1, "Image1")->picture().pixel(10, 10);
        Fixture::click({150, 130});  // the gap between Options and re
        Fixture::expose();
        QVERIFY(control<platform::Image>(Form1, "Image1")->picture().pixel(10, 10) != before);
        checkMenuLayout();
    }

    // A new, empty data root still gets its menu: the picture built into the program.
    void aDataRootWithoutMenuPictureShowsTheBuiltInOne() {
        Fixture fixture;
        Form1->Timer1->stop();
        Fixture::click({300, 130});
        Fixture::expose();
        // A missing menu.jpg is no error and gives no message. One that exists but cannot be used
        // does, as unreadableMenuPicture shows.
        QVERIFY(fixture.dialogs.takeBoxes().empty());
        QCOMPARE(Form1->Image1->picture(), QImage(u":/menu.jpg"_s));
        checkMenuLayout();
    }

    void unreadableMenuPicture_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("error");
        const QString cannotOpen = u"Не удаётся открыть файл «menu.jpg»"_s;
        const QString notJpeg = u"Файл «menu.jpg» не является рисунком JPEG"_s;
        // A pipe without a writer would keep a reader waiting for good, so it has to be refused
        // like a folder instead of being read.
        QTest::newRow("pipe") << u"pipe"_s << QByteArray() << cannotOpen;
        QTest::newRow("folder") << u"folder"_s << QByteArray() << cannotOpen;
        QTest::newRow("not a picture") << u"file"_s << QByteArray("no picture here") << notJpeg;
        // A valid picture in another format is encoded in memory and later stored under the name
        // menu.jpg. It must be refused for its content, although its name fits.
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        gradient(0).save(&buffer, "PNG");
        QTest::newRow("a PNG picture") << u"file"_s << png << notJpeg;
    }
    void unreadableMenuPicture() {
        QFETCH(QString, kind);
        QFETCH(QByteArray, content);
        QFETCH(QString, error);
        Fixture fixture;
        if (kind == u"file"_s) fixture.root.writeFile(u"menu.jpg"_s, content);
        if (kind == u"pipe"_s) fixture.root.makePipe(u"menu.jpg"_s);
        if (kind == u"folder"_s) fixture.root.makeFolder(u"menu.jpg"_s);
        control<QTimer>(Form1, "Timer1")->stop();
        Form1->Timer1Timer();
        // Taken after a manual tick with the timer stopped, so every later difference would come
        // from the clicks or from the last tick.
        const QPoint testAt = zone("Test")->pos();
        // The second round shows that a failed click leaves the splash ready for another try, with
        // exactly one message each time.
        for (int attempt = 0; attempt < 2; ++attempt) {
            Fixture::click({300, 250});
            QCOMPARE(fixture.dialogs.takeBoxes(), std::vector{errorBox(error)});
        }
        QVERIFY(Form1->windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(zone("Test")->pos(), testAt);
        for (Shape* each : {zone("Test"), zone("Options"), zone("Exit")}) {
            QVERIFY(!each->isEnabled());
            QCOMPARE(each->penMode(), Shape::PenMode::Not);
        }
        // The window still looks like the splash, but the failed click has ended the movement: the
        // next tick stops the timer and moves nothing.
        control<QTimer>(Form1, "Timer1")->start();
        Form1->Timer1Timer();
        QVERIFY(!control<QTimer>(Form1, "Timer1")->isActive());
        QCOMPARE(zone("Test")->pos(), testAt);
    }

    void zonesInvertOrLeaveThePicture() {
        Fixture fixture;
        control<QTimer>(Form1, "Timer1")->stop();
        // Fixed places make the overlaps known. Test covers x from 52 to 210 and y from 57 to 121,
        // Options x from 27 to 185 and y from 110 to 172, so (100, 115) lies in both and is
        // inverted twice, back to the picture's colour.
        zone("Test")->move(52, 57);
        zone("Options")->move(27, 110);
        zone("Exit")->move(27, 149);
        const QImage& splash = control<platform::Image>(Form1, "Image1")->picture();
        QImage shot = Form1->grab().toImage();
        QCOMPARE(shot.pixel(200, 60), inverted(splash.pixel(200, 60)));  // Test alone
        QCOMPARE(shot.pixel(100, 115), splash.pixel(100, 115));          // Test over Options
        QCOMPARE(shot.pixel(240, 180), splash.pixel(240, 180));          // re, invisible
        QCOMPARE(shot.pixel(300, 20), splash.pixel(300, 20));            // no zone

        fixture.openMenu();
        // Fetched anew because openMenu has replaced the picture. The reference taken for the
        // splash is not used past this point.
        const QImage& menu = control<platform::Image>(Form1, "Image1")->picture();
        shot = Form1->grab().toImage();
        for (const QPoint at : {QPoint(170, 30), QPoint(170, 90), QPoint(170, 170)})
            QCOMPARE(shot.pixel(at), menu.pixel(at));
        // Holding the button down inverts the pressed zone alone; the point in Options must still
        // show the plain picture.
        QTest::mousePress(Form1->windowHandle(), Qt::LeftButton, {}, {170, 30});
        shot = Form1->grab().toImage();
        QCOMPARE(shot.pixel(170, 30), inverted(menu.pixel(170, 30)));
        QCOMPARE(shot.pixel(170, 90), menu.pixel(170, 90));
        QTest::mouseRelease(Form1->windowHandle(), Qt::LeftButton, {}, {170, 30});
    }

    // Each point lies inside its zone in the menu layout, and mode is the value that the release
    // must leave in MenuMode.
    void zoneReleaseOpensTheSelection_data() {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QPoint>("pressAt");
        QTest::addColumn<int>("mode");
        QTest::newRow("Test") << "Test" << QPoint(170, 30) << 1;
        QTest::newRow("Options") << "Options" << QPoint(170, 90) << 2;
        QTest::newRow("re") << "re" << QPoint(170, 170) << 3;
    }
    void zoneReleaseOpensTheSelection() {
        QFETCH(QString, zone);
        QFETCH(QPoint, pressAt);
        QFETCH(int, mode);
        Fixture fixture;
        fixture.openMenu();
        QTest::mousePress(Form1->windowHandle(), Qt::LeftButton, {}, pressAt);
        // A press only inverts the zone. The form stays open until the release, so hiding it here
        // would be too early.
        QCOMPARE(::zone(zone)->penMode(), Shape::PenMode::Not);
        QVERIFY(Form1->isVisible());
        // Released outside every zone: the zone pressed still takes the release.
        QTest::mouseRelease(Form1->windowHandle(), Qt::LeftButton, {}, {300, 265});
        // The pen is back to Mask although the form is hidden by now, otherwise the zone would
        // come back inverted when the menu is shown again.
        QCOMPARE(::zone(zone)->penMode(), Shape::PenMode::Mask);
        QVERIFY(!Form1->isVisible());
        QCOMPARE(int(MenuMode), mode);
        QVERIFY(promt->isVisible());

        // Showing the form again must bring back the menu, not the splash.
        Form1->Show();
        checkMenuLayout();
    }

    void exitEndsTheProgram() {
        Fixture fixture;
        fixture.openMenu();
        QTest::mousePress(Form1->windowHandle(), Qt::LeftButton, {}, {170, 240});
        QCOMPARE(zone("Exit")->penMode(), Shape::PenMode::Not);
        // The press alone must not end the program.
        QVERIFY(!fixture.program.application().terminated());
        QTest::mouseRelease(Form1->windowHandle(), Qt::LeftButton, {}, {170, 240});
        QVERIFY(fixture.program.application().terminated());
        // Exit shares the press and release behaviour of the other zones but must not open the
        // selection.
        QVERIFY(!promt->isVisible());
    }

    void hintFollowsThePointer_data() {
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<QString>("hint");
        QTest::newRow("Test") << QPoint(170, 30)
                              << u"Кликни, выбери тест, просмотри теорию, и протестируйся"_s;
        QTest::newRow("Options") << QPoint(170, 90) << u"Здесь вы можете отредактировать тест"_s;
        QTest::newRow("re") << QPoint(170, 170) << u"Кликни для просмотра сводных результатов"_s;
        QTest::newRow("Exit") << QPoint(170, 240) << u"Кликни для выхода"_s;
        QTest::newRow("picture") << QPoint(300, 100) << kPictureHint;
    }
    void hintFollowsThePointer() {
        QFETCH(QPoint, at);
        QFETCH(QString, hint);
        Fixture fixture;
        fixture.openMenu();
        // The pointer may still be where an earlier row left it. Starting from the gap, which runs
        // from y 125 to 137, makes the next move a real entry into the zone.
        QTest::mouseMove(Form1->windowHandle(), {150, 130});  // the picture, between zones
        QTest::mouseMove(Form1->windowHandle(), at);
        QCOMPARE(control<QLabel>(Form1, "Label1")->text(), hint);
        // The label does not count as picture: moving onto it must not bring back the picture's
        // hint, or a hint would vanish when the user goes to read it.
        QTest::mouseMove(Form1->windowHandle(), {10, 230});  // over the label itself
        QCOMPARE(control<QLabel>(Form1, "Label1")->text(), hint);

        // The label keeps its place and wraps at its width, or at its longest word; the
        // window grows to hold it.
        QLabel* label = control<QLabel>(Form1, "Label1");
        QCOMPARE(label->geometry().topLeft(), QPoint(0, 216));
        QVERIFY(label->width() >= 89);
        QCOMPARE(label->height(), label->heightForWidth(label->width()));
        // A word cannot be wrapped, so the label has to be at least as wide as its longest one,
        // even beyond 89.
        for (const QString& word : hint.split(u' '))
            QVERIFY(label->fontMetrics().horizontalAdvance(word) <= label->width());
        QCOMPARE(Form1->size(),
                 QSize(320, std::max(270, 216 + control<QLabel>(Form1, "Label1")->height())));
    }

    // The Russian layout has ER on the H key, so H works there without switching. Letters that
    // merely look alike must not count: Latin P resembles ER, and Cyrillic EN resembles H.
    void helpKey_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("inTheMenu");
        QTest::addColumn<bool>("opens");
        QTest::newRow("H") << "H" << false << true;
        QTest::newRow("h") << "h" << false << true;
        QTest::newRow("Y") << "Y" << false << true;
        QTest::newRow("y, in the menu") << "y" << true << true;
        QTest::newRow("Cyrillic capital ER") << u"\u0420"_s << false << true;
        QTest::newRow("Cyrillic small ER, in the menu") << u"\u0440"_s << true << true;
        QTest::newRow("Latin P") << "P" << false << false;
        QTest::newRow("Cyrillic EN") << u"\u041d"_s << false << false;
        QTest::newRow("x, in the menu") << "x" << true << false;
    }
    void helpKey() {
        QFETCH(QString, key);
        QFETCH(bool, inTheMenu);
        QFETCH(bool, opens);
        Fixture fixture;
        fixture.root.writeFile(u"HtmlHelp/main.html"_s);
        if (inTheMenu) fixture.openMenu();
        // The key code is sent as unknown, so the form can recognise the key only by the text it
        // produces.
        QTest::sendKeyEvent(QTest::Click, Form1, Qt::Key_unknown, key, Qt::NoModifier);
        const QString page =
            os::join(os::join(os::currentDirectory(), u"HtmlHelp"_s), u"main.html"_s);
        // The list has to match as a whole, so opening the page twice would fail as well as not
        // opening it.
        QCOMPARE(fixture.shell.opened, opens ? QStringList{page} : QStringList{});
    }
};

EKZ_TEST_MAIN(MainMenuTest)
#include "test_main_menu.moc"
