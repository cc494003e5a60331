#pragma once

#include <QAbstractButton>
#include <QColor>

// A compact button in one colour: icon and label in the colour, on the colour at low opacity
// with a border at a little more ("Set Default", "Set Active"), or with no fill at all (a text
// button such as "Add Key"). Painted, so its colour follows state.
class TintedButton final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TintedButton)
public:
    enum class Look { tinted, plain };

    TintedButton(const QString& icon, const QString& text, const QColor& color, Look look = Look::tinted,
                 QWidget* parent = nullptr);

    void setColor(const QColor& color);
    // The tinted look's fill, opacity included, where it is not the colour at 0.1 (amber on dark amber).
    void setFill(const QColor& fill);
    void setGlyph(const QString& icon);
    QColor color() const { return m_color; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_glyph;
    QColor m_color;
    QColor m_fill;
    Look m_look;
    bool m_hovered = false;
};
