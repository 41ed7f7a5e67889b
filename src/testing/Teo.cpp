#include "testing/Teo.h"

#include <QImage>
#include <QTimer>
#include <QVBoxLayout>

#include "os/os.h"
#include "page_view/page_view_process.h"
#include "platform/guarded.h"
#include "platform/keys.h"
#include "platform/look.h"
#include "platform/pictures.h"
#include "selection/sele.h"
#include "shell/main.h"
#include "store/layout.h"
#include "testing/tes.h"

namespace look = platform::look;

platform::FormSlot<TTest> Test;

namespace {

constexpr int kLeftWidth = 65;
constexpr int kRightWidth = 62;
constexpr int kBrowserLeft = 64;
// The browser ends this far above the window's outer bottom edge.
constexpr int kBrowserBottomGap = 30;

// The help folder as the viewer names it; names are matched without regard to case.
const QString kViewerHelpFolder = QStringLiteral("HTMLHelp");

// The arrows are placed by resizeEvent.
platform::Image* arrow(QWidget* parent, const QString& name, const QString& resource) {
    auto* picture = look::control<platform::Image>(parent, name, QRect());
    picture->setPicture(QImage(resource));
    picture->setStretch(true);
    return picture;
}

}  // namespace

TTest::TTest()
    : Form(QStringLiteral("Test"), QStringLiteral("Теория")),
      left(arrow(this, QStringLiteral("left"), QStringLiteral(":/arrow-left.jpg"))),
      WebBrowser1(new QWidget(this)),
      right(arrow(this, QStringLiteral("right"), QStringLiteral(":/arrow-right.jpg"))) {
    look::setBackground(this, look::kBlack);
    look::place(WebBrowser1, QStringLiteral("WebBrowser1"), {kBrowserLeft, 0, 369, 321});
    (new QVBoxLayout(WebBrowser1))->setContentsMargins(0, 0, 0, 0);
    placeAt(190, 114);
    resizeOuter(516, 349);
    alignArrows();
    connectHandlers();
    left->setReachableByKeys(QStringLiteral("Назад, в главное меню"));
    right->setReachableByKeys(QStringLiteral("Далее, к тестированию"));
    WebBrowser1->setAccessibleName(QStringLiteral("Страница теории"));
    setTabOrder(right, left);
}

void TTest::connectHandlers() {
    connect(left, &platform::Image::clicked, this, platform::guarded([this] { leftClick(); }));
    connect(right, &platform::Image::clicked, this, platform::guarded([this] { rightClick(); }));
    // Keys that the page does not take (it has them while it holds the focus) act as the arrows.
    platform::keys::onKeys(this, {Qt::Key_Left, Qt::Key_PageUp}, [this] { leftClick(); });
    platform::keys::onKeys(this, {Qt::Key_Right, Qt::Key_PageDown}, [this] { rightClick(); });
}

TTest::~TTest() = default;

void TTest::usePageView(PageView* view) { substitute_ = view; }

PageView& TTest::pageView() {
    if (substitute_) return *substitute_;
    if (!ownView_) {
        auto* view = new ProcessPageView(WebBrowser1);
        WebBrowser1->layout()->addWidget(view);
        ownView_.reset(view);
    }
    return *ownView_;
}

void TTest::FormShow() {
    const bool hasTheory = os::fileExists(store::relativeToRoot(TestName, store::kTheoryIndex));
    const QString folder = hasTheory ? TestName : kViewerHelpFolder;
    pageView().navigate(os::resolve(store::inTestFolder(folder, store::kTheoryIndex)));
    right->setFocus();
}

void TTest::FormResize() {
    WebBrowser1->resize(right->x() - left->x() - left->width(),
                        outerSize().height() - kBrowserBottomGap);
}

void TTest::leftClick() {
    Close();
    Form1->Show();
}

void TTest::rightClick() {
    Close();
    tester->Show();
}

// The page view and its engine's processes go with the viewer, before the runner starts, and
// so does the window's pixel buffer, as large as the runner's own, once the window is hidden:
// the next showing makes it anew.
void TTest::FormClose() {
    ownView_.reset();
    QTimer::singleShot(0, this, [this] {
        if (!isVisible()) destroy();
    });
    Form1->Show();
}

void TTest::resizeEvent(QResizeEvent* event) {
    Form::resizeEvent(event);
    alignArrows();
    platform::dispatch([this] { FormResize(); });
}

// The arrows keep to the window's left and right edges, full height.
void TTest::alignArrows() {
    left->setGeometry(0, 0, kLeftWidth, height());
    right->setGeometry(width() - kRightWidth, 0, kRightWidth, height());
}
