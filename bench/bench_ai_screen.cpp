// The AI settings page with four providers of 10 or 100 keys each: what one store change costs the
// open page (the change stored, the new state applied to the widgets it keeps, laid out and
// painted), beside building the whole page afresh. Floor in the same run: the same rows as plain
// Qt labels and buttons, one label's text changed, laid out and painted. The ratio of main-thread
// CPU is printed after the table; the wall time column also holds any wait for the disk.
#include <memory>

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include "core/detached.h"
#include "core/state/root_scope.h"
#include "floor_report.h"
#include "providers/ai_config_provider.h"
#include "screens/config/ai_config_screen.h"
#include "support/screen_fixture.h"
#include "support/task_wait.h"

namespace {

// Lays out and paints what is pending, as the event loop does before the next frame.
void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

// The page shown with keysPerProvider keys on every provider. Owned by the benchmark that uses it,
// so it is gone before the application object.
struct OpenPage {
    ScreenFixture fixture;
    AIConfigNotifier* store = nullptr;

    explicit OpenPage(int keysPerProvider) {
        fixture.show(new AIConfigScreen(fixture.scope()));
        store = &fixture.scope().read(aiConfigProvider);
        while (store->state().isLoading)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        for (AIProvider provider : AIProvider::values()) {
            for (int i = 0; i < keysPerProvider; ++i)
                TaskWait::waitFor(store->addApiKey(provider, QStringLiteral("Key %1").arg(i + 1),
                                                   QStringLiteral("sk-bench-%1-0123456789abcdef").arg(i)));
        }
        QCoreApplication::processEvents();
        settle();
    }
};

// One rename of a key in the middle of the third card: stored, published, laid out and painted.
void BM_KeyRename(benchmark::State& state) {
    const int keys = int(state.range(0));
    OpenPage open(keys);
    const AIProviderConfig* gemini = open.store->state().configs.find(AIProvider::gemini);
    const QString keyId = gemini->apiKeys.at(keys / 2).id;
    int round = 0;
    for (auto _ : state) {
        TaskWait::waitFor(open.store->renameApiKey(AIProvider::gemini, keyId, QStringLiteral("Renamed %1").arg(++round)));
        settle();
    }
}
BENCHMARK(BM_KeyRename)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// The same rows as plain Qt widgets in a scroll area; the rename is one label's new text.
void BM_KeyRenameFloor(benchmark::State& state) {
    const FloorReport::PlainQt plain;
    const int keys = int(state.range(0));
    auto window = std::make_unique<QWidget>();
    auto* outer = new QVBoxLayout(window.get());
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    QLabel* renamed = nullptr;
    for (int card = 0; card < 4; ++card) {
        auto* frame = new QFrame;
        frame->setFrameShape(QFrame::StyledPanel);
        auto* rows = new QVBoxLayout(frame);
        rows->addWidget(new QLabel(QStringLiteral("Provider %1").arg(card)));
        for (int i = 0; i < keys; ++i) {
            auto* row = new QHBoxLayout;
            auto* texts = new QVBoxLayout;
            auto* name = new QLabel(QStringLiteral("Key %1").arg(i + 1));
            texts->addWidget(name);
            texts->addWidget(new QLabel(QStringLiteral("sk-b...cdef")));
            row->addLayout(texts, 1);
            for (const char* action : {"Default", "Edit", "Delete"})
                row->addWidget(new QPushButton(QString::fromLatin1(action)));
            rows->addLayout(row);
            if (card == 2 && i == keys / 2)
                renamed = name;
        }
        auto* chips = new QHBoxLayout;
        for (int chip = 0; chip < 5; ++chip)
            chips->addWidget(new QPushButton(QStringLiteral("Model %1").arg(chip)));
        rows->addLayout(chips);
        column->addWidget(frame);
    }
    scroll->setWidget(content);
    outer->addWidget(scroll);
    window->resize(ScreenFixture::windowSize);
    window->show();
    QCoreApplication::processEvents();
    settle();
    int round = 0;
    for (auto _ : state) {
        renamed->setText(QStringLiteral("Renamed %1").arg(++round));
        settle();
    }
}
BENCHMARK(BM_KeyRenameFloor)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// A change of the selected model, which touches two chips.
void BM_ApplyModelChange(benchmark::State& state) {
    OpenPage open(10);
    const QList<AIModelOption>& models = ModelsByProvider::of(AIProvider::claude);
    int round = 0;
    for (auto _ : state) {
        TaskWait::waitFor(open.store->setSelectedModel(AIProvider::claude, models.at(++round % models.size()).id));
        settle();
    }
}
BENCHMARK(BM_ApplyModelChange)->Unit(benchmark::kMillisecond);

// The whole page built anew from the same state and laid out, as a rebuild on every change would.
void BM_FullRebuild(benchmark::State& state) {
    OpenPage open(10);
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
BENCHMARK(BM_FullRebuild)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    FloorReport::run(&argc, argv);
    return 0;
}
