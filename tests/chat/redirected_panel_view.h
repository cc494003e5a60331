#pragma once

#include <functional>

#include <QVBoxLayout>

#include "platform/panel_web_view.h"

// A real panel view whose loads go to another origin: the dialog asks for the instance's https
// address, the page comes from the local gateway. Path and query are kept.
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
        connect(inner, &PanelWebView::pageStarted, this, &PanelWebView::pageStarted);
        connect(inner, &PanelWebView::pageFinished, this, &PanelWebView::pageFinished);
        connect(inner, &PanelWebView::progressChanged, this, &PanelWebView::progressChanged);
        connect(inner, &PanelWebView::loadFailed, this, &PanelWebView::loadFailed);
    }

    void load(const QUrl& url) override {
        requested.append(url);
        QUrl target = url;
        target.setScheme(m_origin.scheme());
        target.setHost(m_origin.host());
        target.setPort(m_origin.port());
        m_inner->load(target);
    }
    void runJavaScript(const QString& script, std::function<void(const QVariant&)> result = {}) override {
        scripts.append(script);
        m_inner->runJavaScript(script, std::move(result));
    }

    QList<QUrl> requested;
    QStringList scripts;

private:
    PanelWebView* m_inner;
    QUrl m_origin;
};
