/*
 * Tests the device identity service, which keeps an Ed25519 key pair in a secure store as two
 * base64 items: the 32-byte seed and the public key. getOrCreate loads the pair, or generates and
 * writes a new one, logging which it did, then caches the identity. Overlapping calls share one
 * result. Most tests run against the real keychain store; the memory store covers caching and
 * failing reads and writes. libsodium independently checks that the items form one pair and that
 * signatures verify.
 */
#include <chrono>

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QTest>

#include <sodium.h>

#include "platform/keychain_secure_store.h"
#include "services/device_identity.h"
#include "support/console_capture.h"
#include "support/memory_secure_store.h"
#include "support/task_wait.h"

using namespace std::chrono_literals;

namespace {

// The item names as earlier installations wrote them: a renamed item would lose every device identity.
const QString kPrivate = QStringLiteral("openclaw_device_ed25519_private");
const QString kPublic = QStringLiteral("openclaw_device_ed25519_public");
// Expected console lines: each successful load or generation logs one of these, followed by the
// device id line.
const QString kGenerated = QStringLiteral("[DeviceIdentity] Generated new keypair");
const QString kLoaded = QStringLiteral("[DeviceIdentity] Loaded existing keypair");

QString deviceIdLine(const DeviceIdentity& identity) {
    return QStringLiteral("[DeviceIdentity] Device ID: ") + identity.id();
}

// Callers compare decoded sizes, so any text that does not decode to the expected length fails the
// checks that follow.
QByteArray decoded(const QString& base64) {
    return QByteArray::fromBase64(base64.toLatin1());
}

// The items hold one pair: the seed gives the stored public key.
bool itemsHoldOnePair(const std::optional<QString>& privateItem, const std::optional<QString>& publicItem) {
    if (!privateItem || !publicItem)
        return false;
    // The private item holds only the 32-byte seed; the full secret key is rebuilt from it to
    // derive the matching public key.
    const QByteArray seed = decoded(*privateItem);
    if (seed.size() != crypto_sign_SEEDBYTES)
        return false;
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(publicKey, secretKey, reinterpret_cast<const unsigned char*>(seed.constData()));
    return decoded(*publicItem) == QByteArray(reinterpret_cast<const char*>(publicKey), sizeof publicKey);
}

bool verifies(const QString& signature, const QString& payload, const QString& publicKey) {
    const QByteArray sig = decoded(signature);
    const QByteArray message = payload.toUtf8();
    const QByteArray key = decoded(publicKey);
    // Wrong sizes count as a failed verification rather than reaching libsodium with short
    // buffers.
    if (sig.size() != crypto_sign_BYTES || key.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig.constData()),
                                       reinterpret_cast<const unsigned char*>(message.constData()),
                                       static_cast<unsigned long long>(message.size()),
                                       reinterpret_cast<const unsigned char*>(key.constData())) == 0;
}

} // namespace

// Runs against the keyring peer's Secret Service, under a service name of its own; the memory
// store serves the failure paths the real one cannot be made to take.
class TestDeviceIdentity final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void firstRunGeneratesThenLoads();
    void identityFormats();
    void signatures_data();
    void signatures();
    void missingItemRegenerates_data();
    void missingItemRegenerates();
    void overlappingCallsMakeOnePair();
    void identityIsCached();
    void damagedItemFailsEveryTime_data();
    void damagedItemFailsEveryTime();
    void storeFailureLeavesNothingCached();
    void failedPublicWriteLeavesNoHalfPair();

private:
    // Reads straight from the keychain store, bypassing the service, to see what it actually
    // wrote.
    std::optional<QString> item(const QString& key) { return TaskWait::waitFor(m_store->read(key)); }

    std::unique_ptr<KeychainSecureStore> m_store;
};

void TestDeviceIdentity::initTestCase() {
    // sodium_init returns 0 or 1 on success and -1 on failure, so any non-negative value passes.
    QVERIFY(sodium_init() >= 0);
    SecureStoreOptions options;
    options.service = QStringLiteral("tst_device_identity");
    m_store = std::make_unique<KeychainSecureStore>(options);
}

void TestDeviceIdentity::init() {
    // Both items are removed before every test, so each test starts as a first run.
    TaskWait::waitFor(m_store->remove(kPrivate));
    TaskWait::waitFor(m_store->remove(kPublic));
}

void TestDeviceIdentity::cleanupTestCase() {
    // Leaves the keychain without this test's items once all tests have run.
    init();
}

void TestDeviceIdentity::firstRunGeneratesThenLoads() {
    ConsoleCapture console;
    DeviceIdentityService firstRun(*m_store);
    const DeviceIdentity created = TaskWait::waitFor(firstRun.getOrCreate());
    QCOMPARE(console.lines(), QStringList({kGenerated, deviceIdLine(created)}));
    QVERIFY(itemsHoldOnePair(item(kPrivate), item(kPublic)));

    console.clear();
    DeviceIdentityService secondRun(*m_store);
    const DeviceIdentity loaded = TaskWait::waitFor(secondRun.getOrCreate());
    QCOMPARE(console.lines(), QStringList({kLoaded, deviceIdLine(created)}));
    // A second service has no cache, so matching id, key and signature show the stored pair was
    // read back intact.
    QCOMPARE(loaded.id(), created.id());
    QCOMPARE(loaded.publicKey(), created.publicKey());
    const QString payload = QStringLiteral("v2|device|client|ui|operator||1700000000000|tok|nonce");
    // Ed25519 signatures are deterministic, so the same key and payload always give the same
    // signature.
    QCOMPARE(TaskWait::waitFor(loaded.sign(payload)), TaskWait::waitFor(created.sign(payload)));
}

void TestDeviceIdentity::identityFormats() {
    DeviceIdentityService service(*m_store);
    const DeviceIdentity identity = TaskWait::waitFor(service.getOrCreate());

    // The id is the lowercase hex SHA-256 of the raw 32-byte public key, which is 64 characters.
    // The public key is standard base64 of 32 bytes: 11 groups of 4 make 44 characters, and the 2
    // leftover bytes leave one '='.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(identity.id()).hasMatch());
    QCOMPARE(identity.publicKey().size(), 44);
    QVERIFY(identity.publicKey().endsWith(QLatin1Char('=')));
    const QByteArray rawPublic = decoded(identity.publicKey());
    QCOMPARE(rawPublic.size(), 32);
    QCOMPARE(identity.id(),
             QString::fromLatin1(QCryptographicHash::hash(rawPublic, QCryptographicHash::Sha256).toHex()));
    QCOMPARE(item(kPublic).value_or(QString()), identity.publicKey());
    QCOMPARE(decoded(item(kPrivate).value_or(QString())).size(), 32);
}

void TestDeviceIdentity::signatures_data() {
    QTest::addColumn<QString>("payload");
    QTest::newRow("connect payload") << QStringLiteral("v2|dev|cli|webchat|operator|operator.admin|1700000000000|t|n");
    QTest::newRow("empty") << QString();
    QTest::newRow("unicode") << QStringLiteral("nonce-é-密-🔑");
    QTest::newRow("long") << QString(10000, QLatin1Char('z'));
}

void TestDeviceIdentity::signatures() {
    QFETCH(QString, payload);
    DeviceIdentityService service(*m_store);
    const DeviceIdentity identity = TaskWait::waitFor(service.getOrCreate());

    const QString signature = TaskWait::waitFor(identity.sign(payload));
    // A 64-byte signature makes 22 base64 groups, which is 88 characters, the last two of them '='
    // padding.
    QCOMPARE(signature.size(), 88);
    QCOMPARE(TaskWait::waitFor(identity.sign(payload)), signature);
    QVERIFY(verifies(signature, payload, identity.publicKey()));
    // Appending a single character must break verification, showing that the signature covers the
    // whole payload.
    QVERIFY(!verifies(signature, payload + QLatin1Char('.'), identity.publicKey()));
}

void TestDeviceIdentity::missingItemRegenerates_data() {
    QTest::addColumn<QString>("missing");
    QTest::newRow("private item missing") << kPrivate;
    QTest::newRow("public item missing") << kPublic;
}

void TestDeviceIdentity::missingItemRegenerates() {
    QFETCH(QString, missing);
    DeviceIdentityService earlierRun(*m_store);
    const DeviceIdentity earlier = TaskWait::waitFor(earlierRun.getOrCreate());
    // Removing either item leaves half a pair. The service treats that as no pair and regenerates,
    // giving a new id.
    TaskWait::waitFor(m_store->remove(missing));

    ConsoleCapture console;
    DeviceIdentityService nextRun(*m_store);
    const DeviceIdentity next = TaskWait::waitFor(nextRun.getOrCreate());

    QCOMPARE(console.lines(), QStringList({kGenerated, deviceIdLine(next)}));
    QVERIFY(next.id() != earlier.id());
    QCOMPARE(item(kPublic).value_or(QString()), next.publicKey());
    QVERIFY(itemsHoldOnePair(item(kPrivate), item(kPublic)));
}

void TestDeviceIdentity::overlappingCallsMakeOnePair() {
    ConsoleCapture console;
    DeviceIdentityService service(*m_store);
    // Both tasks exist before either is awaited. A single generation log shows they shared one
    // pair rather than each writing its own.
    QCoro::Task<DeviceIdentity> first = service.getOrCreate();
    QCoro::Task<DeviceIdentity> second = service.getOrCreate();
    const DeviceIdentity a = TaskWait::waitFor(std::move(first));
    const DeviceIdentity b = TaskWait::waitFor(std::move(second));

    QCOMPARE(a.id(), b.id());
    QCOMPARE(console.countStartingWith(kGenerated), 1);
    QCOMPARE(console.countStartingWith(QStringLiteral("[DeviceIdentity] Device ID: ")), 1);
    QCOMPARE(item(kPublic).value_or(QString()), a.publicKey());
    QVERIFY(itemsHoldOnePair(item(kPrivate), item(kPublic)));
}

void TestDeviceIdentity::identityIsCached() {
    MemorySecureStore store;
    DeviceIdentityService service(store);
    const DeviceIdentity first = TaskWait::waitFor(service.getOrCreate());
    // Private is written before public. Clearing the store afterwards shows that later calls never
    // go back to it.
    QCOMPARE(store.writtenKeys(), QStringList({kPrivate, kPublic}));
    store.clear();
    store.resetCounters();

    ConsoleCapture console;
    for (int call = 0; call < 3; ++call) {
        const DeviceIdentity again = TaskWait::waitFor(service.getOrCreate());
        QCOMPARE(again.id(), first.id());
        QCOMPARE(again.publicKey(), first.publicKey());
    }
    // Zero reads, zero writes and no log lines prove that the three calls were served from the
    // cache.
    QCOMPARE(store.readCount() + store.writeCount(), 0);
    QVERIFY(console.lines().isEmpty());
}

void TestDeviceIdentity::damagedItemFailsEveryTime_data() {
    QTest::addColumn<QString>("damaged");
    QTest::addColumn<QString>("value");
    QTest::newRow("private not base64") << kPrivate << QStringLiteral("not*base64!");
    QTest::newRow("public not base64") << kPublic << QStringLiteral("%%%%");
    QTest::newRow("private too short") << kPrivate << QStringLiteral("AAAA");
    // 33 bytes is one more than a public key, so the value decodes but has the wrong length.
    QTest::newRow("public too long") << kPublic << QString::fromLatin1(QByteArray(33, 'k').toBase64());
}

void TestDeviceIdentity::damagedItemFailsEveryTime() {
    QFETCH(QString, damaged);
    QFETCH(QString, value);
    {
        DeviceIdentityService earlierRun(*m_store);
        // Scoped so that this first service and its cache are gone before the item is damaged.
        TaskWait::waitFor(earlierRun.getOrCreate());
    }
    TaskWait::waitFor(m_store->write(damaged, value));
    const std::optional<QString> otherItem = item(damaged == kPrivate ? kPublic : kPrivate);

    ConsoleCapture console;
    DeviceIdentityService service(*m_store);
    // Called twice to show that a failure is not cached as success and that no regeneration
    // overwrites the damaged pair.
    QVERIFY_THROWS_EXCEPTION(DeviceIdentityError, TaskWait::waitFor(service.getOrCreate()));
    QVERIFY_THROWS_EXCEPTION(DeviceIdentityError, TaskWait::waitFor(service.getOrCreate()));

    // Neither item is changed: damage leads to an error, not to a new pair.
    QCOMPARE(item(damaged).value_or(QString()), value);
    QCOMPARE(item(damaged == kPrivate ? kPublic : kPrivate), otherItem);
    QCOMPARE(console.countStartingWith(QStringLiteral("[DeviceIdentity] Device ID: ")), 0);
    try {
        TaskWait::waitFor(service.getOrCreate());
    } catch (const DeviceIdentityError& error) {
        const QString message = QString::fromUtf8(error.what());
        // The error text must not contain either stored item's value.
        QVERIFY2(!message.contains(value) && !message.contains(otherItem.value_or(QString())), error.what());
    }
}

void TestDeviceIdentity::storeFailureLeavesNothingCached() {
    MemorySecureStore store;
    store.setLatency(0ms);
    store.setFailing(true);
    DeviceIdentityService service(store);

    QCoro::Task<DeviceIdentity> first = service.getOrCreate();
    QCoro::Task<DeviceIdentity> second = service.getOrCreate();
    QVERIFY_THROWS_EXCEPTION(SecureStoreError, TaskWait::waitFor(std::move(first)));
    QVERIFY_THROWS_EXCEPTION(SecureStoreError, TaskWait::waitFor(std::move(second)));
    // One read for two calls shows the second joined the first's attempt, and both received its
    // error.
    QCOMPARE(store.readCount(), 1);

    // The failure left nothing cached, so this call reads again and, finding an empty store,
    // generates.
    store.setFailing(false);
    ConsoleCapture console;
    const DeviceIdentity identity = TaskWait::waitFor(service.getOrCreate());
    QCOMPARE(console.lines(), QStringList({kGenerated, deviceIdLine(identity)}));
    QVERIFY(itemsHoldOnePair(store.value(kPrivate), store.value(kPublic)));
}

void TestDeviceIdentity::failedPublicWriteLeavesNoHalfPair() {
    MemorySecureStore store;
    // A lone public item without a private one counts as missing, so the service generates a pair
    // and must write both items.
    store.setValue(kPublic, QString::fromLatin1(QByteArray(32, 'p').toBase64()));
    store.setFailingWrites({kPublic});
    DeviceIdentityService service(store);

    QVERIFY_THROWS_EXCEPTION(SecureStoreError, TaskWait::waitFor(service.getOrCreate()));
    // Once the public write fails, no private item may remain, whether it was never written or was
    // removed again.
    QVERIFY(!store.contains(kPrivate));

    store.setFailingWrites({});
    const DeviceIdentity identity = TaskWait::waitFor(service.getOrCreate());
    // The retry replaces the stale public item with the new pair's key.
    QCOMPARE(store.value(kPublic).value_or(QString()), identity.publicKey());
    QVERIFY(itemsHoldOnePair(store.value(kPrivate), store.value(kPublic)));
}

QTEST_GUILESS_MAIN(TestDeviceIdentity)
#include "tst_device_identity.moc"
