/*
 * Drives the cloud storage notifier against a fake HTTP backend to check backup start, status
 * polling, history loading, and the mount, unmount and mount-status calls. Each test registers
 * canned replies on the backend: `on` gives a fixed answer, `enqueue` gives answers served in
 * turn, and `held` keeps an answer back until `releaseHeld`. It then builds a notifier from
 * `StorageStores`, awaits the returned task with `TaskWait`, and checks the notifier state and the
 * recorded request lines, which carry the bearer token each request used. Held replies let a test
 * interleave two operations, so it can check token reuse and stale answers.
 */
#include <QTest>

#include "platform/platform_services.h"
#include "storage_fixture.h"
#include "support/console_capture.h"
#include "support/task_wait.h"

using namespace StorageTest;

namespace {

// The per-backup poll (with a backupId query) and the history request (no query) both use this
// path, and only the query text tells them apart in the recorded lines.
const QString kStatusPath = QStringLiteral("/cloud-storage/sync/status");
// One completed record for remote r1 with a 4096-byte file, served as the history reply after a
// completed backup; 4096 / 1024 = 4.0, so it formats as 4.0KB.
const QByteArray kHistory = data(
    R"([{"id":"b1","clawId":"c1","storageConfigId":"r1","status":"completed","fileSize":4096,
         "createdAt":"2025-05-01T10:00:00Z","completedAt":"2025-05-01T10:02:00Z"}])");

// How a status request was sent: with its backup id (a poll) or without (the history).
QStringList statusRequests(const FakeBackend& backend) {
    QStringList lines;
    for (const QString& line : requestLines(backend)) {
        // The prefix match on method and path keeps polls and history requests in the order they
        // were sent, and drops the start POST and any mount lines.
        if (line.startsWith(QStringLiteral("GET ") + kStatusPath))
            lines << line;
    }
    return lines;
}

using Replies = QList<QByteArray>;

} // namespace

// Lets a list of raw reply bodies be used as a QTest data column.
Q_DECLARE_METATYPE(Replies)

class TestCloudStorageBackup final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test function and data row, so each one starts with an empty backend.
    void init();

    void backupOutcomes_data();
    void backupOutcomes();
    void neverFinishingBackupTimesOut();
    void startFailures_data();
    void startFailures();
    void pollsKeepTheStartToken();
    void nextChangeClearsSyncError();

    void historyReadFailures();

    void mount_data();
    void mount();
    void isMountingWhileRequestRuns();
    void unmountClearsAnyKnownMount();
    void unmountRefused();
    void mountStatus_data();
    void mountStatus();
    void mountStatusOvertakenByAMountIsIgnored();
    void scopeMakesOneNotifier();

private:
    // Owned per test and replaced by init, so replies and recorded requests from one test never
    // reach the next.
    std::unique_ptr<FakeBackend> m_backend;
};

void TestCloudStorageBackup::init() {
    // Replacing the old backend discards every registered and queued reply along with the request
    // log.
    m_backend = std::make_unique<FakeBackend>();
    // If listen fails, every request the notifier sends would fail, so the test stops here.
    QVERIFY(m_backend->listen());
}

void TestCloudStorageBackup::backupOutcomes_data() {
    // Reply bodies are consumed one per poll, in order.
    QTest::addColumn<Replies>("statuses");
    QTest::addColumn<bool>("completed");
    // Expected lastSyncError after the backup ends; an empty value also means lastSyncError must
    // be absent.
    QTest::addColumn<QString>("error"); // "" for none
    // Number of polls expected, all carrying backupId bk-42.
    QTest::addColumn<int>("polls");

    // The second reply is a bare object rather than a list and still counts as not finished, so
    // completion arrives on the third poll.
    QTest::newRow("running, running, completed")
        << Replies{data(R"([{"status":"running"}])"), data(R"({"status":"running"})"),
                   data(R"([{"status":"completed"}])")}
        << true << "" << 3;
    // Pending keeps polling, and the failed item's errorMessage text becomes lastSyncError after
    // two polls.
    QTest::newRow("failed with a message")
        << Replies{data(R"([{"status":"pending"}])"), data(R"([{"status":"failed","errorMessage":"Quota exceeded"}])")}
        << false << "Quota exceeded" << 2;
    // With no errorMessage, the fixed text "Backup failed" is used and polling stops at the first
    // reply.
    QTest::newRow("failed without a message")
        << Replies{data(R"([{"status":"failed"}])")} << false << "Backup failed" << 1;
    // An errorMessage that is an object rather than text falls back to the same fixed message.
    QTest::newRow("failed with a message that is no text")
        << Replies{data(R"([{"status":"failed","errorMessage":{"code":7}}])")} << false << "Backup failed" << 1;
    // An empty list, an HTTP 500, a numeric status and an item without status each keep polling.
    // Only the first item of the fifth reply decides, so completed wins over the later failed item
    // after 5 polls.
    QTest::newRow("empty, refused, unreadable, no status, then completed")
        << Replies{data("[]"), QByteArray("<500>"), data(R"([{"status":5}])"), data(R"([{}])"),
                   data(R"([{"status":"completed"},{"status":"failed"}])")}
        << true << "" << 5;
}

void TestCloudStorageBackup::backupOutcomes() {
    QFETCH(Replies, statuses);
    QFETCH(bool, completed);
    QFETCH(QString, error);
    QFETCH(int, polls);
    // The start reply's backupId bk-42 is what every poll must send in its query.
    m_backend->on("POST", "/cloud-storage/sync", FakeReply::json(data(R"({"backupId":"bk-42"})")));
    for (const QByteArray& reply : statuses)
        m_backend->enqueue("GET", kStatusPath, reply == "<500>" ? FakeReply::json("{}", 500) : FakeReply::json(reply));
    // Queued after all the poll replies, so it answers only the history request that follows a
    // completed backup; after a failure it is never used.
    m_backend->enqueue("GET", kStatusPath, FakeReply::json(kHistory));

    StorageStores stores;
    ConsoleCapture console;
    auto storage = stores.notifier(*m_backend);
    // Waits for the initial load to finish, so it cannot overlap the backup being triggered.
    QTRY_VERIFY(!storage->state().isLoading);
    const QDateTime started = QDateTime::currentDateTime();
    auto task = storage->triggerSync(QStringLiteral("c1"), QStringLiteral("r1"));
    // isSyncing and syncingRemoteId are already set when triggerSync returns, before any reply has
    // arrived.
    QVERIFY(storage->state().isSyncing);
    QCOMPARE(storage->state().syncingRemoteId, std::optional<QString>("r1"));
    // The task yields true only when a poll reports completed.
    QCOMPARE(TaskWait::waitFor(std::move(task)), completed);

    QVERIFY(!storage->state().isSyncing);
    QCOMPARE(storage->state().lastSyncError.value_or(QString()), error);
    // On success lastSyncError must be absent, not an empty string.
    QCOMPARE(storage->state().lastSyncError.has_value(), !error.isEmpty());
    // The first poll waits one interval.
    QVERIFY(started.msecsTo(QDateTime::currentDateTime()) >= 5 * polls);

    const QList<RecordedRequest> trigger = m_backend->requestsTo("POST", "/cloud-storage/sync");
    QCOMPARE(trigger.size(), 1);
    // The start body must hold exactly these fields in this order, with mode fixed to incremental.
    QCOMPARE(QString::fromUtf8(trigger.first().body),
             QStringLiteral(R"({"clawId":"c1","storageConfigId":"r1","mode":"incremental"})"));
    // The start request takes the first token the stores hand out.
    QCOMPARE(trigger.first().header("Authorization"), QByteArray("Bearer tok-1"));

    QStringList expected;
    // Every poll reuses tok-1, the token fetched for the start request.
    for (int i = 0; i < polls; ++i)
        expected << QStringLiteral("GET /cloud-storage/sync/status?backupId=bk-42 Bearer tok-1");
    if (completed) {
        // The history after a completed backup asks for a token of its own.
        expected << QStringLiteral("GET /cloud-storage/sync/status Bearer tok-2");
        // The single record from kHistory must have been loaded.
        QCOMPARE(storage->state().backupHistory.size(), 1);
        // Looks up the newest completed backup of r1 and checks its formatted 4096-byte size.
        QCOMPARE(storage->state().lastBackupFor(QStringLiteral("r1"))->fileSizeFormatted(), QStringLiteral("4.0KB"));
    } else {
        // A failed backup loads no history, so it stays empty.
        QVERIFY(storage->state().backupHistory.isEmpty());
    }
    // Compares the whole sequence: the polls, then the history request only when the backup
    // completed.
    QCOMPARE(statusRequests(*m_backend), expected);
    // The history reply must parse without logging the history error line.
    QVERIFY(!console.contains(QStringLiteral("Error loading backup history")));
}

void TestCloudStorageBackup::neverFinishingBackupTimesOut() {
    m_backend->on("POST", "/cloud-storage/sync", FakeReply::json(R"({"backupId":"bk-slow"})"));
    // A fixed pending reply answers every poll, so only the poll limit ends the loop.
    m_backend->on("GET", kStatusPath, FakeReply::json(data(R"([{"status":"pending"}])")));
    StorageStores stores;
    // A 1 ms poll interval keeps the 60 polls quick.
    auto storage = stores.notifier(*m_backend, std::chrono::milliseconds(1));
    QVERIFY(!TaskWait::waitFor(storage->triggerSync(QStringLiteral("c1"), QStringLiteral("r1"))));
    // Pins the limit, so the request count checked next follows from this constant.
    QCOMPARE(CloudStorageNotifier::maxStatusPolls, 60);
    QCOMPARE(statusRequests(*m_backend).size(), 60);
    QVERIFY(!storage->state().isSyncing);
    // Reaching the limit without an end state gives the fixed "Backup timed out" error.
    QCOMPARE(storage->state().lastSyncError, std::optional<QString>("Backup timed out"));
    // One token fetch covers the start and all 60 polls, and a timeout loads no history, so there
    // is no second fetch.
    QCOMPARE(stores.tokens.calls, 1);
}

void TestCloudStorageBackup::startFailures_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    // The "*" marker below is for a backupId that is present but not text.
    QTest::addColumn<QString>("error"); // "*" for the failure's own text
    // A successful reply without backupId cannot start polling.
    QTest::newRow("no backupId") << 200 << data(R"({"status":"queued"})") << "Failed to start backup";
    QTest::newRow("null backupId") << 200 << QByteArray(R"({"backupId":null})") << "Failed to start backup";
    // A refused start gives the generic error even though its body carries an error field.
    QTest::newRow("refused") << 500 << QByteArray(R"({"error":"no claw"})") << "Failed to start backup";
    // An empty body gives the same generic error.
    QTest::newRow("empty reply") << 200 << QByteArray() << "Failed to start backup";
    // A numeric backupId produces a different, failure-specific message, so the test only requires
    // it to be non-empty and not the generic one.
    QTest::newRow("backupId not text") << 200 << data(R"({"backupId":17})") << "*";
}

void TestCloudStorageBackup::startFailures() {
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(QString, error);
    m_backend->on("POST", "/cloud-storage/sync", FakeReply::json(reply, status));
    StorageStores stores;
    auto storage = stores.notifier(*m_backend);
    QVERIFY(!TaskWait::waitFor(storage->triggerSync(QStringLiteral("c1"), QStringLiteral("r1"))));
    QVERIFY(!storage->state().isSyncing);
    // Every start failure must leave an error set.
    QVERIFY(storage->state().lastSyncError);
    if (error == u"*") {
        QVERIFY(!storage->state().lastSyncError->isEmpty());
        QVERIFY(*storage->state().lastSyncError != QStringLiteral("Failed to start backup"));
    } else {
        QCOMPARE(*storage->state().lastSyncError, error);
    }
    // No poll is ever sent when the start fails.
    QVERIFY(statusRequests(*m_backend).isEmpty());
}

void TestCloudStorageBackup::pollsKeepTheStartToken() {
    m_backend->on("POST", "/cloud-storage/sync", FakeReply::json(R"({"backupId":"bk-7"})"));
    // The mount-status check on c2 is the operation that runs between two polls.
    m_backend->on("GET", "/claws/c2/mount", FakeReply::json(R"({"mounted":false})"));
    // The first poll's answer waits until the other operation is over, so that it comes between two polls.
    FakeReply firstPoll = FakeReply::json(data(R"([{"status":"running"}])"));
    // Holding the first poll's answer keeps the backup suspended mid-loop while the check takes a
    // new token.
    firstPoll.held = true;
    m_backend->enqueue("GET", kStatusPath, firstPoll);
    m_backend->enqueue("GET", kStatusPath, FakeReply::json(data(R"([{"status":"running"}])")));
    m_backend->enqueue("GET", kStatusPath, FakeReply::json(data(R"([{"status":"failed"}])")));
    StorageStores stores;
    auto storage = stores.notifier(*m_backend);
    auto backup = storage->triggerSync(QStringLiteral("c1"), QStringLiteral("r1"));
    // Waits until the first poll has been sent and is waiting on its held answer.
    QTRY_COMPARE(statusRequests(*m_backend).size(), 1);
    // Another operation puts a newer token on the shared client between two polls.
    TaskWait::waitFor(storage->checkMountStatus(QStringLiteral("c2")));
    // Exactly one reply was held; releasing it lets the backup loop continue.
    QCOMPARE(m_backend->releaseHeld(), 1);
    // The third queued poll answer is failed, so the backup task yields false.
    QVERIFY(!TaskWait::waitFor(std::move(backup)));

    // The mount check carries tok-2, yet the later polls still carry tok-1, so the backup keeps
    // the token from its start rather than the newest one.
    QCOMPARE(requestLines(*m_backend), (QStringList{"POST /cloud-storage/sync Bearer tok-1",
                                                    "GET /cloud-storage/sync/status?backupId=bk-7 Bearer tok-1",
                                                    "GET /claws/c2/mount Bearer tok-2",
                                                    "GET /cloud-storage/sync/status?backupId=bk-7 Bearer tok-1",
                                                    "GET /cloud-storage/sync/status?backupId=bk-7 Bearer tok-1"}));
}

void TestCloudStorageBackup::nextChangeClearsSyncError() {
    m_backend->on("POST", "/cloud-storage/sync", FakeReply::json(R"({"backupId":"bk-1"})"));
    m_backend->enqueue("GET", kStatusPath, FakeReply::json(data(R"([{"status":"failed"}])")));
    // A mount reply with mounted false makes mountStorage fail with "Mount failed".
    m_backend->on("POST", "/claws/c1/mount", FakeReply::json(R"({"mounted":false})"));
    StorageStores stores;
    auto storage = stores.notifier(*m_backend);
    QVERIFY(!TaskWait::waitFor(storage->triggerSync(QStringLiteral("c1"), QStringLiteral("r1"))));
    QCOMPARE(storage->state().lastSyncError, std::optional<QString>("Backup failed"));

    // The mount attempt is a later state change, and it clears the earlier lastSyncError.
    QVERIFY(!TaskWait::waitFor(storage->mountStorage(QStringLiteral("c1"), QStringLiteral("r1"))));
    QVERIFY(!storage->state().lastSyncError);
    QCOMPARE(storage->state().mountError, std::optional<QString>("Mount failed"));
    // Setting the active remote is another state change, and it clears mountError in turn.
    TaskWait::waitFor(storage->setActiveRemote(QStringLiteral("r1")));
    QVERIFY(!storage->state().mountError);
}

void TestCloudStorageBackup::historyReadFailures() {
    StorageStores stores;
    ConsoleCapture console;
    // The notifier is built before the history reply is queued.
    auto storage = stores.notifier(*m_backend);
    m_backend->enqueue("GET", kStatusPath, FakeReply::json(kHistory));
    TaskWait::waitFor(storage->loadBackupHistory());
    // The first load stores the single kHistory record.
    QCOMPARE(storage->state().backupHistory.size(), 1);

    // One unreadable item keeps the history as it was.
    m_backend->enqueue("GET", kStatusPath,
                       FakeReply::json(data(R"([{"id":"b2","clawId":"c1","storageConfigId":"r1","createdAt":"x"}])")));
    // createdAt "x" cannot be parsed, so the whole reply is rejected.
    TaskWait::waitFor(storage->loadBackupHistory());
    QCOMPARE(storage->state().backupHistory.size(), 1);
    // The parse failure is logged once with this prefix, followed by the error text.
    QCOMPARE(console.countStartingWith(QStringLiteral("Error loading backup history: ")), 1);

    // A refused request reads as an empty list, which empties the history.
    m_backend->enqueue("GET", kStatusPath, FakeReply::json("{}", 503));
    TaskWait::waitFor(storage->loadBackupHistory());
    QVERIFY(storage->state().backupHistory.isEmpty());
    // Each of the three loads fetches its own token, tok-1 to tok-3.
    QCOMPARE(statusRequests(*m_backend),
             (QStringList{"GET /cloud-storage/sync/status Bearer tok-1", "GET /cloud-storage/sync/status Bearer tok-2",
                          "GET /cloud-storage/sync/status Bearer tok-3"}));
}

void TestCloudStorageBackup::mount_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("mounted");
    // Rows built with data() and with a raw QByteArray are mixed, so the outcome must not depend
    // on which form the body takes.
    QTest::newRow("mounted") << 200 << data(R"({"mounted":true,"mountPath":"/mnt/r1"})") << true;
    QTest::newRow("mounted, no data wrapper") << 200 << QByteArray(R"({"mounted":true})") << true;
    QTest::newRow("mounted false") << 200 << QByteArray(R"({"mounted":false})") << false;
    // A reply without the mounted field counts as not mounted.
    QTest::newRow("mounted absent") << 200 << data(R"({"status":"ok"})") << false;
    // The text "true" is not a boolean, so the mount fails.
    QTest::newRow("mounted not a boolean") << 200 << QByteArray(R"({"mounted":"true"})") << false;
    // A refused request fails even though its body says mounted.
    QTest::newRow("refused") << 500 << QByteArray(R"({"mounted":true})") << false;
}

void TestCloudStorageBackup::mount() {
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(bool, mounted);
    m_backend->on("POST", "/claws/c1/mount", FakeReply::json(reply, status));
    StorageStores stores;
    auto storage = stores.notifier(*m_backend);
    // The task result must match the mounted column.
    QCOMPARE(TaskWait::waitFor(storage->mountStorage(QStringLiteral("c1"), QStringLiteral("r1"))), mounted);
    QVERIFY(!storage->state().isMounting);
    // Exactly one mount request is sent, with the first token.
    QCOMPARE(requestLines(*m_backend), QStringList{"POST /claws/c1/mount Bearer tok-1"});
    // The body carries only the remote id; the claw id travels in the path.
    QCOMPARE(m_backend->requests().first().body, QByteArray(R"({"storageConfigId":"r1"})"));
    if (mounted) {
        // On success both the claw and the remote of the mount are recorded.
        QCOMPARE(storage->state().mountedClawId, std::optional<QString>("c1"));
        QCOMPARE(storage->state().mountedRemoteId, std::optional<QString>("r1"));
        QVERIFY(!storage->state().mountError);
    } else {
        QVERIFY(!storage->state().mountedClawId);
        // Every non-mounted outcome, the refusal included, leaves the same fixed error.
        QCOMPARE(storage->state().mountError, std::optional<QString>("Mount failed"));
    }
}

void TestCloudStorageBackup::isMountingWhileRequestRuns() {
    FakeReply slow = FakeReply::json(R"({"mounted":true})");
    slow.held = true;
    m_backend->on("POST", "/claws/c1/mount", slow);
    StorageStores stores;
    auto storage = stores.notifier(*m_backend);
    auto mount = storage->mountStorage(QStringLiteral("c1"), QStringLiteral("r1"));
    // isMounting is set when mountStorage returns, before the request is answered.
    QVERIFY(storage->state().isMounting);
    QTRY_COMPARE(m_backend->requests().size(), 1);
    // It stays set while the held reply is pending.
    QVERIFY(storage->state().isMounting);
    QCOMPARE(m_backend->releaseHeld(), 1);
    QVERIFY(TaskWait::waitFor(std::move(mount)));
    // It is cleared once the reply is applied.
    QVERIFY(!storage->state().isMounting);
}

void TestCloudStorageBackup::unmountClearsAnyKnownMount() {
    m_backend->on("POST", "/claws/c1/mount", FakeReply::json(R"({"mounted":true})"));
    m_backend->on("DELETE", "/claws/c2/mount", FakeReply::json(R"({"success":true})"));
    StorageStores stores;
    auto storage = stores.notifier(*m_backend);
    QVERIFY(TaskWait::waitFor(storage->mountStorage(QStringLiteral("c1"), QStringLiteral("r1"))));
    // Unmounting claw c2 while c1 is the known mount.
    auto unmount = storage->unmountStorage(QStringLiteral("c2"));
    // The unmount reuses the isMounting flag while it runs.
    QVERIFY(storage->state().isMounting);
    QVERIFY(TaskWait::waitFor(std::move(unmount)));
    QVERIFY(!storage->state().isMounting);
    // A successful unmount clears the known mount even though it names a different claw.
    QVERIFY(!storage->state().mountedClawId);
    QVERIFY(!storage->state().mountedRemoteId);
    // Each operation fetches its own token, so the unmount uses tok-2.
    QCOMPARE(requestLines(*m_backend),
             (QStringList{"POST /claws/c1/mount Bearer tok-1", "DELETE /claws/c2/mount Bearer tok-2"}));
}

void TestCloudStorageBackup::unmountRefused() {
    m_backend->on("POST", "/claws/c1/mount", FakeReply::json(R"({"mounted":true})"));
    // The unmount is refused with status 409.
    m_backend->on("DELETE", "/claws/c1/mount", FakeReply::json(R"({"error":"busy"})", 409));
    StorageStores stores;
    auto storage = stores.notifier(*m_backend);
    QVERIFY(TaskWait::waitFor(storage->mountStorage(QStringLiteral("c1"), QStringLiteral("r1"))));
    QVERIFY(!TaskWait::waitFor(storage->unmountStorage(QStringLiteral("c1"))));
    // A refusal sets "Unmount failed" and keeps the known mount unchanged.
    QCOMPARE(storage->state().mountError, std::optional<QString>("Unmount failed"));
    QCOMPARE(storage->state().mountedClawId, std::optional<QString>("c1"));
    QCOMPARE(storage->state().mountedRemoteId, std::optional<QString>("r1"));
    QVERIFY(!storage->state().isMounting);
}

void TestCloudStorageBackup::mountStatus_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    // "=" means the mount made in the test (c1 with r1) must remain.
    QTest::addColumn<QString>("clawId");   // "-" for none, "=" for the known mount unchanged
    QTest::addColumn<QString>("remoteId"); // "-" for none
    QTest::addColumn<bool>("printsError");
    // A mounted reply replaces the known c1/r1 mount with c5 and the reported remote.
    QTest::newRow("mounted with remote") << 200 << data(R"({"mounted":true,"storageConfigId":"r9"})") << "c5"
                                         << "r9" << false;
    // Without storageConfigId the remote id is cleared while the claw is still set.
    QTest::newRow("mounted without remote") << 200 << QByteArray(R"({"mounted":true})") << "c5"
                                            << "-" << false;
    // Not mounted clears both ids, and the reported remote is ignored.
    QTest::newRow("not mounted") << 200 << QByteArray(R"({"mounted":false,"storageConfigId":"r9"})") << "-"
                                 << "-" << false;
    // A missing flag is read as not mounted.
    QTest::newRow("mounted absent") << 200 << QByteArray(R"({"storageConfigId":"r9"})") << "-"
                                    << "-" << false;
    // A non-boolean flag logs one error and leaves the earlier mount in place.
    QTest::newRow("mounted not a boolean") << 200 << QByteArray(R"({"mounted":1})") << "="
                                           << "r1" << true;
    // A refused check keeps the known mount and logs nothing.
    QTest::newRow("no reply") << 500 << QByteArray("{}") << "="
                              << "r1" << false;
}

void TestCloudStorageBackup::mountStatus() {
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(QString, clawId);
    QFETCH(QString, remoteId);
    QFETCH(bool, printsError);
    m_backend->on("POST", "/claws/c1/mount", FakeReply::json(R"({"mounted":true})"));
    m_backend->on("GET", "/claws/c5/mount", FakeReply::json(reply, status));
    StorageStores stores;
    ConsoleCapture console;
    auto storage = stores.notifier(*m_backend);
    // Sets up a known c1/r1 mount with tok-1, so the check uses tok-2.
    QVERIFY(TaskWait::waitFor(storage->mountStorage(QStringLiteral("c1"), QStringLiteral("r1"))));
    TaskWait::waitFor(storage->checkMountStatus(QStringLiteral("c5")));

    // Turns the "-" marker into an empty optional.
    const auto orNone = [](const QString& text) { return text == u"-" ? std::nullopt : std::optional<QString>(text); };
    QCOMPARE(storage->state().mountedClawId, clawId == u"=" ? std::optional<QString>("c1") : orNone(clawId));
    QCOMPARE(storage->state().mountedRemoteId, orNone(remoteId));
    QCOMPARE(console.countStartingWith(QStringLiteral("Error checking mount status: ")), printsError ? 1 : 0);
    // The check must go to the claw passed in, not to the mounted one.
    QCOMPARE(requestLines(*m_backend).last(), QStringLiteral("GET /claws/c5/mount Bearer tok-2"));
}

void TestCloudStorageBackup::mountStatusOvertakenByAMountIsIgnored() {
    // The status check asked before the mount answers after it, with the state from before.
    FakeReply before = FakeReply::json(R"({"mounted":false})");
    // Holding the answer lets the mount finish first.
    before.held = true;
    m_backend->on("GET", "/claws/c1/mount", before);
    m_backend->on("POST", "/claws/c1/mount", FakeReply::json(R"({"mounted":true})"));
    StorageStores stores;
    auto storage = stores.notifier(*m_backend);
    auto check = storage->checkMountStatus(QStringLiteral("c1"));
    // Waits until the check request has actually been sent.
    QTRY_COMPARE(m_backend->requestsTo("GET", "/claws/c1/mount").size(), 1);
    // The mount starts after the check and completes while the check's answer is still held.
    QVERIFY(TaskWait::waitFor(storage->mountStorage(QStringLiteral("c1"), QStringLiteral("r1"))));
    QCOMPARE(m_backend->releaseHeld(), 1);
    TaskWait::waitFor(std::move(check));
    // The stale "not mounted" answer must not undo the newer mount.
    QCOMPARE(storage->state().mountedClawId, std::optional<QString>("c1"));
    QCOMPARE(storage->state().mountedRemoteId, std::optional<QString>("r1"));

    // A check asked after the mount is applied as ever.
    m_backend->on("GET", "/claws/c1/mount", FakeReply::json(R"({"mounted":false})"));
    TaskWait::waitFor(storage->checkMountStatus(QStringLiteral("c1")));
    // This check was sent after the mount, so its "not mounted" answer clears the claw id.
    QCOMPARE(storage->state().mountedClawId, std::nullopt);
}

void TestCloudStorageBackup::scopeMakesOneNotifier() {
    StorageStores stores;
    // A saved remote list in preferences, which the provider-built notifier must load.
    stores.prefs.setString(QStringLiteral("cloud_storage_remotes"),
                           QStringLiteral(R"([{"id":"r1","name":"Kept","type":"r2","config":{"bucket":"b"},)"
                                          R"("createdAt":"2025-01-01T00:00:00"}])"));
    PlatformServices platform;
    platform.preferences = &stores.prefs;
    platform.secureStore = &stores.secure;
    // The scope is built on the preferences and secure store of the test stores.
    RootScope scope(platform);
    CloudStorageNotifier& storage = scope.read(cloudStorageProvider);
    // Reading the provider twice returns the same instance.
    QCOMPARE(&scope.read(cloudStorageProvider), &storage);
    QTRY_VERIFY(!storage.state().isLoading);
    // The notifier loaded the one remote saved in preferences.
    QCOMPARE(names(storage.state()), QStringList{"Kept"});
}

// Runs the test class without a GUI application.
QTEST_GUILESS_MAIN(TestCloudStorageBackup)
#include "tst_cloud_storage_backup.moc"
