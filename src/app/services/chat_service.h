#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "core/one_shot.h"
#include "core/ticker.h"
#include "models/chat_message.h"
#include "services/device_identity.h"
#include "services/gateway_socket.h"

class QThread;

enum class GatewayConnectionState { disconnected, connecting, authenticating, connected };

// A failed gateway request. what() is the text shown to the user after "发送失败: ".
class GatewayError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The connection is missing or was lost: "Bad state: " + message.
class GatewayStateError final : public GatewayError {
public:
    explicit GatewayStateError(const QString& message)
        : GatewayError(("Bad state: " + message).toStdString()) {}
};

// A request went unanswered: "TimeoutException: " + message.
class GatewayTimeoutError final : public GatewayError {
public:
    explicit GatewayTimeoutError(const QString& message)
        : GatewayError(("TimeoutException: " + message).toStdString()) {}
};

// A gateway message over the size the socket takes; what() is the text shown after "发送失败: ".
class GatewayTooLargeError final : public GatewayError {
public:
    explicit GatewayTooLargeError(qint64 limitBytes);
};

// How long the service waits for the gateway, and how much it takes from it.
struct ChatServiceOptions {
    std::chrono::milliseconds acceptanceTimeout{15000}; // from the open socket to the accepted connect request
    std::chrono::milliseconds requestTimeout{15000};    // the response of any request but "chat.send"
    std::chrono::milliseconds chatSendTimeout{120000};  // the response of "chat.send"
    std::chrono::milliseconds runTimeout{120000};       // a chat run's end after that response
    // The largest incoming message (and frame). Every delta carries the whole reply so far with
    // its pictures in base64, so this leaves room for several large pictures; a larger message
    // drops the connection before it is buffered.
    qint64 maxIncomingMessageSize = 32 * 1024 * 1024;
    // Frames reach this thread at most once in this gap (half a frame at 60 Hz), the deltas of a
    // run that came meanwhile as the latest of them; zero: each frame as it comes.
    std::chrono::milliseconds frameHandOffGap{8};
    // Where the time-outs above come from; none: precise timers.
    TickerFactory tickers = {};
};

// A callback for the payloads of "chat" events; removed again by identity.
using ChatEventListener = std::shared_ptr<const std::function<void(const Json&)>>;
// Gives the device identity that signs the connect request.
using DeviceIdentitySource = std::function<QCoro::Task<DeviceIdentity>()>;

// One client connection with an instance's OpenClaw gateway: a WebSocket carrying JSON frames.
// connect() opens the socket, answers the gateway's challenge with a connect request signed by
// the device identity and gives true once the gateway accepts it. Requests are answered by id;
// "chat" events go to the listeners in order of registration. Nothing reconnects by itself:
// after a lost connection the next connect() on the same object starts over, and request ids
// keep counting. Never prints the gateway token or the signature. The socket reads and parses
// frames on a thread of its own; requests, events and callbacks all happen on the service's
// thread, in the order the gateway sent them. Destroying the service waits for that thread to
// finish the frame it is reading.
class ChatService final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatService)
public:
    using DeltaCallback = std::function<void(const ParsedContent&)>;
    using CompleteCallback = std::function<void(const ParsedContent&)>;
    using ErrorCallback = std::function<void(const QString&)>;

    ChatService(QString gatewayUrl, std::optional<QString> gatewayToken, DeviceIdentitySource identity,
                ChatServiceOptions options = {}, QObject* parent = nullptr);
    ~ChatService() override;

    const QString& gatewayUrl() const { return m_gatewayUrl; }
    GatewayConnectionState connectionState() const { return m_connectionState; }

    // True once the gateway accepted the connect request; false on any failure. Overlapping
    // calls share one attempt.
    QCoro::Task<bool> connect();
    // Closes the socket and forgets outstanding requests and listeners without failing them.
    void disconnect();

    // The whole response frame. Throws GatewayStateError without a socket or when the
    // connection is lost first, GatewayTimeoutError when the time-out passes.
    QCoro::Task<Json> _sendRequest(QString method, Json params);

    void addEventListener(ChatEventListener listener);
    void removeEventListener(const ChatEventListener& listener);

    // The gateway session to talk in: the first main-agent session the gateway lists, else
    // "agent:main:main". Never throws.
    QCoro::Task<QString> resolveSessionKey();
    // Sends one message and follows its run until it ends; reports the end once, through
    // onComplete, onError or, when the connection is lost during the run, onConnectionLost (at
    // once, with the error's text; onError when not given). Never throws.
    QCoro::Task<void> sendChatMessage(QString message, QString sessionKey, DeltaCallback onDelta,
                                      CompleteCallback onComplete, ErrorCallback onError,
                                      ErrorCallback onConnectionLost = {});
    // Asks the gateway to stop the session's runs; waits for the answer. Never throws.
    QCoro::Task<void> abortChat(QString sessionKey);

Q_SIGNALS:
    // The connection was lost (not closed by disconnect()); error is the failure's text.
    void connectionLost(const QString& error);

private:
    friend struct ChatServiceProbe; // tests and the fuzz target feed frames directly

    QCoro::Task<bool> _connectOnce();
    GatewaySocket* _newSocket(const QString& origin);
    QCoro::Task<std::optional<QString>> _openSocket(GatewaySocket* socket, QString address);
    // The value, or nullopt once timeout has passed on the service's tickers.
    template <typename T>
    QCoro::Task<std::optional<T>> _waitFor(std::shared_ptr<OneShot<T>> shot, std::chrono::milliseconds timeout);
    QCoro::Task<void> _authenticateWithDevice(QString nonce);
    void _send(const Json& frame);
    QString _nextReqId();
    // A frame's text, from a test or the fuzz target; a large one is decoded off this thread.
    void _onMessage(const QString& text);
    void _onFrame(std::shared_ptr<GatewayFrame> frame);
    void _drainFrames();
    void _handleFrame(const GatewayFrame& frame);
    void _handleResponse(const Json& frame);
    void _handleEvent(const Json& frame);
    // Without a reason the connection counts as lost ("连接已断开").
    void _handleDisconnect(std::exception_ptr reason = {});
    void _unsubscribe();
    void _noteReloadRefusal(const Json& frame);
    // The content of a chat event's message: the one read with its frame when that is the
    // frame being handled, else read now.
    ParsedContent _messageContent(const Json& message) const;

    QString m_gatewayUrl;
    std::optional<QString> m_gatewayToken;
    std::unique_ptr<QThread> m_socketThread;
    QPointer<GatewaySocket> m_channel;
    GatewayConnectionState m_connectionState = GatewayConnectionState::disconnected;
    qint64 m_requestCounter = 0;
    std::map<QString, std::shared_ptr<OneShot<Json>>> m_pendingRequests;
    std::map<QString, std::vector<ChatEventListener>> m_eventListeners;
    std::shared_ptr<OneShot<bool>> m_pendingConnect;
    std::vector<QMetaObject::Connection> m_subscription;
    bool m_subscribed = false;
    std::vector<std::shared_ptr<GatewayFrame>> m_earlyFrames;
    struct QueuedFrame {
        std::shared_ptr<GatewayFrame> frame;
        // False while a worker decodes the frame.
        std::shared_ptr<std::atomic<bool>> ready;
    };
    std::deque<QueuedFrame> m_frameQueue;
    quint64 m_frameEpoch = 0;
    // The frame being handled, for the content read with it.
    const GatewayFrame* m_handling = nullptr;

    DeviceIdentitySource m_identity;
    ChatServiceOptions m_options;
    // The socket attempt in progress within connect(): accepted or not.
    std::shared_ptr<OneShot<bool>> m_attempt;
    // Id of the last connect request, to recognise its refusal.
    QString m_connectRequestId;
    // The build the gateway asked for when it refused a connect request as out of date; sent
    // as "buildId" in "client" from then on.
    std::optional<QString> m_gatewayBuildId;
    bool m_reloadRequested = false;
};

template <typename T>
QCoro::Task<std::optional<T>> ChatService::_waitFor(std::shared_ptr<OneShot<T>> shot,
                                                    std::chrono::milliseconds timeout) {
    if (!m_options.tickers) {
        auto waiting = OneShot<T>::wait(std::move(shot), timeout);
        co_return co_await std::move(waiting);
    }
    // Owned by the wait, not the service: a wait may outlast the service.
    const std::unique_ptr<Ticker> ticker(m_options.tickers(nullptr));
    ticker->start(timeout, false);
    auto waiting = OneShot<T>::wait(std::move(shot), ticker.get());
    co_return co_await std::move(waiting);
}
