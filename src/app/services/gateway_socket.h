#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QMutex>
#include <QObject>
#include <QString>
#include <QUrl>

#include "core/json.h"
#include "models/chat_message.h"

class QThread;
class GatewaySocketWorker;

// One gateway frame, decoded: its JSON (nullopt when it is not JSON), its first characters for
// the console and, when read ahead, the content of a "chat" event's message.
struct GatewayFrame {
    std::optional<Json> json;
    QString text; // the whole text, or only its head when decoded on another thread
    std::optional<ParsedContent> content;
    // For a "chat" delta with content: its session key and run id (when it has one). Each delta
    // carries the whole reply so far, so a later one of the same run makes an earlier one that
    // still waits redundant.
    std::optional<std::pair<std::string, std::optional<std::string>>> deltaRun;
    // How many such earlier deltas this one stands for.
    int superseded = 0;

    static constexpr qsizetype maxHead = 200;

    // readContent: also turn the message of a "delta" or "final" chat event into its content, so
    // that the thread that decodes a large frame does that part too; keepText: the whole text
    // stays (shared, so free) rather than only its head.
    static GatewayFrame decode(const QString& text, bool readContent, bool keepText);
    // At most maxHead characters of the text, then "...".
    QString head() const { return headOf(text); }
    static QString headOf(const QString& text);
    bool supersedes(const GatewayFrame& earlier) const { return deltaRun && deltaRun == earlier.deltaRun; }
};

// Decoded frames on their way from the socket's worker thread to the thread that handles them, in
// batches: each batch is handed over with one call. A batch is open until it is taken or closed
// (when the worker has anything else to say, so that frames and its other signals keep their
// order); a delta put into an open batch whose last frame it supersedes takes that frame's place.
class GatewayFrameMailbox final {
public:
    // True when the frame starts a batch, which then needs its hand-over.
    bool put(std::shared_ptr<GatewayFrame> frame);
    void close();
    // The oldest batch, in order.
    std::vector<std::shared_ptr<GatewayFrame>> take();

private:
    struct Batch {
        std::vector<std::shared_ptr<GatewayFrame>> frames;
        bool open = true;
    };
    QMutex m_mutex;
    std::deque<Batch> m_batches;
};

// A WebSocket to the gateway whose socket lives on a worker thread: frames are read, decoded
// from UTF-8, held to the size limit and parsed there, so that no message of any size holds up
// this object's thread. The signals come on this object's thread, in the order the socket saw
// them, except that a delta which a later one of its run supersedes while both wait for this
// thread is dropped: a burst costs this thread a hand-over per gap, not a wake-up per delta.
// Destroying it aborts the connection.
class GatewaySocket final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(GatewaySocket)
public:
    // worker: a running thread that outlives this object's connection; maxIncomingSize bounds
    // both a message and a frame, refused from its header before its payload is read; frames
    // reach this thread at most once a handOffGap (none: each as it comes, none dropped).
    GatewaySocket(QString origin, qint64 maxIncomingSize, std::chrono::milliseconds handOffGap, QThread* worker,
                  QObject* parent = nullptr);
    ~GatewaySocket() override;

    void open(const QUrl& url);
    void sendTextMessage(const QString& text);
    // The close handshake; disconnected() once it is over.
    void close();
    void abort();

Q_SIGNALS:
    void connected();
    void frameReceived(const std::shared_ptr<GatewayFrame>& frame);
    void errorOccurred(const QString& errorString);
    // The socket is closing: the close code and reason it gives (its own when it refused a message).
    void aboutToClose(int closeCode, const QString& closeReason);
    void disconnected();

private:
    void _takeFrames();

    std::shared_ptr<GatewayFrameMailbox> m_mailbox;
    GatewaySocketWorker* m_worker;
};
