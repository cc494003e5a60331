/*
 * Implements a loopback HTTP/1.1 server for tests. Bytes from each socket are buffered per
 * connection, and takeRequest peels whole requests off the front. Each request is recorded,
 * announced through requestReceived and answered. replyFor picks the reply in queue, handler,
 * route order, and respond writes it at once, after a timer, or holds it until releaseHeld.
 * Several requests arriving in one read are answered in order on the same keep-alive connection.
 */
#include "support/fake_backend.h"

#include <utility>

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace {

// Method and decoded path joined by a space, e.g. "GET /claws/c1/mount"; the query is not part of
// it, so routes match whatever the query string.
QString routeKey(const QByteArray& method, const QString& path) {
    return QString::fromLatin1(method) + u' ' + path;
}

// Parses one complete request from the front of buffer; false while more bytes are needed.
bool takeRequest(QByteArray& buffer, RecordedRequest& out) {
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return false;
    // Splitting on '\n' and trimming each line accepts both CRLF and bare LF line endings.
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    if (lines.isEmpty())
        return false;
    const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');
    // A request line of fewer than two words returns false as if incomplete, leaving the bytes in
    // the buffer.
    if (requestLine.size() < 2)
        return false;
    RecordedRequest request;
    request.method = requestLine.at(0);
    const qsizetype queryStart = requestLine.at(1).indexOf('?');
    // rawPath keeps the target before '?' as sent, while path is QUrl's decoded form: "/a%20b?x=1"
    // gives rawPath "/a%20b" and path "/a b".
    request.rawPath = queryStart < 0 ? requestLine.at(1) : requestLine.at(1).left(queryStart);
    const QUrl url(QString::fromLatin1(requestLine.at(1)));
    request.path = url.path();
    request.rawQuery = url.query(QUrl::FullyEncoded).toLatin1();
    request.query = QUrlQuery(url);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        // colon > 0 skips lines with no name; a repeated header keeps its last value because
        // insert replaces.
        if (colon > 0)
            request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    // A missing or non-numeric Content-Length means an empty body.
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    const qsizetype bodyStart = headerEnd + 4;
    // The whole body must be in: headerEnd 100 and length 10 need a buffer of at least 114 bytes.
    if (buffer.size() - bodyStart < length)
        return false;
    request.body = buffer.mid(bodyStart, length);
    // Only this request is removed, so a pipelined next one stays at the front for the next loop
    // turn.
    buffer.remove(0, bodyStart + length);
    out = request;
    return true;
}

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        // Codes not listed get a generic phrase; only the number is meant to be read.
        return "Status";
    }
}

} // namespace

FakeBackend::FakeBackend(QObject* parent)
    : QObject(parent) {
    connect(&m_server, &QTcpServer::newConnection, this, &FakeBackend::onNewConnection);
}

FakeBackend::~FakeBackend() {
    // Sockets still open are closed by the server's destructor; their disconnected() must not reach
    // the members that are already gone by then.
    for (QTcpSocket* socket : m_server.findChildren<QTcpSocket*>())
        socket->disconnect(this);
}

bool FakeBackend::listen() {
    // Port 0 lets the system choose a free port, which baseUrl reads back.
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QString FakeBackend::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

void FakeBackend::on(const QByteArray& method, const QString& path, FakeReply reply) {
    // A second on() for the same method and path replaces the first, whereas enqueue appends.
    m_routes.insert(routeKey(method, path), std::move(reply));
}

void FakeBackend::enqueue(const QByteArray& method, const QString& path, FakeReply reply) {
    m_queued[routeKey(method, path)].append(std::move(reply));
}

void FakeBackend::handle(const QByteArray& method, const QString& path, Handler handler) {
    m_handlers.insert(routeKey(method, path), std::move(handler));
}

QList<RecordedRequest> FakeBackend::requestsTo(const QByteArray& method, const QString& path) const {
    QList<RecordedRequest> result;
    for (const auto& r : m_requests) {
        if (r.method == method && r.path == path)
            result.append(r);
    }
    return result;
}

int FakeBackend::releaseHeld() {
    // The list is swapped out before sending, so it is empty again when the count is returned.
    const QList<std::function<void()>> held = std::exchange(m_held, {});
    for (const auto& send : held)
        send();
    return int(held.size());
}

void FakeBackend::onNewConnection() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        // Buffer and socket are dropped together on disconnect; deleteLater keeps the socket alive
        // until its signal handling returns.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void FakeBackend::onReadyRead(QTcpSocket* socket) {
    // operator[] creates the buffer on a socket's first data.
    QByteArray& buffer = m_buffers[socket];
    buffer.append(socket->readAll());
    RecordedRequest request;
    while (takeRequest(buffer, request)) {
        m_requests.append(request);
        Q_EMIT requestReceived(request);
        respond(socket, request);
    }
}

FakeReply FakeBackend::replyFor(const RecordedRequest& request) {
    const QString key = routeKey(request.method, request.path);
    auto queued = m_queued.find(key);
    // A one-shot reply is used once and removed; an empty queue falls through to the handler.
    if (queued != m_queued.end() && !queued->isEmpty())
        return queued->takeFirst();
    auto handler = m_handlers.find(key);
    if (handler != m_handlers.end())
        return (*handler)(request);
    auto route = m_routes.find(key);
    if (route != m_routes.end())
        return *route;
    return FakeReply{404, "application/json", R"({"error":"not found"})"};
}

void FakeBackend::respond(QTcpSocket* socket, const RecordedRequest& request) {
    const FakeReply reply = replyFor(request);
    // Delayed and held sends run later, so the guard turns them into no-ops once the socket is
    // gone.
    QPointer<QTcpSocket> guard(socket);
    auto send = [guard, reply] {
        if (!guard)
            return;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
        head += "Content-Type: " + reply.contentType + "\r\n";
        if (reply.chunked)
            head += "Transfer-Encoding: chunked\r\n";
        else
            head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        for (const auto& [name, value] : reply.headers)
            head += name + ": " + value + "\r\n";
        head += "Connection: keep-alive\r\n\r\n";
        if (reply.closeMidBody) {
            // Half by integer division, so an 11-byte body sends 5 bytes, while Content-Length
            // still announces 11.
            guard->write(head + reply.body.left(reply.body.size() / 2));
            guard->flush();
            guard->disconnectFromHost();
            return;
        }
        if (reply.stallMidBody) {
            guard->write(head + reply.body.left(reply.body.size() / 2));
            return;
        }
        if (reply.chunked) {
            guard->write(head);
            constexpr qsizetype chunkSize = 1024;
            for (qsizetype at = 0; at < reply.body.size(); at += chunkSize) {
                const QByteArray chunk = reply.body.mid(at, chunkSize);
                // Chunk sizes are hex: a 2500-byte body goes out as 400, 400 and 1c4 (452) bytes.
                guard->write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
            }
            // The zero-size chunk ends the chunked body.
            guard->write("0\r\n\r\n");
            return;
        }
        guard->write(head + reply.body);
    };
    // held takes precedence over delayMs; a held reply waits for releaseHeld whatever its delay.
    if (reply.held)
        m_held.append(send);
    else if (reply.delayMs > 0)
        QTimer::singleShot(reply.delayMs, this, send);
    else
        send();
}
