#include "services/gateway_socket.h"

#include <QThread>
#include <QWebSocket>

// The socket's side, on the worker thread. It talks to GatewaySocket only through queued
// signals and calls, so either may go first.
class GatewaySocketWorker final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GatewaySocketWorker)
public:
    GatewaySocketWorker(QString origin, qint64 maxIncomingSize)
        : m_origin(std::move(origin))
        , m_maxIncomingSize(maxIncomingSize) {}
    ~GatewaySocketWorker() override {
        if (m_socket)
            m_socket->abort();
    }

    void open(const QUrl& url) {
        if (m_socket)
            return;
        // Made here, so that its TCP socket and its reading belong to this thread.
        m_socket = new QWebSocket(m_origin, QWebSocketProtocol::VersionLatest, this);
        m_socket->setMaxAllowedIncomingMessageSize(quint64(m_maxIncomingSize));
        m_socket->setMaxAllowedIncomingFrameSize(quint64(m_maxIncomingSize));
        connect(m_socket, &QWebSocket::connected, this, &GatewaySocketWorker::connected);
        connect(m_socket, &QWebSocket::disconnected, this, &GatewaySocketWorker::disconnected);
        connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
                [this](QAbstractSocket::SocketError) { Q_EMIT errorOccurred(m_socket->errorString()); });
        connect(m_socket, &QWebSocket::aboutToClose, this,
                [this] { Q_EMIT aboutToClose(int(m_socket->closeCode()), m_socket->closeReason()); });
        connect(m_socket, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
            Q_EMIT frameReceived(std::make_shared<GatewayFrame>(GatewayFrame::decode(text, true, false)));
        });
        m_socket->open(url);
    }
    void send(const QString& text) {
        if (m_socket)
            m_socket->sendTextMessage(text);
    }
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
    void frameReceived(const std::shared_ptr<GatewayFrame>& frame);
    void errorOccurred(const QString& errorString);
    void aboutToClose(int closeCode, const QString& closeReason);
    void disconnected();

private:
    QString m_origin;
    qint64 m_maxIncomingSize;
    QWebSocket* m_socket = nullptr;
};

GatewayFrame GatewayFrame::decode(const QString& text, bool readContent, bool keepText) {
    GatewayFrame frame;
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
    return frame;
}

QString GatewayFrame::headOf(const QString& text) {
    return text.size() <= maxHead ? text : text.left(maxHead) + QStringLiteral("...");
}

GatewaySocket::GatewaySocket(QString origin, qint64 maxIncomingSize, QThread* worker, QObject* parent)
    : QObject(parent)
    , m_worker(new GatewaySocketWorker(std::move(origin), maxIncomingSize)) {
    m_worker->moveToThread(worker);
    // Queued: each reaches this thread in the order the worker emitted it, and none after this
    // object is gone.
    connect(m_worker, &GatewaySocketWorker::connected, this, &GatewaySocket::connected, Qt::QueuedConnection);
    connect(m_worker, &GatewaySocketWorker::frameReceived, this, &GatewaySocket::frameReceived, Qt::QueuedConnection);
    connect(m_worker, &GatewaySocketWorker::errorOccurred, this, &GatewaySocket::errorOccurred, Qt::QueuedConnection);
    connect(m_worker, &GatewaySocketWorker::aboutToClose, this, &GatewaySocket::aboutToClose, Qt::QueuedConnection);
    connect(m_worker, &GatewaySocketWorker::disconnected, this, &GatewaySocket::disconnected, Qt::QueuedConnection);
}

GatewaySocket::~GatewaySocket() {
    // The worker aborts the connection as it goes, on its own thread.
    m_worker->deleteLater();
}

void GatewaySocket::open(const QUrl& url) {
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
