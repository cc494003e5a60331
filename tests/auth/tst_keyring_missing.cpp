/*
 * Runs the store and the REST auth client against a fake backend that answers sign-ups. It checks
 * that the failed read is logged once, no user is restored, and anonymous sign-in fails with
 * keychain-error before any request is sent.
 */
#include <QTest>

#include "keyring_failure_support.h"
#include "support/console_capture.h"

using namespace KeyringFailure;

// A desktop without any Secret Service: no session can be kept, so no account is made on the service.
class TestKeyringMissing final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void noSecretServiceMeansNoSignUp();
};

void TestKeyringMissing::noSecretServiceMeansNoSignUp() {
    SecureStoreOptions storeOptions;
    storeOptions.service = QStringLiteral("tst_keyring_missing");
    KeychainSecureStore store(storeOptions);
    // A non-empty read failure confirms that the environment really lacks a usable keyring before
    // the auth checks run.
    QVERIFY(!readFailure(store, sessionKey()).isEmpty());

    FakeBackend backend;
    QVERIFY(backend.listen());
    answerSignUps(backend);
    ConsoleCapture console;
    FirebaseAuthRest auth(options(backend), &store);
    TaskWait::waitFor(auth.restoreSession());

    QVERIFY(!auth.currentUser());
    QCOMPARE(console.lines().size(), 1);
    QVERIFY2(console.lines().at(0).startsWith(QStringLiteral("Firebase Auth: could not read the stored session: ")),
             qPrintable(console.text()));
    QCOMPARE(failureCode(auth.signInAnonymously()), QStringLiteral("keychain-error"));
    // An empty request list proves that the sign-in was refused locally rather than after reaching
    // the backend.
    QVERIFY(backend.requests().isEmpty());
    QVERIFY(!auth.currentUser());
}

QTEST_GUILESS_MAIN(TestKeyringMissing)
#include "tst_keyring_missing.moc"
