/*
 * Holds the table of push button looks keyed by their "variant" name and paints a button from one
 * of them. buttonLook() picks a row by the widget's property, falling back to the first row. The
 * style draws the bevel with drawButtonBevel(), whose fill follows the button's state, then the
 * icon and text with drawButtonLabel() inside buttonInsets(), the padding plus a one-pixel border
 * when the look has one.
 */
#include "core/theme/button_looks.h"

#include <QPainter>
#include <QPushButton>
#include <QStyleOption>

#include "core/theme/app_colors.h"
#include "core/theme/style_shapes.h"

namespace StyleLooks {

namespace {

using namespace AppColors;

// Fields follow ButtonLook's order: name, fill, hover, pressed, disabled fill, text, disabled
// text, border, radius, padX, padY, font size, weight, height, leading. The unnamed row must stay
// first, as buttonLook() falls back to index 0. For "outlined" the border adds one pixel, so its
// insets are 21 across and 1 down.
constexpr ButtonLook buttonLooks[] = {
    {"", none, none, none, none, textPrimaryRgb, textSecondaryRgb, none, 0, 12, 6, 14, QFont::Medium, 0, false},
    {"filled", primaryRgb, primaryHoverRgb, primaryDarkRgb, primaryDisabledRgb, textPrimaryRgb, textDisabledRgb, none,
     12, 20, 0, 16, QFont::DemiBold, 52, false},
    {"outlined", none, hoverRgb, pressedRgb, none, textPrimaryRgb, textPrimaryRgb, borderRgb, 12, 20, 0, 16,
     QFont::Medium, 52, false},
    {"text", none, selectionRgb, selectionRgb, none, primaryRgb, primaryRgb, none, 8, 10, 6, 14, QFont::Medium, 0,
     false},
    {"light", lightRgb, lightHoverRgb, lightPressedRgb, lightPressedRgb, onLightRgb, onLightRgb, none, 12, 12, 6, 14,
     QFont::Medium, 0, false},
    {"row", none, hoverRgb, pressedRgb, none, textPrimaryRgb, textSecondaryRgb, none, 10, 0, 0, 14, QFont::Medium, 0,
     true},
    {"icon", none, hoverRgb, pressedRgb, none, textPrimaryRgb, textSecondaryRgb, none, 20, 0, 0, 14, QFont::Medium, 0,
     false},
    {"chipButton", none, hoverRgb, pressedRgb, none, textPrimaryRgb, textSecondaryRgb, borderRgb, 8, 0, 0, 14,
     QFont::Medium, 0, false},
};

// Checks disabled first, then pressed or checked, then hover; a state colour with zero alpha falls
// back to the plain fill. A disabled "outlined" button thus gets its transparent fill, and a
// hovered "light" one its hover colour.
QColor buttonFill(const ButtonLook& look, const QStyle::State state) {
    if (!(state & QStyle::State_Enabled))
        return rgba(qAlpha(look.disabledFill) ? look.disabledFill : look.fill);
    if (state & (QStyle::State_Sunken | QStyle::State_On))
        return rgba(qAlpha(look.pressed) ? look.pressed : look.fill);
    if (state & QStyle::State_MouseOver)
        return rgba(qAlpha(look.hover) ? look.hover : look.fill);
    return rgba(look.fill);
}

} // namespace

// A missing property gives an empty array, which matches the unnamed first row; an unknown name
// ends the loop and also gets that row.
const ButtonLook& buttonLook(const QWidget* widget) {
    const QByteArray variant = widget ? widget->property("variant").toByteArray() : QByteArray();
    for (const ButtonLook& look : buttonLooks) {
        if (variant == look.name)
            return look;
    }
    return buttonLooks[0];
}

const QPushButton* pushButton(const QWidget* widget) {
    return qobject_cast<const QPushButton*>(widget);
}

// One pixel when the border colour has any alpha, else none; fillRounded draws the ring one pixel
// wide.
int borderWidth(const ButtonLook& look) {
    return qAlpha(look.border) ? 1 : 0;
}

QMargins buttonInsets(const ButtonLook& look) {
    const int b = borderWidth(look);
    return {look.padX + b, look.padY + b, look.padX + b, look.padY + b};
}

void drawButtonBevel(const QStyleOptionButton& button, const ButtonLook& look, QPainter* painter) {
    fillRounded(painter, QRectF(button.rect), look.radius, buttonFill(look, button.state), rgba(look.border));
}

// Lays the label out inside the insets, mirrors it for right-to-left buttons and draws the text
// only when there is some.
void drawButtonLabel(const QStyleOptionButton& button, const ButtonLook& look, QPainter* painter) {
    const QRect contents = button.rect.marginsRemoved(buttonInsets(look));
    const bool enabled = button.state & QStyle::State_Enabled;
    const bool rightToLeft = button.direction == Qt::RightToLeft;
    int tf = Qt::AlignVCenter | Qt::TextShowMnemonic | Qt::TextHideMnemonic;
    QRect textRect = contents;
    if (!button.icon.isNull()) {
        QIcon::Mode mode = enabled ? QIcon::Normal : QIcon::Disabled;
        if (mode == QIcon::Normal && (button.state & QStyle::State_HasFocus))
            mode = QIcon::Active;
        const QPixmap pixmap = button.icon.pixmap(button.iconSize, painter->device()->devicePixelRatio(), mode,
                                                  (button.state & QStyle::State_On) ? QIcon::On : QIcon::Off);
        // The pixmap is in device pixels; dividing by its ratio gives the size in layout units.
        const int pixmapWidth = qRound(pixmap.width() / pixmap.devicePixelRatio());
        const int pixmapHeight = qRound(pixmap.height() / pixmap.devicePixelRatio());
        constexpr int iconSpacing = 4;
        int labelWidth = pixmapWidth;
        if (!button.text.isEmpty())
            labelWidth += button.fontMetrics.boundingRect(contents, tf, button.text).width() + iconSpacing;
        // A centred icon and text share one block: with contents 200 wide, a 24-pixel icon and 80
        // pixels of text, the block is 24 + 80 + 4 = 108 and starts 46 pixels in.
        const int start = look.leading ? contents.x() : contents.x() + (contents.width() - labelWidth) / 2;
        QRect iconRect(start, contents.y() + (contents.height() - pixmapHeight) / 2, pixmapWidth, pixmapHeight);
        // Mirrors the icon's place inside the contents for right-to-left buttons.
        iconRect = QStyle::visualRect(button.direction, contents, iconRect);
        // The label follows the icon in reading order; absolute, so the painter does not mirror it again.
        if (rightToLeft) {
            tf |= Qt::AlignRight | Qt::AlignAbsolute;
            textRect.setRight(iconRect.left() - iconSpacing);
        } else {
            tf |= Qt::AlignLeft | Qt::AlignAbsolute;
            // QRect's right edge is inclusive, hence the extra pixel before the spacing.
            textRect.setLeft(iconRect.right() + 1 + iconSpacing);
        }
        painter->drawPixmap(iconRect, pixmap);
    } else {
        tf |= look.leading ? Qt::AlignLeading : Qt::AlignHCenter;
        // Without an icon the whole contents take the text; the leading or centred alignment is
        // resolved to left or right for the direction, then made absolute.
        tf = QStyle::visualAlignment(button.direction, Qt::Alignment(tf)) | Qt::AlignAbsolute;
    }
    // An icon-only button stops here, after its pixmap.
    if (button.text.isEmpty())
        return;
    // Saves the pen so the caller's painter state is left as it was.
    painter->save();
    painter->setPen(rgba(enabled ? look.text : look.disabledText));
    painter->drawText(textRect, tf, button.text);
    painter->restore();
}

} // namespace StyleLooks
