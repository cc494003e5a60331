#pragma once

#include <chrono>
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QObject>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include "core/ticker.h"

// A result that is given once (a value or a failure) and awaited by any number of coroutines,
// each with a time-out of its own. The first set() or fail() wins; later ones are ignored.
// Waiters resume from the event loop, never inside set() or fail(), so whoever settles the
// result finishes what it is doing first. Hold it in a shared_ptr: a waiter keeps it alive.
template <typename T> class OneShot final {
public:
    OneShot() = default;
    Q_DISABLE_COPY_MOVE(OneShot)

    bool isSettled() const { return m_settled; }

    bool set(T value) {
        if (m_settled)
            return false;
        m_value = std::move(value);
        settle();
        return true;
    }

    bool fail(std::exception_ptr error) {
        if (m_settled)
            return false;
        m_error = std::move(error);
        settle();
        return true;
    }

    // The value, or nullopt when timeout passed first (a negative timeout waits for ever);
    // rethrows a failure.
    static QCoro::Task<std::optional<T>> wait(std::shared_ptr<OneShot> shot, std::chrono::milliseconds timeout) {
        if (!shot->m_settled)
            co_await Awaiter{shot.get(), timeout};
        co_return outcome(*shot);
    }

    // The same, with the time-out being the next tick of a started ticker that outlives the wait.
    static QCoro::Task<std::optional<T>> wait(std::shared_ptr<OneShot> shot, Ticker* timeout) {
        if (!shot->m_settled)
            co_await Awaiter{.shot = shot.get(), .timeout = std::chrono::milliseconds(-1), .ticker = timeout};
        co_return outcome(*shot);
    }

private:
    struct Awaiter {
        OneShot* shot;
        std::chrono::milliseconds timeout;
        std::coroutine_handle<> handle{};
        std::unique_ptr<QTimer> timer{};
        Ticker* ticker = nullptr;
        QMetaObject::Connection tick{};

        bool await_ready() const noexcept { return shot->m_settled; }
        void await_suspend(std::coroutine_handle<> h) {
            handle = h;
            shot->m_waiters.push_back(this);
            if (ticker) {
                tick = QObject::connect(ticker, &Ticker::tick, ticker, [this] {
                    QObject::disconnect(tick);
                    std::erase(shot->m_waiters, this);
                    shot->resumeLater(handle);
                });
            }
            if (timeout.count() >= 0) {
                timer = std::make_unique<QTimer>();
                timer->setSingleShot(true);
                timer->setTimerType(Qt::PreciseTimer);
                QObject::connect(timer.get(), &QTimer::timeout, [this] {
                    std::erase(shot->m_waiters, this);
                    // Not from inside the timer's own signal: the resumed coroutine may end and
                    // take this awaiter and its timer with it.
                    shot->resumeLater(handle);
                });
                timer->start(timeout);
            }
        }
        void await_resume() const noexcept {}
    };

    static std::optional<T> outcome(const OneShot& shot) {
        if (!shot.m_settled)
            return std::nullopt;
        if (shot.m_error)
            std::rethrow_exception(shot.m_error);
        return std::optional<T>(shot.m_value);
    }

    void resumeLater(std::coroutine_handle<> handle) {
        QMetaObject::invokeMethod(
            &m_context, [handle] { handle.resume(); }, Qt::QueuedConnection);
    }

    void settle() {
        m_settled = true;
        std::vector<Awaiter*> waiters = std::exchange(m_waiters, {});
        for (Awaiter* waiter : waiters) {
            if (waiter->timer)
                waiter->timer->stop();
            QObject::disconnect(waiter->tick);
            resumeLater(waiter->handle);
        }
    }

    bool m_settled = false;
    std::optional<T> m_value;
    std::exception_ptr m_error;
    std::vector<Awaiter*> m_waiters;
    QObject m_context;
};
