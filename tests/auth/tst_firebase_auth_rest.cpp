/*
 * Exercises FirebaseAuthRest in three ways: against the Auth emulator, against replies scripted on
 * a FakeBackend through FakeServices, and with session items written straight into a
 * MemorySecureStore. Each test builds its own store and client and drives them with
 * TaskWait::waitFor. It then checks the signed-in user, the authStateChanged signals, the stored
 * item and the codes of failures. init opens a ConsoleCapture and seeds m_secrets with the API
 * key. Tests add each token they see, and cleanup fails the test if any console line carried one
 * of them.
 */
#include <memory>

#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

#include "auth_test_support.h"
#include "platform/firebase_auth_rest.h"
#include "support/fake_backend.h"

namespace {

using AuthTest::restOptions;

// Runs task and gives the code of the FirebaseAuthException it fails with ("" when it succeeds).
template <typename T> QString failureCode(QCoro::Task<T> task) {
    // Only FirebaseAuthException is caught; any other exception leaves the test function. A
    // success returns the empty string, so comparing with QString() asserts success.
    try {
        TaskWait::waitFor(std::move(task));
    } catch (const FirebaseAuthException& e) {
        return e.code();
    }
    return QString();
}

// Runs task and gives the printed form of the FirebaseAuthException it fails with ("" when it succeeds).
template <typename T> QString failureText(QCoro::Task<T> task) {
    try {
        TaskWait::waitFor(std::move(task));
    } catch (const FirebaseAuthException& e) {
        // what() is the printed form, such as "[firebase_auth/internal-error] INTERNAL", which the
        // message tests compare whole.
        return QString::fromUtf8(e.what());
    }
    return QString();
}

QByteArray nestedArrays(int depth) {
    // For depth 3 this gives "[[[]]]": valid JSON nested depth levels deep with nothing inside.
    return QByteArray(depth, '[') + QByteArray(depth, ']');
}

GoogleCredential googleCredential(const QString& subject) {
    return GoogleCredential{QStringLiteral("ya29.test-access-") + subject,
                            AuthTest::unsignedGoogleIdToken(subject, subject + QStringLiteral("@example.com"))};
}

QString defaultKey() {
    // The store key of the session when no access group is set.
    return FirebaseAuthRest::sessionKey(AuthTest::projectId(), std::nullopt);
}

// The Identity Toolkit and Secure Token services played by a FakeBackend.
struct FakeServices {
    FakeBackend backend;

    // QVERIFY in a constructor only returns from it, so a failed listen is recorded as a failure
    // while the test goes on.
    FakeServices() { QVERIFY(backend.listen()); }

    FirebaseAuthRestOptions options() const {
        FirebaseAuthRestOptions options;
        options.apiKey = AuthTest::apiKey;
        options.projectId = AuthTest::projectId();
        options.identityToolkitOrigin = backend.baseUrl();
        // This origin ends in a slash while identityToolkitOrigin does not; the checks still
        // expect refreshes at exactly /v1/token.
        options.secureTokenOrigin = backend.baseUrl() + QStringLiteral("/");
        return options;
    }

    // Scripts a full anonymous sign-up. The sign-up gives id-1 and rt-1, valid for expiresIn
    // seconds, and the look-up gives user u-fake with a creation time. Each refresh gives id-2 and
    // rt-2. expiresIn goes out as a JSON string, as the refresh reply's expires_in does.
    void signUpGives(const QByteArray& expiresIn) {
        backend.on("POST", QStringLiteral("/v1/accounts:signUp"),
                   FakeReply::json(R"({"localId":"u-fake","idToken":"id-1","refreshToken":"rt-1","expiresIn":")" +
                                   expiresIn + "\"}"));
        backend.on("POST", QStringLiteral("/v1/accounts:lookup"),
                   FakeReply::json(R"({"users":[{"localId":"u-fake","createdAt":"1700000000000"}]})"));
        backend.on("POST", QStringLiteral("/v1/token"),
                   FakeReply::json(R"({"id_token":"id-2","refresh_token":"rt-2","expires_in":"3600"})"));
    }

    // Counts refreshes, which are the only requests made to the token endpoint.
    int tokenRequests() const { return int(backend.requestsTo("POST", QStringLiteral("/v1/token")).size()); }
};

} // namespace

class TestFirebaseAuthRest final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    // Against the emulator
    void signsInAnonymouslyAndKeepsTheSession();
    void noTokenWithoutUser();
    void forcedRefreshRenewsTheSession();
    void rejectedRefreshTokenSignsOut();
    void linksAnonymousUserToGoogle();
    void linkingACredentialOfAnotherAccountFails();
    void signsInWithAGoogleCredential();
    void newClientRestoresTheSession();
    void signOutRemovesTheSession();
    void accessGroupSelectsTheSession();
    void unreachableServiceIsANetworkFailure();
    void storeFailureLeavesNobodySignedIn();
    void unreadableSessionIsNeverReplaced();
    void noStoreMeansNoSignUp();

    // Against scripted replies
    void idTokenIsCachedUntilFiveMinutesBeforeExpiry_data();
    void idTokenIsCachedUntilFiveMinutesBeforeExpiry();
    void forcedRefreshPostsTheRefreshToken();
    void serviceErrorsAreMapped_data();
    void serviceErrorsAreMapped();

    // The stored item
    void damagedSessionMeansNoUser_data();
    void damagedSessionMeansNoUser();
    void unrecognisedMessagesKeepOnlyTheCode_data();
    void unrecognisedMessagesKeepOnlyTheCode();
    void brokenTransferIsANetworkFailure_data();
    void brokenTransferIsANetworkFailure();
    void oversizedReplyIsRefused();
    void deepReplyIsRefused_data();
    void deepReplyIsRefused();

private:
    // Recreated in each init, so each test function sees only its own console lines.
    std::unique_ptr<ConsoleCapture> m_console;
    // Values that must never appear on the console: init seeds the API key, and tests append
    // tokens as they get them.
    QStringList m_secrets;
};

void TestFirebaseAuthRest::init() {
    QVERIFY2(!AuthTest::emulatorHost().isEmpty(), "FIREBASE_AUTH_EMULATOR_HOST is not set");
    m_console = std::make_unique<ConsoleCapture>();
    m_secrets = {AuthTest::apiKey};
}

void TestFirebaseAuthRest::cleanup() {
    // The check runs first and the capture is dropped before QVERIFY2, which returns on failure,
    // so the capture ends with the test either way.
    const std::optional<QString> leaked = AuthTest::leakedSecret(*m_console, m_secrets);
    m_console.reset();
    QVERIFY2(!leaked, qPrintable(QStringLiteral("a console line carries ") + leaked.value_or(QString())));
}

void TestFirebaseAuthRest::signsInAnonymouslyAndKeepsTheSession() {
    MemorySecureStore store;
    FirebaseAuthRest auth(restOptions(), &store);
    QSignalSpy changes(&auth, &FirebaseAuth::authStateChanged);

    const FirebaseUser user = TaskWait::waitFor(auth.signInAnonymously());
    // sessionSecrets lists the stored ID token first and the refresh token second, as the scripted
    // refresh test shows.
    m_secrets << AuthTest::sessionSecrets(store, defaultKey());

    QVERIFY(!user.uid.isEmpty());
    QVERIFY(user.isAnonymous);
    QVERIFY(user.creationTime && user.creationTime->isValid());
    QVERIFY(user.providerIds.isEmpty());
    QCOMPARE(auth.currentUser()->uid, user.uid);
    QCOMPARE(changes.count(), 1);
    // The signal carries std::optional<FirebaseUser>; its single emission here holds the new user.
    QCOMPARE(changes.at(0).at(0).value<std::optional<FirebaseUser>>()->uid, user.uid);

    // A missing or unparsable item becomes a null Json, so the object check fails instead of the
    // test crashing.
    const Json item = JsonUtil::parse(store.value(defaultKey()).value_or(QString()).toUtf8()).value_or(Json());
    QVERIFY(item.is_object());
    QCOMPARE(JsonUtil::qstr(item["uid"].get<std::string>()), user.uid);
    QVERIFY(!item["refreshToken"].get<std::string>().empty());
    QVERIFY(item["isAnonymous"] == true);

    // An anonymous user already signed in is given again, not a new account.
    QCOMPARE(TaskWait::waitFor(auth.signInAnonymously()).uid, user.uid);
    QCOMPARE(changes.count(), 1);
    // The whole sign-in, repeat included, prints nothing.
    QVERIFY(m_console->lines().isEmpty());
}

void TestFirebaseAuthRest::noTokenWithoutUser() {
    MemorySecureStore store;
    FirebaseAuthRest auth(restOptions(), &store);
    // Without a user, the cached and the forced paths fail the same way, and so does linking.
    QCOMPARE(failureCode(auth.getIdToken(false)), QStringLiteral("no-current-user"));
    QCOMPARE(failureCode(auth.getIdToken(true)), QStringLiteral("no-current-user"));
    QCOMPARE(failureCode(auth.linkWithCredential(googleCredential(AuthTest::uniqueSubject()))),
             QStringLiteral("no-current-user"));
}

void TestFirebaseAuthRest::forcedRefreshRenewsTheSession() {
    MemorySecureStore store;
    FirebaseAuthRest auth(restOptions(), &store);
    const FirebaseUser user = TaskWait::waitFor(auth.signInAnonymously());
    const QStringList before = AuthTest::sessionSecrets(store, defaultKey());
    m_secrets << before;

    const QString cached = TaskWait::waitFor(auth.getIdToken(false));
    // The unforced call hands out the same ID token that was stored at sign-in.
    QCOMPARE(cached, before.at(0));

    // The forced call gets a new token from the emulator; its user_id claim must still be the
    // signed-in uid.
    const QString refreshed = TaskWait::waitFor(auth.getIdToken(true));
    m_secrets << refreshed << AuthTest::sessionSecrets(store, defaultKey());
    const Json claims = AuthTest::jwtClaims(refreshed);
    QVERIFY(claims.is_object());
    QCOMPARE(JsonUtil::qstr(claims["user_id"].get<std::string>()), user.uid);
    // The refreshed token is the one kept and handed out from now on.
    QCOMPARE(AuthTest::sessionSecrets(store, defaultKey()).at(0), refreshed);
    QCOMPARE(TaskWait::waitFor(auth.getIdToken(false)), refreshed);
}

void TestFirebaseAuthRest::rejectedRefreshTokenSignsOut() {
    MemorySecureStore store;
    FirebaseAuthRest auth(restOptions(), &store);
    TaskWait::waitFor(auth.signInAnonymously());
    const QString idToken = TaskWait::waitFor(auth.getIdToken(false));
    m_secrets << AuthTest::sessionSecrets(store, defaultKey());
    // The account is deleted on the emulator behind the client's back, so its refresh token is no
    // longer accepted.
    QVERIFY(AuthTest::deleteAccount(idToken));
    // The spy is created only now, so it counts just the sign-out caused by the failed refresh.
    QSignalSpy changes(&auth, &FirebaseAuth::authStateChanged);

    QCOMPARE(failureCode(auth.getIdToken(true)), QStringLiteral("invalid-user-token"));

    QVERIFY(!auth.currentUser());
    // The stored item goes as well, not just the in-memory user.
    QVERIFY(!store.contains(defaultKey()));
    QCOMPARE(changes.count(), 1);
    QVERIFY(!changes.at(0).at(0).value<std::optional<FirebaseUser>>());
}

void TestFirebaseAuthRest::linksAnonymousUserToGoogle() {
    MemorySecureStore store;
    FirebaseAuthRest auth(restOptions(), &store);
    const FirebaseUser anonymous = TaskWait::waitFor(auth.signInAnonymously());
    const QString subject = AuthTest::uniqueSubject();
    const GoogleCredential credential = googleCredential(subject);
    m_secrets << *credential.accessToken << *credential.idToken << AuthTest::sessionSecrets(store, defaultKey());
    // Created after sign-in so it counts only the link.
    QSignalSpy changes(&auth, &FirebaseAuth::authStateChanged);

    const FirebaseUser linked = TaskWait::waitFor(auth.linkWithCredential(credential));
    m_secrets << AuthTest::sessionSecrets(store, defaultKey());

    QCOMPARE(linked.uid, anonymous.uid);
    QVERIFY(!linked.isAnonymous);
    QCOMPARE(linked.providerIds, QStringList{QStringLiteral("google.com")});
    QCOMPARE(linked.email, std::optional<QString>(subject + QStringLiteral("@example.com")));
    QCOMPARE(auth.currentUser()->providerIds, linked.providerIds);
    QCOMPARE(changes.count(), 1);
    const Json item = JsonUtil::parse(store.value(defaultKey()).value_or(QString()).toUtf8()).value_or(Json());
    QVERIFY(item["isAnonymous"] == false);
    // The stored item is rewritten with the linked state, so a restart sees the Google provider.
    QCOMPARE(JsonUtil::dump(item["providerIds"]), QStringLiteral(R"(["google.com"])"));

    // A second Google identity is refused before anything is sent.
    FirebaseAuthRest offline(restOptions(AuthTest::closedHost()), &store);
    TaskWait::waitFor(offline.restoreSession());
    QCOMPARE(failureCode(offline.linkWithCredential(googleCredential(AuthTest::uniqueSubject()))),
             QStringLiteral("provider-already-linked"));
}

void TestFirebaseAuthRest::linkingACredentialOfAnotherAccountFails() {
    MemorySecureStore firstStore;
    FirebaseAuthRest first(restOptions(), &firstStore);
    TaskWait::waitFor(first.signInAnonymously());
    const GoogleCredential credential = googleCredential(AuthTest::uniqueSubject());
    // The first account now owns this Google identity.
    TaskWait::waitFor(first.linkWithCredential(credential));

    MemorySecureStore secondStore;
    FirebaseAuthRest second(restOptions(), &secondStore);
    const FirebaseUser anonymous = TaskWait::waitFor(second.signInAnonymously());
    m_secrets << *credential.idToken << AuthTest::sessionSecrets(firstStore, defaultKey())
              << AuthTest::sessionSecrets(secondStore, defaultKey());

    // Linking the same credential to a second anonymous account fails and leaves that account as
    // it was.
    QCOMPARE(failureCode(second.linkWithCredential(credential)), QStringLiteral("credential-already-in-use"));
    QCOMPARE(second.currentUser()->uid, anonymous.uid);
    QVERIFY(second.currentUser()->isAnonymous);
}

void TestFirebaseAuthRest::signsInWithAGoogleCredential() {
    MemorySecureStore firstStore;
    FirebaseAuthRest first(restOptions(), &firstStore);
    const FirebaseUser owner = TaskWait::waitFor(first.signInAnonymously());
    const GoogleCredential credential = googleCredential(AuthTest::uniqueSubject());
    TaskWait::waitFor(first.linkWithCredential(credential));

    MemorySecureStore store;
    FirebaseAuthRest auth(restOptions(), &store);
    QSignalSpy changes(&auth, &FirebaseAuth::authStateChanged);
    // Signing in with an already linked credential gives that account rather than a new one, with
    // one announcement.
    const FirebaseUser user = TaskWait::waitFor(auth.signInWithCredential(credential));
    m_secrets << *credential.idToken << AuthTest::sessionSecrets(store, defaultKey());

    QCOMPARE(user.uid, owner.uid);
    QVERIFY(!user.isAnonymous);
    QCOMPARE(auth.currentUser()->uid, owner.uid);
    QCOMPARE(changes.count(), 1);
}

void TestFirebaseAuthRest::newClientRestoresTheSession() {
    MemorySecureStore store;
    FirebaseUser user;
    {
        FirebaseAuthRest before(restOptions(), &store);
        user = TaskWait::waitFor(before.signInAnonymously());
    }
    const QStringList kept = AuthTest::sessionSecrets(store, defaultKey());
    m_secrets << kept;

    FirebaseAuthRest after(restOptions(), &store);
    QSignalSpy changes(&after, &FirebaseAuth::authStateChanged);
    TaskWait::waitFor(after.restoreSession());

    // Restoring announces the restored user once, as a sign-in would.
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.at(0).at(0).value<std::optional<FirebaseUser>>()->uid, user.uid);
    QCOMPARE(after.currentUser()->uid, user.uid);
    // Creation time survives the round trip through the stored item.
    QCOMPARE(after.currentUser()->creationTime, user.creationTime);
    QVERIFY(after.currentUser()->isAnonymous);
    // The first token after a restore is the stored one, and a forced refresh then works from the
    // stored refresh token.
    QCOMPARE(TaskWait::waitFor(after.getIdToken(false)), kept.at(0));
    const QString refreshed = TaskWait::waitFor(after.getIdToken(true));
    m_secrets << refreshed;
    QCOMPARE(JsonUtil::qstr(AuthTest::jwtClaims(refreshed)["user_id"].get<std::string>()), user.uid);
}

void TestFirebaseAuthRest::signOutRemovesTheSession() {
    MemorySecureStore store;
    FirebaseAuthRest auth(restOptions(), &store);
    TaskWait::waitFor(auth.signInAnonymously());
    m_secrets << AuthTest::sessionSecrets(store, defaultKey());
    QSignalSpy changes(&auth, &FirebaseAuth::authStateChanged);

    TaskWait::waitFor(auth.signOut());

    QVERIFY(!auth.currentUser());
    QVERIFY(!store.contains(defaultKey()));
    QCOMPARE(changes.count(), 1);
    QVERIFY(!changes.at(0).at(0).value<std::optional<FirebaseUser>>());
    QCOMPARE(failureCode(auth.getIdToken(false)), QStringLiteral("no-current-user"));

    // Nobody to sign out: nothing changes, nothing is announced.
    TaskWait::waitFor(auth.signOut());
    QCOMPARE(changes.count(), 1);

    // A new client over the same store finds nothing to restore.
    FirebaseAuthRest later(restOptions(), &store);
    TaskWait::waitFor(later.restoreSession());
    QVERIFY(!later.currentUser());
}

void TestFirebaseAuthRest::accessGroupSelectsTheSession() {
    MemorySecureStore store;
    FirebaseAuthRest auth(restOptions(), &store);
    const QString group = QStringLiteral("TEAM123.app.brimlet.shared");
    auth.useUserAccessGroup(group);
    // With a group set, the key gains the group as a third colon-separated part after the project
    // id.
    QCOMPARE(auth.sessionKey(), QStringLiteral("firebase_auth_user:%1:%2").arg(AuthTest::projectId(), group));

    const FirebaseUser user = TaskWait::waitFor(auth.signInAnonymously());
    m_secrets << AuthTest::sessionSecrets(store, auth.sessionKey());
    QVERIFY(store.contains(auth.sessionKey()));
    // The default key stays empty, so the two groups hold separate sessions.
    QVERIFY(!store.contains(defaultKey()));

    // Back in the default group, which holds nobody; then in the shared group again, the user.
    QSignalSpy changes(&auth, &FirebaseAuth::authStateChanged);
    auth.useUserAccessGroup(std::nullopt);
    // useUserAccessGroup returns nothing to wait on, so QTRY_COMPARE spins the event loop until
    // the reload has announced the empty group.
    QTRY_COMPARE(changes.count(), 1);
    QVERIFY(!auth.currentUser());
    auth.useUserAccessGroup(group);
    // The second switch announces the user restored from the shared group's item.
    QTRY_COMPARE(changes.count(), 2);
    QCOMPARE(auth.currentUser()->uid, user.uid);
}

void TestFirebaseAuthRest::unreachableServiceIsANetworkFailure() {
    MemorySecureStore store;
    {
        FirebaseAuthRest online(restOptions(), &store);
        TaskWait::waitFor(online.signInAnonymously());
    }
    m_secrets << AuthTest::sessionSecrets(store, defaultKey());

    // Same stored session, but every request goes to a closed host.
    FirebaseAuthRest offline(restOptions(AuthTest::closedHost()), &store);
    TaskWait::waitFor(offline.restoreSession());
    const QString uid = offline.currentUser()->uid;

    QCOMPARE(failureCode(offline.getIdToken(true)), QStringLiteral("network-request-failed"));
    // A failure to reach the service says nothing about the session: the user stays.
    QCOMPARE(offline.currentUser()->uid, uid);
    QVERIFY(store.contains(defaultKey()));

    MemorySecureStore emptyStore;
    FirebaseAuthRest nobody(restOptions(AuthTest::closedHost()), &emptyStore);
    // With nobody stored, the sign-up itself cannot reach the service, and no user appears.
    QCOMPARE(failureCode(nobody.signInAnonymously()), QStringLiteral("network-request-failed"));
    QVERIFY(!nobody.currentUser());
}

void TestFirebaseAuthRest::storeFailureLeavesNobodySignedIn() {
    MemorySecureStore store;
    // Every store call fails from the start, so the sign-up cannot keep its session.
    store.setFailing(true);
    FirebaseAuthRest auth(restOptions(), &store);
    QSignalSpy changes(&auth, &FirebaseAuth::authStateChanged);

    QCOMPARE(failureCode(auth.signInAnonymously()), QStringLiteral("keychain-error"));
    QVERIFY(!auth.currentUser());
    // No user was ever set, so nothing is announced.
    QCOMPARE(changes.count(), 0);

    // Signed in, then the store fails: the sign-out fails and the user stays.
    store.setFailing(false);
    TaskWait::waitFor(auth.signInAnonymously());
    m_secrets << AuthTest::sessionSecrets(store, defaultKey());
    store.setFailing(true);
    // The removal fails and the user is kept.
    QCOMPARE(failureCode(auth.signOut()), QStringLiteral("keychain-error"));
    QVERIFY(auth.currentUser());
}

// A read that failed (a locked keyring, a dismissed prompt) says nothing about the stored account: in
// that start nobody is signed up, in or out, and the item stays as it was, even once the store answers again.
void TestFirebaseAuthRest::unreadableSessionIsNeverReplaced() {
    // Holds only uid, refreshToken and isAnonymous, the fields the damaged-item rows show are
    // required, so this item restores once it can be read.
    const QString item = QStringLiteral(R"({"uid":"u-old","refreshToken":"rt-old-MARKER","isAnonymous":true})");
    FakeServices services;
    services.signUpGives("3600");
    MemorySecureStore store;
    store.setValue(defaultKey(), item);
    // The reason given here is what the console line below must quote.
    store.setFailing(true, QStringLiteral("the keyring is locked"));
    FirebaseAuthRest auth(services.options(), &store);
    m_secrets << QStringLiteral("rt-old-MARKER");

    TaskWait::waitFor(auth.restoreSession());
    QVERIFY(!auth.currentUser());
    QCOMPARE(m_console->lines(), QStringList{QStringLiteral("Firebase Auth: could not read the stored session: "
                                                            "the keyring is locked")});

    store.setFailing(false);
    // Counters start over, so the checks below count only what the calls after recovery do.
    store.resetCounters();
    QCOMPARE(failureCode(auth.signInAnonymously()), QStringLiteral("keychain-error"));
    QCOMPARE(failureCode(auth.signInWithCredential(googleCredential(QStringLiteral("s1")))),
             QStringLiteral("keychain-error"));
    // Signing out succeeds, with an empty code, yet removes nothing.
    QCOMPARE(failureCode(auth.signOut()), QString());
    // None of these calls reached the scripted services, although sign-up replies were ready.
    QVERIFY(services.backend.requests().isEmpty());
    QCOMPARE(store.writeCount() + store.removeCount(), 0);
    QCOMPARE(store.value(defaultKey()), std::optional<QString>(item));
    QVERIFY(!auth.currentUser());

    // The next read that succeeds ends it.
    TaskWait::waitFor(auth.restoreSession());
    QCOMPARE(auth.currentUser()->uid, QStringLiteral("u-old"));
}

void TestFirebaseAuthRest::noStoreMeansNoSignUp() {
    FakeServices services;
    services.signUpGives("3600");
    // No store at all: restoring completes, and sign-up is refused before any request.
    FirebaseAuthRest auth(services.options(), nullptr);

    TaskWait::waitFor(auth.restoreSession());
    QCOMPARE(failureCode(auth.signInAnonymously()), QStringLiteral("keychain-error"));
    QVERIFY(services.backend.requests().isEmpty());
    QVERIFY(!auth.currentUser());
}

void TestFirebaseAuthRest::idTokenIsCachedUntilFiveMinutesBeforeExpiry_data() {
    QTest::addColumn<QByteArray>("expiresIn");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("refreshes");
    // Worked rows: 3600 s and 360 s left are both more than the 300 s margin, so the sign-up's
    // id-1 is handed out with no refresh. 299 s is inside the margin, so one refresh runs and id-2
    // comes back.
    QTest::newRow("an hour left") << QByteArray("3600") << "id-1" << 0;
    QTest::newRow("six minutes left") << QByteArray("360") << "id-1" << 0;
    QTest::newRow("under five minutes left") << QByteArray("299") << "id-2" << 1;
}

void TestFirebaseAuthRest::idTokenIsCachedUntilFiveMinutesBeforeExpiry() {
    QFETCH(QByteArray, expiresIn);
    QFETCH(QString, expected);
    QFETCH(int, refreshes);
    FakeServices services;
    services.signUpGives(expiresIn);
    MemorySecureStore store;
    FirebaseAuthRest auth(services.options(), &store);
    TaskWait::waitFor(auth.signInAnonymously());

    QCOMPARE(TaskWait::waitFor(auth.getIdToken(false)), expected);
    QCOMPARE(services.tokenRequests(), refreshes);
    // rt-2 is listed too, for the row that refreshes.
    m_secrets << QStringLiteral("rt-1") << QStringLiteral("rt-2");
}

void TestFirebaseAuthRest::forcedRefreshPostsTheRefreshToken() {
    FakeServices services;
    services.signUpGives("3600");
    MemorySecureStore store;
    FirebaseAuthRest auth(services.options(), &store);
    TaskWait::waitFor(auth.signInAnonymously());

    QCOMPARE(TaskWait::waitFor(auth.getIdToken(true)), QStringLiteral("id-2"));

    const auto requests = services.backend.requestsTo("POST", QStringLiteral("/v1/token"));
    QCOMPARE(requests.size(), 1);
    // The refresh is form-encoded, not JSON, and the API key travels in the query string.
    QCOMPARE(requests.at(0).body, QByteArray("grant_type=refresh_token&refresh_token=rt-1"));
    QCOMPARE(requests.at(0).header("content-type"), QByteArray("application/x-www-form-urlencoded"));
    QCOMPARE(requests.at(0).query.queryItemValue(QStringLiteral("key")), AuthTest::apiKey);
    const auto signUp = services.backend.requestsTo("POST", QStringLiteral("/v1/accounts:signUp"));
    QCOMPARE(signUp.at(0).body, QByteArray(R"({"returnSecureToken":true})"));
    // The store now holds the refreshed pair, ID token first.
    QCOMPARE(AuthTest::sessionSecrets(store, defaultKey()), (QStringList{"id-2", "rt-2"}));
    // From now on the new token is cached, and the next refresh sends the new refresh token.
    QCOMPARE(TaskWait::waitFor(auth.getIdToken(false)), QStringLiteral("id-2"));
    QCOMPARE(services.tokenRequests(), 1);
    TaskWait::waitFor(auth.getIdToken(true));
    // The second forced refresh sends rt-2, so the rotated refresh token replaced the first one.
    QCOMPARE(services.backend.requestsTo("POST", QStringLiteral("/v1/token")).at(1).body,
             QByteArray("grant_type=refresh_token&refresh_token=rt-2"));
    m_secrets << QStringLiteral("rt-1") << QStringLiteral("rt-2");
}

void TestFirebaseAuthRest::serviceErrorsAreMapped_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("code");
    // Builds an error reply in the service's shape, with the message as the only part that varies.
    const auto error = [](const char* message) {
        return QByteArray(R"({"error":{"code":400,"message":")") + message + R"(","status":"INVALID_ARGUMENT"}})";
    };
    // Two different service messages map to the same code.
    QTest::newRow("federated id linked") << 400 << error("FEDERATED_USER_ID_ALREADY_LINKED")
                                         << "credential-already-in-use";
    QTest::newRow("credential in use") << 400 << error("CREDENTIAL_ALREADY_IN_USE") << "credential-already-in-use";
    QTest::newRow("provider linked") << 400 << error("PROVIDER_ALREADY_LINKED") << "provider-already-linked";
    QTest::newRow("token expired") << 400 << error("TOKEN_EXPIRED") << "user-token-expired";
    QTest::newRow("user not found") << 400 << error("USER_NOT_FOUND") << "user-not-found";
    QTest::newRow("refresh token invalid") << 400 << error("INVALID_REFRESH_TOKEN") << "invalid-user-token";
    QTest::newRow("user disabled") << 400 << error("USER_DISABLED") << "user-disabled";
    // Text after " : " is dropped: TOO_MANY_ATTEMPTS_TRY_LATER alone decides, and maps to
    // too-many-requests.
    QTest::newRow("code with detail") << 400 << error("TOO_MANY_ATTEMPTS_TRY_LATER : slow down") << "too-many-requests";
    // An unmapped code is lowercased with underscores turned into hyphens: SOME_NEW_CODE becomes
    // some-new-code.
    QTest::newRow("unknown code") << 400 << error("SOME_NEW_CODE") << "some-new-code";
    // A free-text message is recognised whole.
    QTest::newRow("bad API key") << 400 << error("API key not valid. Please pass a valid API key.")
                                 << "invalid-api-key";
    // An errorMessage field counts as a failure even under status 200.
    QTest::newRow("error in a successful reply")
        << 200 << QByteArray(R"({"errorMessage":"FEDERATED_USER_ID_ALREADY_LINKED"})") << "credential-already-in-use";
    QTest::newRow("not JSON") << 502 << QByteArray("<html>Bad Gateway</html>") << "internal-error";
    // A 200 reply without tokens is a failure too, as is a body that is not JSON.
    QTest::newRow("no tokens") << 200 << QByteArray(R"({"localId":"u"})") << "internal-error";
}

void TestFirebaseAuthRest::serviceErrorsAreMapped() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, code);
    FakeServices services;
    services.backend.on("POST", QStringLiteral("/v1/accounts:signUp"), FakeReply::json(body, status));
    MemorySecureStore store;
    FirebaseAuthRest auth(services.options(), &store);

    QCOMPARE(failureCode(auth.signInAnonymously()), code);
    QVERIFY(!auth.currentUser());
    // Whatever the failure, nothing is written to the store.
    QCOMPARE(store.count(), 0);
}

void TestFirebaseAuthRest::damagedSessionMeansNoUser_data() {
    QTest::addColumn<QString>("item");
    QTest::newRow("not JSON") << "{\"uid\":";
    QTest::newRow("not an object") << "[\"uid\"]";
    // The rows without refreshToken, with an empty uid or without isAnonymous show these three
    // fields are required. The later rows show that optional fields must have their right types
    // when present.
    QTest::newRow("no refresh token") << R"({"uid":"u1","isAnonymous":true})";
    QTest::newRow("empty user id") << R"({"uid":"","refreshToken":"rt","isAnonymous":true})";
    QTest::newRow("no anonymous flag") << R"({"uid":"u1","refreshToken":"rt"})";
    QTest::newRow("e-mail of the wrong type") << R"({"uid":"u1","refreshToken":"rt","isAnonymous":false,"email":7})";
    QTest::newRow("expiry as text")
        << R"({"uid":"u1","refreshToken":"rt","isAnonymous":true,"idTokenExpiresAt":"soon"})";
    QTest::newRow("providers not a list")
        << R"({"uid":"u1","refreshToken":"rt","isAnonymous":true,"providerIds":"google.com"})";
    // A million nested arrays inside an optional field must be refused like the other rows.
    QTest::newRow("nested a million levels deep")
        << QStringLiteral(R"({"uid":"u1","refreshToken":"rt","isAnonymous":true,"photoUrl":)") +
               QString(1000000, u'[') + QString(1000000, u']') + u'}';
}

void TestFirebaseAuthRest::damagedSessionMeansNoUser() {
    QFETCH(QString, item);
    MemorySecureStore store;
    store.setValue(defaultKey(), item);
    // The closed host keeps the network out of it, so the outcome rests on the stored item alone.
    FirebaseAuthRest auth(restOptions(AuthTest::closedHost()), &store);
    QSignalSpy changes(&auth, &FirebaseAuth::authStateChanged);

    TaskWait::waitFor(auth.restoreSession());

    QVERIFY(!auth.currentUser());
    // Even a damaged item ends in one announcement of nobody, so listeners learn the start state.
    QCOMPARE(changes.count(), 1);
    QVERIFY(!changes.at(0).at(0).value<std::optional<FirebaseUser>>());
    QCOMPARE(m_console->lines(),
             QStringList{QStringLiteral("Firebase Auth: the stored session is damaged; starting signed out")});
}

void TestFirebaseAuthRest::unrecognisedMessagesKeepOnlyTheCode_data() {
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("printed");
    // Only a leading upper-case code survives and is printed as the message; without one, the
    // generic message is used. The MARKER text in either row never appears.
    QTest::newRow("code then text") << QByteArray("INTERNAL idToken=MARKER-1 was refused")
                                    << "[firebase_auth/internal-error] INTERNAL";
    QTest::newRow("text only") << QByteArray("Request for refresh_token MARKER-2 failed")
                               << "[firebase_auth/internal-error] An internal error has occurred.";
}

// Free text from the service can quote the request back: none of it reaches the failure.
void TestFirebaseAuthRest::unrecognisedMessagesKeepOnlyTheCode() {
    QFETCH(QByteArray, message);
    QFETCH(QString, printed);
    FakeServices services;
    services.backend.on("POST", QStringLiteral("/v1/accounts:signUp"),
                        FakeReply::json(R"({"error":{"code":500,"message":")" + message + R"("}})", 500));
    MemorySecureStore store;
    FirebaseAuthRest auth(services.options(), &store);

    QCOMPARE(failureText(auth.signInAnonymously()), printed);
}

void TestFirebaseAuthRest::brokenTransferIsANetworkFailure_data() {
    QTest::addColumn<bool>("stall");
    QTest::newRow("connection closed mid-body") << false;
    QTest::newRow("body stalls until the transfer time-out") << true;
}

void TestFirebaseAuthRest::brokenTransferIsANetworkFailure() {
    QFETCH(bool, stall);
    FakeServices services;
    FakeReply reply = FakeReply::json(R"({"localId":"u-fake","idToken":"id-1","refreshToken":"rt-1"})");
    // closeMidBody cuts the connection part-way through the body; stallMidBody stops sending and
    // leaves the connection open.
    reply.closeMidBody = !stall;
    reply.stallMidBody = stall;
    services.backend.on("POST", QStringLiteral("/v1/accounts:signUp"), reply);
    FirebaseAuthRestOptions options = services.options();
    // A short time-out keeps the stalled row to a fraction of a second instead of the 30 s
    // default.
    options.transferTimeout = std::chrono::milliseconds(200);
    MemorySecureStore store;
    FirebaseAuthRest auth(options, &store);

    QCOMPARE(failureCode(auth.signInAnonymously()), QStringLiteral("network-request-failed"));
    QVERIFY(!auth.currentUser());
}

void TestFirebaseAuthRest::oversizedReplyIsRefused() {
    FakeServices services;
    services.signUpGives("3600");
    services.backend.on(
        "POST", QStringLiteral("/v1/accounts:lookup"),
        FakeReply::json(R"({"users":[{"localId":"u-fake","padding":")" + QByteArray(5000, 'x') + R"("}]})"));
    FirebaseAuthRestOptions options = services.options();
    options.maxReplyBytes = 4096;
    MemorySecureStore store;
    FirebaseAuthRest auth(options, &store);

    QCOMPARE(failureText(auth.signInAnonymously()),
             QStringLiteral("[firebase_auth/internal-error] The service's reply is too large."));
    // The sign-up itself succeeded, yet nothing was stored: the session is kept only after the
    // look-up succeeds.
    QCOMPARE(store.count(), 0);

    // The production limits: 32 MB, and 30 s of silence.
    QCOMPARE(FirebaseAuthRestOptions().maxReplyBytes, qint64(33554432));
    QCOMPARE(FirebaseAuthRestOptions().transferTimeout, std::chrono::milliseconds(30000));
}

void TestFirebaseAuthRest::deepReplyIsRefused_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    // Each row nests one reply past the parser's limit: the sign-up reply, the error object of a
    // failed sign-up, and the users list of the look-up after a good sign-up.
    QTest::newRow("sign-up, a million levels") << "/v1/accounts:signUp" << nestedArrays(1000000) << 200;
    QTest::newRow("sign-up error, 120000 levels")
        << "/v1/accounts:signUp" << QByteArray(R"({"error":)") + nestedArrays(120000) + "}" << 400;
    QTest::newRow("look-up, 200000 levels")
        << "/v1/accounts:lookup" << QByteArray(R"({"users":)") + nestedArrays(200000) + "}" << 200;
}

// A reply nested past the parser's limit fails like any reply that is not JSON, without recursing over it.
void TestFirebaseAuthRest::deepReplyIsRefused() {
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    FakeServices services;
    services.signUpGives("3600");
    services.backend.on("POST", path, FakeReply::json(body, status));
    MemorySecureStore store;
    FirebaseAuthRest auth(services.options(), &store);

    // All three rows end in internal-error, the code of a reply that is not JSON.
    QCOMPARE(failureCode(auth.signInAnonymously()), QStringLiteral("internal-error"));
    QVERIFY(!auth.currentUser());
}

QTEST_GUILESS_MAIN(TestFirebaseAuthRest)
#include "tst_firebase_auth_rest.moc"
