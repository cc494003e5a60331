#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <qcoro/qcorosignal.h>

#include "account_fixture.h"
#include "core/ui/spinner.h"
#include "screens/account/link_account_screen.h"

using namespace AccountTest;

namespace {

enum class Google { linksFreshAccount, accountLinkedElsewhere, cancelled, dialogFails };

QString textOf(const AccountHarness& harness, const char* name) {
    const QLabel* label = harness.find<QLabel>(name);
    return label ? label->text() : QString();
}

// Holds the Google dialog open until released.
class Gate final : public QObject {
    Q_OBJECT
public:
    void release() { Q_EMIT released(); }
Q_SIGNALS:
    void released();
};

} // namespace

Q_DECLARE_METATYPE(Google)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestLinkAccountScreen final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { AppTheme::apply(*qApp); }
    void cleanup() { setFirebaseReady(false); }

    void linkingAGuest_data();
    void linkingAGuest();
    void signedOutUserSignsInWithGoogle();
    void buttonSpinsWhileGoogleIsOpen();
    void linkedUserSeesTheirAccount_data();
    void linkedUserSeesTheirAccount();
};

void TestLinkAccountScreen::linkingAGuest_data() {
    QTest::addColumn<Google>("google");
    QTest::addColumn<QString>("success");
    QTest::addColumn<QString>("error");
    QTest::newRow("links") << Google::linksFreshAccount << QString::fromUtf8(LinkAccountScreen::successText)
                           << QString();
    QTest::newRow("linked to another account")
        << Google::accountLinkedElsewhere << QString() << QString::fromUtf8(AuthService::alreadyLinkedMessage);
    QTest::newRow("cancelled") << Google::cancelled << QString() << QString();
    QTest::newRow("every Exception: prefix removed")
        << Google::dialogFails << QString() << QStringLiteral("Google is unreachable (timed out)");
}

void TestLinkAccountScreen::linkingAGuest() {
    QFETCH(Google, google);
    QFETCH(QString, success);
    QFETCH(QString, error);
    EmulatorFirebase firebase;
    FakeGoogle fake;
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
    const FirebaseUser guest = TaskWait::waitFor(firebase.auth().signInAnonymously());
    AccountHarness harness(&firebase.core, &firebase.auth());
    harness.useGoogle(fake);
    harness.show();
    QTRY_VERIFY(harness.find<QLabel>("guestChip"));
    QTest::mouseClick(harness.find<QPushButton>("linkGoogleButton"), Qt::LeftButton);
    QVERIFY(harness.find<QFrame>("linkInfoBanner"));

    QTest::mouseClick(harness.find<QPushButton>("googleSignInButton"), Qt::LeftButton);
    QTRY_VERIFY(!harness.find<Spinner>("spinner"));

    QCOMPARE(textOf(harness, "linkSuccessText"), success);
    QCOMPARE(textOf(harness, "linkErrorText"), error);
    const std::optional<FirebaseUser> user = firebase.auth().currentUser();
    QVERIFY(user);
    QCOMPARE(user->uid, guest.uid);
    if (!success.isEmpty()) {
        QVERIFY(!user->isAnonymous);
        // The page stays, now showing the linked account above the message.
        QTRY_COMPARE(textOf(harness, "linkedEmail"), QStringLiteral("\u2709\uFE0F ") + fake.email);
        QVERIFY(!harness.find<QPushButton>("googleSignInButton"));
        QCOMPARE(textOf(harness, "linkSuccessText"), success);
        // Back on the tab: the linked user, no guest chip.
        QTest::mouseClick(harness.find<QPushButton>("backButton"), Qt::LeftButton);
        QTRY_COMPARE(textOf(harness, "profileName"), AuthService::toAppUser(*user).displayIdentifier());
        QVERIFY(!harness.find<QLabel>("guestChip"));
    } else {
        QVERIFY(user->isAnonymous);
        QVERIFY(harness.find<QPushButton>("googleSignInButton")->isEnabled());
    }
}

void TestLinkAccountScreen::signedOutUserSignsInWithGoogle() {
    EmulatorFirebase firebase;
    FakeGoogle fake;
    AccountHarness harness(&firebase.core, &firebase.auth());
    harness.useGoogle(fake);
    harness.show();
    QTRY_VERIFY(harness.find<QPushButton>("signInButton"));
    QTest::mouseClick(harness.find<QPushButton>("signInButton"), Qt::LeftButton);

    QTest::mouseClick(harness.find<QPushButton>("googleSignInButton"), Qt::LeftButton);
    QTRY_COMPARE(textOf(harness, "linkSuccessText"), QString::fromUtf8(LinkAccountScreen::successText));
    QVERIFY(firebase.auth().currentUser());
    QVERIFY(!firebase.auth().currentUser()->isAnonymous);
    QTRY_VERIFY(harness.find<QFrame>("alreadyLinkedBanner"));
}

void TestLinkAccountScreen::buttonSpinsWhileGoogleIsOpen() {
    AccountHarness harness;
    FakeAuthState auth(*harness.scope, anonymous());
    Gate gate;
    AuthService::Options options;
    options.googleAuthDialog = [&gate](QWidget*) -> QCoro::Task<std::optional<QString>> {
        co_await qCoro(&gate, &Gate::released);
        co_return std::nullopt;
    };
    harness.scope->overrideProvider<AuthService>(
        authServiceProvider, [options](RootScope&) { return makeContainer<AuthService>(nullptr, nullptr, options); });
    harness.show();
    QTRY_VERIFY(harness.find<QPushButton>("linkGoogleButton"));
    QTest::mouseClick(harness.find<QPushButton>("linkGoogleButton"), Qt::LeftButton);

    QTest::mouseClick(harness.find<QPushButton>("googleSignInButton"), Qt::LeftButton);
    QTRY_VERIFY(harness.find<Spinner>("spinner"));
    QVERIFY(!harness.find<QPushButton>("googleSignInButton")->isEnabled());
    QVERIFY(!harness.find<QLabel>("googleSignInText"));

    gate.release();
    QTRY_VERIFY(!harness.find<Spinner>("spinner"));
    QVERIFY(harness.find<QPushButton>("googleSignInButton")->isEnabled());
    QCOMPARE(textOf(harness, "googleSignInText"), QStringLiteral("Continue with Google"));
    QVERIFY(!harness.find<QFrame>("linkErrorMessage"));
    QVERIFY(!harness.find<QFrame>("linkSuccessMessage"));
}

void TestLinkAccountScreen::linkedUserSeesTheirAccount_data() {
    QTest::addColumn<std::optional<QString>>("email");
    QTest::addColumn<std::optional<QString>>("name");
    QTest::newRow("e-mail and name") << std::optional<QString>(QStringLiteral("ada@example.com"))
                                     << std::optional<QString>(QStringLiteral("Ada"));
    QTest::newRow("empty name still a line")
        << std::optional<QString>(QStringLiteral("ada@example.com")) << std::optional<QString>(QString());
    QTest::newRow("neither") << std::optional<QString>() << std::optional<QString>();
}

void TestLinkAccountScreen::linkedUserSeesTheirAccount() {
    QFETCH(std::optional<QString>, email);
    QFETCH(std::optional<QString>, name);
    AccountHarness harness;
    FakeAuthState auth(*harness.scope, linked(email, name));
    harness.show();
    harness.stack->push(new LinkAccountScreen(*harness.scope));
    QTRY_VERIFY(harness.find<QFrame>("alreadyLinkedBanner"));

    QCOMPARE(textOf(harness, "alreadyLinkedTitle"), QStringLiteral("Account Linked!"));
    QVERIFY(!harness.find<QPushButton>("googleSignInButton"));
    QVERIFY(!harness.find<QFrame>("linkInfoBanner"));
    QCOMPARE(textOf(harness, "linkedEmail"), email ? QStringLiteral("\u2709\uFE0F ") + *email : QString());
    QCOMPARE(harness.find<QLabel>("linkedName") != nullptr, name.has_value());
    if (name)
        QCOMPARE(textOf(harness, "linkedName"), QStringLiteral("👤 ") + *name);
}

QTEST_MAIN(TestLinkAccountScreen)
#include "tst_link_account_screen.moc"
