#pragma once

// What the chat benchmarks share: the frames a gateway sends, and a chat state whose services
// reach a fake gateway, with the device identity and settings kept in memory.

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include "core/console.h"
#include "core/json.h"
#include "platform/platform_services.h"
#include "platform/preferences.h"
#include "providers/chat_provider.h"
#include "support/fake_gateway.h"
#include "support/memory_secure_store.h"

namespace ChatBench {

inline const QString kKey = QStringLiteral("agent:main:main");

inline Claw instance() {
    return Claw::fromJson(Json::object({{"id", "claw-b"}, {"name", "Bench"}, {"ip", "203.0.113.1"}}));
}

inline Json textMessage(const std::string& text) {
    return Json::object(
        {{"role", "assistant"}, {"content", Json::array({Json::object({{"type", "text"}, {"text", text}})})}});
}

// The "chat" payload of run-1 in the main session.
inline Json chatPayload(const QString& state, const Json& message, std::optional<int> seq = std::nullopt) {
    Json payload = Json::object({{"runId", "run-1"}, {"sessionKey", JsonUtil::str(kKey)}});
    if (seq)
        payload["seq"] = *seq;
    payload["state"] = JsonUtil::str(state);
    payload["message"] = message;
    return payload;
}

inline QString eventFrame(const Json& payload) {
    return JsonUtil::dump(Json::object({{"type", "event"}, {"event", "chat"}, {"payload", payload}}));
}

// The main thread's CPU time: on a loaded machine wall time measures the neighbours too.
class ThreadClock {
public:
    void start() { m_start = now(); }
    qint64 nsecsElapsed() const { return now() - m_start; }

private:
    static qint64 now() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }
    qint64 m_start = 0;
};

// While it lives, the times between two turns of the event loop, by a 2 ms probe timer, on a
// clock with start() and nsecsElapsed(): QElapsedTimer for the wall's, ThreadClock for the main
// thread's own work.
template <typename Clock> class TurnProbe final {
public:
    TurnProbe() {
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { mark(); });
        m_clock.start();
        m_timer.start();
    }
    TurnProbe(const TurnProbe&) = delete;
    TurnProbe& operator=(const TurnProbe&) = delete;

    // The times in milliseconds, the one still running included; the probe stops.
    std::vector<double> stop() {
        m_timer.stop();
        mark();
        return m_gaps;
    }
    double longestMs() const {
        const double running = double(m_clock.nsecsElapsed() - m_last) / 1e6;
        return m_gaps.empty() ? running : std::max(running, *std::max_element(m_gaps.begin(), m_gaps.end()));
    }

private:
    void mark() {
        const qint64 now = m_clock.nsecsElapsed();
        m_gaps.push_back(double(now - m_last) / 1e6);
        m_last = now;
    }

    QTimer m_timer;
    Clock m_clock;
    qint64 m_last = 0;
    std::vector<double> m_gaps;
};

// While it lives, the console prints nothing: a benchmark measures the chat, not the terminal.
class QuietConsole final {
public:
    QuietConsole()
        : m_previous(Console::setSink([](const QString&) {})) {}
    ~QuietConsole() { Console::setSink(m_previous); }
    QuietConsole(const QuietConsole&) = delete;
    QuietConsole& operator=(const QuietConsole&) = delete;

private:
    Console::Sink m_previous;
};

// A root scope kept in memory whose chat services go to one gateway address, with time-outs
// that no benchmark reaches.
struct Scope {
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.ini"))};
    MemorySecureStore secure;
    RootScope scope{PlatformServices{nullptr, nullptr, &secure, nullptr, &prefs, nullptr, nullptr}};
    DeviceIdentityService identities{secure};
    std::shared_ptr<ChatService> service; // the latest one made
    std::chrono::milliseconds frameHandOffGap = ChatServiceOptions{}.frameHandOffGap;

    ChatNotifier::ServiceFactory services(QString gatewayUrl) {
        return [this, gatewayUrl](const QString&, const std::optional<QString>& token) {
            ChatServiceOptions options;
            options.runTimeout = std::chrono::minutes(10);
            options.chatSendTimeout = std::chrono::minutes(10);
            options.frameHandOffGap = frameHandOffGap;
            service = std::make_shared<ChatService>(
                gatewayUrl, token, [this] { return identities.getOrCreate(); }, options);
            return service;
        };
    }

    // The scope's chat provider made with those services.
    void useGateway(const QString& gatewayUrl) {
        scope.overrideProvider(chatProvider, [this, gatewayUrl](RootScope& s, const QString& id) {
            return makeContainer<ChatNotifier>(id, s, services(gatewayUrl));
        });
    }
    ChatNotifier& chat() { return scope.read(chatProvider, instance().id()); }
};

// A fake gateway on a thread of its own: what it spends writing frames is not the chat's time.
class GatewayThread final {
public:
    GatewayThread() {
        gateway.moveToThread(&m_thread);
        m_thread.start();
    }
    ~GatewayThread() {
        QMetaObject::invokeMethod(&gateway, [this] {
            delete &gateway;
            m_thread.quit();
        });
        m_thread.wait();
    }
    GatewayThread(const GatewayThread&) = delete;
    GatewayThread& operator=(const GatewayThread&) = delete;

    // Set its scripts only while no request is on its way.
    FakeGateway& gateway = *new FakeGateway;

    QString url() const { return gateway.url(); }
    // Written to the socket on the gateway's thread.
    void send(QString text) {
        QMetaObject::invokeMethod(&gateway, [g = &gateway, text = std::move(text)] { g->sendText(text); });
    }

private:
    QThread m_thread;
};

// Markdown bombs: inputs whose import and layout grow with the square of their size.
enum Bomb { bigTable, manyLinks, longLine };

inline QString bombText(Bomb bomb) {
    switch (bomb) {
    case bigTable: {
        QString text = QStringLiteral("| a | b | c |\n|---|---|---|\n");
        while (text.size() < 1024 * 1024)
            text += QStringLiteral("| cell | another cell | [x](https://e.example) |\n");
        return text;
    }
    case manyLinks:
        return QStringLiteral("[link](https://e.example/p) ").repeated(100000);
    case longLine:
        return QStringLiteral("x").repeated(2 * 1024 * 1024);
    }
    return {};
}

} // namespace ChatBench
