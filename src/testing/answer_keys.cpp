/*
 * Turns key presses into clicks on the runner's buttons or moves of the focus. One event filter
 * sits on the window and on each answer button, and what it does with a press depends on which of
 * them received it. Answers go out through the button's own click, so keys and mouse end in the
 * same handlers.
 */
#include "testing/answer_keys.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QWidget>
#include <algorithm>

#include "platform/keys.h"
#include "testing/answer_gate.h"

// The gate is kept by reference and must outlive this object, which the window owns as its child.
AnswerKeys::AnswerKeys(QWidget* window, const std::array<QAbstractButton*, kButtons>& answers,
                       QAbstractButton* picture, const AnswerGate& gate)
    : QObject(window), window_(window), answers_(answers), picture_(picture), gate_(gate) {
    window->installEventFilter(this);
    for (QAbstractButton* button : answers) {
        button->setFocusPolicy(Qt::TabFocus);
        button->installEventFilter(this);
    }
    platform::keys::reachByKeys(picture);
    picture->setAccessibleDescription(QStringLiteral("Клавиша 0"));
    // arg fills both places with the same number: k = 0 gives variant 1, key 1.
    for (int k = 0; k < kButtons; ++k)
        answers[std::size_t(k)]->setAccessibleDescription(
            QStringLiteral("Вариант %1, клавиша %1").arg(k + 1));
}

bool AnswerKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    return take(watched, *static_cast<QKeyEvent*>(event));
}

// Keys the focused button leaves over reach the window: they are taken there.
bool AnswerKeys::take(QObject* watched, const QKeyEvent& key) {
    // Keypad digits carry KeypadModifier and still count; combinations with Ctrl, Alt or Shift
    // pass on untouched.
    if (key.modifiers() & ~Qt::KeypadModifier) return false;
    if (QAbstractButton* button = slotOfDigit(key)) {
        answer(button, key);
        return true;
    }
    if (key.key() == Qt::Key_0) {
        if (!key.isAutoRepeat() && picture_->isVisible()) picture_->click();
        return true;
    }
    // Past this check the cast holds, and Enter, Space and arrows received by the window itself
    // pass on.
    if (!isAnswer(watched)) return false;
    auto* focused = static_cast<QAbstractButton*>(watched);
    switch (key.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            answer(focused, key);
            return true;
        case Qt::Key_Down:
            platform::keys::moveFocus(focused, true);
            return true;
        case Qt::Key_Up:
            platform::keys::moveFocus(focused, false);
            return true;
        default:
            return false;
    }
}

void AnswerKeys::answer(QAbstractButton* button, const QKeyEvent& key) {
    // A click made in code sends no mouse events and works on a hidden button too, so both
    // conditions are checked here.
    if (key.isAutoRepeat() || !button->isVisible() || !gate_.drawn()) return;
    button->click();
}

QAbstractButton* AnswerKeys::slotOfDigit(const QKeyEvent& key) const {
    // Key_3 gives slot 2; Key_0 gives -1 and Key_9 gives 8, both refused.
    const int slot = key.key() - Qt::Key_1;
    if (slot < 0 || slot >= kButtons) return nullptr;
    return answers_[std::size_t(slot)];
}

bool AnswerKeys::isAnswer(QObject* object) const {
    return std::find(answers_.begin(), answers_.end(), object) != answers_.end();
}
