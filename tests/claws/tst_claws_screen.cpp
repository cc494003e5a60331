/*
 * Drives the claws tab screen against a fake backend, one fresh fixture per case: a list of
 * instances is served through the backend stub, the screen is shown, and the test presses buttons,
 * keys, wheel and scroll bar. It then checks the built cards, dialogs, sheets, snack text, the
 * routes the screen asked for and the requests the backend received. The start helper is the
 * common entry: new fixture, served list, poll interval, show, then a wait until loading ends and
 * the card count matches the list. Progress tests count POST polls to each instance's progress
 * path, to show that list rebuilds never start a second poll for one instance. Later cases cover
 * lazily built long lists, tab order, focus kept across scrolling, badge animation tied to
 * visibility, and frames from a hand-driven shared clock. The last of these uses an
 * application-wide paint recorder to show that frames repaint only the indicators' own rects.
 */
#include <chrono>

#include <QAbstractAnimation>
#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QClipboard>
#include <QLayout>
#include <QListView>
#include <QPushButton>
#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QWheelEvent>
#include <QApplication>

#include "claws_support.h"
#include "core/detached.h"
#include "core/theme/app_colors.h"
#include "core/ui/animation_clock.h"
#include "core/ui/kit.h"
#include "core/ui/label.h"
#include "core/ui/page_stack.h"
#include "core/ui/pull_to_refresh.h"
#include "core/ui/spinner.h"
#include "core/ui/virtual_list.h"
#include "models/hosting_suffixes.h"
#include "screens/claws/claws_screen.h"
#include "support/hand_driven_clock.h"
#include "support/manual_ticker.h"
#include "support/task_wait.h"
#include "widgets/claw_card.h"
#include "widgets/claw_card_parts.h"
#include "widgets/claw_details_view.h"
#include "widgets/claw_provisioning_view.h"
#include "widgets/language_selector.h"
#include "widgets/status_badge.h"

using namespace std::chrono_literals;
using namespace ClawsTest;

namespace {

// Planted as an instance's gateway token; the address test checks that it reaches the opened URL
// but never the console output.
const QString gatewaySecret = QStringLiteral("gw-secret-7f3a");

// Only id, status and name are set; the name is "Claw " plus the id, so spec("a", ...) yields
// "Claw a", the text quoted by the delete dialog and the snack. Provider, address, logs and mount
// state keep their ClawSpec defaults unless a test sets them.
ClawSpec spec(const QString& id, const QString& status) {
    ClawSpec s;
    s.id = id;
    s.status = status;
    s.name = QStringLiteral("Claw ") + id;
    return s;
}

// Presses at the centre of the widget's own rect, so the click lands inside it whatever its size.
// A null widget makes QVERIFY fail and return from this helper only, and the test records the
// failure.
void click(QWidget* widget) {
    QVERIFY(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Returns the first descendant with that object name that is visible relative to root, or nullptr
// if there is none. isVisibleTo does not require root itself to be on screen. Cards keep
// alternatives such as start and stop buttons, or waiting and details views, side by side, and
// this tells which one the card currently shows.
QWidget* visibleChild(QWidget* root, const QString& name) {
    for (QWidget* w : root->findChildren<QWidget*>(name)) {
        if (w->isVisibleTo(root))
            return w;
    }
    return nullptr;
}

} // namespace

// Fixture access, the screen pointer and the recorded routes come from TabTest. Each private slot
// is a Qt Test case run in declaration order, and each *_data slot feeds rows to the case of the
// same name.
class TestClawsScreen final : public TabTest {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls cleanup after every test function and every data row, so the next case's
    // fresh() does not inherit this one's screen or backend.
    void cleanup() { m_f.reset(); }

    void emptyListShowsSummaryCardsAndEmptyState();
    void threeInstancesInListOrder();
    void appBarFloatingButtonAndEmptyStateOpenTheDeployScreen();
    void errorViewRetries_data();
    void errorViewRetries();
    void trackingPass_data();
    void trackingPass();
    void failedPollIsNotStartedAgain();
    void deploymentFollowedOnTheCard();
    void deleteFlow_data();
    void deleteFlow();
    void returnCancelsTheDelete();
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
    void settingsCardOpensTheAISettingsPage();
    void pullPastTheTopRefreshes();
    void cardsAreUpdatedInPlace();
    void hostileList();
    void endedPollIsNotRestartedByARebuild_data();
    void endedPollIsNotRestartedByARebuild();
    void deleteConfirmationOpensOnce();
    void longListBuildsOnlyWhatIsInView();
    void tabWalksTheCardsInListOrder();
    void focusedCardOutlivesScrollingAway();
    void badgesPulseOnlyWhereSeen();
    void idleTabWakesOnlyOnTheSharedClock();
    void logSheetListsFiftyThousandEntries();

private:
    // The default one-minute poll keeps the timer from firing during a case, so only the poll
    // started at build time is counted. The waits are ordered: loading must end first, then
    // cardCount must match the whole list. Finally the first card must exist as a widget, because
    // cards are built only when in view and cardCount counts records rather than widgets.
    void start(const QList<ClawSpec>& claws, std::chrono::milliseconds poll = 60s) {
        fresh();
        serveClaws(f(), claws);
        progress(f()).setPollInterval(poll);
        show();
        QTRY_VERIFY(!clawList(f()).state().isLoading());
        QTRY_COMPARE(m_screen->cardCount(), int(claws.size()));
        QTRY_VERIFY(claws.isEmpty() || card(claws.first().id));
    }
    // Returns nullptr for a record whose card is not built right now, which the long-list cases
    // use to observe which cards exist.
    ClawCard* card(const QString& id) { return m_screen->cardFor(id); }
    // The vertical bar of the clawsList scroll area; setting its value moves cards into and out of
    // view and so drives lazy building.
    QScrollBar* scrollBar() { return f().find<QAbstractScrollArea>(QStringLiteral("clawsList"))->verticalScrollBar(); }
    // Ids run from "id0" upward, e.g. numbered(3) gives id0, id1 and id2 with one shared status;
    // the tab-order case parses the number after the two-letter prefix.
    static QList<ClawSpec> numbered(int count, const QString& status = QStringLiteral("running")) {
        QList<ClawSpec> claws;
        for (int i = 0; i < count; ++i)
            claws.append(spec(QStringLiteral("id%1").arg(i), status));
        return claws;
    }
    // Narrowed to int so it compares directly with the int literals used in the checks.
    int requests(const QByteArray& method, const QString& path) {
        return int(f().backend().requestsTo(method, path).size());
    }
};

// An empty list still shows both summary cards and the empty state, builds no cards and disables
// pull to refresh.
void TestClawsScreen::emptyListShowsSummaryCardsAndEmptyState() {
    start({});
    QVERIFY(f().find(QStringLiteral("aiSummaryCard")));
    QVERIFY(f().find(QStringLiteral("storageSummaryCard")));
    QVERIFY(f().find(QStringLiteral("emptyState")));
    QVERIFY(m_screen->builtCards().isEmpty());
    QVERIFY(!m_screen->pullToRefresh()->isEnabled());
    QVERIFY(f().console().contains(
        QStringLiteral("DEBUG _buildContent: Building with 0 claws, progressMap has 0 entries")));
    QVERIFY(f().console().contains(QStringLiteral("DEBUG build: progressMap has 0 entries")));
    // Lets any queued tracking pass run before requests are counted; a single request means only
    // the list GET went out and no progress poll started.
    QCoreApplication::processEvents();
    QCOMPARE(f().backend().requests().size(), 1); // the list only: no tracking
    QVERIFY(f().screenshot(QStringLiteral("empty")));
}

// Three records with different statuses must become three cards in the order the server listed
// them.
void TestClawsScreen::threeInstancesInListOrder() {
    start({spec("a", "running"), spec("b", "stopped"), spec("c", "error")});
    const QList<ClawCard*> cards = m_screen->builtCards();
    QCOMPARE(cards.size(), 3);
    QCOMPARE(cards.at(0)->claw().id(), QStringLiteral("a"));
    QCOMPARE(cards.at(2)->claw().id(), QStringLiteral("c"));
    // Top to bottom in list order.
    QVERIFY(cards.at(0)->geometry().bottom() < cards.at(1)->geometry().top());
    QVERIFY(cards.at(1)->geometry().bottom() < cards.at(2)->geometry().top());
    QVERIFY(!f().find(QStringLiteral("emptyState")));
    // Each card logs at build time that it has no progress report yet.
    for (const char* id : {"a", "b", "c"})
        QVERIFY(f().console().contains(QStringLiteral("DEBUG itemBuilder: Claw %1 has progress: null%").arg(id)));
}

// Three entry points, the app bar action, the floating button and the empty-state button, all lead
// to the deploy screen.
void TestClawsScreen::appBarFloatingButtonAndEmptyStateOpenTheDeployScreen() {
    start({});
    auto* bar = m_screen->findChild<AppBar*>();
    auto* selector = bar->findChild<LanguageSelector*>();
    QVERIFY(selector);
    auto* deploy = f().find<QPushButton>(QStringLiteral("deployAction"));
    // The selector leads, the actions trail.
    QVERIFY(selector->mapTo(bar, QPoint()).x() < deploy->mapTo(bar, QPoint()).x());
    QCOMPARE(deploy->toolTip(), QStringLiteral("Test Deploy (Vultr)"));
    QCOMPARE(f().find<QLabel>(QStringLiteral("appBarTitle"))->text(), QStringLiteral("My Claws"));
    QCOMPARE(f().find<QPushButton>(QStringLiteral("deployFab"))->text(), QStringLiteral("Deploy"));
    click(deploy);
    // Depth 2 means the deploy screen was pushed over the tab; popping it makes the next entry
    // point reachable again.
    QCOMPARE(f().stack()->depth(), 2);
    f().stack()->pop();
    click(f().find(QStringLiteral("deployFab")));
    f().stack()->pop();
    click(f().find(QStringLiteral("emptyDeployButton")));
    // The routes record one push per press, so 3 shows that each of the three buttons pushed
    // exactly once.
    QCOMPARE(m_routes.deployPushes, 3);
}

// One row is a 200 reply whose only item has no id, the other a 500 with an error body; both must
// end in the error view.
void TestClawsScreen::errorViewRetries_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::newRow("unreadable item") << QByteArray(R"({"data":[{"name":"no id"}]})") << 200;
    // Not "No Claws Yet": a user who believes they have none would deploy another server.
    QTest::newRow("server error") << QByteArray(R"({"error":"boom"})") << 500;
}

// After the error view appears, the served list is replaced before retry is pressed, so the
// retried load gets one valid record and the list returns.
void TestClawsScreen::errorViewRetries() {
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    fresh();
    f().backend().on("GET", QStringLiteral("/claws"), FakeReply::json(body, status));
    show();
    QTRY_VERIFY(f().find(QStringLiteral("clawsError")));
    QVERIFY(!f().find<QLabel>(QStringLiteral("errorText"))->text().isEmpty());
    QVERIFY(!f().find(QStringLiteral("emptyState")));
    // Installed before the retry press; the retried GET must see the valid one-item list for the
    // card count to reach 1.
    serveClaws(f(), {spec("a", "running")});
    click(f().find(QStringLiteral("retryButton")));
    QTRY_COMPARE(m_screen->cardCount(), 1);
    QTRY_VERIFY(f().find(QStringLiteral("clawsList")));
}

// storedLog is the number of log entries carried in the listed record, polled says whether a
// progress poll starts, and percent is the report expected without polling.
void TestClawsScreen::trackingPass_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("storedLog");
    QTest::addColumn<bool>("polled");
    QTest::addColumn<int>("percent"); // -1: no report
    // A configuring instance is always polled, with or without stored log. A running one is never
    // polled: with a stored log it gets a complete report at 100, without one it gets no report.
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
    fresh();
    // A poll that never answers keeps the card in its waiting view.
    f().backend().on("POST", progressPath("c1"), FakeReply{200, "application/json", "{}", 600000});
    serveClaws(f(), {claw});
    progress(f()).setPollInterval(60s);
    show();
    QTRY_COMPARE(m_screen->cardCount(), 1);
    if (polled) {
        QTRY_VERIFY(progress(f()).isTracking("c1"));
        QTRY_COMPARE(requests("POST", progressPath("c1")), 1);
        QVERIFY(card("c1")->isProvisioning());
        QVERIFY(visibleChild(card("c1"), QStringLiteral("waitingView")));
    } else if (percent >= 0) {
        QTRY_VERIFY(progress(f()).state().contains("c1"));
        QCOMPARE(progress(f()).state().value("c1").percentComplete(), percent);
        QTRY_VERIFY(card("c1")->progress().has_value());
        QVERIFY(visibleChild(card("c1"), QStringLiteral("detailsView")));
    }
    // Later builds start nothing twice.
    detached(clawList(f()).loadClaws());
    // The second GET shows the reload reached the backend before the rebuild is examined.
    QTRY_COMPARE(f().backend().requestsTo("GET", "/claws").size(), qsizetype(2));
    QTRY_COMPARE(m_screen->cardCount(), 1);
    QCoreApplication::processEvents();
    // The auto-start log line and the POST count must both match, so a rebuild neither logs a
    // second start nor sends a second poll.
    QCOMPARE(f().console().countStartingWith(QStringLiteral("DEBUG _buildContent: Auto-starting tracking for c1")),
             polled ? 1 : 0);
    QCOMPARE(requests("POST", progressPath("c1")), polled ? 1 : 0);
}

// The reply is a failed report at 30 percent on step 4; once it arrives, tracking must stop and a
// later reload must not poll again.
void TestClawsScreen::failedPollIsNotStartedAgain() {
    fresh();
    f().backend().on("POST", progressPath("c1"), FakeReply::json(progressBody(30, 4, false, true, {"npm failed"})));
    serveClaws(f(), {spec("c1", "configuring")});
    progress(f()).setPollInterval(60s);
    show();
    QTRY_VERIFY(progress(f()).state().contains("c1"));
    QTRY_VERIFY(!progress(f()).isTracking("c1"));
    ClawCard* shown = card("c1");
    QTRY_VERIFY(shown->progress() && shown->progress()->isFailed());
    // Still configuring: the provisioning view stays, with the error mark and the step in the primary colour.
    QVERIFY(shown->isProvisioning());
    QVERIFY(visibleChild(shown, QStringLiteral("errorMark")));
    const auto* step = shown->findChild<QLabel*>(QStringLiteral("currentStep"));
    // Even though the report failed, the current step label keeps the primary colour and the error
    // appears only as a separate mark.
    QCOMPARE(step->palette().color(QPalette::WindowText), AppColors::primary());
    QCOMPARE(step->text(), QStringLiteral("Installing OpenClaw"));
    const auto* bars = shown->findChild<StepBars*>(QStringLiteral("stepBars"));
    // With the report on step 4 of 8, the three earlier steps get the success colour and the
    // remaining five, including step 4, the background colour.
    QList<QColor> expected(3, AppColors::success());
    expected.append(QList<QColor>(5, AppColors::background()));
    QCOMPARE(bars->colors(), expected);
    QVERIFY(f().screenshot(QStringLiteral("failed-provisioning")));

    // A reload after the failure must leave the POST count at one, so a failed report ends
    // tracking for this instance.
    detached(clawList(f()).loadClaws());
    QTRY_COMPARE(f().backend().requestsTo("GET", "/claws").size(), qsizetype(2));
    QCoreApplication::processEvents();
    QCOMPARE(requests("POST", progressPath("c1")), 1);
}

// Follows one deployment from a configuring record through three progress reports to completion,
// recording each state the card shows.
void TestClawsScreen::deploymentFollowedOnTheCard() {
    fresh();
    // The queued reply answers only the first list load with the instance configuring; later loads
    // get the standing handler, which lists it running, as the reload after completion does.
    f().backend().enqueue("GET", QStringLiteral("/claws"), FakeReply::json(listBody({spec("c1", "configuring")})));
    serveClaws(f(), {spec("c1", "running")});
    const QString path = progressPath("c1");
    // The queued reports use step percent / 12 + 1, so 10 gives step 1, 40 gives step 4 and 80
    // gives step 7. After them, the standing handler answers 100 at step 8, complete.
    for (int percent : {10, 40, 80})
        f().backend().enqueue("POST", path,
                              FakeReply::json(progressBody(percent, percent / 12 + 1, false, false, {"step"})));
    f().backend().on("POST", path, FakeReply::json(progressBody(100, 8, true, false, {"done"})));
    // Each poll is started by hand, so exactly one is in flight at a time.
    progress(f()).setPollInterval(std::chrono::hours(1));

    // What the card showed after each change, recorded after the screen applied it.
    QList<int> shown; // -1 waiting view, -2 details, else the percentage
    // Returns without recording while the card is not built, so the list holds only states a real
    // card showed.
    auto record = [this, &shown] {
        ClawCard* c = card("c1");
        if (!c)
            return;
        // -2 once the card has left provisioning; otherwise the report's percentage, or -1 while
        // no report has arrived.
        const int now = !c->isProvisioning() ? -2 : c->progress() ? c->progress()->percentComplete() : -1;
        // Only changes are appended, because both models emit changed several times per update and
        // repeats would break the sequence check.
        if (shown.isEmpty() || shown.last() != now)
            shown.append(now);
    };
    show();
    // The window is the context object, so both connections go away with the window instead of
    // outliving the fixture.
    QObject::connect(&clawList(f()), &Watchable::changed, f().window(), record);
    QObject::connect(&progress(f()), &Watchable::changed, f().window(), record);
    // Each pass waits until the card shows that percentage, then starts the next poll by hand, so
    // replies are consumed in queue order.
    for (int percent : {10, 40, 80}) {
        QTRY_VERIFY(!shown.isEmpty() && shown.last() == percent);
        QVERIFY(visibleChild(card("c1"), QStringLiteral("progressSection")));
        progress(f()).startTracking(QStringLiteral("c1"));
    }
    // The poll started after 80 receives the complete report, the list reloads and the card
    // switches to its details view.
    QTRY_VERIFY(!shown.isEmpty() && shown.last() == -2);
    QCOMPARE(shown.first(), -1);
    // Exactly 10, 40 and 80 follow the waiting state, so no report was skipped or shown twice.
    QCOMPARE(shown.mid(1, 3), (QList<int>{10, 40, 80}));
    QVERIFY(visibleChild(card("c1"), QStringLiteral("detailsView")));
    // Completion ends tracking; no further poll is scheduled for the instance.
    QVERIFY(!progress(f()).isTracking(QStringLiteral("c1")));
    QCoreApplication::processEvents();
    // The list loaded at first and once on completion.
    QCOMPARE(f().backend().requestsTo("GET", "/claws").size(), qsizetype(2));
}

// The provider picks the note shown in the blocking dialog; succeeds picks whether a DELETE
// handler is installed, and the expected snack text follows.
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

// Press delete, confirm, see the blocking dialog with its provider note, then the result snack; in
// both rows exactly one DELETE is sent.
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
        f().backend().on("DELETE", QStringLiteral("/claws/a"), FakeReply{200, "application/json", "{}", 300});
    click(visibleChild(card("a"), QStringLiteral("deleteButton")));
    // The confirmation quotes the instance's name, "Claw a" from the spec helper.
    QTRY_VERIFY(dialog(f()));
    QCOMPARE(dialog(f())->findChild<QLabel*>(QStringLiteral("dialogText"))->text(),
             QStringLiteral("Are you sure you want to delete \"Claw a\"? This action cannot be undone."));
    QVERIFY(f().screenshot(QStringLiteral("delete-dialog")));
    click(dialog(f())->findChild<QPushButton*>(QStringLiteral("confirmDelete")));
    AppDialog* blocking = nullptr;
    // Assigned inside QTRY_VERIFY so blocking holds the dialog once it is found; the doubled
    // parentheses mark the assignment as intended.
    QTRY_VERIFY((blocking = f().window()->findChild<AppDialog*>(QStringLiteral("deletingDialog"))));
    QCOMPARE(blocking->findChild<QLabel*>(QStringLiteral("deleteNote"))->text(), note);
    // The dialog cannot be dismissed while the request is in flight.
    QVERIFY(!blocking->isDismissible());
    QTRY_COMPARE(snackText(f()), result);
    // Once the result is reported, the blocking dialog must be gone or at least hidden.
    QVERIFY(!f().window()->findChild<AppDialog*>(QStringLiteral("deletingDialog")) ||
            !f().window()->findChild<AppDialog*>(QStringLiteral("deletingDialog"))->isVisible());
    // The failing row also sends its one DELETE; only the reply differs.
    QCOMPARE(requests("DELETE", QStringLiteral("/claws/a")), 1);
}

// Confirms that the delete dialog's initial focus is Cancel, so Return closes it without deleting.
void TestClawsScreen::returnCancelsTheDelete() {
    start({spec("a", "stopped")});
    f().backend().on("DELETE", QStringLiteral("/claws/a"), FakeReply::json("{}"));
    click(visibleChild(card("a"), QStringLiteral("deleteButton")));
    QTRY_VERIFY(dialog(f()));
    // Cancel is the default: Return closes the dialog and deletes nothing.
    QWidget* focused = QApplication::focusWidget();
    QVERIFY(focused);
    // Checked by name before Return is sent, so the key goes to the cancel button and not to
    // whichever button happens to be default.
    QCOMPARE(focused->objectName(), QStringLiteral("cancelDelete"));
    QTest::keyClick(focused, Qt::Key_Return);
    QTRY_VERIFY(!dialog(f()));
    QCoreApplication::processEvents();
    // No DELETE went out and the card is still there.
    QCOMPARE(requests("DELETE", QStringLiteral("/claws/a")), 0);
    QVERIFY(card("a"));
}

// A configuring card's cancel button opens its own confirmation; only confirming it hands over to
// the tab's delete dialog.
void TestClawsScreen::cancelLeadsToTheTabsConfirmation() {
    fresh();
    // With only percent and step given, the report uses the helper's defaults for the rest; the
    // card needs a report before its cancel button is shown.
    f().backend().on("POST", progressPath("c1"), FakeReply::json(progressBody(42, 4)));
    serveClaws(f(), {spec("c1", "configuring")});
    progress(f()).setPollInterval(60s);
    show();
    QTRY_VERIFY(card("c1") && card("c1")->progress());
    auto* cancel = card("c1")->findChild<QAbstractButton*>(QStringLiteral("cancelDeployButton"));

    // Declined in the card's own dialog: nothing changes.
    click(cancel);
    QTRY_VERIFY(dialog(f()));
    click(dialog(f())->findChild<QPushButton*>(QStringLiteral("continueDeploy")));
    QTRY_VERIFY(!dialog(f()));
    QVERIFY(!card("c1")->isCancelling());

    // The server would go: Return keeps the deployment.
    click(cancel);
    QTRY_VERIFY(dialog(f()));
    QWidget* focused = QApplication::focusWidget();
    QVERIFY(focused);
    QCOMPARE(focused->objectName(), QStringLiteral("continueDeploy"));
    QTest::keyClick(focused, Qt::Key_Return);
    QTRY_VERIFY(!dialog(f()));
    QVERIFY(!card("c1")->isCancelling());

    // Confirmed, then declined in the tab's delete dialog: back to "Cancel Deployment".
    click(cancel);
    QTRY_VERIFY(dialog(f()));
    click(dialog(f())->findChild<QPushButton*>(QStringLiteral("confirmCancel")));
    // The card's dialog is replaced by the tab's delete dialog; the wait ends only when the dialog
    // on screen carries cancelDelete.
    QTRY_VERIFY(dialog(f()) && dialog(f())->findChild<QPushButton*>(QStringLiteral("cancelDelete")));
    QVERIFY(card("c1")->isCancelling());
    // While the delete dialog is open the card shows it is cancelling, with a spinner.
    QTRY_VERIFY(visibleChild(card("c1"), QStringLiteral("spinner")));
    click(dialog(f())->findChild<QPushButton*>(QStringLiteral("cancelDelete")));
    // Declining the delete clears the cancelling state, sends no DELETE and leaves the progress
    // poll running.
    QTRY_VERIFY(!card("c1")->isCancelling());
    QCOMPARE(f().backend().requestsTo("DELETE", QStringLiteral("/claws/c1")).size(), qsizetype(0));
    QVERIFY(progress(f()).isTracking("c1"));
}

// A successful start reloads the list; the stop has no handler, so its request is refused.
void TestClawsScreen::startAndStop() {
    start({spec("a", "stopped"), spec("b", "running")});
    f().backend().on("POST", QStringLiteral("/claws/a/start"), FakeReply::json("{}"));
    click(visibleChild(card("a"), QStringLiteral("startButton")));
    QTRY_COMPARE(requests("POST", QStringLiteral("/claws/a/start")), 1);
    // The second GET is the reload that follows a successful start.
    QTRY_COMPARE(f().backend().requestsTo("GET", "/claws").size(), qsizetype(2));
    // A refused stop is not reported and reloads nothing.
    click(visibleChild(card("b"), QStringLiteral("stopButton")));
    QTRY_COMPARE(requests("POST", QStringLiteral("/claws/b/stop")), 1);
    // Lets any reload the refused stop might issue go out before the count is taken.
    QCoreApplication::processEvents();
    QCOMPARE(f().backend().requestsTo("GET", "/claws").size(), qsizetype(2));
    QVERIFY(snackText(f()).isEmpty());
}

// Each row names the sheet tile to press and whether it leads to the chat route or to the gateway
// dialog route.
void TestClawsScreen::gatewaySheet_data() {
    QTest::addColumn<QString>("tile");
    QTest::addColumn<bool>("chat");
    QTest::newRow("native chat") << "nativeChatTile" << true;
    QTest::newRow("web panel") << "webPanelTile" << false;
}

// The gateway button opens a sheet titled Gateway; pressing a tile closes it and records exactly
// one route for the instance.
void TestClawsScreen::gatewaySheet() {
    QFETCH(QString, tile);
    QFETCH(bool, chat);
    start({spec("a", "running")});
    click(visibleChild(card("a"), QStringLiteral("gatewayButton")));
    QTRY_VERIFY(sheet(f()));
    QCOMPARE(sheet(f())->findChild<QLabel*>(QStringLiteral("sheetTitle"))->text(), QStringLiteral("Gateway"));
    if (chat)
        QVERIFY(f().screenshot(QStringLiteral("gateway-sheet")));
    click(sheet(f())->findChild<QWidget*>(tile));
    QTRY_VERIFY(!sheet(f()));
    QCOMPARE(m_routes.chats, chat ? QStringList{"a"} : QStringList{});
    QCOMPARE(m_routes.gatewayDialogs, chat ? QStringList{} : QStringList{"a"});
}

// configured remotes have every field of their type filled, unconfigured ones are empty; rows
// cover none usable, one usable beside an empty one, and two usable.
void TestClawsScreen::mount_data() {
    QTest::addColumn<int>("configured");
    QTest::addColumn<int>("unconfigured");
    QTest::newRow("none configured") << 0 << 1;
    QTest::newRow("one") << 1 << 1;
    QTest::newRow("two") << 2 << 0;
}

// Zero usable remotes leads to a snack with an action to add one; one usable remote is mounted at
// once; two make the user pick from a sheet.
void TestClawsScreen::mount() {
    QFETCH(int, configured);
    QFETCH(int, unconfigured);
    start({spec("a", "running")});
    for (int i = 0; i < configured + unconfigured; ++i) {
        StringMap values;
        // The first configured remotes get the value "v" in every field of the type; the rest are
        // added with no values, and the one-plus-one row shows they are not offered as mount
        // targets.
        if (i < configured) {
            for (const StorageFieldDef& field : CloudStorageType::webdav.fields())
                values.emplace_back(field.key, QStringLiteral("v"));
        }
        TaskWait::waitFor(storage(f()).addRemote(values, QStringLiteral("Remote %1").arg(i), CloudStorageType::webdav));
    }
    // The reply reports mounted as false, which the screen turns into the failure snack checked at
    // the end.
    f().backend().on("POST", QStringLiteral("/claws/a/mount"), FakeReply::json(R"({"data":{"mounted":false}})"));
    click(visibleChild(card("a"), QStringLiteral("mountButton")));
    if (configured == 0) {
        QTRY_COMPARE(snackText(f()), QStringLiteral("No cloud storage configured. Please add a remote first."));
        // The snack's action opens storage settings with this instance's id as the target.
        click(f().window()->findChild<QPushButton*>(QStringLiteral("snackBarAction")));
        QCOMPARE(m_routes.storagePushes.size(), 1);
        QCOMPARE(m_routes.storagePushes.first().first, std::optional<QString>("a"));
        return;
    }
    // With two usable remotes a sheet lists them, and no mount request goes out until a row is
    // pressed.
    if (configured == 2) {
        QTRY_VERIFY(sheet(f()));
        const auto rows = sheet(f())->findChildren<QAbstractButton*>(QRegularExpression("^mountRemote_"));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(requests("POST", QStringLiteral("/claws/a/mount")), 0);
        click(rows.at(1));
    }
    QTRY_COMPARE(requests("POST", QStringLiteral("/claws/a/mount")), 1);
    QTRY_COMPARE(snackText(f()), QStringLiteral("Mount failed: Mount failed"));
}

// Only the instance being mounted shows the mounting flag; the other card never does.
void TestClawsScreen::mountingFlagFollowsTheInstance() {
    start({spec("a", "running"), spec("b", "running")});
    StringMap values;
    for (const StorageFieldDef& field : CloudStorageType::webdav.fields())
        values.emplace_back(field.key, QStringLiteral("v"));
    TaskWait::waitFor(storage(f()).addRemote(values, QStringLiteral("Only"), CloudStorageType::webdav));
    f().backend().on("POST", QStringLiteral("/claws/a/mount"), FakeReply::json(R"({"data":{"mounted":true}})"));
    // Records both cards' flags at every storage change, so a moment where the wrong card showed
    // mounting would be caught.
    QList<std::pair<bool, bool>> seen;
    QObject::connect(&storage(f()), &Watchable::changed, f().window(), [this, &seen] {
        seen.append({card("a")->isMounting(), card("b")->isMounting()});
    });
    click(visibleChild(card("a"), QStringLiteral("mountButton")));
    QTRY_COMPARE(snackText(f()), QStringLiteral("Cloud storage mounted successfully"));
    QVERIFY(seen.contains(std::pair(true, false)));
    QVERIFY(!seen.contains(std::pair(false, true)));
    QVERIFY(!card("a")->isMounting() && !card("b")->isMounting());
    // A successful mount reloads the list, which gives the second GET.
    QTRY_COMPARE(f().backend().requestsTo("GET", "/claws").size(), qsizetype(2));
}

// Unmount asks first: declining sends nothing, confirming sends one DELETE and reports the
// unmount.
void TestClawsScreen::unmountAsksFirst() {
    ClawSpec claw = spec("a", "running");
    claw.mounted = true;
    start({claw});
    f().backend().on("DELETE", QStringLiteral("/claws/a/mount"), FakeReply::json("{}"));
    click(visibleChild(card("a"), QStringLiteral("unmountButton")));
    QTRY_VERIFY(dialog(f()));
    click(dialog(f())->findChild<QPushButton*>(QStringLiteral("cancelUnmount")));
    QTRY_VERIFY(!dialog(f()));
    QCOMPARE(requests("DELETE", QStringLiteral("/claws/a/mount")), 0);
    click(visibleChild(card("a"), QStringLiteral("unmountButton")));
    QTRY_VERIFY(dialog(f()));
    click(dialog(f())->findChild<QPushButton*>(QStringLiteral("confirmUnmount")));
    QTRY_COMPARE(snackText(f()), QStringLiteral("Cloud storage unmounted"));
    QCOMPARE(requests("DELETE", QStringLiteral("/claws/a/mount")), 1);
}

// The address row opens the gateway URL with the token attached and copies only the hostname.
void TestClawsScreen::addressRowOpensWithTokenAndCopies() {
    ClawSpec claw = spec("a", "running");
    claw.ip = QStringLiteral("1.2.3.4");
    claw.subdomain = QStringLiteral("abc");
    claw.token = gatewaySecret;
    start({claw});
    auto* row = visibleChild(card("a"), QStringLiteral("addressRow0"));
    QVERIFY(row);
    click(row->findChild<QWidget*>(QStringLiteral("openAddress")));
    QCOMPARE(m_routes.gatewayUrls.size(), 1);
    // The first part is the URL to open, built from the IP and carrying the token as a query
    // parameter; the second is the hostname made of the subdomain and the instance domain.
    QCOMPARE(m_routes.gatewayUrls.first().first, QStringLiteral("https://1.2.3.4:18789?token=") + gatewaySecret);
    QCOMPARE(m_routes.gatewayUrls.first().second, QStringLiteral("abc.") + instanceDomain());
    click(row->findChild<QWidget*>(QStringLiteral("copyAddress")));
    // The copy holds the hostname without the token, and the snack repeats what was copied.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("abc.") + instanceDomain());
    QCOMPARE(snackText(f()), QStringLiteral("Copied: abc.") + instanceDomain());
    QVERIFY2(!f().console().contains(gatewaySecret), "a gateway token reached the console");
}

// The storage summary card targets the first running instance in list order, and no instance once
// none is running.
void TestClawsScreen::storageCardTarget() {
    start({spec("a", "stopped"), spec("b", "running"), spec("c", "running")});
    click(f().find(QStringLiteral("storageSummaryCard")));
    QCOMPARE(m_routes.storagePushes.size(), 1);
    // "b" rather than "a": the first listed instance is stopped, so the first running one is
    // chosen.
    QCOMPARE(m_routes.storagePushes.first().first, std::optional<QString>("b"));
    QCOMPARE(m_routes.storagePushes.first().second, std::optional<QString>("Claw b"));
    f().stack()->pop();
    serveClaws(f(), {spec("a", "stopped")});
    detached(clawList(f()).loadClaws());
    QTRY_COMPARE(f().backend().requestsTo("GET", "/claws").size(), qsizetype(2));
    QTRY_VERIFY(!clawList(f()).state().isLoading());
    click(f().find(QStringLiteral("storageSummaryCard")));
    // After a reload that lists only a stopped instance, the push carries no target.
    QCOMPARE(m_routes.storagePushes.last().first, std::nullopt);
    f().stack()->pop();
    click(f().find(QStringLiteral("aiSummaryCard")));
    QCOMPARE(m_routes.aiPushes, 1);
}

// Uses the default routes instead of the recording ones, so the AI summary card really pushes the
// AI settings screen.
void TestClawsScreen::settingsCardOpensTheAISettingsPage() {
    fresh();
    QVERIFY(f().show(new ClawsScreen(f().scope(), defaultClawsRoutes(f().scope())), QStringLiteral("clawsScreen")));
    QTRY_VERIFY(!clawList(f()).state().isLoading());
    QVERIFY(f().click(QStringLiteral("aiSummaryCard")));
    QTRY_VERIFY(f().find(QStringLiteral("aiConfigScreen")));
    QCOMPARE(f().stack()->depth(), 2);
}

// Two upward wheel events at the top of the list pull past it and start a refresh, after which the
// indicator hides.
void TestClawsScreen::pullPastTheTopRefreshes() {
    start({spec("a", "running")});
    QWidget* viewport = f().find<QAbstractScrollArea>(QStringLiteral("clawsList"))->viewport();
    const QPointF at(viewport->width() / 2.0, 10);
    for (int i = 0; i < 2; ++i) {
        // A positive angle delta scrolls up; at the top, two of these pull far enough to start the
        // refresh.
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewport, &wheel);
    }
    QTRY_COMPARE(f().backend().requestsTo("GET", "/claws").size(), qsizetype(2));
    // The refresh must end after the reload, and its indicator must be hidden.
    QTRY_VERIFY(!m_screen->pullToRefresh()->isRefreshing());
    QVERIFY(!m_screen->pullToRefresh()->indicator()->isVisible());
}

// A reload reuses the existing card widgets, follows the new order, adds new cards and destroys
// cards whose records are gone.
void TestClawsScreen::cardsAreUpdatedInPlace() {
    start({spec("a", "running"), spec("b", "stopped")});
    QPointer<ClawCard> a = card("a");
    QPointer<ClawCard> b = card("b");
    // Swaps the order, swaps the statuses and adds "c".
    serveClaws(f(), {spec("b", "running"), spec("a", "stopped"), spec("c", "running")});
    detached(clawList(f()).loadClaws());
    QTRY_COMPARE(m_screen->cardCount(), 3);
    QTRY_COMPARE(card("b")->claw().status(), ClawStatus::running);
    // The same widgets are kept and now show b first; a, now stopped, shows its start button.
    QCOMPARE(card("a"), a.data());
    QCOMPARE(card("b"), b.data());
    QCOMPARE(m_screen->builtCards().first(), b.data());
    QVERIFY(visibleChild(a, QStringLiteral("startButton")));
    serveClaws(f(), {spec("c", "running")});
    detached(clawList(f()).loadClaws());
    QTRY_COMPARE(m_screen->cardCount(), 1);
    // Once "a" is no longer listed its card is destroyed and the QPointer becomes null.
    QTRY_VERIFY(!a);
}

// Two thousand records with an unknown status, markup and right-to-left names, and one huge
// provider string.
void TestClawsScreen::hostileList() {
    QList<ClawSpec> claws;
    for (int i = 0; i < 2000; ++i) {
        // Every seventh record has a status the app does not know; the others alternate, odd ids
        // running and even ids stopped.
        ClawSpec s = spec(QStringLiteral("id%1").arg(i), i % 7 == 0 ? "deleted" : i % 2 ? "running" : "stopped");
        // Ids not divisible by 3 get a name full of markup, the others right-to-left text with
        // markup.
        s.name = i % 3 ? QStringLiteral("<b>bold</b> &amp; <img src=x>") : QStringLiteral("مرحبا <i>x</i>");
        s.provider = i == 5 ? QString(1000, QLatin1Char('p')) : QStringLiteral("vultr");
        claws.append(s);
    }
    start(claws);
    // id1 carries the markup name; the label keeps it as plain text, so tags show literally and
    // nothing is rendered.
    ClawCard* first = card("id1");
    QCOMPARE(first->findChild<ElidedLabel*>(QStringLiteral("clawName"))->fullText(),
             QStringLiteral("<b>bold</b> &amp; <img src=x>"));
    QCOMPARE(first->findChild<ElidedLabel*>(QStringLiteral("clawName"))->textFormat(), Qt::PlainText);
    // id0 has the unknown status (0 is divisible by 7): labelled Unknown, not pulsing, and
    // offering delete but no start.
    StatusBadge* unknown = card("id0")->statusBadge();
    QCOMPARE(unknown->status(), ClawStatus::unknown);
    QCOMPARE(unknown->label(), QStringLiteral("Unknown"));
    QVERIFY(!unknown->isPulsing());
    QVERIFY(visibleChild(card("id0"), QStringLiteral("deleteButton")));
    QVERIFY(!visibleChild(card("id0"), QStringLiteral("startButton")));
    // Out of view: brought into view, it is built with its record.
    QTRY_VERIFY(scrollBar()->maximum() > 0);
    // ensureVisible scrolls to the record and builds its card, which must carry the full
    // 1000-character provider.
    auto* five = qobject_cast<ClawCard*>(m_screen->cardColumn()->ensureVisible(QStringLiteral("id5")));
    QVERIFY(five);
    QCOMPARE(five->claw().provider().size(), 1000);
}

void TestClawsScreen::endedPollIsNotRestartedByARebuild_data() {
    QTest::addColumn<bool>("complete");
    QTest::newRow("finished") << true;
    QTest::newRow("failed") << false;
}

// A finished or failed report stays; a rebuild of the list must not poll that instance again.
void TestClawsScreen::endedPollIsNotRestartedByARebuild() {
    QFETCH(bool, complete);
    fresh();
    // The report either completes at 100 on step 8 or fails at 30 on step 4; both end tracking.
    f().backend().on("POST", progressPath("c1"),
                     FakeReply::json(progressBody(complete ? 100 : 30, complete ? 8 : 4, complete, !complete)));
    // Still listed as configuring: the list alone would ask for a poll.
    serveClaws(f(), {spec("c1", "configuring")});
    progress(f()).setPollInterval(60s);
    show();
    QTRY_VERIFY(progress(f()).state().contains("c1") &&
                (progress(f()).state().value("c1").isComplete() || progress(f()).state().value("c1").isFailed()));
    QTRY_VERIFY(!progress(f()).isTracking("c1"));
    // The baseline count, since the ended report may already have caused a reload of its own.
    const qsizetype loads = f().backend().requestsTo("GET", "/claws").size();
    detached(clawList(f()).loadClaws());
    // At least this load: the ended report may bring a reload of its own, one more rebuild to survive.
    QTRY_VERIFY(f().backend().requestsTo("GET", "/claws").size() >= loads + 1);
    QTRY_VERIFY(!clawList(f()).state().isLoading());
    // Waits until no tracking pass is queued, so the checks below see the state after every
    // rebuild has run.
    QTRY_VERIFY(!m_screen->isTrackingPassQueued());
    QVERIFY(!progress(f()).isTracking("c1"));
    // Exactly one start log line across the whole case means no rebuild started tracking again.
    QCOMPARE(f().console().countStartingWith(QStringLiteral("DEBUG startTracking: Starting tracking for c1")), 1);
}

// A second press on delete while the dialog is open must not open another dialog; once closed, the
// dialog opens again.
void TestClawsScreen::deleteConfirmationOpensOnce() {
    start({spec("a", "stopped")});
    QWidget* remove = visibleChild(card("a"), QStringLiteral("deleteButton"));
    click(remove);
    QTRY_VERIFY(dialog(f()));
    // A second press reaches the button behind the dialog, as an assistive tool's press does.
    click(remove);
    QCoreApplication::processEvents();
    // Counts dialogs that are actually visible, since a closed dialog object may still exist.
    int open = 0;
    for (AppDialog* shown : f().window()->findChildren<AppDialog*>(QStringLiteral("appDialog")))
        open += shown->isVisible() ? 1 : 0;
    QCOMPARE(open, 1);
    click(dialog(f())->findChild<QPushButton*>(QStringLiteral("cancelDelete")));
    QTRY_VERIFY(!dialog(f()));
    // Closed, it opens again.
    click(remove);
    QTRY_VERIFY(dialog(f()));
}

// Of 1000 records only the cards in view are built; scrolling builds the ones that come into view
// and drops those that leave.
void TestClawsScreen::longListBuildsOnlyWhatIsInView() {
    start(numbered(1000));
    // The page takes the column's height once its layout has run.
    QTRY_VERIFY(scrollBar()->maximum() > 0);
    const int built = int(m_screen->builtCards().size());
    // Under 30 built cards out of 1000; the message shows the actual count if it fails.
    QVERIFY2(built > 0 && built < 30, qPrintable(QString::number(built)));
    QVERIFY(card("id0"));
    QVERIFY(!card("id999"));
    // The wheel scrolls the list.
    QWidget* viewport = f().find<QAbstractScrollArea>(QStringLiteral("clawsList"))->viewport();
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    // A negative angle delta is one notch down, which must move the bar off zero.
    QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewport, &wheel);
    // Checked without waiting, since the event is handled synchronously by sendEvent.
    QVERIFY(scrollBar()->value() > 0);
    // At the end, the last cards are built, at the foot of the list, and the first are gone.
    scrollBar()->setValue(scrollBar()->maximum());
    QTRY_VERIFY(card("id999"));
    QTRY_VERIFY(!card("id0"));
    QVERIFY(m_screen->builtCards().size() < 30);
    // The last card's rect in viewport coordinates must overlap the viewport, so the list really
    // ends with it in view.
    const QRect last(card("id999")->mapTo(viewport, QPoint()), card("id999")->size());
    QVERIFY2(last.intersects(viewport->rect()), "the last card is not in view at the end of the list");
    // A record that changes while its card is not built is shown when it is.
    serveClaws(f(), [] {
        QList<ClawSpec> claws = numbered(1000);
        claws[0].name = QStringLiteral("Renamed");
        return claws;
    }());
    detached(clawList(f()).loadClaws());
    QTRY_COMPARE(f().backend().requestsTo("GET", "/claws").size(), qsizetype(2));
    QTRY_VERIFY(!clawList(f()).state().isLoading());
    // Back at the top, id0 is built again and must show the new name, not the one it had before.
    scrollBar()->setValue(0);
    QTRY_VERIFY(card("id0"));
    QCOMPARE(card("id0")->findChild<ElidedLabel*>(QStringLiteral("clawName"))->fullText(), QStringLiteral("Renamed"));
}

// Tab must walk the cards in list order even after scrolling has built them out of order.
void TestClawsScreen::tabWalksTheCardsInListOrder() {
    start(numbered(12, QStringLiteral("stopped")));
    QTRY_VERIFY(scrollBar()->maximum() > 0);
    // Scrolled down and back, so that cards are built out of list order.
    scrollBar()->setValue(scrollBar()->maximum());
    QTRY_VERIFY(card("id11"));
    scrollBar()->setValue(0);
    QTRY_VERIFY(card("id0"));
    QWidget* first = visibleChild(card("id0"), QStringLiteral("startButton"));
    QVERIFY(first);
    first->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(first->hasFocus());
    // Maps focus back to its card's number, e.g. "id7" gives 7; -1 when focus is outside every
    // built card.
    auto owner = [this]() -> int {
        const QList<ClawCard*> cards = m_screen->builtCards();
        for (ClawCard* c : cards) {
            if (c->isAncestorOf(QApplication::focusWidget()))
                return c->claw().id().mid(2).toInt();
        }
        return -1;
    };
    QList<int> visited{0};
    // The 200-press bound stops a cycle that never reaches id11; leaving the cards also ends the
    // walk.
    for (int press = 0; press < 200 && visited.last() != 11; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const int now = owner();
        if (now < 0)
            break;
        // A card has several focusable buttons, so only changes of card are recorded.
        if (now != visited.last())
            visited.append(now);
    }
    QList<int> expected;
    for (int i = 0; i < 12; ++i)
        expected.append(i);
    // Exactly 0 to 11 in order: no card skipped, revisited or taken out of order.
    QCOMPARE(visited, expected);
}

// A card holding focus is kept built while scrolled out of view and across a reload, and keeps its
// focus.
void TestClawsScreen::focusedCardOutlivesScrollingAway() {
    start(numbered(200));
    QTRY_VERIFY(scrollBar()->maximum() > 0);
    QPointer<ClawCard> focused = card("id0");
    QWidget* button = visibleChild(focused, QStringLiteral("stopButton"));
    QVERIFY(button);
    button->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(button->hasFocus());
    // Scrolled to the far end, where id0 would otherwise be dropped.
    scrollBar()->setValue(scrollBar()->maximum());
    QTRY_VERIFY(card("id199"));
    QVERIFY(focused);
    QVERIFY(button->hasFocus());
    // A reload while it is away keeps it too.
    detached(clawList(f()).loadClaws());
    QTRY_COMPARE(f().backend().requestsTo("GET", "/claws").size(), qsizetype(2));
    QTRY_VERIFY(!clawList(f()).state().isLoading());
    QCoreApplication::processEvents();
    QVERIFY(focused);
    // The reload reused the same widget instead of replacing it.
    QCOMPARE(card("id0"), focused.data());
}

// Running badges animate only while in view and while the window is shown and not minimised.
void TestClawsScreen::badgesPulseOnlyWhereSeen() {
    start(numbered(100));
    QTRY_VERIFY(scrollBar()->maximum() > 0);
    StatusBadge* top = card("id0")->statusBadge();
    QTRY_VERIFY(top->isAnimating());
    // Scrolled out of view, its pulse stops at its next frame, while the badges in view go on.
    scrollBar()->setValue(scrollBar()->maximum() / 2);
    QPointer<ClawCard> away = card("id0");
    // The card may be destroyed or merely stop animating; either satisfies the check.
    QTRY_VERIFY(!away || !away->statusBadge()->isAnimating());
    scrollBar()->setValue(0);
    QTRY_VERIFY(card("id0") && card("id0")->statusBadge()->isAnimating());
    top = card("id0")->statusBadge();
    // A hidden window animates nothing; shown again, the badge pulses again.
    f().window()->hide();
    // Hiding stops frames at once while the badge keeps its pulsing state, so it can start again
    // when shown.
    QVERIFY(!top->isAnimating());
    QVERIFY(top->isPulsing());
    f().window()->show();
    QTRY_VERIFY(top->isAnimating());
    // Minimising must stop frames just as hiding does; restoring the state and showing resumes
    // them.
    f().window()->setWindowState(Qt::WindowMinimized);
    QTRY_VERIFY(!top->isAnimating());
    f().window()->setWindowState(Qt::WindowNoState);
    f().window()->show();
    QTRY_VERIFY(top->isAnimating());
}

namespace {

// Records, in window coordinates, what each paint of the window's widgets covers.
class PaintRecorder final : public QObject {
public:
    // Installed on the application so it sees paint events for every widget, then keeps only those
    // for the window and its descendants.
    explicit PaintRecorder(QWidget* window)
        : m_window(window) {
        qApp->installEventFilter(this);
    }
    // Removed on destruction so no filter outlives the recorder.
    ~PaintRecorder() override { qApp->removeEventFilter(this); }
    // One rect per painted region part, in window coordinates, in the order painted.
    QList<QRect> painted;

protected:
    // Each rect of the paint region is moved from the widget's coordinates to the window's; the
    // size is unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Paint && widget && (widget == m_window || m_window->isAncestorOf(widget))) {
            for (const QRect& rect : static_cast<QPaintEvent*>(event)->region()) {
                painted.append(QRect(widget->mapTo(m_window, rect.topLeft()), rect.size()));
            }
        }
        // Never consumes the event, so painting proceeds normally.
        return false;
    }

private:
    QWidget* m_window;
};

} // namespace

// With a configuring card and a running one in view, the only thing that can wake the window is
// the shared clock, and each of its frames repaints the indicators' own rects, nothing around them.
void TestClawsScreen::idleTabWakesOnlyOnTheSharedClock() {
    // Created before the screen; frames advance only when the test fires its ticker, and the
    // pulse-time check below proves the badges follow it.
    HandDrivenClock clock;
    start({spec("c1", "configuring"), spec("r1", "running"), spec("s1", "stopped")});
    QTRY_VERIFY(card("c1")->statusBadge()->isAnimating());
    QTRY_VERIFY(card("r1")->statusBadge()->isAnimating());
    QWidget* window = f().window();
    // A badge's pulse is its dot and the glow around it, not the word beside it.
    QList<QRect> indicators;
    for (StatusBadge* badge : {card("c1")->statusBadge(), card("r1")->statusBadge()}) {
        // The glow box is dotSize + 8 wide and begins 4 pixels before the horizontal padding,
        // covering the whole badge height.
        const int glow = StatusBadge::dotSize + 8;
        const int x = StatusBadge::horizontalPadding - 4;
        indicators.append(QRect(badge->mapTo(window, QPoint(x, 0)), QSize(glow, badge->height())));
    }
    // The configuring card's visible spinners and provisioning bars count as indicators too.
    for (QWidget* w : card("c1")->findChildren<QWidget*>()) {
        if ((qobject_cast<Spinner*>(w) || qobject_cast<ProvisionBar*>(w)) && w->isVisible())
            indicators.append(QRect(w->mapTo(window, QPoint()), w->size()));
    }
    // Two badge rects plus at least two indicators from the configuring card.
    QVERIFY(indicators.size() >= 4);
    // One live ticker at frame interval drives everything.
    QCOMPARE(clock.tickers.alive().size(), 1);
    QVERIFY(clock.ticker()->isActive());
    QCOMPARE(clock.ticker()->interval(), std::chrono::milliseconds(AnimationClock::frameMs));

    // No object in the window has a timer of its own or a running animation, so the shared clock
    // is the only thing that can wake it.
    QList<QObject*> objects = window->findChildren<QObject*>();
    objects.append(window);
    for (QObject* object : std::as_const(objects)) {
        QVERIFY2(QAbstractEventDispatcher::instance()->registeredTimers(object).isEmpty(),
                 object->metaObject()->className());
        const auto* animation = qobject_cast<QAbstractAnimation*>(object);
        QVERIFY2(!animation || animation->state() != QAbstractAnimation::Running, object->metaObject()->className());
    }

    // What was still waiting to be painted goes out with the first frame.
    clock.ticker()->fire();
    QCoreApplication::sendPostedEvents();
    // Installed after the first frame's paints are flushed, so only later frames are recorded.
    PaintRecorder recorder(window);
    const int pulseBefore = card("r1")->statusBadge()->pulseTime();
    for (int frame = 0; frame < 12; ++frame) {
        clock.ticker()->fire();
        QCoreApplication::sendPostedEvents();
    }
    // Twelve fired frames advance the pulse by exactly twelve frame lengths, so its time comes
    // from the clock and not from wall time.
    QCOMPARE(card("r1")->statusBadge()->pulseTime(), pulseBefore + 12 * AnimationClock::frameMs);
    QVERIFY(!recorder.painted.isEmpty());
    // Each painted rect must lie wholly inside one indicator rect; the message gives the offending
    // rect.
    for (const QRect& rect : std::as_const(recorder.painted)) {
        const bool inside = std::any_of(indicators.cbegin(), indicators.cend(),
                                        [&](const QRect& indicator) { return indicator.contains(rect); });
        QVERIFY2(inside, qPrintable(QStringLiteral("painted %1,%2 %3x%4 beyond the indicators")
                                        .arg(rect.x())
                                        .arg(rect.y())
                                        .arg(rect.width())
                                        .arg(rect.height())));
    }
}

// A configuring card gets 50000 log entries; the card shows the newest, and the full sheet lists
// all of them.
void TestClawsScreen::logSheetListsFiftyThousandEntries() {
    start({spec("c1", "configuring")});
    QList<LogEntry> entries;
    entries.reserve(50000);
    // Every third entry, starting with the first, is a warning, the rest info; each message has
    // markup and right-to-left text.
    for (int i = 0; i < 50000; ++i)
        entries.append(LogEntry(QStringLiteral("2024-05-01T10:00:00"),
                                i % 3 ? QStringLiteral("info") : QStringLiteral("warning"),
                                QStringLiteral("<b>line</b> %1 שלום").arg(i)));
    progress(f()).setInitialLogs(QStringLiteral("c1"), entries);
    QTRY_VERIFY(card("c1")->progress());
    // The card's fifth log line shows the newest entry with the prefix the card adds, the markup
    // kept as text.
    QCOMPARE(card("c1")->findChild<ElidedLabel*>(QStringLiteral("logLine4"))->fullText(),
             QStringLiteral("📝 <b>line</b> 49999 שלום"));
    // The card takes its new report with the events already queued; then the press.
    QCoreApplication::processEvents();
    click(visibleChild(card("c1"), QStringLiteral("viewAllLogs")));
    QTRY_VERIFY(sheet(f()));
    auto* list = sheet(f())->findChild<QListView*>(QStringLiteral("logSheetList"));
    QVERIFY(list);
    // All rows are in the model, while fewer than ten labels in the sheet show that rows are not
    // built as widgets.
    QCOMPARE(list->model()->rowCount(), 50000);
    QVERIFY(sheet(f())->findChildren<QLabel*>().size() < 10);
    // The sheet keeps what it opened with.
    progress(f()).setInitialLogs(QStringLiteral("c1"), {LogEntry("t", "info", "later")});
    QCoreApplication::processEvents();
    QCOMPARE(list->model()->rowCount(), 50000);
    // The rows are laid out in batches, so the bottom moves until the last batch is in.
    QTRY_VERIFY((list->scrollToBottom(), list->indexAt(QPoint(8, list->viewport()->height() - 8)).row() == 49999));
    QVERIFY(f().screenshot(QStringLiteral("log-sheet")));
}

// QTEST_MAIN creates the application and runs every test slot; the moc include supplies the
// meta-object code for the Q_OBJECT class in this file.
QTEST_MAIN(TestClawsScreen)
#include "tst_claws_screen.moc"
