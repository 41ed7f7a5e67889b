#pragma once

#include <QColor>
#include <QFont>

class QWidget;

// Fonts and colours of the testing windows.
namespace look {

inline const QColor kBlack{0x00, 0x00, 0x00};
inline const QColor kYellow{0xFF, 0xFF, 0x00};
inline const QColor kAqua{0x00, 0xFF, 0xFF};
inline const QColor kLime{0x00, 0xFF, 0x00};
inline const QColor kGreen{0x00, 0x80, 0x00};
inline const QColor kBlue{0x00, 0x00, 0xFF};

// The system's sans font at a pixel size.
QFont sans(int pixelSize);
// The system's serif font at a pixel size.
QFont serif(int pixelSize, bool bold = false);

// A window or control that paints its own background.
void setBackground(QWidget* widget, const QColor& colour);
// The colour of a control's text (labels, buttons, edits).
void setTextColour(QWidget* widget, const QColor& colour);

}  // namespace look
