#pragma once

#include <memory>
#include <optional>

#include <QTest>
#include <QVariant>

#include "platform/panel_web_view.h"

// The value of script in view's page; invalid when the page does not answer within timeoutMs.
inline QVariant evaluateInPanel(PanelWebView* view, const QString& script, int timeoutMs = 20000) {
    // Shared with the callback, which may come after a time-out.
    auto answer = std::make_shared<std::optional<QVariant>>();
    view->runJavaScript(script, [answer](const QVariant& value) { *answer = value; });
    if (!QTest::qWaitFor([answer] { return answer->has_value(); }, timeoutMs))
        return {};
    return **answer;
}
