/*
 * Brings every way of showing, hiding and closing a window onto one path. Show and Hide go through
 * setVisible, which runs the handlers inside dispatch, while closeEvent hands Qt's close request
 * to Close.
 */
#include "platform/form.h"

#include <QCloseEvent>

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
    // Must be read before the base call changes it; otherwise no change would be seen and no
    // handler would run.
    const bool wasVisible = isVisible();
    QWidget::setVisible(visible);
    if (visible && !wasVisible) dispatch([this] { FormShow(); });
    if (!visible && wasVisible) dispatch([this] { FormHide(); });
}

void Form::placeAt(int left, int top) { move(left, top); }

QSize Form::outerSize() const {
    const QSize frame = frameGeometry().size();
    // Equal sizes mean that no frame is known: a 400x300 window then counts as 408x328.
    if (frame != size()) return frame;
    return size() + kStandardFrame;
}

void Form::resizeOuter(int width, int height) {
    const QSize frame = outerSize() - size();
    resize(width - frame.width(), height - frame.height());
}

void Form::closeEvent(QCloseEvent* event) {
    // Keeps Qt from hiding the window by itself, so that Close alone decides.
    event->ignore();
    dispatch([this] { Close(); });
}

bool Form::isMainForm() const { return Application::isMainForm(this); }

}  // namespace platform
