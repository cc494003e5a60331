#pragma once

#include <functional>

#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QWidget>

class ClockedAnimation;
class Spinner;

// Small pieces the instance card is made of. Painted, so their colours follow state.
namespace ClawCardParts {

// A floating message in the outcome's colour for ms milliseconds.
void snack(QWidget* anchor, const QString& text, const QColor& background, int ms = 4000);
// The theme's face (or the system's monospace face) at a size and weight.
QFont font(int pixelSize, QFont::Weight weight, bool monospace = false);
// A plain-text label of the given size, weight and colour; monospace on request.
QLabel* label(const QString& text, int pixelSize, QFont::Weight weight, const QColor& color, bool monospace = false);
void setTextColor(QLabel* label, const QColor& color);
// A tag's text and fill colours.
void setTagColors(QLabel* label, const QColor& text, const QColor& fill);
// An icon glyph of the set as a fixed-size label.
QLabel* glyph(const QString& name, const QColor& color, int size, bool filled = false);
void setGlyph(QLabel* label, const QString& name, const QColor& color, int size, bool filled = false);

} // namespace ClawCardParts

// A single line that elides at its end and shows the full text as its tooltip. A click emits clicked().
class ElidingLabel final : public QLabel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ElidingLabel)
public:
    explicit ElidingLabel(QWidget* parent = nullptr);
    void setFullText(const QString& text);
    const QString& fullText() const { return m_full; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

Q_SIGNALS:
    void clicked();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refresh();
    QString m_full;
};

// A button whose content is laid out by its owner (a row of labels, a spinner); it paints a
// rounded fill and border in the colours it is given, dimmed while disabled.
class BoxButton final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BoxButton)
public:
    explicit BoxButton(QWidget* parent = nullptr);
    void setColors(const QColor& fill, const QColor& border, qreal borderWidth = 1.0);
    void setRadius(int radius);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
    QColor m_border;
    qreal m_borderWidth = 1.0;
    int m_radius = 8;
};

// A bar of height 8 with corner radius 4: a value from 0 to 1, or a sweep while indeterminate that
// moves on the shared animation clock while seen.
class ProvisionBar final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProvisionBar)
public:
    explicit ProvisionBar(QWidget* parent = nullptr);
    void setValue(qreal value);
    void setIndeterminate(bool indeterminate);
    qreal value() const { return m_value; }
    bool isIndeterminate() const { return m_indeterminate; }
    bool isSweeping() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF _chunk() const;
    qreal m_value = 0;
    bool m_indeterminate = false;
    ClockedAnimation* m_sweep;
    // Where the sweep was last painted: a frame repaints only it and where it goes.
    QRect m_painted;
};

// One bar per provisioning step, side by side in equal shares.
class StepBars final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StepBars)
public:
    explicit StepBars(QWidget* parent = nullptr);
    void setColors(QList<QColor> colors);
    const QList<QColor>& colors() const { return m_colors; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QColor> m_colors;
};

// A row of small icon-and-text items spread evenly on a dark panel, painted as one widget.
class SpecsRow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SpecsRow)
public:
    struct Item {
        QString icon;
        QString text;
        friend bool operator==(const Item&, const Item&) = default;
    };

    explicit SpecsRow(QWidget* parent = nullptr);
    void setItems(QList<Item> items);
    QStringList texts() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<Item> m_items;
};
