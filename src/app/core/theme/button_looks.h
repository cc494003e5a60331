#pragma once

#include <QFont>
#include <QMargins>
#include <QRgb>
#include <QStyle>

class QPainter;
class QPushButton;
class QStyleOptionButton;
class QWidget;

// The push button variants of the application style: what each looks like, its geometry and its painting.
namespace StyleLooks {

// How one push button variant looks. Insets are the border plus the padding around the label.
struct ButtonLook {
    const char* name;
    QRgb fill;
    QRgb hover;
    QRgb pressed;
    QRgb disabledFill;
    QRgb text;
    QRgb disabledText;
    QRgb border;
    int radius;
    int padX;
    int padY;
    int fontPx;
    QFont::Weight weight;
    int height;   // 0: the content's height
    bool leading; // the label at the start, not centred
};

// The look a widget's "variant" asks for; an unknown or missing variant is the flat text button.
const ButtonLook& buttonLook(const QWidget* widget);

const QPushButton* pushButton(const QWidget* widget);

int borderWidth(const ButtonLook& look);
QMargins buttonInsets(const ButtonLook& look);

// The bevel in the fill the button's state asks for.
void drawButtonBevel(const QStyleOptionButton& button, const ButtonLook& look, QPainter* painter);
// The icon and text, mirrored as the button's direction asks.
void drawButtonLabel(const QStyleOptionButton& button, const ButtonLook& look, QPainter* painter);

} // namespace StyleLooks
