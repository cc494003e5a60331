// A reply streamed as 2,000 deltas growing to 20 KB: what each delta costs the chat, from the
// frame's text to the new conversation state (decode, run listener, parseMessageContent, reply
// update and change notification), and the same over a loopback socket. The floors, in the same
// run: plain Qt and the JSON parser taking the same frames, and the same frames between two
// plain QWebSockets.
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QHostAddress>
#include <QWebSocket>
#include <QWebSocketServer>

#include <benchmark/benchmark.h>

#include "chat_bench.h"
#include "floor_report.h"
#include "support/fake_gateway.h"
#include "support/task_wait.h"

struct ChatServiceProbe {
    static void feed(ChatService& service, const QString& text) { service._onMessage(text); }
};

namespace {

using namespace ChatBench;

constexpr int kDeltas = 2000;
constexpr int kFinalBytes = 20 * 1024;

// The "chat" payload of delta i: the reply so far, about (i + 1) / kDeltas of 20 KB.
Json deltaPayload(int i, const QString& state = QStringLiteral("delta")) {
    const int length = (i + 1) * kFinalBytes / kDeltas;
    std::string text;
    text.reserve(size_t(length));
    for (int c = 0; int(text.size()) < length; ++c)
        text += (c % 12 == 11) ? ' ' : char('a' + c % 26);
    text.resize(size_t(length));
    return chatPayload(state, textMessage(text), i);
}

// Seconds per delta, shown with an SI prefix (u for microseconds).
benchmark::Counter perDelta(const benchmark::State& state) {
    return benchmark::Counter(double(state.iterations()) * kDeltas,
                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A chat over a fake gateway on this thread.
struct DeltaBench {
    FakeGateway gateway;
    Scope storage;
    std::unique_ptr<ChatNotifier> chat =
        std::make_unique<ChatNotifier>(instance().id(), storage.scope, storage.services(gateway.url()));
    ChatService& service() const { return *storage.service; }
};

void BM_DeltaToState(benchmark::State& state) {
    const QuietConsole quiet;
    std::vector<QString> frames;
    frames.reserve(kDeltas);
    for (int i = 0; i < kDeltas; ++i)
        frames.push_back(eventFrame(deltaPayload(i)));

    DeltaBench bench;
    auto run = bench.chat->sendMessage(QStringLiteral("write a long answer"), instance());
    if (!bench.gateway.waitForRequests(QStringLiteral("chat.send"))) {
        state.SkipWithError("the run did not start");
        return;
    }

    for (auto _ : state) {
        for (const QString& frame : frames)
            ChatServiceProbe::feed(bench.service(), frame);
    }
    benchmark::DoNotOptimize(bench.chat->state().messages.last().content.size());
    if (bench.chat->state().messages.last().content.size() != kFinalBytes)
        state.SkipWithError("the reply did not fill in");

    ChatServiceProbe::feed(bench.service(), eventFrame(deltaPayload(kDeltas - 1, QStringLiteral("final"))));
    TaskWait::waitFor(std::move(run));
    state.counters["per_delta"] = perDelta(state);
}

void BM_DeltaToStateFloor(benchmark::State& state) {
    std::vector<QString> frames;
    frames.reserve(kDeltas);
    for (int i = 0; i < kDeltas; ++i)
        frames.push_back(eventFrame(deltaPayload(i)));
    for (auto _ : state) {
        for (const QString& frame : frames) {
            const std::optional<Json> parsed = JsonUtil::parse(frame.toUtf8());
            const Json& text = (*parsed)["payload"]["message"]["content"][0]["text"];
            benchmark::DoNotOptimize(JsonUtil::qstr(text.get_ref<const std::string&>()).size());
        }
    }
    state.counters["per_delta"] = perDelta(state);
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
    const QuietConsole quiet;
    DeltaBench bench;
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
}

// The same frames from a plain QWebSocketServer to a plain QWebSocket on this thread, until the
// last has arrived.
void BM_StreamedReplyOverLoopbackFloor(benchmark::State& state) {
    std::vector<QString> frames;
    frames.reserve(kDeltas + 1);
    for (int i = 0; i < kDeltas; ++i)
        frames.push_back(eventFrame(deltaPayload(i)));
    frames.push_back(eventFrame(deltaPayload(kDeltas - 1, QStringLiteral("final"))));
    QWebSocketServer server(QStringLiteral("floor"), QWebSocketServer::NonSecureMode);
    server.listen(QHostAddress::LocalHost);
    QWebSocket client;
    QWebSocket* peer = nullptr;
    QObject::connect(&server, &QWebSocketServer::newConnection, [&] { peer = server.nextPendingConnection(); });
    int received = 0;
    QObject::connect(&client, &QWebSocket::textMessageReceived, [&](const QString& text) {
        benchmark::DoNotOptimize(text.size());
        ++received;
    });
    client.open(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(server.serverPort())));
    while (!peer || client.state() != QAbstractSocket::ConnectedState)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);

    for (auto _ : state) {
        received = 0;
        for (const QString& frame : frames)
            peer->sendTextMessage(frame);
        while (received < int(frames.size()))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    state.counters["per_delta"] = perDelta(state);
}

} // namespace

BENCHMARK(BM_DeltaToState)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeltaToStateFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseDelta)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamedReplyOverLoopback)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_StreamedReplyOverLoopbackFloor)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    FloorReport::run(&argc, argv);
    return 0;
}
