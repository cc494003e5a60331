// libFuzzer target: gateway frames into ChatService's frame handler (with a chat run listening
// and requests waiting) and any JSON into parseMessageContent. Nothing may crash, leak a
// waiting request into a wrong state, or print an unbounded line.
#include <cstddef>
#include <cstdint>

#include <QCoreApplication>

#include "core/console.h"
#include "models/chat_message.h"
#include "services/chat_service.h"

using namespace std::chrono_literals;

struct ChatServiceProbe {
    static void feed(ChatService& service, const QString& text) { service._onMessage(text); }

    // Connected as far as the service can tell, over a socket that never opens: requests are
    // written nowhere and wait for the frames the fuzzer sends.
    static void pretendConnected(ChatService& service) {
        if (service.m_channel && service.m_connectionState == GatewayConnectionState::connected)
            return;
        service.m_channel = service._newSocket(QString());
        service.m_connectionState = GatewayConnectionState::connected;
    }

    static bool runListening(const ChatService& service) {
        auto it = service.m_eventListeners.find(QStringLiteral("chat"));
        return it != service.m_eventListeners.end() && !it->second.empty();
    }
};

namespace {

// A challenge is answered by signing; without an identity that fails and drops the connection.
QCoro::Task<DeviceIdentity> noIdentity() {
    throw DeviceIdentityError("no device identity while fuzzing");
}

struct Harness {
    int argc = 1;
    char name[8] = "fuzzer";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    ChatService service{QStringLiteral("http://127.0.0.1:9"), QStringLiteral("fuzz-token"), noIdentity, options()};

    static ChatServiceOptions options() {
        ChatServiceOptions o;
        o.acceptanceTimeout = 1ms;
        o.requestTimeout = 1ms;
        o.chatSendTimeout = 1ms;
        o.runTimeout = 1ms;
        return o;
    }

    Harness() {
        Console::setSink([](const QString& line) {
            // The longest lines are a parse error with its message and 200 characters of the frame.
            if (line.size() > 600 || line.contains(QLatin1String("fuzz-token")))
                __builtin_trap();
        });
    }

    void startRun() {
        service.sendChatMessage(
            QStringLiteral("fuzz"), QStringLiteral("agent:main:main"),
            [](const ParsedContent& content) {
                if (content.text.isNull() && !content.images.isEmpty())
                    __builtin_trap();
            },
            [](const ParsedContent&) {},
            [](const QString& error) {
                if (error.isEmpty())
                    __builtin_trap();
            });
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Harness* harness = new Harness;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    if (const std::optional<Json> value = JsonUtil::parse(bytes)) {
        const ParsedContent content = parseMessageContent(*value);
        if (content.images.size() > content.text.count(QLatin1String("IMG_PLACEHOLDER_")))
            __builtin_trap();
    }

    ChatServiceProbe::pretendConnected(harness->service);
    if (!ChatServiceProbe::runListening(harness->service))
        harness->startRun();
    ChatServiceProbe::feed(harness->service, QString::fromUtf8(bytes));

    // Let waits time out and dropped sockets go.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
