// The chat screen: replies of four shapes streamed from a gateway's socket through the chat state,
// the screen and the Markdown view, on frames given by hand or on the screen's own frame clock,
// against the same reply rendered once; and opening the screen on a conversation of 500 messages,
// to its first paint, with the memory each message costs. The hostile replies are
// bench_chat_bounds's.
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>
#include <valgrind/valgrind.h>

#include "chat_bench.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"
#include "core/ui/page_stack.h"
#include "providers/chat_provider.h"
#include "screens/chat/chat_bubble.h"
#include "screens/chat/chat_screen.h"
#include "screens/chat/chat_markdown.h"
#include "support/fake_gateway.h"
#include "support/manual_ticker.h"
#include "support/task_wait.h"
#include "widgets/markdown/markdown_document.h"
#include "widgets/markdown/markdown_view.h"

namespace {

using namespace ChatBench;

constexpr int kDeltas = 2000;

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
    return eventFrame(chatPayload(QString::fromLatin1(state),
                                  Json::object({{"role", "assistant"}, {"content", JsonUtil::str(text)}}), seq));
}

long residentKb() {
    QFile file(QStringLiteral("/proc/self/statm"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = file.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLong() * 4 : 0;
}

// The chat screen's window over a chat state whose frames come from a fake gateway on a thread of
// its own, through the chat's socket, as in the application.
struct ScreenBench {
    Scope storage;
    GatewayThread gateway;
    QWidget window;
    PageStack* stack;

    ScreenBench() {
        storage.useGateway(gateway.url());
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        stack = new PageStack(new QWidget);
        layout->addWidget(stack);
        window.resize(480, 800);
        window.show();
    }
    // Looked up once: the wait for each delta asks it, and that is not the chat's time.
    ChatNotifier& chat() {
        if (!m_chat)
            m_chat = &storage.chat();
        return *m_chat;
    }
    // Runs the event loop until done() holds, for ten seconds (or the limit) at most. It sleeps
    // between events: processEvents with a time limit polls without waiting, and the main
    // thread's clock would count that spin while the gateway's thread sends.
    static bool waitUntil(const std::function<bool()>& done, int limitMs = 10000) {
        QTimer deadline;
        deadline.setSingleShot(true);
        deadline.start(limitMs);
        while (!done()) {
            if (!deadline.isActive())
                return false;
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        return true;
    }
    // Starts a run whose "chat.send" the gateway has answered; its frames are then the caller's.
    std::optional<QCoro::Task<void>> startRun(const QString& text) {
        auto started = std::make_shared<std::atomic_bool>(false);
        gateway.gateway.chatScript = [started](FakeGateway&, const Json&) { *started = true; };
        auto run = chat().sendMessage(text, instance());
        if (!waitUntil([&] { return started->load(); }))
            return std::nullopt;
        QApplication::processEvents();
        return run;
    }
    // The reply's text, once the chat state holds it.
    bool waitForReply(qsizetype size) {
        return waitUntil([this, size] {
            const QList<ChatMessage>& messages = chat().state().messages;
            return !messages.isEmpty() && messages.last().content.size() == size;
        });
    }

private:
    ChatNotifier* m_chat = nullptr;
};

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// Under callgrind (--collect-atstart=no --separate-threads=yes), the main thread's instructions
// while it lives, dumped under its name: a phase cut short by an error still ends its count.
class CountedPhase final {
public:
    explicit CountedPhase(const char* name)
        : m_name(name) {
        CALLGRIND_TOGGLE_COLLECT;
    }
    ~CountedPhase() {
        CALLGRIND_TOGGLE_COLLECT;
        CALLGRIND_DUMP_STATS_AT(m_name);
    }
    CountedPhase(const CountedPhase&) = delete;
    CountedPhase& operator=(const CountedPhase&) = delete;

private:
    const char* m_name;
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

// The chat screen in a window, a run started, its reply rendering on frame ticks the benchmark gives
// or, without manualFrames, on the screen's and the views' own frame timers.
struct StreamScreen {
    bool manualFrames = true; // set before open()
    ScreenBench bench;
    ManualTickers ticks;
    ChatScreen* screen = nullptr;
    std::optional<QCoro::Task<void>> run;

    bool open() {
        // Deltas a frame apart each reach the chat as they come, further apart than the socket's
        // hand-over gap; here they come back to back, and would each wait out the gap instead.
        if (manualFrames)
            bench.storage.frameHandOffGap = std::chrono::milliseconds(0);
        screen = new ChatScreen(bench.storage.scope, instance(),
                                ChatScreenTiming{std::chrono::milliseconds(100), std::chrono::milliseconds(300),
                                                 manualFrames ? ticks.factory() : TickerFactory{}});
        bench.stack->push(screen);
        QApplication::processEvents();
        run = bench.startRun(QStringLiteral("write a long answer"));
        return run.has_value();
    }
    // The gateway sends one delta; back once the chat state holds its text.
    bool deliver(const QString& wire, qsizetype replySize) {
        bench.gateway.send(wire);
        return bench.waitForReply(replySize);
    }
    // With frames on their own clock: back once the reply's view has rendered its last text.
    bool rendered() {
        return manualFrames || ScreenBench::waitUntil([this] {
                   MarkdownView* markdown = view();
                   return markdown && !markdown->isPending();
               });
    }
    // One displayed frame: the frame tick (given here, or come already: see rendered()) and the
    // layout it asks for, then the paint (and the scroll that follows the reply); gives the
    // paint's share in nanoseconds.
    qint64 frame() {
        if (manualFrames)
            ticks.fireAll();
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        ThreadClock paint;
        paint.start();
        QApplication::processEvents();
        return paint.nsecsElapsed();
    }
    // The gateway ends the run with the whole text; back once the run is over.
    void finish(const QString& text, int seq) {
        bench.gateway.send(::frame(text, seq, "final"));
        TaskWait::waitFor(std::move(*run));
        run.reset();
    }
    MarkdownView* view() const {
        const QList<ChatBubble*> bubbles = screen->bubbles();
        return bubbles.isEmpty() ? nullptr : bubbles.last()->markdown();
    }
};

// Plain Qt's floor under any view of a streamed reply: a widget, in a window of the same size,
// handed each delta's text as the socket's thread hands it over, that paints only the text that
// is new, on a line of its own, with QPainter in the body font. No Markdown, no wrapping, nothing
// drawn twice: what one frame of streamed text costs at the least.
class PlainStreamView final : public QWidget {
public:
    PlainStreamView() {
        setFont(MarkdownDocument::bodyFont());
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    void take(const QString& text) {
        const qsizetype common = text.startsWith(m_text) ? m_text.size() : 0;
        m_fresh += QStringView(text).mid(common);
        m_text = text;
        update(QRect(0, m_y, width(), fontMetrics().height()));
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.fillRect(event->rect(), AppColors::background());
        if (m_fresh.isEmpty())
            return;
        painter.setPen(AppColors::textPrimary());
        painter.drawText(QPointF(8, m_y + fontMetrics().ascent()), m_fresh);
        m_fresh.clear();
        const int line = fontMetrics().height();
        m_y = m_y + 2 * line < height() ? m_y + line : 0;
    }

private:
    QString m_text;
    QString m_fresh;
    int m_y = 0;
};

struct PlainStream {
    QWidget window;
    PlainStreamView* view = new PlainStreamView;

    PlainStream() {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        window.resize(480, 800);
        window.show();
        QApplication::processEvents();
    }
    void deliver(const QString& text) {
        QMetaObject::invokeMethod(view, [this, text] { view->take(text); }, Qt::QueuedConnection);
        QApplication::sendPostedEvents(view, QEvent::MetaCall);
    }
    void frame() {
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QApplication::processEvents();
    }
};

// Total main-thread (CPU) time to stream a reply through the socket, the chat state, the screen
// and the view, and the run's end; the floor is the same reply arriving finished, in one message,
// and rendered once in the same screen, measured in the same run. With `perFrame` 1 or 4, each
// delta arrives before the next is sent and a frame (tick, layout, paint) follows every
// `perFrame` of them; a sample is one stretch of the main thread: a delta, with the frame it
// ends. With 0, the deltas come as fast as the gateway writes them and the screen renders on its
// own frame timers, as in the application; the frames are the view's renders, and a sample is a
// stretch between two turns of a probe timer. The socket's thread reads and parses the frames, as
// it does in the application; its time is not counted. The figures are those of the median of
// five rounds (ratio_min and ratio_max are the others' bounds); p99_ms and max_ms are over all.
void BM_StreamedReply(benchmark::State& state) {
    const QuietConsole quiet;
    const auto shape = Shape(state.range(0));
    const int perFrame = int(state.range(1));
    const bool asTheyCome = perFrame == 0;
    const QStringList deltas = streamedShape(shape);
    std::vector<QString> frames;
    for (qsizetype i = 0; i < deltas.size(); ++i)
        frames.push_back(frame(deltas.at(i), int(i)));
    const QString shown = cleanChatMarkdown(deltas.constLast());
    // Whether delta i ends a frame given by hand.
    const auto endsFrame = [&](qsizetype i) {
        return i + 1 == deltas.size() || (!asTheyCome && (i + 1) % perFrame == 0);
    };
    state.SetLabel(QStringLiteral("%1, %2 deltas, %3")
                       .arg(QLatin1String(shapeName(shape)))
                       .arg(deltas.size())
                       .arg(asTheyCome ? QStringLiteral("as they come") : QStringLiteral("%1 per frame").arg(perFrame))
                       .toStdString());

    // One round: the floor, the stream and plain Qt, in this order.
    struct Round {
        double floorMs = 1e9;
        double floorPaintMs = 0;
        double totalMs = 0;
        double paintMs = 0;
        double plainMs = 0;
        int renders = 0;
        std::vector<double> samples;
        double ratio() const { return floorMs > 0 ? totalMs / floorMs : 0; }
    };
    const auto runRound = [&](Round& round) -> const char* {
        // The floor: the whole reply as one delta, rendered once; the least of three, as the
        // first pays for warming caches.
        for (int attempt = 0; attempt < 3; ++attempt) {
            StreamScreen once;
            if (!once.open())
                return "the run did not start";
            // Under callgrind the last floor, the stream and plain Qt are counted apart.
            std::optional<CountedPhase> counted;
            if (attempt == 2)
                counted.emplace("floor");
            ThreadClock timer;
            timer.start();
            // The reply as a finished one, the way a conversation shows it again.
            once.finish(deltas.constLast(), 0);
            if (!once.view() || once.view()->markdown() != cleanChatMarkdown(deltas.constLast()))
                return "the reply did not arrive";
            // Rendered now, not in its first paint, so that the two shares compare.
            if (MarkdownView* view = once.view())
                view->blockCount();
            qint64 painted = once.frame();
            painted += once.frame();
            counted.reset();
            if (double(timer.nsecsElapsed()) / 1e6 < round.floorMs) {
                round.floorMs = double(timer.nsecsElapsed()) / 1e6;
                round.floorPaintMs = double(painted) / 1e6;
            }
            if (!once.view() || once.view()->toPlainText().isEmpty())
                return "the reply was not rendered once";
        }
        StreamScreen streamed;
        streamed.manualFrames = !asTheyCome;
        if (!streamed.open())
            return "the run did not start";
        std::optional<CountedPhase> counted(std::in_place, "streamed");
        ThreadClock total;
        total.start();
        qint64 painted = 0;
        if (asTheyCome) {
            // The main thread's stretches of work: with frames on their own clock there is no
            // delta's stretch to time on its own.
            TurnProbe<ThreadClock> probe;
            for (const QString& wire : frames)
                streamed.bench.gateway.send(wire);
            const auto shownWhole = [&] {
                const QList<ChatMessage>& messages = streamed.bench.chat().state().messages;
                if (messages.isEmpty() || messages.last().content != deltas.constLast())
                    return false;
                MarkdownView* view = streamed.view();
                return view && !view->isPending() && view->markdown() == shown;
            };
            // A burst of 2,000 deltas takes its time under callgrind.
            if (!ScreenBench::waitUntil(shownWhole, 60000))
                return "the streamed reply was not shown";
            round.renders = streamed.view()->renderCount();
            streamed.finish(deltas.constLast(), int(deltas.size()));
            if (!streamed.rendered())
                return "the finished reply was not rendered";
            painted += streamed.frame();
            round.samples = probe.stop();
        } else {
            for (size_t i = 0; i < frames.size(); ++i) {
                ThreadClock timer;
                timer.start();
                if (!streamed.deliver(frames[i], deltas.at(qsizetype(i)).size()))
                    return "a delta did not arrive";
                if (endsFrame(qsizetype(i)))
                    painted += streamed.frame();
                round.samples.push_back(double(timer.nsecsElapsed()) / 1e6);
            }
            // The end of the run counts too: a finished reply may lay a long line out again whole.
            ThreadClock timer;
            timer.start();
            streamed.finish(deltas.constLast(), int(deltas.size()));
            painted += streamed.frame();
            round.samples.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        counted.reset();
        round.totalMs = double(total.nsecsElapsed()) / 1e6;
        round.paintMs = double(painted) / 1e6;
        {
            PlainStream plain;
            std::optional<CountedPhase> countedPlain(std::in_place, "plain");
            ThreadClock clock;
            clock.start();
            for (qsizetype i = 0; i < deltas.size(); ++i) {
                plain.deliver(deltas.at(i));
                if (endsFrame(i))
                    plain.frame();
            }
            plain.frame();
            countedPlain.reset();
            round.plainMs = double(clock.nsecsElapsed()) / 1e6;
        }
        MarkdownView* view = streamed.view();
        if (!view || view->markdown() != shown)
            return "the streamed reply does not end as its text";
        if (view->isPlainBlock(view->blockCount() - 1))
            return "the reply fell back to plain text";
        return nullptr;
    };

    // The figures of the round whose ratio is the median: natively one round's floor alone moves
    // by up to half from run to run. Under callgrind one round, whose count repeats itself.
    const int roundCount = RUNNING_ON_VALGRIND ? 1 : 5;
    std::vector<Round> rounds;
    for (auto _ : state) {
        rounds.clear();
        for (int i = 0; i < roundCount; ++i) {
            Round round;
            if (const char* error = runRound(round)) {
                state.SkipWithError(error);
                break;
            }
            rounds.push_back(std::move(round));
        }
    }
    if (rounds.size() < size_t(roundCount))
        return;
    std::sort(rounds.begin(), rounds.end(), [](const Round& a, const Round& b) { return a.ratio() < b.ratio(); });
    const Round& median = rounds.at(rounds.size() / 2);
    std::vector<double> samples;
    for (const Round& round : rounds)
        samples.insert(samples.end(), round.samples.begin(), round.samples.end());
    const double floorMs = median.floorMs;
    const double floorPaintMs = median.floorPaintMs;
    const double totalMs = median.totalMs;
    const double paintMs = median.paintMs;
    const double plainMs = median.plainMs;
    // All of the main thread's time, and the same without the frames' paint (what the reply's
    // text costs to take in: chat state, screen, Markdown, layout).
    state.counters["floor_ms"] = floorMs;
    state.counters["total_ms"] = totalMs;
    state.counters["ratio"] = median.ratio();
    state.counters["ratio_min"] = rounds.front().ratio();
    state.counters["ratio_max"] = rounds.back().ratio();
    state.counters["floor_nopaint_ms"] = floorMs - floorPaintMs;
    // Paints on the screen's own clock are not told apart from the rest.
    if (!asTheyCome) {
        state.counters["nopaint_ms"] = totalMs - paintMs;
        state.counters["ratio_nopaint"] =
            floorMs > floorPaintMs ? (totalMs - paintMs) / (floorMs - floorPaintMs) : 0;
    }
    // Plain Qt painting only each frame's new text, over the same floor: the least a stream of
    // these frames can cost.
    state.counters["plain_ms"] = plainMs;
    state.counters["plain_ratio"] = floorMs > 0 ? plainMs / floorMs : 0;
    state.counters["frames"] =
        asTheyCome ? double(median.renders) : double((frames.size() + size_t(perFrame) - 1) / size_t(perFrame));
    // Over every round's stretches.
    state.counters["p99_ms"] = percentile(samples, 0.99);
    state.counters["max_ms"] = percentile(samples, 1.0);
}

void BM_OpenConversationOf500(benchmark::State& state) {
    const QuietConsole quiet;
    ScreenBench bench;
    // 250 exchanges: 500 messages, replies of a few Markdown blocks each.
    const QString replyText = QStringLiteral("### Answer\n\nA line with **bold** and `code`.\n\n- one\n- two\n\n"
                                             "```\nint x = 1;\n```\n");
    for (int i = 0; i < 250; ++i) {
        const QString final = frame(replyText + QString::number(i), 0, "final");
        bench.gateway.gateway.chatScript = [final](FakeGateway& g, const Json&) { g.sendText(final); };
        TaskWait::waitFor(bench.chat().sendMessage(QStringLiteral("question %1").arg(i), instance()));
    }
    if (bench.chat().state().messages.size() != 500) {
        state.SkipWithError("the conversation is not 500 messages");
        return;
    }
    double perMessageKb = 0;
    for (auto _ : state) {
        const long before = residentKb();
        auto* screen = new ChatScreen(bench.storage.scope, instance(), ChatScreenTiming{});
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
}

} // namespace

BENCHMARK(BM_StreamedReply)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->ArgsProduct({{paragraph, table, code, mixed}, {0, 1, 4}});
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
