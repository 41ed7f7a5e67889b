/*
 * Two controls that paint themselves and turn mouse events into signals. Image pairs a left press
 * with its release to make a click, while Shape passes on presses, moves and releases of whichever
 * button. Their setters store the new state and call update, so the painting follows later from
 * the event loop.
 */
#include "platform/pictures.h"

#include <QMouseEvent>
#include <QPainter>

namespace platform {

// Without tracking, moves would arrive only while a button is held down.
Image::Image(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

void Image::setPicture(const QImage& picture) {
    picture_ = picture;
    update();
}

void Image::setStretch(bool stretch) {
    stretch_ = stretch;
    update();
}

void Image::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (stretch_)
        painter.drawImage(rect(), picture_);
    else
        painter.drawImage(0, 0, picture_);
}

void Image::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressed_ = true;
}

void Image::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Qt sends the release to the control that took the press, even when the pointer has left it,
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

void Shape::paintEvent(QPaintEvent*) {
    if (mode_ == PenMode::Mask) return;
    QPainter painter(this);
    // This mode ignores the source colour: the fill only says which pixels to invert, black to
    // white and back.
    painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    painter.fillRect(rect(), Qt::white);
}

void Shape::changeEvent(QEvent* event) {
    // The event also comes when a parent is disabled, so the attribute follows the state in
    // effect.
    if (event->type() == QEvent::EnabledChange)
        setAttribute(Qt::WA_TransparentForMouseEvents, !isEnabled());
    QWidget::changeEvent(event);
}

void Shape::mousePressEvent(QMouseEvent*) { Q_EMIT pressed(); }
void Shape::mouseMoveEvent(QMouseEvent*) { Q_EMIT moved(); }
void Shape::mouseReleaseEvent(QMouseEvent*) { Q_EMIT released(); }

}  // namespace platform
