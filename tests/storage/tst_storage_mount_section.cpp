/*
 * Checks the storage screen's mount section for the instance "c1": which remotes it offers, the
 * mount requests it sends, and how it shows the mount state kept in the shared storage state. Each
 * test scripts fake backend replies per method and path, seeds remotes, shows the screen for "c1",
 * then clicks or calls storage methods directly and reads labels, button states, the snack text
 * and the recorded requests. Calls on harness.storage() stand for changes made elsewhere in the
 * app, so the section must follow the state and not only its own clicks. A reply with a very long
 * delay keeps its request pending until the test ends.
 */
#include <QApplication>
#include <QLabel>
#include <QTest>

#include "core/theme/app_colors.h"
#include "core/ui/busy_button.h"
#include "core/ui/dropdown.h"
#include "core/ui/label.h"
#include "core/ui/panel.h"
#include "storage_screen_harness.h"
#include "support/task_wait.h"

using namespace StorageScreenTest;
using StorageTest::data;

namespace {

// Parses a recorded mount request's JSON body and returns its storageConfigId, or an empty string
// when the key is absent, naming the remote the mount asked for.
QString mountedRemoteOf(const RecordedRequest& request) {
    return JsonUtil::qstr(Json::parse(request.body.toStdString()).value("storageConfigId", std::string()));
}

// An ElidedLabel's full text is read so width-dependent truncation cannot change a comparison;
// "<missing>" marks a label that was not found, distinct from an empty one.
QString labelText(QWidget* parent, const char* name) {
    const auto* label = parent ? parent->findChild<QLabel*>(QString::fromLatin1(name)) : nullptr;
    if (const auto* elided = qobject_cast<const ElidedLabel*>(label))
        return elided->fullText();
    return label ? label->text() : QStringLiteral("<missing>");
}

// Two configured remotes and one that is not.
QList<CloudStorageRemote> threeRemotes() {
    // n1 has an empty config, so it counts as not configured and is never offered for mounting.
    return {remote("n1", "Unfinished", CloudStorageType::dropbox, {}), s3Remote("r1", "First"),
            remote("r2", "Second", CloudStorageType::dropbox, {{"token", "dbx-token-value"}})};
}

} // namespace

class TestStorageMountSection final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { AppTheme::apply(*qApp); }

    void oneConfiguredRemoteHasNoDropdown();
    void severalConfiguredRemotesOfferAChoice();
    void mountAndUnmount();
    void replyThatDoesNotConfirm();
    void statusReplies_data();
    void statusReplies();
    void mountKnownForAnotherInstance();
    void busyWhileAnyMountRuns();
    void leavingWhileAMountRuns();
    void deletedChoiceFallsBackToTheFirst();
    void otherChangesKeepTheChoiceAndFocus();
};

// Only r1 of the two seeded remotes is configured, so no choice is shown and Mount uses r1
// directly.
void TestStorageMountSection::oneConfiguredRemoteHasNoDropdown() {
    StorageScreenHarness harness;
    harness.backend.on("POST", "/claws/c1/mount", FakeReply::json(data(R"({"mounted":true})")));
    harness.seed({remote("n1", "Unfinished", CloudStorageType::dropbox, {}), s3Remote("r1", "Only")});
    harness.show(QStringLiteral("c1"));
    QVERIFY(StorageScreenHarness::isShown(harness.find("mountSection")));
    QVERIFY(!StorageScreenHarness::isShown(harness.find("mountRemoteDropdown")));
    QCOMPARE(labelText(harness.window(), "mountStatus"), QStringLiteral("Not Mounted"));

    harness.click(harness.find("mountButton"));
    QTRY_COMPARE(harness.backend.requestsTo("POST", "/claws/c1/mount").size(), 1);
    QCOMPARE(mountedRemoteOf(harness.backend.requestsTo("POST", "/claws/c1/mount").front()), QStringLiteral("r1"));
}

void TestStorageMountSection::severalConfiguredRemotesOfferAChoice() {
    StorageScreenHarness harness;
    harness.backend.on("POST", "/claws/c1/mount", FakeReply::json(data(R"({"mounted":true})")));
    harness.seed(threeRemotes());
    harness.show(QStringLiteral("c1"));
    auto* dropdown = harness.find<Dropdown>("mountRemoteDropdown");
    QVERIFY(StorageScreenHarness::isShown(dropdown));
    // Items keep seed order, leave out unconfigured n1, and put a kind icon before each name.
    QCOMPARE(dropdown->items(),
             (QList<Dropdown::Item>{{"r1", QStringLiteral("☁️ First")}, {"r2", QStringLiteral("📦 Second")}}));
    QCOMPARE(dropdown->currentId(), QStringLiteral("r1"));
    // The dropdown shows r1, but no choice is recorded until the user picks one.
    QVERIFY(!harness.screen->selectedMountRemoteId());

    // Picking as the user does.
    dropdown->setCurrentIndex(1);
    Q_EMIT dropdown->activated(1);
    QCOMPARE(harness.screen->selectedMountRemoteId(), std::optional<QString>(QStringLiteral("r2")));
    QCOMPARE(dropdown->currentId(), QStringLiteral("r2"));
    harness.click(harness.find("mountButton"));
    QTRY_COMPARE(harness.backend.requestsTo("POST", "/claws/c1/mount").size(), 1);
    QCOMPARE(mountedRemoteOf(harness.backend.requestsTo("POST", "/claws/c1/mount").front()), QStringLiteral("r2"));
}

void TestStorageMountSection::mountAndUnmount() {
    StorageScreenHarness harness;
    harness.backend.on("POST", "/claws/c1/mount", FakeReply::json(data(R"({"mounted":true})")));
    harness.backend.on("DELETE", "/claws/c1/mount", FakeReply::json(data("{}")));
    harness.seed(threeRemotes());
    harness.show(QStringLiteral("c1"));
    auto* box = harness.find<Panel>("mountBox");
    // The box has a neutral border before anything is mounted.
    QCOMPARE(box->borderColor(), AppColors::neutralBorder());

    harness.click(harness.find("mountButton"));
    QTRY_COMPARE(harness.snackText(), QStringLiteral("Cloud storage mounted successfully"));
    QCOMPARE(labelText(harness.window(), "mountStatus"), QStringLiteral("Mounted"));
    QCOMPARE(labelText(harness.window(), "mountedRemoteName"), QStringLiteral("First"));
    QVERIFY(StorageScreenHarness::isShown(harness.find("unmountButton")));
    QVERIFY(!StorageScreenHarness::isShown(harness.find("mountButton")));
    QVERIFY(!StorageScreenHarness::isShown(harness.find("mountRemoteDropdown")));
    // Once mounted, the border turns to the success colour tinted at 0.5.
    QCOMPARE(box->borderColor(), AppColors::tint(AppColors::success(), 0.5));

    // Other changes keep the section mounted.
    TaskWait::waitFor(harness.storage().toggleAutoSync(QStringLiteral("r1")));
    TaskWait::waitFor(harness.storage().addRemote({}, QStringLiteral("New"), CloudStorageType::b2));
    QCOMPARE(labelText(harness.window(), "mountStatus"), QStringLiteral("Mounted"));

    harness.click(harness.find("unmountButton"));
    QTRY_COMPARE(harness.snackText(), QStringLiteral("Cloud storage unmounted"));
    QCOMPARE(labelText(harness.window(), "mountStatus"), QStringLiteral("Not Mounted"));
    QVERIFY(StorageScreenHarness::isShown(harness.find("mountButton")));
    // Unmounting clears the mounted instance from the shared state.
    QVERIFY(!harness.state().mountedClawId);
}

void TestStorageMountSection::replyThatDoesNotConfirm() {
    StorageScreenHarness harness;
    // A reply with mounted false counts as a failure; the snack prefixes "Mount failed: " to the
    // error text.
    harness.backend.on("POST", "/claws/c1/mount", FakeReply::json(data(R"({"mounted":false})")));
    harness.seed({s3Remote("r1", "Only")});
    harness.show(QStringLiteral("c1"));
    harness.click(harness.find("mountButton"));
    QTRY_COMPARE(harness.snackText(), QStringLiteral("Mount failed: Mount failed"));
    QTRY_VERIFY(StorageScreenHarness::isShown(harness.find("mountError")));
    QTRY_COMPARE(labelText(harness.window(), "mountError"), QStringLiteral("Mount failed"));
    QTRY_COMPARE(labelText(harness.window(), "mountStatus"), QStringLiteral("Not Mounted"));
    // The button is enabled again so the user can retry.
    QVERIFY(harness.find<BusyButton>("mountButton")->isEnabled());

    // The next change clears the error text.
    TaskWait::waitFor(harness.storage().setActiveRemote(QStringLiteral("r1")));
    QVERIFY(!StorageScreenHarness::isShown(harness.find("mountError")));
}

void TestStorageMountSection::statusReplies_data() {
    // Rows trace the status reply: a known storageConfigId gives "Mounted" with that remote's
    // name; no id gives "Not Mounted"; an unknown id gives "Mounted" with no name; mounted false
    // gives "Not Mounted".
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("name");
    QTest::newRow("mounted with its remote") << data(R"({"mounted":true,"storageConfigId":"r2"})") << "Mounted"
                                             << "Second";
    QTest::newRow("mounted, naming no remote") << data(R"({"mounted":true})") << "Not Mounted"
                                               << "";
    QTest::newRow("a remote no longer configured") << data(R"({"mounted":true,"storageConfigId":"gone"})") << "Mounted"
                                                   << "";
    QTest::newRow("not mounted") << data(R"({"mounted":false})") << "Not Mounted"
                                 << "";
}

void TestStorageMountSection::statusReplies() {
    QFETCH(QByteArray, reply);
    QFETCH(QString, status);
    QFETCH(QString, name);
    StorageScreenHarness harness;
    harness.backend.on("GET", "/claws/c1/mount", FakeReply::json(reply));
    harness.seed(threeRemotes());
    harness.show(QStringLiteral("c1"));
    // Waits for the status request sent when the screen is shown before reading the labels.
    QTRY_COMPARE(harness.backend.requestsTo("GET", "/claws/c1/mount").size(), 1);
    QTRY_COMPARE(labelText(harness.window(), "mountStatus"), status);
    QCOMPARE(labelText(harness.window(), "mountedRemoteName"), name);
}

void TestStorageMountSection::mountKnownForAnotherInstance() {
    StorageScreenHarness harness;
    harness.backend.on("POST", "/claws/other/mount", FakeReply::json(data(R"({"mounted":true})")));
    harness.backend.on("POST", "/claws/c1/mount", FakeReply::json(data(R"({"mounted":true})")));
    // This instance's status is answered only after the test: the section shows what the state knows.
    FakeReply later = FakeReply::json(data(R"({"mounted":false})"));
    // 600000 ms is ten minutes, far longer than the test, so this status reply never arrives to
    // overwrite the state.
    later.delayMs = 600000;
    harness.backend.on("GET", "/claws/c1/mount", later);
    harness.seed({s3Remote("r1", "Only")});
    harness.show(QStringLiteral("c1"));
    // Mounted on another instance (from the instances tab).
    QVERIFY(TaskWait::waitFor(harness.storage().mountStorage(QStringLiteral("other"), QStringLiteral("r1"))));
    // The shared state records the mount for "other" with r1.
    QCOMPARE(harness.state().mountedClawId, std::optional<QString>(QStringLiteral("other")));
    QCOMPARE(harness.state().mountedRemoteId, std::optional<QString>(QStringLiteral("r1")));

    // The section for "c1" still shows nothing mounted, because the mounted instance in the state
    // is a different one.
    QCOMPARE(labelText(harness.window(), "mountStatus"), QStringLiteral("Not Mounted"));
    QVERIFY(!StorageScreenHarness::isShown(harness.find("mountedRemoteName")));
    QVERIFY(!StorageScreenHarness::isShown(harness.find("unmountButton")));
    QVERIFY(StorageScreenHarness::isShown(harness.find("mountButton")));
    QCOMPARE(harness.find<Panel>("mountBox")->borderColor(), AppColors::neutralBorder());
    // And Mount mounts it here.
    harness.click(harness.find("mountButton"));
    QTRY_COMPARE(harness.backend.requestsTo("POST", "/claws/c1/mount").size(), 1);
    // Mounting here sends a request for "c1" and updates the section.
    QTRY_COMPARE(labelText(harness.window(), "mountStatus"), QStringLiteral("Mounted"));
}

void TestStorageMountSection::busyWhileAnyMountRuns() {
    StorageScreenHarness harness;
    // The other instance's mount is answered only after the test.
    FakeReply never = FakeReply::json(data(R"({"mounted":true})"));
    never.delayMs = 600000;
    harness.backend.on("POST", "/claws/other/mount", never);
    harness.backend.on("POST", "/claws/c1/mount", FakeReply::json(data(R"({"mounted":true})")));
    harness.seed(threeRemotes());
    harness.show(QStringLiteral("c1"));

    // A mount started for another instance (the instances tab) shows here too.
    harness.storage().mountStorage(QStringLiteral("other"), QStringLiteral("r1"));
    QTRY_VERIFY(harness.state().isMounting);
    auto* button = harness.find<BusyButton>("mountButton");
    // A mount in progress anywhere makes the button busy, relabelled and disabled, while status
    // and dropdown stay as for an unmounted instance.
    QVERIFY(button->isBusy());
    QCOMPARE(button->text(), QStringLiteral("Mounting..."));
    QVERIFY(!button->isEnabled());
    QCOMPARE(labelText(harness.window(), "mountStatus"), QStringLiteral("Not Mounted"));
    QVERIFY(StorageScreenHarness::isShown(harness.find("mountRemoteDropdown")));
    harness.click(button);
    QCoreApplication::processEvents();
    // A click on the disabled button sends no request for "c1".
    QCOMPARE(harness.backend.requestsTo("POST", "/claws/c1/mount").size(), 0);
}

void TestStorageMountSection::leavingWhileAMountRuns() {
    StorageScreenHarness harness;
    harness.backend.on("POST", "/claws/c1/mount", FakeReply::json(data(R"({"mounted":true})")));
    harness.seed({s3Remote("r1", "Only")});
    harness.show(QStringLiteral("c1"));
    harness.click(harness.find("mountButton"));
    // Either the mount is still pending or its fast reply already landed; both are accepted.
    QTRY_VERIFY(harness.state().isMounting || harness.state().mountedClawId);
    // Back before the reply can arrive.
    harness.click(harness.find("backButton"));
    // Waits until the harness no longer holds a screen.
    QTRY_VERIFY(!harness.screen);
    // The mount still completes in the shared state after the screen has gone, and the busy flag
    // is cleared.
    QTRY_COMPARE(harness.state().mountedClawId, std::optional<QString>(QStringLiteral("c1")));
    QCOMPARE(harness.state().mountedRemoteId, std::optional<QString>(QStringLiteral("r1")));
    QVERIFY(!harness.state().isMounting);
    QCoreApplication::processEvents();
    // No snack is shown for a mount that finished after leaving the screen.
    QCOMPARE(harness.snackText(), QString());
}

void TestStorageMountSection::deletedChoiceFallsBackToTheFirst() {
    StorageScreenHarness harness;
    harness.backend.on("POST", "/claws/c1/mount", FakeReply::json(data(R"({"mounted":true})")));
    harness.seed({s3Remote("r1", "First"), s3Remote("r2", "Second"), s3Remote("r3", "Third")});
    harness.show(QStringLiteral("c1"));
    auto* dropdown = harness.find<Dropdown>("mountRemoteDropdown");
    dropdown->setCurrentIndex(2);
    Q_EMIT dropdown->activated(2);
    // The picked r3 is recorded as the choice.
    QCOMPARE(harness.screen->selectedMountRemoteId(), std::optional<QString>(QStringLiteral("r3")));

    TaskWait::waitFor(harness.storage().deleteRemote(QStringLiteral("r3")));
    // Deleting the chosen remote makes the dropdown fall back to the first remaining one, r1, and
    // Mount then uses it.
    QCOMPARE(dropdown->currentId(), QStringLiteral("r1"));
    harness.click(harness.find("mountButton"));
    QTRY_COMPARE(harness.backend.requestsTo("POST", "/claws/c1/mount").size(), 1);
    QCOMPARE(mountedRemoteOf(harness.backend.requestsTo("POST", "/claws/c1/mount").front()), QStringLiteral("r1"));
}

void TestStorageMountSection::otherChangesKeepTheChoiceAndFocus() {
    StorageScreenHarness harness;
    harness.seed(threeRemotes());
    harness.show(QStringLiteral("c1"));
    auto* dropdown = harness.find<Dropdown>("mountRemoteDropdown");
    dropdown->setFocus();
    // Focus is confirmed first so the later focus checks mean something.
    QTRY_VERIFY(dropdown->hasFocus());
    dropdown->setCurrentIndex(1);
    Q_EMIT dropdown->activated(1);
    // The items are saved to show that changes not touching the remotes' names leave them
    // unchanged.
    const QList<Dropdown::Item> before = dropdown->items();

    TaskWait::waitFor(harness.storage().setActiveRemote(QStringLiteral("r1")));
    TaskWait::waitFor(harness.storage().toggleAutoSync(QStringLiteral("r1")));
    QCOMPARE(dropdown->items(), before);
    // Setting the active remote and toggling auto-sync keep the items, the choice r2 and the
    // focus.
    QCOMPARE(dropdown->currentId(), QStringLiteral("r2"));
    QVERIFY(dropdown->hasFocus());

    // A renamed remote is a change of the remotes: its item follows, the choice stays.
    TaskWait::waitFor(harness.storage().updateRemote(QStringLiteral("r1"), {.name = QStringLiteral("Renamed")}));
    QCOMPARE(dropdown->items(),
             (QList<Dropdown::Item>{{"r1", QStringLiteral("☁️ Renamed")}, {"r2", QStringLiteral("📦 Second")}}));
    QCOMPARE(dropdown->currentId(), QStringLiteral("r2"));
    QVERIFY(dropdown->hasFocus());
}

// QTEST_MAIN creates the QApplication that qApp in initTestCase needs and runs each private slot
// in order.
QTEST_MAIN(TestStorageMountSection)
#include "tst_storage_mount_section.moc"
