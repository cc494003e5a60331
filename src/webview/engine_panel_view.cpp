#include "engine_panel_view.h"

#include <QFile>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

// Reports what the page's scripts raise to the console at error level (an uncaught exception
// among them).
class PanelPage final : public QWebEnginePage {
public:
    PanelPage(QWebEngineProfile* profile, PanelWebView* owner, QObject* parent)
        : QWebEnginePage(profile, parent)
        , m_owner(owner) {}

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override {
        if (level == ErrorMessageLevel)
            Q_EMIT m_owner->scriptError(message, QUrl(source), line);
    }

private:
    PanelWebView* m_owner;
};

QWebEngineScript compatibilityScript() {
    QFile file(QStringLiteral(":/webview/panel_compat.js"));
    QWebEngineScript script;
    if (!file.open(QIODevice::ReadOnly))
        return script;
    script.setName(QStringLiteral("brimlet-panel-compat"));
    script.setSourceCode(QString::fromUtf8(file.readAll()));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(true);
    return script;
}

} // namespace

EnginePanelView::EnginePanelView(QWidget* parent)
    : PanelWebView(parent)
    , m_profile(new QWebEngineProfile(this))
    , m_view(new QWebEngineView(this)) {
    m_profile->scripts()->insert(compatibilityScript());
    auto* page = new PanelPage(m_profile, this, m_view);
    page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    page->setBackgroundColor(Qt::white);
    m_view->setPage(page);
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
    // A link to a new window (target="_blank", window.open) opens in this one: the view is the
    // panel's only window.
    connect(page, &QWebEnginePage::newWindowRequested, this,
            [page](QWebEngineNewWindowRequest& request) { page->load(request.requestedUrl()); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    setFocusProxy(m_view);
}

EnginePanelView::~EnginePanelView() {
    // The page must go before its profile, and the profile only once the engine has finished
    // with the page (its connections may still be closing).
    delete m_view;
    m_view = nullptr;
    m_profile->setParent(nullptr);
    m_profile->deleteLater();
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
