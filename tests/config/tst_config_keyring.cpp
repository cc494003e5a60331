#include <QLineEdit>
#include <QTemporaryDir>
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
    QTemporaryDir dir;
    Preferences preferences(dir.filePath(QStringLiteral("prefs.ini")));
    // A value left in the preferences by an older version moves to the keychain on load.
    preferences.setString(QStringLiteral("config_hetzner_token"), QStringLiteral("hz-legacy-prefs"));
    preferences.sync();
    FakeBackend geolocation;
    QVERIFY(geolocation.listen());
    geolocation.on("GET", QStringLiteral("/json/"), FakeReply::json(R"({"countryCode":"US"})"));
    ManualClock clock;
    {
        PlatformServices platform;
        platform.preferences = &preferences;
        platform.secureStore = m_store.get();
        RootScope scope(platform);
        ConfigScreen::Options options;
        options.autosaveTimer = clock.factory();
        options.geolocation.url = IpGeolocation::urlAt(geolocation.baseUrl());
        auto* screen = new ConfigScreen(scope, options);
        PageStack stack(screen);
        stack.resize(480, 860);
        stack.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stack));
        auto* hetzner = screen->findChild<QLineEdit*>(QStringLiteral("hetznerMainField"));
        // Every card's entry is read over D-Bus from the Secret Service: a few seconds on an idle
        // machine, many times that beside a full load, so the wait leaves a wide margin.
        QTRY_COMPARE_WITH_TIMEOUT(hetzner->text(), QStringLiteral("hz-legacy-prefs"), 100000);
        QTRY_COMPARE(screen->findChild<QComboBox*>(QStringLiteral("ovhEndpointList"))->currentData().toString(),
                     QStringLiteral("ovh-us"));
        auto* vultr = screen->findChild<QLineEdit*>(QStringLiteral("vultrMainField"));
        ConfigHarness::type(vultr, QStringLiteral("  ") + secret + QStringLiteral("  "));
        auto* save = screen->findChild<QWidget*>(QStringLiteral("saveAction"));
        QVERIFY(save->isVisible());
        clock.advance(ConfigScreen::autosaveDelay);
        // The save goes at the keychain's pace; it is over when it says so.
        const auto saidText = [screen] {
            SnackBar* bar = SnackBar::current(screen);
            return bar ? bar->text() : QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(saidText(), QStringLiteral("Configuration saved successfully"), 100000);
        QVERIFY(!save->isVisible());
    }
    preferences.sync();
    QFile file(preferences.fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray prefs = file.readAll();
    QVERIFY(!prefs.contains(secret.toUtf8()));
    QVERIFY(!prefs.contains("hz-legacy-prefs"));
    QCOMPARE(TaskWait::waitFor(m_store->read(QStringLiteral("config_vultr_token"))), std::optional<QString>(secret));
    QCOMPARE(TaskWait::waitFor(m_store->read(QStringLiteral("config_hetzner_token"))),
             std::optional<QString>(QStringLiteral("hz-legacy-prefs")));
    QCOMPARE(TaskWait::waitFor(m_store->read(QStringLiteral("config_ovh_endpoint"))),
             std::optional<QString>(QStringLiteral("ovh-us")));
}

QTEST_MAIN(TestConfigKeyring)
#include "tst_config_keyring.moc"
