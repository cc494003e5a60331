#pragma once

#include <QColor>
#include <QLabel>
#include <QPixmap>

// A flag emoji shown as a label would show it, measured once and drawn once into a pixmap: the
// colour-emoji font keeps its glyphs as PNG images that are decoded again each time the text is
// laid out, which a plain label does three times per size hint and again on every repaint.
class FlagLabel final : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FlagLabel)
public:
    explicit FlagLabel(QWidget* parent = nullptr);

    void setFlag(const QString& flag);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int textFlags() const;

    // Kept with what they were made from: a polish sends font and style changes that leave the
    // font as it was, and those must not cost another measure.
    mutable QSize m_hint;
    mutable QString m_hintFont;
    QPixmap m_drawn;
    QString m_drawnFont;
    QColor m_drawnColour;
};
