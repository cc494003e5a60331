/*
 * Tests a cloud storage notifier that keeps its remotes in memory, writes the non-secret part of
 * each remote's config as a JSON list in preferences, and moves secret fields into a secure store
 * entry keyed by remote id. It also mirrors each add, update and delete to an HTTP backend using a
 * bearer token. Each test builds a fresh StorageStores (preferences, secure store, token source)
 * and a notifier over a FakeBackend, and awaits every returned task with TaskWait::waitFor. It
 * then checks the state, the preference file on disk, the secure entry, the recorded requests and
 * the captured console output. Loading runs asynchronously, so tests that read loaded state first
 * poll isLoading with QTRY_VERIFY.
 */
#include <QTest>
#include <QUuid>

#include "storage_fixture.h"
#include "support/console_capture.h"
#include "support/task_wait.h"

using namespace StorageTest;

namespace {

// Sample secret values; the tests search the preference file, console output and request bodies
// for them to see where secrets end up.
const QString kS3Secret = QStringLiteral("s3-secret-wJalrXUtnFEMI");
const QString kGcsJson = QStringLiteral("{\"type\":\"service_account\",\"private_key\":\"-----BEGIN KEY-----abc\"}");
const QString kDropboxToken = QStringLiteral("sl.dropbox-token-XYZ987");

// Passing an empty secret gives an s3 remote with no secret value, which secretsSplitOnDisk
// expects to leave out of the secure entry.
StringMap s3Config(const QString& secret = kS3Secret) {
    return {{"accessKey", "AKIA-PUBLIC-1"}, {"secretKey", secret}, {"region", "eu-west-1"}, {"bucket", "claw-bkp"}};
}

// Adds remotes named A, B, C (dropbox) and waits for their saves and mirrors.
void addThree(CloudStorageNotifier& storage) {
    // Each add is awaited before the next, so the remotes appear in the order A, B, C and A, the
    // first one added, becomes the active remote.
    for (const char* name : {"A", "B", "C"})
        TaskWait::waitFor(
            storage.addRemote({{"token", kDropboxToken}}, QString::fromLatin1(name), CloudStorageType::dropbox));
}

// A stored remote object in the JSON form, as an earlier version wrote it.
Json storedRemote(const char* id, const char* type, Json config) {
    // Every field is filled in because brokenListLoadsNothing shows that one item lacking
    // createdAt makes the whole list fail to load.
    return Json{{"id", id},
                {"name", id},
                {"type", type},
                {"config", config},
                {"isEnabled", true},
                {"autoSync", false},
                {"createdAt", "2025-02-03T04:05:06.789"}};
}

} // namespace

// QtTest runs each private slot as a test, calling initTestCase once first and init before every
// test; a slot ending in _data supplies the rows read by QFETCH in the test of the same name.
class TestCloudStorageStore final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void firstRemoteBecomesActive();
    void deleteFixesActiveRemote_data();
    void deleteFixesActiveRemote();
    void setActiveRemoteStaysLocal();
    void toggleAutoSync();
    void updateOfUnknownIdOnlySaves();

    void secretsSplitOnDisk();
    void reloadJoinsTheStores();
    void olderListMovesSecrets_data();
    void olderListMovesSecrets();
    void brokenListLoadsNothing_data();
    void brokenListLoadsNothing();
    void unreadableSecretsLeaveFieldsEmpty_data();
    void unreadableSecretsLeaveFieldsEmpty();
    void failedSecretWriteKeepsStoredList();
    void loadingFlag();

    void mirrorsEveryChange();
    void backendFailureKeepsLocalChange();

private:
    // One listening backend shared by every test except backendFailureKeepsLocalChange, which
    // starts its own refusing one.
    std::unique_ptr<FakeBackend> m_backend;
};

void TestCloudStorageStore::initTestCase() {
    m_backend = std::make_unique<FakeBackend>();
    QVERIFY(m_backend->listen());
    // Registered once for the whole run, so the PUT mirrors from every test's adds and updates get
    // a success reply.
    m_backend->on("PUT", "/cloud-storage", FakeReply::json(R"({"data":{"id":"x"}})"));
}

void TestCloudStorageStore::init() {
    // Without this, requests from earlier tests would show up in this test's request counts and
    // lists.
    m_backend->clearRequests();
}

void TestCloudStorageStore::firstRemoteBecomesActive() {
    StorageStores stores;
    auto storage = stores.notifier(*m_backend);
    // Loading starts when the notifier is built; waiting for it to finish keeps the adds below
    // from racing the load.
    QTRY_VERIFY(!storage->state().isLoading);
    // Taken one millisecond back so a createdAt stamped in the same millisecond still passes the
    // >= check.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    addThree(*storage);

    QCOMPARE(names(storage->state()), (QStringList{"A", "B", "C"}));
    const CloudStorageRemote& first = storage->state().remotes.first();
    QCOMPARE(storage->state().activeRemoteId, std::optional<QString>(first.id));
    QCOMPARE(stores.prefs.getString("cloud_storage_active_remote"), std::optional<QString>(first.id));
    // Ids are random UUIDs, and the next check shows two adds never share one.
    QCOMPARE(QUuid::fromString(first.id).version(), QUuid::Random);
    QVERIFY(first.id != storage->state().remotes.at(1).id);
    QVERIFY(first.isEnabled);
    QVERIFY(!first.autoSync);
    QVERIFY(first.createdAt >= before && first.createdAt <= QDateTime::currentDateTime());
}

void TestCloudStorageStore::deleteFixesActiveRemote_data() {
    QTest::addColumn<QString>("active");
    QTest::addColumn<QStringList>("deleted");
    QTest::addColumn<QString>("expectedActive"); // "" for none
    // Deleting the active remote makes the first remaining remote active, deleting another remote
    // keeps the active one, and an id matching no remote changes nothing locally.
    QTest::newRow("active deleted: first remaining") << "B" << QStringList{"B"} << "A";
    QTest::newRow("first and active deleted") << "A" << QStringList{"A"} << "B";
    QTest::newRow("other deleted: active kept") << "C" << QStringList{"A"} << "C";
    QTest::newRow("last remote deleted") << "A" << QStringList{"A", "B", "C"} << "";
    QTest::newRow("unknown id") << "B" << QStringList{"Z"} << "B";
}

void TestCloudStorageStore::deleteFixesActiveRemote() {
    QFETCH(QString, active);
    QFETCH(QStringList, deleted);
    QFETCH(QString, expectedActive);
    StorageStores stores;
    auto storage = stores.notifier(*m_backend);
    addThree(*storage);
    // Names with no remote, such as Z, map to the fixed id "unknown-id", so the delete still sends
    // a request with a path to compare.
    const auto idOf = [&storage](const QString& name) {
        const QString id = remoteNamed(storage->state(), name).id;
        return id.isEmpty() ? QStringLiteral("unknown-id") : id;
    };
    TaskWait::waitFor(storage->setActiveRemote(idOf(active)));
    const QString expectedId = expectedActive.isEmpty() ? QString() : idOf(expectedActive);

    // Ids are gathered before any delete because idOf reads the current state, where a deleted
    // name would resolve to "unknown-id".
    QStringList deletedIds;
    for (const QString& name : deleted)
        deletedIds << idOf(name);
    // Drops the PUTs from the adds, leaving only the delete requests for the comparison below.
    m_backend->clearRequests();
    for (const QString& id : deletedIds)
        TaskWait::waitFor(storage->deleteRemote(id));

    // With no remote left, the active key must be gone from both the preferences object and the
    // file, not just set empty.
    if (expectedActive.isEmpty()) {
        QVERIFY(!storage->state().activeRemoteId);
        QVERIFY(!stores.prefs.containsKey("cloud_storage_active_remote"));
        QVERIFY(!stores.fileOnDisk().contains("cloud_storage_active_remote"));
        QCOMPARE(stores.storedList().size(), size_t(0));
    } else {
        QCOMPARE(storage->state().activeRemoteId, std::optional<QString>(expectedId));
        QCOMPARE(stores.prefs.getString("cloud_storage_active_remote"), std::optional<QString>(expectedId));
    }
    // Every delete reaches the backend, known id or not.
    QStringList deletes;
    for (const QString& id : deletedIds)
        deletes << "DELETE /cloud-storage/" + id;
    QStringList sent;
    for (const RecordedRequest& request : m_backend->requests())
        sent << QString::fromLatin1(request.method) + u' ' + request.path;
    QCOMPARE(sent, deletes);
}

void TestCloudStorageStore::setActiveRemoteStaysLocal() {
    StorageStores stores;
    auto storage = stores.notifier(*m_backend);
    addThree(*storage);
    m_backend->clearRequests();
    // The token call count stays unchanged, which shows that setActiveRemote fetches no token; it
    // also stores an id matching no remote without checking it.
    const int tokenCalls = stores.tokens.calls;
    TaskWait::waitFor(storage->setActiveRemote(QStringLiteral("not-a-remote")));
    QCOMPARE(storage->state().activeRemoteId, std::optional<QString>("not-a-remote"));
    QCOMPARE(stores.prefs.getString("cloud_storage_active_remote"), std::optional<QString>("not-a-remote"));
    QVERIFY(m_backend->requests().isEmpty());
    QCOMPARE(stores.tokens.calls, tokenCalls);
}

void TestCloudStorageStore::toggleAutoSync() {
    StorageStores stores;
    auto storage = stores.notifier(*m_backend);
    addThree(*storage);
    m_backend->clearRequests();
    stores.secure.resetCounters();
    // A full state copy, so the unknown-id toggle below can be shown to change nothing at all.
    const CloudStorageState before = storage->state();

    TaskWait::waitFor(storage->toggleAutoSync(QStringLiteral("no-such-remote")));
    QVERIFY(storage->state() == before);
    QVERIFY(m_backend->requests().isEmpty());
    // Writes and removes are summed, so neither kind of secure-store access may happen for an
    // unknown id.
    QCOMPARE(stores.secure.writeCount() + stores.secure.removeCount(), 0);

    const QString id = remoteNamed(storage->state(), "B").id;
    TaskWait::waitFor(storage->toggleAutoSync(id));
    QVERIFY(remoteNamed(storage->state(), "B").autoSync);
    // Index 1 holds B because the stored list keeps insertion order; the toggle is written to
    // preferences at once.
    QVERIFY(stores.storedList()[1]["autoSync"] == Json(true));
    QCOMPARE(m_backend->requests().size(), 1);
    // A single PUT carries the toggled remote with its new autoSync value.
    QVERIFY(m_backend->requests().first().body.contains(R"("autoSync":true)"));

    TaskWait::waitFor(storage->toggleAutoSync(id));
    QVERIFY(!remoteNamed(storage->state(), "B").autoSync);
    QVERIFY(stores.storedList()[1]["autoSync"] == Json(false));
}

void TestCloudStorageStore::updateOfUnknownIdOnlySaves() {
    StorageStores stores;
    auto storage = stores.notifier(*m_backend);
    addThree(*storage);
    m_backend->clearRequests();
    stores.secure.resetCounters();
    // Only the name is set; the other Changes fields stay unset.
    const CloudStorageRemote::Changes rename{.name = QStringLiteral("X")};
    TaskWait::waitFor(storage->updateRemote(QStringLiteral("no-such-remote"), rename));
    QCOMPARE(names(storage->state()), (QStringList{"A", "B", "C"}));
    QVERIFY(m_backend->requests().isEmpty());
    // For an unknown id the names stay the same and no request is sent, yet the secrets entry is
    // still written exactly once.
    QCOMPARE(stores.secure.writtenKeys(), QStringList{"cloud_storage_remote_secrets"});
}

void TestCloudStorageStore::secretsSplitOnDisk() {
    StorageStores stores;
    auto storage = stores.notifier(*m_backend);
    TaskWait::waitFor(storage->addRemote(s3Config(), QStringLiteral("S3"), CloudStorageType::s3));
    TaskWait::waitFor(storage->addRemote({{"credentials", kGcsJson}, {"bucket", "gcs-bkp"}}, QStringLiteral("GCS"),
                                         CloudStorageType::gcs));
    // An empty secret is no value: no entry for this remote.
    TaskWait::waitFor(
        storage->addRemote(s3Config(QString()), QStringLiteral("S3 without secret"), CloudStorageType::s3));
    const QString s3Id = remoteNamed(storage->state(), "S3").id;
    const QString gcsId = remoteNamed(storage->state(), "GCS").id;

    // fileOnDisk returns the raw preference bytes, so these checks see exactly what was persisted.
    const QByteArray onDisk = stores.fileOnDisk();
    QVERIFY(onDisk.contains("AKIA-PUBLIC-1"));
    QVERIFY(onDisk.contains("gcs-bkp"));
    // Whole secrets and fragments of them are both searched for; QVERIFY2 prints the file if one
    // is found.
    for (const QString& secret : {kS3Secret, kGcsJson, QStringLiteral("private_key"), QStringLiteral("wJalrXUtnFEMI")})
        QVERIFY2(!onDisk.contains(secret.toUtf8()), onDisk.constData());
    // The secret field names are absent too, so secret keys are removed from the stored config,
    // not blanked.
    QVERIFY(!onDisk.contains("secretKey"));
    QVERIFY(!onDisk.contains("credentials"));

    const Json list = stores.storedList();
    // The stored config keeps the remaining fields in their original order: accessKey, region,
    // bucket.
    QCOMPARE(JsonUtil::dump(list[0]["config"]),
             QStringLiteral(R"({"accessKey":"AKIA-PUBLIC-1","region":"eu-west-1","bucket":"claw-bkp"})"));
    // The entry maps each remote id to an object of only its secret fields, and the remote with an
    // empty secretKey has no entry. The credentials value is kept as a JSON string, which is why
    // it is dumped as an escaped string.
    QCOMPARE(JsonUtil::dump(stores.storedSecrets()),
             QStringLiteral(R"({"%1":{"secretKey":"%2"},"%3":{"credentials":%4}})")
                 .arg(s3Id, kS3Secret, gcsId, JsonUtil::dump(Json(JsonUtil::str(kGcsJson)))));

    // Without secret values left, the secure entry goes.
    TaskWait::waitFor(storage->deleteRemote(s3Id));
    TaskWait::waitFor(storage->deleteRemote(gcsId));
    // Once no remote has secrets left, the key is removed rather than kept as an empty object; the
    // remote without a secret stays in the list.
    QVERIFY(!stores.secure.contains("cloud_storage_remote_secrets"));
    QCOMPARE(stores.storedList().size(), size_t(1));
}

void TestCloudStorageStore::reloadJoinsTheStores() {
    StorageStores stores;
    CloudStorageState saved;
    {
        // Built inside a block, so the first notifier is gone before the second reads the same
        // stores back.
        auto storage = stores.notifier(*m_backend);
        TaskWait::waitFor(storage->addRemote(s3Config(), QStringLiteral("S3"), CloudStorageType::s3));
        TaskWait::waitFor(
            storage->addRemote({{"url", "https://dav.example.org"}, {"user", "u"}, {"pass", "dav-pass-1"}},
                               QStringLiteral("DAV"), CloudStorageType::webdav));
        TaskWait::waitFor(storage->setActiveRemote(remoteNamed(storage->state(), "DAV").id));
        saved = storage->state();
    }
    auto reloaded = stores.notifier(*m_backend);
    QTRY_VERIFY(!reloaded->state().isLoading);
    QCOMPARE(reloaded->state().remotes.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const CloudStorageRemote& a = saved.remotes.at(i);
        const CloudStorageRemote& b = reloaded->state().remotes.at(i);
        QCOMPARE(b.id, a.id);
        QCOMPARE(b.type, a.type);
        // Config equality after reload shows the secret fields rejoin the stored non-secret ones;
        // on failure the reloaded config is printed.
        QVERIFY2(b.config == a.config, qPrintable(JsonUtil::dump(JsonUtil::fromStringMap(b.config))));
        // Compared as milliseconds since the epoch because the stored form keeps millisecond
        // precision.
        QCOMPARE(b.createdAt.toMSecsSinceEpoch(), a.createdAt.toMSecsSinceEpoch());
        // isConfigured holds only because the secrets were joined back in.
        QVERIFY(b.isConfigured());
    }
    QCOMPARE(reloaded->state().activeRemoteId, saved.activeRemoteId);
}

void TestCloudStorageStore::olderListMovesSecrets_data() {
    QTest::addColumn<bool>("secureHasOne");
    QTest::addColumn<QString>("expectedSecret");
    QTest::newRow("only the preferences hold it") << false << "old-prefs-secret-1";
    QTest::newRow("secure entry wins") << true << "secure-secret-2";
}

void TestCloudStorageStore::olderListMovesSecrets() {
    QFETCH(bool, secureHasOne);
    QFETCH(QString, expectedSecret);
    StorageStores stores;
    // Written by an earlier version: the secret inside the config, not in form order.
    const Json list = Json::array({storedRemote("r1", "s3",
                                                Json{{"bucket", "b1"},
                                                     {"secretKey", "old-prefs-secret-1"},
                                                     {"accessKey", "AK1"},
                                                     {"region", "us-east-1"}}),
                                   storedRemote("r2", "dropbox", Json{{"path", "/x"}})});
    // Synced so the file holds the old secret before loading, as the next check confirms.
    stores.prefs.setString("cloud_storage_remotes", JsonUtil::dump(list));
    stores.prefs.sync();
    if (secureHasOne)
        stores.secure.setValue("cloud_storage_remote_secrets", R"({"r1":{"secretKey":"secure-secret-2"}})");
    QVERIFY(stores.fileOnDisk().contains("old-prefs-secret-1"));

    auto storage = stores.notifier(*m_backend);
    QTRY_VERIFY(!storage->state().isLoading);
    const CloudStorageRemote& r1 = storage->state().remotes.first();
    // The config comes back as accessKey, secretKey, region, bucket, not in the bucket-first
    // stored order.
    QCOMPARE(JsonUtil::dump(JsonUtil::fromStringMap(r1.config)),
             QStringLiteral(R"({"accessKey":"AK1","secretKey":"%1","region":"us-east-1","bucket":"b1"})")
                 .arg(expectedSecret));
    QVERIFY(r1.isConfigured());

    // Right after the load: the file holds no secret, the secure entry does.
    const QByteArray onDisk = stores.fileOnDisk();
    // Loading rewrote the file without the secret and moved it to the secure entry; in the "secure
    // entry wins" row the old preferences value is dropped.
    QVERIFY2(!onDisk.contains("old-prefs-secret-1"), onDisk.constData());
    QVERIFY(!onDisk.contains("secure-secret-2"));
    QVERIFY(onDisk.contains("AK1"));
    QCOMPARE(JsonUtil::dump(stores.storedSecrets()),
             QStringLiteral(R"({"r1":{"secretKey":"%1"}})").arg(expectedSecret));
    // Moving secrets during the load sends nothing to the backend.
    QVERIFY(m_backend->requests().isEmpty());
}

void TestCloudStorageStore::brokenListLoadsNothing_data() {
    QTest::addColumn<QString>("stored");
    // The good item has an empty config, so in each row only the other part of the text is broken.
    const QString good = JsonUtil::dump(storedRemote("ok", "s3", Json::object()));
    QTest::newRow("not JSON") << "[{\"id\":";
    QTest::newRow("not a list") << "{\"id\":\"ok\"}";
    QTest::newRow("item not an object") << "[" + good + ",\"r2\"]";
    // One number among config values rejects the whole list, not just the item holding it.
    QTest::newRow("number in one config")
        << "[" + good + "," + JsonUtil::dump(storedRemote("bad", "s3", Json{{"port", 22}})) + "]";
    QTest::newRow("one item without createdAt") << "[" + good + R"(,{"id":"x","name":"x","type":"s3","config":{}}])";
    // A config nested 120000 levels deep also makes the load yield no remotes.
    QTest::newRow("config nested 120000 levels") << "[" + good + R"(,{"id":"x","name":"x","type":"s3","config":{"a":)" +
                                                        QString(120000, u'[') + QString(120000, u']') + "}}]";
}

void TestCloudStorageStore::brokenListLoadsNothing() {
    QFETCH(QString, stored);
    StorageStores stores;
    stores.prefs.setString("cloud_storage_remotes", stored);
    // The active id "ok" is kept even though no remote loads, so it is not checked against the
    // list.
    stores.prefs.setString("cloud_storage_active_remote", "ok");
    auto storage = stores.notifier(*m_backend);
    QTRY_VERIFY(!storage->state().isLoading);
    QVERIFY(storage->state().remotes.isEmpty());
    QCOMPARE(storage->state().activeRemoteId, std::optional<QString>("ok"));
    // Nothing is rewritten until the next change, which stores the list in memory.
    QCOMPARE(stores.prefs.getString("cloud_storage_remotes"), std::optional<QString>(stored));
    TaskWait::waitFor(storage->addRemote({{"token", "t"}}, QStringLiteral("New"), CloudStorageType::dropbox));
    // The next save writes only the in-memory list, so the broken stored text is replaced by the
    // single new remote.
    QCOMPARE(stores.storedList().size(), size_t(1));
}

void TestCloudStorageStore::unreadableSecretsLeaveFieldsEmpty_data() {
    QTest::addColumn<QString>("entry"); // "<fail>" makes the secure store refuse reads
    QTest::newRow("store refuses") << "<fail>";
    QTest::newRow("not JSON") << "{{";
    QTest::newRow("not an object") << "[1,2]";
    QTest::newRow("remote's secrets not an object") << R"({"r1":"s3cr3t"})";
    QTest::newRow("secret not text") << R"({"r1":{"secretKey":42}})";
    // One remote's secrets nested a million levels deep.
    QTest::newRow("nested a million levels") << R"({"r1":)" + QString(1000000, u'[') + QString(1000000, u']') + "}";
}

void TestCloudStorageStore::unreadableSecretsLeaveFieldsEmpty() {
    QFETCH(QString, entry);
    StorageStores stores;
    const Json list =
        Json::array({storedRemote("r1", "s3", Json{{"accessKey", "AK1"}, {"region", "r"}, {"bucket", "b"}})});
    stores.prefs.setString("cloud_storage_remotes", JsonUtil::dump(list));
    if (entry == u"<fail>")
        stores.secure.setFailing(true);
    else
        stores.secure.setValue("cloud_storage_remote_secrets", entry);
    auto storage = stores.notifier(*m_backend);
    QTRY_VERIFY(!storage->state().isLoading);
    QCOMPARE(storage->state().remotes.size(), 1);
    const CloudStorageRemote& r1 = storage->state().remotes.first();
    // In every row the load still finishes with the remote present: its secret reads as empty
    // while the non-secret field survives, so isConfigured is false.
    QCOMPARE(r1.value("secretKey"), QString());
    QCOMPARE(r1.value("accessKey"), QStringLiteral("AK1"));
    QVERIFY(!r1.isConfigured());
}

void TestCloudStorageStore::failedSecretWriteKeepsStoredList() {
    StorageStores stores;
    auto storage = stores.notifier(*m_backend);
    TaskWait::waitFor(storage->addRemote(s3Config(), QStringLiteral("S3"), CloudStorageType::s3));
    // Snapshot of the stored list from before the secure store starts failing.
    const Json storedBefore = stores.storedList();

    ConsoleCapture console;
    stores.secure.setFailing(true);
    const CloudStorageRemote::Changes rename{.name = QStringLiteral("Renamed"),
                                             .config = s3Config(QStringLiteral("new-secret-value-9"))};
    // Renames the remote and, in the same update, gives it a new secret value.
    TaskWait::waitFor(storage->updateRemote(storage->state().remotes.first().id, rename));
    // The in-memory state keeps the rename even though saving failed.
    QCOMPARE(storage->state().remotes.first().name, QStringLiteral("Renamed"));
    // The list is not written without its secrets being kept; the change still reaches the backend.
    QVERIFY(stores.storedList() == storedBefore);
    // Exactly one error line is logged, and it does not include the new secret value.
    QCOMPARE(console.countStartingWith(QStringLiteral("Error saving cloud storage remotes: ")), 1);
    QVERIFY(!console.contains(QStringLiteral("new-secret-value-9")));
    // Two PUTs: one from the add and one from the update, which is sent despite the failed save.
    QCOMPARE(m_backend->requestsTo("PUT", "/cloud-storage").size(), 2);
}

void TestCloudStorageStore::loadingFlag() {
    StorageStores stores;
    // The 30 ms secure-store delay keeps the load running long enough to observe isLoading right
    // after construction.
    stores.secure.setLatency(std::chrono::milliseconds(30));
    stores.prefs.setString("cloud_storage_remotes",
                           JsonUtil::dump(Json::array({storedRemote("r1", "b2", Json::object())})));
    auto storage = stores.notifier(*m_backend);
    QVERIFY(storage->state().isLoading);
    QVERIFY(storage->state().remotes.isEmpty());
    QTRY_VERIFY(!storage->state().isLoading);
    // Once loading ends, the single stored remote is present, even though its config is empty.
    QCOMPARE(storage->state().remotes.size(), 1);
}

void TestCloudStorageStore::mirrorsEveryChange() {
    StorageStores stores;
    // Capture starts before the notifier exists, so every line it prints is searched.
    ConsoleCapture console;
    auto storage = stores.notifier(*m_backend);
    QTRY_VERIFY(!storage->state().isLoading);

    TaskWait::waitFor(storage->addRemote(s3Config(), QStringLiteral("S3"), CloudStorageType::s3));
    const QString id = storage->state().remotes.first().id;
    StringMap edited = s3Config(QStringLiteral("rotated-secret-2"));
    // The new path field comes last, after the s3 fields, and keeps that place in the request
    // body.
    edited.emplace_back(QStringLiteral("path"), QStringLiteral("claws/"));
    const CloudStorageRemote::Changes edit{.name = QStringLiteral("S3 main"), .config = edited};
    TaskWait::waitFor(storage->updateRemote(id, edit));
    TaskWait::waitFor(storage->deleteRemote(id));

    // requestLines pairs method and path with the Authorization value; tok-1 to tok-3 show that
    // each request fetched its own token.
    QCOMPARE(requestLines(*m_backend),
             (QStringList{"PUT /cloud-storage Bearer tok-1", "PUT /cloud-storage Bearer tok-2",
                          "DELETE /cloud-storage/" + id + " Bearer tok-3"}));
    const QList<RecordedRequest>& requests = m_backend->requests();
    // The backend gets the full field values, secrets included.
    QCOMPARE(QString::fromUtf8(requests.at(0).body),
             QStringLiteral(R"({"name":"S3","type":"s3","config":{"accessKey":"AKIA-PUBLIC-1","secretKey":"%1",)"
                            R"("region":"eu-west-1","bucket":"claw-bkp"},"isEnabled":true,"autoSync":false,"id":"%2"})")
                 .arg(kS3Secret, id));
    QCOMPARE(
        QString::fromUtf8(requests.at(1).body),
        QStringLiteral(R"({"name":"S3 main","type":"s3","config":{"accessKey":"AKIA-PUBLIC-1",)"
                       R"("secretKey":"rotated-secret-2","region":"eu-west-1","bucket":"claw-bkp","path":"claws/"},)"
                       R"("isEnabled":true,"autoSync":false,"id":"%1"})")
            .arg(id));
    // The delete carries no body; the id travels only in the path.
    QVERIFY(requests.at(2).body.isEmpty());
    QCOMPARE(stores.tokens.calls, 3);
    for (const QString& secret : {kS3Secret, QStringLiteral("rotated-secret-2")})
        QVERIFY(!console.contains(secret));
}

void TestCloudStorageStore::backendFailureKeepsLocalChange() {
    FakeBackend refusing;
    QVERIFY(refusing.listen());
    // Every PUT to this backend fails with status 500.
    refusing.on("PUT", "/cloud-storage", FakeReply::json(R"({"error":"denied"})", 500));
    StorageStores stores;
    // The token source now yields no token.
    stores.tokens.noToken = true;
    ConsoleCapture console;
    auto storage = stores.notifier(refusing);
    TaskWait::waitFor(storage->addRemote({{"token", kDropboxToken}}, QStringLiteral("Box"), CloudStorageType::dropbox));
    // The refused mirror does not undo the local add: both state and the stored list keep the
    // remote.
    QCOMPARE(names(storage->state()), QStringList{"Box"});
    QCOMPARE(stores.storedList().size(), size_t(1));
    QCOMPARE(refusing.requests().size(), 1);
    // No token to be had: the request goes without one.
    QVERIFY(!refusing.requests().first().hasHeader("Authorization"));
    // The failed PUT is logged once under the save error prefix.
    QCOMPARE(console.countStartingWith(QStringLiteral("Error saving cloud storage config: ")), 1);

    TaskWait::waitFor(storage->deleteRemote(storage->state().remotes.first().id));
    QVERIFY(storage->state().remotes.isEmpty());
    // The delete is also logged once as an error, yet the remote is still removed locally.
    QCOMPARE(console.countStartingWith(QStringLiteral("Error deleting cloud storage config: ")), 1);
    // The remote's token appears in none of the logged error lines.
    QVERIFY(!console.contains(kDropboxToken));
}

// Runs the tests without a GUI application; the moc include is needed because the Q_OBJECT class
// is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestCloudStorageStore)
#include "tst_cloud_storage_store.moc"
