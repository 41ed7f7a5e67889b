#pragma once

class QTextEdit;
class QPlainTextEdit;

namespace platform {

// Tab and Shift+Tab move the focus along the window's tab order, as in every other control;
// Ctrl+Tab types a tab character into the text.
void tabMovesFocus(QTextEdit* edit);
void tabMovesFocus(QPlainTextEdit* edit);

}  // namespace platform
