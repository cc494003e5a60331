/*
 * Renders the credentials tab in five states for each language and writes a screenshot of each,
 * checking only that each screenshot call succeeds. The empty state gets its own ConfigHarness
 * inside a block, so it is torn down before the second harness is built and the first shot shows a
 * screen with nothing stored. The second harness gets its secure-store entries before show(), so
 * the tab loads them as saved values. Typing, clicks and the fake backend then move that one
 * screen from configured to syncing, to the delete-all dialog, to a cleared token. Each step
 * depends on what the step before left on screen, so the order of the calls is fixed.
 */
#include <QDir>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>

#include "config_fixture.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_theme.h"

// Renders the credentials tab in the states worth looking at, for a person to inspect; the images
// are not compared. They land in $BRIMLET_TEST_ARTIFACTS/screenshots/configScreen-<language>-<state>.png.
class TestConfigScreenshots final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rendersEveryState_data();
    void rendersEveryState();
};

// One row per language, and the row tag is the language text itself, so each row's screenshots are
// told apart by the language part of the file name.
void TestConfigScreenshots::rendersEveryState_data() {
    QTest::addColumn<QString>("language");
    for (const char* tag : {"en", "de", "ja", "ar"})
        QTest::newRow(tag) << QString::fromLatin1(tag);
}

void TestConfigScreenshots::rendersEveryState() {
    QFETCH(QString, language);
    {
        // Nothing is put in the secure store or backend here, so this harness shows the tab
        // exactly as it loads with no entries.
        ConfigHarness h;
        h.fixture.setLanguage(language);
        h.show();
        QVERIFY(h.fixture.screenshot(QStringLiteral("1-empty")));
    }
    ConfigHarness h;
    h.fixture.setLanguage(language);
    // Registered before show() so that the sync started later by the linode Sync chip has a PUT
    // route to reach.
    h.backend.on("PUT", QStringLiteral("/provider-configs"), FakeReply{200, "application/json", "{}", 60000});
    // Stored before show() so these providers appear as loaded entries: linode, both flyio fields,
    // digitalocean and the ovh endpoint.
    h.secure.setValue(QStringLiteral("config_linode_token"), QStringLiteral("linode-token-0123456789abcdef"));
    h.secure.setValue(QStringLiteral("config_flyio_token"), QStringLiteral("FlyV1 fm2_lJPECAAAAAAAA"));
    h.secure.setValue(QStringLiteral("config_flyio_org_slug"), QStringLiteral("acme"));
    h.secure.setValue(QStringLiteral("config_digitalocean_token"), QStringLiteral("dop_v1_0123456789"));
    h.secure.setValue(QStringLiteral("config_ovh_endpoint"), QStringLiteral("ovh-ca"));
    h.show();
    // Vultr gets typed text rather than a stored value, so the configured shot holds an edited
    // field beside loaded ones; the flyio toggle and the linodeCard click change those widgets
    // before the shot.
    h.type(h.field(QStringLiteral("vultr")), QStringLiteral("VULTR-KEY"));
    h.click(ConfigHarness::actionButton(h.field(QStringLiteral("flyio")), QStringLiteral("flyioVisibilityToggle")));
    h.click(h.find<QWidget>(QStringLiteral("linodeCard")));
    QVERIFY(h.fixture.screenshot(QStringLiteral("2-configured")));

    // The chip is looked up again for the comparison, and QTRY_COMPARE polls until its text reads
    // "Syncing...", so the third shot is taken while the sync is still shown as running.
    h.click(h.chip(QStringLiteral("linode"), "SyncChip"));
    QTRY_COMPARE(h.chip(QStringLiteral("linode"), "SyncChip")->text(), QStringLiteral("Syncing..."));
    QVERIFY(h.fixture.screenshot(QStringLiteral("3-sync-running")));

    h.click(h.find<QPushButton>(QStringLiteral("deleteAllCloudTokensButton")));
    // The confirm button is searched from the top-level window rather than from the stack, and the
    // wait for it to exist keeps the shot from being taken before the dialog is built.
    QTRY_VERIFY(h.stack->window()->findChild<QPushButton*>(QStringLiteral("deleteAllConfirm")));
    QVERIFY(h.fixture.screenshot(QStringLiteral("4-delete-all-dialog")));
    // Escape closes the dialog; the wait for the button to be gone keeps the next click from
    // landing while it is still open.
    QTest::keyClick(h.stack->window()->findChild<QPushButton*>(QStringLiteral("deleteAllConfirm")), Qt::Key_Escape);
    QTRY_VERIFY(!h.stack->window()->findChild<QPushButton*>(QStringLiteral("deleteAllConfirm")));

    // An outcome with its glyph.
    h.click(h.chip(QStringLiteral("digitalocean"), "ClearChip"));
    // The shot waits until the snack from clearing digitalocean has its icon set, so the cleared
    // state is captured with its glyph.
    QTRY_COMPARE(h.snackIcon(), QStringLiteral("broom"));
    QVERIFY(h.fixture.screenshot(QStringLiteral("5-token-cleared")));
}

QTEST_MAIN(TestConfigScreenshots)
#include "tst_config_screenshots.moc"
