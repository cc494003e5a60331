#pragma once

#include <optional>
#include <stdexcept>

#include <QString>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

// A Google sign-in that did not complete: the token exchange failed or gave no usable reply.
class GoogleSignInError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What Google's token endpoint gives for an authorisation code.
struct GoogleTokens {
    std::optional<QString> accessToken;
    std::optional<QString> idToken;
};

// The desktop client's side of Google's OAuth 2.0 flow: its client id and redirect address (build-time
// settings), the address of the authorisation page, and the exchange of a code at the token endpoint.
class GoogleOAuth final {
public:
    GoogleOAuth() = delete;

    static QString clientId();
    // The client id's dot-separated parts in reverse order as a URL scheme, then ":/oauth2callback".
    static QString redirectUri();
    // The page at authOrigin that asks for "email profile openid" and the extra scopes.
    static QUrl authorizationUrl(const QString& authOrigin, const QStringList& extraScopes = {});

    // POSTs the code to tokenOrigin's "/token" with a client of its own. Throws GoogleSignInError
    // when the endpoint cannot be reached, answers outside 2xx, or gives no JSON object or a token
    // that is not text; the message names the status and Google's error word, never the code.
    static QCoro::Task<GoogleTokens> exchangeCode(QString tokenOrigin, QString code);
};
