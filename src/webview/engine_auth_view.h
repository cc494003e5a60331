/*
 * A sign-in web view on the engine: it loads pages in a profile of its own and emits redirected,
 * instead of loading, for addresses that start with the redirect URI.
 */
#pragma once

#include "platform/auth_web_view.h"

class QWebEngineProfile;
class QWebEngineView;

class EngineAuthView final : public AuthWebView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EngineAuthView)
public:
    EngineAuthView(const QString& redirectUri, const QColor& background, QWidget* parent);
    ~EngineAuthView() override;

    void load(const QUrl& url) override;
    void stop() override;

private:
    /* Deleted in the destructor after the view, which must go first. */
    QWebEngineProfile* m_profile = nullptr;
    QWebEngineView* m_view = nullptr;
};
