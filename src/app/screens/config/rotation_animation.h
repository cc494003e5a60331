#pragma once

#include <QObject>
#include <QVariantAnimation>

// One full linear turn per second, repeated while running; stop() also turns the angle back to
// zero. Glyphs that share one instance turn together.
class RotationAnimation final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RotationAnimation)
public:
    explicit RotationAnimation(QObject* parent = nullptr)
        : QObject(parent) {
        m_animation.setStartValue(0.0);
        m_animation.setEndValue(360.0);
        m_animation.setDuration(1000);
        m_animation.setLoopCount(-1);
        connect(&m_animation, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& value) { Q_EMIT angleChanged(value.toReal()); });
    }

    void start() {
        if (m_animation.state() != QAbstractAnimation::Running)
            m_animation.start();
    }
    void stop() {
        m_animation.stop();
        m_animation.setCurrentTime(0);
        Q_EMIT angleChanged(0.0);
    }
    bool isRunning() const { return m_animation.state() == QAbstractAnimation::Running; }
    qreal angle() const { return isRunning() ? m_animation.currentValue().toReal() : 0.0; }

Q_SIGNALS:
    void angleChanged(qreal degrees);

private:
    QVariantAnimation m_animation;
};
