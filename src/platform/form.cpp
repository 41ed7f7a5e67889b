/*
 * Turns the showing, hiding and closing of a window into guarded handler calls. Show and Hide go
 * through setVisible, which runs FormShow or FormHide after Qt has changed the state, and only on
 * a real change. Qt's own close request ends in Close, which either ends the program or runs
 * FormClose and then Hide.
 */
#include "platform/form.h"

#include <QCloseEvent>
#include <QScreen>
#include <algorithm>

#include "platform/application.h"
#include "platform/guarded.h"

namespace platform {

Form::Form(const QString& name, const QString& caption) : QWidget(nullptr) {
    setObjectName(name);
    setWindowTitle(caption);
}

void Form::Show() {
    setVisible(true);
    if (!isVisible()) return;  // its show handler closed it again
    raise();
    activateWindow();
}

void Form::Hide() { setVisible(false); }

void Form::Close() {
    if (isMainForm()) {
        Application::instance().terminate();
        return;
    }
    FormClose();
    Hide();
}

void Form::setVisible(bool visible) {
    const bool wasVisible = isVisible();
    if (visible && !wasVisible) fitOnScreen();
    QWidget::setVisible(visible);
    if (visible && !wasVisible) dispatch([this] { FormShow(); });
    if (!visible && wasVisible) dispatch([this] { FormHide(); });
}

void Form::placeAt(int left, int top) { move(left, top); }

// Each edge is kept inside the free area, the top left one first, so that a window larger than
// the area keeps its title bar and its top left controls in reach.
void Form::fitOnScreen() {
    const QScreen* shown = screen();
    if (!shown) return;
    const QRect free = shown->availableGeometry();
    const QSize frame = outerSize() - size();
    const QSize fitting = size().boundedTo(free.size() - frame).expandedTo(minimumSize());
    if (fitting != size()) resize(fitting);
    const QSize outer = fitting + frame;
    // right() is the last column inside the area, hence the + 1. On an area of columns 0 to 1919,
    // a window 800 wide at x = 1500 moves to 1920 - 800 = 1120.
    const int left = std::max(free.left(), std::min(x(), free.right() + 1 - outer.width()));
    const int top = std::max(free.top(), std::min(y(), free.bottom() + 1 - outer.height()));
    if (QPoint(left, top) != pos()) move(left, top);
}

QSize Form::outerSize() const {
    const QSize frame = frameGeometry().size();
    // Equal sizes mean that no frame is known yet.
    if (frame != size()) return frame;
    return size() + kStandardFrame;
}

void Form::resizeOuter(int width, int height) {
    const QSize frame = outerSize() - size();
    resize(width - frame.width(), height - frame.height());
}

void Form::closeEvent(QCloseEvent* event) {
    // Ignored, so that Qt does not hide the window itself: Close does that, and an error in
    // FormClose leaves it open.
    event->ignore();
    dispatch([this] { Close(); });
}

bool Form::isMainForm() const { return Application::isMainForm(this); }

}  // namespace platform
