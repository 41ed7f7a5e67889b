#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QWidget;

// The fonts, colours and places the windows were laid out with.
namespace platform::look {

inline const QColor kBlack{0x00, 0x00, 0x00};
inline const QColor kYellow{0xFF, 0xFF, 0x00};
inline const QColor kAqua{0x00, 0xFF, 0xFF};
inline const QColor kLime{0x00, 0xFF, 0x00};
inline const QColor kGreen{0x00, 0x80, 0x00};
inline const QColor kBlue{0x00, 0x00, 0xFF};
inline const QColor kRed{0xFF, 0x00, 0x00};

// "MS Sans Serif" of the layouts: a sans font with the metrics of the common office sans
// where installed, else the system's sans, at a character height in pixels.
QFont sans(int pixelSize, bool bold = false);
// "Times New Roman" of the layouts, likewise with the serif.
QFont serif(int pixelSize, bool bold = false);

// The font, a pixel smaller at a time, until the text fits the width: the stand-in fonts run
// wider than the ones the windows were laid out with, and the controls keep their places.
QFont fitted(QFont font, const QString& text, int width);

// A window or control that paints its own background in the colour.
void setBackground(QWidget* widget, const QColor& colour);
// The colour of a control's text (labels, buttons, edits), also while it is disabled.
void setTextColour(QWidget* widget, const QColor& colour);
// Both at once.
void setColours(QWidget* widget, const QColor& background, const QColor& text);

// Names a control and puts it where the layout has it, in its parent's coordinates.
template <class Widget>
Widget* place(Widget* widget, const QString& name, int left, int top, int width, int height) {
    widget->setObjectName(name);
    widget->setGeometry(left, top, width, height);
    return widget;
}

}  // namespace platform::look
