#pragma once

#include <QColor>
#include <QWidget>

class ClockedAnimation;

// A small turning arc for work in progress, on the shared animation clock. It turns only while seen.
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
    ClockedAnimation* m_turn;
};
