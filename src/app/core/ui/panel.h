#pragma once

#include <QColor>
#include <QFrame>

// A rounded panel whose fill and border are set in code, for cards and rows whose frame colour
// follows their state (active, configured, default). Painted, not styled, so a change of colour
// costs one repaint and no style-sheet parse.
class Panel final : public QFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Panel)
public:
    explicit Panel(QWidget* parent = nullptr);

    void setFill(const QColor& fill);
    void setBorder(const QColor& color, qreal width = 1.0);
    void setRadius(int radius);

    QColor fill() const { return m_fill; }
    QColor borderColor() const { return m_border; }
    qreal borderWidth() const { return m_borderWidth; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
    QColor m_border;
    qreal m_borderWidth = 1.0;
    int m_radius = 12;
};
