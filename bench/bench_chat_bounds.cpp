// Hostile sizes from a gateway, end to end from the gateway's socket: one 10 MB delta, one frame
// over the socket's cap, three Markdown bombs on the chat screen (a 1 MB table, 100,000 links,
// one 2 MB line) and four pictures of 8000 x 5000 in one reply. Each case reports the longest
// main-thread gap that a 2 ms probe timer saw while the chat handled it (gap_ms), the peak
// resident memory of the process while the case ran (peak_rss_mb; the mark is reset at the
// start of each case, after freed memory went back to the system), and its floor from the same
// run: how long plain Qt takes the main thread to take the same message off the wire (UTF-8 and
// JSON) and, for the pictures, to decode them (floor_ms), with gap_ms / floor_ms as gap_ratio.
#include <algorithm>
#include <functional>
#include <memory>

#include <malloc.h>
#include <sys/resource.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include "chat_bench.h"
#include "core/theme/app_theme.h"
#include "core/ui/page_stack.h"
#include "screens/chat/chat_bubble.h"
#include "screens/chat/chat_image_view.h"
#include "screens/chat/chat_screen.h"
#include "support/fake_gateway.h"
#include "support/task_wait.h"
#include "widgets/markdown/markdown_view.h"

namespace {

using namespace ChatBench;

// The peak resident memory from its construction on: the kernel's high-water mark, reset then
// (without that, one case's peak would carry over to every case after it).
class PeakMemory final {
public:
    PeakMemory() {
        malloc_trim(0);
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        m_reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    }
    double mb() const {
        if (m_reset) {
            QFile status(QStringLiteral("/proc/self/status"));
            if (status.open(QIODevice::ReadOnly)) {
                for (const QByteArray& line : status.readAll().split('\n')) {
                    if (line.startsWith("VmHWM:"))
                        return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
                }
            }
        }
        // The process's peak so far.
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return double(usage.ru_maxrss) / 1024.0;
    }

private:
    bool m_reset = false;
};

// Ordinary prose with spaces and line breaks, bytes long.
std::string prose(size_t bytes) {
    std::string text;
    text.reserve(bytes);
    for (size_t c = 0; text.size() < bytes; ++c)
        text += (c % 80 == 79) ? '\n' : (c % 7 == 6) ? ' ' : char('a' + c % 26);
    return text;
}

// A PNG that decodes to width x height: about 155 KB for 8000 x 5000.
QByteArray posterPng(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(30, 90, 120));
    for (int y = 0; y < height; y += 50)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(200, 60, 60));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Milliseconds of the main thread that plain Qt takes to decode a frame as it came off the wire.
double decodeFloorMs(const QByteArray& wire) {
    QElapsedTimer clock;
    clock.start();
    const QString text = QString::fromUtf8(wire);
    const std::optional<Json> parsed = JsonUtil::parse(text.toUtf8());
    benchmark::DoNotOptimize(parsed->size());
    return double(clock.nsecsElapsed()) / 1e6;
}

// peakMb: taken before the floor ran, which needs memory of its own.
void report(benchmark::State& state, double gapMs, double peakMb, double floorMs) {
    state.counters["gap_ms"] = gapMs;
    state.counters["peak_rss_mb"] = peakMb;
    state.counters["floor_ms"] = floorMs;
    state.counters["gap_ratio"] = floorMs > 0 ? gapMs / floorMs : 0;
}

// The chat state over a fake gateway; with a window, the chat screen shows it.
struct BoundsBench {
    Scope storage;
    GatewayThread gatewayThread;
    FakeGateway& gateway = gatewayThread.gateway;
    std::unique_ptr<QWidget> window;
    ChatScreen* screen = nullptr;

    ~BoundsBench() { window.reset(); }

    explicit BoundsBench(bool withScreen) {
        storage.useGateway(gateway.url());
        if (withScreen) {
            window = std::make_unique<QWidget>();
            auto* layout = new QVBoxLayout(window.get());
            layout->setContentsMargins(0, 0, 0, 0);
            auto* stack = new PageStack(new QWidget);
            layout->addWidget(stack);
            window->resize(480, 800);
            window->show();
            screen = new ChatScreen(storage.scope, instance(), ChatScreenTiming{});
            stack->push(screen);
        }
        // Connected and with a session before anything is measured.
        gateway.chatScript = [](FakeGateway& g, const Json&) {
            g.sendChatEvent(chatPayload(QStringLiteral("final"), textMessage("ready")));
        };
        TaskWait::waitFor(chat().sendMessage(QStringLiteral("warm up"), instance()));
    }
    ChatNotifier& chat() { return storage.chat(); }
    // The gateway sends these frames after the next "chat.send"; gives the longest gap until that
    // run has ended and done() holds (or a minute has passed).
    double gapOfRun(const QStringList& frames, const std::function<bool()>& done = {}) {
        gateway.chatScript = [frames](FakeGateway& g, const Json&) {
            for (const QString& frame : frames)
                g.sendText(frame);
        };
        TurnProbe<QElapsedTimer> probe;
        TaskWait::waitFor(chat().sendMessage(QStringLiteral("something huge"), instance()));
        QElapsedTimer wait;
        wait.start();
        while (done && !done() && wait.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        return probe.longestMs();
    }
};

// One delta that carries 10 MB of text: from the socket to the chat state.
void BM_TenMegabyteDelta(benchmark::State& state) {
    const QuietConsole quiet;
    const PeakMemory memory;
    BoundsBench bench(false);
    // Written out before: the gateway's own work is not the chat's.
    const QString delta = eventFrame(chatPayload(QStringLiteral("delta"), textMessage(prose(10 * 1024 * 1024))));
    const QString final = eventFrame(chatPayload(QStringLiteral("final"), Json()));
    double gap = 0;
    for (auto _ : state)
        gap = std::max(gap, bench.gapOfRun({delta, final}));
    if (bench.chat().state().messages.last().content.size() < 10 * 1024 * 1024)
        state.SkipWithError("the reply did not arrive");
    const double peak = memory.mb();
    report(state, gap, peak, decodeFloorMs(delta.toUtf8()));
}

// One frame over the cap: the run fails with its error row and memory stays where it was.
void BM_FrameOverTheCap(benchmark::State& state) {
    const QuietConsole quiet;
    const PeakMemory memory;
    double gap = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BoundsBench bench(false);
        // 40 MB, over the 32 MB the socket takes.
        const QString frame = QStringLiteral("{\"type\":\"event\",\"event\":\"chat\",\"payload\":{\"text\":\"") +
                              QString(40 * 1024 * 1024, QLatin1Char('z')) + QStringLiteral("\"}}");
        state.ResumeTiming();
        gap = std::max(gap, bench.gapOfRun({frame}));
        if (!bench.chat().state().messages.last().isError)
            state.SkipWithError("the run did not fail");
    }
    // Plain Qt would have to take the frame whole before it could refuse it.
    const double peak = memory.mb();
    const QByteArray wire = QByteArray(40 * 1024 * 1024, 'z');
    QElapsedTimer clock;
    clock.start();
    benchmark::DoNotOptimize(QString::fromUtf8(wire).size());
    report(state, gap, peak, double(clock.nsecsElapsed()) / 1e6);
}

using ChatBench::Bomb;
using ChatBench::bombText;
using enum ChatBench::Bomb;

// A Markdown bomb as one final reply, on the chat screen, until it is shown and one more second
// of the event loop has passed (the first screenful and what the view does after it).
void BM_MarkdownBomb(benchmark::State& state) {
    const QuietConsole quiet;
    const PeakMemory memory;
    const auto bomb = Bomb(state.range(0));
    state.SetLabel(bomb == bigTable ? "1 MB table" : bomb == manyLinks ? "100,000 links" : "one 2 MB line");
    const QString text = bombText(bomb);
    const QString final =
        eventFrame(chatPayload(QStringLiteral("final"), Json::object({{"content", JsonUtil::str(text)}})));
    BoundsBench bench(true);
    double gap = 0;
    for (auto _ : state) {
        QElapsedTimer shown;
        gap = std::max(gap, bench.gapOfRun({final}, [&bench, &shown] {
            const QList<ChatBubble*> bubbles = bench.screen->bubbles();
            MarkdownView* view = bubbles.isEmpty() ? nullptr : bubbles.last()->markdown();
            if (!view || view->isPending() || view->blockCount() == 0)
                return false;
            if (!shown.isValid())
                shown.start();
            return shown.elapsed() >= 1000;
        }));
    }
    const QList<ChatBubble*> bubbles = bench.screen->bubbles();
    if (bubbles.isEmpty() || !bubbles.last()->markdown() || bubbles.last()->markdown()->blockCount() == 0)
        state.SkipWithError("the reply was not shown");
    const double peak = memory.mb();
    report(state, gap, peak, decodeFloorMs(final.toUtf8()));
}

// Four pictures of 8000 x 5000 in one reply, on the chat screen, until each is shown or held
// back by the budget.
void BM_FourPosters(benchmark::State& state) {
    const QuietConsole quiet;
    const PeakMemory memory;
    const QByteArray png = posterPng(8000, 5000);
    const QString data = QString::fromLatin1(png.toBase64());
    state.counters["png_kb"] = double(png.size()) / 1024;
    Json content = Json::array();
    for (int i = 0; i < 4; ++i)
        content.push_back(Json::object({{"type", "image"}, {"source", Json::object({{"data", JsonUtil::str(data)}})}}));
    const QString final = eventFrame(chatPayload(QStringLiteral("final"), Json::object({{"content", content}})));
    BoundsBench bench(true);
    auto settled = [&bench] {
        const QList<ChatBubble*> bubbles = bench.screen->bubbles();
        if (bubbles.isEmpty() || bubbles.last()->images().size() != 4)
            return false;
        const QList<ChatImageView*> views = bubbles.last()->images();
        return std::all_of(views.begin(), views.end(), [](ChatImageView* v) {
            return v->state() == ChatImageView::State::shown || v->isPlaceholder();
        });
    };
    double gap = 0;
    for (auto _ : state) {
        gap = std::max(gap, bench.gapOfRun({final}, settled));
        if (!settled())
            state.SkipWithError("the pictures did not settle");
    }
    // Plain Qt decoding the frame and the four pictures on the main thread.
    const double peak = memory.mb();
    double floor = decodeFloorMs(final.toUtf8());
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 4; ++i) {
        QByteArray bytes = QByteArray::fromBase64(data.toLatin1());
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "PNG");
        reader.setAllocationLimit(256); // Qt's default of 128 MB refuses 8000 x 5000
        benchmark::DoNotOptimize(reader.read().width());
    }
    floor += double(clock.nsecsElapsed()) / 1e6;
    report(state, gap, peak, floor);
}

} // namespace

BENCHMARK(BM_TenMegabyteDelta)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FrameOverTheCap)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_MarkdownBomb)->Unit(benchmark::kMillisecond)->Iterations(1)->DenseRange(bigTable, longLine);
BENCHMARK(BM_FourPosters)->Unit(benchmark::kMillisecond)->Iterations(2);

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    AppTheme::apply(app);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
