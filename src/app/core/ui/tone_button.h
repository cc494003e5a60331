#pragma once

#include <QColor>
#include <QPushButton>

// A compact button in a colour of the caller's: text in the colour on a hover tint (plain), or
// white on the colour (filled). Used by dialogs and snack bars, whose buttons take any colour.
class ToneButton final : public QPushButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ToneButton)
public:
    ToneButton(const QString& text, const QColor& color, bool filled, QWidget* parent = nullptr);

    void setColor(const QColor& color);
    QColor color() const { return m_color; }
    bool isFilled() const { return m_filled; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
    bool m_filled;
};
