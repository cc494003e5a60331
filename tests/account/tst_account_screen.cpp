#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "account_fixture.h"
#include "brimlet/build_settings.h"
#include "core/l10n/app_localizations.h"
#include "core/ui/app_dialog.h"
#include "providers/locale_provider.h"
#include "screens/account/link_account_screen.h"

using namespace AccountTest;

namespace {

enum class Who { nobody, guest, linkedWithoutName };

std::optional<AppUser> userFor(Who who) {
    switch (who) {
    case Who::nobody:
        return std::nullopt;
    case Who::guest:
        return anonymous(QStringLiteral("abc"));
    case Who::linkedWithoutName:
        return linked(QStringLiteral("zoe@example.com"), QString());
    }
    return std::nullopt;
}

QString labelText(const AccountHarness& harness, const char* name) {
    const QLabel* label = harness.find<QLabel>(name);
    return label ? label->text() : QStringLiteral("<missing>");
}

} // namespace

Q_DECLARE_METATYPE(Who)

class TestAccountScreen final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { AppTheme::apply(*qApp); }
    void cleanup() { setFirebaseReady(false); }

    void showsTheUserState_data();
    void showsTheUserState();
    void followsTheAnonymousSignIn();
    void signOutAsksFirst_data();
    void signOutAsksFirst();
    void linksOpenTheMakersPages_data();
    void linksOpenTheMakersPages();
    void signInAndLinkOpenTheLinkPage_data();
    void signInAndLinkOpenTheLinkPage();
    void retranslatesWhenTheLanguageChanges();
};

void TestAccountScreen::showsTheUserState_data() {
    QTest::addColumn<Who>("who");
    QTest::addColumn<QString>("avatar");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("signIn");
    QTest::addColumn<bool>("guestChip");
    QTest::addColumn<bool>("linkButton");
    QTest::addColumn<bool>("signOutRow");
    QTest::newRow("nobody") << Who::nobody << QString() << QStringLiteral("Guest") << true << false << false << false;
    QTest::newRow("guest") << Who::guest << QStringLiteral("T") << QStringLiteral("Turbo Pilot") << false << true
                           << true << true;
    QTest::newRow("linked, empty display name") << Who::linkedWithoutName << QStringLiteral("Z")
                                                << QStringLiteral("zoe@example.com") << false << false << false << true;
}

void TestAccountScreen::showsTheUserState() {
    QFETCH(Who, who);
    QFETCH(QString, avatar);
    QFETCH(QString, name);
    QFETCH(bool, signIn);
    QFETCH(bool, guestChip);
    QFETCH(bool, linkButton);
    QFETCH(bool, signOutRow);

    AccountHarness harness;
    FakeAuthState auth(*harness.scope, userFor(who));
    harness.show();

    QTRY_COMPARE(labelText(harness, "profileName"), name);
    const QLabel* avatarLabel = harness.find<QLabel>("avatar");
    QCOMPARE(avatarLabel->text(), avatar);
    // Nobody signed in: the person icon in place of an initial.
    QCOMPARE(!avatarLabel->pixmap().isNull(), avatar.isEmpty());
    QCOMPARE(harness.find<QPushButton>("signInButton") != nullptr, signIn);
    QCOMPARE(harness.find<QLabel>("guestChip") != nullptr, guestChip);
    QCOMPARE(harness.find<QPushButton>("linkGoogleButton") != nullptr, linkButton);
    QCOMPARE(harness.find<QPushButton>("signOutRow") != nullptr, signOutRow);
    if (guestChip)
        QCOMPARE(labelText(harness, "guestChip"), QStringLiteral("Guest Account"));
    for (const char* row : {"helpSupportRow", "privacyPolicyRow", "termsOfServiceRow"})
        QVERIFY2(harness.find<QPushButton>(row), row);
}

void TestAccountScreen::followsTheAnonymousSignIn() {
    EmulatorFirebase firebase;
    AccountHarness harness(&firebase.core, &firebase.auth());
    harness.show();
    QTRY_VERIFY(harness.find<QPushButton>("signInButton"));

    const std::optional<AppUser> user = TaskWait::waitFor(harness.scope->read(authServiceProvider).ensureSignedIn());
    QVERIFY(user && user->isAnonymous());
    QTRY_COMPARE(labelText(harness, "profileName"), user->displayIdentifier());
    QCOMPARE(labelText(harness, "avatar"), user->displayIdentifier().left(1).toUpper());
    QVERIFY(harness.find<QLabel>("guestChip"));
    QVERIFY(harness.find<QPushButton>("signOutRow"));
    QVERIFY(!harness.find<QPushButton>("signInButton"));
}

void TestAccountScreen::signOutAsksFirst_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("signedOut");
    QTest::newRow("cancel") << QStringLiteral("signOutCancel") << false;
    QTest::newRow("click beside the dialog") << QString() << false;
    QTest::newRow("sign out") << QStringLiteral("signOutConfirm") << true;
}

void TestAccountScreen::signOutAsksFirst() {
    QFETCH(QString, answer);
    QFETCH(bool, signedOut);
    EmulatorFirebase firebase;
    TaskWait::waitFor(firebase.auth().signInAnonymously());
    AccountHarness harness(&firebase.core, &firebase.auth());
    harness.show();
    QTRY_VERIFY(harness.find<QPushButton>("signOutRow"));

    QTest::mouseClick(harness.find<QPushButton>("signOutRow"), Qt::LeftButton);
    AppDialog* dialog = harness.stack->findChild<AppDialog*>(QStringLiteral("appDialog"));
    QVERIFY(dialog);
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("dialogTitle"))->text(), QStringLiteral("Sign Out"));
    QCOMPARE(dialog->findChild<QLabel*>(QStringLiteral("dialogText"))->text(),
             QStringLiteral("Are you sure you want to sign out?"));
    QCOMPARE(dialog->findChild<QPushButton*>(QStringLiteral("signOutCancel"))->text(), QStringLiteral("Cancel"));
    QPointer<AppDialog> open(dialog);
    if (answer.isEmpty())
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(4, 4));
    else
        QTest::mouseClick(dialog->findChild<QPushButton*>(answer), Qt::LeftButton);
    QTRY_VERIFY(!open);

    if (signedOut) {
        QTRY_VERIFY(harness.find<QPushButton>("signInButton"));
        QVERIFY(!firebase.auth().currentUser());
        QVERIFY(!harness.find<QPushButton>("signOutRow"));
        QCOMPARE(labelText(harness, "profileName"), QStringLiteral("Guest"));
    } else {
        // The in-memory session store answers at once: a sign-out started by mistake is done by now.
        QVERIFY(firebase.auth().currentUser());
        QVERIFY(harness.find<QPushButton>("signOutRow"));
        QVERIFY(harness.find<QLabel>("guestChip"));
    }
}

void TestAccountScreen::linksOpenTheMakersPages_data() {
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QUrl>("address");
    QTest::newRow("help") << QStringLiteral("helpSupportRow") << QStringLiteral("Help & Support")
                          << QUrl(QString::fromUtf8(BuildSettings::supportPageUrl));
    QTest::newRow("privacy") << QStringLiteral("privacyPolicyRow") << QStringLiteral("Privacy Policy")
                             << QUrl(QString::fromUtf8(BuildSettings::privacyPageUrl));
    QTest::newRow("terms") << QStringLiteral("termsOfServiceRow") << QStringLiteral("Terms of Service")
                           << QUrl(QString::fromUtf8(BuildSettings::termsPageUrl));
}

void TestAccountScreen::linksOpenTheMakersPages() {
    QFETCH(QString, row);
    QFETCH(QString, title);
    QFETCH(QUrl, address);
    AccountHarness harness;
    FakeAuthState auth(*harness.scope, std::nullopt);
    harness.show();

    auto* button = harness.find<QPushButton>(row.toLatin1().constData());
    QVERIFY(button);
    QCOMPARE(button->findChild<QLabel*>(QStringLiteral("settingTitle"))->text(), title);
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(harness.opened, QList<QUrl>{address});
}

void TestAccountScreen::signInAndLinkOpenTheLinkPage_data() {
    QTest::addColumn<Who>("who");
    QTest::addColumn<QString>("button");
    QTest::newRow("sign in") << Who::nobody << QStringLiteral("signInButton");
    QTest::newRow("link") << Who::guest << QStringLiteral("linkGoogleButton");
}

void TestAccountScreen::signInAndLinkOpenTheLinkPage() {
    QFETCH(Who, who);
    QFETCH(QString, button);
    AccountHarness harness;
    FakeAuthState auth(*harness.scope, userFor(who));
    harness.show();
    QTRY_VERIFY(harness.find<QPushButton>(button.toLatin1().constData()));

    QTest::mouseClick(harness.find<QPushButton>(button.toLatin1().constData()), Qt::LeftButton);
    QCOMPARE(harness.stack->depth(), 2);
    QVERIFY(qobject_cast<LinkAccountScreen*>(harness.stack->top()));
    QCOMPARE(labelText(harness, "appBarTitle"), QStringLiteral("Link Account"));
    QVERIFY(harness.find<QPushButton>("googleSignInButton"));

    QTest::mouseClick(harness.find<QPushButton>("backButton"), Qt::LeftButton);
    QCOMPARE(harness.stack->depth(), 1);
    QCOMPARE(harness.stack->top(), harness.screen);
}

void TestAccountScreen::retranslatesWhenTheLanguageChanges() {
    AccountHarness harness;
    FakeAuthState auth(*harness.scope, anonymous());
    harness.show();
    QTRY_VERIFY(harness.find<QLabel>("guestChip"));
    QCOMPARE(labelText(harness, "appBarTitle"), QStringLiteral("Account"));

    const AppLocale german{QStringLiteral("de"), std::nullopt};
    harness.scope->read(localeProvider).setLocale(german);
    const AppLocalizations de(german);
    QVERIFY(de.translate(QStringLiteral("account.title")) != QStringLiteral("Account"));
    QCOMPARE(labelText(harness, "appBarTitle"), de.translate(QStringLiteral("account.title")));
    QCOMPARE(labelText(harness, "guestChip"), de.translate(QStringLiteral("account.guestAccount")));
    QCOMPARE(harness.find<QPushButton>("signOutRow")->findChild<QLabel*>(QStringLiteral("settingTitle"))->text(),
             de.translate(QStringLiteral("account.signOut")));
    QCOMPARE(harness.find<QPushButton>("linkGoogleButton")->findChild<QLabel*>(QStringLiteral("buttonText"))->text(),
             de.translate(QStringLiteral("account.linkGoogle")));
    // The guest name is made from the id, in every language.
    QCOMPARE(labelText(harness, "profileName"), QStringLiteral("Turbo Pilot"));
}

QTEST_MAIN(TestAccountScreen)
#include "tst_account_screen.moc"
