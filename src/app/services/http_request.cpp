#include "services/http_request.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcoronetworkreply.h>

#include "services/api_client.h"

namespace HttpRequest {
namespace {

Json bodyOrText(const QByteArray& bytes, const QString& contentType) {
    if (std::optional<Json> decoded = decodeBody(bytes, contentType))
        return std::move(*decoded);
    return Json(QString::fromUtf8(bytes).toStdString());
}

} // namespace

bool isJsonContentType(const QString& contentType) {
    const QString mime = contentType.section(u';', 0, 0).trimmed().toLower();
    return mime == u"application/json" || mime == u"text/json" || mime.endsWith(u"+json");
}

std::optional<Json> decodeBody(const QByteArray& bytes, const QString& contentType) {
    if (bytes.isEmpty())
        return Json();
    if (!isJsonContentType(contentType))
        return Json(QString::fromUtf8(bytes).toStdString());
    return JsonUtil::parse(bytes);
}

QCoro::Task<HttpReply> send(QNetworkAccessManager* http, QNetworkRequest request, QByteArray verb,
                            std::optional<QByteArray> body, Timeouts timeouts, qint64 maxReplyBytes) {
    const QString what = QString::fromLatin1(verb) + u' ' + request.url().path(QUrl::FullyEncoded);
    // HTTP/1.1 reports requestSent reliably, which ends the connect phase below.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // The bearer token must not follow a redirect to another origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setTransferTimeout(int(timeouts.receive.count()));

    QPointer<QNetworkReply> reply =
        body ? http->sendCustomRequest(request, verb, *body) : http->sendCustomRequest(request, verb);

    const ReplySizeLimit sizeLimit(reply, maxReplyBytes);
    bool connectTimedOut = false;
    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    QObject::connect(&connectTimer, &QTimer::timeout, reply, [&connectTimedOut, reply] {
        connectTimedOut = true;
        reply->abort();
    });
    // Any sign of a live connection ends the connect phase.
    QObject::connect(reply, &QNetworkReply::requestSent, &connectTimer, &QTimer::stop);
    QObject::connect(reply, &QNetworkReply::encrypted, &connectTimer, &QTimer::stop);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &connectTimer, &QTimer::stop);
    QObject::connect(reply, &QNetworkReply::readyRead, &connectTimer, &QTimer::stop);
    connectTimer.start(timeouts.connect);

    co_await reply.data();
    connectTimer.stop();
    if (!reply)
        throw ApiError(QStringLiteral("Request cancelled (%1)").arg(what));
    reply->deleteLater();

    if (connectTimedOut)
        throw ApiError(QStringLiteral("Connection timed out after %1 ms (%2)").arg(timeouts.connect.count()).arg(what));
    if (sizeLimit.exceeded())
        throw ApiError(QStringLiteral("Reply larger than %1 bytes (%2)").arg(maxReplyBytes).arg(what));

    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    if (!statusAttribute.isValid() || (error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)) {
        // No complete answer: refused, reset, closed mid-body, timed out.
        if (error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
            throw ApiError(QStringLiteral("No reply data for %1 ms (%2)").arg(timeouts.receive.count()).arg(what));
        throw ApiError(reply->errorString() + QStringLiteral(" (") + what + u')');
    }

    const int status = statusAttribute.toInt();
    const QByteArray bytes = reply->readAll();
    const QString contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    if (status < 200 || status > 299)
        throw ApiError(QStringLiteral("Request failed with status %1 (%2)").arg(status).arg(what), status,
                       bodyOrText(bytes, contentType));
    std::optional<Json> decoded = decodeBody(bytes, contentType);
    if (!decoded)
        throw ApiError(QStringLiteral("Reply is not valid JSON (%1)").arg(what), status,
                       Json(QString::fromUtf8(bytes).toStdString()));
    co_return HttpReply{status, std::move(*decoded)};
}

} // namespace HttpRequest
