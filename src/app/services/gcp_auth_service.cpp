/*
 * Signs the user in with Google for the two scopes returned by scopes(), then lists the account's
 * active projects using the access token from that sign-in. signInAndGetProjects does the sign-in
 * first and then calls _fetchProjects. _fetchProjects builds the list address and hands the
 * request, the reading of the reply's "projects" list and the error texts to
 * CloudLookupHttp::getList.
 */
#include "services/gcp_auth_service.h"

#include <QUrl>
#include <QUrlQuery>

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
    // A nullopt account and an account without a token both end the run with GcpAuthError before
    // any request is sent.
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
    auto fetch = CloudLookupHttp::getList<GcpProject, GcpAuthError>(
        url, accessToken, "projects",
        {[](const QByteArray& body) { return "Failed to fetch projects: " + QString::fromUtf8(body).toStdString(); },
         "The project reply is not a JSON object", "The project reply's \"projects\" is not a list"});
    co_return co_await fetch;
}
