#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

// A small turning arc for work in progress. It turns only while shown.
class Spinner final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Spinner)
public:
    explicit Spinner(const QColor& color, int size = 20, QWidget* parent = nullptr);

    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor m_color;
    QTimer* m_timer;
    int m_angle = 0;
};
