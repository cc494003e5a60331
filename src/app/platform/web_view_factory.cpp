#include "platform/web_view_factory.h"

#include <QWebEngineSettings>
#include <QWebEngineView>

QWebEngineView* WebViewFactory::createView(QWidget* parent) const {
    auto* view = new QWebEngineView(parent);
    view->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    return view;
}
