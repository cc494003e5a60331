/*
 * Draws a turning three-quarter arc whose start follows the shared AnimationClock's angle, and a
 * ClockedAnimation repaints the widget while it runs.
 */
#include "core/ui/spinner.h"

#include <QPainter>

#include "core/ui/animation_clock.h"

Spinner::Spinner(const QColor& color, int size, QWidget* parent)
    : QWidget(parent)
    , m_color(color)
    , m_turn(new ClockedAnimation(this, [this] { update(); })) {
    setObjectName(QStringLiteral("spinner"));
    setFixedSize(size, size);
    m_turn->setWanted(true);
}

bool Spinner::isTurning() const {
    return m_turn->isRunning();
}

void Spinner::setColor(const QColor& color) {
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke is a tenth of the width but at least 2px. The default 20px size gives 2, and a
    // 40px spinner gives 4.
    const qreal stroke = qMax(2.0, width() / 10.0);
    QPen pen(m_color, stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // The arc is inset by the stroke width so the round caps stay inside the widget.
    const QRectF arc = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    // Qt measures arcs in sixteenths of a degree, counterclockwise. Negating the clock's angle
    // therefore turns the 270° arc clockwise.
    painter.drawArc(arc, -AnimationClock::shared().angle() * 16, 270 * 16);
}
