/*
 * Qt Test cases for AccountScreen over a fake sign-in state held by ScreenFixture. Data rows pick
 * a kind of user through Who, mapped by userFor, and two helpers read a row's title label or the
 * side its icon sits on. The cases check which widgets exist in each state, follow state changes
 * (including after the auth provider is invalidated), clicks that open external pages or push the
 * link page and pop back, retranslation when the language changes, and a screenshot per language
 * with Arabic mirrored.
 */
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "brimlet/build_settings.h"
#include "core/l10n/app_localizations.h"
#include "core/ui/page_stack.h"
#include "screens/account/account_screen.h"
#include "screens/account/link_account_screen.h"
#include "support/screen_fixture.h"

namespace {

// Three kinds of user; Q_DECLARE_METATYPE below lets Who be a QTest data column.
enum class Who { nobody, guest, linkedWithoutName };

// nobody maps to no user (signed out), guest to an anonymous user with id "abc", linkedWithoutName
// to a linked user whose display name is empty.
std::optional<AppUser> userFor(Who who) {
    switch (who) {
    case Who::nobody:
        return std::nullopt;
    case Who::guest:
        return FakeAuthState::anonymous(QStringLiteral("abc"));
    case Who::linkedWithoutName:
        return FakeAuthState::linked(QStringLiteral("zoe@example.com"), QString());
    }
    // Reached only for a value outside the enumerators; it keeps every path returning.
    return std::nullopt;
}

// Returns an empty string when the row or its settingTitle child is missing, so a QCOMPARE fails
// with a mismatch instead of crashing.
QString rowTitle(const ScreenFixture& f, const QString& row) {
    const QWidget* button = f.find(row);
    const QLabel* title = button ? button->findChild<QLabel*>(QStringLiteral("settingTitle")) : nullptr;
    return title ? title->text() : QString();
}

// Whether the row's first label (its icon) sits in the right half of the row.
bool leadsOnTheRight(const ScreenFixture& f, const QString& row) {
    const QWidget* button = f.find(row);
    const QLabel* icon = button ? button->findChild<QLabel*>() : nullptr;
    // With no name, findChild takes the first QLabel found; for a 300-pixel-wide row the icon's
    // center must lie beyond x 150. Missing row or label gives false.
    return icon && icon->geometry().center().x() > button->width() / 2;
}

} // namespace

Q_DECLARE_METATYPE(Who)

// The account tab over the fake sign-in state; the sign-in flows themselves run against the
// emulator in tst_account_sign_in.
class TestAccountScreen final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void showsTheUserState_data();
    void showsTheUserState();
    void followsTheSignInState();
    void linksOpenTheMakersPages_data();
    void linksOpenTheMakersPages();
    void signInAndLinkOpenTheLinkPage_data();
    void signInAndLinkOpenTheLinkPage();
    void retranslatesWhenTheLanguageChanges();
    void rendersInEveryLanguage_data();
    void rendersInEveryLanguage();
};

void TestAccountScreen::showsTheUserState_data() {
    QTest::addColumn<Who>("who");
    QTest::addColumn<QString>("avatar");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("signIn");
    QTest::addColumn<bool>("guestChip");
    QTest::addColumn<bool>("linkButton");
    QTest::addColumn<bool>("signOutRow");
    // Signed out shows "Guest" with no initial (the avatar uses an icon instead) and only the
    // sign-in button.
    QTest::newRow("nobody") << Who::nobody << QString() << QStringLiteral("Guest") << true << false << false << false;
    // The guest with id "abc" is shown as "Turbo Pilot", initial "T", with the guest chip, link
    // button and sign-out row.
    QTest::newRow("guest") << Who::guest << QStringLiteral("T") << QStringLiteral("Turbo Pilot") << false << true
                           << true << true;
    // With an empty display name the e-mail is shown as the name and its first letter,
    // upper-cased, as the initial "Z".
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

    ScreenFixture f(userFor(who));
    QVERIFY(f.show(new AccountScreen(f.scope(), LinkAccountScreen::Options{})));

    QTRY_COMPARE(f.textOf(QStringLiteral("profileName")), name);
    const QLabel* avatarLabel = f.find<QLabel>(QStringLiteral("avatar"));
    QVERIFY(avatarLabel);
    QCOMPARE(avatarLabel->text(), avatar);
    // Nobody signed in: the person icon in place of an initial.
    QCOMPARE(!avatarLabel->pixmap().isNull(), avatar.isEmpty());
    QCOMPARE(f.find<QPushButton>(QStringLiteral("signInButton")) != nullptr, signIn);
    QCOMPARE(f.find<QLabel>(QStringLiteral("guestChip")) != nullptr, guestChip);
    QCOMPARE(f.find<QPushButton>(QStringLiteral("linkGoogleButton")) != nullptr, linkButton);
    QCOMPARE(f.find<QPushButton>(QStringLiteral("signOutRow")) != nullptr, signOutRow);
    if (guestChip)
        QCOMPARE(f.textOf(QStringLiteral("guestChip")), QStringLiteral("Guest Account"));
    // The three page rows exist in every state.
    for (const char* row : {"helpSupportRow", "privacyPolicyRow", "termsOfServiceRow"})
        QVERIFY2(f.find<QPushButton>(QString::fromLatin1(row)), row);
}

void TestAccountScreen::followsTheSignInState() {
    ScreenFixture f(std::nullopt);
    QVERIFY(f.show(new AccountScreen(f.scope(), LinkAccountScreen::Options{})));
    QTRY_VERIFY(f.find<QPushButton>(QStringLiteral("signInButton")));

    // setUser reports whether the new state could be set, so it is checked before waiting for the
    // screen.
    QVERIFY(f.setUser(FakeAuthState::anonymous()));
    QTRY_COMPARE(f.textOf(QStringLiteral("profileName")), QStringLiteral("Turbo Pilot"));
    QVERIFY(f.find<QLabel>(QStringLiteral("guestChip")));
    QVERIFY(!f.find<QPushButton>(QStringLiteral("signInButton")));

    // A container made anew (as after a link) is followed too.
    f.scope().invalidate(authStateProvider);
    // The screen must follow the provider made anew after invalidation, not only the one it first
    // read.
    QVERIFY(f.setUser(FakeAuthState::linked(QStringLiteral("ada@example.com"), QStringLiteral("Ada"))));
    QTRY_COMPARE(f.textOf(QStringLiteral("profileName")), QStringLiteral("Ada"));
    QVERIFY(!f.find<QLabel>(QStringLiteral("guestChip")));
    QVERIFY(f.find<QPushButton>(QStringLiteral("signOutRow")));
}

void TestAccountScreen::linksOpenTheMakersPages_data() {
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QUrl>("address");
    // Expected addresses come from the build settings, so the test follows whatever pages the
    // build sets.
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
    ScreenFixture f(std::nullopt);
    QVERIFY(f.show(new AccountScreen(f.scope(), LinkAccountScreen::Options{})));

    QCOMPARE(rowTitle(f, row), title);
    // Each click must open exactly one address, recorded by the fixture instead of a browser.
    QVERIFY(f.click(row));
    QCOMPARE(f.opened(), QList<QUrl>{address});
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
    ScreenFixture f(userFor(who));
    auto* screen = new AccountScreen(f.scope(), LinkAccountScreen::Options{});
    QVERIFY(f.show(screen));
    QTRY_VERIFY(f.find<QPushButton>(button));

    QVERIFY(f.click(button));
    // The link page lies above the account screen, making two pages.
    QCOMPARE(f.stack()->depth(), 2);
    QVERIFY(qobject_cast<LinkAccountScreen*>(f.stack()->top()));
    QCOMPARE(f.textOf(QStringLiteral("appBarTitle")), QStringLiteral("Link Account"));
    QVERIFY(f.find<QPushButton>(QStringLiteral("googleSignInButton")));

    QVERIFY(f.click(QStringLiteral("backButton")));
    QCOMPARE(f.stack()->depth(), 1);
    // Back pops to the same screen instance, which shows its own title again.
    QCOMPARE(f.stack()->top(), screen);
    QCOMPARE(f.textOf(QStringLiteral("appBarTitle")), QStringLiteral("Account"));
}

void TestAccountScreen::retranslatesWhenTheLanguageChanges() {
    // The default fixture user is a guest, so the chip, sign-out and link rows are all present to
    // check.
    ScreenFixture f;
    QVERIFY(f.show(new AccountScreen(f.scope(), LinkAccountScreen::Options{})));
    QTRY_VERIFY(f.find<QLabel>(QStringLiteral("guestChip")));
    QCOMPARE(f.textOf(QStringLiteral("appBarTitle")), QStringLiteral("Account"));

    f.setLanguage(QStringLiteral("de"));
    const AppLocalizations de(AppLocale{QStringLiteral("de"), std::nullopt});
    // Guards against a German text equal to English, which would let the comparisons pass without
    // any retranslation.
    QVERIFY(de.translate(QStringLiteral("account.title")) != QStringLiteral("Account"));
    // The title is read at once after the language change; the chip is read with QTRY, which
    // waits.
    QCOMPARE(f.textOf(QStringLiteral("appBarTitle")), de.translate(QStringLiteral("account.title")));
    QTRY_COMPARE(f.textOf(QStringLiteral("guestChip")), de.translate(QStringLiteral("account.guestAccount")));
    QCOMPARE(rowTitle(f, QStringLiteral("signOutRow")), de.translate(QStringLiteral("account.signOut")));
    const QWidget* link = f.find(QStringLiteral("linkGoogleButton"));
    QVERIFY(link);
    QCOMPARE(link->findChild<QLabel*>(QStringLiteral("buttonText"))->text(),
             de.translate(QStringLiteral("account.linkGoogle")));
    // The guest name is made from the id, in every language.
    QCOMPARE(f.textOf(QStringLiteral("profileName")), QStringLiteral("Turbo Pilot"));
    // The choice is stored.
    QVERIFY(f.preferencesFileBytes().contains("app_locale=de"));
}

void TestAccountScreen::rendersInEveryLanguage_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("rightToLeft");
    for (const char* tag : {"en", "de", "ja"})
        QTest::newRow(tag) << QString::fromLatin1(tag) << false;
    // Only Arabic lays out right to left among the four languages.
    QTest::newRow("ar") << QStringLiteral("ar") << true;
}

// For a person to look at; the images are not compared.
void TestAccountScreen::rendersInEveryLanguage() {
    QFETCH(QString, language);
    QFETCH(bool, rightToLeft);
    ScreenFixture f;
    QVERIFY(f.show(new AccountScreen(f.scope(), LinkAccountScreen::Options{})));
    f.setLanguage(language);
    QTRY_VERIFY(f.find<QLabel>(QStringLiteral("guestChip")));

    // The window's direction follows the chosen language.
    QCOMPARE(f.window()->layoutDirection() == Qt::RightToLeft, rightToLeft);
    // Mirrored: a row's icon leads on the reading side.
    QTRY_COMPARE(leadsOnTheRight(f, QStringLiteral("helpSupportRow")), rightToLeft);
    // Each language gets a guest image and a signed-out image; the file must exist on disk.
    QVERIFY(f.screenshot(QStringLiteral("guest")));
    QVERIFY(QFileInfo::exists(f.screenshotPath(QStringLiteral("guest"))));

    QVERIFY(f.setUser(std::nullopt));
    QTRY_VERIFY(f.find<QPushButton>(QStringLiteral("signInButton")));
    QVERIFY(f.screenshot(QStringLiteral("signed-out")));
}

QTEST_MAIN(TestAccountScreen)
#include "tst_account_screen.moc"
