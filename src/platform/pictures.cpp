/*
 * Implements two hand-painted controls that answer to both mouse and keyboard. Image joins a left
 * press and release into one clicked signal, while Shape passes presses, moves and releases on as
 * separate signals. Setters store the state and ask for a repaint; the paint handlers read it and
 * draw the focus mark last, on top.
 */
#include "platform/pictures.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "platform/contrast.h"
#include "platform/keys.h"

namespace platform {
namespace {

// A frame two pixels wide, inverting what lies beneath, so that it shows on any picture; in
// high contrast a white frame around a black one, one of which stands out from any colour.
void paintFocusMark(QWidget* control) {
    QPainter painter(control);
    constexpr int kWidth = 2;
    const auto frame = [&painter](const QRect& outer, const QColor& colour) {
        painter.fillRect(outer.left(), outer.top(), outer.width(), kWidth, colour);
        // bottom() is the last row inside the rectangle: with 20 rows it is 19, and the strip
        // covers rows 18 and 19.
        painter.fillRect(outer.left(), outer.bottom() - kWidth + 1, outer.width(), kWidth, colour);
        // The side strips leave out the corners, which the top and bottom strips have covered:
        // inverting a pixel twice would bring back its old colour.
        painter.fillRect(outer.left(), outer.top() + kWidth, kWidth, outer.height() - 2 * kWidth,
                         colour);
        painter.fillRect(outer.right() - kWidth + 1, outer.top() + kWidth, kWidth,
                         outer.height() - 2 * kWidth, colour);
    };
    if (look::highContrast()) {
        frame(control->rect(), Qt::white);
        frame(control->rect().adjusted(kWidth, kWidth, -kWidth, -kWidth), Qt::black);
        return;
    }
    // This mode inverts the destination whatever the source colour is, so the white passed below
    // has no effect on the result.
    painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    frame(control->rect(), Qt::white);
}

}  // namespace

// Without tracking, Qt sends moves only while a button is held, and mouseMoved would stay silent
// for a mere hover.
Image::Image(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

void Image::setPicture(const QImage& picture) {
    picture_ = picture;
    update();
}

void Image::setStretch(bool stretch) {
    stretch_ = stretch;
    update();
}

void Image::setReachableByKeys(const QString& accessibleName) {
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(accessibleName);
}

void Image::paintEvent(QPaintEvent*) {
    {
        // The inner block ends this painter before paintFocusMark opens its own: a widget takes
        // one active painter at a time.
        QPainter painter(this);
        if (stretch_)
            painter.drawImage(rect(), picture_);
        else
            painter.drawImage(0, 0, picture_);
    }
    if (keys::showsFocusMark(this)) paintFocusMark(this);
}

void Image::keyPressEvent(QKeyEvent* event) {
    // A picture not made reachable by keys leaves them to QWidget, which lets them go on to the
    // parent.
    if (focusPolicy() == Qt::NoFocus || !keys::isClickKey(*event))
        return QWidget::keyPressEvent(event);
    click();
}

void Image::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressed_ = true;
}

void Image::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Qt sends the release to the control that got the press, even when the pointer has left it,
    // so the position is checked too.
    const bool click = pressed_ && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click) Q_EMIT clicked();
}

void Image::mouseMoveEvent(QMouseEvent*) { Q_EMIT mouseMoved(); }

Shape::Shape(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

void Shape::setPenMode(PenMode mode) {
    mode_ = mode;
    update();
}

void Shape::click() {
    Q_EMIT pressed();
    Q_EMIT released();
}

void Shape::paintEvent(QPaintEvent*) {
    // Mask needs no painting, since ANDing with white changes nothing.
    if (mode_ == PenMode::Not) {
        QPainter painter(this);
        painter.setCompositionMode(QPainter::RasterOp_NotDestination);
        painter.fillRect(rect(), Qt::white);
    }
    if (keys::showsFocusMark(this)) paintFocusMark(this);
}

void Shape::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        // Both follow the effective state, so disabling a parent also lets the pointer through and
        // takes the shape out of the tab order.
        setAttribute(Qt::WA_TransparentForMouseEvents, !isEnabled());
        setFocusPolicy(isEnabled() ? Qt::TabFocus : Qt::NoFocus);
    }
    QWidget::changeEvent(event);
}

void Shape::keyPressEvent(QKeyEvent* event) {
    if (keys::isClickKey(*event)) return click();
    switch (event->key()) {
        case Qt::Key_Down:
        case Qt::Key_Right:
            return keys::moveFocus(this, true);
        case Qt::Key_Up:
        case Qt::Key_Left:
            return keys::moveFocus(this, false);
        default:
            QWidget::keyPressEvent(event);
    }
}

// Reached by the keyboard, the zone tells it as the pointer over it does.
void Shape::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    if (window()->testAttribute(Qt::WA_KeyboardFocusChange)) Q_EMIT focused();
}

void Shape::mousePressEvent(QMouseEvent*) { Q_EMIT pressed(); }
void Shape::mouseMoveEvent(QMouseEvent*) { Q_EMIT moved(); }
void Shape::mouseReleaseEvent(QMouseEvent*) { Q_EMIT released(); }

}  // namespace platform
