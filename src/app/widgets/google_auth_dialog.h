#pragma once

#include <optional>

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include "brimlet/build_settings.h"

class AuthWebView;
class QProgressBar;
class WebViewBackend;

struct GoogleAuthDialogOptions {
    // Origin of Google's authorisation endpoint; tests point it at a local server.
    QString authOrigin = QString::fromUtf8(BuildSettings::googleOAuthAuthUrl);
    // Scopes asked for on top of "email profile openid".
    QStringList extraScopes;
};

// Google's sign-in page (GoogleOAuth's authorisation address) in a modal web view. It ends when the page is sent to the
// redirect address (giving the authorisation code, or nothing when Google reports an error) or when the user closes it
// (nothing). It prints nothing: codes never reach the console. Without the web engine it gives nothing at once.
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
    bool m_loading = true;
    std::optional<QString> m_code;
    bool m_completed = false;
};
