#pragma once

#include <QObject>

class ClockedAnimation;
class QWidget;

// One turn a second on the shared animation clock while started and its host is seen; stop() also
// turns the angle back to zero. Glyphs that share one instance turn together, and with every other
// turning glyph of the process.
class RotationAnimation final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RotationAnimation)
public:
    explicit RotationAnimation(QWidget* host);
    ~RotationAnimation() override;

    void start();
    void stop();
    // Started and not yet stopped, seen or not.
    bool isRunning() const;
    // Taking frames from the clock now: started and seen.
    bool isTurning() const;
    qreal angle() const { return m_angle; }

Q_SIGNALS:
    void angleChanged(qreal degrees);

private:
    ClockedAnimation* m_turn;
    qreal m_angle = 0;
};
