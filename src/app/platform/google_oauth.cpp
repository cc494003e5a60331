/*
 * Builds the Google authorisation-page address and exchanges an authorisation code for tokens.
 * Both steps take an origin, strip its trailing slashes and append a fixed path, and both send the
 * client id and redirect address from the build settings. exchangeCode is a coroutine: it posts a
 * form body, waits for the reply, and turns every unusable outcome into a GoogleSignInError.
 */
#include "platform/google_oauth.h"

#include <string>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

#include <qcoro/qcoronetworkreply.h>

#include "brimlet/build_settings.h"
#include "core/form_encoding.h"
#include "core/json.h"

namespace {

const QString baseScopes = QStringLiteral("email profile openid");

// Strips every trailing slash, so an origin ending in "//" loses both and the appended path starts
// with exactly one slash.
QString withoutTrailingSlashes(QString origin) {
    while (origin.endsWith(QLatin1Char('/')))
        origin.chop(1);
    return origin;
}

// Absent or null gives nothing; another type is a failure, like a typed read of the reply.
std::optional<QString> optionalText(const Json& reply, const char* key) {
    const auto it = reply.find(key);
    if (it == reply.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw GoogleSignInError(std::string("the token reply's \"") + key + "\" is not text");
    return JsonUtil::qstr(it->get<std::string>());
}

} // namespace

QString GoogleOAuth::clientId() {
    return QString::fromUtf8(BuildSettings::googleDesktopClientId);
}

QString GoogleOAuth::redirectUri() {
    return QString::fromUtf8(BuildSettings::googleRedirectUri);
}

QUrl GoogleOAuth::authorizationUrl(const QString& authOrigin, const QStringList& extraScopes) {
    // Starts from the three base scopes and adds each extra one that is non-empty and not already
    // present; extras {"email", "", "extra"} give "email profile openid extra".
    QStringList scopes = baseScopes.split(QLatin1Char(' '));
    for (const QString& scope : extraScopes) {
        if (!scope.isEmpty() && !scopes.contains(scope))
            scopes.append(scope);
    }
    QUrl url(withoutTrailingSlashes(authOrigin) + QStringLiteral("/o/oauth2/v2/auth"));
    QUrlQuery query;
    // Values are percent-encoded before being added; the joined scope list has its spaces encoded
    // as %20.
    query.addQueryItem(QStringLiteral("client_id"), QString::fromLatin1(QUrl::toPercentEncoding(clientId())));
    query.addQueryItem(QStringLiteral("redirect_uri"), QString::fromLatin1(QUrl::toPercentEncoding(redirectUri())));
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("scope"), QString::fromLatin1(QUrl::toPercentEncoding(scopes.join(u' '))));
    // In Google's flow, offline access asks for a refresh token as well, and select_account makes
    // the page offer an account choice even when one is already signed in.
    query.addQueryItem(QStringLiteral("access_type"), QStringLiteral("offline"));
    query.addQueryItem(QStringLiteral("prompt"), QStringLiteral("select_account"));
    url.setQuery(query);
    return url;
}

// A client of its own per exchange, so nothing the request needs can go away while it runs.
QCoro::Task<GoogleTokens> GoogleOAuth::exchangeCode(QString tokenOrigin, QString code) {
    QNetworkRequest request(QUrl(withoutTrailingSlashes(tokenOrigin) + QStringLiteral("/token")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    const QByteArray body = formEncode({
        {QStringLiteral("code"), code},
        {QStringLiteral("client_id"), clientId()},
        {QStringLiteral("redirect_uri"), redirectUri()},
        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
    });
    // The manager owns the reply and deletes it at the end.
    QNetworkAccessManager network;
    QNetworkReply* reply = network.post(request, body);
    co_await reply;

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The body is parsed before the status checks so that an error reply's JSON can supply
    // Google's error word.
    const std::optional<Json> json = JsonUtil::parse(reply->readAll());
    if (!status.isValid())
        throw GoogleSignInError("the token endpoint could not be reached: " + reply->errorString().toStdString());
    // A 400 reply with {"error":"invalid_grant"} throws "...answered with status 400
    // (invalid_grant)"; a 500 without a JSON body gives only the status.
    if (status.toInt() < 200 || status.toInt() > 299) {
        std::string reason;
        if (json && json->is_object()) {
            if (const auto error = json->find("error"); error != json->end() && error->is_string())
                reason = " (" + error->get<std::string>() + ")";
        }
        throw GoogleSignInError("the token endpoint answered with status " + std::to_string(status.toInt()) + reason);
    }
    if (!json || !json->is_object())
        throw GoogleSignInError("the token endpoint's reply is not a JSON object");
    // Either token may be missing or null and then stays empty; only a present value that is not
    // text throws, from optionalText.
    GoogleTokens tokens{optionalText(*json, "access_token"), optionalText(*json, "id_token")};
    co_return tokens;
}
