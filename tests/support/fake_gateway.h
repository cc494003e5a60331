#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "core/json.h"

class QWebSocket;
class QWebSocketServer;

// A scripted OpenClaw gateway on a loopback WebSocket server. By default it behaves like a
// gateway: each connection gets a challenge, a connect request is answered with hello-ok,
// "sessions.list" with sessionsPayload and "chat.send" with ok and its run id, then
// chatScript runs. Every request is recorded; the fields below change the script.
class FakeGateway final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FakeGateway)
public:
    enum class ConnectReply {
        helloOk,        // accept
        refuse,         // ok false, socket stays open
        reloadRequired, // ok false with reloadRequired and buildId, then close, unless the client sends buildId
        silent,         // no answer
    };

    explicit FakeGateway(QObject* parent = nullptr);
    ~FakeGateway() override;

    // "http://127.0.0.1:<port>", the form of a gateway address the service is given.
    QString url() const;

    bool sendsChallenge = true;
    std::optional<QString> nonce = QStringLiteral("nonce-1");
    ConnectReply connectReply = ConnectReply::helloOk;
    QString buildId = QStringLiteral("fake-build-7");
    Json sessionsPayload = Json::object({{"sessions", Json::array({Json::object({{"key", "agent:main:main"}})})}});
    // Methods whose requests get no answer at all.
    QStringList unansweredMethods;
    // Runs after "chat.send" was answered (or instead of the answer when chatSendReply is set).
    std::function<void(FakeGateway&, const Json& request)> chatScript;
    // Replaces the ok answer of "chat.send"; nullopt sends none.
    std::optional<std::function<void(FakeGateway&, const Json& request)>> chatSendReply;

    // What the gateway saw, in order, over all connections.
    const QList<Json>& requests() const { return m_requests; }
    QList<Json> requests(const QString& method) const;
    QStringList methods() const;
    const QStringList& origins() const { return m_origins; }
    int connectionCount() const { return m_origins.size(); }
    bool hasClient() const { return m_client != nullptr; }
    // Close codes of the connections the client ended, in order.
    const QList<int>& clientCloseCodes() const { return m_closeCodes; }

    // To the latest connection.
    void send(const Json& frame);
    void sendText(const QString& text);
    void respond(const Json& request, bool ok, const Json& payload = Json::object());
    void respondError(const Json& request, const Json& error);
    void sendChatEvent(const Json& payload);
    void sendChallenge();
    void closeClient(); // close handshake
    void dropClient();  // connection cut without a close handshake

    // Runs the event loop until count requests with that method have come, up to timeoutMs.
    bool waitForRequests(const QString& method, int count = 1, int timeoutMs = 5000);

Q_SIGNALS:
    void requestReceived(const QString& method);
    void clientDisconnected();

private:
    void onNewConnection();
    void onFrame(QWebSocket* socket, const QString& text);

    QWebSocketServer* m_server;
    QWebSocket* m_client = nullptr;
    QList<Json> m_requests;
    QStringList m_origins;
    QList<int> m_closeCodes;
};
