/*
 * Runs a QWebSocket on a worker thread and hands its decoded text frames to the owner's thread in
 * batches. The worker decodes each message into a GatewayFrame and puts it in a mutex-guarded
 * mailbox shared with GatewaySocket; a queued framesWaiting makes GatewaySocket take the oldest
 * batch and emit frameReceived for each frame. A hand-off gap limits how often framesWaiting is
 * sent, and connection signals close the current batch first so that they arrive after the frames
 * before them. GatewaySocket's open, send, close and abort are queued calls into the worker.
 */
#include "services/gateway_socket.h"

#include <chrono>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWebSocket>

// Adds to the open batch, where a frame that supersedes the last one replaces it and counts the
// replacements; e.g. deltas A, B, C each superseding the one before leave C with superseded 2.
// Returns true only when a new batch began, the case in which the worker must send framesWaiting.
bool GatewayFrameMailbox::put(std::shared_ptr<GatewayFrame> frame) {
    const QMutexLocker lock(&m_mutex);
    if (!m_batches.empty() && m_batches.back().open) {
        std::vector<std::shared_ptr<GatewayFrame>>& frames = m_batches.back().frames;
        if (frame->supersedes(*frames.back())) {
            frame->superseded = frames.back()->superseded + 1;
            frames.back() = std::move(frame);
        } else {
            frames.push_back(std::move(frame));
        }
        // No signal: the framesWaiting for this batch is already sent or scheduled.
        return false;
    }
    m_batches.push_back(Batch{{std::move(frame)}, true});
    return true;
}

// Later frames start a new batch, so each batch goes with one framesWaiting.
void GatewayFrameMailbox::close() {
    const QMutexLocker lock(&m_mutex);
    if (!m_batches.empty())
        m_batches.back().open = false;
}

// Removes the oldest batch whole; an empty mailbox gives an empty list.
std::vector<std::shared_ptr<GatewayFrame>> GatewayFrameMailbox::take() {
    const QMutexLocker lock(&m_mutex);
    if (m_batches.empty())
        return {};
    std::vector<std::shared_ptr<GatewayFrame>> frames = std::move(m_batches.front().frames);
    m_batches.pop_front();
    return frames;
}

// The socket's side, on the worker thread. It talks to GatewaySocket only through queued
// signals and calls, so either may go first.
class GatewaySocketWorker final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GatewaySocketWorker)
public:
    GatewaySocketWorker(QString origin, qint64 maxIncomingSize, std::chrono::milliseconds handOffGap,
                        std::shared_ptr<GatewayFrameMailbox> mailbox)
        : m_origin(std::move(origin))
        , m_maxIncomingSize(maxIncomingSize)
        , m_handOffGap(handOffGap)
        , m_mailbox(std::move(mailbox)) {
        m_handOff->setSingleShot(true);
        // Keeps the delayed hand-off close to the millisecond gap instead of a coarse timer's
        // slack.
        m_handOff->setTimerType(Qt::PreciseTimer);
        connect(m_handOff, &QTimer::timeout, this, &GatewaySocketWorker::_handOff);
        // Whatever else the worker says comes after the frames before it.
        const auto closeBatch = [this] {
            // A scheduled hand-off is sent now, so its frames are signalled ahead of the
            // connection event.
            if (m_handOff->isActive())
                _handOff();
            m_mailbox->close();
        };
        // Direct, and connected before GatewaySocket's queued connections, so the batch closes
        // before the queued signal is posted.
        connect(this, &GatewaySocketWorker::connected, this, closeBatch, Qt::DirectConnection);
        connect(this, &GatewaySocketWorker::errorOccurred, this, closeBatch, Qt::DirectConnection);
        connect(this, &GatewaySocketWorker::aboutToClose, this, closeBatch, Qt::DirectConnection);
        connect(this, &GatewaySocketWorker::disconnected, this, closeBatch, Qt::DirectConnection);
    }
    ~GatewaySocketWorker() override {
        // Abort drops the connection at once, without a closing handshake.
        if (m_socket)
            m_socket->abort();
    }

    void open(const QUrl& url) {
        if (m_socket)
            return;
        // Made here, so that its TCP socket and its reading belong to this thread.
        m_socket = new QWebSocket(m_origin, QWebSocketProtocol::VersionLatest, this);
        // Both limits share one value, so neither one frame nor one assembled message exceeds
        // maxIncomingSize.
        m_socket->setMaxAllowedIncomingMessageSize(quint64(m_maxIncomingSize));
        m_socket->setMaxAllowedIncomingFrameSize(quint64(m_maxIncomingSize));
        connect(m_socket, &QWebSocket::connected, this, &GatewaySocketWorker::connected);
        connect(m_socket, &QWebSocket::disconnected, this, &GatewaySocketWorker::disconnected);
        connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                [this](QAbstractSocket::SocketError) { Q_EMIT errorOccurred(m_socket->errorString()); });
        connect(m_socket, &QWebSocket::aboutToClose, this,
                [this] { Q_EMIT aboutToClose(int(m_socket->closeCode()), m_socket->closeReason()); });
        connect(m_socket, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
            // Chat content is read, the full text is not kept; a frame that joined an open batch
            // needs no signal.
            if (!m_mailbox->put(std::make_shared<GatewayFrame>(GatewayFrame::decode(text, true, false))))
                return;
            // Without a gap each frame goes over on its own.
            if (m_handOffGap.count() <= 0) {
                m_mailbox->close();
                Q_EMIT framesWaiting();
                return;
            }
            // At most one hand-over in a gap: frames that come faster wait for the next one.
            const auto gap = std::chrono::nanoseconds(m_handOffGap);
            const auto since =
                m_lastHandOff.isValid() ? std::chrono::nanoseconds(m_lastHandOff.nsecsElapsed()) : gap;
            if (since >= gap)
                _handOff();
            else
                m_handOff->start(std::chrono::ceil<std::chrono::milliseconds>(gap - since));
        });
        m_socket->open(url);
    }
    void send(const QString& text) {
        if (m_socket)
            m_socket->sendTextMessage(text);
    }
    // With no socket there is nothing to close, so disconnected is emitted directly for the owner
    // waiting on it.
    void close() {
        if (m_socket)
            m_socket->close();
        else
            Q_EMIT disconnected();
    }
    void abort() {
        if (m_socket)
            m_socket->abort();
    }

Q_SIGNALS:
    void connected();
    void framesWaiting();
    void errorOccurred(const QString& errorString);
    void aboutToClose(int closeCode, const QString& closeReason);
    void disconnected();

private:
    void _handOff() {
        // Stops a scheduled timer so a direct hand-off is not followed by another one, and
        // restarts the gap clock.
        m_handOff->stop();
        m_lastHandOff.start();
        Q_EMIT framesWaiting();
    }

    QString m_origin;
    qint64 m_maxIncomingSize;
    std::chrono::milliseconds m_handOffGap;
    std::shared_ptr<GatewayFrameMailbox> m_mailbox;
    QTimer* m_handOff = new QTimer(this); // a child, so that it moves to the worker's thread
    QElapsedTimer m_lastHandOff;
    QWebSocket* m_socket = nullptr;
};

// Always parses the JSON; content is read only for chat events with state delta or final and a
// message member. deltaRun is set only for non-empty deltas whose sessionKey is text and whose
// runId is text, null or absent; e.g. a delta with sessionKey "s" and no runId gives ("s",
// nullopt).
GatewayFrame GatewayFrame::decode(const QString& text, bool readContent, bool keepText) {
    GatewayFrame frame;
    // Without keepText only a head of at most maxHead characters is kept.
    frame.text = keepText ? text : headOf(text);
    frame.json = JsonUtil::parse(text.toUtf8());
    if (!readContent || !frame.json || !frame.json->is_object())
        return frame;
    const Json& json = *frame.json;
    auto type = json.find("type");
    auto event = json.find("event");
    auto payload = json.find("payload");
    if (type == json.end() || *type != "event" || event == json.end() || *event != "chat" || payload == json.end() ||
        !payload->is_object())
        return frame;
    auto state = payload->find("state");
    auto message = payload->find("message");
    if (state == payload->end() || (*state != "delta" && *state != "final") || message == payload->end())
        return frame;
    frame.content = parseMessageContent(*message);
    // A delta that its run's listener takes: with content, a session key and a run id that are
    // text (a run id may be missing).
    auto sessionKey = payload->find("sessionKey");
    auto runId = payload->find("runId");
    if (*state == "delta" && !frame.content->isEmpty() && sessionKey != payload->end() && sessionKey->is_string() &&
        (runId == payload->end() || runId->is_null() || runId->is_string())) {
        frame.deltaRun.emplace(sessionKey->get<std::string>(), std::nullopt);
        if (runId != payload->end() && runId->is_string())
            frame.deltaRun->second = runId->get<std::string>();
    }
    return frame;
}

QString GatewayFrame::headOf(const QString& text) {
    // e.g. a text one character longer than maxHead becomes its first maxHead characters followed
    // by "...".
    return text.size() <= maxHead ? text : text.left(maxHead) + QStringLiteral("...");
}

GatewaySocket::GatewaySocket(QString origin, qint64 maxIncomingSize, std::chrono::milliseconds handOffGap,
                             QThread* worker, QObject* parent)
    : QObject(parent)
    , m_mailbox(std::make_shared<GatewayFrameMailbox>())
    , m_worker(new GatewaySocketWorker(std::move(origin), maxIncomingSize, handOffGap, m_mailbox)) {
    // From here the worker's slots and its timer run on that thread; the worker has no parent, as
    // moveToThread requires, and is deleted with deleteLater.
    m_worker->moveToThread(worker);
    // Queued: each reaches this thread in the order the worker emitted it, and none after this
    // object is gone.
    connect(m_worker, &GatewaySocketWorker::connected, this, &GatewaySocket::connected, Qt::QueuedConnection);
    connect(m_worker, &GatewaySocketWorker::framesWaiting, this, &GatewaySocket::_takeFrames, Qt::QueuedConnection);
    connect(m_worker, &GatewaySocketWorker::errorOccurred, this, &GatewaySocket::errorOccurred, Qt::QueuedConnection);
    connect(m_worker, &GatewaySocketWorker::aboutToClose, this, &GatewaySocket::aboutToClose, Qt::QueuedConnection);
    connect(m_worker, &GatewaySocketWorker::disconnected, this, &GatewaySocket::disconnected, Qt::QueuedConnection);
}

GatewaySocket::~GatewaySocket() {
    // The worker aborts the connection as it goes, on its own thread.
    m_worker->deleteLater();
}

void GatewaySocket::_takeFrames() {
    // A receiver of frameReceived may delete this socket; the loop then stops and the rest of the
    // batch is dropped.
    QPointer<GatewaySocket> self(this);
    // Each framesWaiting takes exactly one batch, in the order the batches were opened.
    for (const std::shared_ptr<GatewayFrame>& frame : m_mailbox->take()) {
        Q_EMIT frameReceived(frame);
        if (!self)
            return;
    }
}

void GatewaySocket::open(const QUrl& url) {
    // Queued into the worker's thread with the worker as context, so the call is dropped if the
    // worker is already gone.
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, url] { worker->open(url); }, Qt::QueuedConnection);
}

void GatewaySocket::sendTextMessage(const QString& text) {
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, text] { worker->send(text); }, Qt::QueuedConnection);
}

void GatewaySocket::close() {
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker] { worker->close(); }, Qt::QueuedConnection);
}

void GatewaySocket::abort() {
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker] { worker->abort(); }, Qt::QueuedConnection);
}

#include "gateway_socket.moc"
