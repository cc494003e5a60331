/*
 * Checks the keychain channel's handler through a real MethodChannel on an engine's messenger,
 * using a fake Firebase auth whose access-group call can succeed or throw. useDefaultAccessGroup
 * must call the auth once with no group. On success it answers true; otherwise it returns
 * KEYCHAIN_ERROR and prints one matching console line. Any other method name is not implemented,
 * and the handler must look up auth when called, not when installed.
 */
#include <stdexcept>

#include <QTest>

#include <qcoro/qcorotask.h>

#include "fake_firebase_auth.h"
#include "platform/engine.h"
#include "platform/keychain_channel.h"
#include "platform/method_channel.h"
#include "support/console_capture.h"

namespace {

// Chooses how the fake behaves; missing means no auth is published at all.
enum class Auth { succeeds, throwsFirebaseError, throwsOtherError, missing };

} // namespace

// Registered with Qt's meta-type system so Auth can serve as a data column read by QFETCH.
Q_DECLARE_METATYPE(Auth)

class TestKeychainChannel final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void useDefaultAccessGroup_data();
    void useDefaultAccessGroup();
    void otherMethodsAreNotImplemented_data();
    void otherMethodsAreNotImplemented();
    void handlerFollowsTheEnginesCurrentAuth();
};

void TestKeychainChannel::useDefaultAccessGroup_data() {
    QTest::addColumn<Auth>("auth");
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("consoleLine");

    QTest::newRow("group set") << Auth::succeeds << true << QString() << QString();
    // For a Firebase error, the console line puts the code first in the form [firebase_auth/code],
    // while the result message keeps only the error's own text.
    QTest::newRow("firebase error")
        << Auth::throwsFirebaseError << false << QStringLiteral("The keychain could not be reached.")
        << QStringLiteral(
               "Error setting user access group: [firebase_auth/keychain-error] The keychain could not be reached.");
    QTest::newRow("other error") << Auth::throwsOtherError << false << QStringLiteral("access group refused")
                                 << QStringLiteral("Error setting user access group: access group refused");
    // With no published auth, the handler reports the absence as KEYCHAIN_ERROR rather than as a
    // missing plugin or notImplemented.
    QTest::newRow("no firebase auth")
        << Auth::missing << false << QStringLiteral("Firebase Authentication is not available")
        << QStringLiteral("Error setting user access group: Firebase Authentication is not available");
}

void TestKeychainChannel::useDefaultAccessGroup() {
    QFETCH(Auth, auth);
    QFETCH(bool, succeeds);
    QFETCH(QString, message);
    QFETCH(QString, consoleLine);

    Engine engine;
    FakeFirebaseAuth* fake = nullptr;
    if (auth != Auth::missing) {
        fake = engine.publish(&PlatformServices::firebaseAuth, std::make_unique<FakeFirebaseAuth>());
        if (auth == Auth::throwsFirebaseError)
            fake->onUseUserAccessGroup = [] {
                throw FirebaseAuthException(QStringLiteral("keychain-error"),
                                            QStringLiteral("The keychain could not be reached."));
            };
        if (auth == Auth::throwsOtherError)
            fake->onUseUserAccessGroup = [] { throw std::runtime_error("access group refused"); };
    }
    // The channel is bound to the engine's messenger under the handler's fixed name, so
    // invokeMethod reaches the handler installed on the next line.
    const MethodChannel channel(QString::fromLatin1(KeychainChannel::name), &engine.messenger());
    channel.setMethodCallHandler(KeychainChannel::handlerFor(engine));

    ConsoleCapture console;
    const MethodResult result = QCoro::waitFor(channel.invokeMethod(QStringLiteral("useDefaultAccessGroup")));

    if (fake) {
        QCOMPARE(fake->accessGroupCalls, 1);
        // nullopt shows that the default group was asked for rather than a named one.
        QCOMPARE(fake->lastGroup, std::nullopt);
    }
    if (succeeds) {
        QCOMPARE(result.kind(), MethodResult::Kind::success);
        QVERIFY(result.value() == Json(true));
        QVERIFY(console.lines().isEmpty());
        return;
    }
    QCOMPARE(result.kind(), MethodResult::Kind::error);
    QCOMPARE(result.errorCode(), QStringLiteral("KEYCHAIN_ERROR"));
    QCOMPARE(result.errorMessage(), message);
    // Failures carry no details, and the console receives exactly one line.
    QCOMPARE(result.errorDetails(), std::nullopt);
    QCOMPARE(console.lines(), QStringList{consoleLine});
}

void TestKeychainChannel::otherMethodsAreNotImplemented_data() {
    QTest::addColumn<QString>("method");
    QTest::newRow("unknown") << QStringLiteral("useAccessGroup");
    // Method names must match exactly, so a different case is rejected; the empty name is treated
    // the same way.
    QTest::newRow("case differs") << QStringLiteral("UseDefaultAccessGroup");
    QTest::newRow("empty") << QString();
}

void TestKeychainChannel::otherMethodsAreNotImplemented() {
    QFETCH(QString, method);
    Engine engine;
    auto* fake = engine.publish(&PlatformServices::firebaseAuth, std::make_unique<FakeFirebaseAuth>());
    const MethodChannel channel(QString::fromLatin1(KeychainChannel::name), &engine.messenger());
    channel.setMethodCallHandler(KeychainChannel::handlerFor(engine));

    ConsoleCapture console;
    const MethodResult result = QCoro::waitFor(channel.invokeMethod(method));
    QCOMPARE(result.kind(), MethodResult::Kind::notImplemented);
    // An unrecognised method must never reach the auth's access-group call.
    QCOMPARE(fake->accessGroupCalls, 0);
    QVERIFY(console.lines().isEmpty());
}

// Installed before the plug-ins publish, the handler still reaches the auth they publish.
void TestKeychainChannel::handlerFollowsTheEnginesCurrentAuth() {
    Engine engine;
    const MethodChannel channel(QString::fromLatin1(KeychainChannel::name), &engine.messenger());
    channel.setMethodCallHandler(KeychainChannel::handlerFor(engine));
    // Auth is published after the handler is installed, which works only if handlerFor reads the
    // engine's services at call time.
    auto* fake = engine.publish(&PlatformServices::firebaseAuth, std::make_unique<FakeFirebaseAuth>());
    const MethodResult result = QCoro::waitFor(channel.invokeMethod(QStringLiteral("useDefaultAccessGroup")));
    QVERIFY(result.isSuccess());
    QCOMPARE(fake->accessGroupCalls, 1);
}

QTEST_GUILESS_MAIN(TestKeychainChannel)
#include "tst_keychain_channel.moc"
