/*
 * Qt Test cases for the link page over the fake sign-in state. One holds a fake Google dialog open
 * with a Gate to check the button's busy state and its return after a dialog that gives no code;
 * the other checks the e-mail and name lines shown to a linked user for three combinations.
 */
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <qcoro/qcorosignal.h>

#include "core/ui/page_stack.h"
#include "core/ui/spinner.h"
#include "screens/account/account_screen.h"
#include "screens/account/link_account_screen.h"
#include "services/auth_service.h"
#include "support/screen_fixture.h"

namespace {

// Holds the Google dialog open until released.
class Gate final : public QObject {
    Q_OBJECT
public:
    // Emits released, which resumes the dialog coroutine waiting on it.
    void release() { Q_EMIT released(); }
Q_SIGNALS:
    void released();
};

} // namespace

// Lets std::optional<QString> be a QTest data column.
Q_DECLARE_METATYPE(std::optional<QString>)

// The link page over the fake sign-in state; linking itself runs against the emulator in
// tst_account_sign_in.
class TestLinkAccountScreen final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void buttonSpinsWhileGoogleIsOpen();
    void linkedUserSeesTheirAccount_data();
    void linkedUserSeesTheirAccount();
};

void TestLinkAccountScreen::buttonSpinsWhileGoogleIsOpen() {
    ScreenFixture f;
    Gate gate;
    AuthService::Options options;
    // The fake dialog suspends until the gate is released, then gives no code, as a cancelled
    // dialog would.
    options.googleAuthDialog = [&gate](QWidget*) -> QCoro::Task<std::optional<QString>> {
        co_await qCoro(&gate, &Gate::released);
        co_return std::nullopt;
    };
    f.setAuthServiceOptions(options);
    QVERIFY(f.show(new AccountScreen(f.scope())));
    QTRY_VERIFY(f.find(QStringLiteral("linkGoogleButton")));
    QVERIFY(f.click(QStringLiteral("linkGoogleButton")));

    QVERIFY(f.click(QStringLiteral("googleSignInButton")));
    // While the dialog is open the spinner shows, the button stays in place but disabled, and its
    // text label is removed.
    QTRY_VERIFY(f.find<Spinner>(QStringLiteral("spinner")));
    QVERIFY(f.find(QStringLiteral("googleSignInButton")));
    QVERIFY(!f.find(QStringLiteral("googleSignInButton"))->isEnabled());
    QVERIFY(!f.find<QLabel>(QStringLiteral("googleSignInText")));

    gate.release();
    // After a dialog without a code the button comes back enabled with its text, and neither the
    // error nor the success message shows.
    QTRY_VERIFY(!f.find<Spinner>(QStringLiteral("spinner")));
    QTRY_VERIFY(f.find(QStringLiteral("googleSignInButton")));
    QVERIFY(f.find(QStringLiteral("googleSignInButton"))->isEnabled());
    QTRY_COMPARE(f.textOf(QStringLiteral("googleSignInText")), QStringLiteral("Continue with Google"));
    QVERIFY(!f.find<QFrame>(QStringLiteral("linkErrorMessage")));
    QVERIFY(!f.find<QFrame>(QStringLiteral("linkSuccessMessage")));
}

void TestLinkAccountScreen::linkedUserSeesTheirAccount_data() {
    QTest::addColumn<std::optional<QString>>("email");
    QTest::addColumn<std::optional<QString>>("name");
    QTest::newRow("e-mail and name") << std::optional<QString>(QStringLiteral("ada@example.com"))
                                     << std::optional<QString>(QStringLiteral("Ada"));
    // A name that is present but empty still gives a name line, holding only the emoji and space.
    QTest::newRow("empty name still a line")
        << std::optional<QString>(QStringLiteral("ada@example.com")) << std::optional<QString>(QString());
    // With neither, the e-mail line is empty and there is no name label.
    QTest::newRow("neither") << std::optional<QString>() << std::optional<QString>();
}

void TestLinkAccountScreen::linkedUserSeesTheirAccount() {
    QFETCH(std::optional<QString>, email);
    QFETCH(std::optional<QString>, name);
    ScreenFixture f(FakeAuthState::linked(email, name));
    QVERIFY(f.show(new AccountScreen(f.scope())));
    f.stack()->push(new LinkAccountScreen(f.scope(), LinkAccountScreen::Options{}));
    QTRY_VERIFY(f.find<QFrame>(QStringLiteral("alreadyLinkedBanner")));

    QCOMPARE(f.textOf(QStringLiteral("alreadyLinkedTitle")), QStringLiteral("Account Linked!"));
    QVERIFY(!f.find(QStringLiteral("googleSignInButton")));
    QVERIFY(!f.find<QFrame>(QStringLiteral("linkInfoBanner")));
    // The e-mail line carries an envelope emoji prefix when an e-mail exists.
    QCOMPARE(f.textOf(QStringLiteral("linkedEmail")), email ? QStringLiteral("\u2709\uFE0F ") + *email : QString());
    QCOMPARE(f.find<QLabel>(QStringLiteral("linkedName")) != nullptr, name.has_value());
    if (name)
        QCOMPARE(f.textOf(QStringLiteral("linkedName")), QStringLiteral("👤 ") + *name);
}

QTEST_MAIN(TestLinkAccountScreen)
#include "tst_link_account_screen.moc"
