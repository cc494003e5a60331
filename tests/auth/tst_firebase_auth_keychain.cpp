/*
 * Runs FirebaseAuthRest against the Auth emulator with a KeychainSecureStore, so sessions land in
 * the system's Secret Service under this test's own service name. One test signs in, drops the
 * client and the store, then reopens both. It checks the restored user, its cached and refreshed
 * tokens, and that signing out removes the item. The other test writes a truncated item under an
 * access-group key and expects the client to start signed out with one console line.
 */
#include <memory>

#include <QTest>

#include "auth_test_support.h"
#include "platform/firebase_auth_rest.h"
#include "platform/keychain_secure_store.h"

namespace {

SecureStoreOptions storeOptions() {
    SecureStoreOptions options;
    options.service = QStringLiteral("tst_firebase_auth_keychain");
    return options;
}

} // namespace

// The session kept in the real Secret Service outlives the client that signed in.
class TestFirebaseAuthKeychain final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { QVERIFY2(!AuthTest::emulatorHost().isEmpty(), "FIREBASE_AUTH_EMULATOR_HOST is not set"); }
    void sessionSurvivesARestart();
    void damagedItemMeansNoUser();
};

void TestFirebaseAuthKeychain::sessionSurvivesARestart() {
    ConsoleCapture console;
    // The key with no access group.
    const QString key = FirebaseAuthRest::sessionKey(AuthTest::projectId(), std::nullopt);
    FirebaseUser user;
    QString idToken;
    {
        KeychainSecureStore store(storeOptions());
        FirebaseAuthRest auth(AuthTest::restOptions(), &store);
        // Restoring and then signing out first clears any item an earlier run left behind, so the
        // sign-in below starts from nobody.
        TaskWait::waitFor(auth.restoreSession());
        TaskWait::waitFor(auth.signOut());
        user = TaskWait::waitFor(auth.signInAnonymously());
        idToken = TaskWait::waitFor(auth.getIdToken(false));
    }

    KeychainSecureStore store(storeOptions());
    // A fresh store reads the raw item to show it really reached the keyring, not only the first
    // client's memory.
    const std::optional<QString> item = TaskWait::waitFor(store.read(key));
    QVERIFY(item && item->contains(user.uid));
    FirebaseAuthRest restarted(AuthTest::restOptions(), &store);
    TaskWait::waitFor(restarted.restoreSession());
    QVERIFY(restarted.currentUser());
    QCOMPARE(restarted.currentUser()->uid, user.uid);
    QCOMPARE(TaskWait::waitFor(restarted.getIdToken(false)), idToken);
    const QString refreshed = TaskWait::waitFor(restarted.getIdToken(true));
    QCOMPARE(JsonUtil::qstr(AuthTest::jwtClaims(refreshed)["user_id"].get<std::string>()), user.uid);

    TaskWait::waitFor(restarted.signOut());
    QVERIFY(!TaskWait::waitFor(store.read(key)));
    QVERIFY(!AuthTest::leakedSecret(console, {idToken, refreshed, AuthTest::apiKey}));
}

void TestFirebaseAuthKeychain::damagedItemMeansNoUser() {
    ConsoleCapture console;
    const QString group = QStringLiteral("TEAM123.damaged");
    const QString key = FirebaseAuthRest::sessionKey(AuthTest::projectId(), group);
    KeychainSecureStore store(storeOptions());
    TaskWait::waitFor(store.write(key, QStringLiteral("{\"uid\":\"u1\",\"refreshTo")));

    FirebaseAuthRest auth(AuthTest::restOptions(), &store);
    // Switching the group makes the client read the damaged item on its own; QTRY_COMPARE spins
    // the event loop until that read has logged.
    auth.useUserAccessGroup(group);
    QTRY_COMPARE(console.lines().size(), 1);
    QCOMPARE(console.lines().at(0),
             QStringLiteral("Firebase Auth: the stored session is damaged; starting signed out"));
    QVERIFY(!auth.currentUser());
    // The item is removed so the keyring holds nothing from this test afterwards.
    TaskWait::waitFor(store.remove(key));
}

QTEST_GUILESS_MAIN(TestFirebaseAuthKeychain)
#include "tst_firebase_auth_keychain.moc"
