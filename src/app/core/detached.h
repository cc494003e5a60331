#pragma once

#include <utility>

#include <qcoro/qcorotask.h>

// Runs a task to its end without anyone waiting for it. Its failure is dropped: the operation has
// already printed its own line, and the screen shows the outcome through the state it changes.
inline QCoro::Task<void> detached(QCoro::Task<void> task) {
    try {
        co_await task;
    } catch (...) {
    }
}
