#pragma once

#include <chrono>

#include <QWidget>

#include "core/ticker.h"

class Spinner;

// What the window shows while start-up waits (a stalled sign-in, a keyring prompt): the window's
// background, and a small spinner in its middle once the wait has lasted spinnerDelay.
class StartupWaitView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StartupWaitView)
public:
    static constexpr std::chrono::milliseconds spinnerDelay{500};

    explicit StartupWaitView(const TickerFactory& tickers, QWidget* parent = nullptr);

private:
    Spinner* m_spinner;
};
