#pragma once

#include <functional>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <QUrlQuery>

// One scripted reply of the fake backend.
struct FakeReply {
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    int delayMs = 0;
    // Sends the headers and half the body, then closes the connection.
    bool closeMidBody = false;
    // Sends the headers and half the body, then keeps the connection open and silent.
    bool stallMidBody = false;
    // Sends the body in 1 KiB chunks ("Transfer-Encoding: chunked"), with no Content-Length.
    bool chunked = false;
    // Further response headers ("Location" of a redirect and the like).
    QList<QPair<QByteArray, QByteArray>> headers = {};
    // Kept back until FakeBackend::releaseHeld(), to order replies against each other.
    bool held = false;

    static FakeReply json(const QByteArray& body, int status = 200) {
        return FakeReply{status, "application/json", body};
    }
};

// One request as the fake backend received it.
struct RecordedRequest {
    QByteArray method;
    QString path;
    // The path exactly as it was sent, percent-encoding kept.
    QByteArray rawPath;
    QUrlQuery query;
    QByteArray rawQuery;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;

    bool hasHeader(const QByteArray& name) const { return headers.contains(name.toLower()); }
    QByteArray header(const QByteArray& name) const { return headers.value(name.toLower()); }
};

// A backend service on 127.0.0.1 that records each request and plays scripted replies.
// Replies are looked up by method and path: first the queued one-shot replies, in order, then the
// handler, then the standing route, else 404.
class FakeBackend final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FakeBackend)
public:
    explicit FakeBackend(QObject* parent = nullptr);
    ~FakeBackend() override;

    // Listens on a free loopback port; false when that failed.
    bool listen();
    QString baseUrl() const;

    void on(const QByteArray& method, const QString& path, FakeReply reply);
    void enqueue(const QByteArray& method, const QString& path, FakeReply reply);
    // Answers each request to method and path with what handler makes of it (a backend with state).
    using Handler = std::function<FakeReply(const RecordedRequest&)>;
    void handle(const QByteArray& method, const QString& path, Handler handler);

    const QList<RecordedRequest>& requests() const { return m_requests; }
    QList<RecordedRequest> requestsTo(const QByteArray& method, const QString& path) const;
    // Sends the held replies, in the order their requests came; how many there were.
    int releaseHeld();
    void clearRequests() { m_requests.clear(); }

Q_SIGNALS:
    void requestReceived(const RecordedRequest& request);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const RecordedRequest& request);
    FakeReply replyFor(const RecordedRequest& request);

    QTcpServer m_server;
    QHash<QString, FakeReply> m_routes;
    QHash<QString, Handler> m_handlers;
    QHash<QString, QList<FakeReply>> m_queued;
    QList<RecordedRequest> m_requests;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QList<std::function<void()>> m_held;
};
