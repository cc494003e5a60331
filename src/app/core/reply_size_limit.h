#pragma once

#include <QMetaObject>
#include <QtGlobal>

class QNetworkReply;

// Aborts reply unless it has already ended or failed. A reply that failed reports its finish on its own;
// aborting it then would report a second error on it, which Qt refuses with a warning.
void abortIfRunning(QNetworkReply* reply);

// Aborts a reply whose body grows past a limit, so that no server can make the client hold an unbounded
// body. Lives on the stack of the code that awaits the reply; exceeded() tells the abort from any other.
class ReplySizeLimit final {
    Q_DISABLE_COPY_MOVE(ReplySizeLimit)
public:
    // The largest reply body any client here accepts.
    static constexpr qint64 defaultMaxBytes = qint64(32) * 1024 * 1024;

    ReplySizeLimit(QNetworkReply* reply, qint64 maxBytes);
    ~ReplySizeLimit();

    bool exceeded() const { return m_exceeded; }

private:
    void check(QNetworkReply* reply, qint64 bytes);

    qint64 m_maxBytes;
    bool m_exceeded = false;
    QMetaObject::Connection m_announced;
    QMetaObject::Connection m_received;
};
