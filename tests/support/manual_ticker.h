#pragma once

#include <chrono>
#include <memory>

#include <QList>
#include <QPointer>

#include "core/ticker.h"

// Tickers that tick only when a test says so, and the record of every one made.
class ManualTicker final : public Ticker {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ManualTicker)
public:
    using Ticker::Ticker;

    void start(std::chrono::milliseconds interval, bool repeating) override {
        m_interval = interval;
        m_repeating = repeating;
        m_active = true;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }

    std::chrono::milliseconds interval() const { return m_interval; }
    bool repeating() const { return m_repeating; }

    // Ticks when started, as a timer would once its interval has passed.
    void fire() {
        if (!m_active)
            return;
        m_active = m_repeating;
        Q_EMIT tick();
    }

private:
    std::chrono::milliseconds m_interval{0};
    bool m_repeating = false;
    bool m_active = false;
};

// Makes ManualTickers and keeps track of them.
class ManualTickers final {
public:
    TickerFactory factory() {
        return [made = m_made](QObject* parent) -> Ticker* {
            auto* ticker = new ManualTicker(parent);
            made->append(ticker);
            return ticker;
        };
    }

    // Every ticker made that still exists.
    QList<ManualTicker*> alive() const {
        QList<ManualTicker*> tickers;
        for (const QPointer<ManualTicker>& ticker : *m_made) {
            if (ticker)
                tickers.append(ticker);
        }
        return tickers;
    }

    // One tick of every live, started ticker.
    void fireAll() const {
        for (ManualTicker* ticker : alive())
            ticker->fire();
    }

private:
    std::shared_ptr<QList<QPointer<ManualTicker>>> m_made = std::make_shared<QList<QPointer<ManualTicker>>>();
};
