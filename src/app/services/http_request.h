#pragma once

#include <chrono>
#include <optional>

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>

#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "core/reply_size_limit.h"
#include "core/ticker.h"

class QNetworkAccessManager;

// A reply the server answered with a status from 200 to 299.
struct HttpReply {
    int status = 0;
    // Decoded as JSON when the content type says JSON, else the text as a JSON string; null when empty.
    Json body;
};

namespace HttpRequest {

struct Timeouts {
    // Until the request has gone out on a connected socket.
    std::chrono::milliseconds connect;
    // The longest silence while the request is in flight.
    std::chrono::milliseconds receive;
    // Makes the ticker that times each phase, as a child of the reply it watches; timer-backed when empty.
    TickerFactory tickers = {};
};

// Sends one request over HTTP/1.1 and waits for the whole reply. Fails with ApiError on a status outside
// 200 to 299 (carrying the status and the decoded body), on a connection error or time-out (no status),
// on a body longer than maxReplyBytes (no status), and on a JSON reply that does not decode. Messages name
// the method and path, never a body.
QCoro::Task<HttpReply> send(QNetworkAccessManager* http, QNetworkRequest request, QByteArray verb,
                            std::optional<QByteArray> body, Timeouts timeouts,
                            qint64 maxReplyBytes = ReplySizeLimit::defaultMaxBytes);

bool isJsonContentType(const QString& contentType);

// The body as the client reads it; nullopt when the content type says JSON and the body is not JSON.
std::optional<Json> decodeBody(const QByteArray& bytes, const QString& contentType);

} // namespace HttpRequest
