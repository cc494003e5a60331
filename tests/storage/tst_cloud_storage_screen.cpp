/*
 * Drives the cloud storage screen through StorageScreenHarness, which seeds remotes, shows the
 * screen and exposes the fake backend, the provider state and widgets by object name. Tests either
 * click widgets or call provider methods directly, then check what cards, banners, buttons and
 * labels show and which requests reached the backend. Several tests feed hostile content: markup
 * and bidirectional text in names must render as plain text, huge values must be cut, and secrets
 * must not reach the console or the preferences file. The last tests check that cards survive
 * updates, are built lazily in long lists and repaint only when their own remote changes.
 */
#include <QApplication>
#include <QLabel>
#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QWheelEvent>

#include "core/theme/app_colors.h"
#include "core/ui/banner.h"
#include "core/ui/busy_button.h"
#include "core/ui/label.h"
#include "core/ui/page_scaffold.h"
#include "core/ui/panel.h"
#include "screens/config/remote_card.h"
#include "storage_screen_harness.h"
#include "support/task_wait.h"

using namespace StorageScreenTest;
using StorageTest::data;

namespace {

// Backup status endpoint; it answers both the polls during a sync and the history read.
const QString kStatusPath = QStringLiteral("/cloud-storage/sync/status");

// Counts recorded requests whose path ends in /mount, for the tests that check whether the screen
// read an instance's mount status.
int mountStatusReads(const FakeBackend& backend) {
    int count = 0;
    for (const RecordedRequest& request : backend.requests()) {
        if (request.path.endsWith(QStringLiteral("/mount")))
            ++count;
    }
    return count;
}

// Collects the full, unelided text of each chip label of a card, in the order findChildren returns
// them, so comparisons see what a chip holds rather than what fits on screen.
QStringList chipTexts(QWidget* card) {
    QStringList texts;
    for (const ElidedLabel* label : card->findChildren<ElidedLabel*>(QStringLiteral("fieldChipText")))
        texts << label->fullText();
    return texts;
}

// Returns the full text of a named label, using the unelided text of an ElidedLabel. When the
// parent or the label is absent it returns "<missing>", so a comparison fails with a readable
// value instead of crashing.
QString labelText(QWidget* parent, const char* name) {
    const auto* label = parent ? parent->findChild<QLabel*>(QString::fromLatin1(name)) : nullptr;
    if (const auto* elided = qobject_cast<const ElidedLabel*>(label))
        return elided->fullText();
    return label ? label->text() : QStringLiteral("<missing>");
}

// Counts the paint events of every card of the window and of everything inside them.
class CardPaints final : public QObject {
public:
    // Paint events per remote id; an id appears only after some widget of its card was painted.
    QHash<QString, int> counts;

    // Only cards that exist now, and their current children, are filtered. Cards built later are
    // not counted, so this is called once the screen has settled.
    void watch(QWidget* window) {
        for (RemoteCard* card : window->findChildren<RemoteCard*>()) {
            card->installEventFilter(this);
            for (QWidget* child : card->findChildren<QWidget*>())
                child->installEventFilter(this);
        }
    }

    QStringList painted() const {
        QStringList ids;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (it.value() > 0)
                ids << it.key();
        }
        ids.sort();
        return ids;
    }

protected:
    // A paint of any child is credited to the nearest RemoteCard among its ancestors. The event is
    // passed on and never consumed.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            for (QObject* o = watched; o; o = o->parent()) {
                if (auto* card = qobject_cast<RemoteCard*>(o)) {
                    ++counts[card->remoteId()];
                    break;
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

// Pending layout requests are flushed first, so that the repaints they cause are delivered now by
// the update flush rather than later in the event loop.
void paintPending() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

} // namespace

class TestCloudStorageScreen final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The app theme is applied once before any screen is built, so the colours compared below are
    // the ones the app uses.
    void initTestCase() { AppTheme::apply(*qApp); }

    void openedWithAndWithoutInstance_data();
    void openedWithAndWithoutInstance();
    void spinnerWhileLoading();
    void emptyState();
    void notConfiguredRemote();
    void activeAndOtherRemotes();
    void autoSyncToggles();
    void chipsShowOnlyValuesWithSecretsMasked();
    void oneBackupRunning();
    void backupFollowedToItsEnd_data();
    void backupFollowedToItsEnd();
    void errorBannerClearsOnTheNextChange();
    void lastBackupLine_data();
    void lastBackupLine();
    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void hostileInput();
    void updatesKeepTheCards();
    void aChangeRepaintsOnlyItsCards_data();
    void aChangeRepaintsOnlyItsCards();
};

void TestCloudStorageScreen::openedWithAndWithoutInstance_data() {
    QTest::addColumn<bool>("withInstance");
    QTest::newRow("without an instance") << false;
    QTest::newRow("for an instance") << true;
}

void TestCloudStorageScreen::openedWithAndWithoutInstance() {
    QFETCH(bool, withInstance);
    StorageScreenHarness harness;
    harness.backend.on("GET", "/claws/c1/mount", FakeReply::json(data(R"({"mounted":false})")));
    harness.seed({s3Remote("r1", "Main")}, QStringLiteral("r1"));
    harness.show(withInstance ? std::optional<QString>(QStringLiteral("c1")) : std::nullopt);

    QWidget* card = harness.card("r1");
    QVERIFY(StorageScreenHarness::isShown(card));
    // The sync button and the mount section exist only when the screen is opened for an instance;
    // the card shows either way.
    QCOMPARE(StorageScreenHarness::isShown(harness.findIn(card, "syncButton")), withInstance);
    QCOMPARE(StorageScreenHarness::isShown(harness.find("mountSection")), withInstance);
    QCOMPARE(harness.screen->clawName().has_value(), withInstance);
    // A request started after the screen opened has arrived: a status read started on opening would be in too.
    TaskWait::waitFor(harness.storage().toggleAutoSync(QStringLiteral("r1")));
    // toggleAutoSync sends a PUT. Once that request is recorded, any mount read started on opening
    // is recorded too, so the count is final: one read with an instance, none without.
    QTRY_COMPARE(harness.backend.requestsTo("PUT", "/cloud-storage").size(), 1);
    QTRY_COMPARE(mountStatusReads(harness.backend), withInstance ? 1 : 0);
}

void TestCloudStorageScreen::spinnerWhileLoading() {
    StorageScreenHarness harness;
    harness.seed({s3Remote("r1", "Main")});
    // Reading the secrets goes through the event loop, so the screen starts while loading.
    harness.secure.setLatency(std::chrono::milliseconds(0));
    CloudStorageScreen screen(*harness.scope);
    auto* scaffold = screen.findChild<PageScaffold*>();
    // Right after construction the provider is still loading, so the scaffold starts in its
    // loading state. It switches to content, which also builds the card, only once loading ends.
    QVERIFY(harness.state().isLoading);
    QCOMPARE(scaffold->state(), PageScaffold::State::loading);
    QTRY_COMPARE(scaffold->state(), PageScaffold::State::content);
    QVERIFY(screen.findChild<QWidget*>(QStringLiteral("remoteCard_r1")));
}

void TestCloudStorageScreen::emptyState() {
    StorageScreenHarness harness;
    harness.show(QStringLiteral("c1"));
    // With no remotes only the empty state and its add button show. The mount section and both
    // banners stay hidden even for an instance.
    QVERIFY(StorageScreenHarness::isShown(harness.find("emptyState")));
    QCOMPARE(labelText(harness.window(), "emptyTitle"), QStringLiteral("No Remotes Configured"));
    QVERIFY(StorageScreenHarness::isShown(harness.find("addRemoteButton")));
    QVERIFY(!StorageScreenHarness::isShown(harness.find("mountSection")));
    QVERIFY(!StorageScreenHarness::isShown(harness.find("syncBanner")));
    QVERIFY(!StorageScreenHarness::isShown(harness.find("syncErrorBanner")));
    QCOMPARE(harness.find<QAbstractButton>("addRemoteAction")->toolTip(), QStringLiteral("Add Remote"));
}

void TestCloudStorageScreen::notConfiguredRemote() {
    StorageScreenHarness harness;
    // This s3 remote lacks secretKey, so it counts as not configured: its icon's configured
    // property is false and no sync button is offered.
    harness.seed({remote("r1", "Half", CloudStorageType::s3, {{"accessKey", "AKIA"}, {"bucket", "b"}})});
    harness.show(QStringLiteral("c1"));
    QWidget* card = harness.card("r1");
    QVERIFY(StorageScreenHarness::isShown(card));
    QCOMPARE(harness.findIn(card, "configuredIcon")->property("configured"), QVariant(false));
    QVERIFY(!StorageScreenHarness::isShown(harness.findIn(card, "syncButton")));
    // No configured remote: nothing to mount.
    QVERIFY(!StorageScreenHarness::isShown(harness.find("mountSection")));
}

void TestCloudStorageScreen::activeAndOtherRemotes() {
    StorageScreenHarness harness;
    harness.seed({s3Remote("r1", "First"), s3Remote("r2", "Second")}, QStringLiteral("r1"));
    harness.show();
    // Reads the border colour of a card's frame panel. The active card uses the kind's accent at
    // half opacity, and the others use the neutral border.
    const auto frameBorder = [&](const char* id) {
        return harness.findIn<Panel>(harness.card(QString::fromLatin1(id)), "remoteCardFrame")->borderColor();
    };
    const QColor accent = CloudStorageDisplay::accentColor(CloudStorageType::s3);
    QColor activeBorder = accent;
    activeBorder.setAlphaF(0.5);

    QVERIFY(StorageScreenHarness::isShown(harness.findIn(harness.card("r1"), "activeBadge")));
    QVERIFY(!StorageScreenHarness::isShown(harness.findIn(harness.card("r1"), "setActiveButton")));
    QCOMPARE(frameBorder("r1"), activeBorder);
    QVERIFY(!StorageScreenHarness::isShown(harness.findIn(harness.card("r2"), "activeBadge")));
    QVERIFY(StorageScreenHarness::isShown(harness.findIn(harness.card("r2"), "setActiveButton")));
    QCOMPARE(frameBorder("r2"), AppColors::neutralBorder());

    // Making r2 active moves the badge and the border colour from r1's card to r2's.
    harness.click(harness.findIn(harness.card("r2"), "setActiveButton"));
    QTRY_COMPARE(harness.state().activeRemoteId, std::optional<QString>(QStringLiteral("r2")));
    QVERIFY(StorageScreenHarness::isShown(harness.findIn(harness.card("r2"), "activeBadge")));
    QVERIFY(!StorageScreenHarness::isShown(harness.findIn(harness.card("r1"), "activeBadge")));
    QCOMPARE(frameBorder("r2"), activeBorder);
    QCOMPARE(frameBorder("r1"), AppColors::neutralBorder());
    // Local only.
    QCOMPARE(harness.backend.requestsTo("PUT", "/cloud-storage").size(), 0);
}

void TestCloudStorageScreen::autoSyncToggles() {
    StorageScreenHarness harness;
    harness.seed({s3Remote("r1", "Main")});
    harness.show();
    QWidget* card = harness.card("r1");
    auto* button = harness.findIn<BusyButton>(card, "autoSyncButton");
    // Before the click auto-sync is off: no icon and the secondary text colour. After it the icon
    // shows and the button switches to the success colour with a filled glyph.
    QVERIFY(!StorageScreenHarness::isShown(harness.findIn(card, "autoSyncIcon")));
    QCOMPARE(button->color(), AppColors::textSecondary());

    harness.click(button);
    QTRY_VERIFY(harness.state().remotes.front().autoSync);
    QVERIFY(StorageScreenHarness::isShown(harness.findIn(card, "autoSyncIcon")));
    QCOMPARE(button->color(), AppColors::success());
    QCOMPARE(button->glyphStyle(), IconStyle::fill);
    // The change goes to the backend.
    QTRY_COMPARE(harness.backend.requestsTo("PUT", "/cloud-storage").size(), 1);
}

void TestCloudStorageScreen::chipsShowOnlyValuesWithSecretsMasked() {
    StorageScreenHarness harness;
    harness.seed({remote("r1", "Short", CloudStorageType::s3,
                         {{"accessKey", "AKIA"}, {"secretKey", "abc"}, {"region", "eu"}, {"bucket", "b"}}),
                  remote("r2", "Long", CloudStorageType::azureBlob,
                         {{"account", "acct"}, {"key", "abcdefghijklmnop"}, {"path", "x/"}})});
    harness.show();
    // The three-character secretKey becomes eight bullets, so its length is hidden. The
    // sixteen-character key keeps its first and last four characters around four bullets. Chips
    // show display names rather than field keys.
    const QString eight(8, QChar(0x2022));
    QCOMPARE(chipTexts(harness.card("r1")),
             QStringList({"Access Key: AKIA", "Secret Key: " + eight, "Region: eu", "Bucket: b"}));
    QCOMPARE(chipTexts(harness.card("r2")),
             QStringList({"Storage Account: acct", "Access Key: abcd" + QString(4, QChar(0x2022)) + "mnop",
                          "Path Prefix: x/"}));
}

void TestCloudStorageScreen::oneBackupRunning() {
    StorageScreenHarness harness;
    // The status polls never come within the test: the backup stays running.
    harness.pollInterval = std::chrono::hours(1);
    harness.backend.on("POST", "/cloud-storage/sync", FakeReply::json(data(R"({"backupId":"bk-1"})")));
    harness.seed({s3Remote("r1", "First"), s3Remote("r2", "Second")});
    harness.show(QStringLiteral("c1"));

    auto* first = harness.findIn<BusyButton>(harness.card("r1"), "syncButton");
    auto* second = harness.findIn<BusyButton>(harness.card("r2"), "syncButton");
    QCOMPARE(first->text(), QStringLiteral("Sync Now"));
    harness.click(first);
    QTRY_VERIFY(harness.state().isSyncing);
    QTRY_COMPARE(harness.backend.requestsTo("POST", "/cloud-storage/sync").size(), 1);

    // While one backup runs, its button is busy and reads Syncing..., and both buttons are
    // disabled so a second backup can't start. The progress banner shows and the error banner does
    // not.
    QVERIFY(first->isBusy());
    QCOMPARE(first->text(), QStringLiteral("Syncing..."));
    QVERIFY(!first->isEnabled());
    QVERIFY(!second->isBusy());
    QCOMPARE(second->text(), QStringLiteral("Sync Now"));
    QVERIFY(!second->isEnabled());
    QVERIFY(StorageScreenHarness::isShown(harness.find("syncBanner")));
    QCOMPARE(harness.find<Banner>("syncBanner")->text(),
             QStringLiteral("Backup sync in progress... This may take a few minutes."));
    QVERIFY(!StorageScreenHarness::isShown(harness.find("syncErrorBanner")));
}

// Each status is the reply to one poll, in order. The completed case goes pending, then completed,
// then a history read; the failed case has one reply whose message appears in both the snack and
// the banner. An empty list makes every poll answer pending, so the provider ends with a timeout.
void TestCloudStorageScreen::backupFollowedToItsEnd_data() {
    QTest::addColumn<QList<QByteArray>>("statuses"); // empty: "pending" for ever
    QTest::addColumn<bool>("completed");
    QTest::addColumn<QString>("snack");
    QTest::addColumn<QString>("banner"); // "" for none
    QTest::addColumn<QString>("buttonAfter");

    QTest::newRow("completed") << QList<QByteArray>{data(R"([{"status":"pending"}])"),
                                                    data(R"([{"status":"completed"}])")}
                               << true << "Backup completed successfully"
                               << ""
                               << "Sync Again";
    QTest::newRow("failed") << QList<QByteArray>{data(R"([{"status":"failed","errorMessage":"Quota exceeded"}])")}
                            << false << "Backup failed: Quota exceeded"
                            << "Backup failed: Quota exceeded"
                            << "Sync Now";
    QTest::newRow("never finishing") << QList<QByteArray>{} << false << "Backup failed: Backup timed out"
                                     << "Backup failed: Backup timed out"
                                     << "Sync Now";
}

void TestCloudStorageScreen::backupFollowedToItsEnd() {
    QFETCH(QList<QByteArray>, statuses);
    QFETCH(bool, completed);
    QFETCH(QString, snack);
    QFETCH(QString, banner);
    QFETCH(QString, buttonAfter);

    StorageScreenHarness harness;
    const ConsoleCapture& console = harness.fixture.console();
    harness.pollInterval = std::chrono::milliseconds(1);
    harness.backend.on("POST", "/cloud-storage/sync", FakeReply::json(data(R"({"backupId":"bk-9"})")));
    if (statuses.isEmpty())
        harness.backend.on("GET", kStatusPath, FakeReply::json(data(R"([{"status":"pending"}])")));
    for (const QByteArray& status : statuses)
        harness.backend.enqueue("GET", kStatusPath, FakeReply::json(status));
    // The history read after a completed backup.
    if (completed)
        harness.backend.enqueue("GET", kStatusPath,
                                FakeReply::json(data(R"([{"id":"bk-9","clawId":"c1","storageConfigId":"r1",
                                "status":"completed","fileSize":2048,"createdAt":"2025-03-16T11:50:00",
                                "completedAt":"2025-03-16T11:55:00"}])")));
    harness.seed({s3Remote("r1", "Main")});
    harness.show(QStringLiteral("c1"));

    auto* button = harness.findIn<BusyButton>(harness.card("r1"), "syncButton");
    harness.click(button);
    QTRY_VERIFY(harness.state().isSyncing);
    // Allows up to 30 s for the timeout case, where polling continues until the provider gives up.
    QTRY_VERIFY_WITH_TIMEOUT(!harness.state().isSyncing, 30000);
    QTRY_COMPARE(harness.snackText(), snack);
    // An error stays in state exactly when the backup did not complete.
    QCOMPARE(!harness.state().lastSyncError.has_value(), completed);
    QCOMPARE(StorageScreenHarness::isShown(harness.find("syncErrorBanner")), !banner.isEmpty());
    if (!banner.isEmpty())
        QCOMPARE(harness.find<Banner>("syncErrorBanner")->text(), banner);
    QTRY_COMPARE(button->text(), buttonAfter);
    QVERIFY(button->isEnabled());
    QVERIFY(!StorageScreenHarness::isShown(harness.find("syncBanner")));
    if (completed)
        QCOMPARE(labelText(harness.card("r1"), "lastBackupText"), QStringLiteral("Last backup: 5m ago (2.0KB)"));

    // No secret of the remote reaches the console or the preferences file.
    harness.prefs.sync();
    // Each listed value is searched for in both the console capture and the preferences file
    // bytes.
    for (const char* secret : {"wJiejBTlvKCXP/J8GAMUQ"}) {
        QVERIFY2(!console.contains(QString::fromLatin1(secret)), secret);
        QVERIFY2(!harness.fixture.preferencesFileBytes().contains(secret), secret);
    }
}

void TestCloudStorageScreen::errorBannerClearsOnTheNextChange() {
    StorageScreenHarness harness;
    harness.pollInterval = std::chrono::milliseconds(1);
    harness.backend.on("POST", "/cloud-storage/sync", FakeReply::json(data(R"({"backupId":"bk-9"})")));
    harness.backend.enqueue("GET", kStatusPath,
                            FakeReply::json(data(R"([{"status":"failed","errorMessage":"<b>Denied</b>"}])")));
    harness.seed({s3Remote("r1", "Main")});
    harness.show(QStringLiteral("c1"));
    harness.click(harness.findIn(harness.card("r1"), "syncButton"));
    QTRY_VERIFY(StorageScreenHarness::isShown(harness.find("syncErrorBanner")));
    auto* errorBanner = harness.find<Banner>("syncErrorBanner");
    // The error message contains markup, which is shown literally because the banner's label uses
    // plain text.
    QCOMPARE(errorBanner->text(), QStringLiteral("Backup failed: <b>Denied</b>"));
    QCOMPARE(errorBanner->textLabel()->textFormat(), Qt::PlainText);

    // Any later change, here toggling auto-sync, clears the stored error and hides the banner.
    harness.click(harness.findIn(harness.card("r1"), "autoSyncButton"));
    QTRY_VERIFY(!harness.state().lastSyncError);
    QVERIFY(!StorageScreenHarness::isShown(errorBanner));
}

void TestCloudStorageScreen::lastBackupLine_data() {
    QTest::addColumn<QByteArray>("history");
    QTest::addColumn<QString>("line"); // "" for no line
    QTest::addColumn<QString>("button");

    // Builds one history record as JSON, adding completedAt and fileSize only when given, so rows
    // can leave them out.
    const auto item = [](const char* status, const char* createdAt, const char* completedAt = nullptr,
                         const char* size = nullptr) {
        QByteArray json = QByteArray(R"({"id":"b","clawId":"c1","storageConfigId":"r1","status":")") + status +
                          R"(","createdAt":")" + createdAt + '"';
        if (completedAt)
            json += QByteArray(R"(,"completedAt":")") + completedAt + '"';
        if (size)
            json += QByteArray(R"(,"fileSize":)") + size;
        return json + '}';
    };
    const QByteArray other = R"({"id":"o","clawId":"c1","storageConfigId":"r2","status":"completed",
                                 "createdAt":"2025-03-16T11:59:30"})";

    QTest::newRow("no records") << data("[]") << ""
                                << "Sync Now";
    QTest::newRow("only another remote's") << data("[" + other + "]") << ""
                                           << "Sync Now";
    // Against the harness's now, a completion at 10:30 reads 1h, because the text rounds down.
    // 5242880 bytes is 5 × 1024 × 1024, shown as 5.0MB.
    QTest::newRow("completed with size")
        << data("[" + item("completed", "2025-03-16T09:00:00", "2025-03-16T10:30:00", "5242880") + "]")
        << "Last backup: 1h ago (5.0MB)"
        << "Sync Again";
    QTest::newRow("completed without size")
        << data("[" + item("completed", "2025-03-09T08:00:00") + "]") << "Last backup: 3/9"
        << "Sync Again";
    // The newer failure decides the line, while the older completed record still turns the button
    // to Sync Again. A pending record shows progress but keeps Sync Now.
    QTest::newRow("newest failed, older completed")
        << data("[" + item("completed", "2025-03-15T08:00:00", "2025-03-15T08:10:00", "10") + "," +
                item("failed", "2025-03-16T10:00:00") + "]")
        << "Last backup failed: 2h ago"
        << "Sync Again";
    QTest::newRow("in progress") << data("[" + item("pending", "2025-03-16T11:59:30") + "]") << "Backup in progress..."
                                 << "Sync Now";
}

void TestCloudStorageScreen::lastBackupLine() {
    QFETCH(QByteArray, history);
    QFETCH(QString, line);
    QFETCH(QString, button);

    StorageScreenHarness harness;
    harness.backend.on("GET", kStatusPath, FakeReply::json(history));
    harness.seed({s3Remote("r1", "Main"), s3Remote("r2", "Other")});
    harness.show(QStringLiteral("c1"));
    QWidget* card = harness.card("r1");
    // Before the history is loaded, the card has no last-backup row at all.
    QVERIFY(!StorageScreenHarness::isShown(harness.findIn(card, "lastBackup")));

    // The history is loaded through the provider directly. The row then appears only when r1 has a
    // record, and records of r2 are ignored.
    TaskWait::waitFor(harness.storage().loadBackupHistory());
    QCOMPARE(StorageScreenHarness::isShown(harness.findIn(card, "lastBackup")), !line.isEmpty());
    if (!line.isEmpty())
        QCOMPARE(labelText(card, "lastBackupText"), line);
    QCOMPARE(harness.findIn<BusyButton>(card, "syncButton")->text(), button);
}

void TestCloudStorageScreen::deleteAsksFirst_data() {
    QTest::addColumn<QString>("answer"); // a button's name, or "" for Escape
    QTest::addColumn<bool>("deleted");
    QTest::newRow("cancel") << "deleteCancel" << false;
    QTest::newRow("escape") << "" << false;
    // Return takes the default button: Cancel, never Delete.
    QTest::newRow("return") << "key:Return" << false;
    QTest::newRow("delete") << "deleteConfirm" << true;
}

void TestCloudStorageScreen::deleteAsksFirst() {
    QFETCH(QString, answer);
    QFETCH(bool, deleted);

    StorageScreenHarness harness;
    // Nothing answers at this address: the backend is unreachable.
    harness.backendUrl = QStringLiteral("http://127.0.0.1:9");
    // The name contains markup, so the test can check that the confirmation body quotes it as
    // plain text.
    harness.seed({s3Remote("r1", "Main <i>one</i>"), s3Remote("r2", "Other")}, QStringLiteral("r1"));
    harness.show();
    harness.click(harness.findIn(harness.card("r1"), "deleteRemoteButton"));
    QTRY_VERIFY(harness.find("deleteConfirm"));
    QVERIFY(harness.window()->findChildren<QLabel*>().size() > 0);
    bool bodyShown = false;
    for (const QLabel* label : harness.window()->findChildren<QLabel*>()) {
        if (label->text().contains(QStringLiteral("\"Main <i>one</i>\"")))
            bodyShown = label->textFormat() == Qt::PlainText;
    }
    QVERIFY(bodyShown);

    // Escape and Return go to the focused widget, or to the window when nothing has focus.
    if (answer.isEmpty())
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : harness.window(), Qt::Key_Escape);
    else if (answer == u"key:Return")
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : harness.window(), Qt::Key_Return);
    else
        harness.click(harness.find(answer));
    QTRY_VERIFY(!harness.find("deleteConfirm"));

    if (deleted) {
        // Deletion works with no backend reachable: r1 leaves the list, the remaining remote
        // becomes active, and the stored list no longer contains its name.
        QTRY_VERIFY(!harness.card("r1"));
        QCOMPARE(StorageTest::names(harness.state()), QStringList{"Other"});
        QCOMPARE(harness.state().activeRemoteId, std::optional<QString>(QStringLiteral("r2")));
        QVERIFY(!harness.prefs.getString(QStringLiteral("cloud_storage_remotes"))->contains("Main"));
    } else {
        QVERIFY(harness.card("r1"));
        QCOMPARE(harness.state().remotes.size(), 2);
    }
}

void TestCloudStorageScreen::hostileInput() {
    StorageScreenHarness harness;
    QList<CloudStorageRemote> remotes;
    const QString huge(50 * 1024, u'v');
    // Odd remotes get markup names, and even ones get right-to-left text followed by a
    // right-to-left override. r7's access key has 51200 characters, and the others hold a link in
    // markup.
    for (int i = 0; i < 500; ++i) {
        const QString name = i % 2 ? QStringLiteral("<b>r%1</b>").arg(i) : QStringLiteral("نسخة %1 \u202Eevil").arg(i);
        remotes << remote(QStringLiteral("r%1").arg(i), name, CloudStorageType::s3,
                          {{"accessKey", i == 7 ? huge : QStringLiteral("<a href='x'>k</a>")},
                           {"secretKey", "s3cr3t-value-long"},
                           {"region", "eu"},
                           {"bucket", "b"}});
    }
    QByteArray history = "[";
    // There are 10000 records over the 500 remotes, 20 each, with every third one failed. Creation
    // times vary in day and hour, so finding the newest needs a comparison of times.
    for (int i = 0; i < 10000; ++i) {
        if (i)
            history += ',';
        history += QStringLiteral(R"({"id":"b%1","clawId":"c1","storageConfigId":"r%2","status":"%3",)"
                                  R"("createdAt":"2025-03-1%4T0%5:00:00"})")
                       .arg(i)
                       .arg(i % 500)
                       .arg(i % 3 ? "completed" : "failed")
                       .arg(i % 6)
                       .arg(i % 10)
                       .toUtf8();
    }
    history += ']';
    harness.backend.on("GET", kStatusPath, FakeReply::json(data(history.constData())));
    harness.seed(remotes, QStringLiteral("r0"));
    harness.show(QStringLiteral("c1"));
    TaskWait::waitFor(harness.storage().loadBackupHistory());
    QCOMPARE(harness.state().backupHistory.size(), 10000);

    // Only the cards within reach of the view exist; the others are made as the list scrolls.
    QVERIFY(harness.window()->findChildren<RemoteCard*>().size() < 50);
    auto* markup = harness.findIn<ElidedLabel>(harness.card("r1"), "remoteName");
    QCOMPARE(markup->fullText(), QStringLiteral("<b>r1</b>"));
    QCOMPARE(markup->textFormat(), Qt::PlainText);
    // Every label with text must use plain text, so no name or value can inject markup.
    for (const QLabel* label : harness.window()->findChildren<QLabel*>()) {
        if (!label->text().isEmpty())
            QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->objectName()));
    }
    auto* scroll = harness.find<QAbstractScrollArea>("storageList");
    // Scrolls one page at a time, at most 20 pages, until r7's card has been built.
    for (int page = 0; page < 20 && !harness.card("r7"); ++page)
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->value() + scroll->verticalScrollBar()->pageStep());
    QVERIFY(harness.card("r7"));
    const QStringList bigChips = chipTexts(harness.card("r7"));
    QVERIFY(bigChips.front().startsWith(QStringLiteral("Access Key: vvv")));
    // The huge access key is cut to fewer than 1000 characters.
    QVERIFY(bigChips.front().size() < 1000);
    QVERIFY(!labelText(harness.card("r3"), "lastBackupText").isEmpty());

    // The wheel scrolls the list.
    const int before = scroll->verticalScrollBar()->value();
    // An angle delta of -480 is four wheel notches of 120 each, downwards, so the scroll value
    // must grow.
    QWheelEvent wheel(QPointF(100, 300), scroll->viewport()->mapToGlobal(QPointF(100, 300)), QPoint(), QPoint(0, -480),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(scroll->viewport(), &wheel);
    QVERIFY(scroll->verticalScrollBar()->value() > before);
}

void TestCloudStorageScreen::updatesKeepTheCards() {
    StorageScreenHarness harness;
    harness.seed({s3Remote("r1", "First"), s3Remote("r2", "Second")});
    harness.show(QStringLiteral("c1"));
    // QPointer turns null if a card is deleted. Together with the focus kept on the header inside
    // r2's card, this shows that cards are updated in place rather than rebuilt.
    QPointer<QWidget> first = harness.card("r1");
    QPointer<QWidget> second = harness.card("r2");
    QWidget* header = harness.findIn(second, "remoteHeader");
    header->setFocus();
    QVERIFY(header->hasFocus());

    TaskWait::waitFor(harness.storage().toggleAutoSync(QStringLiteral("r1")));
    TaskWait::waitFor(harness.storage().addRemote({}, QStringLiteral("Third"), CloudStorageType::dropbox));
    QVERIFY(first && second);
    QCOMPARE(harness.card("r1"), first.data());
    QVERIFY(header->hasFocus());
    QCOMPARE(harness.window()->findChildren<RemoteCard*>().size(), 3);

    // A new remote's card comes last, in the order of the list.
    QWidget* third = harness.card(StorageTest::remoteNamed(harness.state(), "Third").id);
    QVERIFY(third);
    QVERIFY(third->y() > second->y());
}

void TestCloudStorageScreen::aChangeRepaintsOnlyItsCards_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("remoteId");
    QTest::addColumn<QStringList>("repainted");
    // A change of active remote repaints only the old and the new active cards, and setting the
    // current one again repaints nothing. Toggling auto-sync repaints only that remote's card.
    QTest::newRow("another remote made active") << "setActive" << "r1" << QStringList{"r0", "r1"};
    QTest::newRow("the active remote made active again") << "setActive" << "r0" << QStringList{};
    QTest::newRow("auto-sync of one remote") << "autoSync" << "r2" << QStringList{"r2"};
}

void TestCloudStorageScreen::aChangeRepaintsOnlyItsCards() {
    QFETCH(QString, operation);
    QFETCH(QString, remoteId);
    QFETCH(QStringList, repainted);
    StorageScreenHarness harness;
    QList<CloudStorageRemote> remotes;
    for (int i = 0; i < 300; ++i)
        remotes << s3Remote(QStringLiteral("r%1").arg(i), QStringLiteral("Remote %1").arg(i));
    harness.seed(remotes, QStringLiteral("r0"));
    harness.show(QStringLiteral("c1"));
    // Waits for the opening mount read and flushes pending paints, so the filter installed next
    // starts from zero.
    QTRY_COMPARE(mountStatusReads(harness.backend), 1);
    paintPending();
    CardPaints paints;
    paints.watch(harness.window());
    QVERIFY(paints.counts.isEmpty());

    if (operation == QLatin1String("setActive"))
        TaskWait::waitFor(harness.storage().setActiveRemote(remoteId));
    else
        TaskWait::waitFor(harness.storage().toggleAutoSync(remoteId));
    // Flushes the paints caused by the change before the painted ids are compared.
    paintPending();
    QCOMPARE(paints.painted(), repainted);
}

// The widget tests need a full QApplication, which this macro creates.
QTEST_MAIN(TestCloudStorageScreen)
#include "tst_cloud_storage_screen.moc"
