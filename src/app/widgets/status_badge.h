#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include "models/claw.h"

class ClockedAnimation;

// How a status shows: its colour, its background and whether its dot pulses.
struct StatusConfig {
    QColor color;
    QColor background;
    bool pulse = false;
    QString labelKey;
};

// The row of a status's enumeration name; a name not in the table gets the unknown row.
StatusConfig statusConfigFor(const QString& statusName);

// The status pill: a dot and the translated status word in the status's colour. Live states
// pulse their dot every 1500 ms, forward and back, on the shared animation clock while the badge
// is seen; a change of status restarts or stops it at once. A frame repaints only the dot's glow.
class StatusBadge final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StatusBadge)
public:
    explicit StatusBadge(ClawStatus status, QWidget* parent = nullptr);

    void setStatus(ClawStatus status);
    // The label shown, already translated.
    void setLabel(const QString& text);
    const QString& label() const { return m_label; }
    QSize sizeHint() const override;
    ClawStatus status() const { return m_status; }
    const StatusConfig& config() const { return m_config; }

    // The status pulses (whether or not the badge is seen).
    bool isPulsing() const;
    // The pulse runs now: the status pulses and the badge is seen.
    bool isAnimating() const;
    // The pulse's value between 0 and 1; 0 without one.
    qreal pulseValue() const;
    // The pulse's position in its 1500 ms run.
    int pulseTime() const;

    static constexpr int pulseDurationMs = 1500;
    static constexpr int dotSize = 8;
    static constexpr int dotGap = 6;
    static constexpr int horizontalPadding = 10;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _restartPulse();
    void _frame();
    QRectF dotRect() const;

    ClawStatus m_status;
    StatusConfig m_config;
    QString m_label;
    ClockedAnimation* m_pulse;
    // The clock's time when the pulse began.
    qint64 m_pulseStart = 0;
    int m_pulseStep = -1;
};
