/*
 * Signs a user in to Azure through the OAuth 2.0 authorisation-code flow and turns the result into
 * a subscription and tenant. signIn opens the authorise URL in a web view, posts the returned code
 * to the token endpoint, reads the tenant from the ID token, lists subscriptions from the resource
 * manager and lets the user pick one. redirectUri and scope are built by the same helpers for the
 * authorise URL and the token post, as the flow requires the redirect URI to match. Cancels and a
 * lost context give nullopt; a malformed reply or an empty subscription list throws
 * AzureAuthError.
 */
#include "services/azure_auth_service.h"

#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrlQuery>

#include "core/form_encoding.h"
#include "services/cloud_lookup_http.h"

namespace {

QString withoutTrailingSlashes(QString origin) {
    // Strips every trailing slash, so "origin//" and "origin" both give "origin" before a path is
    // appended.
    while (origin.endsWith(QLatin1Char('/')))
        origin.chop(1);
    return origin;
}

QString encoded(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

QString AzureAuthService::redirectUri(const Options& options) {
    return withoutTrailingSlashes(options.loginOrigin) + QStringLiteral("/common/oauth2/nativeclient");
}

QString AzureAuthService::scope(const Options& options) {
    // openid and profile ask the token reply for an ID token, which the tenant lookup reads.
    return withoutTrailingSlashes(options.resourceManagerOrigin) + QStringLiteral("/user_impersonation openid profile");
}

QUrl AzureAuthService::authorizationUrl(const Options& options) {
    QUrl url(withoutTrailingSlashes(options.loginOrigin) + QStringLiteral("/common/oauth2/v2.0/authorize"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("client_id"), encoded(options.clientId));
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("redirect_uri"), encoded(redirectUri(options)));
    query.addQueryItem(QStringLiteral("scope"), encoded(scope(options)));
    query.addQueryItem(QStringLiteral("response_mode"), QStringLiteral("query"));
    url.setQuery(query);
    return url;
}

QCoro::Task<std::optional<AzureCredentials>> AzureAuthService::signIn(QPointer<QObject> context, AzureSignInUi ui,
                                                                      Options options) {
    auto login = ui.showLoginWebView(authorizationUrl(options), redirectUri(options));
    const std::optional<QString> code = co_await login;
    // No code means the login view was closed or cancelled.
    if (!code)
        co_return std::nullopt;

    auto exchange = _exchangeCodeForToken(*code, options);
    const Json reply = co_await exchange;
    const auto access = reply.find("access_token");
    // A reply without a string access_token throws; id_token is optional and only feeds the
    // tenant.
    if (access == reply.end() || !access->is_string())
        throw AzureAuthError("The token reply has no access token");
    const QString accessToken = JsonUtil::qstr(access->get<std::string>());
    std::optional<QString> idToken;
    if (const auto id = reply.find("id_token"); id != reply.end() && id->is_string())
        idToken = JsonUtil::qstr(id->get<std::string>());

    const std::optional<QString> tenant = _extractTenantFromIdToken(idToken);
    auto fetch = _fetchSubscriptions(accessToken, options);
    const QList<AzureSubscription> subscriptions = co_await fetch;
    if (subscriptions.isEmpty())
        throw AzureAuthError("No Azure subscriptions found");
    // The context is checked after the network calls and before any picker is shown.
    if (!context)
        co_return std::nullopt;

    std::optional<AzureSubscription> chosen;
    // A single subscription is taken without showing the picker.
    if (subscriptions.size() == 1) {
        chosen = subscriptions.first();
    } else {
        auto pick = ui.showSubscriptionPicker(subscriptions);
        chosen = co_await pick;
    }
    if (!chosen)
        co_return std::nullopt;
    // The ID token's tenant wins; the subscription's own tenantId is used only when none was
    // found.
    co_return AzureCredentials{chosen->subscriptionId, tenant.value_or(chosen->tenantId)};
}

QCoro::Task<Json> AzureAuthService::_exchangeCodeForToken(QString code, Options options) {
    QNetworkRequest request(
        QUrl(withoutTrailingSlashes(options.loginOrigin) + QStringLiteral("/common/oauth2/v2.0/token")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    const QByteArray body = formEncode({
        {QStringLiteral("client_id"), options.clientId},
        {QStringLiteral("code"), code},
        {QStringLiteral("redirect_uri"), redirectUri(options)},
        {QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
        {QStringLiteral("scope"), scope(options)},
    });
    auto send = CloudLookupHttp::send(request, QByteArrayLiteral("POST"), body);
    const CloudLookupReply reply = co_await send;
    std::optional<Json> json = JsonUtil::parse(reply.body);
    // The reply must parse as a JSON object, or the exchange throws.
    if (!json || !json->is_object())
        throw AzureAuthError("The token reply is not a JSON object");
    co_return std::move(*json);
}

// Reads the tenant without verifying the token; every malformed step gives nullopt rather than an
// error.
std::optional<QString> AzureAuthService::_extractTenantFromIdToken(const std::optional<QString>& idToken) {
    if (!idToken)
        return std::nullopt;
    const QStringList parts = idToken->split(QLatin1Char('.'));
    // A JWT has exactly three dot-separated parts; the payload is the middle one.
    if (parts.size() != 3)
        return std::nullopt;
    QByteArray payload = parts.at(1).toLatin1();
    if (parts.at(1).size() != payload.size())
        return std::nullopt;
    // Base64url payloads drop their padding; for example 22 characters become 24 with "=="
    // appended.
    while (payload.size() % 4 != 0)
        payload.append('=');
    const auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::Base64UrlEncoding |
                                                                     QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    // Stateless, so hasError reports invalid UTF-8 in this one payload.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(*decoded);
    if (utf8.hasError())
        return std::nullopt;
    // A pattern match instead of a JSON parse; the first "tid" string value is taken.
    static const QRegularExpression tid(QStringLiteral(R"re("tid"\s*:\s*"([^"]+)")re"));
    const QRegularExpressionMatch match = tid.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

QCoro::Task<QList<AzureSubscription>> AzureAuthService::_fetchSubscriptions(QString accessToken, Options options) {
    QUrl url(withoutTrailingSlashes(options.resourceManagerOrigin) + QStringLiteral("/subscriptions"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("api-version"), QStringLiteral("2022-12-01"));
    url.setQuery(query);
    // The list is read from the reply's "value" field; the three messages cover a failed fetch, a
    // reply that is not an object and a "value" that is not a list.
    auto fetch = CloudLookupHttp::getList<AzureSubscription, AzureAuthError>(
        url, accessToken, "value",
        {[](const QByteArray&) { return std::string("Failed to fetch subscriptions"); },
         "The subscription reply is not a JSON object", "The subscription reply's \"value\" is not a list"});
    co_return co_await fetch;
}
