#pragma once

#include <QColor>
#include <QWidget>

class QTimer;
class SeenGate;

// A small turning arc for work in progress. It turns only while seen.
class Spinner final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Spinner)
public:
    explicit Spinner(const QColor& color, int size = 20, QWidget* parent = nullptr);

    void setColor(const QColor& color);
    bool isTurning() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    QTimer* m_timer;
    SeenGate* m_seen = nullptr;
    int m_angle = 0;
};
