// The AI settings page with four providers of ten keys each: what one store change costs the open
// page (the new state applied to the widgets it keeps, and the layout that follows), beside
// building the whole page afresh.
#include <QApplication>
#include <QLayout>

#include <benchmark/benchmark.h>

#include "core/detached.h"
#include "core/state/root_scope.h"
#include "providers/ai_config_provider.h"
#include "screens/config/ai_config_screen.h"
#include "support/screen_fixture.h"
#include "support/task_wait.h"

namespace {

constexpr int kKeysPerProvider = 10;

struct OpenPage {
    ScreenFixture fixture;
    AIConfigNotifier* store = nullptr;

    OpenPage() {
        fixture.show(new AIConfigScreen(fixture.scope()));
        store = &fixture.scope().read(aiConfigProvider);
        while (store->state().isLoading)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        for (AIProvider provider : AIProvider::values()) {
            for (int i = 0; i < kKeysPerProvider; ++i)
                TaskWait::waitFor(store->addApiKey(provider, QStringLiteral("Key %1").arg(i + 1),
                                                   QStringLiteral("sk-bench-%1-0123456789abcdef").arg(i)));
        }
        settle();
    }

    void settle() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
};

OpenPage& page() {
    static OpenPage open;
    return open;
}

// One rename of a key in the middle of the third card, published and laid out.
void BM_ApplyOneStoreChange(benchmark::State& state) {
    OpenPage& open = page();
    const AIProviderConfig* gemini = open.store->state().configs.find(AIProvider::gemini);
    const QString keyId = gemini->apiKeys.at(kKeysPerProvider / 2).id;
    int round = 0;
    for (auto _ : state) {
        // The store publishes before it stores: the page is updated inside this call.
        detached(open.store->renameApiKey(AIProvider::gemini, keyId, QStringLiteral("Renamed %1").arg(++round)));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ApplyOneStoreChange)->Unit(benchmark::kMicrosecond);

// A change of the selected model, which touches two chips.
void BM_ApplyModelChange(benchmark::State& state) {
    OpenPage& open = page();
    const QList<AIModelOption>& models = ModelsByProvider::of(AIProvider::claude);
    int round = 0;
    for (auto _ : state) {
        detached(open.store->setSelectedModel(AIProvider::claude, models.at(++round % models.size()).id));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        state.PauseTiming();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ApplyModelChange)->Unit(benchmark::kMicrosecond);

// The whole page built anew from the same state and laid out, as a rebuild on every change would.
void BM_FullRebuild(benchmark::State& state) {
    OpenPage& open = page();
    QWidget host;
    host.resize(ScreenFixture::windowSize);
    for (auto _ : state) {
        auto* screen = new AIConfigScreen(open.fixture.scope(), &host);
        screen->resize(host.size());
        screen->layout()->activate();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        state.PauseTiming();
        delete screen;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FullRebuild)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
