#pragma once

#include <memory>
#include <optional>

#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QVariant>

#include "platform/panel_web_view.h"

// The value of script in view's page; invalid when the page does not answer within timeoutMs.
// The wait is an event loop that wakes on each of the engine's steps: a poll (qWaitFor) sleeps
// 10 ms between rounds, and an answer takes many rounds between the engine's threads.
inline QVariant evaluateInPanel(PanelWebView* view, const QString& script, int timeoutMs = 20000) {
    // Shared with the callback, which may come after a time-out.
    struct Answer {
        std::optional<QVariant> value;
        QPointer<QEventLoop> loop;
    };
    auto answer = std::make_shared<Answer>();
    view->runJavaScript(script, [answer](const QVariant& value) {
        answer->value = value;
        if (answer->loop)
            answer->loop->quit();
    });
    if (!answer->value) {
        QEventLoop loop;
        answer->loop = &loop;
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return answer->value.value_or(QVariant());
}
