// Hostile sizes from a gateway: one 10 MB delta, one frame over the socket's cap, four pictures
// of 8000 x 5000 in one reply. Each case reports the longest main-thread gap that a 2 ms probe
// timer saw while the chat handled it (gap_ms) and the process's peak resident memory so far
// (peak_rss_mb: run one case per process, with --benchmark_filter, for its own peak). The
// floors are plain Qt doing the same work on the main thread in the same run.
#include <algorithm>
#include <memory>

#include <sys/resource.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include "core/console.h"
#include "core/json.h"
#include "core/theme/app_theme.h"
#include "core/ui/page_stack.h"
#include "platform/platform_services.h"
#include "platform/preferences.h"
#include "providers/chat_provider.h"
#include "screens/chat/chat_bubble.h"
#include "screens/chat/chat_image_view.h"
#include "screens/chat/chat_screen.h"
#include "support/fake_gateway.h"
#include "support/memory_secure_store.h"
#include "support/task_wait.h"

namespace {

const QString kKey = QStringLiteral("agent:main:main");

double peakRssMb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// The longest time between two turns of the event loop while it runs.
class GapProbe {
public:
    GapProbe() {
        m_timer.setInterval(2);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    double longestMs() const { return double(std::max(m_longest, m_clock.nsecsElapsed() - m_last)) / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

Json chatPayload(const QString& state, const Json& message) {
    return Json::object({{"runId", "run-1"},
                         {"sessionKey", JsonUtil::str(kKey)},
                         {"state", JsonUtil::str(state)},
                         {"message", message}});
}

QString eventFrame(const Json& payload) {
    return JsonUtil::dump(Json::object({{"type", "event"}, {"event", "chat"}, {"payload", payload}}));
}

Json textMessage(const std::string& text) {
    return Json::object(
        {{"role", "assistant"}, {"content", Json::array({Json::object({{"type", "text"}, {"text", text}})})}});
}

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

Claw instance() {
    return Claw::fromJson(Json::object({{"id", "claw-b"}, {"name", "Bench"}, {"ip", "203.0.113.1"}}));
}

// The chat state over a fake gateway; with a window, the chat screen shows it.
struct BoundsBench {
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.ini"))};
    MemorySecureStore secure;
    RootScope scope{PlatformServices{nullptr, nullptr, &secure, nullptr, &prefs, nullptr, nullptr}};
    DeviceIdentityService identities{secure};
    // On a thread of its own: what the gateway spends writing frames is not the chat's time.
    QThread gatewayThread;
    FakeGateway& gateway = *new FakeGateway;
    std::unique_ptr<QWidget> window;
    ChatScreen* screen = nullptr;

    ~BoundsBench() {
        window.reset();
        QMetaObject::invokeMethod(&gateway, [this] {
            delete &gateway;
            gatewayThread.quit();
        });
        gatewayThread.wait();
    }

    explicit BoundsBench(bool withScreen) {
        gateway.moveToThread(&gatewayThread);
        gatewayThread.start();
        scope.overrideProvider(chatProvider, [this](RootScope& s, const QString& id) {
            return makeContainer<ChatNotifier>(id, s, [this](const QString&, const std::optional<QString>& token) {
                ChatServiceOptions options;
                options.runTimeout = std::chrono::minutes(10);
                options.chatSendTimeout = std::chrono::minutes(10);
                return std::make_shared<ChatService>(
                    gateway.url(), token, [this] { return identities.getOrCreate(); }, options);
            });
        });
        if (withScreen) {
            window = std::make_unique<QWidget>();
            auto* layout = new QVBoxLayout(window.get());
            layout->setContentsMargins(0, 0, 0, 0);
            auto* stack = new PageStack(new QWidget);
            layout->addWidget(stack);
            window->resize(480, 800);
            window->show();
            screen = new ChatScreen(scope, instance(), ChatScreenTiming{});
            stack->push(screen);
        }
        // Connected and with a session before anything is measured.
        gateway.chatScript = [](FakeGateway& g, const Json&) {
            g.sendChatEvent(chatPayload(QStringLiteral("final"), textMessage("ready")));
        };
        TaskWait::waitFor(chat().sendMessage(QStringLiteral("warm up"), instance()));
    }
    ChatNotifier& chat() { return scope.read(chatProvider, QStringLiteral("claw-b")); }
};

void report(benchmark::State& state, const GapProbe& probe) {
    state.counters["gap_ms"] = probe.longestMs();
    state.counters["peak_rss_mb"] = peakRssMb();
}

// One delta that carries 10 MB of text: from the socket to the chat state.
void BM_TenMegabyteDelta(benchmark::State& state) {
    const Console::Sink previous = Console::setSink([](const QString&) {});
    BoundsBench bench(false);
    // Written out before: the gateway's own work is not the chat's.
    const QString delta = eventFrame(chatPayload(QStringLiteral("delta"), textMessage(prose(10 * 1024 * 1024))));
    const QString final = eventFrame(chatPayload(QStringLiteral("final"), Json()));
    double gap = 0;
    for (auto _ : state) {
        bench.gateway.chatScript = [&delta, &final](FakeGateway& g, const Json&) {
            g.sendText(delta);
            g.sendText(final);
        };
        GapProbe probe;
        TaskWait::waitFor(bench.chat().sendMessage(QStringLiteral("a long one"), instance()));
        gap = std::max(gap, probe.longestMs());
    }
    if (bench.chat().state().messages.last().content.size() < 10 * 1024 * 1024)
        state.SkipWithError("the reply did not arrive");
    state.counters["gap_ms"] = gap;
    state.counters["peak_rss_mb"] = peakRssMb();
    Console::setSink(previous);
}

// The floor: plain Qt and the JSON parser taking the same frame on the main thread.
void BM_TenMegabyteDeltaFloor(benchmark::State& state) {
    const QString frame = JsonUtil::dump(Json::object(
        {{"type", "event"},
         {"event", "chat"},
         {"payload", chatPayload(QStringLiteral("delta"), textMessage(prose(10 * 1024 * 1024)))}}));
    for (auto _ : state) {
        const std::optional<Json> parsed = JsonUtil::parse(frame.toUtf8());
        benchmark::DoNotOptimize(parsed->size());
    }
}

// One frame over the cap: the run fails with its error row and memory stays where it was.
void BM_FrameOverTheCap(benchmark::State& state) {
    const Console::Sink previous = Console::setSink([](const QString&) {});
    double gap = 0;
    for (auto _ : state) {
        state.PauseTiming();
        BoundsBench bench(false);
        // Built once per run on the gateway's side: 40 MB, over the 32 MB the socket takes.
        const QString frame = QStringLiteral("{\"type\":\"event\",\"event\":\"chat\",\"payload\":{\"text\":\"") +
                              QString(40 * 1024 * 1024, QLatin1Char('z')) + QStringLiteral("\"}}");
        bench.gateway.chatScript = [&frame](FakeGateway& g, const Json&) { g.sendText(frame); };
        state.ResumeTiming();
        GapProbe probe;
        TaskWait::waitFor(bench.chat().sendMessage(QStringLiteral("a huge one"), instance()));
        gap = std::max(gap, probe.longestMs());
        if (!bench.chat().state().messages.last().isError)
            state.SkipWithError("the run did not fail");
    }
    state.counters["gap_ms"] = gap;
    state.counters["peak_rss_mb"] = peakRssMb();
    Console::setSink(previous);
}

// Four pictures of 8000 x 5000 in one reply, on the chat screen, until each is shown or held
// back by the budget.
void BM_FourPosters(benchmark::State& state) {
    const Console::Sink previous = Console::setSink([](const QString&) {});
    const QString data = QString::fromLatin1(posterPng(8000, 5000).toBase64());
    state.counters["png_kb"] = double(data.size()) * 3 / 4 / 1024;
    BoundsBench bench(true);
    double gap = 0;
    for (auto _ : state) {
        Json content = Json::array();
        for (int i = 0; i < 4; ++i)
            content.push_back(
                Json::object({{"type", "image"}, {"source", Json::object({{"data", JsonUtil::str(data)}})}}));
        bench.gateway.chatScript = [content](FakeGateway& g, const Json&) {
            g.sendChatEvent(chatPayload(QStringLiteral("final"), Json::object({{"content", content}})));
        };
        GapProbe probe;
        TaskWait::waitFor(bench.chat().sendMessage(QStringLiteral("four posters"), instance()));
        auto settled = [&bench] {
            const QList<ChatBubble*> bubbles = bench.screen->bubbles();
            if (bubbles.isEmpty() || bubbles.last()->images().size() != 4)
                return false;
            const QList<ChatImageView*> views = bubbles.last()->images();
            return std::all_of(views.begin(), views.end(), [](ChatImageView* v) {
                return v->state() == ChatImageView::State::shown || v->isPlaceholder();
            });
        };
        QElapsedTimer wait;
        wait.start();
        while (!settled() && wait.elapsed() < 60000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        gap = std::max(gap, probe.longestMs());
        if (!settled())
            state.SkipWithError("the pictures did not settle");
    }
    state.counters["gap_ms"] = gap;
    state.counters["peak_rss_mb"] = peakRssMb();
    Console::setSink(previous);
}

// The floor: plain Qt decoding one of those pictures on the main thread.
void BM_PosterDecodeFloor(benchmark::State& state) {
    const QByteArray png = posterPng(8000, 5000);
    for (auto _ : state) {
        QByteArray data = png;
        QBuffer buffer(&data);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "PNG");
        reader.setAllocationLimit(256); // Qt's default of 128 MB refuses 8000 x 5000
        const QImage image = reader.read();
        if (image.width() != 8000)
            state.SkipWithError("the picture did not decode");
        benchmark::DoNotOptimize(image.width());
    }
}

} // namespace

BENCHMARK(BM_TenMegabyteDelta)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TenMegabyteDeltaFloor)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FrameOverTheCap)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_FourPosters)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PosterDecodeFloor)->Unit(benchmark::kMillisecond)->Iterations(2);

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
