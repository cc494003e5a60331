/*
 * Qt Test cases driving the account tab and link page against the Firebase Auth emulator through
 * EmulatorFirebase, with Google's side faked by FakeGoogle, whose options go to the fixture's
 * AuthService before the screen is shown. Each case builds its own emulator app, fake and fixture.
 * EmulatorFirebase's constructor marks Firebase ready, and cleanup clears that flag after every
 * case. The cases cover the anonymous sign-in, the sign-out confirmation, linking a guest with
 * four Google outcomes, and signing in with Google from signed out.
 */
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "core/ui/app_dialog.h"
#include "core/ui/spinner.h"
#include "providers/auth_provider.h"
#include "screens/account/account_screen.h"
#include "screens/account/link_account_screen.h"
#include "sign_in_support.h"
#include "support/screen_fixture.h"

using namespace SignInTest;

namespace {

// The four Google outcomes of linkingAGuest, used as a data column.
enum class Google { linksFreshAccount, accountLinkedElsewhere, cancelled, dialogFails };

} // namespace

Q_DECLARE_METATYPE(Google)

// The account tab and its link page signing in for real, on the Firebase Auth emulator.
class TestAccountSignIn final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Clears the ready flag each EmulatorFirebase constructor sets, so no case starts with it left
    // on.
    void cleanup() { setFirebaseReady(false); }

    void followsTheAnonymousSignIn();
    void signOutAsksFirst_data();
    void signOutAsksFirst();
    void linkingAGuest_data();
    void linkingAGuest();
    void signedOutUserSignsInWithGoogle();
};

void TestAccountSignIn::followsTheAnonymousSignIn() {
    EmulatorFirebase firebase;
    ScreenFixture f(&firebase.core);
    QVERIFY(f.show(new AccountScreen(f.scope(), LinkAccountScreen::Options{})));
    QTRY_VERIFY(f.find<QPushButton>(QStringLiteral("signInButton")));

    // The sign-in goes through the scope's AuthService and is waited on synchronously; the screen
    // then has to follow it on its own.
    const std::optional<AppUser> user = TaskWait::waitFor(f.scope().read(authServiceProvider).ensureSignedIn());
    QVERIFY(user && user->isAnonymous());
    QTRY_COMPARE(f.textOf(QStringLiteral("profileName")), user->displayIdentifier());
    // The avatar is the identifier's first character upper-cased.
    QCOMPARE(f.textOf(QStringLiteral("avatar")), user->displayIdentifier().left(1).toUpper());
    QVERIFY(f.find<QLabel>(QStringLiteral("guestChip")));
    QVERIFY(f.find<QPushButton>(QStringLiteral("signOutRow")));
    QVERIFY(!f.find<QPushButton>(QStringLiteral("signInButton")));
}

void TestAccountSignIn::signOutAsksFirst_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("signedOut");
    QTest::newRow("cancel") << QStringLiteral("signOutCancel") << false;
    // An empty answer means clicking at (4, 4) of the AppDialog widget instead of a button; it
    // must close the dialog without signing out.
    QTest::newRow("click beside the dialog") << QString() << false;
    QTest::newRow("sign out") << QStringLiteral("signOutConfirm") << true;
}

void TestAccountSignIn::signOutAsksFirst() {
    QFETCH(QString, answer);
    QFETCH(bool, signedOut);
    EmulatorFirebase firebase;
    // The guest exists before the screen is built, so the tab opens with a sign-out row.
    TaskWait::waitFor(firebase.auth().signInAnonymously());
    ScreenFixture f(&firebase.core);
    QVERIFY(f.show(new AccountScreen(f.scope(), LinkAccountScreen::Options{})));
    QTRY_VERIFY(f.find<QPushButton>(QStringLiteral("signOutRow")));

    QVERIFY(f.click(QStringLiteral("signOutRow")));
    // Held by QPointer so the wait below can see the dialog being deleted.
    QPointer<AppDialog> dialog = f.find<AppDialog>(QStringLiteral("appDialog"));
    QVERIFY(dialog);
    QCOMPARE(f.textOf(QStringLiteral("dialogTitle")), QStringLiteral("Sign Out"));
    QCOMPARE(f.textOf(QStringLiteral("dialogText")), QStringLiteral("Are you sure you want to sign out?"));
    QCOMPARE(f.textOf(QStringLiteral("signOutCancel")), QStringLiteral("Cancel"));
    if (answer.isEmpty())
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(4, 4));
    else
        QVERIFY(f.click(answer));
    QTRY_VERIFY(!dialog);

    if (signedOut) {
        QTRY_VERIFY(f.find<QPushButton>(QStringLiteral("signInButton")));
        QVERIFY(!firebase.auth().currentUser());
        QVERIFY(!f.find<QPushButton>(QStringLiteral("signOutRow")));
        // Once signed out the tab shows "Guest".
        QCOMPARE(f.textOf(QStringLiteral("profileName")), QStringLiteral("Guest"));
    } else {
        // The in-memory session store answers at once: a sign-out started by mistake is done by now.
        QVERIFY(firebase.auth().currentUser());
        QVERIFY(f.find<QPushButton>(QStringLiteral("signOutRow")));
        QVERIFY(f.find<QLabel>(QStringLiteral("guestChip")));
    }
}

void TestAccountSignIn::linkingAGuest_data() {
    QTest::addColumn<Google>("google");
    QTest::addColumn<QString>("success");
    QTest::addColumn<QString>("error");
    QTest::newRow("links") << Google::linksFreshAccount << QString::fromUtf8(LinkAccountScreen::successText)
                           << QString();
    QTest::newRow("linked to another account")
        << Google::accountLinkedElsewhere << QString() << QString::fromUtf8(AuthService::alreadyLinkedMessage);
    QTest::newRow("cancelled") << Google::cancelled << QString() << QString();
    // Both "Exception: " prefixes are removed: "Exception: Google is unreachable (Exception: timed
    // out)" becomes "Google is unreachable (timed out)".
    QTest::newRow("every Exception: prefix removed")
        << Google::dialogFails << QString() << QStringLiteral("Google is unreachable (timed out)");
}

void TestAccountSignIn::linkingAGuest() {
    QFETCH(Google, google);
    QFETCH(QString, success);
    QFETCH(QString, error);
    EmulatorFirebase firebase;
    FakeGoogle fake;
    QVERIFY(fake.listening);
    // A second emulator app links the same fake Google account first; since the emulator keeps one
    // account per e-mail, this guest's link then meets an account tied elsewhere.
    if (google == Google::accountLinkedElsewhere) {
        // The same Google account, already signed in with on another installation.
        EmulatorFirebase elsewhere;
        AuthService other(&elsewhere.core, nullptr, fake.options());
        QWidget context;
        QVERIFY(TaskWait::waitFor(other.linkWithGoogle(&context)));
    }
    if (google == Google::cancelled)
        fake.code.reset();
    if (google == Google::dialogFails)
        fake.dialogFailure = QStringLiteral("Exception: Google is unreachable (Exception: timed out)");
    // The guest's uid is kept to check below that every outcome leaves the same user.
    const FirebaseUser guest = TaskWait::waitFor(firebase.auth().signInAnonymously());
    ScreenFixture f(&firebase.core);
    // The options must be in place before the screen is shown, so the link page uses the fake
    // dialog and token endpoint.
    f.setAuthServiceOptions(fake.options());
    QVERIFY(f.show(new AccountScreen(f.scope(), LinkAccountScreen::Options{})));
    QTRY_VERIFY(f.find<QLabel>(QStringLiteral("guestChip")));
    QVERIFY(f.click(QStringLiteral("linkGoogleButton")));
    QVERIFY(f.find<QFrame>(QStringLiteral("linkInfoBanner")));

    QVERIFY(f.click(QStringLiteral("googleSignInButton")));
    // The spinner going away marks the end of the attempt, whatever its outcome.
    QTRY_VERIFY(!f.find<Spinner>(QStringLiteral("spinner")));

    QTRY_COMPARE(f.textOf(QStringLiteral("linkSuccessText")), success);
    QTRY_COMPARE(f.textOf(QStringLiteral("linkErrorText")), error);
    const std::optional<FirebaseUser> user = firebase.auth().currentUser();
    QVERIFY(user);
    // The uid is the same in every row: a link upgrades the guest in place, and a failed or
    // cancelled one leaves it.
    QCOMPARE(user->uid, guest.uid);
    if (!success.isEmpty()) {
        QVERIFY(!user->isAnonymous);
        // The page stays, now showing the linked account above the message.
        QTRY_COMPARE(f.textOf(QStringLiteral("linkedEmail")), QStringLiteral("\u2709\uFE0F ") + fake.email);
        QVERIFY(!f.find(QStringLiteral("googleSignInButton")));
        QCOMPARE(f.textOf(QStringLiteral("linkSuccessText")), success);
        // Back on the tab: the linked user, no guest chip.
        QVERIFY(f.click(QStringLiteral("backButton")));
        // The linked Firebase user is converted to an AppUser to get the expected name.
        QTRY_COMPARE(f.textOf(QStringLiteral("profileName")), AuthService::toAppUser(*user).displayIdentifier());
        QVERIFY(!f.find<QLabel>(QStringLiteral("guestChip")));
    } else {
        QVERIFY(user->isAnonymous);
        // On failure or cancel the button returns enabled, ready for another try.
        QTRY_VERIFY(f.find(QStringLiteral("googleSignInButton")));
        QVERIFY(f.find(QStringLiteral("googleSignInButton"))->isEnabled());
    }
    // Neither the code nor Google's tokens reach the console.
    QVERIFY(!f.console().contains(QStringLiteral("4/0test-code")));
    QVERIFY(!f.console().contains(QStringLiteral("ya29.test-access")));
}

void TestAccountSignIn::signedOutUserSignsInWithGoogle() {
    EmulatorFirebase firebase;
    FakeGoogle fake;
    QVERIFY(fake.listening);
    ScreenFixture f(&firebase.core);
    f.setAuthServiceOptions(fake.options());
    QVERIFY(f.show(new AccountScreen(f.scope(), LinkAccountScreen::Options{})));
    QTRY_VERIFY(f.find<QPushButton>(QStringLiteral("signInButton")));
    QVERIFY(f.click(QStringLiteral("signInButton")));

    QVERIFY(f.click(QStringLiteral("googleSignInButton")));
    QTRY_COMPARE(f.textOf(QStringLiteral("linkSuccessText")), QString::fromUtf8(LinkAccountScreen::successText));
    QVERIFY(firebase.auth().currentUser());
    QVERIFY(!firebase.auth().currentUser()->isAnonymous);
    // After signing in from signed out, the page shows the linked-account banner.
    QTRY_VERIFY(f.find<QFrame>(QStringLiteral("alreadyLinkedBanner")));
}

QTEST_MAIN(TestAccountSignIn)
#include "tst_account_sign_in.moc"
