/*
 * Runs one gateway connection at a time and turns its frames into request answers and events.
 * connect() lets overlapping callers share one outcome and calls _connectOnce, at most twice when
 * the gateway refuses with a reload request. _connectOnce creates a GatewaySocket on a dedicated
 * thread, opens it, and waits until _handleResponse sees the hello-ok answer to the connect
 * request. Incoming frames go through one FIFO queue, so a large frame decoded on the thread pool
 * never lets later frames overtake it. _handleDisconnect and disconnect() tear everything down:
 * subscriptions, queue and epoch, socket, and pending requests.
 */
#include "services/chat_service.h"

#include <exception>
#include <stdexcept>

#include <QFuture>
#include <QPromise>
#include <QStringList>
#include <QThread>
#include <QThreadPool>
#include <QUrl>
#include <QWebSocketProtocol>

#include "core/console.h"
#include "core/errors.h"
#include "services/gateway_socket.h"

namespace {

using namespace std::chrono_literals;

// Larger frames given as text are decoded on a worker thread: JSON of a few megabytes takes
// the main thread for tens of milliseconds.
constexpr qsizetype offThreadFrameChars = 256 * 1024;

void print(const QString& line) {
    Console::print(QStringLiteral("[ChatService] ") + line);
}

// The member as text; nullopt when absent or null; throws when it is of another kind.
std::optional<QString> optionalText(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    // A present member of another kind makes the frame malformed; the throw reaches _handleFrame's
    // catch, which logs it as a parse error and drops the frame.
    if (!it->is_string())
        throw std::runtime_error(std::string("\"") + key + "\" is not text");
    return JsonUtil::qstr(it->get_ref<const std::string&>());
}

// "32 MB", "64 KB": the limit as the error row names it.
QString sizeText(qint64 bytes) {
    constexpr qint64 mb = 1024 * 1024;
    // Only whole megabytes print as MB; the rest round up to KB. For example, 33554432 gives "32
    // MB", 65536 gives (65536+1023)/1024 = "64 KB", 1572864 gives "1536 KB", and 1000 gives "1
    // KB".
    if (bytes >= mb && bytes % mb == 0)
        return QString::number(bytes / mb) + QStringLiteral(" MB");
    return QString::number((bytes + 1023) / 1024) + QStringLiteral(" KB");
}

} // namespace

// The message names the limit through sizeText, so the default 32 MiB limit reads "32 MB".
GatewayTooLargeError::GatewayTooLargeError(qint64 limitBytes)
    : GatewayError((QStringLiteral("网关消息过大（超过 ") + sizeText(limitBytes) + QStringLiteral("），连接已断开"))
                       .toStdString()) {}

ChatService::ChatService(QString gatewayUrl, std::optional<QString> gatewayToken, DeviceIdentitySource identity,
                         ChatServiceOptions options, QObject* parent)
    : QObject(parent)
    , m_gatewayUrl(std::move(gatewayUrl))
    , m_gatewayToken(std::move(gatewayToken))
    , m_identity(std::move(identity))
    , m_options(options) {}

ChatService::~ChatService() {
    // Cut the signal connections first, so sockets going away below cannot call _handleDisconnect
    // or _onFrame on a half-destroyed service.
    _unsubscribe();
    // The sockets first (closing ones included): each hands its worker side to the thread to
    // delete, which it does as it finishes.
    qDeleteAll(findChildren<GatewaySocket*>(Qt::FindDirectChildrenOnly));
    if (m_socketThread) {
        // wait() blocks until the socket thread has ended, so none of its work runs after the
        // service is gone.
        m_socketThread->quit();
        m_socketThread->wait();
    }
}

QCoro::Task<bool> ChatService::connect() {
    // Already accepted: no new socket is opened.
    if (m_connectionState == GatewayConnectionState::connected)
        co_return true;
    if (m_connectionState != GatewayConnectionState::disconnected) {
        // A connect is in progress (connecting or authenticating): join its shared OneShot, so
        // every overlapping caller gets the same result that the first caller sets at its end.
        if (!m_pendingConnect)
            co_return false;
        auto joined = OneShot<bool>::wait(m_pendingConnect, -1ms);
        const std::optional<bool> shared = co_await joined;
        co_return shared.value_or(false);
    }

    // Every access after an await is checked against self, because the service may be destroyed
    // while it waits.
    QPointer<ChatService> self(this);
    auto pending = std::make_shared<OneShot<bool>>();
    // _connectOnce and the retry check compare against this pointer to tell whether a disconnect()
    // and a newer connect() took over meanwhile.
    m_pendingConnect = pending;
    m_connectionState = GatewayConnectionState::connecting;
    // Cleared, so only a refusal noted during this call's attempt (by _noteReloadRefusal) can
    // trigger the retry.
    m_reloadRequested = false;
    auto attempt = _connectOnce();
    bool accepted = co_await attempt;
    // A gateway that refuses the connect request as coming from an outdated web panel names
    // the build it wants; one more attempt carries it.
    if (self && !accepted && m_reloadRequested && m_pendingConnect == pending &&
        m_connectionState == GatewayConnectionState::disconnected) {
        // There is a single retry with no loop: if the retry is refused again, its false is final.
        m_reloadRequested = false;
        m_connectionState = GatewayConnectionState::connecting;
        auto retry = _connectOnce();
        accepted = co_await retry;
    }
    // Resolves the joined callers too, even when self is gone, because pending is owned by this
    // frame.
    pending->set(accepted);
    co_return accepted;
}

QCoro::Task<bool> ChatService::_connectOnce() {
    QPointer<ChatService> self(this);
    auto attempt = std::make_shared<OneShot<bool>>();
    // _handleResponse sets this to true on hello-ok; _handleDisconnect sets it to false; the
    // acceptance wait below ends on either.
    m_attempt = attempt;
    try {
        QString address = m_gatewayUrl;
        if (const qsizetype at = address.indexOf(QLatin1String("https://")); at >= 0)
            address.replace(at, 8, QStringLiteral("wss://"));
        if (const qsizetype at = address.indexOf(QLatin1String("http://")); at >= 0)
            address.replace(at, 7, QStringLiteral("ws://"));
        print(QStringLiteral("Connecting to ") + address);

        QString origin = m_gatewayUrl;
        while (origin.endsWith(QLatin1Char('/')))
            origin.chop(1);

        GatewaySocket* socket = _newSocket(origin);
        m_channel = socket;
        // The gateway speaks first, possibly before this coroutine resumes from the opening:
        // frames that come before the subscription wait for it.
        m_earlyFrames.clear();
        m_subscription.push_back(QObject::connect(socket, &GatewaySocket::frameReceived, this,
                                                  [this](const std::shared_ptr<GatewayFrame>& frame) {
                                                      if (m_subscribed)
                                                          _onFrame(frame);
                                                      else
                                                          m_earlyFrames.push_back(frame);
                                                  }));
        m_subscribed = false;
        auto opening = _openSocket(socket, address);
        const std::optional<QString> openError = co_await opening;
        if (!self)
            co_return false;
        // A disconnect() during the open nulls m_channel, and a newer attempt replaces m_attempt;
        // in both cases this attempt quietly gives up.
        if (m_channel != socket || m_attempt != attempt) // dropped by disconnect() meanwhile
            co_return false;
        if (openError)
            throw std::runtime_error(openError->toStdString());

        print(QStringLiteral("WebSocket ready, waiting for challenge..."));
        // The error and close handlers are only added now: while the socket opens, _openSocket's
        // own handlers report these signals as an open error.
        m_subscription.push_back(
            QObject::connect(socket, &GatewaySocket::errorOccurred, this, [this](const QString& errorString) {
                print(QStringLiteral("WebSocket error: ") + errorString);
                _handleDisconnect();
            }));
        m_subscription.push_back(QObject::connect(socket, &GatewaySocket::disconnected, this, [this] {
            print(QStringLiteral("WebSocket closed"));
            _handleDisconnect();
        }));
        // The socket starts its close handshake itself when a message breaks the limit; the
        // connection is over then, whether or not the gateway answers the handshake.
        m_subscription.push_back(QObject::connect(
            socket, &GatewaySocket::aboutToClose, this, [this](int closeCode, const QString& closeReason) {
                // Other close codes are left to the disconnected handler.
                if (closeCode != QWebSocketProtocol::CloseCodeTooMuchData)
                    return;
                print(QStringLiteral("WebSocket error: ") + closeReason);
                // Every pending request then fails with the size error rather than the generic
                // lost-connection one.
                _handleDisconnect(std::make_exception_ptr(GatewayTooLargeError(m_options.maxIncomingMessageSize)));
            }));
        m_subscribed = true;
        // Replay the frames buffered during the open, in arrival order. The exchange empties the
        // buffer before any frame is handled.
        const auto early = std::exchange(m_earlyFrames, {});
        for (const std::shared_ptr<GatewayFrame>& frame : early) {
            // A replayed frame may end the connection (for example, through _handleDisconnect),
            // which nulls m_channel; the rest of the buffer is then dropped.
            if (m_channel != socket)
                break;
            _onFrame(frame);
        }
    } catch (...) {
        const QString error = describeError(std::current_exception());
        if (!self)
            co_return false;
        print(QStringLiteral("Connect failed: ") + error);
        // Only the current attempt may tear the connection down; a newer one is left alone.
        if (m_attempt == attempt)
            _handleDisconnect();
        co_return false;
    }

    // Meanwhile the challenge event starts _authenticateWithDevice, and its hello-ok answer
    // resolves attempt with true.
    auto acceptance = _waitFor(attempt, m_options.acceptanceTimeout);
    const std::optional<bool> accepted = co_await std::move(acceptance);
    if (!self)
        co_return false;
    if (!accepted) {
        print(QStringLiteral("Connection timeout"));
        // A newer attempt (after disconnect() and connect()) is not this one's to drop.
        if (m_attempt == attempt)
            _handleDisconnect();
        co_return false;
    }
    // This can be false when _handleDisconnect resolved the attempt before any acceptance.
    co_return *accepted;
}

GatewaySocket* ChatService::_newSocket(const QString& origin) {
    // One thread is created on first use and is shared by every later socket. Each socket is a
    // child of the service, which the destructor relies on to find them.
    if (!m_socketThread) {
        m_socketThread = std::make_unique<QThread>();
        m_socketThread->setObjectName(QStringLiteral("gateway socket"));
        m_socketThread->start();
    }
    return new GatewaySocket(origin, m_options.maxIncomingMessageSize, m_options.frameHandOffGap,
                             m_socketThread.get(), this);
}

QCoro::Task<std::optional<QString>> ChatService::_openSocket(GatewaySocket* socket, QString address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QLatin1String("ws") && url.scheme() != QLatin1String("wss")))
        co_return QStringLiteral("Invalid WebSocket address: ") + address;

    auto opened = std::make_shared<OneShot<std::optional<QString>>>();
    // The connections below end with this frame-local object, so signals after the open no longer
    // reach the OneShot.
    QObject context;
    QObject::connect(socket, &GatewaySocket::connected, &context, [opened] { opened->set(std::nullopt); });
    QObject::connect(socket, &GatewaySocket::errorOccurred, &context,
                     [opened](const QString& errorString) { opened->set(errorString); });
    QObject::connect(socket, &GatewaySocket::disconnected, &context,
                     [opened] { opened->set(QStringLiteral("the connection closed while opening")); });
    // A socket deleted mid-open (by the destructor or teardown) still ends the wait, with an
    // error.
    QObject::connect(socket, &QObject::destroyed, &context,
                     [opened] { opened->set(QStringLiteral("the connection was closed")); });
    socket->open(url);
    auto opening = OneShot<std::optional<QString>>::wait(opened, -1ms);
    const std::optional<std::optional<QString>> result = co_await opening;
    co_return result.value_or(std::nullopt);
}

QCoro::Task<Json> ChatService::_sendRequest(QString method, Json params) {
    // Thrown inside the coroutine, so it reaches the caller through the awaited task.
    if (!m_channel)
        throw GatewayStateError(QStringLiteral("未连接"));
    QPointer<ChatService> self(this);
    // Ids come from the same counter as connect requests and are never reused, even across
    // reconnects.
    const QString id = _nextReqId();
    Json frame = Json::object();
    frame["type"] = "req";
    frame["id"] = JsonUtil::str(id);
    frame["method"] = JsonUtil::str(method);
    frame["params"] = std::move(params);
    auto response = std::make_shared<OneShot<Json>>();
    // The entry is registered before the frame goes out, so _handleResponse can find it however
    // soon the answer comes.
    m_pendingRequests[id] = response;
    _send(frame);

    // "chat.send" gets the longer chatSendTimeout, 120 s by default; every other method gets
    // requestTimeout, 15 s.
    const auto timeout = method == QLatin1String("chat.send") ? m_options.chatSendTimeout : m_options.requestTimeout;
    auto answering = _waitFor(response, timeout);
    const std::optional<Json> answer = co_await std::move(answering);
    if (!answer) {
        if (self) {
            auto it = m_pendingRequests.find(id);
            // The entry is erased only if it is still this request's; _handleDisconnect or
            // disconnect() may already have emptied the map.
            if (it != m_pendingRequests.end() && it->second == response)
                m_pendingRequests.erase(it);
        }
        throw GatewayTimeoutError(QStringLiteral("请求超时: ") + method);
    }
    co_return Json(*answer);
}

void ChatService::_send(const Json& frame) {
    const QString text = JsonUtil::dump(frame);
    // Only GatewayFrame::headOf of the text is logged, not the whole frame.
    print(QStringLiteral("→ ") + GatewayFrame::headOf(text));
    // Without a socket the frame is dropped silently; a request then ends at its time-out.
    if (m_channel)
        m_channel->sendTextMessage(text);
}

QString ChatService::_nextReqId() {
    // The counter is incremented first, so the first id is "req-1".
    return QStringLiteral("req-") + QString::number(++m_requestCounter);
}

void ChatService::_onMessage(const QString& text) {
    // Text of up to 262144 characters is decoded here; at 262145 or more it is decoded on the
    // global thread pool.
    if (text.size() <= offThreadFrameChars) {
        _onFrame(std::make_shared<GatewayFrame>(GatewayFrame::decode(text, false, true)));
        return;
    }
    // In the queue and waited for before the worker starts: its end always finds the frame.
    auto frame = std::make_shared<GatewayFrame>();
    auto ready = std::make_shared<std::atomic<bool>>(false);
    // The frame is queued before the worker starts, so frames arriving meanwhile queue behind it
    // through _onFrame, and the drain finds it when the worker finishes.
    m_frameQueue.push_back(QueuedFrame{frame, ready});
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> done = promise->future();
    promise->start();
    QPointer<ChatService> self(this);
    // _unsubscribe increments the epoch; a continuation from a connection that is gone then does
    // not drain the next connection's queue.
    const quint64 epoch = m_frameEpoch;
    // With this as context, the continuation runs on the service's thread, not the worker's.
    done.then(this, [self, epoch] {
        if (self && self->m_frameEpoch == epoch)
            self->_drainFrames();
    });
    QThreadPool::globalInstance()->start([promise, frame, ready, text] {
        *frame = GatewayFrame::decode(text, true, false);
        // ready is set before finish(), so the drain triggered by finish() sees the frame as
        // decoded.
        ready->store(true);
        promise->finish();
    });
}

void ChatService::_onFrame(std::shared_ptr<GatewayFrame> frame) {
    // Frames are handled in arrival order: what arrives while a large one is decoded waits behind it.
    if (m_frameQueue.empty()) {
        // Nothing is waiting ahead of this frame, so it is handled at once.
        _handleFrame(*frame);
        return;
    }
    m_frameQueue.push_back(QueuedFrame{std::move(frame), nullptr});
}

void ChatService::_drainFrames() {
    const quint64 epoch = m_frameEpoch;
    // Handling a frame may disconnect, which clears the queue and bumps the epoch; the loop stops
    // then instead of touching the new state.
    while (!m_frameQueue.empty() && m_frameEpoch == epoch) {
        if (const auto& ready = m_frameQueue.front().ready; ready && !ready->load())
            return; // still being decoded
        const std::shared_ptr<GatewayFrame> frame = std::move(m_frameQueue.front().frame);
        m_frameQueue.pop_front();
        _handleFrame(*frame);
    }
}

void ChatService::_handleFrame(const GatewayFrame& decoded) {
    // The previous value is saved and restored, so _messageContent and _handleEvent see the frame
    // in hand even if handling re-enters with another frame.
    const GatewayFrame* outer = std::exchange(m_handling, &decoded);
    try {
        if (!decoded.json)
            throw std::runtime_error("the frame is not JSON");
        if (!decoded.json->is_object())
            throw std::runtime_error("the frame is not a JSON object");
        const Json& frame = *decoded.json;
        auto type = frame.find("type");
        if (type != frame.end() && type->is_string() && type->get_ref<const std::string&>() == "event")
            _handleEvent(frame);
        else if (type != frame.end() && type->is_string() && type->get_ref<const std::string&>() == "res")
            _handleResponse(frame);
        else if (type == frame.end() || type->is_null())
            print(QStringLiteral("Unknown frame type: null"));
        else if (type->is_string())
            print(QStringLiteral("Unknown frame type: ") + JsonUtil::qstr(type->get_ref<const std::string&>()));
        else
            print(QStringLiteral("Unknown frame type: ") + JsonUtil::dump(*type));
    } catch (...) {
        // Any throw while dispatching drops just this frame; the connection stays open.
        print(QStringLiteral("Parse error: ") + describeError(std::current_exception()) + QStringLiteral(", raw: ") +
              decoded.head());
    }
    m_handling = outer;
}

ParsedContent ChatService::_messageContent(const Json& message) const {
    // The content parsed at decode time is reused only when message is the very object at
    // payload.message of the frame in hand, compared by address; a copy or any other object is
    // parsed afresh.
    if (m_handling && m_handling->content && m_handling->json) {
        const Json& frame = *m_handling->json;
        auto payload = frame.find("payload");
        if (payload != frame.end() && payload->is_object()) {
            auto member = payload->find("message");
            if (member != payload->end() && &*member == &message)
                return *m_handling->content;
        }
    }
    return parseMessageContent(message);
}

void ChatService::_handleResponse(const Json& frame) {
    const std::optional<QString> id = optionalText(frame, "id");
    bool ok = false;
    // An absent or null "ok" counts as false; any other non-boolean throws to the parse-error log.
    if (auto it = frame.find("ok"); it != frame.end() && !it->is_null()) {
        if (!it->is_boolean())
            throw std::runtime_error("\"ok\" is not a boolean");
        ok = it->get<bool>();
    }
    print(QStringLiteral("Response id=") + id.value_or(QStringLiteral("null")) + QStringLiteral(" ok=") +
          (ok ? QStringLiteral("true") : QStringLiteral("false")));

    auto payload = frame.find("payload");
    const bool helloOk =
        payload != frame.end() && payload->is_object() && payload->contains("type") && (*payload)["type"] == "hello-ok";
    // The connection is accepted only while authenticating; a hello-ok in any other state just
    // answers its request entry.
    if (ok && m_connectionState == GatewayConnectionState::authenticating && helloOk) {
        print(QStringLiteral("✅ Authenticated"));
        m_connectionState = GatewayConnectionState::connected;
        if (m_attempt)
            m_attempt->set(true);
        if (m_pendingConnect)
            m_pendingConnect->set(true);
    }
    // Only the refusal of the latest connect request can ask for a reload and a retry.
    if (!ok && id && *id == m_connectRequestId)
        _noteReloadRefusal(frame);

    if (!id)
        return;
    auto pending = m_pendingRequests.find(*id);
    // Unknown ids are ignored, including answers arriving after their request timed out or after
    // disconnect().
    if (pending == m_pendingRequests.end())
        return;
    std::shared_ptr<OneShot<Json>> result = pending->second;
    m_pendingRequests.erase(pending);
    // Erased before set(), so a waiter that resumes inside set() never finds its own entry still
    // listed.
    result->set(frame);
}

void ChatService::_handleEvent(const Json& frame) {
    static const Json emptyPayload = Json::object();
    const std::optional<QString> event = optionalText(frame, "event");
    const Json* payloadMember = &emptyPayload;
    // An absent or null payload reaches the listeners as an empty object.
    if (auto it = frame.find("payload"); it != frame.end() && !it->is_null()) {
        if (!it->is_object())
            throw std::runtime_error("\"payload\" is not an object");
        payloadMember = &*it;
    }
    const Json& payload = *payloadMember;
    // Deltas this one superseded on the way were events as well.
    const int events = 1 + (m_handling ? m_handling->superseded : 0);
    for (int i = 0; i < events; ++i)
        print(QStringLiteral("Event: ") + event.value_or(QStringLiteral("null")));
    if (!event)
        return;

    // The state is set before signing, so the hello-ok is accepted. _authenticateWithDevice is
    // started but not awaited here; it continues by itself after its own awaits.
    if (*event == QLatin1String("connect.challenge")) {
        const QString nonce = optionalText(payload, "nonce").value_or(QString());
        m_connectionState = GatewayConnectionState::authenticating;
        _authenticateWithDevice(nonce);
        return;
    }

    // Only "chat" ever has listeners, because addEventListener registers nothing else.
    auto listeners = m_eventListeners.find(*event);
    if (listeners == m_eventListeners.end())
        return;
    // A copy: a listener may remove itself (or all of them) while it runs.
    const std::vector<ChatEventListener> callbacks = listeners->second;
    for (const ChatEventListener& callback : callbacks)
        (*callback)(payload);
}

void ChatService::_unsubscribe() {
    for (const QMetaObject::Connection& connection : m_subscription)
        QObject::disconnect(connection);
    m_subscription.clear();
    m_subscribed = false;
    m_earlyFrames.clear();
    // Frames of the connection that is gone are not handled any more.
    m_frameQueue.clear();
    // The epoch bump stops any decode still running for the old connection from draining into a
    // new one.
    ++m_frameEpoch;
}

void ChatService::_handleDisconnect(std::exception_ptr reason) {
    // Recorded before m_channel is cleared, so a second call (for example, an error followed by a
    // close) emits connectionLost only once.
    const bool wasOpen = m_channel != nullptr;
    m_connectionState = GatewayConnectionState::disconnected;
    // The signals are cut before abort(), so the socket's own disconnected signal cannot re-enter
    // here.
    _unsubscribe();
    if (GatewaySocket* socket = m_channel) {
        m_channel = nullptr;
        socket->abort();
        // deleteLater rather than delete, because this may run inside one of the socket's own
        // signals.
        socket->deleteLater();
    }

    if (!reason)
        reason = std::make_exception_ptr(GatewayStateError(QStringLiteral("连接已断开")));
    // The map is emptied before any waiter is failed, so code resuming from fail() sees no
    // half-cleared map.
    const auto pending = std::exchange(m_pendingRequests, {});
    for (const auto& [id, result] : pending)
        result->fail(reason);
    // This makes an acceptance wait in _connectOnce end with false at once.
    if (m_attempt)
        m_attempt->set(false);
    // Runs waiting for their events end now instead of at their time-out.
    if (wasOpen)
        Q_EMIT connectionLost(describeError(reason));
}

void ChatService::disconnect() {
    _unsubscribe();
    // m_attempt is left as is: an acceptance wait in progress ends at its time-out. The
    // _handleDisconnect it then calls emits nothing, because m_channel is already null.
    if (GatewaySocket* socket = m_channel) {
        m_channel = nullptr;
        // The socket goes once the close handshake is over (or with the service).
        QObject::connect(socket, &GatewaySocket::disconnected, socket, &QObject::deleteLater);
        socket->close();
    }
    m_connectionState = GatewayConnectionState::disconnected;
    m_reloadRequested = false;
    m_pendingRequests.clear();
    m_eventListeners.clear();
}

void ChatService::addEventListener(ChatEventListener listener) {
    // The same pointer added twice is called twice per event.
    m_eventListeners[QStringLiteral("chat")].push_back(std::move(listener));
}

void ChatService::removeEventListener(const ChatEventListener& listener) {
    auto it = m_eventListeners.find(QStringLiteral("chat"));
    // std::erase removes every entry equal to this pointer, so listeners match by identity, not by
    // behaviour.
    if (it != m_eventListeners.end())
        std::erase(it->second, listener);
}
