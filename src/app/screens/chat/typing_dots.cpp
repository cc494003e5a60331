#include "screens/chat/typing_dots.h"

#include <QEasingCurve>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

#include "core/theme/app_colors.h"
#include "core/ui/seen_gate.h"

namespace {

constexpr int dotSize = 8;
constexpr int dotGap = 4;
constexpr int periodMs = 600;
constexpr int staggerMs = 180;

QEasingCurve easeInOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

} // namespace

TypingDots::TypingDots(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("typingDots"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_seen = new SeenGate(this, [this](bool run) {
        for (QVariantAnimation* animation : m_animations) {
            if (!run && animation->state() == QAbstractAnimation::Running)
                animation->pause();
            else if (run && animation->state() == QAbstractAnimation::Paused)
                animation->resume();
        }
    });
    for (int i = 0; i < 3; ++i) {
        auto* animation = new QVariantAnimation(this);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        animation->setDuration(periodMs);
        animation->setEasingCurve(easeInOut());
        connect(animation, &QVariantAnimation::valueChanged, this, [this] {
            if (m_seen->frame())
                update();
        });
        // Back and forth for as long as the dots live.
        connect(animation, &QAbstractAnimation::finished, animation, [animation] {
            animation->setDirection(animation->direction() == QAbstractAnimation::Forward
                                        ? QAbstractAnimation::Backward
                                        : QAbstractAnimation::Forward);
            animation->start();
        });
        m_animations[size_t(i)] = animation;
        // Tied to the animation, which goes with the dots: a start after they closed never runs.
        QTimer::singleShot(i * staggerMs, animation, [this, animation] {
            animation->start();
            if (!m_seen->isRunning())
                animation->pause();
        });
    }
    m_seen->setWanted(true);
}

TypingDots::~TypingDots() {
    for (QVariantAnimation* animation : m_animations)
        animation->disconnect(this);
}

QSize TypingDots::sizeHint() const {
    return {3 * dotSize + 2 * dotGap, dotSize};
}

qreal TypingDots::dotOpacity(int index) const {
    return 0.3 + 0.5 * m_animations[size_t(index)]->currentValue().toReal();
}

bool TypingDots::isAnimating() const {
    return m_seen->isRunning();
}

bool TypingDots::isRunning(int index) const {
    return m_animations[size_t(index)]->state() == QAbstractAnimation::Running;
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
        const int slot = rtl ? 2 - i : i;
        painter.drawEllipse(QRect(slot * (dotSize + dotGap), 0, dotSize, dotSize));
    }
}
