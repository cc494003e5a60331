/*
 * Drives the auth providers of a RootScope against the Firebase Auth emulator: authStateProvider
 * loads asynchronously, and currentUserProvider and isAuthenticatedProvider follow it. Each test
 * builds a MemorySecureStore, a FirebaseCore over it and a scope from PlatformServices. It then
 * waits with TaskWait and QTRY_ macros for the state to settle. init requires
 * FIREBASE_AUTH_EMULATOR_HOST and starts a ConsoleCapture. cleanup resets the Firebase-ready flag
 * and fails the test if any collected secret appears in a captured console line.
 */
#include <memory>

#include <QTest>

#include "auth_test_support.h"
#include "core/state/root_scope.h"
#include "platform/firebase_core.h"
#include "platform/firebase_ready.h"
#include "platform/platform_services.h"
#include "providers/auth_provider.h"

namespace {

// AuthState's value is doubly optional: an outer empty means no data yet, an inner empty means
// nobody is signed in; both become nullopt here.
std::optional<AppUser> userOf(const AuthState& state) {
    return state.value() ? *state.value() : std::nullopt;
}

} // namespace

class TestAuthProvider final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void withoutFirebaseNobodyIsSignedIn();
    void followsSignInAndSignOut();
    void startsWithTheRestoredUser();
    void invalidatedStateIsFollowedAgain();

private:
    // Recreated in init for every test, so each test's console output is checked on its own.
    std::unique_ptr<ConsoleCapture> m_console;
    // Starts with the API key; tests append session tokens as sign-ins create them.
    QStringList m_secrets;
};

void TestAuthProvider::init() {
    QVERIFY2(!AuthTest::emulatorHost().isEmpty(), "FIREBASE_AUTH_EMULATOR_HOST is not set");
    m_console = std::make_unique<ConsoleCapture>();
    m_secrets = {AuthTest::apiKey};
}

void TestAuthProvider::cleanup() {
    // Reset first so the next test starts with Firebase not ready, whatever this one set.
    setFirebaseReady(false);
    const std::optional<QString> leaked = AuthTest::leakedSecret(*m_console, m_secrets);
    // The capture is released before the check, so it ends even when QVERIFY2 fails and returns.
    m_console.reset();
    QVERIFY2(!leaked, qPrintable(QStringLiteral("a console line carries ") + leaked.value_or(QString())));
}

void TestAuthProvider::withoutFirebaseNobodyIsSignedIn() {
    // With Firebase not ready the scope gets a null auth object, and the state must settle to "no
    // user" without touching Firebase or the store.
    setFirebaseReady(false);
    MemorySecureStore store;
    FirebaseCore core(&store);
    RootScope scope(PlatformServices{nullptr, &core, &store});

    auto& authenticated = scope.read(isAuthenticatedProvider);
    auto& user = scope.read(currentUserProvider);
    auto& state = scope.read(authStateProvider);
    // Right after the first read the state is still loading, while the derived providers already
    // report false and no user.
    QVERIFY(state.state().isLoading());
    QVERIFY(!authenticated.state());
    QVERIFY(!user.state());

    QTRY_VERIFY(state.state().hasData());
    QVERIFY(!*state.state().value());
    QVERIFY(!authenticated.state());
    QVERIFY(!user.state());
    // Firebase was never asked.
    QVERIFY(!scope.exists(authServiceProvider));
    QVERIFY(m_console->lines().isEmpty());
    // A read count of zero shows the stored session was never read.
    QCOMPARE(store.readCount(), 0);
}

void TestAuthProvider::followsSignInAndSignOut() {
    setFirebaseReady(true);
    MemorySecureStore store;
    FirebaseCore core(&store);
    // initializeApp must finish before core.auth() is handed to the scope.
    TaskWait::waitFor(core.initializeApp(AuthTest::appOptions()));
    RootScope scope(PlatformServices{core.auth(), &core, &store});
    auto& authenticated = scope.read(isAuthenticatedProvider);
    auto& user = scope.read(currentUserProvider);
    QTRY_VERIFY(scope.read(authStateProvider).state().hasData());
    QVERIFY(!authenticated.state());

    const std::optional<AppUser> signedIn = TaskWait::waitFor(scope.read(authServiceProvider).ensureSignedIn());
    // Session tokens exist only after sign-in, so they are collected here for the leak check in
    // cleanup.
    m_secrets << AuthTest::sessionSecrets(store, FirebaseAuthRest::sessionKey(AuthTest::projectId(), std::nullopt));
    QVERIFY(signedIn);
    // QTRY_ because the derived provider updates asynchronously after the sign-in.
    QTRY_COMPARE(user.state(), signedIn);
    QVERIFY(authenticated.state());
    QCOMPARE(userOf(scope.read(authStateProvider).state()), signedIn);

    TaskWait::waitFor(scope.read(authServiceProvider).signOut());
    QTRY_VERIFY(!authenticated.state());
    QVERIFY(!user.state());
}

void TestAuthProvider::startsWithTheRestoredUser() {
    setFirebaseReady(true);
    MemorySecureStore store;
    std::optional<FirebaseUser> kept;
    {
        FirebaseCore earlier(&store);
        TaskWait::waitFor(earlier.initializeApp(AuthTest::appOptions()));
        kept = TaskWait::waitFor(earlier.auth()->signInAnonymously());
    }
    m_secrets << AuthTest::sessionSecrets(store, FirebaseAuthRest::sessionKey(AuthTest::projectId(), std::nullopt));
    FirebaseCore core(&store);
    TaskWait::waitFor(core.initializeApp(AuthTest::appOptions()));
    RootScope scope(PlatformServices{core.auth(), &core, &store});

    auto& state = scope.read(authStateProvider);
    QTRY_VERIFY(state.state().hasData());
    QVERIFY(userOf(state.state()));
    QCOMPARE(userOf(state.state())->id(), kept->uid);
    QVERIFY(scope.read(isAuthenticatedProvider).state());
}

void TestAuthProvider::invalidatedStateIsFollowedAgain() {
    setFirebaseReady(true);
    MemorySecureStore store;
    FirebaseCore core(&store);
    TaskWait::waitFor(core.initializeApp(AuthTest::appOptions()));
    RootScope scope(PlatformServices{core.auth(), &core, &store});
    const std::optional<AppUser> signedIn = TaskWait::waitFor(scope.read(authServiceProvider).ensureSignedIn());
    m_secrets << AuthTest::sessionSecrets(store, FirebaseAuthRest::sessionKey(AuthTest::projectId(), std::nullopt));
    auto& user = scope.read(currentUserProvider);
    auto& authenticated = scope.read(isAuthenticatedProvider);
    QTRY_COMPARE(user.state(), signedIn);
    const AuthStateNotifier* before = &scope.read(authStateProvider);

    // Invalidation replaces the notifier: the next read gives a new one that starts loading again.
    // The references already held to the derived providers stay in use and must keep following the
    // new one.
    scope.invalidate(authStateProvider);
    const AuthStateNotifier* after = &scope.read(authStateProvider);
    QVERIFY(after != before);
    QVERIFY(after->state().isLoading());
    QTRY_VERIFY(after->state().hasData());
    QCOMPARE(user.state(), signedIn);
    QVERIFY(authenticated.state());

    // Changes now arrive through the new container.
    TaskWait::waitFor(scope.read(authServiceProvider).signOut());
    QTRY_VERIFY(!user.state());
    QVERIFY(!authenticated.state());
}

QTEST_GUILESS_MAIN(TestAuthProvider)
#include "tst_auth_provider.moc"
