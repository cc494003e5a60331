#pragma once

#include <chrono>
#include <functional>

#include <QObject>
#include <QTimer>

// A source of timer ticks. The application uses timer-backed ones; tests drive their own by hand, so
// that nothing they check depends on the wall clock.
class Ticker : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Ticker() override = default;

    // Ticks once after interval, or every interval when repeating, until stopped.
    virtual void start(std::chrono::milliseconds interval, bool repeating) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

Q_SIGNALS:
    void tick();
};

// Makes a ticker owned by parent.
using TickerFactory = std::function<Ticker*(QObject* parent)>;

// A ticker on a QTimer.
class TimerTicker final : public Ticker {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TimerTicker)
public:
    explicit TimerTicker(QObject* parent = nullptr)
        : Ticker(parent) {
        connect(&m_timer, &QTimer::timeout, this, &Ticker::tick);
    }

    void start(std::chrono::milliseconds interval, bool repeating) override {
        m_timer.setSingleShot(!repeating);
        m_timer.start(interval);
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

    static TickerFactory factory() {
        return [](QObject* parent) -> Ticker* { return new TimerTicker(parent); };
    }

private:
    QTimer m_timer{this};
};
