/*
 * Draws group boxes without a check box in an etched look and leaves everything else to the base
 * style. Drawing asks subControlRect for the frame and caption rectangles, so what is painted and
 * where child controls are placed follow the same geometry. The frame is painted first and the
 * caption is then laid over its top line.
 */
#include "platform/classic_style.h"

#include <QPainter>
#include <QStyleOptionGroupBox>
#include <algorithm>

namespace platform {
namespace {

const QColor kEtchShadow(0x80, 0x80, 0x80);
const QColor kEtchLight(0xFF, 0xFF, 0xFF);
// Where the caption starts, and the blank kept on either side of its text.
constexpr int kCaptionLeft = 8;
constexpr int kCaptionPadding = 2;

// Zero without a caption, which puts the frame's top line at the very top of the box.
int captionHeight(const QStyleOptionGroupBox& box) {
    return box.text.isEmpty() ? 0 : box.fontMetrics.height();
}

}  // namespace

void ClassicStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                 QPainter* painter, const QWidget* widget) const {
    if (element != PE_FrameGroupBox) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // A one-pixel pen paints one pixel more than the rectangle's width and height. For a box of
    // 100 by 50 at the origin the white outline covers x 1 to 99 and y 1 to 49, the grey one x 0
    // to 98 and y 0 to 48, so both stay inside.
    const QRect frame = option->rect.adjusted(0, 0, -1, -1);
    painter->save();
    painter->setBrush(Qt::NoBrush);
    painter->setPen(kEtchLight);
    painter->drawRect(frame.translated(1, 1).adjusted(0, 0, -1, -1));
    painter->setPen(kEtchShadow);
    // Grey comes second and wins where the two outlines cross.
    painter->drawRect(frame.adjusted(0, 0, -1, -1));
    painter->restore();
}

void ClassicStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                      QPainter* painter, const QWidget* widget) const {
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    // The same condition stands in subControlRect. The two must agree, or a box would be drawn by
    // one style and measured by the other.
    if (control != CC_GroupBox || !box || (box->subControls & SC_GroupBoxCheckBox)) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    QStyleOptionFrame frame;
    frame.QStyleOption::operator=(*box);
    frame.rect = subControlRect(CC_GroupBox, box, SC_GroupBoxFrame, widget);
    drawPrimitive(PE_FrameGroupBox, &frame, painter, widget);
    if (box->text.isEmpty()) return;
    const QRect caption = subControlRect(CC_GroupBox, box, SC_GroupBoxLabel, widget);
    // Wipes out the piece of the frame's line that runs behind the text.
    painter->fillRect(caption, box->palette.window());
    drawItemText(painter, caption, Qt::AlignCenter | Qt::TextShowMnemonic, box->palette,
                 box->state & State_Enabled, box->text, QPalette::WindowText);
}

QRect ClassicStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                   SubControl subControl, const QWidget* widget) const {
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (control != CC_GroupBox || !box || (box->subControls & SC_GroupBoxCheckBox))
        return QProxyStyle::subControlRect(control, option, subControl, widget);
    const int height = captionHeight(*box);
    switch (subControl) {
        case SC_GroupBoxFrame:
            // The top line passes through the middle of the caption: with a height of 16 the frame
            // starts 8 pixels down.
            return box->rect.adjusted(0, height / 2, 0, 0);
        case SC_GroupBoxLabel: {
            const int width = box->fontMetrics.horizontalAdvance(box->text) + 2 * kCaptionPadding;
            return QRect(box->rect.left() + kCaptionLeft, box->rect.top(), width, height);
        }
        case SC_GroupBoxContents:
            // Two pixels are the thickness of the etched line. At the top the caption's height
            // replaces them when it is larger.
            return box->rect.adjusted(2, std::max(height, 2), -2, -2);
        default:
            return QProxyStyle::subControlRect(control, option, subControl, widget);
    }
}

}  // namespace platform
