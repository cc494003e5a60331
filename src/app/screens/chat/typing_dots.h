#pragma once

#include <QWidget>

class ClockedAnimation;

// Three grey dots that pulse one after another while a reply has not started, on the shared
// animation clock and only while seen.
class TypingDots final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TypingDots)
public:
    explicit TypingDots(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    // The dot's opacity now, 0.3 to 0.8.
    qreal dotOpacity(int index) const;
    bool isRunning(int index) const;
    // The dots move now: they are seen.
    bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int _step() const;

    ClockedAnimation* m_pulse;
    // The clock's time when the dots began.
    qint64 m_start;
    int m_step = -1;
};
