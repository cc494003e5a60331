/*
 * Exercises how FirebaseCore starts up and hands out its FirebaseAuth instance. Calling auth()
 * before initializeApp throws no-app, and initializeApp checks its options before it reads the
 * secure store. A session already in the store is restored by the time initializeApp completes and
 * authAvailable fires. A second start with the same options is accepted, different options are
 * refused, and a missing store stops the start. Each test builds its own store and core and uses
 * TaskWait::waitFor to run each coroutine task to completion.
 */
#include <QSignalSpy>
#include <QTest>

#include "auth_test_support.h"
#include "platform/firebase_auth_rest.h"
#include "platform/firebase_core.h"

namespace {

// Expects task to fail with a FirebaseException of the given code.
template <typename T> bool failsWith(QCoro::Task<T> task, const QString& code, QString* what = nullptr) {
    // Returns true only when the task throws a FirebaseException whose code matches. A task that
    // completes normally gives false, and exceptions of other types propagate to the caller. The
    // message is copied into what when a pointer is given.
    try {
        TaskWait::waitFor(std::move(task));
    } catch (const FirebaseException& e) {
        if (what)
            *what = QString::fromUtf8(e.what());
        return e.code() == code;
    }
    return false;
}

// Builds the JSON of a stored anonymous session for the given uid, with a refresh token but an
// empty ID token and null profile fields.
QString storedSession(const QString& uid) {
    return QStringLiteral(R"({"uid":"%1","refreshToken":"rt-kept","idToken":"","idTokenExpiresAt":null,)"
                          R"("email":null,"phoneNumber":null,"displayName":null,"photoUrl":null,)"
                          R"("isAnonymous":true,"createdAt":1700000000000,"providerIds":[]})")
        .arg(uid);
}

} // namespace

class TestFirebaseCore final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void authBeforeInitializeFails();
    void rejectsIncompleteOptions_data();
    void rejectsIncompleteOptions();
    void restoresTheStoredUserBeforeAuthAnswers();
    void secondStartNeedsTheSameOptions();
    void needsTheSecureStore();
};

void TestFirebaseCore::authBeforeInitializeFails() {
    MemorySecureStore store;
    FirebaseCore core(&store);
    QVERIFY(!core.isInitialized());
    try {
        core.auth();
        QFAIL("auth() answered before initializeApp");
    } catch (const FirebaseException& e) {
        QCOMPARE(e.code(), QStringLiteral("no-app"));
        QVERIFY(QString::fromUtf8(e.what()).startsWith(QStringLiteral("[core/no-app] ")));
    }
}

void TestFirebaseCore::rejectsIncompleteOptions_data() {
    QTest::addColumn<QString>("apiKey");
    QTest::addColumn<QString>("projectId");
    // The blank row shows that a whitespace-only key is treated like an empty one.
    QTest::newRow("no API key") << ""
                                << "demo-test";
    QTest::newRow("blank API key") << "  "
                                   << "demo-test";
    QTest::newRow("no project id") << "key"
                                   << "";
}

void TestFirebaseCore::rejectsIncompleteOptions() {
    QFETCH(QString, apiKey);
    QFETCH(QString, projectId);
    MemorySecureStore store;
    FirebaseCore core(&store);
    FirebaseAppOptions options = AuthTest::appOptions(AuthTest::closedHost());
    options.apiKey = apiKey;
    options.projectId = projectId;
    QVERIFY(failsWith(core.initializeApp(options), QStringLiteral("invalid-options")));
    QVERIFY(!core.isInitialized());
    // No reads shows that bad options are rejected before the secure store is touched.
    QCOMPARE(store.readCount(), 0);
}

void TestFirebaseCore::restoresTheStoredUserBeforeAuthAnswers() {
    MemorySecureStore store;
    store.setLatency(std::chrono::milliseconds(0));
    const FirebaseAppOptions options = AuthTest::appOptions(AuthTest::closedHost());
    // The session is written under the project's key before the core exists, so initializeApp
    // finds it during start-up.
    store.setValue(FirebaseAuthRest::sessionKey(options.projectId, std::nullopt),
                   storedSession(QStringLiteral("kept")));
    FirebaseCore core(&store);
    QSignalSpy available(&core, &FirebaseCore::authAvailable);

    TaskWait::waitFor(core.initializeApp(options));

    QVERIFY(core.isInitialized());
    // Exactly one authAvailable signal has arrived by the time initializeApp returns, and it
    // carries the same pointer that auth() later returns.
    QCOMPARE(available.count(), 1);
    FirebaseAuth* auth = core.auth();
    QCOMPARE(available.at(0).at(0).value<FirebaseAuth*>(), auth);
    QVERIFY(auth->currentUser());
    QCOMPARE(auth->currentUser()->uid, QStringLiteral("kept"));
    QVERIFY(auth->currentUser()->isAnonymous);
}

void TestFirebaseCore::secondStartNeedsTheSameOptions() {
    MemorySecureStore store;
    FirebaseCore core(&store);
    const FirebaseAppOptions options = AuthTest::appOptions(AuthTest::closedHost());
    TaskWait::waitFor(core.initializeApp(options));
    FirebaseAuth* auth = core.auth();

    // Starting again with identical options succeeds and keeps the existing auth instance.
    TaskWait::waitFor(core.initializeApp(options));
    QCOMPARE(core.auth(), auth);

    FirebaseAppOptions other = options;
    other.projectId = QStringLiteral("another-project");
    // Only the projectId differs, yet the call fails with duplicate-app and the first auth
    // instance stays in place.
    QVERIFY(failsWith(core.initializeApp(other), QStringLiteral("duplicate-app")));
    QCOMPARE(core.auth(), auth);
}

void TestFirebaseCore::needsTheSecureStore() {
    // The source yields a null store, so initializeApp must fail with no-secure-store and leave
    // the core uninitialized.
    FirebaseCore core(FirebaseCore::SecureStoreSource([] { return static_cast<SecureStore*>(nullptr); }));
    QVERIFY(
        failsWith(core.initializeApp(AuthTest::appOptions(AuthTest::closedHost())), QStringLiteral("no-secure-store")));
    QVERIFY(!core.isInitialized());
}

QTEST_GUILESS_MAIN(TestFirebaseCore)
#include "tst_firebase_core.moc"
