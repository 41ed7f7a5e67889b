#include "shell/main.h"

#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <initializer_list>

#include "os/os.h"
#include "platform/guarded.h"
#include "platform/keys.h"
#include "platform/look.h"
#include "platform_core/error.h"
#include "platform_core/files.h"
#include "selection/sele.h"
#include "shell/teacher_access.h"
#include "store/layout.h"

namespace look = platform::look;

using namespace Qt::StringLiterals;

bool Animating = true;
int TestDX = 0, TestDY = 0;
int OptionsDX = 0, OptionsDY = 0;
int ExitDX = 0, ExitDY = 0;

platform::FormSlot<TForm1> Form1;

// The signs give the starting directions: Test and Exit set off to the right and up, Options to
// the left and down.
void mainStart() {
    Animating = true;
    TestDX = +1;
    TestDY = -1;
    OptionsDX = -1;
    OptionsDY = +1;
    ExitDX = +1;
    ExitDY = -1;
}

namespace {

using platform::Shape;

// A timer asked for 1 ms got its ticks at the pace of the system clock; the animation keeps a
// pace like that.
constexpr int kTickInterval = 12;
// How close to the client area's edges a zone may come before it bounces.
constexpr int kBounceMargin = 5;
constexpr int kLabelWidth = 89;

const QString kPictureHint = u"Нажмите \"H\" для получения справки"_s;
const QString kTestHint = u"Кликни, выбери тест, просмотри теорию, и протестируйся"_s;
const QString kOptionsHint = u"Здесь вы можете отредактировать тест"_s;
const QString kResultsHint = u"Кликни для просмотра сводных результатов"_s;
const QString kExitHint = u"Кликни для выхода"_s;

// Latin H and Y and Cyrillic ER, in both cases.
const QString kHelpKeys = u"HhYy\u0420\u0440"_s;

constexpr Qt::WindowFlags kSplashBorder = Qt::Window | Qt::FramelessWindowHint;
// A fixed frame with a title bar and the close box only.
constexpr Qt::WindowFlags kSingleBorder = Qt::Window | Qt::CustomizeWindowHint |
                                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                          Qt::WindowCloseButtonHint;

Shape* makeZone(QWidget* parent, const QString& name, const QRect& geometry) {
    auto* zone = look::control<Shape>(parent, name, geometry);
    // A disabled widget gets no mouse presses, so the zones cannot be used while they bounce;
    // Image1Click enables them.
    zone->setEnabled(false);
    return zone;
}

// The file as a JPEG picture, whatever its name says.
QImage loadJpeg(const QString& name) {
    std::optional<QByteArray> content = platform::readRegularFile(os::resolve(name));
    if (!content) throw platform::EInOutError(u"Не удаётся открыть файл «%1»"_s.arg(name));
    // The buffer works on the bytes of content without copying them, so content must outlive the
    // reader.
    QBuffer buffer(&*content);
    QImageReader reader(&buffer, "jpeg");
    // With detection left on, the reader would go on to try other formats when the content is not
    // JPEG, and would accept them.
    reader.setAutoDetectImageFormat(false);
    const QImage picture = reader.read();
    if (picture.isNull())
        throw platform::EInvalidGraphic(u"Файл «%1» не является рисунком JPEG"_s.arg(name));
    return picture;
}

// The data root's menu picture; a data root without one, such as a new empty one, gets the
// picture built into the program. One that is there but cannot be read is reported.
QImage menuPicture() {
    if (!QFileInfo::exists(os::resolve(store::kMenuPicture))) return QImage(u":/menu.jpg"_s);
    return loadJpeg(store::kMenuPicture);
}

}  // namespace

TForm1::TForm1() : Form(u"Form1"_s, u"Загрузка..."_s) {
    setWindowFlags(kSplashBorder);
    setFont(look::sans(11));
    placeAt(229, 132);

    Image1 = look::control<platform::Image>(this, u"Image1"_s, {0, 0, 320, 265});
    Image1->setPicture(QImage(u":/splash.jpg"_s));

    // setHint sizes it to the hint it shows.
    Label1 = look::control<QLabel>(this, u"Label1"_s, QPoint(0, 216), kPictureHint);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label1->setAutoFillBackground(true);
    QPalette red = Label1->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    Label1->setPalette(red);

    Exit = makeZone(this, u"Exit"_s, {27, 149, 159, 65});
    Test = makeZone(this, u"Test"_s, {52, 57, 159, 65});
    Options = makeZone(this, u"Options"_s, {27, 110, 159, 63});
    re = makeZone(this, u"re"_s, {92, 137, 159, 65});
    re->setPenMode(Shape::PenMode::Mask);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(u"Timer1"_s);
    Timer1->setInterval(kTickInterval);

    connectHandlers();
    nameZones();
    setHint(kPictureHint);
    Timer1->start();
}

void TForm1::connectHandlers() {
    using platform::guarded;
    connect(Image1, &platform::Image::clicked, this, guarded([this] { Image1Click(); }));
    connect(Image1, &platform::Image::mouseMoved, this, guarded([this] { Image1MouseMove(); }));
    connect(Exit, &Shape::pressed, this, guarded([this] { ExitMouseDown(); }));
    connect(Exit, &Shape::moved, this, guarded([this] { ExitMouseMove(); }));
    connect(Exit, &Shape::released, this, guarded([this] { ExitMouseUp(); }));
    connect(Test, &Shape::pressed, this, guarded([this] { TestMouseDown(); }));
    connect(Test, &Shape::moved, this, guarded([this] { TestMouseMove(); }));
    connect(Test, &Shape::released, this, guarded([this] { TestMouseUp(); }));
    connect(Options, &Shape::pressed, this, guarded([this] { OptionsMouseDown(); }));
    connect(Options, &Shape::moved, this, guarded([this] { OptionsMouseMove(); }));
    connect(Options, &Shape::released, this, guarded([this] { OptionsMouseUp(); }));
    connect(re, &Shape::pressed, this, guarded([this] { reMouseDown(); }));
    connect(re, &Shape::moved, this, guarded([this] { reMouseMove(); }));
    connect(re, &Shape::released, this, guarded([this] { reMouseUp(); }));
    connect(Timer1, &QTimer::timeout, this, guarded([this] { Timer1Timer(); }));
    // A zone reached by the keyboard shows its hint as the pointer over it does.
    connect(Test, &Shape::focused, this, guarded([this] { TestMouseMove(); }));
    connect(Options, &Shape::focused, this, guarded([this] { OptionsMouseMove(); }));
    connect(re, &Shape::focused, this, guarded([this] { reMouseMove(); }));
    connect(Exit, &Shape::focused, this, guarded([this] { ExitMouseMove(); }));
}

// The zones are reached in the order of the menu's activities, testing first.
void TForm1::nameZones() {
    Test->setAccessibleName(u"Тестирование"_s);
    Test->setAccessibleDescription(kTestHint);
    Options->setAccessibleName(u"Редактирование теста"_s);
    Options->setAccessibleDescription(kOptionsHint);
    re->setAccessibleName(u"Результаты"_s);
    re->setAccessibleDescription(kResultsHint);
    Exit->setAccessibleName(u"Выход"_s);
    Exit->setAccessibleDescription(kExitHint);
    Image1->setAccessibleName(u"Меню"_s);
    Image1->setAccessibleDescription(kPictureHint);
    setTabOrder(Test, Options);
    setTabOrder(Options, re);
    setTabOrder(re, Exit);
}

void TForm1::Timer1Timer() {
    // The first tick after the click stops the timer before a further step, so the places given by
    // Image1Click are not disturbed.
    if (!Animating) {
        Timer1->stop();
        return;
    }
    bounce(Test, TestDX, TestDY);
    bounce(Options, OptionsDX, OptionsDY);
    bounce(Exit, ExitDX, ExitDY);
}

// Reverses a step when the zone, where it stands before this move, lies closer to an edge than
// the margin; then moves it.
void TForm1::bounce(Shape* zone, int& dx, int& dy) {
    // For a zone 159 wide in a client area 320 wide the right limit is 320 - 159 - 5 = 156. At x =
    // 157 the step turns to -1 and the zone moves to 156; the next tick finds it within the limit
    // and keeps the direction. A zone further outside than one step would turn at each tick and
    // stay stuck at the edge.
    if (zone->x() < kBounceMargin || zone->x() > width() - zone->width() - kBounceMargin) dx = -dx;
    if (zone->y() < kBounceMargin || zone->y() > height() - zone->height() - kBounceMargin)
        dy = -dy;
    zone->move(zone->x() + dx, zone->y() + dy);
}

void TForm1::Image1Click() {
    Animating = false;
    Image1->setPicture(menuPicture());
    setSingleBorder();
    Test->move(91, 1);
    Options->move(91, 62);
    Exit->move(91, 205);
    for (Shape* zone : {Exit, Test, Options}) zone->setPenMode(Shape::PenMode::Mask);
    for (Shape* zone : {Exit, Options, Test, re}) zone->setEnabled(true);
    autoSize();
    if (!focusWidget()) Test->setFocus();
}

void TForm1::setSingleBorder() {
    if (!windowFlags().testFlag(Qt::FramelessWindowHint)) return;
    const QPoint place = pos();
    const bool shown = isVisible();
    reframing_ = true;
    setWindowFlags(kSingleBorder);
    move(place);
    if (shown) setVisible(true);
    reframing_ = false;
    // The window made anew is the same window to the windowing system's focus, which tells
    // nothing more: the keys would go to the menu's zones without their focus being shown.
    if (shown) QApplication::setActiveWindow(this);
}

void TForm1::setVisible(bool visible) {
    if (reframing_) {
        QWidget::setVisible(visible);
        return;
    }
    // The menu is back: the teacher's windows are closed and their password goes.
    if (visible) shell::forgetTeacherPassword();
    Form::setVisible(visible);
}

// The pen set on a press is put back by openSelection on release; Exit needs no such step, as its
// release closes the window.
void TForm1::ExitMouseDown() { Exit->setPenMode(Shape::PenMode::Not); }
void TForm1::TestMouseDown() { Test->setPenMode(Shape::PenMode::Not); }
void TForm1::OptionsMouseDown() { Options->setPenMode(Shape::PenMode::Not); }
void TForm1::reMouseDown() { re->setPenMode(Shape::PenMode::Not); }

void TForm1::ExitMouseUp() { Close(); }
void TForm1::TestMouseUp() { openSelection(Test, 1); }
void TForm1::OptionsMouseUp() { openSelection(Options, 2); }
void TForm1::reMouseUp() { openSelection(re, 3); }

void TForm1::openSelection(Shape* zone, std::uint8_t mode) {
    // Comes before the admission check, so the zone loses its pressed look even when the user is
    // turned away. The menu is likewise hidden after that check, and so stays on screen on a
    // refusal.
    zone->setPenMode(Shape::PenMode::Mask);
    // Testing is open to all; editing, creating and results are the teacher's.
    if (mode != 1 && !shell::teacherAdmitted()) return;
    Hide();
    // The selection window acts on the mode, so it must be set before that window is shown.
    MenuMode = mode;
    promt->Show();
}

void TForm1::ExitMouseMove() { setHint(kExitHint); }
void TForm1::OptionsMouseMove() { setHint(kOptionsHint); }
void TForm1::reMouseMove() { setHint(kResultsHint); }
void TForm1::TestMouseMove() { setHint(kTestHint); }
void TForm1::Image1MouseMove() { setHint(kPictureHint); }

void TForm1::FormKeyPress(QChar key) {
    // With a Russian keyboard layout active the H key types the Cyrillic er, so help opens there
    // as well.
    if (kHelpKeys.contains(key)) os::shellOpen(store::helpPage(u"main.html"_s));
}

// Until the menu is laid out, Enter and Space are a click on the picture.
void TForm1::keyPressEvent(QKeyEvent* event) {
    if (!Test->isEnabled() && platform::keys::isClickKey(*event)) {
        platform::dispatch([this] { Image1Click(); });
        return;
    }
    for (const QChar key : event->text()) platform::dispatch([this, key] { FormKeyPress(key); });
}

// The label wraps its text at its width, widened only for a word that is longer, and takes
// the height of the wrapped text.
void TForm1::setHint(const QString& text) {
    Label1->setText(text);
    const QRect wrapped =
        Label1->fontMetrics().boundingRect(QRect(0, 0, kLabelWidth, 0), Qt::TextWordWrap, text);
    // A longest word of 100 pixels makes the label 100 wide, while shorter ones leave it at 89.
    // The height is then asked for at that final width, so the two fit together.
    const int width = std::max(kLabelWidth, wrapped.width());
    Label1->resize(width, Label1->heightForWidth(width));
    autoSize();
}

// The client area is the bounding box of the visible controls.
void TForm1::autoSize() {
    QSize extent;
    const std::initializer_list<const QWidget*> controls = {Image1, Label1,  Exit,
                                                            Test,   Options, re};
    // isHidden is false for controls of a window that is not shown yet, so this also works from
    // the constructor; isVisible would be false there for each of them and leave the extent empty.
    for (const QWidget* control : controls)
        if (!control->isHidden())
            extent = extent.expandedTo(
                {control->x() + control->width(), control->y() + control->height()});
    // A fixed size also keeps the user from resizing the window.
    setFixedSize(extent);
}
