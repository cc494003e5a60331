#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

// One of a provider card's action chips: glyph and label in one colour on a faint fill. Without
// an action it is drawn at 40 % opacity and ignores presses; while busy it is fully opaque,
// ignores presses and shows the turning arrows in place of its glyph.
class CardActionChip final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CardActionChip)
public:
    CardActionChip(const QString& glyph, const QString& label, const QColor& color, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    void setActive(bool active);
    void setBusy(bool busy);
    void setAngle(qreal degrees);

    bool isActive() const { return m_active; }
    bool isBusy() const { return m_busy; }
    // Whether a press does anything.
    bool acts() const { return m_active && !m_busy; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    // A press while the chip acts.
    void triggered();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshAccess();

    QString m_glyph;
    QColor m_color;
    bool m_active = true;
    bool m_busy = false;
    qreal m_angle = 0;
};
