#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>

#include "platform/panel_web_view.h"

// A panel view that loads nothing: it records loads and scripts, and the test plays the page's
// signals.
class FakePanelView final : public PanelWebView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FakePanelView)
public:
    using PanelWebView::PanelWebView;
    ~FakePanelView() override = default;

    void load(const QUrl& url) override { loads.append(url); }
    void runJavaScript(const QString& script, std::function<void(const QVariant&)> result = {}) override {
        scripts.append(script);
        if (result)
            result(QVariant());
    }

    // The page at url started and finished, or failed with description.
    void finish(const QUrl& url) {
        Q_EMIT pageStarted(url);
        Q_EMIT progressChanged(100);
        Q_EMIT pageFinished(url);
    }
    void fail(const QUrl& url, const QString& description = QStringLiteral("net::ERR_NAME_NOT_RESOLVED")) {
        Q_EMIT pageStarted(url);
        Q_EMIT loadFailed(url, description);
    }
    void failLast() { fail(loads.last()); }

    QList<QUrl> loads;
    QStringList scripts;
};
