#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include <QByteArray>
#include <QList>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include "core/json.h"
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

// A service's own words for a list reply of the wrong kind.
struct ListTexts {
    // A success status other than 200, given the body.
    std::function<std::string(const QByteArray& body)> refused;
    std::string notAnObject;
    std::string notAList;
};

// The items under `key` of the JSON object that a GET of `url` with the bearer token answers, in
// reply order; a missing or null member is no items. The client's own refusals throw
// CloudLookupError, a reply of the wrong kind throws Error with the service's words.
template <typename Item, typename Error>
QCoro::Task<QList<Item>> getList(QUrl url, QString accessToken, std::string key, ListTexts texts) {
    QNetworkRequest request(url);
    request.setRawHeader(QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + accessToken.toUtf8());
    auto get = send(request, QByteArrayLiteral("GET"));
    const CloudLookupReply reply = co_await get;
    if (reply.status != 200)
        throw Error(texts.refused(reply.body));
    const std::optional<Json> json = JsonUtil::parse(reply.body);
    if (!json || !json->is_object())
        throw Error(texts.notAnObject);
    QList<Item> items;
    const auto list = json->find(key);
    if (list == json->end() || list->is_null())
        co_return items;
    if (!list->is_array())
        throw Error(texts.notAList);
    items.reserve(qsizetype(list->size()));
    for (const Json& item : *list)
        items.append(Item::fromJson(item));
    co_return items;
}

} // namespace CloudLookupHttp
