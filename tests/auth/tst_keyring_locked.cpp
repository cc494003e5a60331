#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QTest>

#include "keyring_failure_support.h"
#include "support/console_capture.h"

using namespace KeyringFailure;

namespace {

SecureStoreOptions storeOptions() {
    SecureStoreOptions options;
    options.service = QStringLiteral("tst_keyring_locked");
    return options;
}

// Locks the default collection of the peer's own Secret Service; without a prompter on its bus, every
// unlock prompt from then on is dismissed, as when the user cancels it.
bool lockDefaultCollection() {
    QDBusMessage lock = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"));
    lock << QVariant::fromValue(
        QList<QDBusObjectPath>{QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login"))});
    return QDBusConnection::sessionBus().call(lock).type() == QDBusMessage::ReplyMessage;
}

} // namespace

// A locked keyring whose unlock prompt is dismissed: the stored account must survive the start.
class TestKeyringLocked final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lockedKeyringKeepsTheAccount();
};

void TestKeyringLocked::lockedKeyringKeepsTheAccount() {
    const QString item = QStringLiteral(R"({"uid":"u-old","refreshToken":"rt-old-MARKER","isAnonymous":true})");
    KeychainSecureStore store(storeOptions());
    TaskWait::waitFor(store.write(sessionKey(), item));
    QCOMPARE(TaskWait::waitFor(store.read(sessionKey())), std::optional<QString>(item));
    QVERIFY(lockDefaultCollection());

    // Neither the stored item nor an absent one reads as absent while the keyring stays locked.
    QCOMPARE(readFailure(store, sessionKey()),
             QStringLiteral("Could not read %1: the keyring holding the item is locked").arg(sessionKey()));
    QCOMPARE(readFailure(store, QStringLiteral("never-written")),
             QStringLiteral("Could not read never-written: the keyring is locked"));

    FakeBackend backend;
    QVERIFY(backend.listen());
    answerSignUps(backend);
    ConsoleCapture console;
    FirebaseAuthRest auth(options(backend), &store);
    TaskWait::waitFor(auth.restoreSession());

    QVERIFY(!auth.currentUser());
    QCOMPARE(console.lines(), QStringList{QStringLiteral("Firebase Auth: could not read the stored session: Could "
                                                         "not read %1: the keyring holding the item is locked")
                                              .arg(sessionKey())});
    QCOMPARE(failureCode(auth.signInAnonymously()), QStringLiteral("keychain-error"));
    QCOMPARE(failureCode(auth.signOut()), QString());
    QVERIFY(backend.requests().isEmpty());
    // The item is still there, locked as before.
    QCOMPARE(readFailure(store, sessionKey()),
             QStringLiteral("Could not read %1: the keyring holding the item is locked").arg(sessionKey()));
    QVERIFY(!console.contains(QStringLiteral("MARKER")));
}

QTEST_GUILESS_MAIN(TestKeyringLocked)
#include "tst_keyring_locked.moc"
