/*
 * Paints a rounded rectangle in code, with a fill, an optional border and a corner radius. Each
 * setter returns early on an equal value; otherwise it stores the value and schedules a repaint.
 */
#include "core/ui/panel.h"

#include <QPainter>
#include <QPainterPath>

#include "core/theme/app_colors.h"

Panel::Panel(QWidget* parent)
    : QFrame(parent)
    , m_fill(AppColors::surface())
    , m_border(AppColors::border()) {
    setFrameShape(QFrame::NoFrame);
}

void Panel::setFill(const QColor& fill) {
    if (fill == m_fill)
        return;
    m_fill = fill;
    update();
}

void Panel::setBorder(const QColor& color, qreal width) {
    // qFuzzyCompare treats widths that differ only by rounding as equal, so they cause no repaint.
    if (color == m_border && qFuzzyCompare(width, m_borderWidth))
        return;
    m_border = color;
    m_borderWidth = width;
    update();
}

void Panel::setRadius(int radius) {
    if (radius == m_radius)
        return;
    m_radius = radius;
    update();
}

void Panel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The path is inset by half the border width so a stroke centred on it stays inside the
    // widget; a 1-pixel border insets 0.5 on each side.
    const qreal inset = m_borderWidth / 2.0;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPainterPath path;
    path.addRoundedRect(box, m_radius, m_radius);
    painter.fillPath(path, m_fill);
    // The border is drawn only when its colour is valid and not fully transparent and its width is
    // positive; the fill is always drawn.
    if (m_border.isValid() && m_border.alpha() > 0 && m_borderWidth > 0) {
        painter.setPen(QPen(m_border, m_borderWidth));
        painter.drawPath(path);
    }
}
