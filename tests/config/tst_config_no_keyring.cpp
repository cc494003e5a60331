/*
 * Runs one autosave against the real keychain store under its own service name, then reads the
 * outcome from the snack bar, the field, the save action and the captured console. The location
 * look-up goes to a local fake backend and the autosave timer runs on a manual clock, so the
 * keychain is the only outside service the save reaches.
 */
#include <QLineEdit>
#include <QTest>

#include "config_fixture.h"
#include "platform/keychain_secure_store.h"

// The tab's save on a desktop whose Secret Service is gone: the real store's failure reaches the
// user with its reason, and nothing typed is lost.
class TestConfigNoKeyring final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void aSaveWithoutTheKeyringKeepsTheToken();
};

void TestConfigNoKeyring::aSaveWithoutTheKeyringKeepsTheToken() {
    KeychainSecureStore store(SecureStoreOptions{.service = QStringLiteral("brimlet-test-config-no-keyring")});
    FakeBackend geolocation;
    QVERIFY(geolocation.listen());
    geolocation.on("GET", QStringLiteral("/json/"), FakeReply::json(R"({"countryCode":"US"})"));
    ManualClock clock;
    ScreenFixture fixture;
    PlatformServices platform = fixture.scope().platform();
    // Only the secure store is replaced; every other platform service comes from the fixture's
    // scope.
    platform.secureStore = &store;
    RootScope scope(platform);
    ConfigScreen::Options options;
    options.autosaveTimer = clock.factory();
    options.geolocation.url = IpGeolocation::urlAt(geolocation.baseUrl());
    auto* screen = new ConfigScreen(scope, options);
    QVERIFY(fixture.show(screen));
    ConfigHarness::waitLoaded(screen);

    auto* hetzner = screen->findChild<QLineEdit*>(QStringLiteral("hetznerMainField"));
    ConfigHarness::type(hetzner, QStringLiteral("hz-no-keyring-token"));
    // Advancing the manual clock by the delay fires the autosave without any real waiting.
    clock.advance(ConfigScreen::autosaveDelay);
    const auto said = [screen] {
        SnackBar* bar = SnackBar::current(screen);
        return bar ? bar->text() : QString();
    };
    // The real store answers in its own time, so the snack bar text is polled for up to 20
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!said().isEmpty(), 20000);
    const QString shown = said();
    QVERIFY2(shown.startsWith(QStringLiteral("Failed to save: ")), qPrintable(shown));
    // Some reason must follow the prefix, and a brace would mean a placeholder left unfilled.
    QVERIFY2(shown.size() > QStringLiteral("Failed to save: ").size() && !shown.contains(u'{'), qPrintable(shown));
    QCOMPARE(hetzner->text(), QStringLiteral("hz-no-keyring-token"));
    QVERIFY(screen->findChild<QWidget*>(QStringLiteral("saveAction"))->isVisible());
    QVERIFY(!fixture.console().contains(QStringLiteral("hz-no-keyring-token")));
}

QTEST_MAIN(TestConfigNoKeyring)
#include "tst_config_no_keyring.moc"
