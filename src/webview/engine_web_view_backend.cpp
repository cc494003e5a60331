#include "engine_web_view_backend.h"

#include <QWebEngineSettings>
#include <QWebEngineView>

#include "engine_auth_view.h"
#include "engine_panel_view.h"

namespace QtWebEngineCore {
// Qt's own start-up step for the engine (it makes the GL context the engine shares with the
// window). Linked into an executable it runs before QApplication exists; loaded later, it has to be
// called, or the engine finds no shared context and crashes.
Q_DECL_IMPORT void initialize();
} // namespace QtWebEngineCore

EngineWebViewBackend::EngineWebViewBackend() {
    QtWebEngineCore::initialize();
}

QWebEngineView* EngineWebViewBackend::createView(QWidget* parent) {
    auto* view = new QWebEngineView(parent);
    view->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    return view;
}

AuthWebView* EngineWebViewBackend::createAuthView(const QString& redirectUri, const QColor& background,
                                                  QWidget* parent) {
    return new EngineAuthView(redirectUri, background, parent);
}

PanelWebView* EngineWebViewBackend::createPanelView(QWidget* parent) {
    return new EnginePanelView(parent);
}
