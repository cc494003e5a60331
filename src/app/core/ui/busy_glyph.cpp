/*
 * Draws an icon that, while busy, is rotated by the shared clock's current angle, and otherwise
 * draws it upright. setBusy tells the ClockedAnimation whether frames are wanted. Each frame the
 * animation delivers only calls update(), so paintEvent reads the angle afresh every time.
 */
#include "core/ui/busy_glyph.h"

#include <QPainter>

#include "core/ui/animation_clock.h"
#include "core/ui/icons.h"

BusyGlyph::BusyGlyph(const QString& icon, const QColor& color, int size, QWidget* parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_color(color)
    , m_turn(new ClockedAnimation(this, [this] { update(); })) {
    setObjectName(QStringLiteral("busyGlyph"));
    setFixedSize(size, size);
}

bool BusyGlyph::isTurning() const {
    return m_turn->isRunning();
}

void BusyGlyph::setBusy(bool busy) {
    // Repeating the current state returns early, so the animation is not told again and no repaint
    // is queued.
    if (busy == m_busy)
        return;
    m_busy = busy;
    m_turn->setWanted(busy);
    update();
}

void BusyGlyph::setColor(const QColor& color) {
    if (color == m_color)
        return;
    m_color = color;
    update();
}

void BusyGlyph::setIcon(const QString& icon) {
    if (icon == m_icon)
        return;
    m_icon = icon;
    update();
}

// Static, so any control can draw the same turning glyph. Rotating about the rect's centre and
// drawing the pixmap centred on the origin makes the glyph spin in place rather than swing around
// a corner.
void BusyGlyph::paint(QPainter& painter, const QRectF& rect, const QString& icon, const QColor& color) {
    const int size = qRound(qMin(rect.width(), rect.height()));
    // The pixmap is drawn at the painter's device ratio, so a 2x screen gets a sharp glyph.
    const QPixmap pm = Icons::pixmap(icon, IconStyle::bold, color, size, painter.device()->devicePixelRatioF());
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(rect.center());
    painter.rotate(AnimationClock::shared().angle());
    painter.drawPixmap(QRectF(-size / 2.0, -size / 2.0, size, size), pm, QRectF(pm.rect()));
    painter.restore();
}

void BusyGlyph::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_busy) {
        paint(painter, rect(), m_icon, m_color);
        return;
    }
    const QPixmap pm = Icons::pixmap(m_icon, IconStyle::bold, m_color, width(), devicePixelRatioF());
    painter.drawPixmap(rect(), pm);
}
