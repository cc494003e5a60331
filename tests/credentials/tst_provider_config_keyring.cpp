/*
 * Checks that provider credentials move out of a plain settings file into the system keychain. It
 * seeds a preferences file with legacy config_ entries and an unrelated locale, and puts a
 * competing AWS secret in the keychain. It then builds a ProviderConfigNotifier over both and
 * waits for loading to end. The tokens must read back with the keychain's AWS value winning, no
 * config_ key or secret may stay in the file, and tokens fetched from a fake backend must stay out
 * of it. A second notifier then reloads everything, and the captured console must show no secret.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include "platform/keychain_secure_store.h"
#include "platform/preferences.h"
#include "providers/provider_config_provider.h"
#include "services/api_client.h"
#include "support/console_capture.h"
#include "support/fake_backend.h"
#include "support/task_wait.h"

namespace {

// An unopenable file yields an empty array, so a missing file reads as containing nothing.
QByteArray fileOnDisk(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Distinct marker values, so each one can be searched for separately in the file bytes and the
// console output.
const QString kHetzner = QStringLiteral("hz-legacy-prefs-token-01");
const QString kAwsSecret = QStringLiteral("aws-legacy-secret-key-02");
const QString kKeychainAws = QStringLiteral("aws-keychain-secret-03");
const QString kCloudFly = QStringLiteral("fly-cloud-token-04");

} // namespace

// The credential entries against the real Secret Service and a real settings file.
class TestProviderConfigKeyring final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void entriesLeaveThePreferencesFile();

private:
    QString m_service;
};

void TestProviderConfigKeyring::init() {
    // A fresh UUID suffix keeps each run's keychain entries apart from other runs and from a real
    // install.
    m_service = QStringLiteral("brimlet-test-credentials-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void TestProviderConfigKeyring::cleanup() {
    KeychainSecureStore store(SecureStoreOptions{.service = m_service});
    // Errors are swallowed so that a key that was never written does not stop the removal of the
    // rest.
    for (const QString& key : ProviderConfigKeys::storageKeys()) {
        try {
            TaskWait::waitFor(store.remove(key));
        } catch (const SecureStoreError&) {
        }
    }
}

void TestProviderConfigKeyring::entriesLeaveThePreferencesFile() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("prefs.ini"));
    {
        // This inner scope destroys the Preferences before the file is read at the check below.
        Preferences old(file);
        old.setString(QStringLiteral("config_hetzner_token"), kHetzner);
        old.setString(QStringLiteral("config_aws_secret_key"), kAwsSecret);
        old.setString(QStringLiteral("config_aws_region"), QStringLiteral("eu-west-2"));
        old.setString(QStringLiteral("app_locale"), QStringLiteral("fr"));
    }
    QVERIFY(fileOnDisk(file).contains(kHetzner.toUtf8()));
    {
        // The keychain already holds the AWS secret: its value stays, the file's goes.
        KeychainSecureStore secure(SecureStoreOptions{.service = m_service});
        TaskWait::waitFor(secure.write(QStringLiteral("config_aws_secret_key"), kKeychainAws));
    }

    ConsoleCapture console;
    FakeBackend backend;
    QVERIFY(backend.listen());
    {
        Preferences prefs(file);
        KeychainSecureStore secure(SecureStoreOptions{.service = m_service});
        ProviderConfigNotifier store(&prefs, &secure);
        // Loading is asynchronous, so the state is polled for up to 20 seconds before any token is
        // read.
        QTRY_VERIFY_WITH_TIMEOUT(!store.state().isLoading, 20000);
        QCOMPARE(*store.state().getTokensForProvider(QStringLiteral("hetzner")),
                 (StringMap{{"HETZNER_API_TOKEN", kHetzner}}));
        QCOMPARE(*store.state().getTokensForProvider(QStringLiteral("aws")),
                 (StringMap{{"AWS_SECRET_ACCESS_KEY", kKeychainAws}, {"AWS_REGION", "eu-west-2"}}));

        const QByteArray moved = fileOnDisk(file);
        // The failure message prints the file's bytes, so a leftover value shows what remained.
        for (const QString& value : {kHetzner, kAwsSecret, kKeychainAws, QStringLiteral("eu-west-2")})
            QVERIFY2(!moved.contains(value.toUtf8()), moved.constData());
        // Only config_-prefixed entries must go; app_locale has to survive the move.
        QVERIFY(!moved.contains("config_"));
        QVERIFY(moved.contains("app_locale"));

        // Values from the backend land in the keychain, never in the file.
        backend.on("GET", "/provider-configs",
                   FakeReply::json(QByteArray(R"({"data":[{"provider":"flyio","tokens":{"FLY_API_TOKEN":")") +
                                   kCloudFly.toUtf8() + R"("}}]})"));
        ApiClient client(ApiClient::Options{backend.baseUrl()});
        // The fly token fetched here must not reach the file, only the keychain that is checked
        // later.
        TaskWait::waitFor(store.loadFromCloud(&client));
        QVERIFY(!fileOnDisk(file).contains(kCloudFly.toUtf8()));
    }

    // A fresh store and a fresh view of the file find every entry in the keychain.
    Preferences prefs(file);
    KeychainSecureStore secure(SecureStoreOptions{.service = m_service});
    // Reading the keychain directly shows the token was stored there, not only held in memory.
    QCOMPARE(TaskWait::waitFor(secure.read(QStringLiteral("config_hetzner_token"))), std::optional<QString>(kHetzner));
    ProviderConfigNotifier reloaded(&prefs, &secure);
    QTRY_VERIFY_WITH_TIMEOUT(!reloaded.state().isLoading, 20000);
    QStringList providers;
    for (const ProviderConfig& config : reloaded.state().configs)
        providers << config.provider;
    // The reloaded state must list hetzner, flyio, aws in exactly this order.
    QCOMPARE(providers, (QStringList{"hetzner", "flyio", "aws"}));
    QCOMPARE(*reloaded.state().getTokensForProvider(QStringLiteral("flyio")),
             (StringMap{{"FLY_API_TOKEN", kCloudFly}}));

    // The capture began before either notifier existed, so it covers all of their logging.
    for (const QString& value : {kHetzner, kAwsSecret, kKeychainAws, kCloudFly})
        QVERIFY(!console.contains(value));
}

// A core application without widgets, so the test runs without a display.
QTEST_GUILESS_MAIN(TestProviderConfigKeyring)
#include "tst_provider_config_keyring.moc"
