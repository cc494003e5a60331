/*
 * Takes one screenshot of the storage screen for each pairing of four languages and eight states,
 * against a fake backend that answers the backup-status and mount routes. screens_data lists the
 * rows. For each row, screens builds a fresh harness and seeds three remotes unless the state is
 * "empty". It then opens the screen for instance "c1" in every state except "empty" and "remotes",
 * and drives the screen into the named state through clicks and scripted replies. Every wait comes
 * before the capture, so the picture shows settled data rather than a loading frame.
 */
#include <QApplication>
#include <QScrollArea>
#include <QTest>

#include "screens/config/remote_sheet.h"
#include "storage_screen_harness.h"
#include "support/task_wait.h"

using namespace StorageScreenTest;
using StorageTest::data;

namespace {

const QString kStatusPath = QStringLiteral("/cloud-storage/sync/status");

// Three remotes of three kinds: an S3 one, a Google Drive one with client settings, a token and
// the final flag set, and an R2 one given only an access key.
QList<CloudStorageRemote> threeKinds() {
    return {s3Remote("r1", "Team archive"),
            remote("r2", "Drive backups", CloudStorageType::googleDrive,
                   {{"clientId", "1234.apps.example"}, {"clientSecret", "GOCSPX-secret-value"}, {"token", "{}"}}, true),
            remote("r3", "Half set up", CloudStorageType::r2, {{"accessKey", "r2-key"}})};
}

} // namespace

class TestStorageScreenshots final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { AppTheme::apply(*qApp); }
    void screens_data();
    void screens();
};

void TestStorageScreenshots::screens_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("state");
    // Four languages times eight states gives 32 rows, each named state first, e.g. "addSheet de".
    for (const char* language : {"en", "de", "ja", "ar"}) {
        for (const char* state :
             {"empty", "remotes", "backupRunning", "backupFailed", "addSheet", "editSheet", "mounted", "notMounted"}) {
            QTest::addRow("%s %s", state, language) << QString::fromLatin1(language) << QString::fromLatin1(state);
        }
    }
}

void TestStorageScreenshots::screens() {
    QFETCH(QString, language);
    QFETCH(QString, state);

    StorageScreenHarness harness;
    harness.fixture.setLanguage(language);
    // Only the per-instance screen asks for the mount status, so "empty" and "remotes" open the
    // screen with no instance.
    const bool forInstance = state != QLatin1String("remotes") && state != QLatin1String("empty");
    if (state != QLatin1String("empty"))
        harness.seed(threeKinds(), QStringLiteral("r1"));
    // One history for every state: r1 completed with 1572864 bytes (1.5 MiB) and r2 failed.
    harness.backend.on("GET", kStatusPath,
                       FakeReply::json(data(R"([{"id":"b1","clawId":"c1","storageConfigId":"r1","status":"completed",
                           "fileSize":1572864,"createdAt":"2025-03-16T09:00:00","completedAt":"2025-03-16T09:05:00"},
                           {"id":"b2","clawId":"c1","storageConfigId":"r2","status":"failed",
                           "createdAt":"2025-03-15T09:00:00"}])")));
    if (state == QLatin1String("mounted"))
        harness.backend.on("GET", "/claws/c1/mount",
                           FakeReply::json(data(R"({"mounted":true,"storageConfigId":"r1"})")));
    else
        harness.backend.on("GET", "/claws/c1/mount", FakeReply::json(data(R"({"mounted":false})")));
    harness.show(forInstance ? std::optional<QString>(QStringLiteral("c1")) : std::nullopt);
    if (state != QLatin1String("empty"))
        TaskWait::waitFor(harness.storage().loadBackupHistory());
    // Exactly one mount request with an instance and none without; QTRY lets the request arrive
    // through the event loop first.
    QTRY_COMPARE(harness.backend.requestsTo("GET", "/claws/c1/mount").size(), forInstance ? 1 : 0);
    if (state == QLatin1String("mounted"))
        QTRY_VERIFY(harness.state().mountedRemoteId);

    if (state == QLatin1String("backupRunning")) {
        // An hour-long poll interval keeps the sync from being polled to an end, so the card stays
        // in its syncing look for the shot.
        harness.pollInterval = std::chrono::hours(1);
        harness.backend.on("POST", "/cloud-storage/sync", FakeReply::json(data(R"({"backupId":"bk"})")));
        harness.click(harness.findIn(harness.card("r1"), "syncButton"));
        QTRY_VERIFY(harness.state().isSyncing);
    } else if (state == QLatin1String("backupFailed")) {
        // A sync reply without a backupId is expected to end in lastSyncError rather than a
        // running sync.
        harness.backend.on("POST", "/cloud-storage/sync", FakeReply::json(data(R"({"message":"no backup id"})")));
        harness.click(harness.findIn(harness.card("r1"), "syncButton"));
        QTRY_VERIFY(harness.state().lastSyncError);
        // A snack bar showing the error is dismissed so it is not in the picture.
        if (SnackBar* bar = SnackBar::current(harness.window()))
            bar->dismiss();
    } else if (state == QLatin1String("addSheet")) {
        harness.click(harness.find("addRemoteAction"));
        QTRY_VERIFY(harness.find<RemoteSheet>("addRemoteSheet"));
    } else if (state == QLatin1String("editSheet")) {
        harness.click(harness.findIn(harness.card("r1"), "remoteHeader"));
        QTRY_VERIFY(harness.find<RemoteSheet>("editRemoteSheet"));
    } else if (state == QLatin1String("mounted") || state == QLatin1String("notMounted")) {
        QWidget* section = harness.find("mountSection");
        // Where the section is once the change just shown is laid out.
        auto* scroll = harness.screen->findChild<QScrollArea*>("scaffoldScroll");
        QTRY_VERIFY(scroll->widget()->height() >= scroll->widget()->minimumSizeHint().height());
        // Zero margins scroll just far enough to bring the section into view.
        scroll->ensureWidgetVisible(section, 0, 0);
    }
    // Pending layout requests first, so the picture shows the laid-out window.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // QVERIFY fails the row when the screenshot could not be written.
    QVERIFY(harness.fixture.screenshot(state));
}

QTEST_MAIN(TestStorageScreenshots)
#include "tst_storage_screenshots.moc"
