#include <memory>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include "platform/firebase_auth.h"
#include "platform/firebase_ready.h"
#include "platform/platform_services.h"
#include "providers/claw_provider.h"
#include "support/console_capture.h"
#include "support/fake_backend.h"

namespace {

const QByteArray gatewaySecret = "SECRET-GW-7f3a";
const QString cachedToken = QStringLiteral("cached-id-token-1");
const QString freshToken = QStringLiteral("fresh-id-token-2");

QByteArray clawsBody(const QStringList& ids) {
    QByteArray items;
    for (const QString& id : ids) {
        if (!items.isEmpty())
            items += ',';
        items += R"({"id":")" + id.toUtf8() + R"(","status":"running","ip":"10.0.0.1","gatewayToken":")" +
                 gatewaySecret + R"("})";
    }
    return R"({"data":[)" + items + "]}";
}

QStringList idsOf(const ClawNotifier& notifier) {
    QStringList ids;
    if (const auto* claws = notifier.state().value()) {
        for (const Claw& claw : *claws)
            ids.append(claw.id());
    }
    return ids;
}

// The index of the first line starting with prefix at or after from; -1 when there is none.
int lineIndex(const QStringList& lines, const QString& prefix, int from = 0) {
    for (int i = from; i < lines.size(); ++i) {
        if (lines.at(i).startsWith(prefix))
            return i;
    }
    return -1;
}

} // namespace

// Firebase Authentication with one scripted user: records each token request's force flag, and answers
// with the cached or the fresh token, or fails; requests can be held until release().
class FakeFirebaseAuth final : public FirebaseAuth {
    Q_OBJECT
public:
    std::optional<FirebaseUser> user;
    bool currentUserThrows = false;
    bool tokensFail = false;
    bool holdTokens = false;
    QList<bool> tokenRequests;

    void release() { Q_EMIT released(); }

    std::optional<FirebaseUser> currentUser() const override {
        if (currentUserThrows)
            throw FirebaseAuthException(QStringLiteral("internal-error"), QStringLiteral("no app"));
        return user;
    }

    QCoro::Task<QString> getIdToken(bool forceRefresh) override {
        tokenRequests.append(forceRefresh);
        if (holdTokens)
            co_await qCoro(this, &FakeFirebaseAuth::released);
        if (tokensFail)
            throw FirebaseAuthException(QStringLiteral("network-request-failed"), QStringLiteral("offline"));
        co_return forceRefresh ? freshToken : cachedToken;
    }

    QCoro::Task<FirebaseUser> signInAnonymously() override { co_return FirebaseUser{}; }
    QCoro::Task<FirebaseUser> signInWithCredential(GoogleCredential) override { co_return FirebaseUser{}; }
    QCoro::Task<FirebaseUser> linkWithCredential(GoogleCredential) override { co_return FirebaseUser{}; }
    QCoro::Task<void> signOut() override {
        user.reset();
        co_return;
    }
    void useUserAccessGroup(const std::optional<QString>&) override {}

Q_SIGNALS:
    void released();
};

class TestClawProvider final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void loadsOnceWithoutTokenWhenFirebaseIsNotStarted();
    void creationTokenMoment_data();
    void creationTokenMoment();
    void failedRequestGivesErrorState_data();
    void failedRequestGivesErrorState();
    void unreadableItemGivesErrorState_data();
    void unreadableItemGivesErrorState();
    void actionsReloadOnlyOnSuccess_data();
    void actionsReloadOnlyOnSuccess();
    void overlappingLoadsEndWithTheLastToFinish();
    void apiClientProviderRefreshesWithoutWaiting();
    void apiClientProviderFailures_data();
    void apiClientProviderFailures();
    void authenticatedClientAwaitsOneRefresh();
    void authenticatedClientWithoutFirebase();
    void authenticatedClientKeepsTokenOnFailure();

private:
    RootScope& makeScope();
    void signIn(bool firebaseStarted = true);

    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<FakeFirebaseAuth> m_auth;
    std::unique_ptr<RootScope> m_scope;
    std::unique_ptr<ConsoleCapture> m_console;
};

void TestClawProvider::init() {
    m_backend = std::make_unique<FakeBackend>();
    QVERIFY(m_backend->listen());
    m_backend->on("GET", QStringLiteral("/claws"), FakeReply::json(clawsBody({QStringLiteral("c1")})));
    m_auth = std::make_unique<FakeFirebaseAuth>();
    setFirebaseReady(false);
    m_console = std::make_unique<ConsoleCapture>();
}

void TestClawProvider::cleanup() {
    const QString printed = m_console->text();
    m_scope.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_console.reset();
    m_auth.reset();
    m_backend.reset();
    QVERIFY2(!printed.contains(QString::fromUtf8(gatewaySecret)), "a gateway token reached the console");
    QVERIFY2(!printed.contains(cachedToken) && !printed.contains(freshToken), "an ID token reached the console");
}

RootScope& TestClawProvider::makeScope() {
    PlatformServices platform;
    platform.firebaseAuth = m_auth.get();
    m_scope = std::make_unique<RootScope>(platform);
    const QString baseUrl = m_backend->baseUrl();
    m_scope->overrideProvider<SharedApiClient>(sharedApiClientProvider, [baseUrl](RootScope&) {
        ApiClient::Options options;
        options.baseUrl = baseUrl;
        return std::make_shared<SharedApiClient>(SharedApiClient{makeContainer<ApiClient>(options)});
    });
    return *m_scope;
}

void TestClawProvider::signIn(bool firebaseStarted) {
    setFirebaseReady(firebaseStarted);
    FirebaseUser user;
    user.uid = QStringLiteral("uid-1");
    user.isAnonymous = true;
    m_auth->user = user;
}

void TestClawProvider::loadsOnceWithoutTokenWhenFirebaseIsNotStarted() {
    signIn(false);
    m_backend->on("GET", QStringLiteral("/claws"),
                  FakeReply::json(clawsBody({QStringLiteral("c2"), QStringLiteral("c1"), QStringLiteral("c3")})));
    ClawNotifier& notifier = makeScope().read(clawNotifierProvider);
    QVERIFY(notifier.state().isLoading());
    QTRY_VERIFY(notifier.state().hasData());

    QCOMPARE(idsOf(notifier), (QStringList{"c2", "c1", "c3"}));
    const auto requests = m_backend->requestsTo("GET", QStringLiteral("/claws"));
    QCOMPARE(requests.size(), 1);
    QVERIFY(!requests.first().hasHeader("Authorization"));
    QVERIFY(m_auth->tokenRequests.isEmpty());
    const QStringList& lines = m_console->lines();
    const int fetching = lineIndex(lines, QStringLiteral("DEBUG loadClaws: Fetching claws..."));
    const int got = lineIndex(lines, QStringLiteral("DEBUG loadClaws: Got 3 claws: "), fetching);
    const int parsed = lineIndex(lines, QStringLiteral("DEBUG loadClaws: Parsed 3 claws"), got);
    QVERIFY2(fetching >= 0 && got > fetching && parsed > got, qPrintable(m_console->text()));
    QVERIFY(lines.at(got).contains(QLatin1String("\"id\":\"c2\"")));
}

void TestClawProvider::creationTokenMoment_data() {
    QTest::addColumn<bool>("firebaseStarted");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("tokensFail");
    QTest::addColumn<int>("tokenRequests");
    QTest::addColumn<QByteArray>("authorization");
    QTest::addColumn<QString>("line");
    QTest::newRow("signed in") << true << true << false << 1 << "Bearer " + cachedToken.toUtf8() << QString();
    QTest::newRow("nobody signed in") << true << false << false << 0 << QByteArray() << QString();
    QTest::newRow("Firebase not started") << false << true << false << 0 << QByteArray() << QString();
    QTest::newRow("token fails") << true << true << true << 1 << QByteArray() << "_initializeWithAuth error: ";
}

void TestClawProvider::creationTokenMoment() {
    QFETCH(bool, firebaseStarted);
    QFETCH(bool, signedIn);
    QFETCH(bool, tokensFail);
    QFETCH(int, tokenRequests);
    QFETCH(QByteArray, authorization);
    QFETCH(QString, line);
    if (signedIn)
        signIn(firebaseStarted);
    setFirebaseReady(firebaseStarted);
    m_auth->tokensFail = tokensFail;

    ClawNotifier& notifier = makeScope().read(clawNotifierProvider);
    QTRY_VERIFY(!notifier.state().isLoading());

    QVERIFY(notifier.state().hasData());
    QCOMPARE(m_auth->tokenRequests.size(), tokenRequests);
    QVERIFY(!m_auth->tokenRequests.contains(true));
    const auto requests = m_backend->requestsTo("GET", QStringLiteral("/claws"));
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().header("Authorization"), authorization);
    if (!line.isEmpty()) {
        const int failed = lineIndex(m_console->lines(), line);
        QVERIFY2(failed >= 0, qPrintable(m_console->text()));
        QVERIFY(m_console->lines().at(failed).contains(QLatin1String("network-request-failed")));
        QVERIFY(failed < lineIndex(m_console->lines(), QStringLiteral("DEBUG loadClaws: Fetching claws...")));
    }
}

void TestClawProvider::failedRequestGivesErrorState_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::newRow("server error") << QByteArray(R"({"error":"boom"})") << 500;
    QTest::newRow("not an object") << QByteArray("[1,2]") << 200;
}

// A list that failed to load is not an empty list: the user would take it for having no instances.
void TestClawProvider::failedRequestGivesErrorState() {
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    m_backend->on("GET", QStringLiteral("/claws"), FakeReply::json(body, status));
    ClawNotifier& notifier = makeScope().read(clawNotifierProvider);
    QTRY_VERIFY(!notifier.state().isLoading());

    QVERIFY(notifier.state().hasError());
    QVERIFY(!notifier.state().error()->message.isEmpty());
    const QStringList& lines = m_console->lines();
    const int fetchError = lineIndex(lines, QStringLiteral("Error fetching claws: "));
    const int failed = lineIndex(lines, QStringLiteral("DEBUG loadClaws: Error: "), fetchError);
    QVERIFY2(fetchError >= 0 && failed > fetchError, qPrintable(m_console->text()));
    QCOMPARE(lineIndex(lines, QStringLiteral("DEBUG loadClaws: Got ")), -1);
}

void TestClawProvider::unreadableItemGivesErrorState_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("key");
    QTest::newRow("item without id") << QByteArray(R"({"data":[{"id":"c1"},{"name":"no id"}]})") << "id";
    QTest::newRow("fractional cpu") << QByteArray(R"({"data":[{"id":"c1","cpu":2.0}]})") << "cpu";
}

void TestClawProvider::unreadableItemGivesErrorState() {
    QFETCH(QByteArray, body);
    QFETCH(QString, key);
    m_backend->on("GET", QStringLiteral("/claws"), FakeReply::json(body));
    ClawNotifier& notifier = makeScope().read(clawNotifierProvider);
    QTRY_VERIFY(!notifier.state().isLoading());

    QVERIFY(notifier.state().hasError());
    const AsyncError& error = *notifier.state().error();
    QVERIFY(error.exception);
    QVERIFY2(error.message.contains('"' + key + '"'), qPrintable(error.message));
    const int failed = lineIndex(m_console->lines(), QStringLiteral("DEBUG loadClaws: Error: "));
    QVERIFY2(failed >= 0, qPrintable(m_console->text()));
    QVERIFY(m_console->lines().at(failed).contains(error.message));
    QCOMPARE(lineIndex(m_console->lines(), QStringLiteral("DEBUG loadClaws: Parsed ")), -1);
}

void TestClawProvider::actionsReloadOnlyOnSuccess_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("result");
    for (const char* action : {"stop", "start", "delete"}) {
        QTest::addRow("%s accepted", action) << QString::fromUtf8(action) << 200 << true;
        QTest::addRow("%s refused", action) << QString::fromUtf8(action) << 500 << false;
    }
}

void TestClawProvider::actionsReloadOnlyOnSuccess() {
    QFETCH(QString, action);
    QFETCH(int, status);
    QFETCH(bool, result);
    const FakeReply reply = FakeReply::json("{}", status);
    m_backend->on("POST", QStringLiteral("/claws/c1/stop"), reply);
    m_backend->on("POST", QStringLiteral("/claws/c1/start"), reply);
    m_backend->on("DELETE", QStringLiteral("/claws/c1"), FakeReply::json("{}", 500));
    m_backend->on("DELETE", QStringLiteral("/claws/c1/force"), reply);
    ClawNotifier& notifier = makeScope().read(clawNotifierProvider);
    QTRY_VERIFY(!notifier.state().isLoading());
    m_backend->on("GET", QStringLiteral("/claws"), FakeReply::json(clawsBody({QStringLiteral("c1"), "c9"})));

    QStringList seen;
    QObject watcher;
    notifier.watch(&watcher, [&seen](const AsyncValue<std::vector<Claw>>& state) {
        seen.append(QLatin1String(state.isLoading() ? "loading" : state.hasData() ? "data" : "error"));
    });
    const QString id = QStringLiteral("c1");
    const bool done = QCoro::waitFor(action == QLatin1String("stop")    ? notifier.stopClaw(id)
                                     : action == QLatin1String("start") ? notifier.startClaw(id)
                                                                        : notifier.deleteClaw(id));

    QCOMPARE(done, result);
    QCOMPARE(m_backend->requestsTo("GET", QStringLiteral("/claws")).size(), result ? 2 : 1);
    QCOMPARE(seen, (result ? QStringList{"loading", "data"} : QStringList{}));
    QCOMPARE(idsOf(notifier), (result ? QStringList{"c1", "c9"} : QStringList{"c1"}));
}

void TestClawProvider::overlappingLoadsEndWithTheLastToFinish() {
    ClawNotifier& notifier = makeScope().read(clawNotifierProvider);
    QTRY_VERIFY(!notifier.state().isLoading());
    FakeReply slow = FakeReply::json(clawsBody({QStringLiteral("slow")}));
    slow.held = true;
    m_backend->enqueue("GET", QStringLiteral("/claws"), slow);
    m_backend->enqueue("GET", QStringLiteral("/claws"), FakeReply::json(clawsBody({QStringLiteral("fast")})));
    QSignalSpy received(m_backend.get(), &FakeBackend::requestReceived);

    QCoro::Task<void> first = notifier.loadClaws();
    QVERIFY(received.wait());
    QCoro::Task<void> second = notifier.loadClaws();
    QTRY_COMPARE(idsOf(notifier), QStringList{"fast"});
    QCOMPARE(m_backend->releaseHeld(), 1);
    QCoro::waitFor(first);
    QCoro::waitFor(second);

    QCOMPARE(idsOf(notifier), QStringList{"slow"});
}

void TestClawProvider::apiClientProviderRefreshesWithoutWaiting() {
    signIn();
    m_auth->holdTokens = true;
    RootScope& scope = makeScope();

    ApiClient& client = scope.read(apiClientProvider);
    QVERIFY(&client == scope.read(sharedApiClientProvider).client.get());
    QCOMPARE(m_auth->tokenRequests, QList<bool>{true});
    QVERIFY(!client.authToken);
    QVERIFY(&scope.read(apiClientProvider) == &client);
    QCOMPARE(m_auth->tokenRequests, QList<bool>{true});

    m_auth->release();
    QTRY_COMPARE(client.authToken.value_or(QString()), freshToken);
    (void)QCoro::waitFor(client.getClaws());
    QCOMPARE(m_backend->requests().last().header("Authorization"), "Bearer " + freshToken.toUtf8());
}

void TestClawProvider::apiClientProviderFailures_data() {
    QTest::addColumn<bool>("currentUserThrows");
    QTest::addColumn<QString>("line");
    QTest::newRow("token request fails") << false << "apiClientProvider getIdToken error: ";
    QTest::newRow("Firebase fails") << true << "apiClientProvider Firebase error: ";
}

void TestClawProvider::apiClientProviderFailures() {
    QFETCH(bool, currentUserThrows);
    QFETCH(QString, line);
    signIn();
    m_auth->tokensFail = true;
    m_auth->currentUserThrows = currentUserThrows;

    ApiClient& client = makeScope().read(apiClientProvider);

    QTRY_VERIFY2(lineIndex(m_console->lines(), line) >= 0, qPrintable(m_console->text()));
    QVERIFY(!client.authToken);
    QVERIFY(&client == m_scope->read(sharedApiClientProvider).client.get());
}

void TestClawProvider::authenticatedClientAwaitsOneRefresh() {
    signIn();
    m_auth->holdTokens = true;
    RootScope& scope = makeScope();
    ApiClient* shared = scope.read(sharedApiClientProvider).client.get();

    AuthenticatedApiClient& container = scope.read(authenticatedApiClientProvider);
    QVERIFY(container.state().isLoading());
    QCoro::Task<ApiClient*> pending = readAuthenticatedApiClient(scope);
    QCOMPARE(m_auth->tokenRequests, QList<bool>{true});
    QVERIFY(!pending.isReady());

    m_auth->release();
    ApiClient* client = QCoro::waitFor(pending);
    QVERIFY(client == shared);
    QCOMPARE(client->authToken.value_or(QString()), freshToken);

    QVERIFY(&scope.read(authenticatedApiClientProvider) == &container);
    QVERIFY(QCoro::waitFor(readAuthenticatedApiClient(scope)) == shared);
    QCOMPARE(m_auth->tokenRequests, QList<bool>{true});
    (void)QCoro::waitFor(client->getClaws());
    QCOMPARE(m_backend->requests().last().header("Authorization"), "Bearer " + freshToken.toUtf8());
}

void TestClawProvider::authenticatedClientWithoutFirebase() {
    signIn(false);
    RootScope& scope = makeScope();

    QVERIFY(scope.read(authenticatedApiClientProvider).state().hasData());
    ApiClient* client = QCoro::waitFor(readAuthenticatedApiClient(scope));
    QVERIFY(client == scope.read(sharedApiClientProvider).client.get());
    QVERIFY(!client->authToken);
    QVERIFY(m_auth->tokenRequests.isEmpty());
}

void TestClawProvider::authenticatedClientKeepsTokenOnFailure() {
    signIn();
    m_auth->tokensFail = true;
    RootScope& scope = makeScope();
    scope.read(sharedApiClientProvider).client->authToken = QStringLiteral("earlier-token");

    ApiClient* client = QCoro::waitFor(readAuthenticatedApiClient(scope));

    QVERIFY(client == scope.read(sharedApiClientProvider).client.get());
    QCOMPARE(client->authToken.value_or(QString()), QStringLiteral("earlier-token"));
    QVERIFY2(lineIndex(m_console->lines(), QStringLiteral("authenticatedApiClientProvider error: ")) >= 0,
             qPrintable(m_console->text()));
    QCOMPARE(m_auth->tokenRequests, QList<bool>{true});
}

QTEST_GUILESS_MAIN(TestClawProvider)
#include "tst_claw_provider.moc"
