#include <memory>

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "core/state/root_scope.h"
#include "core/theme/app_theme.h"
#include "platform/platform_services.h"
#include "platform/preferences.h"
#include "providers/cloud_storage_provider.h"
#include "providers/cloud_storage_stored_form.h"
#include "screens/config/cloud_storage_screen.h"
#include "support/fake_backend.h"
#include "support/memory_secure_store.h"
#include "support/task_wait.h"

namespace {

// 500 stored remotes and a backup history of 10,000 records, shown on the storage screen for an
// instance, over a loopback backend.
struct BigStorage {
    FakeBackend backend;
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.ini"))};
    MemorySecureStore secure;
    std::unique_ptr<RootScope> scope;
    std::unique_ptr<CloudStorageScreen> screen;

    BigStorage() {
        QList<CloudStorageRemote> remotes;
        for (int i = 0; i < 500; ++i) {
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
        for (int i = 0; i < 10000; ++i) {
            if (i)
                history += ',';
            history += QStringLiteral(R"({"id":"b%1","clawId":"c1","storageConfigId":"r%2","status":"%3",)"
                                      R"("createdAt":"2025-03-1%4T0%5:00:00"})")
                           .arg(i)
                           .arg(i % 500)
                           .arg(i % 3 ? "completed" : "failed")
                           .arg(i % 6)
                           .arg(i % 10)
                           .toUtf8();
        }
        history += "]}";
        backend.on("GET", QStringLiteral("/cloud-storage/sync/status"), FakeReply::json(history));
        backend.on("PUT", QStringLiteral("/cloud-storage"), FakeReply::json("{}"));
        PlatformServices platform;
        platform.preferences = &prefs;
        platform.secureStore = &secure;
        scope = std::make_unique<RootScope>(platform);
        scope->overrideProvider<CloudStorageNotifier>(cloudStorageProvider, [this](RootScope&) {
            return makeContainer<CloudStorageNotifier>(&prefs, &secure, CloudStorageNotifier::IdTokenSource(),
                                                       ApiClient::Options{backend.baseUrl()});
        });
        screen = std::make_unique<CloudStorageScreen>(*scope, QStringLiteral("c1"));
        screen->resize(440, 900);
        screen->show();
        TaskWait::waitFor(scope->read(cloudStorageProvider).loadBackupHistory());
    }
};

void BM_StorageScreenStateChange(benchmark::State& state) {
    BigStorage storage;
    CloudStorageNotifier& notifier = storage.scope->read(cloudStorageProvider);
    int round = 0;
    for (auto _ : state) {
        // One state change: the screen updates its 500 cards in place, the history index kept.
        TaskWait::waitFor(notifier.setActiveRemote(QStringLiteral("r%1").arg(++round % 500)));
    }
}
BENCHMARK(BM_StorageScreenStateChange)->Unit(benchmark::kMillisecond);

void BM_StorageScreenOpen(benchmark::State& state) {
    BigStorage storage;
    for (auto _ : state) {
        // Every card made anew, as when the screen is pushed.
        CloudStorageScreen screen(*storage.scope, QStringLiteral("c1"));
        screen.resize(440, 900);
        benchmark::DoNotOptimize(&screen);
    }
}
BENCHMARK(BM_StorageScreenOpen)->Unit(benchmark::kMillisecond);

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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
