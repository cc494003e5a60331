#include <QTest>
#include <QUuid>

#include "config_fixture.h"
#include "platform/keychain_secure_store.h"
#include "support/task_wait.h"

// The tab's save against the real Secret Service: what lands in the keychain, and what never
// lands in the preferences file.
class TestConfigKeyring final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void savesTrimmedEntriesToTheKeychainOnly();

private:
    std::unique_ptr<KeychainSecureStore> m_store;
};

void TestConfigKeyring::init() {
    const QString service = QStringLiteral("brimlet-test-config-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_store = std::make_unique<KeychainSecureStore>(SecureStoreOptions{.service = service});
}

void TestConfigKeyring::cleanup() {
    for (const QString& key : ProviderConfigKeys::storageKeys()) {
        try {
            TaskWait::waitFor(m_store->remove(key));
        } catch (const SecureStoreError&) {
        }
    }
    m_store.reset();
}

void TestConfigKeyring::savesTrimmedEntriesToTheKeychainOnly() {
    const QString secret = QStringLiteral("vultr-KEYRING-secret-9931");
    {
        ConfigHarness h(m_store.get());
        // A value left in the preferences by an older version moves to the keychain on load.
        h.preferences.setString(QStringLiteral("config_hetzner_token"), QStringLiteral("hz-legacy-prefs"));
        h.preferences.sync();
        h.show();
        QCOMPARE(h.field(QStringLiteral("hetzner"))->text(), QStringLiteral("hz-legacy-prefs"));
        h.type(h.field(QStringLiteral("vultr")), QStringLiteral("  ") + secret + QStringLiteral("  "));
        h.clock.advance(ConfigScreen::autosaveDelay);
        QTRY_VERIFY_WITH_TIMEOUT(!h.saveAction()->isVisible(), 20000);
        QCOMPARE(h.snackText(), QStringLiteral("Configuration saved successfully"));
        const QByteArray prefs = h.prefsOnDisk();
        QVERIFY(!prefs.contains(secret.toUtf8()));
        QVERIFY(!prefs.contains("hz-legacy-prefs"));
    }
    QCOMPARE(TaskWait::waitFor(m_store->read(QStringLiteral("config_vultr_token"))), std::optional<QString>(secret));
    QCOMPARE(TaskWait::waitFor(m_store->read(QStringLiteral("config_hetzner_token"))),
             std::optional<QString>(QStringLiteral("hz-legacy-prefs")));
    QCOMPARE(TaskWait::waitFor(m_store->read(QStringLiteral("config_aws_region"))),
             std::optional<QString>(QStringLiteral("us-east-1")));
}

QTEST_MAIN(TestConfigKeyring)
#include "tst_config_keyring.moc"
