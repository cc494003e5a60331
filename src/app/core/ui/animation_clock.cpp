/*
 * A single shared clock keeps a time that grows by frameMs on each tick of its ticker. The ticker
 * runs only while the clock is not frozen and has at least one attached user. A ClockedAnimation
 * attaches itself when its SeenGate reports it should run, and calls its frame function on each
 * tick the gate lets through.
 */
#include "core/ui/animation_clock.h"

#include <chrono>

#include <QWidget>

#include "core/ui/seen_gate.h"

AnimationClock& AnimationClock::shared() {
    // Made on first use and never deleted, so it lives until the process ends.
    static AnimationClock* clock = new AnimationClock;
    return *clock;
}

AnimationClock::AnimationClock() {
    setTickers(TimerTicker::factory());
}

// The old ticker goes first; the new one is parented to the clock, and refreshTicker() restarts it
// if users are already attached.
void AnimationClock::setTickers(const TickerFactory& tickers) {
    delete m_ticker;
    m_ticker = tickers(this);
    // Each tick advances the time by one frame, not by the time that really passed.
    connect(m_ticker, &Ticker::tick, this, [this] { advance(frameMs); });
    refreshTicker();
}

// A repeated attach is ignored, so one detach undoes it.
void AnimationClock::attach(QObject* user) {
    if (m_users.contains(user))
        return;
    m_users.insert(user);
    refreshTicker();
}

void AnimationClock::detach(QObject* user) {
    if (m_users.remove(user))
        refreshTicker();
}

bool AnimationClock::isRunning() const {
    return m_ticker->isActive();
}

void AnimationClock::setFrozen(bool frozen) {
    m_frozen = frozen;
    refreshTicker();
}

void AnimationClock::advance(int ms) {
    m_time += ms;
    Q_EMIT ticked();
}

// The ticker runs exactly while the clock is not frozen and has users.
void AnimationClock::refreshTicker() {
    const bool run = !m_frozen && !m_users.isEmpty();
    if (run && !m_ticker->isActive())
        m_ticker->start(std::chrono::milliseconds(frameMs), true);
    else if (!run && m_ticker->isActive())
        m_ticker->stop();
}

ClockedAnimation::ClockedAnimation(QWidget* host, Frame frame)
    : QObject(host)
    , m_frame(std::move(frame))
    , m_seen(new SeenGate(host, [this](bool run) { _run(run); })) {}

ClockedAnimation::~ClockedAnimation() {
    // The gate calls back into this; it goes first.
    delete m_seen;
    AnimationClock::shared().detach(this);
}

void ClockedAnimation::setWanted(bool wanted) {
    m_seen->setWanted(wanted);
}

bool ClockedAnimation::isWanted() const {
    return m_seen->isWanted();
}

bool ClockedAnimation::isRunning() const {
    return m_seen->isRunning();
}

// The gate's callback: a run connects to the clock's ticks and attaches; a stop disconnects and
// detaches.
void ClockedAnimation::_run(bool run) {
    AnimationClock& clock = AnimationClock::shared();
    if (run) {
        m_tick = connect(&clock, &AnimationClock::ticked, this, [this] {
            // The gate decides per tick whether this animation draws a frame.
            if (m_seen->frame())
                m_frame();
        });
        clock.attach(this);
    } else {
        disconnect(m_tick);
        clock.detach(this);
    }
}
