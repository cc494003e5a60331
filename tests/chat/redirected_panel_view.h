#pragma once

#include <functional>

#include <QVBoxLayout>

#include "platform/panel_web_view.h"

// A real panel view whose loads go to another origin: the dialog asks for the instance's https
// address, the page comes from the local gateway. Path and query are kept. As DNS would, the pages
// of the local gateway are reported at the address asked for; pages of any other origin as they
// are.
class RedirectedPanelView final : public PanelWebView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RedirectedPanelView)
public:
    RedirectedPanelView(PanelWebView* inner, QUrl origin, QWidget* parent)
        : PanelWebView(parent)
        , m_inner(inner)
        , m_origin(std::move(origin)) {
        inner->setParent(this);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(inner);
        setFocusProxy(inner);
        connect(inner, &PanelWebView::pageStarted, this, [this](const QUrl& url) { Q_EMIT pageStarted(asked(url)); });
        connect(inner, &PanelWebView::pageFinished, this, [this](const QUrl& url) { Q_EMIT pageFinished(asked(url)); });
        connect(inner, &PanelWebView::progressChanged, this, &PanelWebView::progressChanged);
        connect(inner, &PanelWebView::loadFailed, this,
                [this](const QUrl& url, const QString& description) { Q_EMIT loadFailed(asked(url), description); });
        connect(inner, &PanelWebView::scriptError, this, &PanelWebView::scriptError);
    }

    void load(const QUrl& url) override {
        requested.append(url);
        m_asked = url;
        m_inner->load(withOrigin(url, m_origin));
    }
    void runJavaScript(const QString& script, std::function<void(const QVariant&)> result = {}) override {
        scripts.append(script);
        m_inner->runJavaScript(script, std::move(result));
    }

    QList<QUrl> requested;
    QStringList scripts;

private:
    static QUrl withOrigin(QUrl url, const QUrl& origin) {
        url.setScheme(origin.scheme());
        url.setHost(origin.host());
        url.setPort(origin.port());
        return url;
    }
    QUrl asked(const QUrl& url) const {
        const bool local = url.scheme() == m_origin.scheme() && url.host() == m_origin.host() &&
                           url.port() == m_origin.port();
        return local && m_asked.isValid() ? withOrigin(url, m_asked) : url;
    }

    PanelWebView* m_inner;
    QUrl m_origin;
    QUrl m_asked;
};
