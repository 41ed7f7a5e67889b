/*
 * Builds the fonts of the windows and colours their controls. sans and serif share one helper that
 * falls back when the wanted family is not installed. The colour functions change a copy of the
 * widget's palette and set it back, so roles they do not name keep their colours; apply runs only
 * the parts that an Appearance sets.
 */
#include "platform/look.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPalette>
#include <QWidget>

namespace platform::look {
namespace {

// Colours go into all three groups, or a control would change its look when its window loses the
// focus or it is disabled.
constexpr QPalette::ColorGroup kGroups[] = {QPalette::Active, QPalette::Inactive,
                                            QPalette::Disabled};

// The layouts' fonts are narrower than the wide system fonts; the metric-compatible families
// keep the texts inside the controls laid out for them.
QFont font(const QString& family, QFont::StyleHint hint, int pixelSize, bool bold) {
    // Starting from the application's font carries over whatever is not set below.
    QFont chosen = QApplication::font();
    if (QFontDatabase::hasFamily(family))
        chosen.setFamily(family);
    else
        chosen.setStyleHint(hint);
    chosen.setPixelSize(pixelSize);
    chosen.setBold(bold);
    return chosen;
}

}  // namespace

QFont sans(int pixelSize, bool bold) {
    return font(QStringLiteral("Liberation Sans"), QFont::SansSerif, pixelSize, bold);
}

QFont serif(int pixelSize, bool bold) {
    QFont chosen = font(QStringLiteral("Liberation Serif"), QFont::Serif, pixelSize, bold);
    // A style hint counts only when the font's family cannot be found, and here that is still the
    // application's own family. The generic name asks for a serif outright.
    if (!QFontDatabase::hasFamily(QStringLiteral("Liberation Serif")))
        chosen.setFamily(QStringLiteral("serif"));
    return chosen;
}

QFont fitted(QFont font, const QString& text, int width) {
    constexpr int kSmallest = 8;
    // Stops at 8 pixels even if the text is still too wide. A font sized in points reports -1 here
    // and comes back unchanged.
    while (font.pixelSize() > kSmallest && QFontMetrics(font).horizontalAdvance(text) > width)
        font.setPixelSize(font.pixelSize() - 1);
    return font;
}

void setBackground(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    // Plain widgets paint their background with Window, edits and lists with Base.
    for (QPalette::ColorGroup group : kGroups)
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base})
            palette.setColor(group, role, colour);
    widget->setPalette(palette);
    // Without this a plain child widget leaves its background unpainted and the parent shows
    // through.
    widget->setAutoFillBackground(true);
}

void setTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    for (QPalette::ColorGroup group : kGroups)
        for (QPalette::ColorRole role :
             {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
            palette.setColor(group, role, colour);
    widget->setPalette(palette);
}

void setColours(QWidget* widget, const QColor& background, const QColor& text) {
    setBackground(widget, background);
    setTextColour(widget, text);
}

void apply(QWidget* widget, const Appearance& appearance) {
    if (appearance.font) widget->setFont(*appearance.font);
    if (appearance.background) setBackground(widget, *appearance.background);
    if (appearance.text) setTextColour(widget, *appearance.text);
}

}  // namespace platform::look
