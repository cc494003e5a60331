#pragma once

#include <QColor>
#include <QAbstractButton>
#include <QString>

class QLabel;
class QVBoxLayout;

// A card on a diagonal gradient with an icon box, a value (large) over a label, an optional
// status line and an optional border colour; the whole card may be pressed (clicked()).
class SummaryCard final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SummaryCard)
public:
    explicit SummaryCard(QWidget* parent = nullptr);

    void setGradient(const QColor& from, const QColor& to);
    void setBorderColor(const QColor& color);
    // icon: an Icons glyph, drawn in iconColor on iconColor at 0.15.
    void setIcon(const QString& icon, const QColor& iconColor);
    void setValue(const QString& value);
    void setLabel(const QString& label);
    void setStatus(const QString& status, const QColor& color);
    // Pressable: a pointing cursor, clicked() on a click or Space/Return, and an accessible name.
    void setPressable(bool pressable);

    QLabel* valueLabel() const { return m_value; }
    QLabel* textLabel() const { return m_label; }
    QLabel* statusLabel() const { return m_status; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QColor m_from;
    QColor m_to;
    QColor m_border;
    QString m_icon;
    QColor m_iconColor;
    QLabel* m_iconBox;
    QLabel* m_value;
    QLabel* m_label;
    QLabel* m_status;
    bool m_pressable = false;
};
