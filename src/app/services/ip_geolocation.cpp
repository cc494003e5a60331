/*
 * Asks an IP-geolocation service for the caller's country and maps it to one of three endpoint
 * names, falling back to "ovh-eu" on every failure. detectOvhEndpoint creates a new network
 * manager for each call and releases it through LaterDelete when the coroutine ends. A
 * ReplySizeLimit caps the body and waitForFinished bounds the wait. endpointFor then reads
 * "countryCode" from the parsed reply.
 */
#include "services/ip_geolocation.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrlQuery>

#include <qcoro/qcoronetworkreply.h>

#include "brimlet/build_settings.h"
#include "core/reply_size_limit.h"

namespace IpGeolocation {

namespace {

const QString kDefaultEndpoint = QStringLiteral("ovh-eu");

// Returns the field as text, or an empty string when it is missing or not a string, so a numeric
// or null code falls through to the default.
QString codeOf(const Json& reply, const char* field) {
    const auto it = reply.find(field);
    if (it == reply.end() || !it->is_string())
        return {};
    return JsonUtil::qstr(it->get<std::string>());
}

// The connection goes through the event loop: the reply may still be emitting when the look-up ends.
struct LaterDelete {
    QNetworkAccessManager* http;
    ~LaterDelete() { http->deleteLater(); }
};

} // namespace

QUrl urlAt(const QString& origin) {
    QUrl url(origin);
    url.setPath(QStringLiteral("/json/"));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("fields"), QStringLiteral("countryCode,continentCode"));
    url.setQuery(query);
    return url;
}

QString endpointFor(const Json& reply) {
    if (!reply.is_object())
        return kDefaultEndpoint;
    const QString country = codeOf(reply, "countryCode");
    if (country == u"CA")
        return QStringLiteral("ovh-ca");
    if (country == u"US")
        return QStringLiteral("ovh-us");
    // "EU", another continent or none: Europe.
    return kDefaultEndpoint;
}

QCoro::Task<QString> detectOvhEndpoint(Options options) {
    const QUrl url = options.url.isEmpty() ? QUrl(QString::fromUtf8(BuildSettings::ipGeolocationUrl)) : options.url;
    auto* http = new QNetworkAccessManager;
    const LaterDelete release{http};
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QPointer<QNetworkReply> reply = http->get(request);
    const ReplySizeLimit sizeLimit(reply.data(), options.maxBytes);
    auto finished = qCoro(reply.data()).waitForFinished(options.timeout);
    const bool done = co_await finished;
    // The QPointer is null when the reply was deleted during the wait; the default is returned
    // without touching the reply.
    if (!reply)
        co_return kDefaultEndpoint;
    // waitForFinished yields false on time-out; the reply is aborted so that it stops using the
    // connection.
    if (!done) {
        reply->abort();
        co_return kDefaultEndpoint;
    }
    // Cut for its size, or never answered: nothing to read.
    if (sizeLimit.exceeded() || !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        co_return kDefaultEndpoint;
    const QByteArray body = reply->readAll();
    const std::optional<Json> decoded = JsonUtil::parse(QString::fromUtf8(body).toUtf8());
    // A body that does not parse gives the default; a parsed one goes through endpointFor, so
    // {"countryCode":"US"} yields "ovh-us" and {"countryCode":"FR"} yields "ovh-eu".
    co_return decoded ? endpointFor(*decoded) : kDefaultEndpoint;
}

} // namespace IpGeolocation
