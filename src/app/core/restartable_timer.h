#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <QObject>
#include <QTimer>

// A one-shot timer that is started again from zero by each start(). Owners take it through a
// factory so tests can drive time themselves instead of waiting on the clock.
class RestartableTimer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~RestartableTimer() override = default;

    virtual void start(std::chrono::milliseconds interval) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

    using Factory = std::function<std::unique_ptr<RestartableTimer>()>;
    // The event loop's timer.
    static std::unique_ptr<RestartableTimer> system();

Q_SIGNALS:
    void fired();
};

class SystemRestartableTimer final : public RestartableTimer {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SystemRestartableTimer)
public:
    SystemRestartableTimer() {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &RestartableTimer::fired);
    }
    void start(std::chrono::milliseconds interval) override { m_timer.start(interval); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

inline std::unique_ptr<RestartableTimer> RestartableTimer::system() {
    return std::make_unique<SystemRestartableTimer>();
}
