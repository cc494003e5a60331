/*
 * Exercises the deploy screen's Deploy action end to end through a DeployHarness, which runs
 * Firebase on the emulator and a fake backend that records every request and answers with queued
 * or fixed replies. Each test queues its replies, shows the screen, presses Deploy and waits for
 * the run to finish or for the screen to go. It then checks the widgets, the recorded requests,
 * the captured console, the progress notifier, the preferences file and the page stack.
 * Data-driven cases pair a *_data function that adds QTest rows with a test that reads them via
 * QFETCH. Helpers in the anonymous namespace plant secret markers in replies, read JSON members as
 * text and filter console lines.
 */
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>

#include "core/ui/app_dialog.h"
#include "core/ui/snack_bar.h"
#include "deploy_fixture.h"
#include "screens/claws/deploy_reply.h"

using namespace DeployTest;

// Lets FakeReply serve as a QTest column type; hostileReplies_data adds a FakeReply column and
// hostileReplies reads it with QFETCH.
Q_DECLARE_METATYPE(FakeReply)

namespace {

// The tests search the console, the preferences file and the screen texts for these markers, so
// finding either one anywhere proves a secret leaked.
const QString rootPasswordMarker = QStringLiteral("rootpw-MARKER-5d1e");
const QString credentialMarker = QStringLiteral("hz-CREDENTIAL-MARKER-77a1");

QByteArray withRootPassword(const QByteArray& data) {
    // Every reply of these tests carries a root password that must go nowhere.
    QByteArray body = data;
    // The needle `"data":{` is 8 characters long, so the insert point lands just after the data
    // object's opening brace; with no data object it is index 1, just after the top-level brace.
    const qsizetype inData = body.indexOf("\"data\":{");
    // Example: in {"success":true,"data":{"id":42}} the needle starts at 16, so the field goes in
    // at 24, right before "id". In {"success":false} it goes in at 1, before "success".
    const qsizetype at = inData >= 0 ? inData + 8 : 1;
    // The trailing comma assumes another member follows the insert point, which holds for every
    // reply these tests wrap.
    body.insert(at, "\"rootPassword\":\"" + rootPasswordMarker.toUtf8() + "\",");
    return body;
}

// A member in its text form; "<absent>" when missing.
QString textAt(const Json& object, const char* key) {
    // "<absent>" keeps a missing member apart from one whose text is empty. Non-string members
    // come back in DeployReply::textOf's text form, for example an array as ["openclaw"].
    return object.contains(key) ? DeployReply::textOf(object.at(key)) : QStringLiteral("<absent>");
}

QStringList keysOf(const Json& object) {
    QStringList keys;
    // Keys come out in the order the object iterates them, and the key-order comparisons elsewhere
    // rely on that order.
    for (auto it = object.begin(); it != object.end(); ++it)
        keys << JsonUtil::qstr(it.key());
    return keys;
}

// The lines this action prints, and those of the client's deploy call, in order; the poll's and the
// list's own lines interleave with them at the event loop's pace.
QStringList actionLines(const ConsoleCapture& console) {
    QStringList lines;
    for (const QString& line : console.lines()) {
        // The "DEBUG: " prefix with its colon leaves out lines such as "DEBUG loadClaws:" and
        // "DEBUG startTracking:", which come from the list and the poll. Their timing depends on
        // the event loop, so including them would make the exact comparison in consoleOfAWholeRun
        // flaky.
        if (line.startsWith(QStringLiteral("DEBUG: ")) || line.startsWith(QStringLiteral("🚀")))
            lines << line;
    }
    return lines;
}

QString errorShown(const DeployHarness& h) {
    // An empty string when the error box is hidden, so comparing it with an expected message fails
    // whenever no box is shown, even if stale text remains in the label.
    return h.shown(QStringLiteral("errorBox")) ? h.text(QStringLiteral("errorText")) : QString();
}

// Firebase on the emulator and a backend that refuses the deploy: the request is what is looked at.
void startRefusingDeploys(DeployHarness& h) {
    h.startFirebase();
    // A single queued refusal makes the run end quickly with an error, while the request body
    // stays recorded for inspection.
    h.backend().enqueue("POST", QStringLiteral("/claws"), FakeReply::json(R"({"success":false})"));
}

// Presses Deploy, waits for the run's end and gives the body of the one deploy request it sent;
// nothing when it sent none or more than one.
std::optional<Json> deployAndTakeTheRequest(DeployHarness& h) {
    h.mouseClick(QStringLiteral("deployButton"));
    // The condition also holds once the screen is destroyed, because the QPointer turns null. A
    // timeout after 20 seconds yields nullopt, and so does anything other than exactly one POST to
    // /claws.
    if (!QTest::qWaitFor([&h] { return !h.screen || !h.screen->state().isDeploying; }, 20000))
        return std::nullopt;
    const QList<RecordedRequest> posts = h.backend().requestsTo("POST", QStringLiteral("/claws"));
    if (posts.size() != 1)
        return std::nullopt;
    return JsonUtil::parse(posts.first().body);
}

} // namespace

class TestDeployAction final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Applies the application theme once, before any test builds its harness.
    void initTestCase() { AppTheme::apply(*qApp); }

    void blankNameSendsNothing();
    void successStartsTheInstance_data();
    void successStartsTheInstance();
    void repliesThatAreNoSuccess_data();
    void repliesThatAreNoSuccess();
    void missingProviderTokenAsksForIt_data();
    void missingProviderTokenAsksForIt();
    void priceAndCredentialsOfTheChosenProvider_data();
    void priceAndCredentialsOfTheChosenProvider();
    void leavingWhileTheRequestRunsStillStartsTheInstance();
    void leavingBeforeTheRequestStillDeploys();
    void aChoiceChangedWhileSigningInIsSent();
    void aPlanTappedWhileTheCredentialsLoadIsNotSent();
    void theOnlyAppTypeTappedIsStillSent();
    void aRemoteDeletedBeforeDeployingIsNotSent();
    void noUserAfterSignIn();
    void noTokenAfterTheRetry();
    void consoleOfAWholeRun();
    void hostileReplies_data();
    void hostileReplies();
    void screenshotsWhileDeploying_data();
    void screenshotsWhileDeploying();
};

// A name of only whitespace must stop the action before it signs in: no request is sent, no
// ensureSignedIn line is logged, and the button returns to its idle text and enabled state.
void TestDeployAction::blankNameSendsNothing() {
    DeployHarness h;
    h.startFirebase();
    h.show();
    QLineEdit* name = h.nameField();
    name->setText(QStringLiteral("   \t "));
    h.mouseClick(QStringLiteral("deployButton"));

    QCOMPARE(errorShown(h), QStringLiteral("Please enter a name for your OpenClaw"));
    QCOMPARE(h.find<QPushButton>(QStringLiteral("deployButton"))->text(), QStringLiteral("🚀 Deploy"));
    QVERIFY(h.find<QPushButton>(QStringLiteral("deployButton"))->isEnabled());
    QVERIFY(!h.shown(QStringLiteral("statusBox")));
    QVERIFY(!h.screen->state().isDeploying);
    QVERIFY(h.backend().requestsTo("POST", QStringLiteral("/claws")).isEmpty());
    QVERIFY(!h.console().contains(QStringLiteral("ensureSignedIn")));
}

// Each row gives the reply body, the claw id the screen should pull from it, and the log messages
// it should seed and upload for that claw.
void TestDeployAction::successStartsTheInstance_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("clawId");
    QTest::addColumn<QStringList>("messages");
    const QString created = QStringLiteral("Server Created Successfully!");
    // The numeric id 42 must become the text "42" in the endpoint paths. With no tokenSource the
    // second message names the official token.
    QTest::newRow("numeric id only") << QByteArray(R"({"success":true,"data":{"id":42}})") << "42"
                                     << QStringList{created, QStringLiteral("🏢 Using: Official Token")};
    // A "cloud" tokenSource changes the second message, and the ip and url members each add one
    // more message, in that order.
    QTest::newRow("cloud token with ip and url")
        << QByteArray(R"({"success":true,"data":{"id":"c-9","tokenSource":"cloud","ip":"203.0.113.9",)"
                      R"("url":"https://c-9.example"}})")
        << "c-9"
        << QStringList{created, QStringLiteral("\u2601\uFE0F Using: Cloud Token"), QStringLiteral("IP: 203.0.113.9"),
                       QStringLiteral("URL: https://c-9.example")};
}

void TestDeployAction::successStartsTheInstance() {
    QFETCH(QByteArray, reply);
    QFETCH(QString, clawId);
    QFETCH(QStringList, messages);
    DeployHarness h;
    h.startFirebase();
    h.backend().enqueue("POST", QStringLiteral("/claws"), FakeReply::json(withRootPassword(reply)));
    // on() answers every matching request, unlike enqueue, so this fixed reply serves any number
    // of log uploads and progress polls.
    h.backend().on("POST", QStringLiteral("/claws/%1/provision-logs").arg(clawId), FakeReply::json("{}"));
    h.backend().on("POST", QStringLiteral("/claws/%1/provision-progress").arg(clawId),
                   FakeReply::json(R"({"data":{"currentStep":"server_booting","currentStepOrder":2}})"));
    h.loadClaws();
    // Counts the list loads made before Deploy, so the strict greater-than check further down
    // proves the action itself reloaded the list.
    const int listLoads = int(h.backend().requestsTo("GET", QStringLiteral("/claws")).size());
    h.show();
    // A QPointer goes null when the screen is destroyed, which lets the test wait for the screen
    // to be deleted after it is popped.
    QPointer<TestDeployScreen> screen = h.screen;
    QSignalSpy popped(h.stack(), &PageStack::pagePopped);

    h.mouseClick(QStringLiteral("deployButton"));
    // Right after the click, the button must show the busy text and be disabled, before any reply
    // has been read.
    QCOMPARE(h.find<QPushButton>(QStringLiteral("deployButton"))->text(), QStringLiteral("Deploying..."));
    QVERIFY(!h.find<QPushButton>(QStringLiteral("deployButton"))->isEnabled());
    QVERIFY(h.shown(QStringLiteral("statusBox")));
    // The pop signal comes first; the QTRY on the guarded pointer then waits for the deferred
    // deletion of the screen.
    QTRY_COMPARE(popped.size(), 1);
    QTRY_VERIFY(!screen);
    QCOMPARE(h.stack()->top(), h.clawsTab);
    SnackBar* snack = SnackBar::current(h.stack());
    QVERIFY(snack);
    QCOMPARE(snack->text(), QStringLiteral("Deployment started! Check progress in the list."));
    QCOMPARE(snack->icon(), QStringLiteral("check-circle"));

    // The request: the form's values, keys in wire order, no credentials stored so none sent.
    const QList<RecordedRequest> posts = h.backend().requestsTo("POST", QStringLiteral("/claws"));
    QCOMPARE(posts.size(), 1);
    // The action must attach the signed-in user's ID token as a bearer header.
    QVERIFY(posts.first().header("Authorization").startsWith("Bearer "));
    const Json body = *JsonUtil::parse(posts.first().body);
    QCOMPARE(keysOf(body),
             (QStringList{"name", "provider", "planId", "location", "priceMonthly", "appTypes", "deploymentMethod"}));
    QCOMPARE(textAt(body, "name"), QStringLiteral("My OpenClaw"));
    QCOMPARE(textAt(body, "provider"), QStringLiteral("linode"));
    QCOMPARE(textAt(body, "planId"), QStringLiteral("g6-standard-2"));
    QCOMPARE(textAt(body, "location"), QStringLiteral("us-east"));
    // The price has to be sent as a floating-point number, so a plan priced at 24 goes out as 24.0
    // and not as the integer 24.
    QVERIFY(body["priceMonthly"].is_number_float());
    QCOMPARE(body["priceMonthly"].get<double>(), 24.0);
    QCOMPARE(textAt(body, "appTypes"), QStringLiteral(R"(["openclaw"])"));
    QCOMPARE(textAt(body, "deploymentMethod"), QStringLiteral("npm"));

    // Seeded, tracked, uploaded, reloaded.
    MultiProvisionProgressNotifier& progress = h.scope().read(multiProvisionProgressProvider);
    QVERIFY(progress.isTracking(clawId));
    // The upload is asynchronous, so the test polls until exactly one arrives at the claw's
    // provision-logs endpoint.
    QTRY_COMPARE(h.backend().requestsTo("POST", QStringLiteral("/claws/%1/provision-logs").arg(clawId)).size(), 1);
    const Json upload = *JsonUtil::parse(
        h.backend().requestsTo("POST", QStringLiteral("/claws/%1/provision-logs").arg(clawId)).first().body);
    QCOMPARE(keysOf(upload), QStringList{"logEntries"});
    QStringList uploaded;
    const Json& first = upload["logEntries"].front();
    for (const Json& entry : upload["logEntries"]) {
        QCOMPARE(keysOf(entry), (QStringList{"timestamp", "level", "message"}));
        // Every uploaded entry must carry the same timestamp as the first, so a single instant
        // stamps the whole seed.
        QCOMPARE(textAt(entry, "timestamp"), textAt(first, "timestamp"));
        uploaded << JsonUtil::qstr(entry["message"].get<std::string>());
    }
    QCOMPARE(uploaded, messages);
    const QString timestamp = JsonUtil::qstr(first["timestamp"].get<std::string>());
    QVERIFY2(QDateTime::fromString(timestamp, Qt::ISODateWithMs).isValid(), qPrintable(timestamp));
    // The timestamp must parse as ISO 8601 with milliseconds and end with no 'Z' and no '+'
    // offset, which is a local time written with no zone.
    QVERIFY2(!timestamp.endsWith(u'Z') && !timestamp.contains(u'+'), qPrintable(timestamp));
    QCOMPARE(JsonUtil::qstr(first["level"].get<std::string>()), QStringLiteral("success"));
    // The notifier's state fills in asynchronously, so the test waits for the claw to appear
    // before it reads the seeded entries.
    QTRY_VERIFY(progress.state().contains(clawId));
    QStringList tracked;
    const ProvisionProgress seeded = progress.state().value(clawId);
    for (const LogEntry& entry : seeded.logEntries())
        tracked << entry.message();
    QCOMPARE(tracked, messages);
    QVERIFY(h.backend().requestsTo("GET", QStringLiteral("/claws")).size() > listLoads);

    // The root password planted in the reply must not reach the console, the stored preferences or
    // the uploaded log.
    QVERIFY(!h.console().contains(rootPasswordMarker));
    QVERIFY(!h.preferencesFile().contains(rootPasswordMarker.toUtf8()));
    QVERIFY(upload.dump().find(rootPasswordMarker.toStdString()) == std::string::npos);
}

// Each row gives the HTTP status, the reply body and the exact error text the screen must show.
void TestDeployAction::repliesThatAreNoSuccess_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("error");
    // "success" must be the JSON boolean true; the string "true" counts as failure, and with no
    // message the generic text is used.
    QTest::newRow("success as text") << 200 << QByteArray(R"({"success":"true","data":{"id":1}})")
                                     << "Failed to deploy: Failed to deploy";
    QTest::newRow("success false with a message")
        << 200 << QByteArray(R"({"success":false,"message":"Quota exceeded in us-east"})")
        << "Failed to deploy: Quota exceeded in us-east";
    QTest::newRow("success without an id") << 200 << QByteArray(R"({"success":true,"data":{"ip":"1.2.3.4"}})")
                                           << "Deployment succeeded but no claw ID returned";
    QTest::newRow("success without data")
        << 200 << QByteArray(R"({"success":true})") << "Deployment succeeded but no claw ID returned";
    // A 401 gets its own wording, with the server's message in parentheses.
    QTest::newRow("HTTP 401 with a message")
        << 401 << QByteArray(R"({"message":"Token expired"})")
        << "Authentication failed (Token expired). Please restart the app and try again.";
    QTest::newRow("HTTP 500 with a message")
        << 500 << QByteArray(R"({"message":"Linode is down"})") << "Linode is down";
    // A message that is not a string is shown in its JSON text form.
    QTest::newRow("HTTP 400, message not text") << 400 << QByteArray(R"({"message":{"code":7}})") << R"({"code":7})";
}

void TestDeployAction::repliesThatAreNoSuccess() {
    QFETCH(int, status);
    QFETCH(QByteArray, reply);
    QFETCH(QString, error);
    DeployHarness h;
    h.startFirebase();
    // The reply is wrapped with the root password marker so that failed runs are checked for leaks
    // too.
    h.backend().enqueue("POST", QStringLiteral("/claws"), FakeReply::json(withRootPassword(reply), status));
    h.show();

    h.mouseClick(QStringLiteral("deployButton"));
    QTRY_VERIFY(!h.screen->state().isDeploying);
    QCOMPARE(errorShown(h), error);
    QCOMPARE(h.find<QPushButton>(QStringLiteral("deployButton"))->text(), QStringLiteral("🚀 Deploy"));
    QVERIFY(h.find<QPushButton>(QStringLiteral("deployButton"))->isEnabled());
    QVERIFY(!h.shown(QStringLiteral("statusBox")));
    // After a failure the deploy screen stays on top, and the progress notifier tracks nothing.
    QCOMPARE(h.stack()->top(), h.screen.data());
    QVERIFY(h.scope().read(multiProvisionProgressProvider).state().isEmpty());
    QVERIFY(!h.console().contains(rootPasswordMarker));
}

// The five rows cover every way to close the token dialog: each button, Escape, Return, and a
// click on the dialog itself.
void TestDeployAction::missingProviderTokenAsksForIt_data() {
    QTest::addColumn<QString>("answer");
    QTest::newRow("cancel") << QStringLiteral("tokenDialogCancel");
    QTest::newRow("go to settings") << QStringLiteral("tokenDialogSettings");
    QTest::newRow("click beside it") << QString();
    QTest::newRow("Escape") << QStringLiteral("key:Escape");
    QTest::newRow("Return, the default button") << QStringLiteral("key:Return");
}

void TestDeployAction::missingProviderTokenAsksForIt() {
    QFETCH(QString, answer);
    DeployHarness h;
    h.startFirebase();
    // A 400 whose message starts with the no-token phrase for the chosen provider must open a
    // dialog instead of showing the error box.
    h.backend().enqueue("POST", QStringLiteral("/claws"),
                        FakeReply::json(R"({"message":"No API token configured for hetzner. Add one first."})", 400));
    h.show();
    h.click(QStringLiteral("provider_hetzner"));

    h.mouseClick(QStringLiteral("deployButton"));
    AppDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = h.f().find<AppDialog>(QStringLiteral("appDialog"))));
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("API Token Required"));
    // The dialog rewrites the server's message and keeps only the provider's name from it.
    QCOMPARE(
        dialog->findChild<QLabel*>(QStringLiteral("dialogText"))->text(),
        QStringLiteral("No API token configured for hetzner. You need to configure your provider token to deploy."));
    // The run waits for the dialog.
    QVERIFY(h.screen->state().isDeploying);

    QPointer<AppDialog> open(dialog);
    if (answer.isEmpty())
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(4, 4));
    else if (answer == u"key:Escape")
        QTest::keyClick(dialog, Qt::Key_Escape);
    else if (answer == u"key:Return")
        QTest::keyClick(dialog, Qt::Key_Return);
    else
        QTest::mouseClick(dialog->findChild<QPushButton*>(answer), Qt::LeftButton);
    QTRY_VERIFY(!open);
    // Whatever the answer, once the dialog closes the run ends with no error box and no error
    // message in the state.
    QTRY_VERIFY(!h.screen->state().isDeploying);
    QVERIFY(!h.shown(QStringLiteral("errorBox")));
    QVERIFY(!h.screen->state().errorMessage);
    QCOMPARE(h.find<QPushButton>(QStringLiteral("deployButton"))->text(), QStringLiteral("🚀 Deploy"));
    // The deploy screen stays beneath whatever opens.
    QVERIFY(h.stack()->indexOf(h.screen) >= 0);
}

// Each row gives the provider to pick, the price and deployment method the request must carry, the
// secure-store keys to fill, and the variable names that must then appear under providerToken.
void TestDeployAction::priceAndCredentialsOfTheChosenProvider_data() {
    QTest::addColumn<QString>("provider");
    QTest::addColumn<double>("price");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("sentVariables");
    QTest::newRow("exedev, no credentials") << "exedev" << 0.8 << "docker" << QStringList{} << QStringList{};
    QTest::newRow("hetzner with its token")
        << "hetzner" << 2.99 << "npm" << QStringList{"config_hetzner_token"} << QStringList{"HETZNER_API_TOKEN"};
    QTest::newRow("flyio with token and slug")
        << "flyio" << 30.0 << "docker" << QStringList{"config_flyio_token", "config_flyio_org_slug"}
        << QStringList{"FLY_API_TOKEN", "FLY_ORG_SLUG"};
    // The last row stores a credential for another provider only, to prove that just the chosen
    // provider's credentials are sent.
    QTest::newRow("another provider's credentials only")
        << "vultr" << 20.0 << "npm" << QStringList{"config_hetzner_token"} << QStringList{};
}

void TestDeployAction::priceAndCredentialsOfTheChosenProvider() {
    QFETCH(QString, provider);
    QFETCH(double, price);
    QFETCH(QString, method);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, sentVariables);
    DeployHarness h;
    h.startFirebase();
    h.backend().enqueue("POST", QStringLiteral("/claws"), FakeReply::json(R"({"success":false,"message":"stop"})"));
    h.show();
    h.click(QStringLiteral("provider_") + provider);
    // Saved on the credentials tab after the store first loaded: the deploy loads them again.
    QTRY_VERIFY(!h.scope().read(providerConfigProvider).state().isLoading);
    for (const QString& entry : entries)
        h.secure().setValue(entry, credentialMarker + entry);

    h.mouseClick(QStringLiteral("deployButton"));
    QTRY_VERIFY(!h.screen->state().isDeploying);
    const QList<RecordedRequest> posts = h.backend().requestsTo("POST", QStringLiteral("/claws"));
    QCOMPARE(posts.size(), 1);
    const Json body = *JsonUtil::parse(posts.first().body);
    QCOMPARE(body["priceMonthly"].get<double>(), price);
    QCOMPARE(JsonUtil::qstr(body["provider"].get<std::string>()), provider);
    QCOMPARE(JsonUtil::qstr(body["deploymentMethod"].get<std::string>()), method);
    QCOMPARE(body.contains("providerToken"), !sentVariables.isEmpty());
    QStringList expectedKeys{"name", "provider", "planId", "location", "priceMonthly", "appTypes", "deploymentMethod"};
    if (!sentVariables.isEmpty()) {
        expectedKeys << "providerToken";
        QCOMPARE(keysOf(body["providerToken"]), sentVariables);
        // The console may name the variables, joined by ", " inside brackets, but never their
        // values; with none it prints null.
        QCOMPARE(h.console().countStartingWith(QStringLiteral("DEBUG: userTokens for ") + provider +
                                               QStringLiteral(": [") + sentVariables.join(QStringLiteral(", ")) + u']'),
                 1);
    } else {
        QCOMPARE(h.console().countStartingWith(QStringLiteral("DEBUG: userTokens for ") + provider +
                                               QStringLiteral(": null")),
                 1);
    }
    QCOMPARE(keysOf(body), expectedKeys);
    QVERIFY2(!h.console().contains(credentialMarker), "a credential value reached the console");
}

void TestDeployAction::leavingWhileTheRequestRunsStillStartsTheInstance() {
    DeployHarness h;
    h.startFirebase();
    h.backend().enqueue(
        "POST", QStringLiteral("/claws"),
        FakeReply::json(withRootPassword(R"({"success":true,"data":{"id":"late-1","tokenSource":"user"}})")));
    h.backend().on("POST", QStringLiteral("/claws/late-1/provision-logs"), FakeReply::json("{}"));
    h.backend().on("POST", QStringLiteral("/claws/late-1/provision-progress"), FakeReply::json(R"({"data":{}})"));
    h.show();
    // The user leaves once the request has reached the backend, before its reply is read.
    QPointer<QAbstractButton> back = h.find<QAbstractButton>(QStringLiteral("backButton"));
    // The connection is made when the fake backend receives the POST. Passing the button as the
    // context object drops the connection if the button is destroyed.
    connect(&h.backend(), &FakeBackend::requestReceived, back, [back](const RecordedRequest& request) {
        if (request.method == "POST" && request.path == u"/claws")
            back->click();
    });

    h.mouseClick(QStringLiteral("deployButton"));
    // Going back destroys the screen while the deploy call is still waiting for its reply.
    QTRY_VERIFY(!h.screen);

    // With the screen gone, the action must still track, seed, upload and reload, and only skip
    // the snackbar and the pop.
    QTRY_VERIFY(h.console().contains(QStringLiteral("DEBUG: NOT mounted, skipping navigation")));
    MultiProvisionProgressNotifier& progress = h.scope().read(multiProvisionProgressProvider);
    QVERIFY(progress.isTracking(QStringLiteral("late-1")));
    QVERIFY(progress.state().contains(QStringLiteral("late-1")));
    QTRY_COMPARE(h.backend().requestsTo("POST", QStringLiteral("/claws/late-1/provision-logs")).size(), 1);
    QVERIFY(h.console().contains(QStringLiteral("DEBUG: mounted=false, about to navigate...")));
    QVERIFY(h.console().contains(QStringLiteral("DEBUG loadClaws: Fetching claws...")));
    QVERIFY(!SnackBar::current(h.stack()));
    QCOMPARE(h.stack()->top(), h.clawsTab);
}

// Covers leaving before the request is even sent: the run keeps going after the screen is gone,
// and the name it sends is trimmed.
void TestDeployAction::leavingBeforeTheRequestStillDeploys() {
    DeployHarness h;
    h.startFirebase();
    h.backend().enqueue("POST", QStringLiteral("/claws"), FakeReply::json(R"({"success":true,"data":{"id":"e-1"}})"));
    h.backend().on("POST", QStringLiteral("/claws/e-1/provision-logs"), FakeReply::json("{}"));
    h.show();
    h.click(QStringLiteral("provider_render"));
    h.nameField()->setText(QStringLiteral("  Early bird  "));

    // Nobody signed in: the run waits for the anonymous sign-in while the user leaves.
    h.mouseClick(QStringLiteral("deployButton"));
    // Pressed right after Deploy, while the anonymous sign-in is still pending.
    h.click(QStringLiteral("backButton"));
    QTRY_VERIFY(!h.screen);

    QTRY_VERIFY(h.console().contains(QStringLiteral("DEBUG: NOT mounted, skipping navigation")));
    const QList<RecordedRequest> posts = h.backend().requestsTo("POST", QStringLiteral("/claws"));
    QCOMPARE(posts.size(), 1);
    const Json body = *JsonUtil::parse(posts.first().body);
    QCOMPARE(textAt(body, "name"), QStringLiteral("Early bird"));
    QCOMPARE(textAt(body, "provider"), QStringLiteral("render"));
    // Choosing render switches the plan to starter, and the request carries it.
    QCOMPARE(textAt(body, "planId"), QStringLiteral("starter"));
    QVERIFY(h.scope().read(multiProvisionProgressProvider).isTracking(QStringLiteral("e-1")));
}

// Provider and plan changes made while the sign-in is pending reach the request, but the name is
// read once, at the press.
void TestDeployAction::aChoiceChangedWhileSigningInIsSent() {
    DeployHarness h;
    h.startFirebase();
    h.backend().enqueue("POST", QStringLiteral("/claws"), FakeReply::json(R"({"success":false})"));
    h.show();

    h.mouseClick(QStringLiteral("deployButton"));
    // Nobody is signed in yet: the anonymous sign-in is on its way to the emulator.
    QCOMPARE(h.text(QStringLiteral("statusText")), QStringLiteral("Signing in..."));
    h.click(QStringLiteral("provider_digitalocean"));
    h.click(QStringLiteral("plan_c-2"));
    h.nameField()->setText(QStringLiteral("Changed later"));
    QTRY_VERIFY(!h.screen->state().isDeploying);

    const QList<RecordedRequest> posts = h.backend().requestsTo("POST", QStringLiteral("/claws"));
    QCOMPARE(posts.size(), 1);
    const Json body = *JsonUtil::parse(posts.first().body);
    QCOMPARE(textAt(body, "provider"), QStringLiteral("digitalocean"));
    QCOMPARE(textAt(body, "planId"), QStringLiteral("c-2"));
    // The location and the price follow the newly chosen provider and plan, not the defaults that
    // were shown at the press.
    QCOMPARE(textAt(body, "location"), QStringLiteral("nyc1"));
    QCOMPARE(body["priceMonthly"].get<double>(), 42.0);
    // The name was taken when the button was pressed.
    QCOMPARE(textAt(body, "name"), QStringLiteral("My OpenClaw"));
    QVERIFY(h.console().contains(QStringLiteral("DEBUG: userTokens for digitalocean: null")));
}

void TestDeployAction::aPlanTappedWhileTheCredentialsLoadIsNotSent() {
    DeployHarness h;
    startRefusingDeploys(h);
    h.show();
    QTRY_VERIFY(!h.scope().read(providerConfigProvider).state().isLoading);
    // The run reads the credentials once more before it sends; the user taps another plan then.
    QPointer<TestDeployScreen> screen = h.screen;
    bool tapped = false;
    // Watches the provider config store and, the first time it goes into loading during a run,
    // taps a different plan. The tapped flag makes sure this happens only once.
    h.scope().watch(providerConfigProvider, h.screen, [screen, &tapped](const ProviderConfigState& s) {
        if (!s.isLoading || tapped || !screen || !screen->state().isDeploying)
            return;
        if (auto* plan = screen->findChild<QAbstractButton*>(QStringLiteral("plan_g6-standard-6"))) {
            tapped = true;
            plan->click();
        }
    });
    const std::optional<Json> body = deployAndTakeTheRequest(h);
    QVERIFY(body);
    QVERIFY(tapped);
    // The screen's state shows the tapped plan, yet the request keeps the plan read before the
    // reload, together with that plan's own price.
    QCOMPARE(h.screen->state().selectedPlan, QStringLiteral("g6-standard-6"));
    // One plan, with its own price.
    QCOMPARE(textAt(*body, "planId"), QStringLiteral("g6-standard-2"));
    QCOMPARE(body->at("priceMonthly").get<double>(), 24.0);
}

// Tapping the only app type must not leave the request with an empty appTypes list.
void TestDeployAction::theOnlyAppTypeTappedIsStillSent() {
    DeployHarness h;
    startRefusingDeploys(h);
    h.show();
    h.mouseClick(QStringLiteral("appType_openclaw"));
    const std::optional<Json> body = deployAndTakeTheRequest(h);
    QVERIFY(body);
    QCOMPARE(JsonUtil::dump(body->at("appTypes")), QStringLiteral(R"(["openclaw"])"));
}

void TestDeployAction::aRemoteDeletedBeforeDeployingIsNotSent() {
    DeployHarness h;
    startRefusingDeploys(h);
    CloudStorageRemote remote;
    remote.id = QStringLiteral("r-gone");
    remote.name = QStringLiteral("Backups");
    remote.type = CloudStorageType::s3;
    remote.isEnabled = true;
    remote.createdAt = QDateTime(QDate(2026, 1, 2), QTime(3, 4));
    // Stores one enabled remote in preferences under the key the storage provider reads, so the
    // dropdown has something to offer.
    h.preferences().setString(QStringLiteral("cloud_storage_remotes"), JsonUtil::dump(Json::array({remote.toJson()})));
    h.show();
    auto* dropdown = h.find<QComboBox>(QStringLiteral("storageDropdown"));
    QTRY_VERIFY(h.shown(QStringLiteral("storageDropdown")));
    dropdown->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, because Qt emits that only on user interaction, so
    // it is emitted by hand to reach the screen's handler.
    Q_EMIT dropdown->activated(1);
    QVERIFY(h.screen->state().selectedStorageId);
    // Deleting the remote after it was chosen but before Deploy means the request must leave out
    // storageConfigId and not send a stale id.
    TaskWait::waitFor(h.scope().read(cloudStorageProvider).deleteRemote(QStringLiteral("r-gone")));

    const std::optional<Json> body = deployAndTakeTheRequest(h);
    QVERIFY(body);
    QVERIFY2(!body->contains("storageConfigId"), qPrintable(JsonUtil::dump(*body)));
}

void TestDeployAction::noUserAfterSignIn() {
    DeployHarness h;
    // A closed host makes the anonymous sign-in fail, so no user exists afterwards.
    h.startFirebase(AuthTest::closedHost());
    h.show();

    h.mouseClick(QStringLiteral("deployButton"));
    QTRY_VERIFY(!h.screen->state().isDeploying);
    QCOMPARE(errorShown(h), QStringLiteral("Failed to sign in. Please check your internet connection and try again."));
    QCOMPARE(h.screen->state().deployStatus, QString());
    QVERIFY(h.console().contains(QStringLiteral("DEBUG: ensureSignedIn result: null")));
    QVERIFY(h.console().contains(QStringLiteral("DEBUG: currentUser: null")));
    // The run must stop before it asks for a token or sends anything.
    QVERIFY(!h.console().contains(QStringLiteral("DEBUG: token length")));
    QVERIFY(h.backend().requestsTo("POST", QStringLiteral("/claws")).isEmpty());
}

void TestDeployAction::noTokenAfterTheRetry() {
    DeployHarness h;
    // A session exists but cannot reach the server, so the user is present and yet no token can be
    // fetched.
    h.startWithUnreachableSession();
    QVERIFY(h.auth()->currentUser());
    h.show();

    h.mouseClick(QStringLiteral("deployButton"));
    QTRY_VERIFY(!h.screen->state().isDeploying);
    QCOMPARE(errorShown(h), QStringLiteral("Failed to get auth token. Please try signing out and back in."));
    QCOMPARE(h.screen->state().deployStatus, QString());
    const QStringList lines = actionLines(h.console());
    const qsizetype retry = lines.indexOf(QStringLiteral("DEBUG: token null, re-authenticating..."));
    // The retry line must come after at least one other action line, appear only once, and be
    // followed by nothing except the final zero-length token line.
    QVERIFY2(retry > 0, qPrintable(lines.join(u'\n')));
    QCOMPARE(lines.count(QStringLiteral("DEBUG: token null, re-authenticating...")), 1);
    QCOMPARE(lines.indexOf(QStringLiteral("DEBUG: token length: 0")), lines.size() - 1);
    QVERIFY(h.backend().requestsTo("POST", QStringLiteral("/claws")).isEmpty());
}

void TestDeployAction::consoleOfAWholeRun() {
    DeployHarness h;
    h.startFirebase();
    // Signs in before the screen shows, so the user whose id appears in the expected lines is
    // known in advance.
    const std::optional<AppUser> user = TaskWait::waitFor([&h]() -> QCoro::Task<std::optional<AppUser>> {
        const FirebaseUser signedIn = co_await h.auth()->signInAnonymously();
        co_return AuthService::toAppUser(signedIn);
    }());
    QVERIFY(user);
    // A stored Linode token makes the request carry LINODE_API_TOKEN; the value itself must stay
    // out of the console.
    h.secure().setValue(QStringLiteral("config_linode_token"), credentialMarker);
    const QByteArray reply = withRootPassword(R"({"success":true,"data":{"id":"run-1","tokenSource":"user",)"
                                              R"("ip":"198.51.100.4"}})");
    h.backend().enqueue("POST", QStringLiteral("/claws"), FakeReply::json(reply));
    h.backend().on("POST", QStringLiteral("/claws/run-1/provision-logs"), FakeReply::json("{}"));
    h.show();

    h.mouseClick(QStringLiteral("deployButton"));
    QTRY_VERIFY(h.console().contains(QStringLiteral("DEBUG: Deploy screen popped")));

    const RecordedRequest post = h.backend().requestsTo("POST", QStringLiteral("/claws")).first();
    // Drops the seven-character "Bearer " prefix to get the token, whose length the console must
    // report and whose value must appear nowhere else.
    const QString token = QString::fromUtf8(post.header("Authorization").mid(7));
    QVERIFY(!token.isEmpty());
    const QString who = QStringLiteral("AppUser(id: %1, isAnonymous: true)").arg(user->id());
    const QString sentBody =
        QStringLiteral(R"({"name":"My OpenClaw","provider":"linode","planId":"g6-standard-2","location":"us-east",)"
                       R"("priceMonthly":24.0,"appTypes":["openclaw"],"deploymentMethod":"npm"})");
    // Printed replies leave out every member named like a token, "tokenSource" too.
    const QString printed = QStringLiteral(R"({"id":"run-1","ip":"198.51.100.4"})");
    const QStringList expected{
        QStringLiteral("DEBUG: ensureSignedIn result: ") + who,
        QStringLiteral("DEBUG: currentUser: ") + who,
        QStringLiteral("DEBUG: token length: %1").arg(token.size()),
        QStringLiteral("DEBUG: userTokens for linode: [LINODE_API_TOKEN]"),
        QStringLiteral("🚀 deployTestClaw: POST ") + h.backend().baseUrl() + QStringLiteral("/claws"),
        QStringLiteral("🚀 Request data: ") + sentBody,
        QStringLiteral("🚀 Response: {\"success\":true,\"data\":") + printed + u'}',
        QStringLiteral("DEBUG: deployTestClaw result: {\"success\":true,\"data\":") + printed + u'}',
        QStringLiteral("DEBUG: data: ") + printed,
        QStringLiteral("DEBUG: extracted clawId: run-1"),
        QStringLiteral("DEBUG: Starting progress tracking..."),
        QStringLiteral("DEBUG: Force refreshing claws list..."),
        QStringLiteral("DEBUG: mounted=true, about to navigate..."),
        QStringLiteral("DEBUG: Showing snackbar and popping..."),
        QStringLiteral("DEBUG: Popping deploy screen..."),
        QStringLiteral("DEBUG: Deploy screen popped"),
    };
    // The whole sequence of action lines is compared exactly, so any added, dropped or reordered
    // line fails the test.
    QCOMPARE(actionLines(h.console()), expected);
    // The poll and the reload happen between the action's lines.
    const QStringList& all = h.console().lines();
    // The tracker's own start line must come after the action announces tracking, and some list
    // load must follow the forced refresh.
    QVERIFY(all.indexOf(QStringLiteral("DEBUG startTracking: Starting tracking for run-1")) >
            all.indexOf(QStringLiteral("DEBUG: Starting progress tracking...")));
    QVERIFY(all.lastIndexOf(QStringLiteral("DEBUG loadClaws: Fetching claws...")) >
            all.indexOf(QStringLiteral("DEBUG: Force refreshing claws list...")));

    const QByteArray prefs = h.preferencesFile();
    // The ID token, the stored credential and the planted root password are each checked against
    // the console, the preferences file and every text on screen.
    for (const QString& secret : {token, credentialMarker, rootPasswordMarker}) {
        QVERIFY2(!h.console().contains(secret), "a secret reached the console");
        QVERIFY2(!prefs.contains(secret.toUtf8()), "a secret reached the preferences file");
        QVERIFY2(!h.screenTexts().contains(secret), "a secret reached the screen");
    }
    // The credential did go to the backend, where it belongs.
    QVERIFY(post.body.contains(credentialMarker.toUtf8()));
}

void TestDeployAction::hostileReplies_data() {
    QTest::addColumn<FakeReply>("reply");
    QTest::addColumn<QString>("error");
    // Each row sends a malformed or oversized reply. An empty expected error means any non-empty
    // error is accepted; otherwise the shown error must start with the given text.
    FakeReply notJson = FakeReply::json("<html>502 Bad Gateway</html>");
    QTest::newRow("not JSON") << notJson << QString();
    QTest::newRow("an array") << FakeReply::json(R"([{"success":true,"data":{"id":"x"}}])") << QString();
    // A 10 MB message checks that the shown error stays within the 600-character limit asserted
    // below.
    FakeReply huge = FakeReply::json(R"({"success":false,"message":")" + QByteArray(10 * 1024 * 1024, 'M') + R"("})");
    QTest::newRow("10 MB") << huge << QString();
    QTest::newRow("data not an object") << FakeReply::json(R"({"success":true,"data":["x"]})")
                                        << QStringLiteral("The deployment reply's \"data\" is ");
    // An id of 10,000 characters must be rejected before any tracking starts.
    QTest::newRow("id of 10,000 characters")
        << FakeReply::json(R"({"success":true,"data":{"id":")" + QByteArray(10000, '7') + R"("}})")
        << QStringLiteral("The deployment reply's instance id is too long (10000 characters)");
    // The markup must be shown as literal text; the plain-text format check below makes sure it is
    // not rendered.
    QTest::newRow("message holding markup")
        << FakeReply::json(R"({"success":false,"message":"<b>bold</b><img src=x onerror=alert(1)>"})")
        << QStringLiteral("Failed to deploy: <b>bold</b><img src=x onerror=alert(1)>");
    QTest::newRow("tokenSource not text")
        << FakeReply::json(R"({"success":true,"data":{"id":"t","tokenSource":{"a":1}}})")
        << QStringLiteral("The deployment reply's \"tokenSource\" is ");
}

void TestDeployAction::hostileReplies() {
    QFETCH(FakeReply, reply);
    QFETCH(QString, error);
    DeployHarness h;
    h.startFirebase();
    h.backend().enqueue("POST", QStringLiteral("/claws"), reply);
    h.show();

    h.mouseClick(QStringLiteral("deployButton"));
    // A longer timeout than the QTRY default, since parsing the 10 MB reply can take a while.
    QTRY_VERIFY_WITH_TIMEOUT(!h.screen->state().isDeploying, 20000);
    const QString shown = errorShown(h);
    QVERIFY2(!shown.isEmpty(), "no error shown");
    if (!error.isEmpty())
        QVERIFY2(shown.startsWith(error), qPrintable(shown.left(200)));
    QVERIFY2(shown.size() <= 600, qPrintable(QString::number(shown.size())));
    // Plain text format keeps tags in a server message from being interpreted by the label.
    QCOMPARE(h.find<QLabel>(QStringLiteral("errorText"))->textFormat(), Qt::PlainText);
    QCOMPARE(h.find<QPushButton>(QStringLiteral("deployButton"))->text(), QStringLiteral("🚀 Deploy"));
    QVERIFY(h.scope().read(multiProvisionProgressProvider).state().isEmpty());
    // No hostile reply may start progress tracking.
    QVERIFY(!h.console().contains(QStringLiteral("DEBUG startTracking")));
}

void TestDeployAction::screenshotsWhileDeploying_data() {
    QTest::addColumn<QString>("language");
    // One row per language, so the two screenshots are taken in each of these four languages.
    for (const char* language : {"en", "de", "ja", "ar"})
        QTest::newRow(language) << QString::fromLatin1(language);
}

void TestDeployAction::screenshotsWhileDeploying() {
    QFETCH(QString, language);
    DeployHarness h;
    h.startFirebase();
    h.backend().enqueue("POST", QStringLiteral("/claws"),
                        FakeReply::json(R"({"message":"No API token configured for hetzner."})", 400));
    h.f().setLanguage(language);
    h.show();
    h.click(QStringLiteral("provider_hetzner"));
    // Scrolls the Deploy button into view so that both screenshots include it.
    h.find<QScrollArea>(QStringLiteral("deployScroll"))
        ->ensureWidgetVisible(h.find<QWidget>(QStringLiteral("deployButton")));

    h.mouseClick(QStringLiteral("deployButton"));
    // The status box must already be visible right after the click, before any reply, which is the
    // state the first screenshot captures.
    QVERIFY(h.shown(QStringLiteral("statusBox")));
    QVERIFY(h.f().screenshot(QStringLiteral("deploying")));
    AppDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = h.f().find<AppDialog>(QStringLiteral("appDialog"))));
    QVERIFY(h.f().screenshot(QStringLiteral("credentialDialog")));
    QPointer<AppDialog> open(dialog);
    // Cancelling closes the dialog and lets the run finish before the harness is torn down.
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("tokenDialogCancel")), Qt::LeftButton);
    QTRY_VERIFY(!open);
    QTRY_VERIFY(!h.screen->state().isDeploying);
}

// QTEST_MAIN builds the QApplication the tests need. The moc include is required because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestDeployAction)
#include "tst_deploy_action.moc"
