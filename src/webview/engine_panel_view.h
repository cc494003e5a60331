#pragma once

#include "platform/panel_web_view.h"

class QWebEngineView;

class EnginePanelView final : public PanelWebView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EnginePanelView)
public:
    explicit EnginePanelView(QWidget* parent);
    ~EnginePanelView() override = default;

    void load(const QUrl& url) override;
    void runJavaScript(const QString& script, std::function<void(const QVariant&)> result = {}) override;

private:
    QWebEngineView* m_view;
};
