/*
 * Qt Test cases that show an AccountScreen in a ScreenFixture driven by a fake sign-in state, then
 * either change that state or push a LinkAccountScreen onto the fixture's page stack, and check
 * the widgets found by object name. Widgets are held in QPointer so a test can tell a kept widget
 * (the same address found again) from a deleted one (the pointer turned null). One case serves the
 * Google logo from a FakeBackend and follows the NetworkImage from its placeholder letter to
 * loaded or failed. Another sets the application's layout direction and restores it before
 * comparing.
 */
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "core/theme/app_theme.h"
#include "core/ui/page_stack.h"
#include "screens/account/account_screen.h"
#include "support/screen_fixture.h"
#include "core/ui/network_image.h"
#include "screens/account/link_account_screen.h"
#include "support/fake_backend.h"
#include "widgets/language_selector.h"

namespace {

// The name holds HTML tags, so a label that rendered rich text would show different text.
// Comparing both text and textFormat proves the name is shown literally; its first character "<"
// becomes the avatar initial.
const QString markupName = QStringLiteral("<b>Bold</b><img src=x>");

// A small valid SVG served in the "an SVG" row; the other rows serve bodies that cannot become an
// image.
const QByteArray logoSvg = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'>"
                           "<circle cx='12' cy='12' r='10' fill='#4285F4'/></svg>";

} // namespace

// The account tab and the link page keep their widgets across sign-in notices and show names
// as written; no Firebase peer is needed.
class TestAccountApply final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before every case, so each screen is built under the app theme.
    void initTestCase() { AppTheme::apply(*qApp); }
    void keepsItsWidgetsAcrossNotices();
    void namesShowAsWritten();
    void pressablesAreNamed();
    void googleLogoComesFromItsHost_data();
    void googleLogoComesFromItsHost();
    void englishTextsStartBesideTheirIconsRightToLeft();
};

void TestAccountApply::keepsItsWidgetsAcrossNotices() {
    ScreenFixture f(FakeAuthState::anonymous(QStringLiteral("abc")));
    QVERIFY(f.show(new AccountScreen(f.scope(), LinkAccountScreen::Options{})));
    QTRY_VERIFY(f.find<QPushButton>(QStringLiteral("linkGoogleButton")));
    // Each QPointer goes null if its widget is deleted, which the later steps use to tell removed
    // widgets from kept ones.
    QPointer<QLabel> name = f.find<QLabel>(QStringLiteral("profileName"));
    QPointer<QLabel> avatar = f.find<QLabel>(QStringLiteral("avatar"));
    QPointer<QPushButton> help = f.find<QPushButton>(QStringLiteral("helpSupportRow"));
    QPointer<QPushButton> signOut = f.find<QPushButton>(QStringLiteral("signOutRow"));
    QPointer<QPushButton> link = f.find<QPushButton>(QStringLiteral("linkGoogleButton"));
    // The window is activated before focusing because focus is only reported inside the active
    // window; focus on the help row later proves that notices neither rebuild the row nor move
    // focus.
    f.window()->activateWindow();
    help->setFocus();
    QTRY_VERIFY(help->hasFocus());

    // Another guest: the same make-up, so every widget stays and only the texts change.
    const QString before = name->text();
    f.setUser(FakeAuthState::anonymous(QStringLiteral("another-guest-id")));
    // QTRY runs the event loop until the new guest's text arrives, so the checks below run after
    // the notice is applied.
    QTRY_VERIFY(name->text() != before);
    QVERIFY(help->hasFocus());
    QCOMPARE(f.find<QPushButton>(QStringLiteral("signOutRow")), signOut.data());
    QCOMPARE(f.find<QPushButton>(QStringLiteral("linkGoogleButton")), link.data());

    // Linked: the guest actions go, the rest stays.
    f.setUser(FakeAuthState::linked(QStringLiteral("ada@example.com"), QStringLiteral("Ada")));
    QTRY_COMPARE(name->text(), QStringLiteral("Ada"));
    // The link button must be deleted, not just hidden, or the QPointer would stay set.
    QTRY_VERIFY(link.isNull());
    QVERIFY(!f.find<QLabel>(QStringLiteral("guestChip")));
    QCOMPARE(f.find<QLabel>(QStringLiteral("avatar")), avatar.data());
    QCOMPARE(f.find<QPushButton>(QStringLiteral("signOutRow")), signOut.data());
    QVERIFY(help->hasFocus());

    // Signed out: the sign-out row goes, the sign-in button comes.
    f.setUser(std::nullopt);
    QTRY_VERIFY(f.find<QPushButton>(QStringLiteral("signInButton")));
    QTRY_VERIFY(signOut.isNull());
    // The name label and help row are the same objects across all three states.
    QCOMPARE(f.find<QLabel>(QStringLiteral("profileName")), name.data());
    QCOMPARE(f.find<QPushButton>(QStringLiteral("helpSupportRow")), help.data());
}

void TestAccountApply::namesShowAsWritten() {
    ScreenFixture f(FakeAuthState::linked(QStringLiteral("ada@example.com"), markupName));
    QVERIFY(f.show(new AccountScreen(f.scope(), LinkAccountScreen::Options{})));
    QTRY_COMPARE(f.find<QLabel>(QStringLiteral("profileName"))->text(), markupName);
    QCOMPARE(f.find<QLabel>(QStringLiteral("profileName"))->textFormat(), Qt::PlainText);
    // The avatar shows only the first character of the name, here "<", also as plain text.
    QCOMPARE(f.find<QLabel>(QStringLiteral("avatar"))->text(), QStringLiteral("<"));
    QCOMPARE(f.find<QLabel>(QStringLiteral("avatar"))->textFormat(), Qt::PlainText);

    // The link page is pushed directly onto the fixture's stack instead of through a click.
    f.stack()->push(new LinkAccountScreen(f.scope(), LinkAccountScreen::Options{}));
    QTRY_VERIFY(f.find<QLabel>(QStringLiteral("linkedName")));
    // The link page prefixes the name with a person emoji and a space.
    QCOMPARE(f.find<QLabel>(QStringLiteral("linkedName"))->text(), QStringLiteral("👤 ") + markupName);
    QCOMPARE(f.find<QLabel>(QStringLiteral("linkedName"))->textFormat(), Qt::PlainText);
}

void TestAccountApply::pressablesAreNamed() {
    // A guest is used so the link button exists alongside the other rows.
    ScreenFixture f(FakeAuthState::anonymous());
    QVERIFY(f.show(new AccountScreen(f.scope(), LinkAccountScreen::Options{})));
    QTRY_VERIFY(f.find<QPushButton>(QStringLiteral("signOutRow")));
    const struct {
        const char* object;
        const char* name;
    } rows[] = {
        {"helpSupportRow", "Help & Support"},        {"privacyPolicyRow", "Privacy Policy"},
        {"termsOfServiceRow", "Terms of Service"},   {"signOutRow", "Sign Out"},
        {"linkGoogleButton", "Link Google Account"},
    };
    for (const auto& row : rows) {
        // Each row is looked up by object name and must expose the Button role with its visible
        // name as accessible name.
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(f.find<QPushButton>(QString::fromLatin1(row.object)));
        QVERIFY2(iface, row.object);
        QCOMPARE(iface->role(), QAccessible::Button);
        QCOMPARE(iface->text(QAccessible::Name), QString::fromUtf8(row.name));
    }
    // The selector is built on its own from the same scope and is named after the current
    // language.
    LanguageSelector selector(f.scope());
    QAccessibleInterface* language = QAccessible::queryAccessibleInterface(&selector);
    QCOMPARE(language->role(), QAccessible::Button);
    QCOMPARE(language->text(QAccessible::Name), QStringLiteral("English"));
}

void TestAccountApply::googleLogoComesFromItsHost_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("an SVG") << 200 << logoSvg << true;
    // Fails on the 404 status although the content type claims SVG.
    QTest::newRow("not found") << 404 << QByteArray("missing") << false;
    // Fails on content: status 200 and the SVG content type, but the body is HTML.
    QTest::newRow("not an image") << 200 << QByteArray("<html>hello</html>") << false;
}

void TestAccountApply::googleLogoComesFromItsHost() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, loaded);
    FakeBackend host;
    QVERIFY(host.listen());
    // Every row sends the image/svg+xml content type, so only status and body decide the outcome.
    host.on("GET", QStringLiteral("/logo.svg"), FakeReply{status, "image/svg+xml", body});
    ScreenFixture f(FakeAuthState::anonymous());
    QVERIFY(f.show(new AccountScreen(f.scope(), LinkAccountScreen::Options{})));
    // The options carry the logo's address on the fake host and a null second member.
    f.stack()->push(
        new LinkAccountScreen(f.scope(), {QUrl(host.baseUrl() + QStringLiteral("/logo.svg")), nullptr}));
    QTRY_VERIFY(f.find<NetworkImage>(QStringLiteral("googleLogo")));
    auto* logo = f.find<NetworkImage>(QStringLiteral("googleLogo"));
    QVERIFY(logo);
    // The letter stands in until the image is there.
    QCOMPARE(logo->text(), QStringLiteral("G"));
    // Waits for either outcome, so the loading and the failing rows share one wait.
    QTRY_VERIFY(logo->isLoaded() || logo->hasFailed());
    QCOMPARE(logo->isLoaded(), loaded);
    QCOMPARE(!logo->pixmap().isNull(), loaded);
    // The "G" is cleared once the image loads and stays when loading fails.
    QCOMPARE(logo->text(), loaded ? QString() : QStringLiteral("G"));
    // Exactly one GET in each row, failed ones included.
    QCOMPARE(host.requestsTo("GET", QStringLiteral("/logo.svg")).size(), 1);
}

void TestAccountApply::englishTextsStartBesideTheirIconsRightToLeft() {
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    ScreenFixture f(FakeAuthState::anonymous());
    QVERIFY(f.show(new AccountScreen(f.scope(), LinkAccountScreen::Options{})));
    f.stack()->push(new LinkAccountScreen(f.scope(), LinkAccountScreen::Options{}));
    QTRY_VERIFY(f.find<QLabel>(QStringLiteral("linkInfoText")));
    QLabel* info = f.find<QLabel>(QStringLiteral("linkInfoText"));
    // Read while the page is right to left: the label follows a change of direction.
    const Qt::Alignment alignment = info->alignment() & (Qt::AlignAbsolute | Qt::AlignHorizontal_Mask);
    // The direction is restored before QCOMPARE, whose failure returns from the function, so later
    // cases never start right to left.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    QCOMPARE(alignment, Qt::AlignAbsolute | Qt::AlignRight);
}

QTEST_MAIN(TestAccountApply)
#include "tst_account_apply.moc"
