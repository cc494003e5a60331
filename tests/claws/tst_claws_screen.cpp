#include <chrono>

#include <QAbstractButton>
#include <QClipboard>
#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QWheelEvent>

#include "claws_fixture.h"
#include "core/ui/kit.h"
#include "core/ui/pull_to_refresh.h"
#include "core/ui/spinner.h"
#include "models/hosting_suffixes.h"
#include "widgets/claw_card.h"
#include "widgets/claw_card_parts.h"
#include "widgets/claw_details_view.h"
#include "widgets/claw_provisioning_view.h"
#include "widgets/language_selector.h"
#include "widgets/status_badge.h"

using namespace std::chrono_literals;
using namespace ClawsTest;

namespace {

const QString gatewaySecret = QStringLiteral("gw-secret-7f3a");

ClawSpec spec(const QString& id, const QString& status) {
    ClawSpec s;
    s.id = id;
    s.status = status;
    s.name = QStringLiteral("Claw ") + id;
    return s;
}

void click(QWidget* widget) {
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

QWidget* visibleChild(QWidget* root, const QString& name) {
    for (QWidget* w : root->findChildren<QWidget*>(name)) {
        if (w->isVisibleTo(root))
            return w;
    }
    return nullptr;
}

} // namespace

class TestClawsScreen final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { m_h.reset(); }

    void emptyListShowsSummaryCardsAndEmptyState();
    void threeInstancesInListOrder();
    void appBarFloatingButtonAndEmptyStateOpenTheDeployScreen();
    void errorViewRetries();
    void trackingPass_data();
    void trackingPass();
    void failedPollIsNotStartedAgain();
    void deploymentFollowedOnTheCard();
    void deleteFlow_data();
    void deleteFlow();
    void cancelLeadsToTheTabsConfirmation();
    void startAndStop();
    void gatewaySheet_data();
    void gatewaySheet();
    void mount_data();
    void mount();
    void mountingFlagFollowsTheInstance();
    void unmountAsksFirst();
    void addressRowOpensWithTokenAndCopies();
    void storageCardTarget();
    void pullPastTheTopRefreshes();
    void cardsAreUpdatedInPlace();
    void hostileList();
    void logSheetListsFiftyThousandEntries();

private:
    Harness& h() { return *m_h; }
    void start(const QList<ClawSpec>& claws, std::chrono::milliseconds poll = 60s) {
        m_h = std::make_unique<Harness>();
        h().setClaws(claws);
        h().setPollInterval(poll);
        h().show();
        QTRY_VERIFY(!h().claws().state().isLoading());
        QTRY_COMPARE(h().screen->cardCount(), int(claws.size()));
    }
    ClawCard* card(const QString& id) { return h().screen->cardFor(id); }
    int requests(const QByteArray& method, const QString& path) {
        return int(h().backend.requestsTo(method, path).size());
    }

    std::unique_ptr<Harness> m_h;
};

void TestClawsScreen::emptyListShowsSummaryCardsAndEmptyState() {
    start({});
    QVERIFY(h().find(QStringLiteral("aiSummaryCard"))->isVisible());
    QVERIFY(h().find(QStringLiteral("storageSummaryCard"))->isVisible());
    QVERIFY(h().find(QStringLiteral("emptyState"))->isVisible());
    QVERIFY(!h().find(QStringLiteral("clawCards"))->isVisible());
    QVERIFY(!h().screen->pullToRefresh()->isEnabled());
    QVERIFY(
        h().console->contains(QStringLiteral("DEBUG _buildContent: Building with 0 claws, progressMap has 0 entries")));
    QVERIFY(h().console->contains(QStringLiteral("DEBUG build: progressMap has 0 entries")));
    QCoreApplication::processEvents();
    QCOMPARE(h().backend.requests().size(), 1); // the list only: no tracking
    h().screenshot(QStringLiteral("empty-en"));
}

void TestClawsScreen::threeInstancesInListOrder() {
    start({spec("a", "running"), spec("b", "stopped"), spec("c", "error")});
    auto* layout = h().find(QStringLiteral("clawCards"))->layout();
    QCOMPARE(layout->count(), 3);
    QCOMPARE(qobject_cast<ClawCard*>(layout->itemAt(0)->widget())->claw().id(), QStringLiteral("a"));
    QCOMPARE(qobject_cast<ClawCard*>(layout->itemAt(2)->widget())->claw().id(), QStringLiteral("c"));
    QVERIFY(!h().find(QStringLiteral("emptyState"))->isVisible());
    for (const char* id : {"a", "b", "c"})
        QVERIFY(h().console->contains(QStringLiteral("DEBUG itemBuilder: Claw %1 has progress: null%").arg(id)));
}

void TestClawsScreen::appBarFloatingButtonAndEmptyStateOpenTheDeployScreen() {
    start({});
    auto* bar = h().screen->findChild<AppBar*>();
    auto* selector = bar->findChild<LanguageSelector*>();
    QVERIFY(selector);
    auto* deploy = h().find<QPushButton>(QStringLiteral("deployAction"));
    // The selector leads, the actions trail.
    QVERIFY(selector->mapTo(bar, QPoint()).x() < deploy->mapTo(bar, QPoint()).x());
    QCOMPARE(deploy->toolTip(), QStringLiteral("Test Deploy (Vultr)"));
    QCOMPARE(h().find<QLabel>(QStringLiteral("appBarTitle"))->text(), QStringLiteral("My Claws"));
    click(deploy);
    QCOMPARE(h().stack->depth(), 2);
    h().stack->pop();
    click(h().find(QStringLiteral("deployFab")));
    h().stack->pop();
    click(h().find(QStringLiteral("emptyDeployButton")));
    QCOMPARE(h().routes.deployPushes, 3);
    QCOMPARE(h().find<QPushButton>(QStringLiteral("deployFab"))->text(), QStringLiteral("Deploy"));
}

void TestClawsScreen::errorViewRetries() {
    m_h = std::make_unique<Harness>();
    h().backend.on("GET", QStringLiteral("/claws"), FakeReply::json(R"({"data":[{"name":"no id"}]})"));
    h().show();
    QTRY_VERIFY(h().find(QStringLiteral("clawsError"))->isVisible());
    QVERIFY(!h().find<QLabel>(QStringLiteral("errorText"))->text().isEmpty());
    h().setClaws({spec("a", "running")});
    click(h().find(QStringLiteral("retryButton")));
    QTRY_COMPARE(h().screen->cardCount(), 1);
    QTRY_VERIFY(h().find(QStringLiteral("clawsList"))->isVisible());
}

void TestClawsScreen::trackingPass_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("storedLog");
    QTest::addColumn<bool>("polled");
    QTest::addColumn<int>("percent"); // -1: no report
    QTest::newRow("configuring") << "configuring" << 0 << true << -1;
    QTest::newRow("configuring with stored log") << "configuring" << 2 << true << -1;
    QTest::newRow("running with stored log") << "running" << 2 << false << 100;
    QTest::newRow("running without log") << "running" << 0 << false << -1;
}

void TestClawsScreen::trackingPass() {
    QFETCH(QString, status);
    QFETCH(int, storedLog);
    QFETCH(bool, polled);
    QFETCH(int, percent);
    ClawSpec claw = spec("c1", status);
    claw.logEntries = storedLog;
    m_h = std::make_unique<Harness>();
    // A poll that never answers keeps the card in its waiting view.
    h().backend.on("POST", progressPath("c1"), FakeReply{200, "application/json", "{}", 600000});
    h().setClaws({claw});
    h().setPollInterval(60s);
    h().show();
    QTRY_COMPARE(h().screen->cardCount(), 1);
    if (polled) {
        QTRY_VERIFY(h().progress().isTracking("c1"));
        QTRY_COMPARE(requests("POST", progressPath("c1")), 1);
        QVERIFY(card("c1")->isProvisioning());
        QVERIFY(visibleChild(card("c1"), QStringLiteral("waitingView")));
    } else if (percent >= 0) {
        QTRY_VERIFY(h().progress().state().contains("c1"));
        QCOMPARE(h().progress().state().value("c1").percentComplete(), percent);
        QTRY_VERIFY(card("c1")->progress().has_value());
        QVERIFY(visibleChild(card("c1"), QStringLiteral("detailsView")));
    }
    // Later builds start nothing twice.
    detached(h().claws().loadClaws());
    QTRY_COMPARE(h().backend.requestsTo("GET", "/claws").size(), qsizetype(2));
    QTRY_COMPARE(h().screen->cardCount(), 1);
    QCoreApplication::processEvents();
    QCOMPARE(h().console->countStartingWith(QStringLiteral("DEBUG _buildContent: Auto-starting tracking for c1")),
             polled ? 1 : 0);
    QCOMPARE(requests("POST", progressPath("c1")), polled ? 1 : 0);
}

void TestClawsScreen::failedPollIsNotStartedAgain() {
    m_h = std::make_unique<Harness>();
    h().backend.on("POST", progressPath("c1"), FakeReply::json(progressBody(30, 4, false, true, {"npm failed"})));
    h().setClaws({spec("c1", "configuring")});
    h().setPollInterval(60s);
    h().show();
    QTRY_VERIFY(h().progress().state().contains("c1"));
    QTRY_VERIFY(!h().progress().isTracking("c1"));
    ClawCard* shown = card("c1");
    QTRY_VERIFY(shown->progress() && shown->progress()->isFailed());
    // Still configuring: the provisioning view stays, with the error mark and the step in the primary colour.
    QVERIFY(shown->isProvisioning());
    QVERIFY(visibleChild(shown, QStringLiteral("errorMark")));
    const auto* step = shown->findChild<QLabel*>(QStringLiteral("currentStep"));
    QCOMPARE(step->palette().color(QPalette::WindowText), AppColors::primary());
    QCOMPARE(step->text(), QStringLiteral("Installing OpenClaw"));
    const auto* bars = shown->findChild<StepBars*>(QStringLiteral("stepBars"));
    QList<QColor> expected(3, AppColors::success());
    expected.append(QList<QColor>(5, AppColors::background()));
    QCOMPARE(bars->colors(), expected);
    h().screenshot(QStringLiteral("failed-provisioning-en"));

    detached(h().claws().loadClaws());
    QTRY_COMPARE(h().backend.requestsTo("GET", "/claws").size(), qsizetype(2));
    QCoreApplication::processEvents();
    QCOMPARE(requests("POST", progressPath("c1")), 1);
}

void TestClawsScreen::deploymentFollowedOnTheCard() {
    m_h = std::make_unique<Harness>();
    h().backend.enqueue("GET", QStringLiteral("/claws"), FakeReply::json(listBody({spec("c1", "configuring")})));
    h().setClaws({spec("c1", "running")});
    const QString path = progressPath("c1");
    for (int percent : {10, 40, 80})
        h().backend.enqueue("POST", path,
                            FakeReply::json(progressBody(percent, percent / 12 + 1, false, false, {"step"})));
    h().backend.on("POST", path, FakeReply::json(progressBody(100, 8, true, false, {"done"})));
    // Each poll is started by hand, so exactly one is in flight at a time.
    h().setPollInterval(std::chrono::hours(1));

    // What the card showed after each change, recorded after the screen applied it.
    QList<int> shown; // -1 waiting view, -2 details, else the percentage
    auto record = [this, &shown] {
        ClawCard* c = card("c1");
        if (!c)
            return;
        const int now = !c->isProvisioning() ? -2 : c->progress() ? c->progress()->percentComplete() : -1;
        if (shown.isEmpty() || shown.last() != now)
            shown.append(now);
    };
    h().show();
    QObject::connect(&h().claws(), &Watchable::changed, h().window.get(), record);
    QObject::connect(&h().progress(), &Watchable::changed, h().window.get(), record);
    for (int percent : {10, 40, 80}) {
        QTRY_VERIFY(!shown.isEmpty() && shown.last() == percent);
        QVERIFY(visibleChild(card("c1"), QStringLiteral("progressSection")));
        h().progress().startTracking(QStringLiteral("c1"));
    }
    QTRY_VERIFY(!shown.isEmpty() && shown.last() == -2);
    QCOMPARE(shown.first(), -1);
    QCOMPARE(shown.mid(1, 3), (QList<int>{10, 40, 80}));
    QVERIFY(visibleChild(card("c1"), QStringLiteral("detailsView")));
    QVERIFY(!h().progress().isTracking(QStringLiteral("c1")));
    QCoreApplication::processEvents();
    // The list loaded at first and once on completion.
    QCOMPARE(h().backend.requestsTo("GET", "/claws").size(), qsizetype(2));
}

void TestClawsScreen::deleteFlow_data() {
    QTest::addColumn<QString>("provider");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("result");
    QTest::newRow("gcp") << "gcp" << true << "GCP resources may take 1-2 minutes to delete"
                         << "\"Claw a\" deleted successfully";
    QTest::newRow("hetzner fails") << "hetzner" << false << "Removing cloud resources"
                                   << "Failed to delete \"Claw a\"";
}

void TestClawsScreen::deleteFlow() {
    QFETCH(QString, provider);
    QFETCH(bool, succeeds);
    QFETCH(QString, note);
    QFETCH(QString, result);
    ClawSpec claw = spec("a", "stopped");
    claw.provider = provider;
    start({claw});
    // The reply waits until the blocking dialog has been seen.
    if (succeeds)
        h().backend.on("DELETE", QStringLiteral("/claws/a"), FakeReply{200, "application/json", "{}", 300});
    click(visibleChild(card("a"), QStringLiteral("deleteButton")));
    QTRY_VERIFY(h().dialog());
    QCOMPARE(h().dialog()->findChild<QLabel*>(QStringLiteral("dialogText"))->text(),
             QStringLiteral("Are you sure you want to delete \"Claw a\"? This action cannot be undone."));
    h().screenshot(QStringLiteral("delete-dialog-en"));
    click(h().dialog()->findChild<QPushButton*>(QStringLiteral("confirmDelete")));
    AppDialog* blocking = nullptr;
    QTRY_VERIFY((blocking = h().window->findChild<AppDialog*>(QStringLiteral("deletingDialog"))));
    QCOMPARE(blocking->findChild<QLabel*>(QStringLiteral("deleteNote"))->text(), note);
    QVERIFY(!blocking->isDismissible());
    QTRY_COMPARE(h().snackText(), result);
    QVERIFY(!h().window->findChild<AppDialog*>(QStringLiteral("deletingDialog")) ||
            !h().window->findChild<AppDialog*>(QStringLiteral("deletingDialog"))->isVisible());
    QCOMPARE(requests("DELETE", QStringLiteral("/claws/a")), 1);
}

void TestClawsScreen::cancelLeadsToTheTabsConfirmation() {
    m_h = std::make_unique<Harness>();
    h().backend.on("POST", progressPath("c1"), FakeReply::json(progressBody(42, 4)));
    h().setClaws({spec("c1", "configuring")});
    h().setPollInterval(60s);
    h().show();
    QTRY_VERIFY(card("c1") && card("c1")->progress());
    auto* cancel = card("c1")->findChild<QAbstractButton*>(QStringLiteral("cancelDeployButton"));

    // Declined in the card's own dialog: nothing changes.
    click(cancel);
    QTRY_VERIFY(h().dialog());
    click(h().dialog()->findChild<QPushButton*>(QStringLiteral("continueDeploy")));
    QTRY_VERIFY(!h().dialog());
    QVERIFY(!card("c1")->isCancelling());

    // Confirmed, then declined in the tab's delete dialog: back to "Cancel Deployment".
    click(cancel);
    QTRY_VERIFY(h().dialog());
    click(h().dialog()->findChild<QPushButton*>(QStringLiteral("confirmCancel")));
    QTRY_VERIFY(h().dialog() && h().dialog()->findChild<QPushButton*>(QStringLiteral("cancelDelete")));
    QVERIFY(card("c1")->isCancelling());
    QTRY_VERIFY(visibleChild(card("c1"), QStringLiteral("spinner")));
    click(h().dialog()->findChild<QPushButton*>(QStringLiteral("cancelDelete")));
    QTRY_VERIFY(!card("c1")->isCancelling());
    QCOMPARE(h().backend.requestsTo("DELETE", QStringLiteral("/claws/c1")).size(), qsizetype(0));
    QVERIFY(h().progress().isTracking("c1"));
}

void TestClawsScreen::startAndStop() {
    start({spec("a", "stopped"), spec("b", "running")});
    h().backend.on("POST", QStringLiteral("/claws/a/start"), FakeReply::json("{}"));
    click(visibleChild(card("a"), QStringLiteral("startButton")));
    QTRY_COMPARE(requests("POST", QStringLiteral("/claws/a/start")), 1);
    QTRY_COMPARE(h().backend.requestsTo("GET", "/claws").size(), qsizetype(2));
    // A refused stop is not reported and reloads nothing.
    click(visibleChild(card("b"), QStringLiteral("stopButton")));
    QTRY_COMPARE(requests("POST", QStringLiteral("/claws/b/stop")), 1);
    QCoreApplication::processEvents();
    QCOMPARE(h().backend.requestsTo("GET", "/claws").size(), qsizetype(2));
    QVERIFY(h().snackText().isEmpty());
}

void TestClawsScreen::gatewaySheet_data() {
    QTest::addColumn<QString>("tile");
    QTest::addColumn<bool>("chat");
    QTest::newRow("native chat") << "nativeChatTile" << true;
    QTest::newRow("web panel") << "webPanelTile" << false;
}

void TestClawsScreen::gatewaySheet() {
    QFETCH(QString, tile);
    QFETCH(bool, chat);
    start({spec("a", "running")});
    click(visibleChild(card("a"), QStringLiteral("gatewayButton")));
    QTRY_VERIFY(h().sheet());
    QCOMPARE(h().sheet()->findChild<QLabel*>(QStringLiteral("sheetTitle"))->text(), QStringLiteral("Gateway"));
    if (chat)
        h().screenshot(QStringLiteral("gateway-sheet-en"));
    click(h().sheet()->findChild<QWidget*>(tile));
    QTRY_VERIFY(!h().sheet());
    QCOMPARE(h().routes.chats, chat ? QStringList{"a"} : QStringList{});
    QCOMPARE(h().routes.gatewayDialogs, chat ? QStringList{} : QStringList{"a"});
}

void TestClawsScreen::mount_data() {
    QTest::addColumn<int>("configured");
    QTest::addColumn<int>("unconfigured");
    QTest::newRow("none configured") << 0 << 1;
    QTest::newRow("one") << 1 << 1;
    QTest::newRow("two") << 2 << 0;
}

void TestClawsScreen::mount() {
    QFETCH(int, configured);
    QFETCH(int, unconfigured);
    start({spec("a", "running")});
    for (int i = 0; i < configured + unconfigured; ++i) {
        StringMap values;
        if (i < configured) {
            for (const StorageFieldDef& field : CloudStorageType::webdav.fields())
                values.emplace_back(field.key, QStringLiteral("v"));
        }
        TaskWait::waitFor(
            h().storage().addRemote(values, QStringLiteral("Remote %1").arg(i), CloudStorageType::webdav));
    }
    h().backend.on("POST", QStringLiteral("/claws/a/mount"), FakeReply::json(R"({"data":{"mounted":false}})"));
    click(visibleChild(card("a"), QStringLiteral("mountButton")));
    if (configured == 0) {
        QTRY_COMPARE(h().snackText(), QStringLiteral("No cloud storage configured. Please add a remote first."));
        click(h().window->findChild<QPushButton*>(QStringLiteral("snackBarAction")));
        QCOMPARE(h().routes.storagePushes.size(), 1);
        QCOMPARE(h().routes.storagePushes.first().first, std::optional<QString>("a"));
        return;
    }
    if (configured == 2) {
        QTRY_VERIFY(h().sheet());
        const auto rows = h().sheet()->findChildren<QAbstractButton*>(QRegularExpression("^mountRemote_"));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(requests("POST", QStringLiteral("/claws/a/mount")), 0);
        click(rows.at(1));
    }
    QTRY_COMPARE(requests("POST", QStringLiteral("/claws/a/mount")), 1);
    QTRY_COMPARE(h().snackText(), QStringLiteral("Mount failed: Mount failed"));
}

void TestClawsScreen::mountingFlagFollowsTheInstance() {
    start({spec("a", "running"), spec("b", "running")});
    StringMap values;
    for (const StorageFieldDef& field : CloudStorageType::webdav.fields())
        values.emplace_back(field.key, QStringLiteral("v"));
    TaskWait::waitFor(h().storage().addRemote(values, QStringLiteral("Only"), CloudStorageType::webdav));
    h().backend.on("POST", QStringLiteral("/claws/a/mount"), FakeReply::json(R"({"data":{"mounted":true}})"));
    QList<std::pair<bool, bool>> seen;
    QObject::connect(&h().storage(), &Watchable::changed, h().window.get(), [this, &seen] {
        seen.append({card("a")->isMounting(), card("b")->isMounting()});
    });
    click(visibleChild(card("a"), QStringLiteral("mountButton")));
    QTRY_COMPARE(h().snackText(), QStringLiteral("Cloud storage mounted successfully"));
    QVERIFY(seen.contains(std::pair(true, false)));
    QVERIFY(!seen.contains(std::pair(false, true)));
    QVERIFY(!card("a")->isMounting() && !card("b")->isMounting());
    QTRY_COMPARE(h().backend.requestsTo("GET", "/claws").size(), qsizetype(2));
}

void TestClawsScreen::unmountAsksFirst() {
    ClawSpec claw = spec("a", "running");
    claw.mounted = true;
    start({claw});
    h().backend.on("DELETE", QStringLiteral("/claws/a/mount"), FakeReply::json("{}"));
    click(visibleChild(card("a"), QStringLiteral("unmountButton")));
    QTRY_VERIFY(h().dialog());
    click(h().dialog()->findChild<QPushButton*>(QStringLiteral("cancelUnmount")));
    QTRY_VERIFY(!h().dialog());
    QCOMPARE(requests("DELETE", QStringLiteral("/claws/a/mount")), 0);
    click(visibleChild(card("a"), QStringLiteral("unmountButton")));
    QTRY_VERIFY(h().dialog());
    click(h().dialog()->findChild<QPushButton*>(QStringLiteral("confirmUnmount")));
    QTRY_COMPARE(h().snackText(), QStringLiteral("Cloud storage unmounted"));
    QCOMPARE(requests("DELETE", QStringLiteral("/claws/a/mount")), 1);
}

void TestClawsScreen::addressRowOpensWithTokenAndCopies() {
    ClawSpec claw = spec("a", "running");
    claw.ip = QStringLiteral("1.2.3.4");
    claw.subdomain = QStringLiteral("abc");
    claw.token = gatewaySecret;
    start({claw});
    auto* row = visibleChild(card("a"), QStringLiteral("addressRow0"));
    QVERIFY(row);
    click(row->findChild<QWidget*>(QStringLiteral("openAddress")));
    QCOMPARE(h().routes.gatewayUrls.size(), 1);
    QCOMPARE(h().routes.gatewayUrls.first().first, QStringLiteral("https://1.2.3.4:18789?token=") + gatewaySecret);
    QCOMPARE(h().routes.gatewayUrls.first().second, QStringLiteral("abc.") + instanceDomain());
    click(row->findChild<QWidget*>(QStringLiteral("copyAddress")));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("abc.") + instanceDomain());
    QCOMPARE(h().snackText(), QStringLiteral("Copied: abc.") + instanceDomain());
    QVERIFY2(!h().console->contains(gatewaySecret), "a gateway token reached the console");
}

void TestClawsScreen::storageCardTarget() {
    start({spec("a", "stopped"), spec("b", "running"), spec("c", "running")});
    click(h().find(QStringLiteral("storageSummaryCard")));
    QCOMPARE(h().routes.storagePushes.size(), 1);
    QCOMPARE(h().routes.storagePushes.first().first, std::optional<QString>("b"));
    QCOMPARE(h().routes.storagePushes.first().second, std::optional<QString>("Claw b"));
    h().stack->pop();
    h().setClaws({spec("a", "stopped")});
    detached(h().claws().loadClaws());
    QTRY_COMPARE(h().backend.requestsTo("GET", "/claws").size(), qsizetype(2));
    QTRY_VERIFY(!h().claws().state().isLoading());
    click(h().find(QStringLiteral("storageSummaryCard")));
    QCOMPARE(h().routes.storagePushes.last().first, std::nullopt);
    click(h().find(QStringLiteral("aiSummaryCard")));
    QCOMPARE(h().routes.aiPushes, 1);
}

void TestClawsScreen::pullPastTheTopRefreshes() {
    start({spec("a", "running")});
    QWidget* viewport = h().find<QScrollArea>(QStringLiteral("clawsList"))->viewport();
    const QPointF at(viewport->width() / 2.0, 10);
    for (int i = 0; i < 2; ++i) {
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &wheel);
    }
    QTRY_COMPARE(h().backend.requestsTo("GET", "/claws").size(), qsizetype(2));
    QTRY_VERIFY(!h().screen->pullToRefresh()->isRefreshing());
    QVERIFY(!h().screen->pullToRefresh()->indicator()->isVisible());
}

void TestClawsScreen::cardsAreUpdatedInPlace() {
    start({spec("a", "running"), spec("b", "stopped")});
    QPointer<ClawCard> a = card("a");
    QPointer<ClawCard> b = card("b");
    h().setClaws({spec("b", "running"), spec("a", "stopped"), spec("c", "running")});
    detached(h().claws().loadClaws());
    QTRY_COMPARE(h().screen->cardCount(), 3);
    QTRY_COMPARE(card("b")->claw().status(), ClawStatus::running);
    QCOMPARE(card("a"), a.data());
    QCOMPARE(card("b"), b.data());
    auto* layout = h().find(QStringLiteral("clawCards"))->layout();
    QCOMPARE(layout->itemAt(0)->widget(), b.data());
    QVERIFY(visibleChild(a, QStringLiteral("startButton")));
    h().setClaws({spec("c", "running")});
    detached(h().claws().loadClaws());
    QTRY_COMPARE(h().screen->cardCount(), 1);
    QTRY_VERIFY(!a);
}

void TestClawsScreen::hostileList() {
    QList<ClawSpec> claws;
    for (int i = 0; i < 2000; ++i) {
        ClawSpec s = spec(QStringLiteral("id%1").arg(i), i % 7 == 0 ? "deleted" : i % 2 ? "running" : "stopped");
        s.name = i % 3 ? QStringLiteral("<b>bold</b> &amp; <img src=x>") : QStringLiteral("مرحبا <i>x</i>");
        s.provider = i == 5 ? QString(1000, QLatin1Char('p')) : QStringLiteral("vultr");
        claws.append(s);
    }
    start(claws);
    ClawCard* first = card("id1");
    QCOMPARE(first->findChild<ElidingLabel*>(QStringLiteral("clawName"))->fullText(),
             QStringLiteral("<b>bold</b> &amp; <img src=x>"));
    QCOMPARE(first->findChild<ElidingLabel*>(QStringLiteral("clawName"))->textFormat(), Qt::PlainText);
    StatusBadge* unknown = card("id0")->statusBadge();
    QCOMPARE(unknown->status(), ClawStatus::unknown);
    QCOMPARE(unknown->label(), QStringLiteral("Unknown"));
    QVERIFY(!unknown->isPulsing());
    QVERIFY(visibleChild(card("id0"), QStringLiteral("deleteButton")));
    QVERIFY(!visibleChild(card("id0"), QStringLiteral("startButton")));
    QCOMPARE(card("id5")->claw().provider().size(), 1000);
}

void TestClawsScreen::logSheetListsFiftyThousandEntries() {
    start({spec("c1", "configuring")});
    QList<LogEntry> entries;
    entries.reserve(50000);
    for (int i = 0; i < 50000; ++i)
        entries.append(LogEntry(QStringLiteral("2024-05-01T10:00:00"),
                                i % 3 ? QStringLiteral("info") : QStringLiteral("warning"),
                                QStringLiteral("<b>line</b> %1 שלום").arg(i)));
    h().progress().setInitialLogs(QStringLiteral("c1"), entries);
    QTRY_VERIFY(card("c1")->progress());
    QCOMPARE(card("c1")->findChild<ElidingLabel*>(QStringLiteral("logLine4"))->fullText(),
             QStringLiteral("📝 <b>line</b> 49999 שלום"));
    click(visibleChild(card("c1"), QStringLiteral("viewAllLogs")));
    QTRY_VERIFY(h().sheet());
    auto* list = h().sheet()->findChild<QListView*>(QStringLiteral("logSheetList"));
    QVERIFY(list);
    QCOMPARE(list->model()->rowCount(), 50000);
    QVERIFY(h().sheet()->findChildren<QLabel*>().size() < 10);
    // The sheet keeps what it opened with.
    h().progress().setInitialLogs(QStringLiteral("c1"), {LogEntry("t", "info", "later")});
    QCoreApplication::processEvents();
    QCOMPARE(list->model()->rowCount(), 50000);
    list->scrollToBottom();
    h().screenshot(QStringLiteral("log-sheet-en"));
}

QTEST_MAIN(TestClawsScreen)
#include "tst_claws_screen.moc"
