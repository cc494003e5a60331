#pragma once

#include <QProxyStyle>

// The application's look, painted over Fusion from the palette. Widgets choose a look with two
// properties, read when the widget is polished: "variant" on push buttons (filled, outlined, text,
// light, row, icon, chipButton; none is a flat text button) and "role" on frames (card, divider, appBar,
// tabBar, dialog, dragHandle), on scroll areas (transparent) and on editors (bare: no frame of their own).
// A property set on a widget that is already polished takes effect after AppStyle::repolish.
class AppStyle final : public QProxyStyle {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppStyle)
public:
    AppStyle();

    // Applies the look again after a widget's variant or role changed once it was shown.
    static void repolish(QWidget* widget);

    void polish(QWidget* widget) override;
    void unpolish(QWidget* widget) override;
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override;
    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override;
};
