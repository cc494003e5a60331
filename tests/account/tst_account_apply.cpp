#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "account_fixture.h"
#include "core/ui/network_image.h"
#include "screens/account/link_account_screen.h"
#include "support/fake_backend.h"
#include "widgets/language_selector.h"

using namespace AccountTest;

namespace {

const QString markupName = QStringLiteral("<b>Bold</b><img src=x>");

const QByteArray logoSvg = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'>"
                           "<circle cx='12' cy='12' r='10' fill='#4285F4'/></svg>";

} // namespace

// The account tab and the link page keep their widgets across sign-in notices and show names
// as written; no Firebase peer is needed.
class TestAccountApply final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { AppTheme::apply(*qApp); }
    void keepsItsWidgetsAcrossNotices();
    void namesShowAsWritten();
    void pressablesAreNamed();
    void googleLogoComesFromItsHost_data();
    void googleLogoComesFromItsHost();
    void englishTextsStartBesideTheirIconsRightToLeft();
};

void TestAccountApply::keepsItsWidgetsAcrossNotices() {
    AccountHarness harness;
    FakeAuthState auth(*harness.scope, anonymous(QStringLiteral("abc")));
    harness.show();
    QTRY_VERIFY(harness.find<QPushButton>("linkGoogleButton"));
    QPointer<QLabel> name = harness.find<QLabel>("profileName");
    QPointer<QLabel> avatar = harness.find<QLabel>("avatar");
    QPointer<QPushButton> help = harness.find<QPushButton>("helpSupportRow");
    QPointer<QPushButton> signOut = harness.find<QPushButton>("signOutRow");
    QPointer<QPushButton> link = harness.find<QPushButton>("linkGoogleButton");
    harness.stack->activateWindow();
    help->setFocus();
    QTRY_VERIFY(help->hasFocus());

    // Another guest: the same make-up, so every widget stays and only the texts change.
    const QString before = name->text();
    auth.set(anonymous(QStringLiteral("another-guest-id")));
    QTRY_VERIFY(name->text() != before);
    QVERIFY(help->hasFocus());
    QCOMPARE(harness.find<QPushButton>("signOutRow"), signOut.data());
    QCOMPARE(harness.find<QPushButton>("linkGoogleButton"), link.data());

    // Linked: the guest actions go, the rest stays.
    auth.set(linked(QStringLiteral("ada@example.com"), QStringLiteral("Ada")));
    QTRY_COMPARE(name->text(), QStringLiteral("Ada"));
    QTRY_VERIFY(link.isNull());
    QVERIFY(!harness.find<QLabel>("guestChip"));
    QCOMPARE(harness.find<QLabel>("avatar"), avatar.data());
    QCOMPARE(harness.find<QPushButton>("signOutRow"), signOut.data());
    QVERIFY(help->hasFocus());

    // Signed out: the sign-out row goes, the sign-in button comes.
    auth.set(std::nullopt);
    QTRY_VERIFY(harness.find<QPushButton>("signInButton"));
    QTRY_VERIFY(signOut.isNull());
    QCOMPARE(harness.find<QLabel>("profileName"), name.data());
    QCOMPARE(harness.find<QPushButton>("helpSupportRow"), help.data());
}

void TestAccountApply::namesShowAsWritten() {
    AccountHarness harness;
    FakeAuthState auth(*harness.scope, linked(QStringLiteral("ada@example.com"), markupName));
    harness.show();
    QTRY_COMPARE(harness.find<QLabel>("profileName")->text(), markupName);
    QCOMPARE(harness.find<QLabel>("profileName")->textFormat(), Qt::PlainText);
    QCOMPARE(harness.find<QLabel>("avatar")->text(), QStringLiteral("<"));
    QCOMPARE(harness.find<QLabel>("avatar")->textFormat(), Qt::PlainText);

    harness.stack->push(new LinkAccountScreen(*harness.scope, LinkAccountScreen::Options{}));
    QTRY_VERIFY(harness.find<QLabel>("linkedName"));
    QCOMPARE(harness.find<QLabel>("linkedName")->text(), QStringLiteral("👤 ") + markupName);
    QCOMPARE(harness.find<QLabel>("linkedName")->textFormat(), Qt::PlainText);
}

void TestAccountApply::pressablesAreNamed() {
    AccountHarness harness;
    FakeAuthState auth(*harness.scope, anonymous());
    harness.show();
    QTRY_VERIFY(harness.find<QPushButton>("signOutRow"));
    const struct {
        const char* object;
        const char* name;
    } rows[] = {
        {"helpSupportRow", "Help & Support"},        {"privacyPolicyRow", "Privacy Policy"},
        {"termsOfServiceRow", "Terms of Service"},   {"signOutRow", "Sign Out"},
        {"linkGoogleButton", "Link Google Account"},
    };
    for (const auto& row : rows) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(harness.find<QPushButton>(row.object));
        QVERIFY2(iface, row.object);
        QCOMPARE(iface->role(), QAccessible::Button);
        QCOMPARE(iface->text(QAccessible::Name), QString::fromUtf8(row.name));
    }
    LanguageSelector selector(*harness.scope);
    QAccessibleInterface* language = QAccessible::queryAccessibleInterface(&selector);
    QCOMPARE(language->role(), QAccessible::Button);
    QCOMPARE(language->text(QAccessible::Name), QStringLiteral("English"));
}

void TestAccountApply::googleLogoComesFromItsHost_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("an SVG") << 200 << logoSvg << true;
    QTest::newRow("not found") << 404 << QByteArray("missing") << false;
    QTest::newRow("not an image") << 200 << QByteArray("<html>hello</html>") << false;
}

void TestAccountApply::googleLogoComesFromItsHost() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, loaded);
    FakeBackend host;
    QVERIFY(host.listen());
    host.on("GET", QStringLiteral("/logo.svg"), FakeReply{status, "image/svg+xml", body});
    AccountHarness harness;
    FakeAuthState auth(*harness.scope, anonymous());
    harness.show();
    harness.stack->push(
        new LinkAccountScreen(*harness.scope, {QUrl(host.baseUrl() + QStringLiteral("/logo.svg")), nullptr}));
    auto* logo = harness.find<NetworkImage>("googleLogo");
    QVERIFY(logo);
    // The letter stands in until the image is there.
    QCOMPARE(logo->text(), QStringLiteral("G"));
    QTRY_VERIFY(logo->isLoaded() || logo->hasFailed());
    QCOMPARE(logo->isLoaded(), loaded);
    QCOMPARE(!logo->pixmap().isNull(), loaded);
    QCOMPARE(logo->text(), loaded ? QString() : QStringLiteral("G"));
    QCOMPARE(host.requestsTo("GET", QStringLiteral("/logo.svg")).size(), 1);
}

void TestAccountApply::englishTextsStartBesideTheirIconsRightToLeft() {
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    AccountHarness harness;
    FakeAuthState auth(*harness.scope, anonymous());
    harness.show();
    harness.stack->push(new LinkAccountScreen(*harness.scope, LinkAccountScreen::Options{}));
    QLabel* info = harness.find<QLabel>("linkInfoText");
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    QVERIFY(info);
    QCOMPARE(info->alignment() & (Qt::AlignAbsolute | Qt::AlignHorizontal_Mask), Qt::AlignAbsolute | Qt::AlignRight);
}

QTEST_MAIN(TestAccountApply)
#include "tst_account_apply.moc"
