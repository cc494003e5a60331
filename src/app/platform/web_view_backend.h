#pragma once

#include <QColor>
#include <QString>
#include <QtPlugin>

class AuthWebView;
class PanelWebView;
class QWebEngineView;
class QWidget;

// What the application needs from the web engine. The engine lives in a module of its own, loaded
// by WebViewLoader when the first view is made, so a window without web views never maps it.
class WebViewBackend {
public:
    virtual ~WebViewBackend() = default;

    // A view with JavaScript on, owned by parent.
    virtual QWebEngineView* createView(QWidget* parent) = 0;
    // A view that catches navigations to redirectUri, owned by parent.
    virtual AuthWebView* createAuthView(const QString& redirectUri, const QColor& background, QWidget* parent) = 0;
    // A control panel's view (see PanelWebView), owned by parent.
    virtual PanelWebView* createPanelView(QWidget* parent) = 0;
};

#define WebViewBackend_iid "app.brimlet.WebViewBackend/2"
Q_DECLARE_INTERFACE(WebViewBackend, WebViewBackend_iid)
