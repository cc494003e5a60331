#pragma once

#include <functional>
#include <optional>

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include "brimlet/build_settings.h"
#include "platform/web_view_loader.h"

class AuthWebView;
class Overlay;
class QProgressBar;
class WebViewBackend;

struct GoogleAuthDialogOptions {
    // Origin of Google's authorisation endpoint; tests point it at a local server.
    QString authOrigin = QString::fromUtf8(BuildSettings::googleOAuthAuthUrl);
    // Scopes asked for on top of "email profile openid".
    QStringList extraScopes;
    // Where the web views come from; tests stand in for a missing module.
    std::function<WebViewBackend*()> webViews = &WebViewLoader::backend;
};

// Google's sign-in page (GoogleOAuth's authorisation address) in a modal web view. It ends when the page is sent to the
// redirect address (giving the authorisation code, or nothing when Google reports an error) or when the user closes it
// (nothing). While it is open the page behind it is dimmed. It prints nothing: codes never reach the console. Without the
// web view module it fails at once (std::runtime_error): that is no cancellation.
class GoogleAuthDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GoogleAuthDialog)
public:
    using Options = GoogleAuthDialogOptions;

    // Opens the dialog over parent's window and gives the code, or nothing.
    static QCoro::Task<std::optional<QString>> show(QWidget* parent, Options options = {});

    // The dialog's size for a window of the given size.
    static QSize sizeFor(const QSize& window);

    ~GoogleAuthDialog() override;

    void done(int result) override;

Q_SIGNALS:
    // Once, when the dialog ends.
    void completed(const std::optional<QString>& code);

private:
    GoogleAuthDialog(WebViewBackend& backend, QWidget* parent, Options options);

    QWidget* _buildTitleBar();
    void _setLoading(bool loading);
    void _onRedirect(const QUrl& url);
    void _placeOverParent();

    const QString m_clientId;
    const QString m_redirectUri;
    Options m_options;
    AuthWebView* m_controller = nullptr;
    QProgressBar* m_loadingBar = nullptr;
    QPointer<Overlay> m_scrim;
    bool m_loading = true;
    std::optional<QString> m_code;
    bool m_completed = false;
};
