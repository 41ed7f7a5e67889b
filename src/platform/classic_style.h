#pragma once

#include <QProxyStyle>

namespace platform {

// The look the windows were laid out for, where the system's style differs from it: group boxes
// have an etched frame in grey and white (seen on any background), and their caption sits on
// the frame's top line at the left, on the box's own background, so that the controls placed
// below the caption lie inside the frame.
class ClassicStyle : public QProxyStyle {
    Q_OBJECT

  public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                         SubControl subControl, const QWidget* widget = nullptr) const override;
};

}  // namespace platform
