// The chat screen: replies of four shapes streamed through the chat state, the screen and the
// Markdown view, against the same reply rendered once; hostile replies and how long they keep the
// main thread; and opening the screen on a conversation of 500 messages, to its first paint, with
// the memory each message costs.
#include <algorithm>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include "chat_bench.h"
#include "core/console.h"
#include "core/theme/app_theme.h"
#include "core/ui/page_stack.h"
#include "platform/platform_services.h"
#include "platform/preferences.h"
#include "providers/chat_provider.h"
#include "screens/chat/chat_bubble.h"
#include "screens/chat/chat_screen.h"
#include "screens/chat/chat_markdown.h"
#include "support/fake_gateway.h"
#include "support/manual_ticker.h"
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

// A reply of each shape, as the deltas that stream it.
enum Shape { paragraph, table, code, mixed };

QStringList streamedShape(Shape shape) {
    QStringList deltas;
    switch (shape) {
    case paragraph: {
        // 12.8 KB of prose in one paragraph, in 300 deltas.
        QString text;
        for (int i = 0; text.size() < 12800; ++i)
            text += QStringLiteral("The gateway keeps word %1 of the answer %2. ")
                        .arg(i)
                        .arg(i % 9 == 0 ? QStringLiteral("with **emphasis**") : QStringLiteral("in plain words"));
        text.truncate(12800);
        for (int i = 0; i < 300; ++i)
            deltas << text.left(qsizetype(i + 1) * text.size() / 300);
        break;
    }
    case table: {
        QString text = QStringLiteral("| Region | Plan | Price | Notes |\n|---|---|---:|---|\n");
        deltas << text;
        for (int i = 0; i < 300; ++i) {
            text += QStringLiteral("| fsn%1 | cx%2 | %3.50 | `ok` for [docs](https://e.example/%1) |\n")
                        .arg(i)
                        .arg(i % 40)
                        .arg(i % 17);
            deltas << text;
        }
        break;
    }
    case code: {
        QString text = QStringLiteral("```cpp\n");
        for (int i = 0; i < 300; ++i) {
            text += QStringLiteral("    auto value%1 = compute(%1, \"step\"); // line %1\n").arg(i);
            deltas << text;
        }
        deltas << text + QStringLiteral("```\n");
        break;
    }
    case mixed: {
        const QString reply = markdownReply();
        for (int i = 0; i < kDeltas; ++i)
            deltas << reply.left(qsizetype(i + 1) * reply.size() / kDeltas);
        break;
    }
    }
    return deltas;
}

const char* shapeName(Shape shape) {
    switch (shape) {
    case paragraph:
        return "12.8 KB paragraph";
    case table:
        return "300-row table";
    case code:
        return "300-line code block";
    case mixed:
        return "20 KB mixed reply";
    }
    return "";
}

// The chat screen in a window, a run started, its reply rendering on frame ticks the benchmark gives.
struct StreamScreen {
    ScreenBench bench;
    ManualTickers ticks;
    ChatScreen* screen = nullptr;
    std::optional<QCoro::Task<void>> run;

    bool open() {
        screen = new ChatScreen(
            bench.scope, instance(),
            ChatScreenTiming{std::chrono::milliseconds(100), std::chrono::milliseconds(300), ticks.factory()});
        bench.stack->push(screen);
        QApplication::processEvents();
        run.emplace(bench.chat().sendMessage(QStringLiteral("write a long answer"), instance()));
        if (!bench.gateway.waitForRequests(QStringLiteral("chat.send")))
            return false;
        QApplication::processEvents();
        return true;
    }
    // One displayed frame: the frame tick and the layout it asks for, then the paint (and the
    // scroll that follows the reply); gives the paint's share in nanoseconds.
    qint64 frame() {
        ticks.fireAll();
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        ThreadClock paint;
        paint.start();
        QApplication::processEvents();
        return paint.nsecsElapsed();
    }
    void finish(const QString& text, int seq) {
        ChatServiceProbe::feed(*bench.service, ::frame(text, seq, "final"));
        TaskWait::waitFor(std::move(*run));
        run.reset();
    }
    MarkdownView* view() const {
        const QList<ChatBubble*> bubbles = screen->bubbles();
        return bubbles.isEmpty() ? nullptr : bubbles.last()->markdown();
    }
};

// Total main-thread (CPU) time to stream a reply through the chat state, the screen and the view, with
// a frame (tick, layout, paint) after every `perFrame` deltas; the floor is the same reply
// rendered once in the same screen, measured in the same run. A sample is one stretch of the
// main thread: a delta, with the frame it ends.
void BM_StreamedReply(benchmark::State& state) {
    const Console::Sink previous = Console::setSink([](const QString&) {});
    const auto shape = Shape(state.range(0));
    const int perFrame = int(state.range(1));
    const QStringList deltas = streamedShape(shape);
    std::vector<QString> frames;
    for (qsizetype i = 0; i < deltas.size(); ++i)
        frames.push_back(frame(deltas.at(i), int(i)));
    state.SetLabel(QStringLiteral("%1, %2 deltas, %3 per frame")
                       .arg(QLatin1String(shapeName(shape)))
                       .arg(deltas.size())
                       .arg(perFrame)
                       .toStdString());

    double floorMs = 0;
    double floorPaintMs = 0;
    double totalMs = 0;
    double paintMs = 0;
    std::vector<double> samples;
    for (auto _ : state) {
        state.PauseTiming();
        // The floor: the whole reply as one delta, rendered once; the least of three, as the
        // first pays for warming caches.
        floorMs = 1e9;
        for (int attempt = 0; attempt < 3; ++attempt) {
            StreamScreen once;
            if (!once.open()) {
                state.SkipWithError("the run did not start");
                break;
            }
            ThreadClock timer;
            timer.start();
            ChatServiceProbe::feed(*once.bench.service, frames.back());
            // Rendered now, not in its first paint, so that the two shares compare.
            if (MarkdownView* view = once.view())
                view->blockCount();
            qint64 painted = once.frame();
            painted += once.frame();
            if (double(timer.nsecsElapsed()) / 1e6 < floorMs) {
                floorMs = double(timer.nsecsElapsed()) / 1e6;
                floorPaintMs = double(painted) / 1e6;
            }
            if (!once.view() || once.view()->toPlainText().isEmpty())
                state.SkipWithError("the reply was not rendered once");
            once.finish(deltas.constLast(), int(deltas.size()));
        }
        StreamScreen streamed;
        if (!streamed.open()) {
            state.SkipWithError("the run did not start");
            break;
        }
        state.ResumeTiming();
        ThreadClock total;
        total.start();
        qint64 painted = 0;
        for (size_t i = 0; i < frames.size(); ++i) {
            ThreadClock timer;
            timer.start();
            ChatServiceProbe::feed(*streamed.bench.service, frames[i]);
            if ((i + 1) % size_t(perFrame) == 0 || i + 1 == frames.size())
                painted += streamed.frame();
            samples.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        painted += streamed.frame();
        totalMs = double(total.nsecsElapsed()) / 1e6;
        paintMs = double(painted) / 1e6;
        state.PauseTiming();
        MarkdownView* view = streamed.view();
        if (!view || view->markdown() != cleanChatMarkdown(deltas.constLast()))
            state.SkipWithError("the streamed reply does not end as its text");
        else if (view->isPlainBlock(view->blockCount() - 1))
            state.SkipWithError("the reply fell back to plain text");
        streamed.finish(deltas.constLast(), int(deltas.size()));
        state.ResumeTiming();
    }
    // All of the main thread's time, and the same without painting (what the reply's text costs
    // to take in: chat state, screen, Markdown, layout).
    state.counters["floor_ms"] = floorMs;
    state.counters["total_ms"] = totalMs;
    state.counters["ratio"] = floorMs > 0 ? totalMs / floorMs : 0;
    state.counters["floor_nopaint_ms"] = floorMs - floorPaintMs;
    state.counters["nopaint_ms"] = totalMs - paintMs;
    state.counters["ratio_nopaint"] = floorMs > floorPaintMs ? (totalMs - paintMs) / (floorMs - floorPaintMs) : 0;
    state.counters["frames"] = double((frames.size() + size_t(perFrame) - 1) / size_t(perFrame));
    state.counters["p99_ms"] = percentile(samples, 0.99);
    state.counters["max_ms"] = percentile(samples, 1.0);
    Console::setSink(previous);
}

long peakResidentKb() {
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

using ChatBench::Bomb;
using ChatBench::bombText;
using enum ChatBench::Bomb;

// A hostile reply arriving at once: the longest the main thread went without serving a 5 ms
// probe timer, from the frame's arrival until the reply is shown and scrolled to, and the
// process's peak memory.
void BM_MarkdownBomb(benchmark::State& state) {
    const Console::Sink previous = Console::setSink([](const QString&) {});
    const auto bomb = Bomb(state.range(0));
    const QString text = bombText(bomb);
    const QString final = frame(text, 0, "final");
    state.SetLabel(bomb == bigTable ? "1 MB table" : bomb == manyLinks ? "100,000 links" : "one 2 MB line");
    double longestGapMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ScreenBench bench;
        auto* screen = new ChatScreen(bench.scope, instance(), ChatScreenTiming{});
        bench.stack->push(screen);
        QApplication::processEvents();
        auto run = bench.chat().sendMessage(QStringLiteral("something huge"), instance());
        if (!bench.gateway.waitForRequests(QStringLiteral("chat.send"))) {
            state.SkipWithError("the run did not start");
            break;
        }
        QApplication::processEvents();
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        qint64 longest = 0;
        QTimer probe;
        probe.setInterval(5);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            longest = std::max(longest, clock.nsecsElapsed() - last);
            last = clock.nsecsElapsed();
        });
        probe.start();
        last = clock.nsecsElapsed();
        ChatServiceProbe::feed(*bench.service, final);
        // The reply shown, the list scrolled to its end, and the next second of the event loop.
        QEventLoop loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
        probe.stop();
        longestGapMs = std::max(longestGapMs, double(longest) / 1e6);
        state.PauseTiming();
        MarkdownView* view = screen->bubbles().isEmpty() ? nullptr : screen->bubbles().last()->markdown();
        if (!view || view->isPending() || view->blockCount() == 0)
            state.SkipWithError("the reply was not shown");
        TaskWait::waitFor(std::move(run));
        state.ResumeTiming();
    }
    state.counters["longest_gap_ms"] = longestGapMs;
    state.counters["peak_rss_mb"] = double(peakResidentKb()) / 1024.0;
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

BENCHMARK(BM_StreamedReply)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->ArgsProduct({{paragraph, table, code, mixed}, {1, 4}});
BENCHMARK(BM_MarkdownBomb)->Unit(benchmark::kMillisecond)->Iterations(1)->DenseRange(bigTable, longLine);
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
