/*
 * Watches two signals of a reply: the announced Content-Length when headers arrive, and the byte
 * count during download. Either one past the limit aborts the reply once and sets the exceeded
 * flag. The destructor drops both connections, so their lambdas, which hold this, stop running
 * once the limit object is gone.
 */
#include "core/reply_size_limit.h"

#include <QNetworkReply>
#include <QNetworkRequest>

void abortIfRunning(QNetworkReply* reply) {
    // A reply that already failed or finished is left alone; only a running reply with no error is
    // aborted.
    if (reply && reply->isRunning() && reply->error() == QNetworkReply::NoError)
        reply->abort();
}

ReplySizeLimit::ReplySizeLimit(QNetworkReply* reply, qint64 maxBytes)
    : m_maxBytes(maxBytes) {
    // An announced length past the limit ends the reply before its body is read at all.
    m_announced = QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [this, reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid())
            check(reply, length.toLongLong());
    });
    // received is the running total, so a body with no announced length trips once it passes the
    // limit.
    m_received = QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                                  [this, reply](qint64 received, qint64) { check(reply, received); });
}

ReplySizeLimit::~ReplySizeLimit() {
    QObject::disconnect(m_announced);
    QObject::disconnect(m_received);
}

void ReplySizeLimit::check(QNetworkReply* reply, qint64 bytes) {
    // A size equal to the limit passes. m_exceeded makes the abort happen only once.
    if (m_exceeded || bytes <= m_maxBytes)
        return;
    m_exceeded = true;
    abortIfRunning(reply);
}
