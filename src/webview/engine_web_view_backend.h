/*
 * A Qt WebEngine plug-in implementing WebViewBackend. Constructing it runs the engine's start-up
 * step, and its factories create plain, sign-in and panel views as children of the given parent.
 */
#pragma once

#include <QObject>

#include "platform/web_view_backend.h"

class EngineWebViewBackend final : public QObject, public WebViewBackend {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID WebViewBackend_iid)
    Q_INTERFACES(WebViewBackend)
    Q_DISABLE_COPY_MOVE(EngineWebViewBackend)
public:
    EngineWebViewBackend();
    ~EngineWebViewBackend() override = default;

    QWebEngineView* createView(QWidget* parent) override;
    AuthWebView* createAuthView(const QString& redirectUri, const QColor& background, QWidget* parent) override;
    PanelWebView* createPanelView(QWidget* parent) override;
};
