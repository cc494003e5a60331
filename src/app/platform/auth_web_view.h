#pragma once

#include <QUrl>
#include <QWidget>

// A sign-in page's view: an off-the-record profile of its own, JavaScript on, and only the schemes
// the engine loads itself. A navigation to the redirect address is reported, never loaded.
class AuthWebView : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AuthWebView)
public:
    using QWidget::QWidget;
    ~AuthWebView() override = default;

    virtual void load(const QUrl& url) = 0;
    virtual void stop() = 0;

Q_SIGNALS:
    void loadStarted();
    void loadFinished();
    // Emitted from inside the engine's callback: act on it through a queued connection.
    void redirected(const QUrl& url);
};
