/*
 * Draws a 3-point bar as either a filled fraction from the leading edge or a moving stripe. While
 * running, a ClockedAnimation ticks and repaints only the union of where the stripe was last
 * painted and where it goes next. setValue stops the running stripe, so the filled and running
 * states exclude each other.
 */
#include "core/ui/progress_bar.h"

#include <QPainter>

#include "core/theme/app_colors.h"
#include "core/ui/animation_clock.h"

namespace {
constexpr int barHeight = 3;
} // namespace

ThinProgressBar::ThinProgressBar(QWidget* parent)
    : QWidget(parent)
    , m_color(AppColors::primary()) {
    setObjectName(QStringLiteral("progressBar"));
    setFixedHeight(barHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Each tick compares the stripe's next rect with m_painted, which paintEvent records, and
    // skips the repaint when the stripe has not moved.
    m_run = new ClockedAnimation(this, [this] {
        const QRect next = _stripe().toAlignedRect();
        if (next != m_painted)
            update(m_painted.united(next));
    });
}

void ThinProgressBar::setValue(qreal value) {
    value = qBound(0.0, value, 1.0);
    // Adding 1 to both sides makes qFuzzyCompare work near zero. An unchanged value while stopped
    // costs nothing, but any call while running stops the stripe.
    if (!m_running && qFuzzyCompare(1 + value, 1 + m_value))
        return;
    m_value = value;
    setRunning(false);
    update();
}

void ThinProgressBar::setRunning(bool running) {
    if (running == m_running)
        return;
    m_running = running;
    m_run->setWanted(running);
    update();
}

void ThinProgressBar::setColor(const QColor& color) {
    if (color == m_color)
        return;
    m_color = color;
    update();
}

QSize ThinProgressBar::sizeHint() const {
    return QSize(120, barHeight);
}

// A third of the width travels across once a second.
QRectF ThinProgressBar::_stripe() const {
    // The phase is the fraction of the current second. Example: at 250 ms the left edge is -w/3 +
    // 0.25 × 4w/3, which is 0.
    const qreal phase = AnimationClock::shared().time() % 1000 / 1000.0;
    const qreal stripe = width() / 3.0;
    qreal x = -stripe + phase * (width() + stripe);
    if (layoutDirection() == Qt::RightToLeft)
        x = width() - x - stripe;
    return QRectF(x, 0, stripe, height());
}

void ThinProgressBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The track is the colour tinted at 0.2 and is drawn in both states.
    painter.fillRect(rect(), AppColors::tint(m_color, 0.2));
    if (m_running) {
        const QRectF stripe = _stripe();
        m_painted = stripe.toAlignedRect();
        painter.fillRect(stripe, m_color);
        return;
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Example: width 120 and value 0.25 fill 30 points, starting at x 0, or at x 90 in
    // right-to-left.
    const qreal filled = width() * m_value;
    painter.fillRect(QRectF(rtl ? width() - filled : 0, 0, filled, height()), m_color);
}
