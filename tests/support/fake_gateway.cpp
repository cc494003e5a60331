/*
 * Runs a scripted gateway on a loopback WebSocket server and records every request frame it
 * receives. Each new connection becomes the current client and may get a challenge event. Frames
 * from any connection are parsed, recorded and signalled. Only frames from the current client are
 * answered, as the public fields script: connect by connectReply, sessions.list with
 * sessionsPayload, chat.send by chatSendReply and then chatScript, anything else with a bare ok.
 * Every outgoing frame goes only to the current client, and nothing is sent when there is none.
 */
#include "fake_gateway.h"

#include <QDateTime>
#include <QHostAddress>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketServer>

FakeGateway::FakeGateway(QObject* parent)
    : QObject(parent)
    , m_server(new QWebSocketServer(QStringLiteral("fake-gateway"), QWebSocketServer::NonSecureMode, this)) {
    // Port 0 lets the system pick a free port; url() reads the chosen one back from the server.
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        qFatal("FakeGateway: cannot listen on loopback");
    connect(m_server, &QWebSocketServer::newConnection, this, &FakeGateway::onNewConnection);
}

FakeGateway::~FakeGateway() = default;

QString FakeGateway::url() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server->serverPort());
}

QList<Json> FakeGateway::requests(const QString& method) const {
    QList<Json> matching;
    for (const Json& request : m_requests)
        if (request.value("method", "") == JsonUtil::str(method))
            matching.append(request);
    return matching;
}

QStringList FakeGateway::methods() const {
    QStringList names;
    for (const Json& request : m_requests)
        names.append(JsonUtil::qstr(request.value("method", "")));
    return names;
}

void FakeGateway::onNewConnection() {
    // Drains every pending connection; when several arrive together, the last one taken becomes
    // m_client.
    while (QWebSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        // A Node gateway writes each message as one frame, however large.
        socket->setOutgoingFrameSize(QWebSocket::maxOutgoingFrameSize());
        // An earlier socket stays open and its requests are still recorded, but onFrame no longer
        // answers them.
        m_client = socket;
        // One origin is appended per connection, so connectionCount() counts connections over the
        // gateway's life.
        m_origins.append(socket->origin());
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket](const QString& text) { onFrame(socket, text); });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            // A close code is recorded on every disconnect, including one started by closeClient()
            // or dropClient().
            m_closeCodes.append(socket->closeCode());
            // Only the current client is cleared, so an older socket closing late leaves a newer
            // connection in place.
            if (m_client == socket)
                m_client = nullptr;
            // Deferred, because this runs inside the socket's own signal.
            socket->deleteLater();
            Q_EMIT clientDisconnected();
        });
        if (sendsChallenge)
            sendChallenge();
    }
}

void FakeGateway::sendChallenge() {
    Json payload = Json::object();
    // With nonce set to nullopt the payload carries only ts.
    if (nonce)
        payload["nonce"] = JsonUtil::str(*nonce);
    payload["ts"] = QDateTime::currentMSecsSinceEpoch();
    send(Json::object({{"type", "event"}, {"event", "connect.challenge"}, {"payload", payload}}));
}

void FakeGateway::onFrame(QWebSocket* socket, const QString& text) {
    const std::optional<Json> frame = JsonUtil::parse(text.toUtf8());
    // Frames that are not JSON, not an object or not of type "req" are dropped and never recorded.
    if (!frame || !frame->is_object() || frame->value("type", "") != "req")
        return;
    m_requests.append(*frame);
    const QString method = JsonUtil::qstr(frame->value("method", ""));
    Q_EMIT requestReceived(method);
    // The request is recorded and signalled before this check, so requests to unanswered methods
    // still show up in requests() and waitForRequests().
    if (socket != m_client || unansweredMethods.contains(method))
        return;

    if (method == QLatin1String("connect")) {
        const Json client = frame->value("/params/client"_json_pointer, Json::object());
        const bool sentBuild = client.value("buildId", "") == JsonUtil::str(buildId);
        switch (connectReply) {
        case ConnectReply::helloOk:
            respond(*frame, true, Json::object({{"type", "hello-ok"}, {"protocol", 4}}));
            break;
        case ConnectReply::reloadRequired:
            // A client that sends the matching buildId, e.g. "fake-build-7" by default, is
            // accepted as with helloOk.
            if (sentBuild) {
                respond(*frame, true, Json::object({{"type", "hello-ok"}, {"protocol", 4}}));
                break;
            }
            respondError(*frame, Json::object({{"code", "UNAVAILABLE"},
                                               {"message", "protocol mismatch: reload this page"},
                                               {"details", Json::object({{"code", "PROTOCOL_MISMATCH"},
                                                                         {"gatewayBuildId", JsonUtil::str(buildId)},
                                                                         {"reloadRequired", true}})}}));
            // Closing after respondError queues the error frame ahead of the close.
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("protocol mismatch"));
            break;
        case ConnectReply::refuse:
            respondError(*frame, Json::object({{"code", "INVALID_REQUEST"}, {"message", "unauthorized"}}));
            break;
        case ConnectReply::silent:
            break;
        }
    } else if (method == QLatin1String("sessions.list")) {
        respond(*frame, true, sessionsPayload);
    } else if (method == QLatin1String("chat.send")) {
        // A chatSendReply holding an empty function sends no answer; a non-empty one answers in
        // place of the default.
        if (chatSendReply) {
            if (*chatSendReply)
                (*chatSendReply)(*this, *frame);
        } else {
            respond(*frame, true,
                    Json::object(
                        {{"runId", frame->value("/params/idempotencyKey"_json_pointer, "")}, {"status", "started"}}));
        }
        // chatScript runs in both branches, after whatever answer was sent.
        if (chatScript)
            chatScript(*this, *frame);
    } else {
        respond(*frame, true, Json::object({{"ok", true}}));
    }
}

void FakeGateway::send(const Json& frame) {
    sendText(JsonUtil::dump(frame));
}

void FakeGateway::sendText(const QString& text) {
    // Frames sent while no client is connected are discarded.
    if (m_client)
        m_client->sendTextMessage(text);
}

void FakeGateway::respond(const Json& request, bool ok, const Json& payload) {
    // The id is copied from the request, and is null when the request has none.
    send(Json::object({{"type", "res"}, {"id", request.value("id", Json())}, {"ok", ok}, {"payload", payload}}));
}

void FakeGateway::respondError(const Json& request, const Json& error) {
    send(Json::object({{"type", "res"}, {"id", request.value("id", Json())}, {"ok", false}, {"error", error}}));
}

void FakeGateway::sendChatEvent(const Json& payload) {
    send(Json::object({{"type", "event"}, {"event", "chat"}, {"payload", payload}}));
}

void FakeGateway::closeClient() {
    if (m_client)
        m_client->close();
}

void FakeGateway::dropClient() {
    if (m_client)
        m_client->abort();
}

bool FakeGateway::waitForRequests(const QString& method, int count, int timeoutMs) {
    // qWaitFor runs the event loop, so frames keep arriving while it polls; the filter is applied
    // again on each poll.
    return QTest::qWaitFor([&] { return requests(method).size() >= count; }, timeoutMs);
}
