#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class ClockedAnimation;

// An icon that turns while busy and seen (e.g. the sync arrows of a chip at work), on the shared
// animation clock, so that glyphs shown together turn together.
class BusyGlyph final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BusyGlyph)
public:
    BusyGlyph(const QString& icon, const QColor& color, int size = 16, QWidget* parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    bool isTurning() const;
    void setColor(const QColor& color);
    void setIcon(const QString& icon);

    // Draws icon turned by the shared clock's angle into rect; for controls that paint their own.
    static void paint(QPainter& painter, const QRectF& rect, const QString& icon, const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
    QColor m_color;
    bool m_busy = false;
    ClockedAnimation* m_turn;
};
