#pragma once

#include <QColor>
#include <QLabel>
#include <QSize>
#include <QString>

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
    void changeEvent(QEvent* event) override;

private:
    QColor m_color;
    // Layouts ask for the hint many times per pass; measuring the text each time was most of it.
    mutable QSize m_hint;
    mutable QString m_hintText;
    qreal m_fillOpacity = 0.15;
};
