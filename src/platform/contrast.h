#pragma once

#include <QColor>
#include <QPalette>
#include <QWidget>
#include <vector>

// The colour schemes of the windows: the layouts' own, and a high-contrast one that keeps the
// layout and every colour's hue but raises each text to kLeastTextContrast against its
// background and each focus mark to kLeastMarkContrast against the control it marks.
namespace platform::look {

inline constexpr double kLeastTextContrast = 4.5;
inline constexpr double kLeastMarkContrast = 3.0;

// The contrast ratio of two colours as the accessibility guidelines define it, 1 to 21.
double contrastRatio(const QColor& first, const QColor& second);

// Switches the scheme of the whole program: every palette set afterwards or before is raised in
// high contrast; switching back restores the program's standard palette.
void useHighContrast(bool high);
bool highContrast();

// The colour to paint a text in on a background: in high contrast the colour of its hue
// nearest to it that stands out enough, else the colour itself. For what a control paints
// itself, outside its palette.
QColor readable(const QColor& text, const QColor& background);

// A text's role in a control's palette and the role of the background it is painted on.
struct TextPair {
    QPalette::ColorRole text;
    QPalette::ColorRole background;
};

// Whether the control's colours are its palette's: a style sheet's colours, on it or on a
// control it lies in, are its own and stay.
bool paintsFromPalette(const QWidget* control);

// The pairs a control paints its texts with: flat buttons have their captions on the window's
// background, not on a button face; scroll bars their arrows on button faces.
std::vector<TextPair> textPairs(const QWidget* control);

// The colour the style frames a focused control in, and the background the frame lies on.
QColor focusMark(const QPalette& palette, QPalette::ColorGroup group);
QPalette::ColorRole focusSurface(const QWidget* control);

}  // namespace platform::look
