/*
 * Drives the config tab's cloud actions against a fake backend: each card's Sync and Delete Cloud
 * chips, and the tab-wide Sync to Cloud, Load from Cloud and delete-all buttons. Each test builds
 * a ConfigHarness, seeds the secure store or the backend's replies, shows the tab and clicks. It
 * then checks the snack bar's text and icon, the recorded requests, and what the store holds.
 * Where a request must stay in flight, a HeldReplyServer takes the fake backend's place so the
 * busy state can be inspected before the reply is released.
 */
#include <QAbstractAnimation>
#include <QPushButton>
#include <QTest>

#include "config_fixture.h"
#include "core/ui/app_dialog.h"
#include "core/json.h"
#include "support/console_capture.h"
#include "support/hand_driven_clock.h"

using namespace std::chrono_literals;

namespace {

// Storage key (empty: the main field) and the text typed into it.
using Typed = QList<std::pair<QString, QString>>;

// "PUT /provider-configs" bodies as compact JSON, in order.
QStringList upserts(const ConfigHarness& h) {
    // Each body is parsed and dumped again, so the expected strings can be written compactly
    // whatever spacing the request used.
    QStringList bodies;
    for (const RecordedRequest& r : h.backend.requestsTo("PUT", QStringLiteral("/provider-configs")))
        bodies << JsonUtil::dump(*JsonUtil::parse(r.body));
    return bodies;
}

// Looks the widget up by object name through the harness; the caller gets whatever find returns,
// possibly null.
QPushButton* button(const ConfigHarness& h, const char* name) {
    return h.find<QPushButton>(QString::fromLatin1(name));
}

// Whether any animation of Qt's own runs in the window: the tab's indicators take the shared clock instead.
bool ownAnimationRuns(const QWidget* window) {
    // Collects every QAbstractAnimation below the window; the result is true as soon as one of
    // them is in the Running state.
    const QList<QAbstractAnimation*> animations = window->findChildren<QAbstractAnimation*>();
    return std::any_of(animations.cbegin(), animations.cend(),
                       [](const QAbstractAnimation* a) { return a->state() == QAbstractAnimation::Running; });
}

void pressDialogButton(const ConfigHarness& h, const char* name) {
    QPushButton* b = nullptr;
    // The dialog opens after the click is handled, so this polls until its button exists; the
    // assignment inside the condition keeps the found pointer for the click. The search starts at
    // the top-level window rather than the stack.
    QTRY_VERIFY((b = h.stack->window()->findChild<QPushButton*>(QString::fromLatin1(name))) != nullptr);
    QTest::mouseClick(b, Qt::LeftButton);
}

} // namespace

// The Cloud Sync card's three actions and each card's Sync and Delete Cloud, against the fake backend.
class TestConfigCloudActions final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cardSyncSendsWhatTheFieldsShow_data();
    void cardSyncSendsWhatTheFieldsShow();
    void oneCardSyncingWhileOthersStayUsable();
    void syncToCloudSavesFirstAndSendsStoredValues();
    void syncAfterOneSaveWithNoTokensPushesThree();
    void syncToCloudRefused();
    void loadFromCloudWhileEditsAreUnsaved();
    void deleteAllAsksForAllFifteen();
    void cardDeleteCloud();
    void withoutSignIn_data();
    void withoutSignIn();
    void cancelledConfirmationsSendNothing_data();
    void cancelledConfirmationsSendNothing();
    void noCredentialInConsoleOrPreferences();
    void busyGlyphsTurnOnTheSharedClockWhileSeen_data();
    void busyGlyphsTurnOnTheSharedClockWhileSeen();
};

void TestConfigCloudActions::cardSyncSendsWhatTheFieldsShow_data() {
    QTest::addColumn<QString>("provider");
    QTest::addColumn<Typed>("typed");
    QTest::addColumn<QString>("body");
    // Card Sync sends the field text as shown, so the trailing space survives here, unlike the
    // trimmed values a save stores.
    QTest::newRow("railway keeps the trailing space")
        << "railway" << Typed{{"", "rw-token "}}
        << R"({"provider":"railway","tokens":{"RAILWAY_API_TOKEN":"rw-token "}})";
    // The test body picks the region before typing, so AWS_REGION carries the chosen list entry
    // rather than a default.
    QTest::newRow("aws with its region")
        << "aws" << Typed{{"", "AKIAEXAMPLE"}, {"config_aws_secret_key", "wJalr/secret"}}
        << R"({"provider":"aws","tokens":{"AWS_ACCESS_KEY_ID":"AKIAEXAMPLE","AWS_SECRET_ACCESS_KEY":"wJalr/secret","AWS_REGION":"ap-south-2"}})";
    // Only the main field is typed: the other keys still go out as empty strings, and the endpoint
    // carries its list's current value, all in the key table's order.
    QTest::newRow("ovhcloud in table order, empty values included")
        << "ovhcloud" << Typed{{"", "app-key"}}
        << R"({"provider":"ovhcloud","tokens":{"OVH_APPLICATION_KEY":"app-key","OVH_APPLICATION_SECRET":"","OVH_CONSUMER_KEY":"","OVH_PROJECT_ID":"","OVH_ENDPOINT":"ovh-eu"}})";
}

void TestConfigCloudActions::cardSyncSendsWhatTheFieldsShow() {
    QFETCH(QString, provider);
    QFETCH(Typed, typed);
    QFETCH(QString, body);
    ConfigHarness h;
    // A single standing reply answers every PUT, whichever card sends it.
    h.backend.on("PUT", QStringLiteral("/provider-configs"), FakeReply::json(R"({"ok":true})"));
    h.show();
    if (provider == u"aws")
        h.chooseIn(h.list("awsRegionList"), QStringLiteral("ap-south-2"));
    for (const auto& [key, text] : typed)
        h.type(h.field(provider, key), text);
    h.click(h.chip(provider, "SyncChip"));
    // The request and its reply are asynchronous, so the snack text is polled.
    QTRY_COMPARE(h.snackText(), provider + QStringLiteral(" synced to cloud"));
    QCOMPARE(h.snackIcon(), QStringLiteral("cloud-check"));
    QCOMPARE(upserts(h), QStringList{body});
    const RecordedRequest sent = h.backend.requestsTo("PUT", QStringLiteral("/provider-configs")).first();
    // The bearer value must be the fixture's id token exactly, with no other prefix or padding.
    QCOMPARE(sent.header("authorization"), QByteArray("Bearer ") + ConfigTest::kIdToken.toUtf8());
    // The card's Sync neither saves the tab nor goes through the store.
    QCOMPARE(h.secure.writeCount(), 0);
}

void TestConfigCloudActions::oneCardSyncingWhileOthersStayUsable() {
    ConfigHarness h;
    // Holds each request unanswered until release, so the chips can be checked while they are
    // busy.
    HeldReplyServer backend;
    QVERIFY(backend.listen());
    h.actionBackend = ApiClient::Options{backend.origin()};
    h.secure.setValue(QStringLiteral("config_railway_token"), QStringLiteral("rw"));
    h.secure.setValue(QStringLiteral("config_hetzner_token"), QStringLiteral("hz"));
    h.show();
    CardActionChip* railway = h.chip(QStringLiteral("railway"), "SyncChip");
    h.click(railway);
    QCOMPARE(railway->text(), QStringLiteral("Syncing..."));
    QVERIFY(railway->isBusy() && !railway->acts());
    // Waiting for one held request proves the first Sync has actually reached the server before
    // the second click is tried.
    QTRY_COMPARE(backend.heldCount(), 1);
    // A busy chip ignores presses; the other chips stay usable.
    h.click(railway);
    QVERIFY(h.chip(QStringLiteral("railway"), "DeleteCloudChip")->acts());
    CardActionChip* hetzner = h.chip(QStringLiteral("hetzner"), "SyncChip");
    QVERIFY(hetzner->acts());
    h.click(hetzner);
    QCOMPARE(hetzner->text(), QStringLiteral("Syncing..."));
    // The count reaching two comes from the second card's press; the ignored press on the busy
    // chip adds none before it.
    QTRY_COMPARE(backend.heldCount(), 2);
    QCOMPARE(railway->text(), QStringLiteral("Syncing..."));
    // The test expects a single release to free both chips, so it answers every held request at
    // once.
    backend.release("{}");
    QTRY_COMPARE(railway->text(), QStringLiteral("Sync"));
    QTRY_COMPARE(hetzner->text(), QStringLiteral("Sync"));
    QVERIFY(railway->acts() && hetzner->acts());
}

void TestConfigCloudActions::syncToCloudSavesFirstAndSendsStoredValues() {
    ConfigHarness h;
    h.backend.on("PUT", QStringLiteral("/provider-configs"), FakeReply::json(R"({})"));
    // Storing empty strings for the three keys that otherwise carry defaults keeps those providers
    // out of the push, so only the two touched here are sent.
    h.secure.setValue(QStringLiteral("config_flyio_org_slug"), QString());
    h.secure.setValue(QStringLiteral("config_ovh_endpoint"), QString());
    h.secure.setValue(QStringLiteral("config_aws_region"), QString());
    h.show();
    h.chooseIn(h.list("awsRegionList"), QStringLiteral("us-east-1"));
    // The surrounding spaces are gone from the expected body, which shows that Sync to Cloud saves
    // (and so trims) first and then sends the stored values, unlike the card's Sync.
    h.type(h.field(QStringLiteral("hetzner")), QStringLiteral(" hz-token "));
    h.click(button(h, "syncToCloudButton"));
    QTRY_COMPARE(h.snackText(), QStringLiteral("Synced 2 provider(s) to cloud"));
    QCOMPARE(upserts(h), (QStringList{R"({"provider":"hetzner","tokens":{"HETZNER_API_TOKEN":"hz-token"}})",
                                      R"({"provider":"aws","tokens":{"AWS_REGION":"us-east-1"}})"}));
    // A hidden save action confirms that the save ran as part of the sync.
    QVERIFY(!h.saveAction()->isVisible());
    QCOMPARE(button(h, "syncToCloudButton")->text(), QStringLiteral("Sync to Cloud"));
}

void TestConfigCloudActions::syncAfterOneSaveWithNoTokensPushesThree() {
    ConfigHarness h;
    h.backend.on("PUT", QStringLiteral("/provider-configs"), FakeReply::json(R"({})"));
    h.show();
    // Nothing stored yet: nothing to push.
    h.click(button(h, "syncToCloudButton"));
    QTRY_COMPARE(h.snackText(), QStringLiteral("Synced 0 provider(s) to cloud"));
    // Typing and then erasing a character marks the tab as edited while leaving the field empty,
    // so autosave has something to save without adding a token.
    h.type(h.field(QStringLiteral("linode")), QStringLiteral("x"));
    QTest::keyClick(h.field(QStringLiteral("linode")), Qt::Key_Backspace);
    // The harness clock is advanced by hand, which fires the pending autosave at once.
    h.clock.advance(ConfigScreen::autosaveDelay);
    QTRY_VERIFY(!h.saveAction()->isVisible());
    h.click(button(h, "syncToCloudButton"));
    // The save stores the defaulted values for the org slug, the endpoint and the region, so three
    // providers are pushed even though no token was typed.
    QTRY_COMPARE(h.snackText(), QStringLiteral("Synced 3 provider(s) to cloud"));
    QCOMPARE(upserts(h), (QStringList{R"({"provider":"flyio","tokens":{"FLY_ORG_SLUG":"personal"}})",
                                      R"({"provider":"ovhcloud","tokens":{"OVH_ENDPOINT":"ovh-eu"}})",
                                      R"({"provider":"aws","tokens":{"AWS_REGION":"us-east-1"}})"}));
}

void TestConfigCloudActions::syncToCloudRefused() {
    ConfigHarness h;
    // Queued replies are used in order: the first PUT succeeds and the second is refused with a
    // 500.
    h.backend.enqueue("PUT", QStringLiteral("/provider-configs"), FakeReply::json(R"({})"));
    h.backend.enqueue("PUT", QStringLiteral("/provider-configs"), FakeReply::json(R"({"error":"no"})", 500));
    h.secure.setValue(QStringLiteral("config_hetzner_token"), QStringLiteral("hz"));
    h.secure.setValue(QStringLiteral("config_vultr_token"), QStringLiteral("vu"));
    h.secure.setValue(QStringLiteral("config_linode_token"), QStringLiteral("li"));
    h.show();
    h.click(button(h, "syncToCloudButton"));
    // The push stops at the refused provider: only two PUTs are recorded, and the message names
    // the second of the three stored providers.
    QTRY_COMPARE(h.snackText(), QStringLiteral("Cloud sync failed: Exception: Failed to sync vultr to cloud"));
    QCOMPARE(upserts(h).size(), 2);
    // The button must come back enabled after a failure, so the action can be tried again.
    QTRY_VERIFY(button(h, "syncToCloudButton")->isEnabled());
}

void TestConfigCloudActions::loadFromCloudWhileEditsAreUnsaved() {
    ConfigHarness h;
    h.backend.on("GET", QStringLiteral("/provider-configs"),
                 FakeReply::json(R"({"data":[{"provider":"hetzner","tokens":{"HETZNER_API_TOKEN":"from-cloud"}},)"
                                 R"({"provider":"aws","tokens":{"AWS_REGION":"eu-west-1","AWS_ACCESS_KEY_ID":7}}]})"));
    h.show();
    h.type(h.field(QStringLiteral("hetzner")), QStringLiteral("local-edit"));
    h.click(button(h, "loadFromCloudButton"));
    QTRY_COMPARE(h.snackText(), QStringLiteral("Loaded from cloud"));
    QCOMPARE(h.snackIcon(), QStringLiteral("cloud-arrow-down"));
    // The loaded value replaces the unsaved local edit in the field.
    QCOMPARE(h.field(QStringLiteral("hetzner"))->text(), QStringLiteral("from-cloud"));
    QCOMPARE(h.field(QStringLiteral("aws"))->text(), QStringLiteral("7"));
    QCOMPARE(h.list("awsRegionList")->currentData().toString(), QStringLiteral("eu-west-1"));
    // The autosave still pending from the edit stores what the fields show now.
    h.clock.advance(ConfigScreen::autosaveDelay);
    QTRY_VERIFY(!h.saveAction()->isVisible());
    QCOMPARE(h.secure.value(QStringLiteral("config_hetzner_token")),
             std::optional<QString>(QStringLiteral("from-cloud")));
    const RecordedRequest get = h.backend.requestsTo("GET", QStringLiteral("/provider-configs")).first();
    QCOMPARE(get.header("authorization"), QByteArray("Bearer ") + ConfigTest::kIdToken.toUtf8());
}

void TestConfigCloudActions::deleteAllAsksForAllFifteen() {
    ConfigHarness h;
    // Only three providers get a registered reply; the snack counts exactly those three as
    // deleted.
    h.backend.on("DELETE", QStringLiteral("/provider-configs/hetzner"), FakeReply::json(R"({})"));
    h.backend.on("DELETE", QStringLiteral("/provider-configs/contabo"), FakeReply::json(R"({})"));
    h.backend.on("DELETE", QStringLiteral("/provider-configs/azure"), FakeReply::json(R"({})"));
    h.secure.setValue(QStringLiteral("config_hetzner_token"), QStringLiteral("hz"));
    h.show();
    h.click(button(h, "deleteAllCloudTokensButton"));
    pressDialogButton(h, "deleteAllConfirm");
    QTRY_COMPARE(h.snackText(), QStringLiteral("Deleted 3 cloud token(s)"));
    QCOMPARE(h.snackIcon(), QStringLiteral("trash"));
    QStringList expected;
    // One DELETE is expected per provider in the key table, in table order, whatever is stored
    // locally.
    for (const auto& [provider, keys] : ProviderConfigKeys::all())
        expected << QStringLiteral("DELETE /provider-configs/") + provider;
    QCOMPARE(h.providerRequests(), expected);
    // Local fields and entries stay.
    QCOMPARE(h.field(QStringLiteral("hetzner"))->text(), QStringLiteral("hz"));
    // Deleting in the cloud leaves the local store untouched.
    QCOMPARE(h.secure.writeCount(), 0);

    h.backend.clearRequests();
    // This fresh harness registers no DELETE replies, so no deletion succeeds and the snack
    // reports that there is nothing to delete.
    ConfigHarness none;
    none.show();
    none.click(button(none, "deleteAllCloudTokensButton"));
    pressDialogButton(none, "deleteAllConfirm");
    QTRY_COMPARE(none.snackText(), QStringLiteral("No cloud tokens to delete"));
}

void TestConfigCloudActions::cardDeleteCloud() {
    ConfigHarness h;
    h.backend.on("DELETE", QStringLiteral("/provider-configs/vercel-sandbox"), FakeReply::json(R"({})"));
    h.show();
    // Delete Cloud acts on an empty card too.
    h.click(h.chip(QStringLiteral("vercel-sandbox"), "DeleteCloudChip"));
    pressDialogButton(h, "deleteCloudConfirm");
    QTRY_COMPARE(h.snackText(), QStringLiteral("vercel-sandbox deleted from cloud"));
    QCOMPARE(h.snackIcon(), QStringLiteral("trash"));
    // The render card has no registered reply, so its delete fails; the failure snack uses the
    // warning icon, and the chip returns to its resting text.
    h.click(h.chip(QStringLiteral("render"), "DeleteCloudChip"));
    pressDialogButton(h, "deleteCloudConfirm");
    QTRY_COMPARE(h.snackText(), QStringLiteral("Failed to delete render"));
    QCOMPARE(h.snackIcon(), QStringLiteral("warning-circle"));
    QCOMPARE(h.chip(QStringLiteral("render"), "DeleteCloudChip")->text(), QStringLiteral("Delete Cloud"));
    QCOMPARE(h.providerRequests(), (QStringList{QStringLiteral("DELETE /provider-configs/vercel-sandbox"),
                                                QStringLiteral("DELETE /provider-configs/render")}));
}

void TestConfigCloudActions::withoutSignIn_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("message");
    QTest::newRow("Sync to Cloud") << "syncToCloudButton"
                                   << "Please sign in to sync to cloud";
    QTest::newRow("Load from Cloud") << "loadFromCloudButton"
                                     << "Please sign in to load from cloud";
    QTest::newRow("Delete All") << "deleteAllCloudTokensButton"
                                << "Please sign in to delete cloud tokens";
    // Card rows use the chip's object name, which is the provider followed by the chip's name.
    QTest::newRow("card Sync") << "hetznerSyncChip"
                               << "Please sign in to sync";
    QTest::newRow("card Delete Cloud") << "hetznerDeleteCloudChip"
                                       << "Please sign in to delete";
}

void TestConfigCloudActions::withoutSignIn() {
    QFETCH(QString, action);
    QFETCH(QString, message);
    ConfigHarness h;
    // With no id token, every action must stop before sending anything.
    h.idToken.reset();
    h.secure.setValue(QStringLiteral("config_hetzner_token"), QStringLiteral("hz"));
    h.show();
    h.click(h.find<QWidget>(action));
    // Delete actions ask for confirmation first, so the sign-in message appears only after Confirm
    // is pressed.
    if (action == u"deleteAllCloudTokensButton")
        pressDialogButton(h, "deleteAllConfirm");
    if (action == u"hetznerDeleteCloudChip")
        pressDialogButton(h, "deleteCloudConfirm");
    QTRY_COMPARE(h.snackText(), message);
    QVERIFY(h.providerRequests().isEmpty());
    // Both chips must be back at their resting text, so a refused action leaves nothing busy.
    QCOMPARE(h.chip(QStringLiteral("hetzner"), "SyncChip")->text(), QStringLiteral("Sync"));
    QCOMPARE(h.chip(QStringLiteral("hetzner"), "DeleteCloudChip")->text(), QStringLiteral("Delete Cloud"));
}

void TestConfigCloudActions::cancelledConfirmationsSendNothing_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("cancel");
    // The cancel column holds the cancel button's object name, an empty string for Escape, or
    // "key:Return" for Return on the focused button.
    QTest::newRow("Delete All") << "deleteAllCloudTokensButton"
                                << "deleteAllCancel";
    QTest::newRow("card Delete Cloud") << "awsDeleteCloudChip"
                                       << "deleteCloudCancel";
    QTest::newRow("Delete All, Escape") << "deleteAllCloudTokensButton"
                                        << "";
    // Return takes the default button, which for a deletion is Cancel.
    QTest::newRow("Delete All, Return") << "deleteAllCloudTokensButton"
                                        << "key:Return";
    QTest::newRow("card Delete Cloud, Return") << "awsDeleteCloudChip"
                                               << "key:Return";
}

void TestConfigCloudActions::cancelledConfirmationsSendNothing() {
    QFETCH(QString, action);
    QFETCH(QString, cancel);
    ConfigHarness h;
    h.show();
    h.click(h.find<QWidget>(action));
    // Waits until the confirmation dialog is shown before any key or button is used.
    QTRY_VERIFY(h.fixture.find<AppDialog>(QStringLiteral("appDialog")));
    if (cancel.isEmpty()) {
        // Pending events run first so focus has settled in the dialog; if nothing has focus,
        // Escape goes to the window.
        QCoreApplication::processEvents();
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : h.stack->window(), Qt::Key_Escape);
    } else if (cancel == u"key:Return") {
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused);
        // The default focus must rest on the dialog's Cancel button, so that Return cancels
        // instead of deleting.
        QCOMPARE(focused->objectName(), action == u"awsDeleteCloudChip" ? QStringLiteral("deleteCloudCancel")
                                                                        : QStringLiteral("deleteAllCancel"));
        QTest::keyClick(focused, Qt::Key_Return);
    } else {
        pressDialogButton(h, cancel.toLatin1().constData());
    }
    QTRY_VERIFY(!h.fixture.find<AppDialog>(QStringLiteral("appDialog")));
    // Lets any request a wrongly accepted dialog might start be posted before the backend is
    // checked.
    QCoreApplication::processEvents();
    QVERIFY(h.backend.requests().isEmpty());
    QVERIFY(h.snackText().isEmpty());
}

void TestConfigCloudActions::noCredentialInConsoleOrPreferences() {
    const QString secret = QStringLiteral("hz-SECRET-credential-31337");
    const QString awsSecret = QStringLiteral("aws-SECRET-key-424242");
    ConfigHarness h;
    const ConsoleCapture& console = h.fixture.console();
    // A refused push prints its failure; it must leave the values out.
    h.backend.on("PUT", QStringLiteral("/provider-configs"), FakeReply::json(R"({"error":"refused"})", 500));
    h.show();
    h.type(h.field(QStringLiteral("hetzner")), secret);
    h.type(h.field(QStringLiteral("aws"), QStringLiteral("config_aws_secret_key")), awsSecret);
    // Autosave runs first, so the values reach the store and the preferences file is written
    // before the checks.
    h.clock.advance(ConfigScreen::autosaveDelay);
    QTRY_VERIFY(!h.saveAction()->isVisible());
    h.click(h.chip(QStringLiteral("hetzner"), "SyncChip"));
    QTRY_COMPARE(h.snackText(), QStringLiteral("Failed to sync hetzner"));
    h.click(button(h, "syncToCloudButton"));
    QTRY_VERIFY(h.snackText().startsWith(QStringLiteral("Cloud sync failed: ")));
    // Requiring some console output keeps the absence checks below from passing on an empty
    // console.
    QVERIFY(!console.lines().isEmpty());
    // Checks the token, the AWS secret and the id token in turn; on failure the whole console text
    // is printed.
    for (const QString& value : {secret, awsSecret, ConfigTest::kIdToken})
        QVERIFY2(!console.contains(value), qPrintable(console.text()));
    // Reads the preferences file as written on disk, so a credential in it would show even if it
    // never reached the console.
    const QByteArray prefs = h.prefsOnDisk();
    QVERIFY(!prefs.contains(secret.toUtf8()));
    QVERIFY(!prefs.contains(awsSecret.toUtf8()));
}

void TestConfigCloudActions::busyGlyphsTurnOnTheSharedClockWhileSeen_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("resting");
    QTest::newRow("Sync to Cloud") << "syncToCloudButton"
                                   << "Sync to Cloud";
    QTest::newRow("Load from Cloud") << "loadFromCloudButton"
                                     << "Load from Cloud";
    QTest::newRow("card Sync") << "railwaySyncChip"
                               << "Sync";
}

// A busy action's arrows turn one frame per tick of the shared clock, stand still between ticks, and
// cost the clock nothing while the tab is not seen: window hidden or minimised, or a page over it.
void TestConfigCloudActions::busyGlyphsTurnOnTheSharedClockWhileSeen() {
    QFETCH(QString, action);
    QFETCH(QString, resting);
    // The shared clock is made before the harness, so the tab's busy glyphs tick on it instead of
    // a real timer.
    HandDrivenClock clock;
    ConfigHarness h;
    HeldReplyServer backend;
    QVERIFY(backend.listen());
    h.actionBackend = ApiClient::Options{backend.origin()};
    h.secure.setValue(QStringLiteral("config_railway_token"), QStringLiteral("rw"));
    h.show();
    QWidget* window = h.stack->window();
    auto* glyph = h.find<QAbstractButton>(action);
    QVERIFY(glyph);
    // Nothing is busy yet, so the clock must not be ticking.
    QVERIFY(!clock.isTicking());
    h.click(glyph);
    QTRY_COMPARE(backend.heldCount(), 1);
    QVERIFY(glyph->text() != resting);
    QVERIFY(clock.isTicking());
    // The busy state must animate only through the shared clock, with no Qt animation running.
    QVERIFY(!ownAnimationRuns(window));

    QImage shown = glyph->grab().toImage();
    // Each manual tick should move the arrows one frame; posted events are delivered so the
    // repaint happens before the widget is grabbed and compared with the last frame.
    for (int frame = 0; frame < 3; ++frame) {
        clock.ticker()->fire();
        QCoreApplication::sendPostedEvents();
        const QImage next = glyph->grab().toImage();
        QVERIFY2(next != shown, qPrintable(QStringLiteral("frame %1 left the arrows where they were").arg(frame)));
        shown = next;
    }
    // With no tick in between, the next grab must match the last frame.
    QCOMPARE(glyph->grab().toImage(), shown);

    window->hide();
    QVERIFY(!clock.isTicking());
    window->show();
    // Ticking resumes once the window is exposed again, which may come after show returns, hence
    // the polled check.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTRY_VERIFY(clock.isTicking());

    window->setWindowState(Qt::WindowMinimized);
    QVERIFY(!clock.isTicking());
    window->setWindowState(Qt::WindowNoState);
    window->show();
    QTRY_VERIFY(clock.isTicking());

    // Pushing any page over the tab hides it; popping the page must start the clock again.
    auto* over = new QWidget;
    h.stack->push(over);
    QVERIFY(!clock.isTicking());
    h.stack->pop();
    QTRY_VERIFY(clock.isTicking());

    // A reply with an empty data list is a valid answer for each of the three actions, so the
    // glyph returns to its resting text and the clock stops.
    backend.release(R"({"data":[]})");
    QTRY_COMPARE(glyph->text(), resting);
    QVERIFY(!clock.isTicking());
}

QTEST_MAIN(TestConfigCloudActions)
#include "tst_config_cloud_actions.moc"
