#pragma once

#include <functional>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "brimlet/build_settings.h"
#include "platform/google_oauth.h"

// The signed-in Google account and its tokens.
struct GoogleAccount {
    QString email;
    std::optional<QString> accessToken;
    std::optional<QString> idToken;
};

// What Google's authorisation page is opened with.
struct GoogleAuthRequest {
    QString authOrigin = QString::fromUtf8(BuildSettings::googleOAuthAuthUrl);
    // Scopes asked for on top of "email profile openid".
    QStringList extraScopes;
};

// Shows Google's authorisation page over parent's window: the code, or nothing when the user closed it or Google
// reported an error on it. Throws when it cannot be shown at all.
using GoogleAuthPage = std::function<QCoro::Task<std::optional<QString>>(QWidget* parent, GoogleAuthRequest request)>;

struct GoogleSignInOptions {
    QString authOrigin = QString::fromUtf8(BuildSettings::googleOAuthAuthUrl);
    QString tokenOrigin = QString::fromUtf8(BuildSettings::googleOAuthTokenUrl);
};

// Interactive Google sign-in for the desktop client: Google's page (the one set with setAuthPage), then
// the authorisation code exchanged at the token endpoint (GoogleOAuth). Nothing of it is printed.
class GoogleSignIn final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GoogleSignIn)
public:
    // The dialog opens over dialogParent's window (the active window when it is gone).
    explicit GoogleSignIn(QWidget* dialogParent, GoogleSignInOptions options = {}, QObject* parent = nullptr);
    ~GoogleSignIn() override = default;

    // Asks for "email profile openid" and the given scopes. Nothing when the user cancels or Google
    // reports an error on its page; throws GoogleSignInError when the exchange fails.
    QCoro::Task<std::optional<GoogleAccount>> signIn(QStringList scopes = {});

    // The page every sign-in shows. The application sets its dialog at start-up: this layer has no widgets.
    static void setAuthPage(GoogleAuthPage page);
    // Shows the page set; throws std::runtime_error when none is.
    static QCoro::Task<std::optional<QString>> showAuthPage(QWidget* parent, GoogleAuthRequest request);

    // The e-mail address in an ID token's payload; empty when it has none.
    static QString emailFromIdToken(const QString& idToken);

private:
    QPointer<QWidget> m_dialogParent;
    GoogleSignInOptions m_options;
};
