/*
 * Draws three dots whose opacities pulse in a staggered wave timed from the shared animation
 * clock. The constructor records the clock's time as the start and turns on a ClockedAnimation. On
 * each tick it repaints only when a quantized step of all three opacities changes. Opacity depends
 * on elapsed time alone, so painting and ticking agree.
 */
#include "screens/chat/typing_dots.h"

#include <QEasingCurve>
#include <QPainter>

#include "core/theme/app_colors.h"
#include "core/ui/animation_clock.h"

namespace {

constexpr int dotSize = 8;
constexpr int dotGap = 4;
constexpr int periodMs = 600;
constexpr int staggerMs = 180;

// Built once on first use: a cubic Bezier ease-in-out from (0,0) to (1,1) with control points
// (0.42,0) and (0.58,1).
const QEasingCurve& easeInOut() {
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
        return c;
    }();
    return curve;
}

} // namespace

TypingDots::TypingDots(QWidget* parent)
    : QWidget(parent)
    , m_pulse(new ClockedAnimation(this, [this] {
        // Drawn again only when a dot's opacity moved by a step that shows.
        const int step = _step();
        if (step != m_step) {
            m_step = step;
            update();
        }
    }))
    , m_start(AnimationClock::shared().time()) {
    setObjectName(QStringLiteral("typingDots"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_pulse->setWanted(true);
}

QSize TypingDots::sizeHint() const {
    return {3 * dotSize + 2 * dotGap, dotSize};
}

// Each dot runs 600 ms forward and 600 back, the next one 180 ms after it.
qreal TypingDots::dotOpacity(int index) const {
    // Worked: for dot 1, 900 ms after start, t = 720; phase 720 is past 600, so run = (1200 −
    // 720)/600 = 0.8, on the way back. Before its stagger a dot holds 0.3.
    const qint64 t = AnimationClock::shared().time() - m_start - index * staggerMs;
    if (t <= 0)
        return 0.3;
    const qint64 phase = t % (2 * periodMs);
    const qreal run = (phase < periodMs ? phase : 2 * periodMs - phase) / qreal(periodMs);
    return 0.3 + 0.5 * easeInOut().valueForProgress(run);
}

int TypingDots::_step() const {
    int step = 0;
    for (int i = 0; i < 3; ++i)
        step = step * 32 + qRound((dotOpacity(i) - 0.3) * 40);
    return step;
}

bool TypingDots::isAnimating() const {
    return m_pulse->isRunning();
}

bool TypingDots::isRunning(int index) const {
    return isAnimating() && AnimationClock::shared().time() - m_start > index * staggerMs;
}

void TypingDots::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < 3; ++i) {
        QColor color = AppColors::textSecondary();
        color.setAlphaF(dotOpacity(i));
        painter.setBrush(color);
        // In right-to-left layouts dot 0 takes the rightmost slot, so the wave runs in reading
        // direction.
        const int slot = rtl ? 2 - i : i;
        painter.drawEllipse(QRect(slot * (dotSize + dotGap), 0, dotSize, dotSize));
    }
}
