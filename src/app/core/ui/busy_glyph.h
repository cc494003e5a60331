#pragma once

#include <QColor>
#include <QObject>
#include <QSet>
#include <QString>
#include <QWidget>

class QTimer;
class SeenGate;

// The one clock that turns every busy glyph of the process, so that glyphs shown together turn
// together and an idle window runs no timer. Tests freeze it and step it by hand.
class BusyClock final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BusyClock)
public:
    static BusyClock& shared();

    // Degrees, 0..359.
    int angle() const { return m_angle; }
    // A widget that turns registers while it is busy and shown.
    void attach(QObject* user);
    void detach(QObject* user);
    bool isRunning() const;
    // Frozen, the clock keeps its angle until advanced.
    void setFrozen(bool frozen);
    void advance(int degrees);

Q_SIGNALS:
    void ticked();

private:
    BusyClock();
    void refreshTimer();

    QTimer* m_timer;
    QSet<QObject*> m_users;
    int m_angle = 0;
    bool m_frozen = false;
};

// An icon that turns while busy and seen (e.g. the sync arrows of a chip at work).
class BusyGlyph final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BusyGlyph)
public:
    BusyGlyph(const QString& icon, const QColor& color, int size = 16, QWidget* parent = nullptr);
    ~BusyGlyph() override;

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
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
    SeenGate* m_seen = nullptr;
};
