#pragma once

#include <QKeySequence>
#include <functional>
#include <initializer_list>

class QAbstractButton;
class QKeyEvent;
class QWidget;

// The keys that stand in for the mouse: the same handlers run as for a click.
namespace platform::keys {

// Enter or Return, of the main keyboard or the keypad.
bool isEnter(const QKeyEvent& key);
// Enter, Return or Space pressed once (not held): a key that acts as a click.
bool isClickKey(const QKeyEvent& key);

// The button takes the focus from the keyboard (a button the mouse left without the focus still
// does not take it from the mouse), and Enter or Return click it as Space does.
void reachByKeys(QAbstractButton* button);

// The keys run the action while the focus is anywhere in the window, unless the focused
// control takes them itself; with a condition, only while it holds (else the keys go on).
void onKeys(QWidget* window, std::initializer_list<int> keys, std::function<void()> action,
            std::function<bool()> when = {});
// Esc closes the window as its close box does.
void closeOnEscape(QWidget* window);

// Whether the control shows its focus mark: it has the focus and the window's focus moved by the
// keyboard, as Qt's own controls decide.
bool showsFocusMark(const QWidget* control);
// Moves the focus along the window's tab order as Tab does, marked as a move by the keyboard.
void moveFocus(QWidget* from, bool forward);

}  // namespace platform::keys
