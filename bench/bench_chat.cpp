// A reply streamed as 2,000 deltas growing to 20 KB: what each delta costs the chat, from the
// frame's text to the new conversation state (decode, run listener, parseMessageContent, reply
// update and change notification), and the same over a loopback socket.
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "core/console.h"
#include "platform/platform_services.h"
#include "platform/preferences.h"
#include "providers/chat_provider.h"
#include "support/fake_gateway.h"
#include "support/memory_secure_store.h"
#include "support/task_wait.h"

struct ChatServiceProbe {
    static void feed(ChatService& service, const QString& text) { service._onMessage(text); }
};

namespace {

constexpr int kDeltas = 2000;
constexpr int kFinalBytes = 20 * 1024;
const QString kKey = QStringLiteral("agent:main:main");

// The "chat" payload of delta i: the reply so far, about (i + 1) / kDeltas of 20 KB.
Json deltaPayload(int i, const QString& state = QStringLiteral("delta")) {
    const int length = (i + 1) * kFinalBytes / kDeltas;
    std::string text;
    text.reserve(size_t(length));
    for (int c = 0; int(text.size()) < length; ++c)
        text += (c % 12 == 11) ? ' ' : char('a' + c % 26);
    text.resize(size_t(length));
    Json message = Json::object(
        {{"role", "assistant"}, {"content", Json::array({Json::object({{"type", "text"}, {"text", text}})})}});
    return Json::object({{"runId", "run-1"},
                         {"sessionKey", JsonUtil::str(kKey)},
                         {"seq", i},
                         {"state", JsonUtil::str(state)},
                         {"message", message}});
}

QString eventFrame(const Json& payload) {
    return JsonUtil::dump(Json::object({{"type", "event"}, {"event", "chat"}, {"payload", payload}}));
}

// Seconds per delta, shown with an SI prefix (u for microseconds).
benchmark::Counter perDelta(const benchmark::State& state) {
    return benchmark::Counter(double(state.iterations()) * kDeltas,
                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

Claw instance() {
    return Claw::fromJson(Json::object({{"id", "claw-b"}, {"name", "Bench"}, {"ip", "203.0.113.1"}}));
}

// A chat connected to a fake gateway, its identity and settings kept in memory.
struct ChatBench {
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.ini"))};
    MemorySecureStore secure;
    RootScope scope{PlatformServices{nullptr, nullptr, &secure, nullptr, &prefs, nullptr, nullptr}};
    DeviceIdentityService identities{secure};
    FakeGateway gateway;
    std::shared_ptr<ChatService> service;
    std::unique_ptr<ChatNotifier> chat;

    ChatBench() {
        chat = std::make_unique<ChatNotifier>(
            QStringLiteral("claw-b"), scope, [this](const QString&, const std::optional<QString>& token) {
                ChatServiceOptions options;
                options.runTimeout = std::chrono::minutes(10);
                service = std::make_shared<ChatService>(
                    gateway.url(), token, [this] { return identities.getOrCreate(); }, options);
                return service;
            });
    }
};

void BM_DeltaToState(benchmark::State& state) {
    const Console::Sink previous = Console::setSink([](const QString&) {});
    std::vector<QString> frames;
    frames.reserve(kDeltas);
    for (int i = 0; i < kDeltas; ++i)
        frames.push_back(eventFrame(deltaPayload(i)));

    ChatBench bench;
    auto run = bench.chat->sendMessage(QStringLiteral("write a long answer"), instance());
    if (!bench.gateway.waitForRequests(QStringLiteral("chat.send"))) {
        state.SkipWithError("the run did not start");
        Console::setSink(previous);
        return;
    }

    for (auto _ : state) {
        for (const QString& frame : frames)
            ChatServiceProbe::feed(*bench.service, frame);
    }
    benchmark::DoNotOptimize(bench.chat->state().messages.last().content.size());
    if (bench.chat->state().messages.last().content.size() != kFinalBytes)
        state.SkipWithError("the reply did not fill in");

    ChatServiceProbe::feed(*bench.service, eventFrame(deltaPayload(kDeltas - 1, QStringLiteral("final"))));
    TaskWait::waitFor(std::move(run));
    state.counters["per_delta"] = perDelta(state);
    Console::setSink(previous);
}

void BM_ParseDelta(benchmark::State& state) {
    std::vector<Json> messages;
    messages.reserve(kDeltas);
    for (int i = 0; i < kDeltas; ++i)
        messages.push_back(deltaPayload(i)["message"]);
    for (auto _ : state) {
        for (const Json& message : messages)
            benchmark::DoNotOptimize(parseMessageContent(message).text.size());
    }
    state.counters["per_delta"] = perDelta(state);
}

void BM_StreamedReplyOverLoopback(benchmark::State& state) {
    const Console::Sink previous = Console::setSink([](const QString&) {});
    ChatBench bench;
    bench.gateway.chatScript = [](FakeGateway& g, const Json&) {
        for (int i = 0; i < kDeltas; ++i)
            g.sendChatEvent(deltaPayload(i));
        g.sendChatEvent(deltaPayload(kDeltas - 1, QStringLiteral("final")));
    };
    // Connect and resolve the session outside the measurement.
    TaskWait::waitFor(bench.chat->sendMessage(QStringLiteral("warm up"), instance()));

    for (auto _ : state)
        TaskWait::waitFor(bench.chat->sendMessage(QStringLiteral("write a long answer"), instance()));
    if (bench.chat->state().messages.last().content.size() != kFinalBytes)
        state.SkipWithError("the reply did not fill in");
    state.counters["per_delta"] = perDelta(state);
    Console::setSink(previous);
}

} // namespace

BENCHMARK(BM_DeltaToState)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseDelta)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamedReplyOverLoopback)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
