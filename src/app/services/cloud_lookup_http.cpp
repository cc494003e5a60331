/*
 * Sends one HTTP request through a network manager made for that call and returns the status and
 * body of a 2xx reply. Redirects stay within the same origin, and ReplySizeLimit bounds the body.
 * An oversized body, a reply without an HTTP status and a status outside 200 to 299 each throw
 * CloudLookupError naming the method and path.
 */
#include "services/cloud_lookup_http.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <qcoro/qcoronetworkreply.h>

namespace CloudLookupHttp {

QCoro::Task<CloudLookupReply> send(QNetworkRequest request, QByteArray verb, std::optional<QByteArray> body,
                                   qint64 maxReplyBytes) {
    // Only the method and the URL path go into error messages; the query, headers and body are
    // left out.
    const std::string what = verb.toStdString() + ' ' + request.url().path().toStdString();
    // A bearer token must not follow a redirect to another origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    // The manager owns the reply and deletes it at the end.
    QNetworkAccessManager network;
    QNetworkReply* reply =
        body ? network.sendCustomRequest(request, verb, *body) : network.sendCustomRequest(request, verb);
    const ReplySizeLimit sizeLimit(reply, maxReplyBytes);
    co_await reply;

    if (sizeLimit.exceeded())
        throw CloudLookupError("Reply larger than " + std::to_string(maxReplyBytes) + " bytes (" + what + ")");
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // No status means no HTTP reply arrived at all, as with a failed connection, so the network
    // error text is used.
    if (!status.isValid())
        throw CloudLookupError(reply->errorString().toStdString() + " (" + what + ")");
    // e.g. a 404 throws "Request failed with status 404 (GET /path)", while 204 returns with its
    // empty body.
    if (status.toInt() < 200 || status.toInt() > 299)
        throw CloudLookupError("Request failed with status " + std::to_string(status.toInt()) + " (" + what + ")");
    co_return CloudLookupReply{status.toInt(), reply->readAll()};
}

} // namespace CloudLookupHttp
