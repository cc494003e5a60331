/*
 * Forwards view creation to the backend of the web view module, loaded on the first call; nullptr
 * when the module did not load.
 */
#include "platform/web_view_factory.h"

#include "platform/web_view_backend.h"
#include "platform/web_view_loader.h"

QWebEngineView* WebViewFactory::createView(QWidget* parent) const {
    WebViewBackend* backend = WebViewLoader::backend();
    return backend ? backend->createView(parent) : nullptr;
}

PanelWebView* WebViewFactory::createPanelView(QWidget* parent) const {
    WebViewBackend* backend = WebViewLoader::backend();
    return backend ? backend->createPanelView(parent) : nullptr;
}
