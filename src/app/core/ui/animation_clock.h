#pragma once

#include <functional>

#include <QMetaObject>
#include <QObject>
#include <QSet>

#include "core/ticker.h"

class QWidget;
class SeenGate;

// The one clock that moves every animated indicator of the process (turning glyphs, spinners,
// running stripes, pulsing dots): one wake-up per frame however many indicators are in view, and
// none while no indicator is seen. An indicator attaches while it runs, reads its phase from
// time() and, on ticked(), repaints its own small rect only when its picture changed. Tests give
// the clock a ticker they fire by hand, or freeze it.
class AnimationClock final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AnimationClock)
public:
    // 30 frames a second: smooth for a small turning arc or a stripe crossing a card; the slow
    // pulses change their picture at about half that.
    static constexpr int frameMs = 33;

    static AnimationClock& shared();

    // Milliseconds of animation time: it moves one frame per tick and stands while nothing runs.
    qint64 time() const { return m_time; }
    // Degrees of a turn a second, 0..359.
    int angle() const { return int(m_time % 1000 * 360 / 1000); }

    void attach(QObject* user);
    void detach(QObject* user);
    bool isRunning() const;
    // Frozen, the clock keeps its time until advanced.
    void setFrozen(bool frozen);
    void advance(int ms);
    // The source of its frames; by default a timer.
    void setTickers(const TickerFactory& tickers);

Q_SIGNALS:
    void ticked();

private:
    AnimationClock();
    void refreshTicker();

    Ticker* m_ticker = nullptr;
    QSet<QObject*> m_users;
    qint64 m_time = 0;
    bool m_frozen = false;
};

// A widget's animation on the shared clock: while it is wanted and its host is seen, frame runs
// on every tick; otherwise the host costs the clock nothing.
class ClockedAnimation final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClockedAnimation)
public:
    using Frame = std::function<void()>;

    ClockedAnimation(QWidget* host, Frame frame);
    ~ClockedAnimation() override;

    void setWanted(bool wanted);
    bool isWanted() const;
    bool isRunning() const;

private:
    void _run(bool run);

    Frame m_frame;
    SeenGate* m_seen;
    QMetaObject::Connection m_tick;
};
