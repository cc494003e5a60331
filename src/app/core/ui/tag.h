#pragma once

#include <QColor>
#include <QLabel>

// A pill: small semi-bold text in a colour on the same colour at low opacity ("Active",
// "Configured", "3 keys"). Plain text.
class Tag final : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Tag)
public:
    Tag(const QString& text, const QColor& color, QWidget* parent = nullptr);

    void setText(const QString& text);
    void setColor(const QColor& color);
    QColor color() const { return m_color; }
    // The fill's opacity; 0.15 unless set.
    void setFillOpacity(qreal opacity);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    qreal m_fillOpacity = 0.15;
};
