/*
 * Talks to the backend's JSON REST API through the network manager m_http, which ApiClient owns.
 * Every call goes through send, which checks the path, builds a request with JSON headers and an
 * optional bearer token, and awaits HttpRequest::send with the configured timeouts and reply size
 * limit. The typed calls build their JSON bodies, then handle failure in one of three ways.
 * listClaws and deployTestClaw rethrow. Others turn a failure into false or an empty result
 * through succeeds, fetchDataObject or their own catch blocks. deleteClaw falls back to a forced
 * delete. Each failure is logged to the console with a prefix per call. Once the destructor
 * starts, m_closing turns every error from a pending or new request into a cancellation.
 */
#include "services/api_client.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>

#include "brimlet/build_settings.h"
#include "core/console.h"

namespace {

// An id as one path segment: percent-encoded, so that "/", "?" or "#" in it stay inside the segment.
QString segment(const QString& id) {
    // toPercentEncoding leaves only unreserved characters as they are, so "a/b?c" becomes
    // "a%2Fb%3Fc".
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

QString clawPath(const QString& clawId) {
    return QStringLiteral("/claws/") + segment(clawId);
}

// An empty, "." or ".." segment would let an id move the request to another resource.
bool hasUnsafeSegment(const QString& path) {
    const QStringList segments = path.split(u'/');
    // Segment 0 is skipped because paths begin with "/", which leaves it empty. An empty id turns
    // "/claws/" + "" into a trailing empty segment and is refused. "." and ".." consist of
    // unreserved characters, so segment() leaves them unencoded and they must be caught here.
    for (qsizetype i = 1; i < segments.size(); ++i) {
        const QString& s = segments.at(i);
        if (s.isEmpty() || s == u"." || s == u"..")
            return true;
    }
    return false;
}

void reportFailure(const QString& prefix, const std::exception& e) {
    // An ApiError gives its own message; any other exception falls back to what(), read as UTF-8.
    const auto* apiError = dynamic_cast<const ApiError*>(&e);
    Console::print(prefix + (apiError ? apiError->message() : QString::fromUtf8(e.what())));
}

const Json& requireObject(const Json& body) {
    // Throwing makes a malformed reply take the same failure path in the callers as a network
    // error.
    if (!body.is_object())
        throw ApiError(QStringLiteral("Reply is not a JSON object"));
    return body;
}

std::vector<Json> objectList(const Json& array) {
    // Each element is copied. One non-object anywhere fails the whole list instead of being
    // dropped.
    std::vector<Json> list;
    list.reserve(array.size());
    for (const Json& element : array) {
        if (!element.is_object())
            throw ApiError(QStringLiteral("Reply list holds a value that is not an object"));
        list.push_back(element);
    }
    return list;
}

// The reply's "data" when it is an object, else the whole reply; nothing for an empty body.
std::optional<Json> dataObjectOrBody(const Json& body) {
    // A null body gives nullopt and any other non-object throws. For {"data":{...}} the inner
    // object is returned; for {"data":[1]} or a reply without "data" the whole body is returned.
    if (body.is_null())
        return std::nullopt;
    requireObject(body);
    if (const auto data = body.find("data"); data != body.end() && data->is_object())
        return *data;
    return body;
}

} // namespace

ApiError::ApiError(QString message, std::optional<int> statusCode, std::optional<Json> body)
    : m_message(std::move(message))
    , m_statusCode(statusCode)
    , m_body(std::move(body))
    , m_what(m_message.toUtf8()) {}

ApiClient::ApiClient(QObject* parent)
    : ApiClient(Options{QString::fromUtf8(BuildSettings::backendBaseUrl)}, parent) {}

ApiClient::ApiClient(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options)) {
    while (m_options.baseUrl.endsWith(u'/'))
        m_options.baseUrl.chop(1);
}

ApiClient::~ApiClient() {
    // Set first, so that the catch in send reports every failure from now on as a cancellation.
    m_closing = true;
    // Requests in flight end now, with their failure values, while the manager that owns them still exists.
    QList<QPointer<QNetworkReply>> inFlight;
    // Replies are held through QPointer so that one deleted while earlier ones are processed is
    // skipped rather than touched.
    for (QNetworkReply* reply : m_http.findChildren<QNetworkReply*>())
        inFlight.append(reply);
    for (const QPointer<QNetworkReply>& reply : inFlight) {
        if (!reply)
            continue;
        // A failure already on its way ends the reply by itself; aborting it first would report a
        // second error on it.
        QCoreApplication::sendPostedEvents(reply, QEvent::MetaCall);
        if (reply && reply->isRunning())
            reply->abort();
    }
}

QCoro::Task<HttpReply> ApiClient::send(QByteArray verb, QString path, std::optional<Json> body, QString query) {
    // The try covers both the checks and the await, so each ApiError from this call is logged once
    // here and rethrown. Other exception types pass through without being logged here.
    try {
        if (m_closing)
            throw ApiError(QStringLiteral("Request cancelled: the client is closed"));
        if (hasUnsafeSegment(path))
            throw ApiError(QStringLiteral("Invalid request path (%1 %2)").arg(QString::fromLatin1(verb), path));

        // The path is appended as given to the trimmed base, so ids in it must already have gone
        // through segment().
        QUrl url(m_options.baseUrl + path);
        if (!query.isEmpty())
            url.setQuery(query, QUrl::StrictMode);
        QNetworkRequest request(url);
        request.setRawHeader("Content-Type", "application/json");
        request.setRawHeader("Accept", "application/json");
        // When a token is set it goes out as a bearer header on every request.
        if (authToken)
            request.setRawHeader("Authorization", "Bearer " + authToken->toUtf8());

        std::optional<QByteArray> payload;
        if (body)
            payload = QByteArray::fromStdString(body->dump(-1, ' ', false, Json::error_handler_t::replace));
        const HttpRequest::Timeouts timeouts{m_options.connectTimeout, m_options.receiveTimeout, m_options.tickers};
        auto exchange = HttpRequest::send(&m_http, std::move(request), std::move(verb), std::move(payload), timeouts,
                                          m_options.maxReplyBytes);
        co_return co_await exchange;
    } catch (const ApiError& e) {
        if (m_closing) {
            const ApiError cancelled(QStringLiteral("Request cancelled: the client is closed"));
            Console::print(QStringLiteral("API Error: ") + cancelled.message());
            throw cancelled;
        }
        Console::print(QStringLiteral("API Error: ") + e.message());
        throw;
    }
}

QCoro::Task<bool> ApiClient::succeeds(QByteArray verb, QString path, std::optional<Json> body, QString failurePrefix) {
    // Any exception becomes false after being logged with failurePrefix; the reply body is not
    // read.
    try {
        auto request = send(std::move(verb), std::move(path), std::move(body));
        co_await request;
        co_return true;
    } catch (const std::exception& e) {
        reportFailure(failurePrefix, e);
    }
    co_return false;
}

QCoro::Task<std::optional<Json>> ApiClient::fetchDataObject(QByteArray verb, QString path, std::optional<Json> body,
                                                            QString failurePrefix) {
    // Like succeeds, but keeps the reply's data object, or nullopt on any failure or on an empty
    // body.
    try {
        auto request = send(std::move(verb), std::move(path), std::move(body));
        const HttpReply reply = co_await request;
        co_return dataObjectOrBody(reply.body);
    } catch (const std::exception& e) {
        reportFailure(failurePrefix, e);
    }
    co_return std::nullopt;
}

QCoro::Task<std::vector<Json>> ApiClient::getClaws() {
    // listClaws has already logged any failure, so here it turns silently into an empty list,
    // which callers cannot tell from having no instances.
    try {
        auto listed = listClaws();
        co_return co_await listed;
    } catch (const std::exception&) {
    }
    co_return std::vector<Json>{};
}

QCoro::Task<std::vector<Json>> ApiClient::listClaws() {
    try {
        auto request = send("GET", QStringLiteral("/claws"));
        const HttpReply reply = co_await request;
        Console::print(QStringLiteral("DEBUG getClaws response: ") + Console::redactedBody(reply.body));
        const Json& body = requireObject(reply.body);
        // "data" as an array wins. A "data" of any other kind falls through to "claws", where null
        // or absent gives an empty list and any other non-array throws.
        if (const auto data = body.find("data"); data != body.end() && data->is_array())
            co_return objectList(*data);
        if (const auto claws = body.find("claws"); claws != body.end() && !claws->is_null()) {
            if (!claws->is_array())
                throw ApiError(QStringLiteral("Reply's \"claws\" is not a list"));
            co_return objectList(*claws);
        }
        co_return std::vector<Json>{};
    } catch (const std::exception& e) {
        reportFailure(QStringLiteral("Error fetching claws: "), e);
        throw;
    }
}

QCoro::Task<Json> ApiClient::deployTestClaw(DeployTestClawArgs args) {
    Json body = Json::object();
    body["name"] = JsonUtil::str(args.name);
    body["provider"] = JsonUtil::str(args.provider);
    body["planId"] = JsonUtil::str(args.planId);
    body["location"] = JsonUtil::str(args.location);
    body["priceMonthly"] = args.priceMonthly;
    body["appTypes"] = JsonUtil::fromStringList(args.appTypes);
    body["deploymentMethod"] = JsonUtil::str(args.deploymentMethod);
    // providerToken goes out only when non-empty and storageConfigId only when present; every
    // other field is always sent.
    if (args.providerToken && !args.providerToken->empty())
        body["providerToken"] = JsonUtil::fromStringMap(*args.providerToken);
    if (args.storageConfigId)
        body["storageConfigId"] = JsonUtil::str(*args.storageConfigId);

    Console::print(QStringLiteral("🚀 deployTestClaw: POST ") + m_options.baseUrl + QStringLiteral("/claws"));
    Console::print(QStringLiteral("🚀 Request data: ") + Console::redactedBody(body));
    try {
        auto request = send("POST", QStringLiteral("/claws"), std::move(body));
        HttpReply reply = co_await request;
        Console::print(QStringLiteral("🚀 Response: ") + Console::redactedBody(reply.body));
        // A non-object reply throws with its status and body attached for the caller.
        if (!reply.body.is_object())
            throw ApiError(QStringLiteral("Reply is not a JSON object (POST /claws)"), reply.status, reply.body);
        co_return std::move(reply.body);
    } catch (const ApiError& e) {
        Console::print(QStringLiteral("Error deploying test claw: ") + e.message());
        throw;
    } catch (const std::exception& e) {
        // Any other exception is rewrapped, so callers of this method only ever receive an
        // ApiError.
        const ApiError failure(QString::fromUtf8(e.what()));
        Console::print(QStringLiteral("Error deploying test claw: ") + failure.message());
        throw failure;
    }
}

QCoro::Task<bool> ApiClient::deleteClaw(QString clawId) {
    // A failed plain delete is logged and followed by DELETE /claws/<id>/force, and the result is
    // that of the forced delete.
    try {
        auto request = send("DELETE", clawPath(clawId));
        co_await request;
        co_return true;
    } catch (const std::exception& e) {
        reportFailure(QStringLiteral("Error deleting claw: "), e);
    }
    auto forced = forceDeleteClaw(std::move(clawId));
    co_return co_await forced;
}

QCoro::Task<bool> ApiClient::forceDeleteClaw(QString clawId) {
    return succeeds("DELETE", clawPath(clawId) + QStringLiteral("/force"), std::nullopt,
                    QStringLiteral("Error force deleting claw: "));
}

QCoro::Task<bool> ApiClient::stopClaw(QString clawId) {
    return succeeds("POST", clawPath(clawId) + QStringLiteral("/stop"), std::nullopt,
                    QStringLiteral("Error stopping claw: "));
}

QCoro::Task<bool> ApiClient::startClaw(QString clawId) {
    return succeeds("POST", clawPath(clawId) + QStringLiteral("/start"), std::nullopt,
                    QStringLiteral("Error starting claw: "));
}

QCoro::Task<std::optional<Json>> ApiClient::getProvisionProgress(QString clawId) {
    try {
        // This is a POST, not a GET. A null body gives nullopt. A non-null "data" must be an
        // object, or the call logs and gives nullopt. Without "data" the whole body is returned.
        auto request = send("POST", clawPath(clawId) + QStringLiteral("/provision-progress"));
        const HttpReply reply = co_await request;
        if (reply.body.is_null())
            co_return std::nullopt;
        const Json& body = requireObject(reply.body);
        if (const auto data = body.find("data"); data != body.end() && !data->is_null())
            co_return requireObject(*data);
        co_return body;
    } catch (const std::exception& e) {
        reportFailure(QStringLiteral("Error fetching provision progress: "), e);
    }
    co_return std::nullopt;
}

QCoro::Task<bool> ApiClient::appendProvisionLogs(QString clawId, std::vector<Json> logEntries) {
    Json body = Json::object();
    // The entries go out as given under "logEntries".
    body["logEntries"] = Json(std::move(logEntries));
    return succeeds("POST", clawPath(clawId) + QStringLiteral("/provision-logs"), std::move(body),
                    QStringLiteral("Error appending provision logs: "));
}

QCoro::Task<bool> ApiClient::updateClawAgentConfig(QString clawId, std::optional<StringMap> envVars,
                                                   std::optional<QString> model) {
    Json body = Json::object();
    // agentId is always "main". The model goes out only when given, and envVars only when given
    // and non-empty.
    body["agentId"] = "main";
    if (model)
        body["model"] = JsonUtil::str(*model);
    if (envVars && !envVars->empty())
        body["envVars"] = JsonUtil::fromStringMap(*envVars);
    return succeeds("PUT", clawPath(clawId) + QStringLiteral("/agent-config"), std::move(body),
                    QStringLiteral("Error updating claw agent config: "));
}

QCoro::Task<std::optional<Json>> ApiClient::mountClawStorage(QString clawId, QString storageConfigId) {
    Json body = Json::object();
    body["storageConfigId"] = JsonUtil::str(storageConfigId);
    return fetchDataObject("POST", clawPath(clawId) + QStringLiteral("/mount"), std::move(body),
                           QStringLiteral("Error mounting claw storage: "));
}

QCoro::Task<bool> ApiClient::unmountClawStorage(QString clawId) {
    return succeeds("DELETE", clawPath(clawId) + QStringLiteral("/mount"), std::nullopt,
                    QStringLiteral("Error unmounting claw storage: "));
}

QCoro::Task<std::optional<Json>> ApiClient::getClawMountStatus(QString clawId) {
    return fetchDataObject("GET", clawPath(clawId) + QStringLiteral("/mount"), std::nullopt,
                           QStringLiteral("Error getting claw mount status: "));
}

QCoro::Task<std::optional<std::vector<Json>>> ApiClient::getProviderConfigs() {
    try {
        auto request = send("GET", QStringLiteral("/provider-configs"));
        const HttpReply reply = co_await request;
        const Json& body = requireObject(reply.body);
        // Unlike listClaws, a missing or non-array "data" gives nullopt rather than an empty list,
        // so callers can tell a malformed reply from no configs.
        if (const auto data = body.find("data"); data != body.end() && data->is_array())
            co_return objectList(*data);
        co_return std::nullopt;
    } catch (const std::exception& e) {
        reportFailure(QStringLiteral("Error fetching provider configs: "), e);
    }
    co_return std::nullopt;
}

QCoro::Task<bool> ApiClient::upsertProviderConfig(QString provider, StringMap tokens) {
    Json body = Json::object();
    body["provider"] = JsonUtil::str(provider);
    body["tokens"] = JsonUtil::fromStringMap(tokens);
    return succeeds("PUT", QStringLiteral("/provider-configs"), std::move(body),
                    QStringLiteral("Error saving provider config: "));
}

QCoro::Task<bool> ApiClient::deleteProviderConfig(QString provider) {
    return succeeds("DELETE", QStringLiteral("/provider-configs/") + segment(provider), std::nullopt,
                    QStringLiteral("Error deleting provider config: "));
}

QCoro::Task<std::optional<Json>> ApiClient::upsertCloudStorageConfig(QString name, QString type, Json config,
                                                                     bool isEnabled, bool autoSync,
                                                                     std::optional<QString> id) {
    Json body = Json::object();
    body["name"] = JsonUtil::str(name);
    body["type"] = JsonUtil::str(type);
    body["config"] = std::move(config);
    body["isEnabled"] = isEnabled;
    body["autoSync"] = autoSync;
    // An absent id is sent as JSON null, so the "id" key is always in the body.
    body["id"] = id ? Json(JsonUtil::str(*id)) : Json();
    return fetchDataObject("PUT", QStringLiteral("/cloud-storage"), std::move(body),
                           QStringLiteral("Error saving cloud storage config: "));
}

QCoro::Task<bool> ApiClient::deleteCloudStorageConfig(QString id) {
    return succeeds("DELETE", QStringLiteral("/cloud-storage/") + segment(id), std::nullopt,
                    QStringLiteral("Error deleting cloud storage config: "));
}

QCoro::Task<std::optional<Json>> ApiClient::triggerCloudSync(QString clawId, QString storageConfigId) {
    Json body = Json::object();
    body["clawId"] = JsonUtil::str(clawId);
    body["storageConfigId"] = JsonUtil::str(storageConfigId);
    // Every sync this client starts is incremental.
    body["mode"] = "incremental";
    return fetchDataObject("POST", QStringLiteral("/cloud-storage/sync"), std::move(body),
                           QStringLiteral("Error triggering cloud sync: "));
}

QCoro::Task<std::vector<Json>> ApiClient::getCloudSyncStatus(std::optional<QString> backupId) {
    try {
        QString query;
        // The backup id is percent-encoded into the query, which send sets in strict mode.
        if (backupId)
            query = QStringLiteral("backupId=") + QString::fromLatin1(QUrl::toPercentEncoding(*backupId));
        auto request = send("GET", QStringLiteral("/cloud-storage/sync/status"), std::nullopt, query);
        const HttpReply reply = co_await request;
        const Json& body = requireObject(reply.body);
        const auto data = body.find("data");
        if (data != body.end() && data->is_array())
            co_return objectList(*data);
        // A single object in "data" is wrapped into a one-element list. Any failure gives an empty
        // list after logging.
        if (data != body.end() && data->is_object())
            co_return std::vector<Json>{*data};
        co_return std::vector<Json>{};
    } catch (const std::exception& e) {
        reportFailure(QStringLiteral("Error fetching cloud sync status: "), e);
    }
    co_return std::vector<Json>{};
}
