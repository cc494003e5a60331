/*
 * Drives the claws screen through a faked backend and checks what each claw card shows: body and
 * buttons per status, the model chip and apply button, the status badge, the provisioning progress
 * view, deploy time and two layout details, then takes screenshots in several languages. Each test
 * builds a fixture with start() or fresh(), serves the claw list and any progress replies, shows
 * the screen and waits with QTRY_* for the asynchronous loads to reach the cards. Widgets are then
 * found by object name. The progress poll interval is raised to 60s so a later poll cannot change
 * a card mid-test.
 */
#include <chrono>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAnimationDriver>
#include <QPushButton>

#include "claws_support.h"
#include "core/detached.h"
#include "core/theme/app_colors.h"
#include "core/ui/label.h"
#include "core/ui/page_stack.h"
#include "screens/claws/claws_screen.h"
#include "support/task_wait.h"
#include "widgets/claw_card.h"
#include "widgets/claw_card_parts.h"
#include "widgets/claw_provisioning_view.h"
#include "widgets/status_badge.h"

using namespace std::chrono_literals;
using namespace ClawsTest;

namespace {

// Returns the first descendant with this object name that is visible relative to root, or nullptr.
// A widget hidden itself, or under a hidden ancestor below root, does not count, so tests can tell
// a shown button from one that exists but is hidden.
QWidget* visibleChild(QWidget* root, const QString& name) {
    for (QWidget* w : root->findChildren<QWidget*>(name)) {
        if (w->isVisibleTo(root))
            return w;
    }
    return nullptr;
}

// The instances the screenshots show.
ClawSpec shown(const char* id, const char* status, const char* provider, const char* name) {
    // Only these four fields are set; everything else keeps ClawSpec's defaults.
    ClawSpec claw;
    claw.id = QString::fromLatin1(id);
    claw.status = QString::fromLatin1(status);
    claw.provider = QString::fromLatin1(provider);
    claw.name = QString::fromLatin1(name);
    return claw;
}

// The running instance in the screenshots; the address, subdomain and token give its card
// something to show under the gateway button.
ClawSpec researchAssistant() {
    ClawSpec running = shown("a", "running", "hetzner", "Research assistant");
    running.ip = QStringLiteral("1.2.3.4");
    running.subdomain = QStringLiteral("calm-otter");
    running.token = QStringLiteral("tok");
    return running;
}

ClawSpec nightShift() {
    return shown("b", "stopped", "contabo", "Night shift");
}

ClawSpec freshDeploy() {
    return shown("c", "configuring", "vultr", "Fresh deploy");
}

// The progress body served for instance "c" in the screenshots: 42 percent and five log messages,
// enough to fill the preview and open the full log sheet.
QByteArray freshDeployProgress() {
    return progressBody(
        42, 4, false, false,
        {"Server created", "Booting", "Node.js 22 installed", "npm install", "Installing OpenClaw gateway"});
}

// An animation clock that never moves: every animation stays at its first frame.
class StillAnimationClock final : public QAnimationDriver {
public:
    // Once install() makes this the application's animation driver, animations take their time
    // from here, so a constant 0 keeps each one at its start.
    qint64 elapsed() const override { return 0; }
};

// Checks the four action buttons in a fixed order, so the result compares directly with the lists
// in bodyAndButtonsByStatus_data, which use the same order.
QStringList visibleButtons(QWidget* card) {
    QStringList names;
    for (const char* name : {"startButton", "stopButton", "gatewayButton", "deleteButton"}) {
        if (visibleChild(card, QString::fromLatin1(name)))
            names.append(QString::fromLatin1(name));
    }
    return names;
}

} // namespace

// Builds on TabTest's fixture (f(), fresh(), show(), m_screen); cleanup drops the fixture after
// each test function so the next one starts from nothing.
class TestClawCard final : public TabTest {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { m_f.reset(); }

    void bodyAndButtonsByStatus_data();
    void bodyAndButtonsByStatus();
    void modelChipAndApplyButton_data();
    void modelChipAndApplyButton();
    void applyButtonPushesAndShowsTheResult();
    void badgePulse();
    void badgeByStatus_data();
    void badgeByStatus();
    void provisioningView_data();
    void provisioningView();
    void deployTime_data();
    void deployTime();
    void rawLinesWhenThereAreNoEntries();
    void mountButtonIsAmberOnDarkAmber();
    void specsReadInTheirOwnOrderRightToLeft();
    void screenshots_data();
    void screenshots();
    void windowWidthScreenshots_data();
    void windowWidthScreenshots();

private:
    // The order matters: claws are served before show() so the first load finds them, the poll
    // interval is raised so no second poll refreshes the cards, and the language is set before the
    // screen is built. An empty list passes the last wait at once.
    void start(const QList<ClawSpec>& claws, const QString& language = QStringLiteral("en")) {
        fresh();
        serveClaws(f(), claws);
        progress(f()).setPollInterval(60s);
        if (language != QLatin1String("en"))
            f().setLanguage(language);
        show();
        QTRY_COMPARE(m_screen->cardCount(), int(claws.size()));
        QTRY_VERIFY(claws.isEmpty() || card(claws.first().id));
    }
    ClawCard* card(const QString& id) { return m_screen->cardFor(id); }
    // Blocks until the add-key task finishes, so the AI state holds the key before the next step.
    // applyButtonPushesAndShowsTheResult checks that this key text never reaches the console.
    void addKey(AIProvider provider, const QString& name) {
        TaskWait::waitFor(ai(f()).addApiKey(provider, name, QStringLiteral("sk-test-0123456789abcdef")));
    }
};

// Any status other than running, stopped or configuring, including a word never seen before,
// leaves only the delete button. Configuring shows the provisioning body and no action buttons,
// and only running shows the storage row.
void TestClawCard::bodyAndButtonsByStatus_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("provisioning");
    QTest::addColumn<QStringList>("buttons");
    QTest::addColumn<bool>("storageRow");
    QTest::newRow("running") << "running" << false << QStringList{"stopButton", "gatewayButton", "deleteButton"}
                             << true;
    QTest::newRow("stopped") << "stopped" << false << QStringList{"startButton", "deleteButton"} << false;
    QTest::newRow("error") << "error" << false << QStringList{"deleteButton"} << false;
    QTest::newRow("unknown") << "unknown" << false << QStringList{"deleteButton"} << false;
    QTest::newRow("word never seen") << "hibernating" << false << QStringList{"deleteButton"} << false;
    QTest::newRow("configuring") << "configuring" << true << QStringList{} << false;
}

// Only id and status are set, so the plan label and specs come from ClawSpec's defaults and are
// expected for every status. The specs row is checked only outside provisioning.
void TestClawCard::bodyAndButtonsByStatus() {
    QFETCH(QString, status);
    QFETCH(bool, provisioning);
    QFETCH(QStringList, buttons);
    QFETCH(bool, storageRow);
    ClawSpec claw;
    claw.id = QStringLiteral("a");
    claw.status = status;
    start({claw});
    ClawCard* shown = card("a");
    QCOMPARE(shown->isProvisioning(), provisioning);
    QCOMPARE(visibleButtons(shown), buttons);
    QCOMPARE(visibleChild(shown, QStringLiteral("storageRow")) != nullptr, storageRow);
    // No AI key anywhere: no apply button.
    QVERIFY(!visibleChild(shown, QStringLiteral("applyAiButton")));
    // A configuring card shows the waiting view, its cancel button and the configuring text in
    // place of the action buttons.
    if (provisioning) {
        QVERIFY(visibleChild(shown, QStringLiteral("waitingView")));
        QVERIFY(visibleChild(shown, QStringLiteral("cancelDeployButton")));
        QCOMPARE(shown->findChild<QLabel*>(QStringLiteral("waitingText"))->text(),
                 QStringLiteral("Configuring server..."));
    }
    QCOMPARE(shown->findChild<QLabel*>(QStringLiteral("clawPlan"))->text(), QStringLiteral("CX23"));
    if (!provisioning) {
        QCOMPARE(shown->findChild<SpecsRow*>(QStringLiteral("specsRow"))->texts(),
                 (QStringList{"2 vCPUs", "4GB", "40GB"}));
    }
}

// The apply button follows the key alone: it appears whenever a key exists, whatever the chip
// says. The custom tag shows exactly when a per-claw assignment is made.
void TestClawCard::modelChipAndApplyButton_data() {
    QTest::addColumn<bool>("withKey");
    QTest::addColumn<bool>("activeHasModel");
    QTest::addColumn<bool>("assigned");
    QTest::addColumn<QString>("chipText");
    QTest::addColumn<bool>("applyButton");
    QTest::newRow("no key") << false << true << false << "Tap to select model" << false;
    QTest::newRow("configured") << true << true << false << "Claude Opus 4.6" << true;
    QTest::newRow("assignment, active without model") << true << false << true << "Tap to select model" << true;
    QTest::newRow("assignment, configured") << true << true << true << "GPT-5.4" << true;
}

// Waits for the AI state to load before changing it. The chip is compared with QTRY_COMPARE
// because the card updates asynchronously after each change.
void TestClawCard::modelChipAndApplyButton() {
    QFETCH(bool, withKey);
    QFETCH(bool, activeHasModel);
    QFETCH(bool, assigned);
    QFETCH(QString, chipText);
    QFETCH(bool, applyButton);
    ClawSpec claw;
    claw.id = QStringLiteral("a");
    start({claw});
    QTRY_VERIFY(aiLoaded(f()));
    if (withKey)
        addKey(AIProvider::claude, QStringLiteral("Work"));
    if (!activeHasModel)
        TaskWait::waitFor(ai(f()).setSelectedModel(AIProvider::claude, QString()));
    if (assigned)
        ai(f()).setClawModel(QStringLiteral("a"), AIProvider::openai, QStringLiteral("gpt-5.4"), std::nullopt);
    ClawCard* shown = card("a");
    QTRY_COMPARE(shown->findChild<ElidedLabel*>(QStringLiteral("modelChipText"))->fullText(), chipText);
    QCOMPARE(visibleChild(shown, QStringLiteral("customTag")) != nullptr, assigned);
    QCOMPARE(visibleChild(shown, QStringLiteral("applyAiButton")) != nullptr, applyButton);
}

// The faked PUT first succeeds: a syncing indicator appears while pushing, the snack reports
// success and the apply button stays visible. The same route is then answered with 500, and the
// snack shows the failure text.
void TestClawCard::applyButtonPushesAndShowsTheResult() {
    ClawSpec claw;
    claw.id = QStringLiteral("a");
    start({claw});
    QTRY_VERIFY(aiLoaded(f()));
    addKey(AIProvider::claude, QStringLiteral("Work"));
    f().backend().on("PUT", QStringLiteral("/claws/a/agent-config"), FakeReply{200, "application/json", "{}", 200});
    ClawCard* shown = card("a");
    QTRY_VERIFY(visibleChild(shown, QStringLiteral("applyAiButton")));
    QTest::mouseClick(visibleChild(shown, QStringLiteral("applyAiButton")), Qt::LeftButton);
    QTRY_VERIFY(visibleChild(shown, QStringLiteral("syncingIndicator")));
    QTRY_COMPARE(snackText(f()), QStringLiteral("AI config applied to server! Gateway restarting..."));
    QVERIFY(visibleChild(shown, QStringLiteral("applyAiButton")));
    // A refused push shows its own text.
    f().backend().on("PUT", QStringLiteral("/claws/a/agent-config"), FakeReply::json("{}", 500));
    QTest::mouseClick(visibleChild(shown, QStringLiteral("applyAiButton")), Qt::LeftButton);
    QTRY_COMPARE(snackText(f()), QStringLiteral("Failed to update server configuration"));
    // The key added above must not appear in anything logged during either push.
    QVERIFY2(!f().console().contains(QStringLiteral("sk-test-0123456789abcdef")), "an API key reached the console");
}

// isPulsing says whether the status calls for a pulse, and isAnimating whether the animation
// actually runs, which waits until the badge is exposed.
void TestClawCard::badgePulse() {
    // The pulse runs only where it is seen.
    StatusBadge badge(ClawStatus::running);
    QVERIFY(badge.isPulsing());
    QVERIFY(!badge.isAnimating());
    badge.show();
    QVERIFY(QTest::qWaitForWindowExposed(&badge));
    QTRY_VERIFY(badge.isAnimating());
    QTRY_VERIFY(badge.pulseTime() > 0);
    // Moving between two pulsing statuses restarts the pulse time at 0 and takes the new status's
    // colour.
    badge.setStatus(ClawStatus::configuring);
    QVERIFY(badge.isPulsing());
    QCOMPARE(badge.pulseTime(), 0);
    QCOMPARE(badge.config().color, QColor::fromRgba(0xFFFF9800));
    // Setting the same status again keeps it pulsing.
    badge.setStatus(ClawStatus::configuring);
    QVERIFY(badge.isPulsing());
    // A status without a pulse leaves pulseValue at 0.
    badge.setStatus(ClawStatus::stopped);
    QVERIFY(!badge.isPulsing());
    QCOMPARE(badge.pulseValue(), 0.0);
    badge.setStatus(ClawStatus::error);
    QVERIFY(!badge.isPulsing());
    badge.setStatus(ClawStatus::running);
    QVERIFY(badge.isAnimating());
    // Hiding stops the animation at once, with no wait, and showing starts it again once the badge
    // is exposed.
    badge.hide();
    QVERIFY(!badge.isAnimating());
    badge.show();
    QTRY_VERIFY(badge.isAnimating());
}

// A status word the app does not know is labelled Unknown, takes the same colour as stopped and
// does not pulse.
void TestClawCard::badgeByStatus_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<bool>("pulse");
    QTest::newRow("running") << "running"
                             << "Running" << QColor::fromRgba(0xFF4CAF50) << true;
    QTest::newRow("configuring") << "configuring"
                                 << "Configuring" << QColor::fromRgba(0xFFFF9800) << true;
    QTest::newRow("stopped") << "stopped"
                             << "Stopped" << QColor::fromRgba(0xFF8E8E93) << false;
    QTest::newRow("error") << "error"
                           << "Error" << QColor::fromRgba(0xFFEF5350) << false;
    QTest::newRow("unknown") << "something new"
                             << "Unknown" << QColor::fromRgba(0xFF8E8E93) << false;
}

// What the card's badge says, not only how it looks.
void TestClawCard::badgeByStatus() {
    // The accessible name is expected to equal the label, so a screen reader hears the same word
    // that is drawn.
    QFETCH(QString, status);
    QFETCH(QString, label);
    QFETCH(QColor, color);
    QFETCH(bool, pulse);
    ClawSpec claw;
    claw.id = QStringLiteral("a");
    claw.status = status;
    start({claw});
    QTRY_VERIFY(card("a"));
    StatusBadge* badge = card("a")->statusBadge();
    QCOMPARE(badge->label(), label);
    QCOMPARE(badge->accessibleName(), label);
    QCOMPARE(badge->config().color, color);
    QCOMPARE(badge->isPulsing(), pulse);
}

// The preview holds the last messages: with 7 entries that is m3 to m7, five lines, each with the
// 📝 mark. Percent is clamped to 0..100, so 250 shows as 100 and -40 as 0.
void TestClawCard::provisioningView_data() {
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("percent");
    QTest::addColumn<QStringList>("preview");
    QTest::addColumn<int>("shownPercent");
    QTest::newRow("7 entries") << 7 << 42 << QStringList{"📝 m3", "📝 m4", "📝 m5", "📝 m6", "📝 m7"} << 42;
    QTest::newRow("2 entries") << 2 << 13 << QStringList{"📝 m1", "📝 m2"} << 13;
    QTest::newRow("no entries") << 0 << 0 << QStringList{} << 0;
    // A server's figure beyond either end is shown within them, as the bar is.
    QTest::newRow("over 100") << 2 << 250 << QStringList{"📝 m1", "📝 m2"} << 100;
    QTest::newRow("below 0") << 2 << -40 << QStringList{"📝 m1", "📝 m2"} << 0;
}

// The progress route is registered before the claw list is served and the screen shown, so the
// card's first progress request gets this body.
void TestClawCard::provisioningView() {
    QFETCH(int, entries);
    QFETCH(int, percent);
    QFETCH(QStringList, preview);
    QFETCH(int, shownPercent);
    ClawSpec claw;
    claw.id = QStringLiteral("c1");
    claw.status = QStringLiteral("configuring");
    fresh();
    QStringList messages;
    for (int i = 1; i <= entries; ++i)
        messages.append(QStringLiteral("m%1").arg(i));
    f().backend().on("POST", progressPath("c1"), FakeReply::json(progressBody(percent, 2, false, false, messages)));
    serveClaws(f(), {claw});
    progress(f()).setPollInterval(60s);
    show();
    QTRY_VERIFY(card("c1") && card("c1")->progress());
    ClawCard* shown = card("c1");
    QVERIFY(visibleChild(shown, QStringLiteral("progressSection")));
    // The bar takes a fraction: 42 gives 0.42, and a clamped 250 gives 1.0.
    QCOMPARE(shown->findChild<ProvisionBar*>(QStringLiteral("progressBar"))->value(), shownPercent / 100.0);
    QCOMPARE(shown->findChild<QLabel*>(QStringLiteral("percent"))->text(), QString::number(shownPercent) + "%");
    // Every row passes the same 2 to progressBody, so the current-step label is the same in each.
    QCOMPARE(shown->findChild<QLabel*>(QStringLiteral("currentStep"))->text(), QStringLiteral("Booting server"));
    QVERIFY(visibleChild(shown, QStringLiteral("stepSpinner")));
    QStringList lines;
    // Reads every preview slot and keeps only the visible ones, so a row with two entries yields
    // two lines and leaves the later slots hidden.
    for (int i = 0; i < ClawProvisioningView::previewLines; ++i) {
        auto* line = shown->findChild<ElidedLabel*>(QStringLiteral("logLine%1").arg(i));
        if (line->isVisibleTo(shown))
            lines.append(line->fullText());
    }
    QCOMPARE(lines, preview);
    // The collecting-logs placeholder shows only when there are no entries at all.
    QCOMPARE(visibleChild(shown, QStringLiteral("collectingLogs")) != nullptr, entries == 0);
    // With the step passed as 2, the first bar is expected in the success colour and the second in
    // the primary colour.
    QCOMPARE(shown->findChild<StepBars*>(QStringLiteral("stepBars"))->colors().mid(0, 2),
             (QList<QColor>{AppColors::success(), AppColors::primary()}));
    // No creation time: no deploy-time row.
    QVERIFY(!visibleChild(shown, QStringLiteral("deployTime")));
    // Only the 7-entry row has a view-all button to click; the sheet it opens lists all seven
    // entries, not just the five shown.
    if (entries == 7) {
        QWidget* viewAll = visibleChild(shown, QStringLiteral("viewAllLogs"));
        // Clicked once laid out, as a user could: a click on a button not sized yet misses it.
        QTRY_VERIFY(!viewAll->size().isEmpty());
        QTest::mouseClick(viewAll, Qt::LeftButton);
        QTRY_VERIFY(sheet(f()));
        QCOMPARE(sheet(f())->findChild<QAbstractItemView*>()->model()->rowCount(), 7);
    }
}

// 59 seconds stays in seconds and 60 becomes "1 min 0 sec". A clock 90 seconds behind the creation
// time reads "30 sec", the same text formatDuration gives for -90 in the logic tests.
void TestClawCard::deployTime_data() {
    QTest::addColumn<int>("elapsed");
    QTest::addColumn<QString>("text");
    QTest::newRow("59 s") << 59 << "Deploy time: 59 sec";
    QTest::newRow("60 s") << 60 << "Deploy time: 1 min 0 sec";
    QTest::newRow("clock behind") << -90 << "Deploy time: 30 sec";
}

// createdAt and the created value must name the same instant. The card's clock is replaced by one
// fixed at created plus elapsed, so the text does not depend on real time. The initial log gives
// the card a progress report, which brings up the progress section and its deploy-time row.
void TestClawCard::deployTime() {
    QFETCH(int, elapsed);
    QFETCH(QString, text);
    ClawSpec claw;
    claw.id = QStringLiteral("c1");
    claw.status = QStringLiteral("configuring");
    claw.createdAt = QStringLiteral("2024-05-01T10:00:00Z");
    start({claw});
    const QDateTime created = QDateTime::fromString(QStringLiteral("2024-05-01T10:00:00Z"), Qt::ISODate);
    card("c1")->setClock([created, elapsed] { return created.addSecs(elapsed); });
    progress(f()).setInitialLogs(QStringLiteral("c1"), {LogEntry("t", "step", "Creating")});
    QTRY_VERIFY(card("c1")->progress());
    QCOMPARE(card("c1")->findChild<QLabel*>(QStringLiteral("deployTime"))->text(), text);
}

// With raw text and no entries, the text is split into lines, blank lines are dropped and spaces
// trimmed: "first\n\n  second  " gives "first" and "second", with no mark, and the third slot
// stays hidden.
void TestClawCard::rawLinesWhenThereAreNoEntries() {
    ClawSpec claw;
    claw.id = QStringLiteral("c1");
    claw.status = QStringLiteral("configuring");
    fresh();
    Json data = Json{{"percentComplete", 20}, {"logs", "first\n\n  second  "}, {"currentStepOrder", 2}};
    f().backend().on("POST", progressPath("c1"), FakeReply::json(JsonUtil::dump(Json{{"data", data}}).toUtf8()));
    serveClaws(f(), {claw});
    progress(f()).setPollInterval(60s);
    show();
    QTRY_VERIFY(card("c1") && card("c1")->progress());
    QCOMPARE(card("c1")->findChild<ElidedLabel*>(QStringLiteral("logLine0"))->fullText(), QStringLiteral("first"));
    QCOMPARE(card("c1")->findChild<ElidedLabel*>(QStringLiteral("logLine1"))->fullText(), QStringLiteral("second"));
    QVERIFY(!visibleChild(card("c1"), QStringLiteral("logLine2")));
}

// Looks for the mount button of a card whose status is left at its default.
void TestClawCard::mountButtonIsAmberOnDarkAmber() {
    ClawSpec claw;
    claw.id = QStringLiteral("a");
    start({claw});
    QWidget* mount = visibleChild(card("a"), QStringLiteral("mountButton"));
    QVERIFY(mount);
    // Drawn over black, a spot clear of border, icon and label shows the fill alone.
    QImage image(mount->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    mount->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Over black, a colour drawn at opacity a composites to a times each of its channels. Red and
    // green near 0.2 times darkAmber's, within 2, therefore read as a darkAmber fill at about 0.2
    // opacity. Blue only needs to stay near zero.
    const QColor spot = image.pixelColor(mount->width() / 2, 3);
    const QColor darkAmber = AppColors::darkAmber();
    QVERIFY2(qAbs(spot.red() - darkAmber.red() * 0.2) <= 2 && qAbs(spot.green() - darkAmber.green() * 0.2) <= 2 &&
                 spot.blue() <= 2,
             qPrintable(spot.name()));
}

void TestClawCard::specsReadInTheirOwnOrderRightToLeft() {
    // The text of a one-item row as drawn: right to left only its place beside the icon changes.
    const auto textOf = [](Qt::LayoutDirection direction) {
        SpecsRow row;
        row.setLayoutDirection(direction);
        row.setItems({{QStringLiteral("cpu"), QStringLiteral("2 vCPUs")}});
        row.resize(240, row.sizeHint().height());
        const QImage image = row.grab().toImage();
        const int textWidth = row.fontMetrics().horizontalAdvance(QStringLiteral("2 vCPUs"));
        // The icon is taken as 14 px wide with a 6 px gap, and the block is centred in the 240 px
        // row. With a text width of 50, start is (240 - 20 - 50) / 2 = 85. Left to right, the text
        // begins after the icon at 105; right to left, it begins at 85, with the icon to its
        // right.
        const int iconAndGap = 14 + 6;
        const int start = (row.width() - iconAndGap - textWidth) / 2;
        return image.copy(direction == Qt::RightToLeft ? start : start + iconAndGap, 0, textWidth, image.height());
    };
    // Equal pixel crops mean the glyphs keep their order rather than being mirrored or rearranged.
    QCOMPARE(textOf(Qt::RightToLeft), textOf(Qt::LeftToRight));
}

// Four languages, including Arabic, which lays the screen out right to left.
void TestClawCard::screenshots_data() {
    QTest::addColumn<QString>("language");
    for (const char* tag : {"en", "de", "ja", "ar"})
        QTest::newRow(tag) << QString::fromLatin1(tag);
}

// Takes a series of screenshots: the three cards, the log sheet, the gateway sheet, the model
// picker, the key picker, the delete dialog and the empty list. Each sheet is dismissed and waited
// gone before the next click, so sheet(f()) always finds the new one.
void TestClawCard::screenshots() {
    QFETCH(QString, language);
    fresh();
    f().backend().on("POST", progressPath("c"), FakeReply::json(freshDeployProgress()));
    serveClaws(f(), {freshDeploy(), researchAssistant(), nightShift()});
    progress(f()).setPollInterval(60s);
    f().setLanguage(language);
    show(QSize(900, 1400));
    QTRY_VERIFY(aiLoaded(f()));
    addKey(AIProvider::claude, QStringLiteral("Work"));
    QTRY_VERIFY(card("c") && card("c")->progress());
    QVERIFY(f().screenshot(QStringLiteral("three-instances")));

    QWidget* viewAll = visibleChild(card("c"), QStringLiteral("viewAllLogs"));
    QTRY_VERIFY(!viewAll->size().isEmpty());
    QTest::mouseClick(viewAll, Qt::LeftButton);
    QTRY_VERIFY(sheet(f()));
    QVERIFY(f().screenshot(QStringLiteral("tab-log-sheet")));
    sheet(f())->dismiss();
    QTRY_VERIFY(!sheet(f()));

    QTest::mouseClick(visibleChild(card("a"), QStringLiteral("gatewayButton")), Qt::LeftButton);
    QTRY_VERIFY(sheet(f()));
    QVERIFY(f().screenshot(QStringLiteral("tab-gateway-sheet")));
    sheet(f())->dismiss();
    QTRY_VERIFY(!sheet(f()));

    QTest::mouseClick(visibleChild(card("a"), QStringLiteral("modelChip")), Qt::LeftButton);
    QTRY_VERIFY(sheet(f()));
    QVERIFY(f().screenshot(QStringLiteral("picker-models")));
    sheet(f())->dismiss();
    QTRY_VERIFY(!sheet(f()));

    // A second key for the same provider makes choosing a model go on to the key view, as
    // pickerTwoKeysMarksTheDefault in the logic tests shows.
    addKey(AIProvider::claude, QStringLiteral("Personal"));
    QTest::mouseClick(visibleChild(card("a"), QStringLiteral("modelChip")), Qt::LeftButton);
    QTRY_VERIFY(sheet(f()));
    QTest::mouseClick(sheet(f())->findChild<QWidget*>(QStringLiteral("modelRow_claude_claude-opus-4.6")),
                      Qt::LeftButton);
    QTRY_VERIFY(sheet(f())->findChild<QWidget*>(QStringLiteral("keyView")));
    QVERIFY(f().screenshot(QStringLiteral("picker-keys")));
    sheet(f())->dismiss();
    QTRY_VERIFY(!sheet(f()));

    QTest::mouseClick(visibleChild(card("b"), QStringLiteral("deleteButton")), Qt::LeftButton);
    QTRY_VERIFY(dialog(f()));
    QVERIFY(f().screenshot(QStringLiteral("tab-delete-dialog")));
    QTest::mouseClick(dialog(f())->findChild<QPushButton*>(QStringLiteral("cancelDelete")), Qt::LeftButton);
    QTRY_VERIFY(!dialog(f()));

    // Serves an empty list and reloads it explicitly; detached starts the load without awaiting
    // it, and the waits cover its completion.
    serveClaws(f(), {});
    detached(clawList(f()).loadClaws());
    QTRY_COMPARE(m_screen->cardCount(), 0);
    QTRY_VERIFY(f().find(QStringLiteral("emptyState")));
    QVERIFY(f().screenshot(QStringLiteral("tab-empty")));
}

// Uses the same language rows as screenshots.
void TestClawCard::windowWidthScreenshots_data() {
    screenshots_data();
}

// The tab as wide as the screen fixture's window, where the cards fill the width: the list with
// one instance running, then a deployment followed on its card.
void TestClawCard::windowWidthScreenshots() {
    QFETCH(QString, language);
    // An error card joins the running and stopped ones, so the list shows three different
    // statuses.
    ClawSpec failed;
    failed.id = QStringLiteral("d");
    failed.status = QStringLiteral("error");
    failed.provider = QStringLiteral("digitalocean");
    failed.name = QStringLiteral("Staging");
    fresh();
    serveClaws(f(), {researchAssistant(), nightShift(), failed});
    f().setLanguage(language);
    // Tall enough for the three cards and the floating button below them.
    show(QSize(ScreenFixture::windowSize.width(), 1150));
    QTRY_VERIFY(aiLoaded(f()));
    addKey(AIProvider::claude, QStringLiteral("Work"));
    QTRY_COMPARE(m_screen->cardCount(), 3);
    QVERIFY(f().screenshot(QStringLiteral("instances")));

    // The pulsing status dot keeps its first frame, so each run renders the same picture.
    StillAnimationClock clock;
    // Installed before the second fixture is built, so the badge created afterwards animates on
    // this clock.
    clock.install();
    // fresh() builds a new fixture, so the language and the key are set again for it.
    fresh();
    f().backend().on("POST", progressPath("c"), FakeReply::json(freshDeployProgress()));
    serveClaws(f(), {freshDeploy(), nightShift()});
    progress(f()).setPollInterval(60s);
    f().setLanguage(language);
    // The second window is shorter because only two cards are served.
    show(QSize(ScreenFixture::windowSize.width(), 940));
    QTRY_VERIFY(aiLoaded(f()));
    addKey(AIProvider::claude, QStringLiteral("Work"));
    QTRY_VERIFY(card("c") && card("c")->progress());
    QVERIFY(f().screenshot(QStringLiteral("provisioning")));
}

QTEST_MAIN(TestClawCard)
#include "tst_claw_card.moc"
