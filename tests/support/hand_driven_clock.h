#pragma once

#include "core/ui/animation_clock.h"
#include "support/manual_ticker.h"

// While it lives, the shared animation clock takes its frames from a ticker the test fires.
struct HandDrivenClock {
    ManualTickers tickers;
    HandDrivenClock() { AnimationClock::shared().setTickers(tickers.factory()); }
    ~HandDrivenClock() { AnimationClock::shared().setTickers(TimerTicker::factory()); }
    Q_DISABLE_COPY_MOVE(HandDrivenClock)
    ManualTicker* ticker() const { return tickers.alive().value(0); }
    // Whether the clock asks for frames: something clocked is running where it is seen.
    bool isTicking() const { return ticker() && ticker()->isActive(); }
};
