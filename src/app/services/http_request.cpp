#include "services/http_request.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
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

// Times the two phases of one reply and aborts it when either runs out. A child of the reply, so that
// it ticks no longer than the reply lives, whatever becomes of the coroutine that waits on it.
class ReplyWatchdog final : public QObject {
public:
    ReplyWatchdog(QNetworkReply* reply, const Timeouts& timeouts)
        : QObject(reply)
        , m_receiveInterval(timeouts.receive) {
        const TickerFactory make = timeouts.tickers ? timeouts.tickers : TimerTicker::factory();
        m_connect = make(reply);
        m_receive = make(reply);
        connect(m_connect, &Ticker::tick, this, [this, reply] { expire(reply, m_connectTimedOut); });
        connect(m_receive, &Ticker::tick, this, [this, reply] { expire(reply, m_receiveTimedOut); });

        // Any sign of a live connection ends the connect phase; any traffic restarts the silence.
        const auto alive = [this] {
            m_connect->stop();
            restartSilence();
        };
        connect(reply, &QNetworkReply::requestSent, this, alive);
        connect(reply, &QNetworkReply::encrypted, this, alive);
        connect(reply, &QNetworkReply::metaDataChanged, this, alive);
        connect(reply, &QNetworkReply::readyRead, this, alive);
        connect(reply, &QNetworkReply::uploadProgress, this, &ReplyWatchdog::restartSilence);
        connect(reply, &QNetworkReply::downloadProgress, this, &ReplyWatchdog::restartSilence);
        connect(reply, &QNetworkReply::finished, this, &ReplyWatchdog::stop);
        m_connect->start(timeouts.connect, false);
        m_receive->start(timeouts.receive, false);
    }

    void stop() {
        m_connect->stop();
        m_receive->stop();
    }
    bool connectTimedOut() const { return m_connectTimedOut; }
    bool receiveTimedOut() const { return m_receiveTimedOut; }

private:
    void restartSilence() {
        if (m_receive->isActive())
            m_receive->start(m_receiveInterval, false);
    }

    // A reply that already ended or failed keeps its own outcome: a tick that comes between its error
    // and its finish must not report a second one.
    void expire(QNetworkReply* reply, bool& timedOut) {
        if (!reply->isRunning() || reply->error() != QNetworkReply::NoError)
            return;
        stop();
        timedOut = true;
        reply->abort();
    }

    std::chrono::milliseconds m_receiveInterval;
    Ticker* m_connect = nullptr;
    Ticker* m_receive = nullptr;
    bool m_connectTimedOut = false;
    bool m_receiveTimedOut = false;
};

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

    QPointer<QNetworkReply> reply =
        body ? http->sendCustomRequest(request, verb, *body) : http->sendCustomRequest(request, verb);

    const ReplySizeLimit sizeLimit(reply, maxReplyBytes);
    QPointer<ReplyWatchdog> watchdog = new ReplyWatchdog(reply, timeouts);

    QNetworkReply* const transfer = reply.data();
    co_await transfer;
    if (!reply)
        throw ApiError(QStringLiteral("Request cancelled (%1)").arg(what));
    watchdog->stop();
    reply->deleteLater();

    if (watchdog->connectTimedOut())
        throw ApiError(QStringLiteral("Connection timed out after %1 ms (%2)").arg(timeouts.connect.count()).arg(what));
    if (sizeLimit.exceeded())
        throw ApiError(QStringLiteral("Reply larger than %1 bytes (%2)").arg(maxReplyBytes).arg(what));
    if (watchdog->receiveTimedOut())
        throw ApiError(QStringLiteral("No reply data for %1 ms (%2)").arg(timeouts.receive.count()).arg(what));

    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    if (!statusAttribute.isValid() || (error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)) {
        // No complete answer: refused, reset, closed mid-body, timed out.
        if (error == QNetworkReply::TimeoutError)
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
