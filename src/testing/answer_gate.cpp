/*
 * Filters left-button events ahead of the watched buttons and swallows those that must not answer.
 * questionChanged shuts the gate and forgets the pressed button; questionDrawn opens it. A release
 * passes only on the button whose press passed.
 */
#include "testing/answer_gate.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>

AnswerGate::AnswerGate(QObject* parent) : QObject(parent) {}

void AnswerGate::watch(QAbstractButton* button) { button->installEventFilter(this); }

void AnswerGate::questionChanged() {
    drawn_ = false;
    pressed_ = nullptr;
}

void AnswerGate::questionDrawn() { drawn_ = true; }

bool AnswerGate::eventFilter(QObject* watched, QEvent* event) {
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (!button) return false;
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            return !letPress(button, *static_cast<QMouseEvent*>(event));
        case QEvent::MouseButtonRelease:
            return !letRelease(button, *static_cast<QMouseEvent*>(event));
        default:
            return false;
    }
}

bool AnswerGate::letPress(QAbstractButton* button, const QMouseEvent& press) {
    if (press.button() != Qt::LeftButton) return true;
    if (!drawn_ || soonAfterAnswer(press.timestamp())) return false;
    pressed_ = button;
    return true;
}

// A release answers only after a press that was let through for this question; a button held
// down while the question changed comes up without answering.
bool AnswerGate::letRelease(QAbstractButton* button, const QMouseEvent& release) {
    if (release.button() != Qt::LeftButton) return true;
    if (button != pressed_) {
        // The swallowed release never reaches the button, which would otherwise stay down.
        button->setDown(false);
        return false;
    }
    pressed_ = nullptr;
    // The button has yet to handle this release, so isDown still tells whether a click follows; a
    // pointer dragged off starts no interval.
    if (button->isDown()) answeredAt_ = release.timestamp();
    return true;
}

bool AnswerGate::soonAfterAnswer(quint64 timestamp) const {
    const auto interval = quint64(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    // The order test keeps the unsigned difference from wrapping. With an interval of 400 and an
    // answer at 1000, a press at 1399 is refused, one at 1400 passes.
    return answeredAt_ && timestamp >= *answeredAt_ && timestamp - *answeredAt_ < interval;
}
