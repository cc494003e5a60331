#pragma once

#include <optional>
#include <stdexcept>

#include <QByteArray>
#include <QNetworkRequest>

#include <qcoro/qcorotask.h>

#include "core/reply_size_limit.h"

// A look-up request the client itself refused: no connection, a body past the size limit, or a
// status outside 200 to 299. The message names the method, path and status, never a header or body.
class CloudLookupError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CloudLookupReply {
    int status = 0;
    QByteArray body;
};

// Plain requests of the Azure and Google Cloud look-ups: a client of its own per request, no base
// address and no time-outs of its own; the reply body is bounded like every other.
namespace CloudLookupHttp {

QCoro::Task<CloudLookupReply> send(QNetworkRequest request, QByteArray verb, std::optional<QByteArray> body = {},
                                   qint64 maxReplyBytes = ReplySizeLimit::defaultMaxBytes);

} // namespace CloudLookupHttp
