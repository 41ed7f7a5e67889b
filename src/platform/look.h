#pragma once

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>
#include <optional>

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

// The font and colours of a control in the layout tables; what is left unset keeps the
// window's.
struct Appearance {
    std::optional<QFont> font = std::nullopt;
    std::optional<QColor> background = std::nullopt;
    std::optional<QColor> text = std::nullopt;
};

void apply(QWidget* widget, const Appearance& appearance);

// Names a control made elsewhere and puts it where the layout has it, in its parent's
// coordinates, with its appearance.
template <class Widget>
Widget* place(Widget* widget, const QString& name, const QRect& rectangle,
              const Appearance& appearance = {}) {
    widget->setObjectName(name);
    widget->setGeometry(rectangle);
    apply(widget, appearance);
    return widget;
}

// A control's caption: a group box's title, else its text; controls without one take none.
template <class Widget>
void setCaption(Widget* widget, const QString& caption) {
    if constexpr (requires { widget->setTitle(caption); })
        widget->setTitle(caption);
    else if constexpr (requires { widget->setText(caption); })
        widget->setText(caption);
}

// A control of a window's layout table: its position rectangle, caption, font and colours.
template <class Widget>
Widget* control(QWidget* parent, const QString& name, const QRect& rectangle,
                const QString& caption = QString(), const Appearance& appearance = {}) {
    auto* widget = place(new Widget(parent), name, rectangle, appearance);
    if (!caption.isNull()) setCaption(widget, caption);
    return widget;
}

// A control that sizes itself to its caption from the top left corner the layout gives.
template <class Widget>
Widget* control(QWidget* parent, const QString& name, QPoint topLeft, const QString& caption,
                const Appearance& appearance = {}) {
    auto* widget = control<Widget>(parent, name, QRect(topLeft, QSize()), caption, appearance);
    widget->adjustSize();
    return widget;
}

}  // namespace platform::look
