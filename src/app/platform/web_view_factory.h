#pragma once

#include <QObject>

class PanelWebView;
class QWebEngineView;
class QWidget;

// Makes the application's web views. The web engine is loaded and started with the first view,
// never earlier: making the factory costs nothing.
class WebViewFactory final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WebViewFactory)
public:
    explicit WebViewFactory(QObject* parent = nullptr)
        : QObject(parent) {}
    ~WebViewFactory() override = default;

    // A new view with JavaScript on, owned by parent; nullptr when the web engine is unavailable.
    QWebEngineView* createView(QWidget* parent) const;
    // A control panel's view owned by parent; nullptr when the web engine is unavailable.
    PanelWebView* createPanelView(QWidget* parent) const;
};
