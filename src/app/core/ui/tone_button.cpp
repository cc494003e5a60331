/*
 * Paints a 38px-high push button in a colour chosen by the caller. The filled style draws primary
 * text on the colour, darker while pressed and lighter under the mouse. The plain style draws text
 * in the colour over the theme's hover or pressed shade. Sizing and painting both use buttonFont
 * rather than the widget's font, so the text width matches the hint.
 */
#include "core/ui/tone_button.h"

#include <QPainter>

#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"

namespace {
constexpr int padH = 16;
constexpr int buttonHeight = 38;
} // namespace

ToneButton::ToneButton(const QString& text, const QColor& color, bool filled, QWidget* parent)
    : QPushButton(text, parent)
    , m_color(color.isValid() ? color : AppColors::textPrimary())
    , m_filled(filled) {
    setCursor(Qt::PointingHandCursor);
    // WA_Hover makes entering and leaving repaint the button, so changes in underMouse() show.
    setAttribute(Qt::WA_Hover);
}

namespace {
// Its own font: the application style sets push buttons' weight when it polishes them.
QFont buttonFont() {
    QFont f = AppTheme::textFont(TextStyle::labelLarge);
    f.setWeight(QFont::DemiBold);
    return f;
}
} // namespace

void ToneButton::setColor(const QColor& color) {
    if (color == m_color)
        return;
    m_color = color;
    update();
}

QSize ToneButton::sizeHint() const {
    return QSize(QFontMetrics(buttonFont()).horizontalAdvance(text()) + 2 * padH, buttonHeight);
}

QSize ToneButton::minimumSizeHint() const {
    return sizeHint();
}

void ToneButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setLayoutDirection(layoutDirection());
    if (!isEnabled())
        painter.setOpacity(0.4);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = Qt::transparent;
    QColor text = m_color;
    if (m_filled) {
        // darker(120) divides the colour's brightness by 1.2, and lighter(110) multiplies it by
        // 1.1.
        fill = isDown() ? m_color.darker(120) : (underMouse() ? m_color.lighter(110) : m_color);
        text = AppColors::textPrimary();
    } else if (isDown()) {
        fill = AppColors::pressed();
    } else if (underMouse()) {
        fill = AppColors::hover();
    }
    // Focus shows as a 1px ring in the colour at 0.6; otherwise no outline is drawn.
    painter.setPen(hasFocus() ? QPen(AppColors::tint(m_color, 0.6), 1) : Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(r, 10, 10);
    painter.setPen(text);
    painter.setFont(buttonFont());
    // TextShowMnemonic underlines the letter after an ampersand instead of drawing the ampersand
    // itself.
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, QPushButton::text());
}
