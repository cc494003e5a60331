#include <chrono>
#include <malloc.h>
#include <memory>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include "core/console.h"
#include "core/state/root_scope.h"
#include "core/theme/app_theme.h"
#include "core/ui/page_stack.h"
#include "platform/platform_services.h"
#include "platform/preferences.h"
#include "providers/claw_provider.h"
#include "providers/cloud_storage_provider.h"
#include "providers/provision_progress_provider.h"
#include "screens/claws/claws_screen.h"
#include "support/fake_backend.h"
#include "support/memory_secure_store.h"
#include "widgets/claw_card.h"

using namespace std::chrono_literals;

namespace {

constexpr int instances = 100;

QByteArray listBody(int count) {
    Json data = Json::array();
    for (int i = 0; i < count; ++i) {
        Json item = Json::object();
        item["id"] = "claw-" + std::to_string(i);
        item["name"] = "Instance " + std::to_string(i);
        item["provider"] = i % 3 ? "hetzner" : "vultr";
        item["status"] = i % 10 == 0 ? "configuring" : i % 2 ? "running" : "stopped";
        item["planId"] = "cx23";
        item["ip"] = "10.0.0." + std::to_string(i % 250);
        item["subdomain"] = "inst-" + std::to_string(i);
        data.push_back(item);
    }
    return JsonUtil::dump(Json{{"data", data}}).toUtf8();
}

// Heap bytes in use.
long heapInUse() {
    return long(mallinfo2().uordblks);
}

// The containers over a loopback backend that lists the instances; the list is loaded before the
// screen is made, so the timings are the screen's own.
struct World {
    QTemporaryDir dir;
    Preferences preferences{dir.filePath(QStringLiteral("prefs.ini"))};
    MemorySecureStore secure;
    FakeBackend backend;
    std::unique_ptr<RootScope> scope;

    explicit World(int count) {
        backend.listen();
        backend.on("GET", QStringLiteral("/claws"), FakeReply::json(listBody(count)));
        PlatformServices platform;
        platform.preferences = &preferences;
        platform.secureStore = &secure;
        scope = std::make_unique<RootScope>(platform);
        const QString baseUrl = backend.baseUrl();
        scope->overrideProvider<SharedApiClient>(sharedApiClientProvider, [baseUrl](RootScope&) {
            return std::make_shared<SharedApiClient>(
                SharedApiClient{makeContainer<ApiClient>(ApiClient::Options{baseUrl})});
        });
        scope->read(multiProvisionProgressProvider).setPollInterval(std::chrono::hours(1));
        ClawNotifier& claws = scope->read(clawNotifierProvider);
        while (!claws.state().hasData())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
};

std::unique_ptr<QWidget> showScreen(RootScope& scope, ClawsScreen** screen) {
    auto window = std::make_unique<QWidget>();
    *screen = new ClawsScreen(scope);
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PageStack(*screen));
    window->resize(900, 800);
    window->show();
    return window;
}

void BM_FirstPaint100(benchmark::State& state) {
    World world(instances);
    long memoryPerCard = 0;
    int round = 0;
    for (auto _ : state) {
        const long before = heapInUse();
        QElapsedTimer timer;
        timer.start();
        ClawsScreen* screen = nullptr;
        std::unique_ptr<QWidget> window = showScreen(*world.scope, &screen);
        QCoreApplication::sendPostedEvents();
        window->grab();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        // The cards below the first screenful follow between frames.
        while (screen->cardCount() < instances)
            QCoreApplication::processEvents();
        // After the first round the shared caches (glyphs, logos, fonts) are warm: what is left is the cards'.
        if (++round > 1)
            memoryPerCard = (heapInUse() - before) / qMax(1, screen->cardCount());
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["bytes_per_card"] = double(memoryPerCard);
}

void BM_OneProgressChange(benchmark::State& state) {
    World world(instances);
    ClawsScreen* screen = nullptr;
    std::unique_ptr<QWidget> window = showScreen(*world.scope, &screen);
    while (screen->cardCount() < instances)
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    window->grab();
    MultiProvisionProgressNotifier& progress = world.scope->read(multiProvisionProgressProvider);
    int step = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        progress.setInitialLogs(QStringLiteral("claw-10"), {LogEntry(QStringLiteral("t"), QStringLiteral("info"),
                                                                     QStringLiteral("step %1").arg(++step))});
        QCoreApplication::sendPostedEvents();
        ClawCard* card = screen->cardFor(QStringLiteral("claw-10"));
        card->repaint();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
}

void BM_ScrollFrame(benchmark::State& state) {
    World world(instances);
    ClawsScreen* screen = nullptr;
    std::unique_ptr<QWidget> window = showScreen(*world.scope, &screen);
    while (screen->cardCount() < instances)
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    window->grab();
    QScrollBar* bar = screen->findChild<QScrollArea*>(QStringLiteral("clawsList"))->verticalScrollBar();
    int direction = 1;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (bar->value() + 40 > bar->maximum() || bar->value() - 40 < bar->minimum())
            direction = bar->value() + 40 > bar->maximum() ? -1 : 1;
        bar->setValue(bar->value() + direction * 40);
        QCoreApplication::sendPostedEvents();
        window->repaint();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
}

} // namespace

BENCHMARK(BM_FirstPaint100)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneProgressChange)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollFrame)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    char platformFlag[] = "-platform";
    char offscreen[] = "offscreen";
    args.push_back(platformFlag);
    args.push_back(offscreen);
    int count = int(args.size());
    QApplication app(count, args.data());
    AppTheme::apply(app);
    const Console::Sink previous = Console::setSink([](const QString&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Console::setSink(previous);
    return 0;
}
