#include "engine_auth_view.h"

#include <functional>

#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

// Schemes the engine loads itself. Any other is handed to the desktop by the engine, which the
// sign-in page has no business doing.
bool isEngineScheme(const QString& scheme) {
    static const QStringList schemes = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("about"),
                                        QStringLiteral("data"), QStringLiteral("blob")};
    return schemes.contains(scheme.toLower());
}

// Catches the redirect address before the engine would try to open its custom scheme; a
// server's 302 to it arrives here too.
class AuthPage final : public QWebEnginePage {
public:
    AuthPage(QWebEngineProfile* profile, QString redirectUri, std::function<void(const QUrl&)> onRedirect,
             QObject* parent)
        : QWebEnginePage(profile, parent)
        , m_redirectUri(std::move(redirectUri))
        , m_onRedirect(std::move(onRedirect)) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
        if (url.toString(QUrl::FullyEncoded).startsWith(m_redirectUri, Qt::CaseInsensitive)) {
            m_onRedirect(url);
            return false;
        }
        return isEngineScheme(url.scheme());
    }

private:
    QString m_redirectUri;
    std::function<void(const QUrl&)> m_onRedirect;
};

} // namespace

EngineAuthView::EngineAuthView(const QString& redirectUri, const QColor& background, QWidget* parent)
    : AuthWebView(parent) {
    // An off-the-record profile: nothing of the sign-in outlives the view.
    m_profile = new QWebEngineProfile(this);
    m_view = new QWebEngineView(this);
    auto* page = new AuthPage(
        m_profile, redirectUri, [this](const QUrl& url) { Q_EMIT redirected(url); }, m_view);
    page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    page->settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);
    page->setBackgroundColor(background);
    m_view->setPage(page);
    connect(page, &QWebEnginePage::loadStarted, this, &AuthWebView::loadStarted);
    connect(page, &QWebEnginePage::loadFinished, this, [this] { Q_EMIT loadFinished(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    setFocusProxy(m_view);
}

EngineAuthView::~EngineAuthView() {
    // The page must go before its profile.
    delete m_view;
    m_view = nullptr;
    delete m_profile;
}

void EngineAuthView::load(const QUrl& url) {
    m_view->load(url);
}

void EngineAuthView::stop() {
    m_view->page()->triggerAction(QWebEnginePage::Stop);
}
