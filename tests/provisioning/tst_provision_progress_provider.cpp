/*
 * Checks the notifier that polls each tracked instance's provisioning progress, run against a
 * local fake HTTP backend. init gives every test a fresh backend, a console capture and a root
 * scope whose shared API client points at that backend, and cleanup tears them down in order
 * before checking that the console never showed the password placed in a reply. Tests drive
 * polling either with short real intervals or with ManualTickers fired by hand, and hold or delay
 * replies to control when each poll answers. They then check the recorded requests, the captured
 * DEBUG lines, the changed signals and the notifier's state map.
 */
#include <chrono>
#include <memory>

#include <QCoreApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include "platform/firebase_ready.h"
#include "platform/platform_services.h"
#include "providers/claw_provider.h"
#include "providers/provision_progress_provider.h"
#include "support/console_capture.h"
#include "support/fake_backend.h"
#include "support/manual_ticker.h"

using namespace std::chrono_literals;

namespace {

// Placed into one reply below; cleanup fails any test whose console output contains it.
const QString rootPassword = QStringLiteral("root-pw-91c2");

QString progressPath(const QString& id) {
    return QStringLiteral("/claws/%1/provision-progress").arg(id);
}

// A progress reply as the backend wraps it, with one server log entry per message.
QByteArray progressBody(int percent, bool complete = false, bool failed = false,
                        const QStringList& messages = {QStringLiteral("Booting")}) {
    Json data = Json::object();
    // A complete reply reports the last step at order 8, and any other reply the fourth step at
    // order 4, so only percent, flags and messages vary between calls.
    data["currentStep"] = complete ? "ready" : "installing_openclaw";
    data["currentStepOrder"] = complete ? 8 : 4;
    data["totalSteps"] = 8;
    data["percentComplete"] = percent;
    data["isComplete"] = complete;
    data["isFailed"] = failed;
    if (failed)
        data["errorMessage"] = "npm install failed";
    Json entries = Json::array();
    for (const QString& message : messages)
        entries.push_back(
            Json{{"timestamp", "2024-05-01T10:00:00"}, {"level", "info"}, {"message", message.toStdString()}});
    data["logEntries"] = entries;
    return JsonUtil::dump(Json{{"success", true}, {"data", data}}).toUtf8();
}

QStringList messagesOf(const ProvisionProgress& progress) {
    QStringList messages;
    for (const LogEntry& entry : progress.logEntries())
        messages.append(entry.message());
    return messages;
}

// Entries as kept locally by a deploy. The first has the same message as a server line used below,
// so merges drop it in favour of the server's copy.
const QList<LogEntry> deployEntries = {
    LogEntry(QStringLiteral("2024-05-01T09:59:00"), QStringLiteral("success"),
             QStringLiteral("Server Created Successfully!")),
    LogEntry(QStringLiteral("2024-05-01T09:59:00"), QStringLiteral("info"), QStringLiteral("🔑 Using: Local Token")),
};

} // namespace

class TestProvisionProgressProvider final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void firstPollRunsAtOnce();
    void stopsWhenDone_data();
    void stopsWhenDone();
    void trackingTwiceKeepsOneTimer();
    void unchangedReplyAnnouncesNothing();
    void pollsDueTogetherTakeTurns();
    void pollsEveryThreeSecondsByDefault();
    void keepsPollingThroughFailures_data();
    void keepsPollingThroughFailures();
    void deployEntriesMergeIntoPolls();
    void initFromClaw_data();
    void initFromClaw();
    void lateReplyAfterCompletionIsDropped();
    void disposeCancelsEveryTimer();
    void destroyingTheScopeStopsEveryTimer();

private:
    RootScope& makeScope();
    MultiProvisionProgressNotifier& notifier(std::chrono::milliseconds interval);
    // Counts only POST requests to that exact path, so other instances and the claws list never
    // add to it.
    int polls(const QString& id) const { return int(m_backend->requestsTo("POST", progressPath(id)).size()); }
    // The instances polled so far, one entry per poll, sorted: polls in flight together may reach the
    // backend in either order.
    QStringList polled() const;
    // Each GET of the claws list; init registers a reply for it, so every reload succeeds.
    int reloads() const { return int(m_backend->requestsTo("GET", QStringLiteral("/claws")).size()); }

    // Created anew in init and destroyed in cleanup, so routes and recorded requests never carry
    // over between tests.
    std::unique_ptr<FakeBackend> m_backend;
    // Holds every provider; references returned by notifier() and read() are valid only while it
    // lives.
    std::unique_ptr<RootScope> m_scope;
    // Collects the console output that tests search for DEBUG lines.
    std::unique_ptr<ConsoleCapture> m_console;
};

// The console capture starts before the scope is made, so everything printed from then on is
// caught.
void TestProvisionProgressProvider::init() {
    m_backend = std::make_unique<FakeBackend>();
    QVERIFY(m_backend->listen());
    // An empty claws list lets the claw notifier load and reload without a route in each test.
    m_backend->on("GET", QStringLiteral("/claws"), FakeReply::json(R"({"data":[]})"));
    setFirebaseReady(false);
    m_console = std::make_unique<ConsoleCapture>();
    makeScope();
}

void TestProvisionProgressProvider::cleanup() {
    // The text is taken before teardown, so the password check covers the whole test. The check
    // runs last because a failing QVERIFY returns at once and would otherwise leave the scope and
    // backend alive.
    const QString printed = m_console->text();
    m_scope.reset();
    // Containers first, then the client they shared: requests still in flight end here, not in the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_console.reset();
    m_backend.reset();
    QVERIFY2(!printed.contains(rootPassword), "a root password reached the console");
}

RootScope& TestProvisionProgressProvider::makeScope() {
    // Replaces the shared API client provider so that clients built in this scope talk to the fake
    // backend; the URL is captured by value, so the factory never reaches back into the test
    // object.
    m_scope = std::make_unique<RootScope>(PlatformServices{});
    const QString baseUrl = m_backend->baseUrl();
    m_scope->overrideProvider<SharedApiClient>(sharedApiClientProvider, [baseUrl](RootScope&) {
        ApiClient::Options options;
        options.baseUrl = baseUrl;
        return std::make_shared<SharedApiClient>(SharedApiClient{makeContainer<ApiClient>(options)});
    });
    return *m_scope;
}

// Returns the scope's progress notifier with a new poll interval. Tests that pass 60s rely on no
// tick falling inside the QTRY wait, so only the immediate first poll can happen.
MultiProvisionProgressNotifier& TestProvisionProgressProvider::notifier(std::chrono::milliseconds interval) {
    MultiProvisionProgressNotifier& progress = m_scope->read(multiProvisionProgressProvider);
    progress.setPollInterval(interval);
    return progress;
}

QStringList TestProvisionProgressProvider::polled() const {
    // The pattern is anchored, and the id is the single path segment between the claws prefix and
    // provision-progress.
    static const QRegularExpression path(QStringLiteral("^/claws/([^/]+)/provision-progress$"));
    QStringList ids;
    for (const RecordedRequest& request : m_backend->requests()) {
        const QRegularExpressionMatch match = path.match(request.path);
        if (request.method == "POST" && match.hasMatch())
            ids.append(match.captured(1));
    }
    ids.sort();
    return ids;
}

void TestProvisionProgressProvider::firstPollRunsAtOnce() {
    QByteArray body = progressBody(40);
    // Inserts an extra rootPassword field ahead of isComplete. The parse must ignore it, and the
    // Got data line must not reveal it, which cleanup checks.
    body.replace(R"("isComplete")", R"("rootPassword":")" + rootPassword.toUtf8() + R"(","isComplete")");
    m_backend->on("POST", progressPath("c1"), FakeReply::json(body));
    MultiProvisionProgressNotifier& progress = notifier(60s);
    QSignalSpy changes(&progress, &Watchable::changed);

    progress.startTracking(QStringLiteral("c1"));
    QVERIFY(progress.isTracking(QStringLiteral("c1")));
    QVERIFY(!progress.isTracking(QStringLiteral("c2")));
    // Far sooner than one interval.
    QTRY_COMPARE(changes.size(), 1);
    QCOMPARE(polls("c1"), 1);
    const RecordedRequest request = m_backend->requestsTo("POST", progressPath("c1")).first();
    // The progress poll is a POST with no body, so the instance id travels only in the path.
    QVERIFY(request.body.isEmpty());

    const ProvisionProgress& entry = progress.state().value(QStringLiteral("c1"));
    QCOMPARE(entry.currentStep(), ProvisionStep::installingOpenclaw);
    QCOMPARE(entry.percentComplete(), 40);
    QCOMPARE(messagesOf(entry), QStringList{"Booting"});
    QVERIFY(progress.isTracking(QStringLiteral("c1")));

    const QStringList& lines = m_console->lines();
    // Lines are found by their exact text, and their indexes must rise in order: start, then
    // fetch, then the parsed report.
    const qsizetype started = lines.indexOf(QStringLiteral("DEBUG startTracking: Starting tracking for c1"));
    const qsizetype fetching = lines.indexOf(QStringLiteral("DEBUG _fetchProgress: Fetching progress for c1"));
    const qsizetype parsed = lines.indexOf(
        QStringLiteral("DEBUG _fetchProgress: Parsed progress - step: ProvisionStep.installingOpenclaw, percent: 40%"));
    QVERIFY2(started >= 0 && fetching > started && parsed > fetching, qPrintable(m_console->text()));
    QCOMPARE(m_console->countStartingWith(QStringLiteral("DEBUG _fetchProgress: Got data: {")), 1);
    // A report that is neither complete nor failed keeps its timer running.
    QVERIFY(!m_console->contains(QStringLiteral("stopping timer")));
}

void TestProvisionProgressProvider::stopsWhenDone_data() {
    QTest::addColumn<bool>("complete");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<int>("expectedReloads");
    // Each row holds the flags on the final reply and the claw list reloads expected after it:
    // completion reloads whether or not the reply is also failed, and failure alone does not.
    QTest::newRow("complete") << true << false << 1;
    QTest::newRow("failed") << false << true << 0;
    QTest::newRow("complete and failed") << true << true << 1;
}

void TestProvisionProgressProvider::stopsWhenDone() {
    QFETCH(bool, complete);
    QFETCH(bool, failed);
    QFETCH(int, expectedReloads);
    ClawNotifier& claws = m_scope->read(clawNotifierProvider);
    // The test waits for the first claws load, then clears the record, so reloads() counts only
    // the reloads that completion causes.
    QTRY_VERIFY(claws.state().hasData());
    m_backend->clearRequests();
    m_console->clear();

    // Enqueued replies answer first and in order, 25 and then 50; the route set with on() answers
    // every later poll, so at least three polls run before tracking stops.
    m_backend->enqueue("POST", progressPath("c1"), FakeReply::json(progressBody(25)));
    m_backend->enqueue("POST", progressPath("c1"), FakeReply::json(progressBody(50)));
    m_backend->on("POST", progressPath("c1"), FakeReply::json(progressBody(complete ? 100 : 50, complete, failed)));
    MultiProvisionProgressNotifier& progress = notifier(30ms);
    progress.startTracking(QStringLiteral("c1"));

    QTRY_VERIFY(!progress.isTracking(QStringLiteral("c1")));
    // Stopping deletes the timer as well as the tracking entry.
    QVERIFY(progress.findChildren<QTimer*>().isEmpty());
    QVERIFY(polls("c1") >= 3);
    // Every poll in flight has answered.
    QTRY_COMPARE(m_console->countStartingWith(QStringLiteral("DEBUG _fetchProgress: Got data: ")), polls("c1"));

    const ProvisionProgress& entry = progress.state().value(QStringLiteral("c1"));
    QCOMPARE(entry.isComplete(), complete);
    QCOMPARE(entry.isFailed(), failed);
    // With every reply in, the stop line is counted only once, even when more polls were in flight
    // as the final reply arrived.
    QCOMPARE(
        m_console->countStartingWith(QStringLiteral("DEBUG _fetchProgress: Progress complete/failed, stopping timer")),
        1);
    QCOMPARE(
        m_console->countStartingWith(QStringLiteral("DEBUG _fetchProgress: Refreshing claws list after completion")),
        expectedReloads);
    QCOMPARE(m_console->countStartingWith(QStringLiteral("DEBUG loadClaws: Fetching claws...")), expectedReloads);
    // QTRY is used because the reload's GET may still be travelling when its log line is printed.
    QTRY_COMPARE(reloads(), expectedReloads);
}

// Tracking an id that is already tracked polls again at once but must not add a second ticker.
void TestProvisionProgressProvider::trackingTwiceKeepsOneTimer() {
    m_backend->on("POST", progressPath("c1"), FakeReply::json(progressBody(40)));
    MultiProvisionProgressNotifier& progress = notifier(200ms);
    ManualTickers tickers;
    // Manual tickers replace real timers, so a tick happens only on fireAll.
    progress.setTickerFactory(tickers.factory());

    progress.startTracking(QStringLiteral("c1"));
    progress.startTracking(QStringLiteral("c1"));
    QCOMPARE(tickers.alive().size(), 1);
    QVERIFY(tickers.alive().first()->isActive());
    QCOMPARE(tickers.alive().first()->interval(), 200ms);
    // One immediate poll for each startTracking call, before any tick.
    QTRY_COMPARE(polls("c1"), 2);

    // Two polls at once, then one per tick: a second timer would double every tick.
    for (int tick = 1; tick <= 3; ++tick) {
        tickers.fireAll();
        QTRY_COMPARE(polls("c1"), 2 + tick);
    }
    QCOMPARE(tickers.alive().size(), 1);
    QCOMPARE(m_console->countStartingWith(QStringLiteral("DEBUG startTracking: Starting tracking for c1")), 2);
    // 2 immediate polls plus 3 ticks give 5 answers; QTRY waits for the last one before the exact
    // request count is checked.
    QTRY_COMPARE(m_console->countStartingWith(QStringLiteral("DEBUG _fetchProgress: Got data: ")), 5);
    QCOMPARE(polls("c1"), 5);
}

// A poll that brings the report already held changes nothing, so nothing is told; a changed one is.
void TestProvisionProgressProvider::unchangedReplyAnnouncesNothing() {
    // Two instances, so one can change while the other stays the same.
    m_backend->on("POST", progressPath("c1"), FakeReply::json(progressBody(40)));
    m_backend->on("POST", progressPath("c2"), FakeReply::json(progressBody(10)));
    MultiProvisionProgressNotifier& progress = notifier(60s);
    ManualTickers tickers;
    progress.setTickerFactory(tickers.factory());
    QSignalSpy changes(&progress, &Watchable::changed);
    progress.startTracking(QStringLiteral("c1"));
    progress.startTracking(QStringLiteral("c2"));
    // Each first poll brings a new report, giving one signal per instance.
    QTRY_COMPARE(changes.size(), 2);
    const ProvisionProgressMap before = progress.state();

    for (int tick = 1; tick <= 3; ++tick) {
        tickers.fireAll();
        // Each tick polls both instances, so after tick t there are 2 + 2t parsed reports (8 after
        // the third), with no signal because each equals the report already held.
        QTRY_COMPARE(m_console->countStartingWith(QStringLiteral("DEBUG _fetchProgress: Parsed progress")), 2 + 2 * tick);
    }
    QCOMPARE(changes.size(), 2);
    QCOMPARE(progress.state(), before);

    // on() replaces the c2 route, so the next tick brings 55 and exactly one more signal, while c1
    // keeps its report.
    m_backend->on("POST", progressPath("c2"), FakeReply::json(progressBody(55)));
    tickers.fireAll();
    QTRY_COMPARE(changes.size(), 3);
    QCOMPARE(progress.state().value(QStringLiteral("c2")).percentComplete(), 55);
    QCOMPARE(progress.state().value(QStringLiteral("c1")), before.value(QStringLiteral("c1")));
    // The copy taken before is its own: an in-place change does not reach it.
    QCOMPARE(before.value(QStringLiteral("c2")).percentComplete(), 10);
}

// Polls due together start a few at a time, each as another answers, first polls before periodic
// ones; an instance whose poll is still waiting gets no second one from its next tick.
void TestProvisionProgressProvider::pollsDueTogetherTakeTurns() {
    // Held replies wait at the backend until releaseHeld, so the test decides when each poll
    // answers.
    FakeReply held = FakeReply::json(progressBody(40));
    held.held = true;
    const QStringList ids = {"a", "b", "c", "d", "e"};
    for (const QString& id : ids)
        m_backend->on("POST", progressPath(id), held);
    MultiProvisionProgressNotifier& progress = notifier(60s);
    ManualTickers tickers;
    progress.setTickerFactory(tickers.factory());
    // At most two polls may be in flight at once.
    progress.setMaxPollsInFlight(2);
    QSignalSpy changes(&progress, &Watchable::changed);

    for (const QString& id : ids)
        progress.startTracking(id);
    // Due again while every first poll still waits: nothing more to fetch.
    tickers.fireAll();
    tickers.fireAll();
    // Only a and b have reached the backend so far; c, d and e wait their turn.
    QTRY_COMPARE(polled(), (QStringList{"a", "b"}));
    // Due again with a and b in flight: they poll again, after the first polls.
    tickers.fireAll();

    // Each release answers the held polls and returns how many there were. Trace: a and b answer,
    // so c and d start; c and d answer, so e's first poll and a's periodic poll start; e and a
    // answer, so b's periodic poll starts; finally b answers. c, d and e get no periodic poll
    // because their ticks came while their first poll waited.
    QCOMPARE(m_backend->releaseHeld(), 2);
    QTRY_COMPARE(polled(), (QStringList{"a", "b", "c", "d"}));
    QCOMPARE(m_backend->releaseHeld(), 2);
    QTRY_COMPARE(polled(), (QStringList{"a", "a", "b", "c", "d", "e"}));
    QCOMPARE(m_backend->releaseHeld(), 2);
    QTRY_COMPARE(polled(), (QStringList{"a", "a", "b", "b", "c", "d", "e"}));
    QCOMPARE(m_backend->releaseHeld(), 1);

    QTRY_COMPARE(m_console->countStartingWith(QStringLiteral("DEBUG _fetchProgress: Parsed progress")), 7);
    QCOMPARE(polled().size(), 7);
    // Seven answers but five signals, because the second reports for a and b match their first
    // ones.
    QCOMPARE(changes.size(), ids.size());
    for (const QString& id : ids)
        QCOMPARE(progress.state().value(id).percentComplete(), 40);
}

// No interval is set here, so the ticker shows the notifier's default.
void TestProvisionProgressProvider::pollsEveryThreeSecondsByDefault() {
    m_backend->on("POST", progressPath("c1"), FakeReply::json(progressBody(40)));
    MultiProvisionProgressNotifier& progress = m_scope->read(multiProvisionProgressProvider);
    ManualTickers tickers;
    progress.setTickerFactory(tickers.factory());

    progress.startTracking(QStringLiteral("c1"));

    QCOMPARE(tickers.alive().size(), 1);
    QCOMPARE(tickers.alive().first()->interval(), std::chrono::milliseconds(3000));
    QVERIFY(tickers.alive().first()->repeating());
    QTRY_COMPARE(polls("c1"), 1);
}

// Each row holds a failing reply and the console prefix expected for it. The first two rows log
// without the instance id; the rows with a malformed report log with it.
void TestProvisionProgressProvider::keepsPollingThroughFailures_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("line");
    QTest::newRow("server error") << 500 << QByteArray(R"({"message":"boom"})")
                                  << "Error fetching provision progress: ";
    QTest::newRow("reply not an object") << 200 << QByteArray("[1,2]") << "Error fetching provision progress: ";
    QTest::newRow("percent as a fraction")
        << 200 << QByteArray(R"({"data":{"percentComplete":12.5}})") << "Error fetching provision progress for c1: ";
    QTest::newRow("entry not an object") << 200 << QByteArray(R"({"data":{"logEntries":["x"]}})")
                                         << "Error fetching provision progress for c1: ";
}

void TestProvisionProgressProvider::keepsPollingThroughFailures() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, line);
    // One good reply comes first, so the state holds 40 percent; every later poll fails.
    m_backend->enqueue("POST", progressPath("c1"), FakeReply::json(progressBody(40)));
    m_backend->on("POST", progressPath("c1"), FakeReply::json(body, status));
    MultiProvisionProgressNotifier& progress = notifier(30ms);
    progress.startTracking(QStringLiteral("c1"));

    // At least three logged failures show that polling went on after errors.
    QTRY_VERIFY(m_console->countStartingWith(line) >= 3);
    QVERIFY(progress.isTracking(QStringLiteral("c1")));
    QCOMPARE(progress.findChildren<QTimer*>().size(), 1);
    // A failed poll leaves the last good report in place.
    QCOMPARE(progress.state().value(QStringLiteral("c1")).percentComplete(), 40);
    // One good poll plus at least three failed ones.
    QVERIFY(polls("c1") >= 4);
}

void TestProvisionProgressProvider::deployEntriesMergeIntoPolls() {
    const QString id = QStringLiteral("c1");
    MultiProvisionProgressNotifier& progress = notifier(60s);
    QSignalSpy changes(&progress, &Watchable::changed);

    // Local entries given before any poll seed a report at once at 13 percent, with one signal and
    // no request.
    progress.setInitialLogs(id, deployEntries);
    QCOMPARE(changes.size(), 1);
    QCOMPARE(progress.state().value(id).percentComplete(), 13);
    QVERIFY(progress.state().value(id).logEntries() == deployEntries);
    QCOMPARE(polls(id), 0);

    m_backend->on("POST", progressPath(id),
                  FakeReply::json(progressBody(25, false, false, {"Server Created Successfully!", "Booting"})));
    // The server list shares one message with the local list, so the merge keeps the server's line
    // and adds only the token line.
    progress.startTracking(id);
    QTRY_COMPARE(changes.size(), 2);
    QCOMPARE(messagesOf(progress.state().value(id)),
             (QStringList{"Server Created Successfully!", "Booting", "🔑 Using: Local Token"}));
    // The server's copy of the shared line wins.
    QCOMPARE(progress.state().value(id).logEntries().first().level(), "info");

    // Appended as given, without comparing; the new list replaces the old one for later polls.
    const QList<LogEntry> later = {LogEntry("t", "info", "Booting"), LogEntry("t", "info", "IP: 10.0.0.7")};
    progress.setInitialLogs(id, later);
    QCOMPARE(messagesOf(progress.state().value(id)), (QStringList{"Server Created Successfully!", "Booting",
                                                                  "🔑 Using: Local Token", "Booting", "IP: 10.0.0.7"}));
    // Percent comes from the last poll, 25, not from the seed.
    QCOMPARE(progress.state().value(id).percentComplete(), 25);

    // Tracking again polls at once. The merge of the server's two entries with the new local list
    // leaves Booting to the server and adds the second local line, while the old token line is
    // gone. Signals counted: seed 1, first poll 2, second setInitialLogs 3, this poll 4.
    progress.startTracking(id);
    QTRY_COMPARE(changes.size(), 4);
    QCOMPARE(messagesOf(progress.state().value(id)),
             (QStringList{"Server Created Successfully!", "Booting", "IP: 10.0.0.7"}));
}

// Each row holds a claw reply, the messages expected afterwards and whether the report changes. A
// missing or empty stored log leaves the polled report alone. Any readable entry replaces it with
// a completed report, even an entry without timestamp or level, while an entry with a numeric
// message is dropped.
void TestProvisionProgressProvider::initFromClaw_data() {
    QTest::addColumn<QByteArray>("claw");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("changes");
    QTest::newRow("no stored log") << QByteArray(R"({"id":"c1"})") << QStringList{} << false;
    QTest::newRow("empty stored log") << QByteArray(R"({"id":"c1","provisionLogs":[]})") << QStringList{} << false;
    QTest::newRow("two entries")
        << QByteArray(R"({"id":"c1","provisionLogs":[{"level":"success","message":"Server Created Successfully!"},
                                                      {"timestamp":"2024-05-01T10:00:00","message":"Ready"}]})")
        << QStringList{"Server Created Successfully!", "Ready"} << true;
    QTest::newRow("unreadable entry left out")
        << QByteArray(R"({"id":"c1","provisionLogs":[{"message":7},{"message":"Ready"}]})") << QStringList{"Ready"}
        << true;
}

void TestProvisionProgressProvider::initFromClaw() {
    QFETCH(QByteArray, claw);
    QFETCH(QStringList, messages);
    QFETCH(bool, changes);
    m_backend->on("POST", progressPath("c1"), FakeReply::json(progressBody(40)));
    MultiProvisionProgressNotifier& progress = notifier(60s);
    // The report is seeded and polled once before initFromClaw, so there is a prior state to keep
    // or replace.
    progress.setInitialLogs(QStringLiteral("c1"), deployEntries);
    progress.startTracking(QStringLiteral("c1"));
    QTRY_COMPARE(m_console->countStartingWith(QStringLiteral("DEBUG _fetchProgress: Parsed progress")), 1);
    const ProvisionProgress before = progress.state().value(QStringLiteral("c1"));
    QSignalSpy spy(&progress, &Watchable::changed);

    progress.initFromClaw(Claw::fromJson(*JsonUtil::parse(claw)));

    QCOMPARE(spy.size(), changes ? 1 : 0);
    const ProvisionProgress& entry = progress.state().value(QStringLiteral("c1"));
    if (changes) {
        QVERIFY(entry.isComplete());
        QCOMPARE(entry.currentStep(), ProvisionStep::ready);
        QCOMPARE(entry.percentComplete(), 100);
        QCOMPARE(messagesOf(entry), messages);
    } else {
        // The report is unchanged in every field when the claw has no stored log.
        QVERIFY(entry == before);
    }
    // initFromClaw leaves tracking and the single timer in place, even when it marks the report
    // complete.
    QVERIFY(progress.isTracking(QStringLiteral("c1")));
    QCOMPARE(progress.findChildren<QTimer*>().size(), 1);
}

void TestProvisionProgressProvider::lateReplyAfterCompletionIsDropped() {
    ClawNotifier& claws = m_scope->read(clawNotifierProvider);
    QTRY_VERIFY(claws.state().hasData());
    m_backend->clearRequests();

    FakeReply slow = FakeReply::json(progressBody(30));
    // The first poll answers after 400 ms with 30 percent, long after the later 40 ms polls have
    // brought the complete reply.
    slow.delayMs = 400;
    m_backend->enqueue("POST", progressPath("c1"), slow);
    m_backend->on("POST", progressPath("c1"), FakeReply::json(progressBody(100, true)));
    MultiProvisionProgressNotifier& progress = notifier(40ms);
    progress.startTracking(QStringLiteral("c1"));

    QTRY_VERIFY(!progress.isTracking(QStringLiteral("c1")));
    // Wait for the slow first poll too.
    QTRY_VERIFY(polls("c1") >= 2 &&
                m_console->countStartingWith(QStringLiteral("DEBUG _fetchProgress: Got data: ")) == polls("c1"));
    const ProvisionProgress& entry = progress.state().value(QStringLiteral("c1"));
    // The late 30 percent reply must not replace the completed report.
    QVERIFY(entry.isComplete());
    QCOMPARE(entry.percentComplete(), 100);
    // There is only one reload, the one caused by completion; the late reply triggers none.
    QTRY_COMPARE(reloads(), 1);
    QCOMPARE(m_console->countStartingWith(QStringLiteral("DEBUG _fetchProgress: Refreshing claws list")), 1);
}

void TestProvisionProgressProvider::disposeCancelsEveryTimer() {
    FakeReply slow = FakeReply::json(progressBody(40));
    // A 200 ms delay keeps all three first polls in flight when dispose runs.
    slow.delayMs = 200;
    const QStringList ids = {"a", "b", "c"};
    for (const QString& id : ids)
        m_backend->on("POST", progressPath(id), slow);
    MultiProvisionProgressNotifier& progress = notifier(60s);
    for (const QString& id : ids)
        progress.startTracking(id);
    QList<QPointer<QTimer>> timers;
    for (QTimer* timer : progress.findChildren<QTimer*>())
        timers.append(timer);
    // One timer per tracked instance, each a child of the notifier.
    QCOMPARE(timers.size(), 3);
    QTRY_COMPARE(m_backend->requests().size(), 3);

    // dispose ends every tracking entry and deletes every timer at once, which the null QPointers
    // show; a later startTracking is ignored.
    progress.dispose();
    for (const QString& id : ids)
        QVERIFY(!progress.isTracking(id));
    for (const QPointer<QTimer>& timer : timers)
        QVERIFY(timer.isNull());
    progress.startTracking(QStringLiteral("d"));
    QVERIFY(!progress.isTracking(QStringLiteral("d")));

    // The polls in flight answer after the end and change nothing. The same slow route answers a
    // later request after them.
    ApiClient& client = m_scope->read(apiClientProvider);
    QVERIFY(QCoro::waitFor(client.getProvisionProgress(QStringLiteral("a"))));
    // None of the three in-flight replies wrote into the state.
    QVERIFY(progress.state().isEmpty());
}

void TestProvisionProgressProvider::destroyingTheScopeStopsEveryTimer() {
    FakeReply slow = FakeReply::json(progressBody(40));
    slow.delayMs = 200;
    m_backend->on("POST", progressPath("a"), slow);
    m_backend->on("POST", progressPath("b"), slow);
    // A 20 ms interval with 200 ms replies means polls overlap and the scope ends while they are
    // in flight.
    MultiProvisionProgressNotifier& progress = notifier(20ms);
    progress.startTracking(QStringLiteral("a"));
    progress.startTracking(QStringLiteral("b"));
    QList<QPointer<QTimer>> timers;
    for (QTimer* timer : progress.findChildren<QTimer*>())
        timers.append(timer);
    QCOMPARE(timers.size(), 2);
    // QPointer reports deletion without keeping the object alive.
    QPointer<MultiProvisionProgressNotifier> alive(&progress);
    QPointer<ApiClient> client(&m_scope->read(apiClientProvider));
    QTRY_VERIFY(m_backend->requests().size() >= 2);

    // Containers are deleted through the event loop; the timers stop with the scope already.
    m_scope.reset();
    for (const QPointer<QTimer>& timer : timers)
        QVERIFY(timer.isNull());
    // The timers are gone, but the notifier itself waits for deferred deletion.
    QVERIFY(alive);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!alive);
    // The client goes with the notifier, the last to share it, one round later.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!client);

    // No poll starts after the end, and the replies to those in flight find nothing to update. The
    // same slow route answers a later request after them, ten intervals on.
    const QString fetching = QStringLiteral("DEBUG _fetchProgress: Fetching progress for ");
    const int started = m_console->countStartingWith(fetching);
    ApiClient::Options options;
    options.baseUrl = m_backend->baseUrl();
    // A client outside the scope, so waiting on its reply revives nothing that was deleted.
    ApiClient other(options);
    QVERIFY(QCoro::waitFor(other.getProvisionProgress(QStringLiteral("a"))));
    QCOMPARE(m_console->countStartingWith(fetching), started);
    // None of the in-flight replies was processed, because every one arrived after the notifier
    // was deleted.
    QCOMPARE(m_console->countStartingWith(QStringLiteral("DEBUG _fetchProgress: Got data: ")), 0);
}

QTEST_GUILESS_MAIN(TestProvisionProgressProvider)
#include "tst_provision_progress_provider.moc"
