/*
 * Wraps a ClockedAnimation whose frames read the shared clock's angle and emit angleChanged only
 * when that angle differs from the last one. start and stop only switch whether frames are wanted.
 */
#include "screens/config/rotation_animation.h"

#include <QWidget>

#include "core/ui/animation_clock.h"

RotationAnimation::RotationAnimation(QWidget* host)
    : QObject(host)
    , m_turn(new ClockedAnimation(host, [this] {
        const qreal angle = AnimationClock::shared().angle();
        if (angle == m_angle)
            return;
        m_angle = angle;
        Q_EMIT angleChanged(angle);
    })) {}

RotationAnimation::~RotationAnimation() {
    // Its frames call back into this; it goes first.
    delete m_turn;
}

void RotationAnimation::start() {
    m_turn->setWanted(true);
}

void RotationAnimation::stop() {
    m_turn->setWanted(false);
    // Emits even when the angle is already zero, so every listener ends upright.
    m_angle = 0;
    Q_EMIT angleChanged(0.0);
}

bool RotationAnimation::isRunning() const {
    return m_turn->isWanted();
}

bool RotationAnimation::isTurning() const {
    return m_turn->isRunning();
}
