#pragma once

#include <QColor>
#include <QWidget>

class ClockedAnimation;

// A thin bar (3 points): a share of the work done, or a running stripe when the amount is unknown.
class ThinProgressBar final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ThinProgressBar)
public:
    explicit ThinProgressBar(QWidget* parent = nullptr);

    // 0..1; stops running.
    void setValue(qreal value);
    qreal value() const { return m_value; }
    void setRunning(bool running);
    bool isRunning() const { return m_running; }
    void setColor(const QColor& color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF _stripe() const;

    QColor m_color;
    qreal m_value = 0;
    bool m_running = false;
    ClockedAnimation* m_run;
    // Where the stripe was last painted: a frame repaints only it and where it goes.
    QRect m_painted;
};
