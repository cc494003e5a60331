/*
 * Widget tests for the deploy form screen, driven through DeployHarness from the fixture. The
 * harness builds the screen on a navigation stack with a fake backend, preferences and a provider
 * scope. Each test clicks tiles or picks drop-down items, then checks both the screen's state()
 * and what the widgets show: selection, enabled flags, texts, accessibility data and pixels.
 * Stored storage remotes must be written to preferences, and backend replies registered, before
 * show() or before the claw list is read, because the screen reads them when it starts. QTRY_*
 * waits cover the state that loads asynchronously.
 */
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>

#include "core/theme/app_colors.h"
#include "core/ui/snack_bar.h"
#include "providers/auth_provider.h"
#include "deploy_fixture.h"
#include "core/ui/selectable_tile.h"
#include "screens/claws/deploy_tile.h"

using namespace DeployTest;

namespace {

// Builds a claw list reply of the form {"data":[...]} with count running claws whose ids are
// distinct. For example, count 2 gives ids c0 and c1, and count 0 gives an empty list.
QByteArray clawList(int count) {
    Json list = Json::array();
    for (int i = 0; i < count; ++i)
        list.push_back(Json{{"id", "c" + std::to_string(i)}, {"name", "n"}, {"status", "running"}});
    return JsonUtil::dump(Json{{"data", list}}).toUtf8();
}

SelectableTile* tileOf(const DeployHarness& h, const QString& name) {
    return h.find<SelectableTile>(name);
}

TestDeployTile* planOf(const DeployHarness& h, const QString& name) {
    return h.find<TestDeployTile>(name);
}

// The user picks an item of a drop-down.
void choose(QComboBox* dropdown, int index) {
    // Qt emits activated only for user choices, not for setCurrentIndex, so it is emitted by hand
    // to reach the screen's slots that wait for a user's pick.
    dropdown->setCurrentIndex(index);
    Q_EMIT dropdown->activated(index);
}

// A remote stored by an earlier run, as the storage state reads it at start.
Json storedRemote(const QString& id, const QString& name, const CloudStorageType& type, bool enabled) {
    // createdAt is fixed so that the stored JSON is the same on every run.
    CloudStorageRemote remote;
    remote.id = id;
    remote.name = name;
    remote.type = type;
    remote.isEnabled = enabled;
    remote.createdAt = QDateTime(QDate(2026, 1, 2), QTime(3, 4));
    return remote.toJson();
}

} // namespace

class TestTestDeployScreen final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The theme is applied once, before any test, so that widget colours match AppColors, which
    // the pixel checks compare against.
    void initTestCase() { AppTheme::apply(*qApp); }

    void opensWithTheStartingChoices();
    void defaultName_data();
    void defaultName();
    void providerTapResetsMethodPlanAndRegion();
    void retappingTheChosenProviderResets();
    void appTypeTaps_data();
    void appTypeTaps();
    void methodTaps();
    void storageOffersEnabledRemotesOnly();
    void storageWithoutRemotesOffersTheStorageScreen();
    void aRemoteDeletedElsewhereIsNoLongerChosen_data();
    void aRemoteDeletedElsewhereIsNoLongerChosen();
    void choicesReportTheirStateToScreenReaders();
    void signInBannerFollowsTheSignIn();
    void longPressCopiesTheShownError();
    void backClosesTheScreen();
    void chosenAppAndMethodTilesHaveATwoPixelFrame_data();
    void chosenAppAndMethodTilesHaveATwoPixelFrame();
    void idleDeployButtonLeadsWithAnIcon_data();
    void idleDeployButtonLeadsWithAnIcon();
    void screenshots_data();
    void screenshots();
};

// Checks the state, layout and texts of a screen that has just opened, before any user input.
void TestTestDeployScreen::opensWithTheStartingChoices() {
    DeployHarness h;
    h.show();
    QCOMPARE(h.screen->findChild<QLabel*>(QStringLiteral("appBarTitle"))->text(), QStringLiteral("Deploy OpenClaw"));
    const TestDeployState& s = h.screen->state();
    QCOMPARE(s.selectedProvider, QStringLiteral("linode"));
    QCOMPARE(s.selectedPlan, QStringLiteral("g6-standard-2"));
    QCOMPARE(s.selectedRegion, QStringLiteral("us-east"));
    QCOMPARE(s.deploymentMethod, QStringLiteral("npm"));
    QCOMPARE(s.selectedAppTypes, QStringList{"openclaw"});
    QVERIFY(!s.selectedStorageId);
    QVERIFY(!s.isDeploying);
    QVERIFY(!s.errorMessage);
    QCOMPARE(s.deployStatus, QString());

    // Sections top to bottom.
    int lastY = -1;
    for (const char* name : {"loginRequiredBanner", "appTypeSection", "methodSection", "nameSection", "providerSection",
                             "planSection", "regionSection", "storageSection", "deployButton"}) {
        QWidget* section = h.find<QWidget>(QString::fromLatin1(name));
        QVERIFY2(section, name);
        // Each section is mapped into the screen's coordinates so that sections with different
        // parents compare on one axis. The y values must strictly increase down the list.
        const int y = section->mapTo(h.screen, QPoint()).y();
        QVERIFY2(y > lastY, name);
        lastY = y;
    }
    QVERIFY(!h.shown(QStringLiteral("errorBox")));
    QVERIFY(!h.shown(QStringLiteral("statusBox")));

    // Fourteen providers in table order, linode chosen.
    QStringList providers;
    // Relies on findChildren returning the tiles in the order they were created. mid(9) strips the
    // nine characters of "provider_".
    for (SelectableTile* tile : h.screen->findChildren<SelectableTile*>()) {
        if (tile->objectName().startsWith(QStringLiteral("provider_")))
            providers << tile->objectName().mid(9);
    }
    QCOMPARE(providers.size(), 14);
    QCOMPARE(providers.first(), QStringLiteral("linode"));
    QCOMPARE(providers.last(), QStringLiteral("azure"));
    QVERIFY(tileOf(h, QStringLiteral("provider_linode"))->isSelected());
    QCOMPARE(tileOf(h, QStringLiteral("provider_linode"))->title(), QStringLiteral("Akamai (Linode)"));
    QCOMPARE(tileOf(h, QStringLiteral("provider_linode"))->subtitle(), QStringLiteral("Global cloud platform"));

    TestDeployTile* plan = planOf(h, QStringLiteral("plan_g6-standard-2"));
    QVERIFY(plan->isSelected());
    QCOMPARE(plan->title(), QStringLiteral("2 CPU / 4GB RAM"));
    QCOMPARE(plan->trailing(), QStringLiteral("$24/mo"));
    auto* region = h.find<QComboBox>(QStringLiteral("regionDropdown"));
    // The default provider offers seven regions, and the drop-down shows the default region's
    // label.
    QCOMPARE(region->count(), 7);
    QCOMPARE(region->currentText(), QStringLiteral("Newark, US"));
    QCOMPARE(h.nameField()->placeholderText(), QStringLiteral("Enter a name for your OpenClaw"));
    QCOMPARE(h.find<QPushButton>(QStringLiteral("deployButton"))->text(), QStringLiteral("🚀 Deploy"));
    QCOMPARE(h.find<QPushButton>(QStringLiteral("deployButton"))->height(), 56);
}

// With n claws already listed, the default name gets the suffix n+1, and with none it has no
// suffix. The plain name is also used while the list is still loading or when the reply holds an
// entry without an id.
void TestTestDeployScreen::defaultName_data() {
    QTest::addColumn<QByteArray>("list");
    QTest::addColumn<bool>("waitForList");
    QTest::addColumn<QString>("name");
    QTest::newRow("no instances") << clawList(0) << true << "My OpenClaw";
    QTest::newRow("one instance") << clawList(1) << true << "My OpenClaw 2";
    QTest::newRow("three instances") << clawList(3) << true << "My OpenClaw 4";
    QTest::newRow("list still loading") << clawList(3) << false << "My OpenClaw";
    QTest::newRow("list failed") << QByteArray(R"({"data":[{"name":"no id"}]})") << true << "My OpenClaw";
}

void TestTestDeployScreen::defaultName() {
    QFETCH(QByteArray, list);
    QFETCH(bool, waitForList);
    QFETCH(QString, name);
    DeployHarness h;
    FakeReply reply = FakeReply::json(list);
    h.backend().on("GET", QStringLiteral("/claws"), reply);
    // loadClaws waits for the list. Merely reading the notifier starts the load but lets the
    // screen open before the list arrives.
    if (waitForList)
        h.loadClaws();
    else
        h.scope().read(clawNotifierProvider);
    h.show();
    QCOMPARE(h.nameField()->text(), name);

    // Set once: a later list does not rename.
    h.backend().on("GET", QStringLiteral("/claws"), FakeReply::json(clawList(5)));
    TaskWait::waitFor(h.scope().read(clawNotifierProvider).loadClaws());
    QCOMPARE(h.nameField()->text(), name);
}

// Choosing another provider resets method, plan and region to that provider's defaults but keeps
// the typed name and the app types. A non-default region is chosen first so that the reset is
// visible.
void TestTestDeployScreen::providerTapResetsMethodPlanAndRegion() {
    DeployHarness h;
    h.show();
    auto* region = h.find<QComboBox>(QStringLiteral("regionDropdown"));
    const int london = region->findText(QStringLiteral("London, UK"));
    choose(region, london);
    QCOMPARE(h.screen->state().selectedRegion, QStringLiteral("eu-west"));
    h.nameField()->setText(QStringLiteral("Kept"));

    h.mouseClick(QStringLiteral("provider_flyio"));
    const TestDeployState& s = h.screen->state();
    QCOMPARE(s.selectedProvider, QStringLiteral("flyio"));
    QCOMPARE(s.deploymentMethod, QStringLiteral("docker"));
    QCOMPARE(s.selectedPlan, QStringLiteral("performance-2x"));
    QCOMPARE(s.selectedRegion, QStringLiteral("iad"));
    QCOMPARE(s.selectedAppTypes, QStringList{"openclaw"});
    QCOMPARE(h.nameField()->text(), QStringLiteral("Kept"));
    QCOMPARE(region->currentText(), QStringLiteral("Ashburn, US"));
    QVERIFY(planOf(h, QStringLiteral("plan_performance-2x"))->isSelected());
    QVERIFY(!planOf(h, QStringLiteral("plan_g6-standard-2")));

    SelectableTile* npm = tileOf(h, QStringLiteral("method_npm"));
    QCOMPARE(npm->subtitle(), QStringLiteral("Not available for this provider"));
    QVERIFY(!npm->isEnabled());
    // A tap on the disabled npm tile leaves the method unchanged.
    h.mouseClick(QStringLiteral("method_npm"));
    QCOMPARE(h.screen->state().deploymentMethod, QStringLiteral("docker"));
    QVERIFY(tileOf(h, QStringLiteral("method_docker"))->isSelected());
    QCOMPARE(tileOf(h, QStringLiteral("method_docker"))->subtitle(), QStringLiteral("Use pre-built image (faster)"));
}

// Tapping the provider that is already chosen still resets plan and region to that provider's
// defaults.
void TestTestDeployScreen::retappingTheChosenProviderResets() {
    DeployHarness h;
    h.show();
    h.mouseClick(QStringLiteral("plan_g6-standard-6"));
    QCOMPARE(h.screen->state().selectedPlan, QStringLiteral("g6-standard-6"));
    auto* region = h.find<QComboBox>(QStringLiteral("regionDropdown"));
    choose(region, region->findText(QStringLiteral("Singapore")));
    QCOMPARE(h.screen->state().selectedRegion, QStringLiteral("ap-south"));

    h.mouseClick(QStringLiteral("provider_linode"));
    QCOMPARE(h.screen->state().selectedPlan, QStringLiteral("g6-standard-2"));
    QCOMPARE(h.screen->state().selectedRegion, QStringLiteral("us-east"));
    QVERIFY(planOf(h, QStringLiteral("plan_g6-standard-2"))->isSelected());
    QVERIFY(!planOf(h, QStringLiteral("plan_g6-standard-6"))->isSelected());
}

void TestTestDeployScreen::appTypeTaps_data() {
    QTest::addColumn<QString>("tile");
    QTest::newRow("the only chosen type") << QStringLiteral("appType_openclaw");
    QTest::newRow("disabled n8n") << QStringLiteral("appType_n8n");
    QTest::newRow("disabled tallowmark") << QStringLiteral("appType_tallowmark");
}

// Each tile is tapped twice and the state checked after each tap. OpenClaw stays the only chosen
// type, so it can't be deselected, and the disabled types can't be added.
void TestTestDeployScreen::appTypeTaps() {
    QFETCH(QString, tile);
    DeployHarness h;
    h.show();
    // Checked after each tap: an odd and an even number of taps both leave the one type chosen.
    for (int tap = 1; tap <= 2; ++tap) {
        h.mouseClick(tile);
        QCOMPARE(h.screen->state().selectedAppTypes, QStringList{"openclaw"});
        QVERIFY2(tileOf(h, QStringLiteral("appType_openclaw"))->isSelected(), qPrintable(QString::number(tap)));
    }
    QCOMPARE(tileOf(h, QStringLiteral("appType_n8n"))->subtitle(), QStringLiteral("Coming Soon"));
    QVERIFY(!tileOf(h, QStringLiteral("appType_n8n"))->isEnabled());
    QCOMPARE(tileOf(h, QStringLiteral("appType_openclaw"))->subtitle(), QStringLiteral("AI Assistant"));
}

// The default provider disables docker, while the other provider chosen here disables npm. The
// method follows the provider on each switch.
void TestTestDeployScreen::methodTaps() {
    DeployHarness h;
    h.show();
    // A server provider: docker cannot be chosen.
    QVERIFY(!tileOf(h, QStringLiteral("method_docker"))->isEnabled());
    h.mouseClick(QStringLiteral("method_docker"));
    QCOMPARE(h.screen->state().deploymentMethod, QStringLiteral("npm"));
    h.mouseClick(QStringLiteral("provider_railway"));
    QCOMPARE(h.screen->state().deploymentMethod, QStringLiteral("docker"));
    QVERIFY(tileOf(h, QStringLiteral("method_docker"))->isEnabled());
    QVERIFY(!tileOf(h, QStringLiteral("method_npm"))->isEnabled());
}

// A disabled stored remote must not be listed. Index 0 is the "No persistent storage" item, so the
// single enabled remote sits at index 1.
void TestTestDeployScreen::storageOffersEnabledRemotesOnly() {
    DeployHarness h;
    const Json stored =
        Json::array({storedRemote(QStringLiteral("r-off"), QStringLiteral("Old box"), CloudStorageType::dropbox, false),
                     storedRemote(QStringLiteral("r-on"), QStringLiteral("Backups"), CloudStorageType::s3, true)});
    h.preferences().setString(QStringLiteral("cloud_storage_remotes"), JsonUtil::dump(stored));
    h.show();
    auto* dropdown = h.find<QComboBox>(QStringLiteral("storageDropdown"));
    // The storage state loads asynchronously, so the drop-down appears only after that load ends.
    QTRY_VERIFY(h.shown(QStringLiteral("storageDropdown")));
    QVERIFY(!h.shown(QStringLiteral("configureStorageRow")));
    QCOMPARE(dropdown->count(), 2);
    QCOMPARE(dropdown->itemText(0), QStringLiteral("No persistent storage"));
    // An item's text is the type's emoji, the remote's name and the type's display name in
    // brackets.
    QCOMPARE(dropdown->itemText(1),
             CloudStorageType::s3.emoji() + QStringLiteral(" Backups (") + CloudStorageType::s3.displayName() + u')');
    QVERIFY(!h.shown(QStringLiteral("rcloneNote")));

    // Choosing a remote sets selectedStorageId and shows the mount note. Choosing index 0 clears
    // both.
    choose(dropdown, 1);
    QCOMPARE(h.screen->state().selectedStorageId.value_or(QString()), QStringLiteral("r-on"));
    QVERIFY(h.shown(QStringLiteral("rcloneNote")));
    QCOMPARE(h.text(QStringLiteral("rcloneNote")),
             QStringLiteral("Cloud storage will be mounted at deploy time via rclone."));

    choose(dropdown, 0);
    QVERIFY(!h.screen->state().selectedStorageId);
    QVERIFY(!h.shown(QStringLiteral("rcloneNote")));
}

// With no remotes, a row that leads to the storage screen replaces the drop-down. Once a remote is
// added through the shared storage state, the drop-down takes its place without reopening the
// form.
void TestTestDeployScreen::storageWithoutRemotesOffersTheStorageScreen() {
    DeployHarness h;
    h.show();
    // The wait lets the initial storage load finish, so the row check doesn't pass merely because
    // loading is still in progress.
    QTRY_VERIFY(!h.scope().read(cloudStorageProvider).state().isLoading);
    QVERIFY(h.shown(QStringLiteral("configureStorageRow")));
    QVERIFY(!h.shown(QStringLiteral("storageDropdown")));
    QCOMPARE(planOf(h, QStringLiteral("configureStorageRow"))->title(),
             QStringLiteral("Configure cloud storage first"));

    // A remote added meanwhile (on the storage screen) shows on return.
    TaskWait::waitFor(
        h.scope().read(cloudStorageProvider).addRemote({}, QStringLiteral("Drive"), CloudStorageType::s3));
    QTRY_VERIFY(h.shown(QStringLiteral("storageDropdown")));
    QVERIFY(!h.shown(QStringLiteral("configureStorageRow")));
}

void TestTestDeployScreen::aRemoteDeletedElsewhereIsNoLongerChosen_data() {
    QTest::addColumn<bool>("anotherStays");
    QTest::newRow("one of two deleted") << true;
    QTest::newRow("the only one deleted") << false;
}

// Deleting the chosen remote through the shared state clears the selection and hides the note. If
// another remote remains, the drop-down falls back to index 0; otherwise the configure row
// returns.
void TestTestDeployScreen::aRemoteDeletedElsewhereIsNoLongerChosen() {
    QFETCH(bool, anotherStays);
    DeployHarness h;
    Json stored = Json::array({storedRemote(QStringLiteral("r-gone"), QStringLiteral("Backups"), CloudStorageType::s3, true)});
    if (anotherStays)
        stored.push_back(storedRemote(QStringLiteral("r-kept"), QStringLiteral("Photos"), CloudStorageType::dropbox, true));
    h.preferences().setString(QStringLiteral("cloud_storage_remotes"), JsonUtil::dump(stored));
    h.show();
    auto* dropdown = h.find<QComboBox>(QStringLiteral("storageDropdown"));
    QTRY_VERIFY(h.shown(QStringLiteral("storageDropdown")));
    choose(dropdown, 1);
    QCOMPARE(h.screen->state().selectedStorageId, std::optional<QString>(QStringLiteral("r-gone")));
    QVERIFY(h.shown(QStringLiteral("rcloneNote")));

    // Deleted on the storage screen while the form is open.
    TaskWait::waitFor(h.scope().read(cloudStorageProvider).deleteRemote(QStringLiteral("r-gone")));
    QTRY_VERIFY(!h.screen->state().selectedStorageId);
    QVERIFY(!h.shown(QStringLiteral("rcloneNote")));
    QCOMPARE(h.shown(QStringLiteral("storageDropdown")), anotherStays);
    QCOMPARE(h.shown(QStringLiteral("configureStorageRow")), !anotherStays);
    if (anotherStays) {
        QCOMPARE(dropdown->currentIndex(), 0);
        QCOMPARE(dropdown->currentText(), QStringLiteral("No persistent storage"));
    }
}

void TestTestDeployScreen::choicesReportTheirStateToScreenReaders() {
    DeployHarness h;
    h.show();
    // Returns null for a widget that isn't found, and check then fails on the name instead of
    // crashing.
    const auto iface = [&h](const QString& name) {
        QWidget* widget = h.find<QWidget>(name);
        return widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    };
    struct Expected {
        const char* name;
        QAccessible::Role role;
        const char* accessibleName;
        bool checked;
    };
    const auto check = [&iface](const Expected& e) {
        QAccessibleInterface* i = iface(QString::fromLatin1(e.name));
        QVERIFY2(i, e.name);
        QCOMPARE(i->role(), e.role);
        QVERIFY2(i->state().checkable, e.name);
        QVERIFY2(i->state().checked == e.checked, e.name);
        // Only a prefix of the accessible name is compared, so extra text after it still passes.
        // The empty name for method_npm therefore checks only its role and checked state.
        QCOMPARE(i->text(QAccessible::Name).left(QByteArray(e.accessibleName).size()),
                 QString::fromUtf8(e.accessibleName));
    };
    for (const Expected& e : {
             Expected{"plan_g6-standard-2", QAccessible::RadioButton, "2 CPU / 4GB RAM, $24/mo", true},
             Expected{"plan_g6-standard-6", QAccessible::RadioButton, "6 CPU / 16GB RAM, $96/mo", false},
             Expected{"provider_linode", QAccessible::RadioButton, "Akamai (Linode)", true},
             Expected{"provider_hetzner", QAccessible::RadioButton, "Hetzner", false},
             Expected{"method_npm", QAccessible::RadioButton, "", true},
             Expected{"appType_openclaw", QAccessible::CheckBox, "OpenClaw", true},
         }) {
        check(e);
    }
    // The choice moves with a tap, to assistive tools too.
    h.mouseClick(QStringLiteral("plan_g6-standard-6"));
    check({"plan_g6-standard-6", QAccessible::RadioButton, "6 CPU / 16GB RAM, $96/mo", true});
    check({"plan_g6-standard-2", QAccessible::RadioButton, "2 CPU / 4GB RAM, $24/mo", false});
    // A row that only leads elsewhere is a plain button.
    QAccessibleInterface* configure = iface(QStringLiteral("configureStorageRow"));
    QVERIFY(configure);
    QCOMPARE(configure->role(), QAccessible::Button);
    QVERIFY(!configure->state().checkable);
}

// The banner shows while signed out and hides once ensureSignedIn has completed. Both changes
// arrive asynchronously, hence QTRY.
void TestTestDeployScreen::signInBannerFollowsTheSignIn() {
    DeployHarness h;
    h.startFirebase();
    h.show();
    QTRY_VERIFY(h.shown(QStringLiteral("loginRequiredBanner")));
    QCOMPARE(h.text(QStringLiteral("loginRequiredText")),
             QStringLiteral("Not signed in - Will auto sign in when deploying"));
    TaskWait::waitFor(h.scope().read(authServiceProvider).ensureSignedIn());
    QTRY_VERIFY(!h.shown(QStringLiteral("loginRequiredBanner")));
}

// Deploying with an empty name shows a validation error. The clipboard is seeded with "before" so
// that a copy can be detected.
void TestTestDeployScreen::longPressCopiesTheShownError() {
    DeployHarness h;
    h.show();
    h.nameField()->clear();
    h.mouseClick(QStringLiteral("deployButton"));
    QVERIFY(h.shown(QStringLiteral("errorBox")));
    QCOMPARE(h.text(QStringLiteral("errorCopyHint")), QStringLiteral("Long press to copy"));
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    QWidget* box = h.find<QWidget>(QStringLiteral("errorBox"));
    QTest::mousePress(box, Qt::LeftButton, {}, box->rect().center());
    // The copy must happen while the press is held, before the release, which is what makes it a
    // long press.
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), h.text(QStringLiteral("errorText")));
    QTest::mouseRelease(box, Qt::LeftButton, {}, box->rect().center());
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Please enter a name for your OpenClaw"));
    QVERIFY(SnackBar::current(h.stack()));
    QCOMPARE(SnackBar::current(h.stack())->text(), QStringLiteral("Error message copied"));
}

// h.screen is expected to become null once the screen is closed, leaving the claws tab on top of
// the stack.
void TestTestDeployScreen::backClosesTheScreen() {
    DeployHarness h;
    h.show();
    h.click(QStringLiteral("backButton"));
    QTRY_VERIFY(!h.screen);
    QCOMPARE(h.stack()->top(), h.clawsTab);
}

// Chosen app and method tiles draw a frame two pixels wide, while a chosen provider tile draws a
// frame one pixel wide.
void TestTestDeployScreen::chosenAppAndMethodTilesHaveATwoPixelFrame_data() {
    QTest::addColumn<QString>("tile");
    QTest::addColumn<int>("frame");
    QTest::newRow("application") << "appType_openclaw" << 2;
    QTest::newRow("method") << "method_npm" << 2;
    QTest::newRow("provider") << "provider_linode" << 1;
}

void TestTestDeployScreen::chosenAppAndMethodTilesHaveATwoPixelFrame() {
    QFETCH(QString, tile);
    QFETCH(int, frame);
    DeployHarness h;
    h.show();
    SelectableTile* chosen = tileOf(h, tile);
    QVERIFY(chosen && chosen->isSelected());
    // Across the left edge at mid height: whole pixels in the accent, as many as the frame is wide.
    const QImage image = chosen->grab().toImage();
    const int y = image.height() / 2;
    int solid = 0;
    // Counts the consecutive pixels from the left edge that exactly match the accent colour. The
    // cap of 4 keeps an accent-filled tile from counting across its width. For example, with a
    // frame of 2, pixels 0 and 1 match and pixel 2 does not, giving 2.
    while (solid < 4 && image.pixelColor(solid, y) == AppColors::primary())
        ++solid;
    QCOMPARE(solid, frame);
}

void TestTestDeployScreen::idleDeployButtonLeadsWithAnIcon_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("en") << "en";
    QTest::newRow("ar") << "ar";
}

// Runs in a left-to-right and a right-to-left language. The span test below holds whichever side
// the icon is on.
void TestTestDeployScreen::idleDeployButtonLeadsWithAnIcon() {
    QFETCH(QString, language);
    DeployHarness h;
    h.f().setLanguage(language);
    h.show();
    auto* button = h.find<QPushButton>(QStringLiteral("deployButton"));
    QVERIFY(button && button->isEnabled());
    // The ink across the button's middle band spans the label and, before it, an icon.
    const QImage image = button->grab().toImage();
    const int middle = image.height() / 2;
    // Row 4 at the horizontal centre is taken as the button's fill colour, above any ink in the
    // middle band.
    const QColor fill = image.pixelColor(image.width() / 2, 4);
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        for (int row = middle - 12; row <= middle + 12; ++row) {
            const QColor c = image.pixelColor(x, row);
            // A pixel whose summed channel difference from the fill exceeds 120 counts as ink. The
            // first ink in each column marks that column, and first and last keep the outermost
            // columns.
            if (qAbs(c.red() - fill.red()) + qAbs(c.green() - fill.green()) + qAbs(c.blue() - fill.blue()) > 120) {
                first = first < 0 ? x : first;
                last = x;
                break;
            }
        }
    }
    const int label = button->fontMetrics().horizontalAdvance(button->text());
    // The ink must span more than the label's text width plus 16 pixels, so something other than
    // the label is drawn beside it.
    QVERIFY2(last - first > label + 16, qPrintable(QStringLiteral("%1 of %2").arg(last - first).arg(label)));
}

// Four languages times four states give sixteen rows, each named "state language".
void TestTestDeployScreen::screenshots_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("language");
    for (const char* language : {"en", "de", "ja", "ar"}) {
        for (const char* state : {"fresh", "hetzner", "storage", "error"})
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(state, language))) << state << language;
    }
}

void TestTestDeployScreen::screenshots() {
    QFETCH(QString, state);
    QFETCH(QString, language);
    DeployHarness h;
    h.f().setLanguage(language);
    // The remote is stored before show() so that the storage state reads it at start.
    if (state == u"storage") {
        const Json stored =
            Json::array({storedRemote(QStringLiteral("r-on"), QStringLiteral("Backups"), CloudStorageType::s3, true)});
        h.preferences().setString(QStringLiteral("cloud_storage_remotes"), JsonUtil::dump(stored));
    }
    h.show();
    if (state == u"hetzner")
        h.mouseClick(QStringLiteral("provider_hetzner"));
    if (state == u"storage") {
        QTRY_VERIFY(h.shown(QStringLiteral("storageDropdown")));
        auto* dropdown = h.find<QComboBox>(QStringLiteral("storageDropdown"));
        choose(dropdown, 1);
    }
    if (state == u"error") {
        h.nameField()->clear();
        h.mouseClick(QStringLiteral("deployButton"));
    }
    // Scrolls so that the part each state changes is in view when the screenshot is taken.
    auto* scroll = h.find<QScrollArea>(QStringLiteral("deployScroll"));
    if (state == u"storage" || state == u"error")
        scroll->ensureWidgetVisible(h.find<QWidget>(QStringLiteral("deployButton")));
    if (state == u"hetzner")
        scroll->ensureWidgetVisible(h.find<QWidget>(QStringLiteral("planSection")));
    // screenshot returns whether the capture for this state succeeded.
    QVERIFY(h.f().screenshot(state));
}

QTEST_MAIN(TestTestDeployScreen)
#include "tst_deploy_screen.moc"
