#pragma once

#include "platform/panel_web_view.h"

class QWebEngineProfile;
class QWebEngineView;

// The panel's page lives in a profile of its own, off the record: its storage, cookies and cache
// stay in memory and end with the view. The profile runs the compatibility script in each of its
// pages before their own scripts.
class EnginePanelView final : public PanelWebView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EnginePanelView)
public:
    explicit EnginePanelView(QWidget* parent);
    ~EnginePanelView() override;

    void load(const QUrl& url) override;
    void runJavaScript(const QString& script, std::function<void(const QVariant&)> result = {}) override;

private:
    QWebEngineProfile* m_profile;
    QWebEngineView* m_view;
};
