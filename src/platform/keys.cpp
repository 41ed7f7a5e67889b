/*
 * Makes keys act as mouse clicks and moves the focus, by event filters and by helpers that
 * controls call from their own key handlers. Each filter is a child of the button or window it
 * watches, so Qt deletes it along with that object. A filter returns true for a key it takes,
 * which ends the delivery, and false to let the key go on.
 */
#include "platform/keys.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "platform/guarded.h"

namespace platform::keys {
namespace {

// Clicks its button on Enter or Return.
class EnterClicks : public QObject {
  public:
    explicit EnterClicks(QAbstractButton* button) : QObject(button), button_(button) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != button_ || event->type() != QEvent::KeyPress) return false;
        const auto& key = *static_cast<QKeyEvent*>(event);
        // The keypad's Enter carries KeypadModifier, so that one is let through; Ctrl+Enter and
        // the like are not taken.
        if (!isEnter(key) || key.modifiers() & ~Qt::KeypadModifier) return false;
        // Repeats of a held key are taken without a click, so holding Enter clicks once.
        if (!key.isAutoRepeat()) button_->click();
        return true;
    }

  private:
    QAbstractButton* button_;
};

// Runs an action on keys that reach the window: typed into it, or left over by the control
// with the focus.
class WindowKeys : public QObject {
  public:
    WindowKeys(QWidget* window, std::initializer_list<int> keys, std::function<void()> action,
               std::function<bool()> when)
        : QObject(window),
          window_(window),
          keys_(keys),
          action_(std::move(action)),
          when_(std::move(when)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != window_ || event->type() != QEvent::KeyPress) return false;
        const auto& key = *static_cast<QKeyEvent*>(event);
        if (key.modifiers() & ~Qt::KeypadModifier) return false;
        if (std::find(keys_.begin(), keys_.end(), key.key()) == keys_.end()) return false;
        // Asked only for a listed key without other modifiers. An empty condition counts as one
        // that holds.
        if (when_ && !when_()) return false;
        if (!key.isAutoRepeat()) dispatch(action_);
        return true;
    }

  private:
    QWidget* window_;
    std::vector<int> keys_;
    std::function<void()> action_;
    std::function<bool()> when_;
};

}  // namespace

bool isEnter(const QKeyEvent& key) {
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

bool isClickKey(const QKeyEvent& key) {
    return !key.isAutoRepeat() && (isEnter(key) || key.key() == Qt::Key_Space) &&
           !(key.modifiers() & ~Qt::KeypadModifier);
}

void reachByKeys(QAbstractButton* button) {
    // A policy that already includes Tab is left as it is; any other is replaced by Tab alone,
    // without focus by click.
    if (!(button->focusPolicy() & Qt::TabFocus)) button->setFocusPolicy(Qt::TabFocus);
    button->installEventFilter(new EnterClicks(button));
}

void onKeys(QWidget* window, std::initializer_list<int> keys, std::function<void()> action,
            std::function<bool()> when) {
    window->installEventFilter(new WindowKeys(window, keys, std::move(action), std::move(when)));
}

void closeOnEscape(QWidget* window) {
    onKeys(window, {Qt::Key_Escape}, [window] { window->close(); });
}

bool showsFocusMark(const QWidget* control) {
    return control->hasFocus() && control->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

void moveFocus(QWidget* from, bool forward) {
    QWidget* next = from;
    // The focus chain is a ring, so the walk ends at the starting control at the latest; then
    // there is nowhere to go and the focus stays.
    do {
        next = forward ? next->nextInFocusChain() : next->previousInFocusChain();
    } while (next != from && (next->window() != from->window() || !next->isVisible() ||
                              !next->isEnabled() || !(next->focusPolicy() & Qt::TabFocus)));
    if (next == from) return;
    // Set before the focus moves, because the focus handler of the next control may already read
    // it, as Shape::focusInEvent does.
    from->window()->setAttribute(Qt::WA_KeyboardFocusChange);
    next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

}  // namespace platform::keys
