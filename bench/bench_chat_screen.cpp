// The chat screen: a reply streamed as 2,000 deltas growing to 20 KB of Markdown, from the delta
// reaching the chat state to the updated bubble laid out (median and 99th percentile per delta);
// and opening the screen on a conversation of 500 messages, to its first paint, with the memory
// each message costs.
#include <algorithm>
#include <memory>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include "core/console.h"
#include "core/theme/app_theme.h"
#include "core/ui/page_stack.h"
#include "platform/platform_services.h"
#include "platform/preferences.h"
#include "providers/chat_provider.h"
#include "screens/chat/chat_bubble.h"
#include "screens/chat/chat_screen.h"
#include "support/fake_gateway.h"
#include "support/memory_secure_store.h"
#include "support/task_wait.h"
#include "widgets/markdown/markdown_view.h"

struct ChatServiceProbe {
    static void feed(ChatService& service, const QString& text) { service._onMessage(text); }
};

namespace {

constexpr int kDeltas = 2000;
const QString kKey = QStringLiteral("agent:main:main");

// About 20 KB of the Markdown a model writes: headings, lists, code, links.
QString markdownReply() {
    QString text;
    for (int section = 0; text.size() < 20 * 1024; ++section) {
        text += QStringLiteral("## Step %1: configure the service\n\n").arg(section);
        text += QStringLiteral(
                    "The **gateway** reads its settings at start-up; see [the guide](https://docs.example.com/%1) "
                    "for every option, and keep `token` values out of logs.\n\n")
                    .arg(section);
        text += QStringLiteral("- open the configuration file\n- set the port to `18789`\n- restart the service\n\n");
        text += QStringLiteral(
            "```bash\nopenclaw gateway run --port 18789\ncurl -s http://127.0.0.1:18789/healthz\n```\n\n");
    }
    return text.left(20 * 1024);
}

QString frame(const QString& text, int seq, const char* state = "delta") {
    const Json message = Json::object({{"role", "assistant"}, {"content", JsonUtil::str(text)}});
    const Json payload = Json::object({{"runId", "run-1"},
                                       {"sessionKey", JsonUtil::str(kKey)},
                                       {"seq", seq},
                                       {"state", state},
                                       {"message", message}});
    return JsonUtil::dump(Json::object({{"type", "event"}, {"event", "chat"}, {"payload", payload}}));
}

Claw instance() {
    return Claw::fromJson(Json::object({{"id", "claw-b"}, {"name", "Bench"}, {"ip", "203.0.113.1"}}));
}

long residentKb() {
    QFile file(QStringLiteral("/proc/self/statm"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = file.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLong() * 4 : 0;
}

// The chat screen in a window over a chat state that a fake gateway's frames reach directly.
struct ScreenBench {
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.ini"))};
    MemorySecureStore secure;
    RootScope scope{PlatformServices{nullptr, nullptr, &secure, nullptr, &prefs, nullptr, nullptr}};
    DeviceIdentityService identities{secure};
    FakeGateway gateway;
    std::shared_ptr<ChatService> service;
    QWidget window;
    PageStack* stack;

    ScreenBench() {
        scope.overrideProvider(chatProvider, [this](RootScope& s, const QString& id) {
            return makeContainer<ChatNotifier>(id, s, [this](const QString&, const std::optional<QString>& token) {
                ChatServiceOptions options;
                options.runTimeout = std::chrono::minutes(10);
                service = std::make_shared<ChatService>(
                    gateway.url(), token, [this] { return identities.getOrCreate(); }, options);
                return service;
            });
        });
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        stack = new PageStack(new QWidget);
        layout->addWidget(stack);
        window.resize(480, 800);
        window.show();
    }
    ChatNotifier& chat() { return scope.read(chatProvider, QStringLiteral("claw-b")); }
};

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

void BM_StreamedMarkdownDelta(benchmark::State& state) {
    const Console::Sink previous = Console::setSink([](const QString&) {});
    const QString reply = markdownReply();
    std::vector<QString> frames;
    for (int i = 0; i < kDeltas; ++i)
        frames.push_back(frame(reply.left(int(qint64(i + 1) * reply.size() / kDeltas)), i));

    std::vector<double> samples;
    for (auto _ : state) {
        state.PauseTiming();
        ScreenBench bench;
        auto* screen = new ChatScreen(bench.scope, instance(), ChatScreenTiming{});
        bench.stack->push(screen);
        QApplication::processEvents();
        auto run = bench.chat().sendMessage(QStringLiteral("write a long answer"), instance());
        if (!bench.gateway.waitForRequests(QStringLiteral("chat.send"))) {
            state.SkipWithError("the run did not start");
            break;
        }
        QApplication::processEvents();
        state.ResumeTiming();
        for (const QString& text : frames) {
            QElapsedTimer timer;
            timer.start();
            ChatServiceProbe::feed(*bench.service, text);
            // The bubble laid out: the layouts the change asked for, done now.
            QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            benchmark::DoNotOptimize(screen->bubbles().last()->height());
            samples.push_back(double(timer.nsecsElapsed()) / 1e6);
            // Paint the frame, as the event loop would between deltas (not timed).
            state.PauseTiming();
            QApplication::processEvents();
            state.ResumeTiming();
        }
        state.PauseTiming();
        MarkdownView* view = screen->bubbles().last()->markdown();
        if (!view || !view->toPlainText().contains(QLatin1String("openclaw gateway run")))
            state.SkipWithError("the reply was not rendered");
        ChatServiceProbe::feed(*bench.service, frame(reply, kDeltas, "final"));
        TaskWait::waitFor(std::move(run));
        state.ResumeTiming();
    }
    state.counters["median_ms"] = percentile(samples, 0.5);
    state.counters["p99_ms"] = percentile(samples, 0.99);
    state.counters["max_ms"] = percentile(samples, 1.0);
    Console::setSink(previous);
}

void BM_OpenConversationOf500(benchmark::State& state) {
    const Console::Sink previous = Console::setSink([](const QString&) {});
    ScreenBench bench;
    // 250 exchanges: 500 messages, replies of a few Markdown blocks each.
    const QString replyText = QStringLiteral("### Answer\n\nA line with **bold** and `code`.\n\n- one\n- two\n\n"
                                             "```\nint x = 1;\n```\n");
    for (int i = 0; i < 250; ++i) {
        auto run = bench.chat().sendMessage(QStringLiteral("question %1").arg(i), instance());
        if (!bench.gateway.waitForRequests(QStringLiteral("chat.send"), i + 1)) {
            state.SkipWithError("a run did not start");
            Console::setSink(previous);
            return;
        }
        ChatServiceProbe::feed(*bench.service, frame(replyText + QString::number(i), 0, "final"));
        TaskWait::waitFor(std::move(run));
    }
    if (bench.chat().state().messages.size() != 500) {
        state.SkipWithError("the conversation is not 500 messages");
        Console::setSink(previous);
        return;
    }
    double perMessageKb = 0;
    for (auto _ : state) {
        const long before = residentKb();
        auto* screen = new ChatScreen(bench.scope, instance(), ChatScreenTiming{});
        bench.stack->push(screen);
        // The first paint of the window, with the list laid out.
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        benchmark::DoNotOptimize(bench.window.grab().size());
        const long after = residentKb();
        state.PauseTiming();
        perMessageKb = double(after - before) / 500.0;
        bench.stack->pop();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["kb_per_message"] = perMessageKb;
    Console::setSink(previous);
}

} // namespace

BENCHMARK(BM_StreamedMarkdownDelta)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OpenConversationOf500)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::apply(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
