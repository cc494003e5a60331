/*
 * Paints a compact 32px-high button from one colour. The tinted look has a translucent fill and a
 * faint border; the plain look has no fill until hover or press. Hover comes from enter and leave
 * events, and pressing and focus from QAbstractButton; each of them triggers a repaint. sizeHint
 * and paintEvent use the same icon-plus-text width, so the centred content fits the hinted width.
 */
#include "core/ui/tinted_button.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "core/theme/app_theme.h"
#include "core/ui/icons.h"

namespace {
constexpr int kIconSize = 16;
constexpr int kGap = 6;
constexpr int kPadding = 12;
constexpr int kHeight = 32;
} // namespace

TintedButton::TintedButton(const QString& icon, const QString& text, const QColor& color, Look look, QWidget* parent)
    : QAbstractButton(parent)
    , m_glyph(icon)
    , m_color(color)
    , m_look(look) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    QFont f = AppTheme::textFont(TextStyle::bodyMedium);
    f.setPixelSize(13);
    f.setWeight(QFont::Medium);
    setFont(f);
    // The Maximum horizontal policy means the button never grows past its hint, though it can
    // shrink.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void TintedButton::setColor(const QColor& color) {
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void TintedButton::setFill(const QColor& fill) {
    if (fill == m_fill)
        return;
    m_fill = fill;
    update();
}

void TintedButton::setGlyph(const QString& icon) {
    if (icon == m_glyph)
        return;
    m_glyph = icon;
    // Adding or removing the glyph changes the width, so layouts are asked to recompute the hint.
    updateGeometry();
    update();
}

QSize TintedButton::sizeHint() const {
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
    // Example: a 16px icon, a 6px gap and 50px of text give 24 + 22 + 50 = 96px. The gap appears
    // only when there are both an icon and text.
    const int iconWidth = m_glyph.isEmpty() ? 0 : kIconSize + (text().isEmpty() ? 0 : kGap);
    return {kPadding * 2 + iconWidth + textWidth, kHeight};
}

QSize TintedButton::minimumSizeHint() const {
    return sizeHint();
}

void TintedButton::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TintedButton::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TintedButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A disabled button draws fill, border, icon and text at 40% opacity.
    if (!isEnabled())
        painter.setOpacity(0.4);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    QColor fill = m_look == Look::tinted && m_fill.isValid() ? m_fill : m_color;
    // The tinted look takes its alpha from the custom fill if one is set, otherwise 0.1. The plain
    // look starts at 0, so it shows no fill at rest.
    qreal fillAlpha = m_look == Look::tinted ? (m_fill.isValid() ? m_fill.alphaF() : 0.1) : 0.0;
    // Hover or press adds 0.08: the tinted default reaches 0.18, and a plain button gets m_color
    // at 0.08.
    if (m_hovered || isDown())
        fillAlpha += 0.08;
    if (fillAlpha > 0) {
        fill.setAlphaF(fillAlpha);
        painter.fillPath(path, fill);
    }
    // The border is the colour at 0.3 for the tinted look, or at 0.8 whenever the button has
    // focus. Focus is the only case in which a plain button gets a border.
    if (m_look == Look::tinted || hasFocus()) {
        QColor line = m_color;
        line.setAlphaF(hasFocus() ? 0.8 : 0.3);
        painter.setPen(QPen(line, 1));
        painter.drawPath(path);
    }

    const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
    const int iconWidth = m_glyph.isEmpty() ? 0 : kIconSize + (text().isEmpty() ? 0 : kGap);
    const int contentWidth = iconWidth + textWidth;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    int x = (width() - contentWidth) / 2;
    // In right-to-left layouts the icon moves to the right end of the centred block, and the text
    // to its left.
    const int iconX = rtl ? x + contentWidth - kIconSize : x;
    if (!m_glyph.isEmpty()) {
        const QPixmap glyph = Icons::pixmap(m_glyph, IconStyle::regular, m_color, kIconSize, devicePixelRatioF());
        painter.drawPixmap(iconX, (height() - kIconSize) / 2, glyph);
    }
    const int textX = rtl ? x : x + iconWidth;
    painter.setPen(m_color);
    painter.setFont(font());
    painter.drawText(QRect(textX, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}
