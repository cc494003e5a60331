#include "services/gcp_auth_service.h"

#include <QNetworkRequest>
#include <QUrl>
#include <QUrlQuery>

#include "core/json.h"
#include "platform/google_sign_in.h"
#include "services/cloud_lookup_http.h"

QStringList GcpAuthService::scopes() {
    return {QStringLiteral("email"), QStringLiteral("https://www.googleapis.com/auth/cloud-platform.read-only")};
}

QCoro::Task<QList<GcpProject>> GcpAuthService::signInAndGetProjects(GoogleSignIn* googleSignIn, Options options) {
    if (!googleSignIn)
        throw GcpAuthError("Google Sign-In is not available");
    auto signIn = googleSignIn->signIn(scopes());
    const std::optional<GoogleAccount> account = co_await signIn;
    if (!account)
        throw GcpAuthError("Sign in cancelled");
    if (!account->accessToken)
        throw GcpAuthError("Failed to get access token");
    auto fetch = _fetchProjects(*account->accessToken, std::move(options));
    co_return co_await fetch;
}

QCoro::Task<QList<GcpProject>> GcpAuthService::_fetchProjects(QString accessToken, Options options) {
    QString origin = options.resourceManagerOrigin;
    while (origin.endsWith(QLatin1Char('/')))
        origin.chop(1);
    QUrl url(origin + QStringLiteral("/v1/projects"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("filter"), QStringLiteral("lifecycleState:ACTIVE"));
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + accessToken.toUtf8());
    auto send = CloudLookupHttp::send(request, QByteArrayLiteral("GET"));
    const CloudLookupReply reply = co_await send;
    if (reply.status != 200)
        throw GcpAuthError("Failed to fetch projects: " + QString::fromUtf8(reply.body).toStdString());
    const std::optional<Json> json = JsonUtil::parse(reply.body);
    if (!json || !json->is_object())
        throw GcpAuthError("The project reply is not a JSON object");
    QList<GcpProject> projects;
    const auto list = json->find("projects");
    if (list == json->end() || list->is_null())
        co_return projects;
    if (!list->is_array())
        throw GcpAuthError("The project reply's \"projects\" is not a list");
    projects.reserve(qsizetype(list->size()));
    for (const Json& item : *list)
        projects.append(GcpProject::fromJson(item));
    co_return projects;
}
