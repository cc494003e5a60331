/*
 * Drives the credentials screen through ConfigHarness, which supplies a scriptable secure store, a
 * manual clock behind the autosave timer and servers for the location look-up. Each test shows the
 * screen and acts on widgets found by object name. It then advances the clock past
 * ConfigScreen::autosaveDelay and reads back the store's values and write count, the snack bar
 * text and icon, and whether the save action is visible. A visible save action stands for unsaved
 * changes throughout. Endpoint detection is also called directly through IpGeolocation against a
 * fake backend, and two tests walk focus order and the accessible tree.
 */
#include <functional>

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "config_fixture.h"
#include "core/l10n/supported_languages.h"
#include "core/ui/kit.h"
#include "screens/config/config_tables.h"
#include "support/console_capture.h"

using namespace std::chrono_literals;

// The credentials tab: loading, the autosave, the endpoint by location and the cards' own actions.
class TestConfigScreen final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstStartWithNoEntries();
    void storedEntries_data();
    void storedEntries();
    void detection_data();
    void detection();
    void detectionReplacesAPickMadeMeanwhile();
    void threeKeystrokesThenOneSave();
    void savesTrimmedValuesAndKeepsTheField();
    void closingAPushedPageBeforeTheDelaySavesNothing();
    void saveActionSavesAtOnce();
    void clear_data();
    void clear();
    void emptyCardLook();
    void configuredBadgeSitsBesideTheTitle();
    void visibilityToggleTouchesOneCard();
    void helpOfTheChosenOvhEndpoint();
    void copyPutsTheWholeTokenOnTheClipboard();
    void saveFailingHalfWay();
    void saveFailureNamesTheReason_data();
    void saveFailureNamesTheReason();
    void lockedKeyringKeepsTheTypedToken_data();
    void lockedKeyringKeepsTheTypedToken();
    void aChangeWhileSavingGetsASaveOfItsOwn();
    void closingTheWindowTriesALastSave_data();
    void closingTheWindowTriesALastSave();
    void fieldButtonsTakeTabAndAreNamed();
    void everyPressableControlIsNamed();
};

void TestConfigScreen::firstStartWithNoEntries() {
    ConfigHarness h;
    HeldReplyServer location;
    QVERIFY(location.listen());
    h.geolocationUrl = IpGeolocation::urlAt(location.origin());
    h.show();
    // Every line edit on every card must start empty; the flyio org slug is the one exception,
    // since it has a default.
    for (const ConfigTables::ProviderCardSpec& spec : ConfigTables::providerCards()) {
        for (QLineEdit* edit : h.find<QWidget>(spec.providerId + QStringLiteral("Card"))->findChildren<QLineEdit*>()) {
            if (edit->objectName() != u"flyioField_config_flyio_org_slug")
                QVERIFY2(edit->text().isEmpty(), qPrintable(edit->objectName()));
        }
    }
    QCOMPARE(h.field(QStringLiteral("flyio"), QStringLiteral("config_flyio_org_slug"))->text(),
             QStringLiteral("personal"));
    QCOMPARE(h.list("awsRegionList")->currentData().toString(), QStringLiteral("us-east-1"));
    // HeldReplyServer keeps the look-up unanswered, so the list's value can be checked while
    // detection is still pending.
    QTRY_COMPARE(location.heldCount(), 1);
    // While the answer is pending, the endpoint list shows ovh-eu.
    QCOMPARE(h.list("ovhEndpointList")->currentData().toString(), QStringLiteral("ovh-eu"));
    // Releasing a CA reply moves the list to ovh-ca with no user action.
    location.release(R"({"countryCode":"CA"})");
    QTRY_COMPARE(h.list("ovhEndpointList")->currentData().toString(), QStringLiteral("ovh-ca"));
    // Loading fills fields; it is no change and saves nothing.
    QVERIFY(!h.saveAction()->isVisible());
    QCOMPARE(h.secure.writeCount(), 0);
}

void TestConfigScreen::storedEntries_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    // A region outside the list, or an empty one, falls back to us-east-1, while an unknown OVH
    // endpoint is shown as stored and an empty slug is not replaced by its default.
    QTest::newRow("known region") << "config_aws_region"
                                  << "eu-west-3"
                                  << "eu-west-3";
    QTest::newRow("region outside the list") << "config_aws_region"
                                             << "mars-north-1"
                                             << "us-east-1";
    QTest::newRow("empty region") << "config_aws_region"
                                  << ""
                                  << "us-east-1";
    QTest::newRow("empty slug stays empty") << "config_flyio_org_slug"
                                            << ""
                                            << "";
    QTest::newRow("stored slug") << "config_flyio_org_slug"
                                 << "acme-corp"
                                 << "acme-corp";
    QTest::newRow("known endpoint") << "config_ovh_endpoint"
                                    << "ovh-us"
                                    << "ovh-us";
    QTest::newRow("endpoint outside the three") << "config_ovh_endpoint"
                                                << "ovh-au"
                                                << "ovh-au";
}

void TestConfigScreen::storedEntries() {
    QFETCH(QString, key);
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    ConfigHarness h;
    // Set before show, so the screen reads it during its first load.
    h.secure.setValue(key, stored);
    h.show();
    if (key == u"config_aws_region")
        QCOMPARE(h.list("awsRegionList")->currentData().toString(), shown);
    else if (key == u"config_flyio_org_slug")
        QCOMPARE(h.field(QStringLiteral("flyio"), key)->text(), shown);
    else {
        QCOMPARE(h.list("ovhEndpointList")->currentData().toString(), shown);
        // A stored endpoint, whatever it is, means no look-up.
        QCoreApplication::processEvents();
        QVERIFY(h.geolocation.requests().isEmpty());
    }
    // The next save stores what the tab shows.
    h.type(h.field(QStringLiteral("hetzner")), QStringLiteral("x"));
    // Any edit marks the form changed, and the autosave then writes the key under test along with
    // the rest.
    h.clock.advance(ConfigScreen::autosaveDelay);
    QTRY_VERIFY(!h.saveAction()->isVisible());
    // The marker makes a key that was never written fail, even in rows whose shown value is empty.
    QCOMPARE(h.secure.value(key).value_or(QStringLiteral("<absent>")), shown);
}

void TestConfigScreen::detection_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("endpoint");
    // CA and US replies get their own endpoints; DE, JP and bodies that are not an object with
    // string codes all give ovh-eu. The 503 row expects the body to be read whatever the status.
    QTest::newRow("Canada") << QByteArray(R"({"countryCode":"CA","continentCode":"NA"})") << 200 << "ovh-ca";
    QTest::newRow("United States") << QByteArray(R"({"countryCode":"US","continentCode":"NA"})") << 200 << "ovh-us";
    QTest::newRow("Europe") << QByteArray(R"({"countryCode":"DE","continentCode":"EU"})") << 200 << "ovh-eu";
    QTest::newRow("another continent") << QByteArray(R"({"countryCode":"JP","continentCode":"AS"})") << 200 << "ovh-eu";
    QTest::newRow("status is not looked at") << QByteArray(R"({"countryCode":"US"})") << 503 << "ovh-us";
    QTest::newRow("not JSON") << QByteArray("<html>rate limited</html>") << 200 << "ovh-eu";
    QTest::newRow("a JSON array") << QByteArray(R"(["CA"])") << 200 << "ovh-eu";
    QTest::newRow("codes of the wrong type")
        << QByteArray(R"({"countryCode":1,"continentCode":true})") << 200 << "ovh-eu";
}

void TestConfigScreen::detection() {
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, endpoint);
    FakeBackend service;
    QVERIFY(service.listen());
    service.on("GET", QStringLiteral("/json/"), FakeReply::json(body, status));
    IpGeolocation::Options options;
    options.url = IpGeolocation::urlAt(service.baseUrl());
    std::optional<QString> result;
    // detectOvhEndpoint is awaited inside a coroutine task, and waitFor runs the event loop until
    // that task ends.
    auto run = [&]() -> QCoro::Task<void> {
        auto detect = IpGeolocation::detectOvhEndpoint(options);
        result = co_await detect;
    };
    QCoro::waitFor(run());
    // An empty optional becomes empty text, which matches no row's endpoint, so a missing result
    // fails.
    QCOMPARE(result.value_or(QString()), endpoint);
    // Exactly one request is made, and it asks only for the two code fields.
    QCOMPARE(service.requests().size(), 1);
    QCOMPARE(service.requests().first().query.queryItemValue(QStringLiteral("fields")),
             QStringLiteral("countryCode,continentCode"));
}

void TestConfigScreen::detectionReplacesAPickMadeMeanwhile() {
    ConfigHarness h;
    HeldReplyServer location;
    QVERIFY(location.listen());
    h.geolocationUrl = IpGeolocation::urlAt(location.origin());
    h.show();
    // Wait until the look-up is held, so that the manual pick happens while it is still pending.
    QTRY_COMPARE(location.heldCount(), 1);
    h.chooseIn(h.list("ovhEndpointList"), QStringLiteral("ovh-us"));
    QCOMPARE(h.list("ovhEndpointList")->currentData().toString(), QStringLiteral("ovh-us"));
    // The late reply wins over the pick made in the meantime: ovh-ca, not ovh-us.
    location.release(R"({"countryCode":"CA"})");
    QTRY_COMPARE(h.list("ovhEndpointList")->currentData().toString(), QStringLiteral("ovh-ca"));
    // After the delay, the store holds the detected endpoint rather than the pick.
    h.clock.advance(ConfigScreen::autosaveDelay);
    QTRY_COMPARE(h.secure.value(QStringLiteral("config_ovh_endpoint")).value_or(QString()), QStringLiteral("ovh-ca"));
}

void TestConfigScreen::threeKeystrokesThenOneSave() {
    ConfigHarness h;
    h.show();
    QLineEdit* token = h.field(QStringLiteral("hetzner"));
    // A guarded pointer goes null if the field is deleted, which catches a rebuilt form.
    const QPointer<QLineEdit> before(token);
    // Each key comes 500 ms after the last, so the timer restarts each time. After the third key,
    // 299 ms more still gives no write, and 1 ms after that the save runs: 800 ms after the last
    // key.
    for (const char c : {'a', 'b', 'c'}) {
        h.type(token, QString(QLatin1Char(c)));
        h.clock.advance(500ms);
    }
    QVERIFY(h.saveAction()->isVisible());
    h.clock.advance(299ms);
    QCOMPARE(h.secure.writeCount(), 0);
    h.clock.advance(1ms);
    QTRY_VERIFY(!h.saveAction()->isVisible());
    // One save writes each storage key once, whichever field changed.
    QCOMPARE(h.secure.writeCount(), ProviderConfigKeys::storageKeys().size());
    QCOMPARE(h.secure.value(QStringLiteral("config_hetzner_token")), std::optional<QString>(QStringLiteral("abc")));
    // Success is reported by text and by icon.
    QCOMPARE(h.snackText(), QStringLiteral("Configuration saved successfully"));
    QCOMPARE(h.snackIcon(), QStringLiteral("check-circle"));
    // The same field, focus and cursor throughout: the form is never rebuilt under the user.
    QVERIFY(before && before == h.field(QStringLiteral("hetzner")));
    QVERIFY(token->hasFocus());
    QCOMPARE(token->cursorPosition(), 3);
    // Five more seconds bring no second save, because nothing is left unsaved.
    h.clock.advance(5s);
    QCOMPARE(h.secure.writeCount(), ProviderConfigKeys::storageKeys().size());
}

void TestConfigScreen::savesTrimmedValuesAndKeepsTheField() {
    ConfigHarness h;
    h.show();
    // Padding on both sides and a trailing run of spaces test trimming on the stored copy.
    h.type(h.field(QStringLiteral("vultr")), QStringLiteral("  abc  "));
    h.type(h.field(QStringLiteral("ovhcloud"), QStringLiteral("config_ovh_app_secret")), QStringLiteral(" sec   "));
    h.clock.advance(ConfigScreen::autosaveDelay);
    QTRY_VERIFY(!h.saveAction()->isVisible());
    QCOMPARE(h.secure.value(QStringLiteral("config_vultr_token")), std::optional<QString>(QStringLiteral("abc")));
    QCOMPARE(h.secure.value(QStringLiteral("config_ovh_app_secret")), std::optional<QString>(QStringLiteral("sec")));
    // The field keeps its padding; only what reaches the store is trimmed.
    QCOMPARE(h.field(QStringLiteral("vultr"))->text(), QStringLiteral("  abc  "));
    // Empty fields are written as empty text, and the defaults as they stand.
    QCOMPARE(h.secure.value(QStringLiteral("config_render_token")), std::optional<QString>(QString()));
    QCOMPARE(h.secure.value(QStringLiteral("config_contabo_api_user")), std::optional<QString>(QString()));
    QCOMPARE(h.secure.value(QStringLiteral("config_flyio_org_slug")),
             std::optional<QString>(QStringLiteral("personal")));
    QCOMPARE(h.secure.value(QStringLiteral("config_aws_region")), std::optional<QString>(QStringLiteral("us-east-1")));
}

void TestConfigScreen::closingAPushedPageBeforeTheDelaySavesNothing() {
    ConfigHarness h;
    h.show();
    // A second screen is pushed on the same scope, so it shares the harness's store and clock.
    auto* page = new ConfigScreen(*h.scope, h.options(true));
    h.stack->push(page);
    ConfigHarness::waitLoaded(page);
    h.type(page->findChild<QLineEdit*>(QStringLiteral("railwayMainField")), QStringLiteral("tok"));
    // 799 ms is just under the delay, so the page's timer is still pending when it is closed.
    h.clock.advance(799ms);
    QPointer<ConfigScreen> pushed(page);
    QPushButton* back = page->findChild<AppBar*>()->backButton();
    QVERIFY(back);
    QTest::mouseClick(back, Qt::LeftButton);
    // Wait until the page is deleted and the guarded pointer goes null.
    QTRY_VERIFY(!pushed);
    // Advancing far past the delay shows that the pending timer went with the page.
    h.clock.advance(5s);
    QCOMPARE(h.secure.writeCount(), 0);
}

void TestConfigScreen::saveActionSavesAtOnce() {
    ConfigHarness h;
    h.show();
    QVERIFY(!h.saveAction()->isVisible());
    h.type(h.field(QStringLiteral("render")), QStringLiteral("rnd_1"));
    // The save action appears on the first keystroke, before any timer runs.
    QVERIFY(h.saveAction()->isVisible());
    // Pressing it saves without waiting for the clock.
    h.click(h.saveAction());
    QTRY_VERIFY(!h.saveAction()->isVisible());
    QCOMPARE(h.secure.value(QStringLiteral("config_render_token")), std::optional<QString>(QStringLiteral("rnd_1")));
    // The pending autosave finds nothing left to save.
    h.clock.advance(ConfigScreen::autosaveDelay);
    // The count is still one full set of keys, so the timer wrote nothing more.
    QCOMPARE(h.secure.writeCount(), ProviderConfigKeys::storageKeys().size());
}

void TestConfigScreen::clear_data() {
    QTest::addColumn<QString>("provider");
    QTest::addColumn<QStringList>("emptied");
    QTest::addColumn<QString>("keptKey");
    QTest::addColumn<QString>("keptValue");
    // Each row names the keys its card's Clear empties and, where there is one, a setting on the
    // same card that Clear leaves alone.
    QTest::newRow("flyio") << "flyio" << QStringList{"config_flyio_token", "config_flyio_org_slug"} << ""
                           << "";
    QTest::newRow("aws") << "aws" << QStringList{"config_aws_access_key", "config_aws_secret_key"}
                         << "config_aws_region"
                         << "eu-north-1";
    QTest::newRow("ovhcloud") << "ovhcloud"
                              << QStringList{"config_ovh_app_key", "config_ovh_app_secret", "config_ovh_consumer_key",
                                             "config_ovh_project_id"}
                              << "config_ovh_endpoint"
                              << "ovh-us";
    QTest::newRow("vercel-sandbox") << "vercel-sandbox" << QStringList{"config_vercel_token"} << ""
                                    << "";
}

void TestConfigScreen::clear() {
    QFETCH(QString, provider);
    QFETCH(QStringList, emptied);
    QFETCH(QString, keptKey);
    QFETCH(QString, keptValue);
    ConfigHarness h;
    for (const QString& key : emptied)
        h.secure.setValue(key, QStringLiteral("stored-") + key);
    if (!keptKey.isEmpty())
        h.secure.setValue(keptKey, keptValue);
    // A value on another card, to show that Clear touches only its own card.
    h.secure.setValue(QStringLiteral("config_hetzner_token"), QStringLiteral("other-card"));
    h.show();
    CardActionChip* clear = h.chip(provider, "ClearChip");
    QVERIFY(clear->acts());
    h.click(clear);
    // The message uses the provider id just as the test passes it.
    QCOMPARE(h.snackText(), provider + QStringLiteral(" token cleared"));
    QCOMPARE(h.snackIcon(), QStringLiteral("broom"));
    // Once cleared, the chip turns inert, because the card now has nothing to clear.
    QVERIFY(!clear->acts());
    // The autosave then writes the emptied entries.
    h.clock.advance(ConfigScreen::autosaveDelay);
    QTRY_VERIFY(!h.saveAction()->isVisible());
    for (const QString& key : emptied)
        QCOMPARE(h.secure.value(key), std::optional<QString>(QString()));
    if (!keptKey.isEmpty())
        QCOMPARE(h.secure.value(keptKey), std::optional<QString>(keptValue));
    QCOMPARE(h.secure.value(QStringLiteral("config_hetzner_token")),
             std::optional<QString>(QStringLiteral("other-card")));

    // A later load shows what was saved: an emptied slug stays empty rather than "personal".
    ConfigHarness::waitLoaded(h.screen);
    // A fresh screen on the same scope reads back from the store, not from the first screen's
    // fields.
    auto* again = new ConfigScreen(*h.scope, h.options(true));
    h.stack->push(again);
    ConfigHarness::waitLoaded(again);
    for (const QString& key : emptied) {
        // A provider's first key lives in its main field; each other key lives in a field named
        // after that key.
        auto* edit = key == ProviderConfigKeys::of(provider)->first()
                         ? again->findChild<QLineEdit*>(provider + QStringLiteral("MainField"))
                         : again->findChild<QLineEdit*>(provider + QStringLiteral("Field_") + key);
        QVERIFY2(edit && edit->text().isEmpty(), qPrintable(key));
    }
}

void TestConfigScreen::emptyCardLook() {
    ConfigHarness h;
    // digitalocean has a token and linode has none, giving one configured card and one empty card.
    h.secure.setValue(QStringLiteral("config_digitalocean_token"), QStringLiteral("dop_v1_x"));
    h.show();
    auto* badge = h.find<QLabel>(QStringLiteral("linodeConfiguredBadge"));
    QVERIFY(!badge->isVisible());
    QVERIFY(!h.chip(QStringLiteral("linode"), "SyncChip")->acts());
    QVERIFY(!h.chip(QStringLiteral("linode"), "ClearChip")->acts());
    // Delete-in-cloud stays pressable even on an empty card.
    QVERIFY(h.chip(QStringLiteral("linode"), "DeleteCloudChip")->acts());
    QToolButton* copy =
        ConfigHarness::actionButton(h.field(QStringLiteral("linode")), QStringLiteral("linodeCopyAction"));
    // On an empty field the copy action may be absent or just hidden; either passes.
    QVERIFY(!copy || !copy->isVisible());
    // An inert chip does nothing when pressed.
    h.click(h.chip(QStringLiteral("linode"), "SyncChip"));
    QCoreApplication::processEvents();
    // No request at the backend means the inert Sync reached no server.
    QVERIFY(h.backend.requests().isEmpty());

    QVERIFY(h.find<QLabel>(QStringLiteral("digitaloceanConfiguredBadge"))->isVisible());
    QVERIFY(h.chip(QStringLiteral("digitalocean"), "SyncChip")->acts());
    // Typing into an empty card shows its configured look without waiting for a save.
    h.type(h.field(QStringLiteral("linode")), QStringLiteral(" "));
    // A single space is enough to show the badge, before any trim or save.
    QVERIFY(badge->isVisible());
    QVERIFY(h.chip(QStringLiteral("linode"), "ClearChip")->acts());
}

void TestConfigScreen::configuredBadgeSitsBesideTheTitle() {
    ConfigHarness h;
    h.secure.setValue(QStringLiteral("config_digitalocean_token"), QStringLiteral("dop_v1_x"));
    h.show();
    auto* badge = h.find<QLabel>(QStringLiteral("digitaloceanConfiguredBadge"));
    auto* title = h.find<QWidget>(QStringLiteral("digitaloceanTitle"));
    QVERIFY(badge && title && badge->isVisible());
    // Both boxes are mapped into the title's parent, so their edges compare in one coordinate
    // space.
    QWidget* row = title->parentWidget();
    const QRect titleBox(title->mapTo(row, QPoint()), title->size());
    const QRect badgeBox(badge->mapTo(row, QPoint()), badge->size());
    // The row's spacing apart, not at the far end of the row.
    QVERIFY2(
        badgeBox.left() > titleBox.right() && badgeBox.left() - titleBox.right() <= 12,
        qPrintable(QStringLiteral("title ends at %1, badge starts at %2").arg(titleBox.right()).arg(badgeBox.left())));
}

void TestConfigScreen::visibilityToggleTouchesOneCard() {
    ConfigHarness h;
    h.show();
    QLineEdit* aws = h.field(QStringLiteral("aws"));
    QToolButton* toggle = ConfigHarness::actionButton(aws, QStringLiteral("awsVisibilityToggle"));
    QVERIFY(toggle);
    // The tooltip names what the next click does, and it flips with each click.
    QCOMPARE(toggle->toolTip(), QStringLiteral("Show token"));
    h.click(toggle);
    QCOMPARE(aws->echoMode(), QLineEdit::Normal);
    QCOMPARE(toggle->toolTip(), QStringLiteral("Hide token"));
    // Every other card's main field stays masked.
    for (const ConfigTables::ProviderCardSpec& spec : ConfigTables::providerCards()) {
        if (spec.providerId != u"aws")
            QVERIFY2(h.field(spec.providerId)->echoMode() == QLineEdit::Password, qPrintable(spec.providerId));
    }
    // The secret fields beside it stay hidden: the toggle is the main field's alone.
    QCOMPARE(h.field(QStringLiteral("aws"), QStringLiteral("config_aws_secret_key"))->echoMode(), QLineEdit::Password);
    // Visibility is no change of the credentials.
    QVERIFY(!h.saveAction()->isVisible());
}

void TestConfigScreen::helpOfTheChosenOvhEndpoint() {
    ConfigHarness h;
    h.show();
    h.chooseIn(h.list("ovhEndpointList"), QStringLiteral("ovh-ca"));
    // No web view here: the address is copied and said.
    h.click(h.find<QWidget>(QStringLiteral("ovhcloudHelpButton")));
    // The page depends on the endpoint; the ca. check shows that the page for the chosen ovh-ca
    // endpoint was used.
    const QString page = ConfigTables::ovhTokenPage(QStringLiteral("ovh-ca"));
    QVERIFY(page.contains(QStringLiteral("ca.")));
    QCOMPARE(QGuiApplication::clipboard()->text(), page);
    QCOMPARE(h.snackText(), QStringLiteral("Could not open URL. Copied to clipboard: ") + page);
    // Other cards take their address from the shared tokenPage table.
    h.click(h.find<QWidget>(QStringLiteral("hetznerHelpButton")));
    QCOMPARE(QGuiApplication::clipboard()->text(), ConfigTables::tokenPage(QStringLiteral("hetzner")));
}

void TestConfigScreen::copyPutsTheWholeTokenOnTheClipboard() {
    ConfigHarness h;
    // Spaces at both ends show that copy takes the token untrimmed.
    h.secure.setValue(QStringLiteral("config_northflank_token"), QStringLiteral(" nf-token with spaces "));
    h.show();
    QToolButton* copy =
        ConfigHarness::actionButton(h.field(QStringLiteral("northflank")), QStringLiteral("northflankCopyAction"));
    QVERIFY(copy && copy->isVisible());
    h.click(copy);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral(" nf-token with spaces "));
    QCOMPARE(h.snackText(), QStringLiteral("Token copied to clipboard"));
}

void TestConfigScreen::saveFailingHalfWay() {
    ConfigHarness h;
    h.show();
    h.type(h.field(QStringLiteral("hetzner")), QStringLiteral("hz-first"));
    h.type(h.field(QStringLiteral("ovhcloud")), QStringLiteral("ovh-app-key"));
    h.type(h.field(QStringLiteral("azure")), QStringLiteral("az-sub"));
    // The store as a whole works, but a write of this key fails with the given reason.
    h.secure.setFailing(false, QStringLiteral("Could not write config_ovh_app_key: the keyring is locked"));
    // Only this key's write fails; the keys written before it are kept.
    h.secure.setFailingWrites({QStringLiteral("config_ovh_app_key")});
    h.clock.advance(ConfigScreen::autosaveDelay);
    // Some entries were written, one was not: a failure, with its reason.
    QTRY_COMPARE(h.snackText(),
                 QStringLiteral("Failed to save: Could not write config_ovh_app_key: the keyring is locked"));
    QVERIFY(h.saveAction()->isVisible());
    QCOMPARE(h.field(QStringLiteral("ovhcloud"))->text(), QStringLiteral("ovh-app-key"));
    // hetzner was written, while ovhcloud's key and azure's after it were not, so the save stops
    // at the failing key and what it wrote stays.
    QCOMPARE(h.secure.value(QStringLiteral("config_hetzner_token")),
             std::optional<QString>(QStringLiteral("hz-first")));
    QVERIFY(!h.secure.contains(QStringLiteral("config_ovh_app_key")));
    QVERIFY(!h.secure.contains(QStringLiteral("config_azure_subscription_id")));

    // With the failure lifted, pressing Save writes the rest.
    h.secure.setFailingWrites({});
    h.click(h.saveAction());
    QTRY_VERIFY(!h.saveAction()->isVisible());
    QCOMPARE(h.secure.value(QStringLiteral("config_ovh_app_key")),
             std::optional<QString>(QStringLiteral("ovh-app-key")));
    QCOMPARE(h.secure.value(QStringLiteral("config_azure_subscription_id")),
             std::optional<QString>(QStringLiteral("az-sub")));
}

void TestConfigScreen::saveFailureNamesTheReason_data() {
    QTest::addColumn<QString>("language");
    // One row per supported language, named by its locale tag.
    for (const LocaleInfo& info : supportedLanguages())
        QTest::newRow(qPrintable(info.locale.tag())) << info.locale.tag();
}

void TestConfigScreen::saveFailureNamesTheReason() {
    QFETCH(QString, language);
    const QString reason = QStringLiteral("the keyring is locked");
    ConfigHarness h;
    // The language is set before show, so the failure message comes from that translation.
    h.fixture.setLanguage(language);
    h.show();
    h.secure.setFailing(true, reason);
    h.type(h.field(QStringLiteral("vultr")), QStringLiteral("vt"));
    h.clock.advance(ConfigScreen::autosaveDelay);
    QTRY_VERIFY(!h.snackText().isEmpty());
    const QString shown = h.snackText();
    QVERIFY2(shown.contains(reason), qPrintable(shown));
    // No braces may remain, so every translation must fill its placeholder.
    QVERIFY2(!shown.contains(u'{') && !shown.contains(u'}'), qPrintable(shown));
    QVERIFY2(shown != reason, "the message says only the reason");
}

void TestConfigScreen::lockedKeyringKeepsTheTypedToken_data() {
    QTest::addColumn<bool>("retryBySave");
    QTest::newRow("retried by the next autosave") << false;
    QTest::newRow("retried by Save") << true;
}

void TestConfigScreen::lockedKeyringKeepsTheTypedToken() {
    QFETCH(bool, retryBySave);
    ConfigHarness h;
    h.show();
    // The keyring locks while the tab is open.
    h.secure.setFailing(true, QStringLiteral("Could not write config_hetzner_token: the keyring is locked"));
    QLineEdit* hetzner = h.field(QStringLiteral("hetzner"));
    h.type(hetzner, QStringLiteral("hz-typed-token"));
    h.clock.advance(ConfigScreen::autosaveDelay);
    QTRY_COMPARE(h.snackText(),
                 QStringLiteral("Failed to save: Could not write config_hetzner_token: the keyring is locked"));
    QCOMPARE(hetzner->text(), QStringLiteral("hz-typed-token"));
    QVERIFY(h.saveAction()->isVisible());
    // Nothing for the key reached the store.
    QVERIFY(!h.secure.contains(QStringLiteral("config_hetzner_token")));

    // Back again: the next try writes everything.
    h.secure.setFailing(false);
    if (retryBySave) {
        h.click(h.saveAction());
    } else {
        // Appending restarts the autosave, and the retry stores the longer token.
        h.type(hetzner, QStringLiteral("-2"));
        h.clock.advance(ConfigScreen::autosaveDelay);
    }
    QTRY_COMPARE(h.snackText(), QStringLiteral("Configuration saved successfully"));
    QVERIFY(!h.saveAction()->isVisible());
    QCOMPARE(h.secure.value(QStringLiteral("config_hetzner_token")),
             std::optional<QString>(retryBySave ? QStringLiteral("hz-typed-token") : QStringLiteral("hz-typed-token-2")));
    // A successful retry writes every storage key, not just the one that changed.
    for (const QString& key : ProviderConfigKeys::storageKeys())
        QVERIFY2(h.secure.contains(key), qPrintable(key));
}

void TestConfigScreen::aChangeWhileSavingGetsASaveOfItsOwn() {
    ConfigHarness h;
    h.show();
    // Every write waits for the event loop: the save is still running when the next key comes.
    h.secure.setLatency(0ms);
    QLineEdit* linode = h.field(QStringLiteral("linode"));
    h.type(linode, QStringLiteral("ln-1"));
    h.clock.advance(ConfigScreen::autosaveDelay);
    // The spinner shows the save is still running after the timer fired.
    QVERIFY(h.find<QWidget>(QStringLiteral("savingSpinner"))->isVisible());
    // Typed while that save is still running.
    h.type(linode, QStringLiteral("23"));
    QTRY_COMPARE(h.snackText(), QStringLiteral("Configuration saved successfully"));
    // The first save wrote what was there when it reached the key; the rest is still unsaved.
    QVERIFY(h.saveAction()->isVisible());
    // The later change stays pending, and one more delay brings its own save.
    h.clock.advance(ConfigScreen::autosaveDelay);
    // The stored token is the whole text, ln-1 followed by 23.
    QTRY_COMPARE(h.secure.value(QStringLiteral("config_linode_token")), std::optional<QString>(QStringLiteral("ln-123")));
    QTRY_VERIFY(!h.saveAction()->isVisible());
}

void TestConfigScreen::closingTheWindowTriesALastSave_data() {
    QTest::addColumn<bool>("storeWorks");
    QTest::newRow("saved, then closed") << true;
    QTest::newRow("failed: stays open and says why") << false;
}

void TestConfigScreen::closingTheWindowTriesALastSave() {
    QFETCH(bool, storeWorks);
    ConfigHarness h;
    h.show();
    if (!storeWorks)
        h.secure.setFailing(true, QStringLiteral("the keyring is gone"));
    h.type(h.field(QStringLiteral("digitalocean")), QStringLiteral("do-last-minute"));
    QWidget* window = h.fixture.window();
    // Closed before the autosave: the close waits for a save.
    QVERIFY(!window->close());
    QVERIFY(window->isVisible());
    if (storeWorks) {
        // When the store works, the window closes by itself once the save ends.
        QTRY_VERIFY(!window->isVisible());
        QCOMPARE(h.secure.value(QStringLiteral("config_digitalocean_token")),
                 std::optional<QString>(QStringLiteral("do-last-minute")));
        return;
    }
    // When the store fails, the window stays open and says why.
    QTRY_COMPARE(h.snackText(), QStringLiteral("Failed to save: the keyring is gone"));
    QVERIFY(window->isVisible());
    QCOMPARE(h.field(QStringLiteral("digitalocean"))->text(), QStringLiteral("do-last-minute"));
    // The count before the second close shows it tries no further write.
    const int writes = h.secure.writeCount();
    // Told, the user closes again: the window goes without another try.
    QVERIFY(window->close());
    QVERIFY(!window->isVisible());
    QCOMPARE(h.secure.writeCount(), writes);
}

void TestConfigScreen::fieldButtonsTakeTabAndAreNamed() {
    ConfigHarness h;
    h.secure.setValue(QStringLiteral("config_aws_access_key"), QStringLiteral("AKIA-TAB"));
    h.show();
    // The window is activated so that keyboard focus can land in it.
    h.fixture.window()->activateWindow();
    QLineEdit* aws = h.field(QStringLiteral("aws"));
    QToolButton* copy = ConfigHarness::actionButton(aws, QStringLiteral("awsCopyAction"));
    QToolButton* toggle = ConfigHarness::actionButton(aws, QStringLiteral("awsVisibilityToggle"));
    QVERIFY(copy && toggle);
    aws->setFocus();
    QTRY_VERIFY(aws->hasFocus());
    // In the order shown: the toggle, then the copy button at the field's end.
    QTest::keyClick(aws, Qt::Key_Tab);
    QTRY_VERIFY(toggle->hasFocus());
    QTest::keyClick(toggle, Qt::Key_Tab);
    QTRY_VERIFY(copy->hasFocus());
    QTest::keyClick(copy, Qt::Key_Backtab);
    QTRY_VERIFY(toggle->hasFocus());
    // The accessible name is read through QAccessible, which is what assistive tools read.
    const auto nameOf = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); };
    QCOMPARE(nameOf(toggle), QStringLiteral("Show Amazon (AWS) token"));
    QCOMPARE(nameOf(copy), QStringLiteral("Copy Amazon (AWS) token"));
    // Space presses the focused toggle.
    QTest::keyClick(toggle, Qt::Key_Space);
    QCOMPARE(aws->echoMode(), QLineEdit::Normal);
    QCOMPARE(nameOf(toggle), QStringLiteral("Hide Amazon (AWS) token"));
}

void TestConfigScreen::everyPressableControlIsNamed() {
    ConfigHarness h;
    h.secure.setValue(QStringLiteral("config_linode_token"), QStringLiteral("ln-named"));
    h.show();
    // Roles a user can press or pick.
    const QList<QAccessible::Role> pressable{QAccessible::Button, QAccessible::CheckBox, QAccessible::RadioButton,
                                            QAccessible::ComboBox, QAccessible::ButtonMenu,
                                            QAccessible::ButtonDropDown, QAccessible::Link};
    QStringList unnamed;
    int seen = 0;
    // Depth-first walk that skips invisible nodes together with everything under them, counting
    // each pressable node and noting each one whose name is blank.
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        if (!node || node->state().invisible)
            return;
        if (pressable.contains(node->role())) {
            ++seen;
            if (node->text(QAccessible::Name).trimmed().isEmpty()) {
                QObject* object = node->object();
                QString where = object ? object->objectName() : QString();
                // An unnamed object with no object name is located by its nearest ancestor that
                // has one.
                for (QObject* up = object ? object->parent() : nullptr; up && where.isEmpty(); up = up->parent())
                    where = up->objectName().isEmpty() ? QString() : QStringLiteral("inside ") + up->objectName();
                unnamed << where;
            }
        }
        for (int i = 0; i < node->childCount(); ++i)
            walk(node->child(i));
    };
    walk(QAccessible::queryAccessibleInterface(h.screen));
    // The tab has dozens of controls: a walk that found few did not get through the page.
    QVERIFY2(seen > 50, qPrintable(QString::number(seen)));
    // Lists the places of all unnamed controls at once, so one run shows every miss.
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
}

// Builds the application the widgets need and runs each slot of the class in turn.
QTEST_MAIN(TestConfigScreen)
#include "tst_config_screen.moc"
