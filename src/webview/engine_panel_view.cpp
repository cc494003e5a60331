#include "engine_panel_view.h"

#include <QPointer>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

EnginePanelView::EnginePanelView(QWidget* parent)
    : PanelWebView(parent)
    , m_view(new QWebEngineView(this)) {
    QWebEnginePage* page = m_view->page();
    page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    page->setBackgroundColor(Qt::white);
    // One report per main-frame load, with the engine's own description of a failure.
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            Q_EMIT pageStarted(info.url());
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            Q_EMIT pageFinished(info.url());
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            Q_EMIT loadFailed(info.url(), info.errorString());
            break;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            break;
        }
    });
    connect(page, &QWebEnginePage::loadProgress, this, &PanelWebView::progressChanged);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    setFocusProxy(m_view);
}

void EnginePanelView::load(const QUrl& url) {
    m_view->load(url);
}

void EnginePanelView::runJavaScript(const QString& script, std::function<void(const QVariant&)> result) {
    QPointer<EnginePanelView> self(this);
    m_view->page()->runJavaScript(script, QWebEngineScript::MainWorld,
                                  [self, result = std::move(result)](const QVariant& value) {
                                      if (self && result)
                                          result(value);
                                  });
}
