/*
 * Makes fonts sized in pixels and recolours widgets through their palettes; both setters start
 * from the widget's current palette and replace only their own roles, so background and text
 * colour can be set in either order.
 */
#include "testing/look.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace look {

QFont sans(int pixelSize) {
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    return font;
}

QFont serif(int pixelSize, bool bold) {
    QFont font(QStringLiteral("serif"));
    font.setStyleHint(QFont::Serif);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

void setBackground(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::Base, colour);
    widget->setPalette(palette);
    // A plain child widget shows its parent's background unless this is set.
    widget->setAutoFillBackground(true);
}

void setTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        palette.setColor(role, colour);
    widget->setPalette(palette);
}

}  // namespace look
