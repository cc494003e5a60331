// The storage screen with 50, 500 and 2,000 stored remotes (twenty backup records each), opened for
// an instance as a user sees it: made, shown, laid out and painted. Beside it, in the same run, its
// floor: the same number of plain Qt cards (a frame with labels and buttons each) in a scroll area,
// built up front, shown and painted. The ratio of main-thread CPU is printed after the table.
#include <ctime>
#include <memory>

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include "core/state/root_scope.h"
#include "core/theme/app_theme.h"
#include "floor_report.h"
#include "platform/platform_services.h"
#include "platform/preferences.h"
#include "providers/cloud_storage_provider.h"
#include "providers/cloud_storage_stored_form.h"
#include "screens/config/cloud_storage_screen.h"
#include "support/fake_backend.h"
#include "support/memory_secure_store.h"
#include "support/task_wait.h"

namespace {

constexpr int recordsPerRemote = 20;
const QSize windowSize(440, 900);

// Counts the paint events of the widgets it watches, to show that a run painted what it made.
class PaintCounter final : public QObject {
public:
    int count = 0;
    void watchTree(QWidget* root) {
        root->installEventFilter(this);
        for (QWidget* child : root->findChildren<QWidget*>())
            child->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++count;
        return QObject::eventFilter(watched, event);
    }
};

// Lays out and paints what is pending, as the event loop does before the next frame.
void settle() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

// Shows a window, lays it out and paints it all once, as it first appears on a desktop: once the
// window is exposed (before, there is nothing to paint on).
void showAndPaint(QWidget* window) {
    window->resize(windowSize);
    window->show();
    for (int i = 0; i < 1000 && !(window->windowHandle() && window->windowHandle()->isExposed()); ++i)
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    window->repaint();
}

// Stored remotes and their backup history, read by a storage state over a loopback backend.
struct StoredRemotes {
    FakeBackend backend;
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.ini"))};
    MemorySecureStore secure;
    std::unique_ptr<RootScope> scope;

    explicit StoredRemotes(int count) {
        QList<CloudStorageRemote> remotes;
        for (int i = 0; i < count; ++i) {
            CloudStorageRemote r;
            r.id = QStringLiteral("r%1").arg(i);
            r.name = QStringLiteral("Remote %1").arg(i);
            r.config = {{"accessKey", "AKIA"}, {"secretKey", "secret-value-long"}, {"region", "eu"}, {"bucket", "b"}};
            r.createdAt = QDateTime::currentDateTime();
            remotes << r;
        }
        const CloudStorageStoredForm::Split split = CloudStorageStoredForm::split(remotes);
        prefs.setString(QStringLiteral("cloud_storage_remotes"), JsonUtil::dump(split.list));
        secure.setValue(QStringLiteral("cloud_storage_remote_secrets"), JsonUtil::dump(split.secrets));
        backend.listen();
        QByteArray history = "{\"data\":[";
        for (int i = 0; i < count * recordsPerRemote; ++i) {
            if (i)
                history += ',';
            history += QStringLiteral(R"({"id":"b%1","clawId":"c1","storageConfigId":"r%2","status":"%3",)"
                                      R"("createdAt":"2025-03-1%4T0%5:00:00"})")
                           .arg(i)
                           .arg(i % count)
                           .arg(i % 3 ? "completed" : "failed")
                           .arg(i % 6)
                           .arg(i % 10)
                           .toUtf8();
        }
        history += "]}";
        backend.on("GET", QStringLiteral("/cloud-storage/sync/status"), FakeReply::json(history));
        backend.on("PUT", QStringLiteral("/cloud-storage"), FakeReply::json("{}"));
        backend.on("GET", QStringLiteral("/claws/c1/mount"), FakeReply::json(R"({"mounted":false})"));
        PlatformServices platform;
        platform.preferences = &prefs;
        platform.secureStore = &secure;
        scope = std::make_unique<RootScope>(platform);
        scope->overrideProvider<CloudStorageNotifier>(cloudStorageProvider, [this](RootScope&) {
            return makeContainer<CloudStorageNotifier>(&prefs, &secure, CloudStorageNotifier::IdTokenSource(),
                                                       ApiClient::Options{backend.baseUrl()});
        });
        CloudStorageNotifier& storage = scope->read(cloudStorageProvider);
        while (storage.state().isLoading)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        TaskWait::waitFor(storage.loadBackupHistory());
    }
};

// ---- The floor: plain Qt cards, all built up front ----

QWidget* plainCard(int index) {
    auto* card = new QFrame;
    card->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(card);
    auto* header = new QHBoxLayout;
    auto* tile = new QLabel(QStringLiteral("S3"));
    tile->setFixedSize(44, 44);
    header->addWidget(tile);
    auto* names = new QVBoxLayout;
    names->addWidget(new QLabel(QStringLiteral("Remote %1").arg(index)));
    names->addWidget(new QLabel(QStringLiteral("Amazon S3")));
    header->addLayout(names, 1);
    header->addWidget(new QLabel(QStringLiteral("✓")));
    column->addLayout(header);
    auto* chips = new QHBoxLayout;
    for (const char* chip : {"Access Key: AKIA", "Secret Key: ••••••••", "Region: eu", "Bucket: b"})
        chips->addWidget(new QLabel(QString::fromUtf8(chip)));
    column->addLayout(chips);
    column->addWidget(new QLabel(QStringLiteral("Last backup: 3d ago")));
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    column->addWidget(line);
    auto* actions = new QHBoxLayout;
    for (const char* text : {"Set Active", "Auto Sync", "Sync Now"})
        actions->addWidget(new QPushButton(QString::fromLatin1(text)));
    actions->addStretch(1);
    actions->addWidget(new QToolButton);
    column->addLayout(actions);
    return card;
}

QWidget* plainCardList(int count) {
    auto* window = new QWidget;
    auto* layout = new QVBoxLayout(window);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    auto* content = new QWidget;
    auto* cards = new QVBoxLayout(content);
    for (int i = 0; i < count; ++i)
        cards->addWidget(plainCard(i));
    scroll->setWidget(content);
    layout->addWidget(scroll);
    return window;
}

// ---- Open ----

void BM_StorageScreenOpen(benchmark::State& state) {
    StoredRemotes storage(int(state.range(0)));
    PaintCounter paints;
    for (auto _ : state) {
        auto* screen = new CloudStorageScreen(*storage.scope, QStringLiteral("c1"));
        state.PauseTiming();
        paints.watchTree(screen);
        state.ResumeTiming();
        showAndPaint(screen);
        state.PauseTiming();
        delete screen;
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["paintsPerOpen"] = double(paints.count) / double(state.iterations());
}
BENCHMARK(BM_StorageScreenOpen)->Arg(50)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

// The same screen opened in plain Fusion: what the application style costs the opening.
void BM_StorageScreenOpenUnstyled(benchmark::State& state) {
    const FloorReport::PlainQt plain;
    BM_StorageScreenOpen(state);
}
BENCHMARK(BM_StorageScreenOpenUnstyled)->Arg(50)->Arg(500)->Unit(benchmark::kMillisecond);

void BM_StorageScreenOpenFloor(benchmark::State& state) {
    const FloorReport::PlainQt plain;
    PaintCounter paints;
    for (auto _ : state) {
        QWidget* window = plainCardList(int(state.range(0)));
        state.PauseTiming();
        paints.watchTree(window);
        state.ResumeTiming();
        showAndPaint(window);
        state.PauseTiming();
        delete window;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["paintsPerOpen"] = double(paints.count) / double(state.iterations());
}
BENCHMARK(BM_StorageScreenOpenFloor)->Arg(50)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

// ---- One change ----

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// The active remote moves on, as the user taps Set Active on one of the cards in view. Its time is
// the screen's part in main-thread CPU: from the published change to the screen updated, laid out
// and painted. The CPU column adds what the store does with the change (writing the preferences).
void BM_StorageScreenChange(benchmark::State& state) {
    StoredRemotes storage(int(state.range(0)));
    CloudStorageNotifier& notifier = storage.scope->read(cloudStorageProvider);
    double published = 0;
    double updated = 0;
    // Connected before and after the screen's own watch: they bracket its update.
    // Under callgrind (--collect-atstart=no) the instructions counted are the screen's part alone.
    QObject::connect(&notifier, &Watchable::changed, [&published] {
        CALLGRIND_TOGGLE_COLLECT;
        published = threadCpuSeconds();
    });
    auto screen = std::make_unique<CloudStorageScreen>(*storage.scope, QStringLiteral("c1"));
    QObject::connect(&notifier, &Watchable::changed, [&updated] {
        updated = threadCpuSeconds();
        CALLGRIND_TOGGLE_COLLECT;
    });
    showAndPaint(screen.get());
    QCoreApplication::processEvents();
    int round = 0;
    for (auto _ : state) {
        TaskWait::waitFor(notifier.setActiveRemote(QStringLiteral("r%1").arg(++round % 3)));
        const double settling = threadCpuSeconds();
        CALLGRIND_TOGGLE_COLLECT;
        settle();
        CALLGRIND_TOGGLE_COLLECT;
        state.SetIterationTime((updated - published) + (threadCpuSeconds() - settling));
    }
}
BENCHMARK(BM_StorageScreenChange)->Arg(500)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same change on the plain cards: the button of three cards shown or hidden, laid out, painted.
void BM_StorageScreenChangeFloor(benchmark::State& state) {
    const FloorReport::PlainQt plain;
    std::unique_ptr<QWidget> window(plainCardList(int(state.range(0))));
    showAndPaint(window.get());
    QCoreApplication::processEvents();
    const QList<QPushButton*> buttons = window->findChildren<QPushButton*>();
    int round = 0;
    for (auto _ : state) {
        const double start = threadCpuSeconds();
        CALLGRIND_TOGGLE_COLLECT;
        const int active = ++round % 3;
        for (int card = 0; card < 3; ++card)
            buttons.at(card * 3)->setVisible(card != active);
        settle();
        CALLGRIND_TOGGLE_COLLECT;
        state.SetIterationTime(threadCpuSeconds() - start);
    }
}
BENCHMARK(BM_StorageScreenChangeFloor)->Arg(500)->Arg(2000)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BackupIndex(benchmark::State& state) {
    QList<BackupRecord> history;
    const QDateTime start = QDateTime::currentDateTime().addDays(-30);
    for (int i = 0; i < 10000; ++i) {
        BackupRecord r;
        r.storageConfigId = QStringLiteral("r%1").arg(i % 500);
        r.status = i % 3 ? QStringLiteral("completed") : QStringLiteral("failed");
        r.createdAt = start.addSecs(i * 60);
        history << r;
    }
    for (auto _ : state) {
        CloudStorageDisplay::BackupIndex index(history);
        benchmark::DoNotOptimize(index.newest(QStringLiteral("r7")));
    }
}
BENCHMARK(BM_BackupIndex)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppTheme::apply(app);
    FloorReport::run(&argc, argv);
    return 0;
}
