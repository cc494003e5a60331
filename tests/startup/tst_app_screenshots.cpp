#include <memory>
#include <stdexcept>

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "kit_gallery.h"
#include "core/l10n/text_direction.h"
#include "core/ui/animation_clock.h"
#include "core/theme/app_colors.h"
#include "core/ui/app_dialog.h"
#include "core/ui/bottom_sheet.h"
#include "core/ui/network_image.h"
#include "core/ui/page_stack.h"
#include "main/brimlet_app.h"
#include "services/ip_geolocation.h"
#include "navigation/main_navigation.h"
#include "navigation/tab_bar_item.h"
#include "platform/platform_services.h"
#include "platform/preferences.h"
#include "platform/url_launcher.h"
#include "screens/account/link_account_screen.h"
#include "services/auth_service.h"
#include "providers/claw_provider.h"
#include "support/fake_auth_state.h"
#include "support/fake_backend.h"
#include "support/resting_pointer.h"
#include "widgets/language_selector.h"

namespace {
// A stand-in for Google's "G": four coloured quarters of a ring.
QByteArray googleLogoSvg() {
    return "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 48 48'>"
           "<path fill='#EA4335' d='M24 9.5c3.5 0 6.6 1.2 9 3.2l6.7-6.7C35.6 2.4 30.1 0 24 0 14.6 0 6.6 5.4 2.7 "
           "13.3l7.8 6C12.4 13.7 17.7 9.5 24 9.5z'/>"
           "<path fill='#4285F4' d='M46.1 24.5c0-1.6-.1-3.1-.4-4.5H24v9h12.4c-.5 2.9-2.2 5.4-4.7 7l7.3 5.7c4.3-4 "
           "7.1-9.9 7.1-17.2z'/>"
           "<path fill='#FBBC05' d='M10.5 28.7c-.5-1.4-.8-3-.8-4.7s.3-3.2.8-4.7l-7.8-6C1 16.6 0 20.2 0 24s1 7.4 2.7 "
           "10.7l7.8-6z'/>"
           "<path fill='#34A853' d='M24 48c6.5 0 11.9-2.1 15.9-5.8l-7.3-5.7c-2.2 1.5-5 2.3-8.6 2.3-6.3 "
           "0-11.6-4.2-13.5-9.9l-7.8 6C6.6 42.6 14.6 48 24 48z'/>"
           "</svg>";
}
} // namespace

// Renders the whole window in each state worth looking at, for a person to inspect; the images
// are not compared. They land in $BRIMLET_TEST_ARTIFACTS/screenshots/<language>-<state>.png.
class TestAppScreenshots final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void rendersEveryState_data();
    void rendersEveryState();
    void rendersTheKitGallery_data();
    void rendersTheKitGallery();

private:
    void shoot(QWidget& window, const QString& language, const QString& state);

    QString m_folder;
};

void TestAppScreenshots::initTestCase() {
    const QString artifacts = qEnvironmentVariable("BRIMLET_TEST_ARTIFACTS", QDir::tempPath());
    m_folder = artifacts + QStringLiteral("/screenshots");
    QVERIFY(QDir().mkpath(m_folder));
}

void TestAppScreenshots::shoot(QWidget& window, const QString& language, const QString& state) {
    // Pending layout requests first, so the grab shows the settled geometry. A tab built on its
    // first showing lays out its nested layouts over a few rounds.
    for (int round = 0; round < 20; ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
    // The resting look: no control lit by a pointer a click left behind.
    QVERIFY(RestingPointer::moveAway(&window));
    const QImage image = window.grab().toImage();
    QVERIFY(!image.isNull());
    // The dark theme is in place: the window's corner shows the background colour, or that
    // colour under the scrim of a sheet or dialog.
    QVERIFY(image.pixelColor(2, 2).lightness() <= AppColors::background().lightness());
    const QString path = QStringLiteral("%1/%2-%3.png").arg(m_folder, language, state);
    QVERIFY2(image.save(path), qPrintable(path));
}

void TestAppScreenshots::rendersEveryState_data() {
    QTest::addColumn<QString>("language");
    for (const char* tag : {"en", "de", "ja", "ar"})
        QTest::newRow(tag) << QString::fromLatin1(tag);
}

void TestAppScreenshots::rendersEveryState() {
    QFETCH(QString, language);
    QTemporaryDir dir;
    Preferences preferences(dir.filePath(QStringLiteral("prefs.ini")));
    preferences.setString(QStringLiteral("app_locale"), language);
    UrlLauncher launcher([](const QUrl&) { return true; });
    PlatformServices platform;
    platform.preferences = &preferences;
    platform.urlLauncher = &launcher;
    auto scope = std::make_unique<RootScope>(platform);
    // The instances tab loads its list: from a loopback backend.
    FakeBackend backend;
    QVERIFY(backend.listen());
    backend.on("GET", QStringLiteral("/claws"), FakeReply::json(R"({"data":[]})"));
    const QString baseUrl = backend.baseUrl();
    scope->overrideProvider<SharedApiClient>(sharedApiClientProvider, [baseUrl](RootScope&) {
        return std::make_shared<SharedApiClient>(
            SharedApiClient{makeContainer<ApiClient>(ApiClient::Options{baseUrl})});
    });
    FakeAuthState auth(*scope, std::nullopt);
    // A link attempt that fails as a Google account linked elsewhere does.
    AuthService::Options options;
    options.googleAuthDialog = [](QWidget*) -> QCoro::Task<std::optional<QString>> {
        throw std::runtime_error(AuthService::alreadyLinkedMessage);
        co_return std::nullopt;
    };
    scope->overrideProvider<AuthService>(
        authServiceProvider, [options](RootScope&) { return makeContainer<AuthService>(nullptr, nullptr, options); });

    // Google's logo and the location the credentials tab looks up, from a local host.
    FakeBackend localHost;
    QVERIFY(localHost.listen());
    localHost.on("GET", QStringLiteral("/google.svg"), FakeReply{200, "image/svg+xml", googleLogoSvg()});
    localHost.on("GET", QStringLiteral("/json/"), FakeReply::json(R"({"countryCode":"DE","continentCode":"EU"})"));
    BrimletApp::Options shell;
    shell.link = {QUrl(localHost.baseUrl() + QStringLiteral("/google.svg")), nullptr};
    shell.config.geolocation.url = IpGeolocation::urlAt(localHost.baseUrl());
    BrimletApp app(std::move(scope), std::move(shell));
    app.resize(1200, 800);
    app.show();
    QVERIFY(QTest::qWaitForWindowExposed(&app));
    // The list load answers at once: the picture shows its outcome, not the spinner before it.
    QTRY_VERIFY(app.findChild<QWidget*>(QStringLiteral("emptyState")) &&
                app.findChild<QWidget*>(QStringLiteral("emptyState"))->isVisible());
    shoot(app, language, QStringLiteral("1-instances"));

    auto* selector = app.findChild<LanguageSelector*>(QStringLiteral("languageSelector"));
    QVERIFY(selector);
    QTest::mouseClick(selector, Qt::LeftButton);
    BottomSheet* sheet = nullptr;
    QTRY_VERIFY((sheet = app.findChild<BottomSheet*>(QStringLiteral("bottomSheet"))));
    shoot(app, language, QStringLiteral("2-language-sheet"));
    sheet->dismiss();
    QTRY_VERIFY(!app.findChild<BottomSheet*>(QStringLiteral("bottomSheet")));

    QTest::mouseClick(app.findChild<TabBarItem*>(QStringLiteral("tabSettings")), Qt::LeftButton);
    shoot(app, language, QStringLiteral("3-settings"));

    QTest::mouseClick(app.findChild<TabBarItem*>(QStringLiteral("tabAccount")), Qt::LeftButton);
    QTRY_VERIFY(app.findChild<QPushButton*>(QStringLiteral("signInButton")));
    shoot(app, language, QStringLiteral("4-account-signed-out"));

    auth.set(FakeAuthState::anonymous());
    QTRY_VERIFY(app.findChild<QPushButton*>(QStringLiteral("linkGoogleButton")));
    shoot(app, language, QStringLiteral("5-account-guest"));

    QTest::mouseClick(app.findChild<QPushButton*>(QStringLiteral("signOutRow")), Qt::LeftButton);
    AppDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = app.findChild<AppDialog*>(QStringLiteral("appDialog"))));
    shoot(app, language, QStringLiteral("6-sign-out-dialog"));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("signOutCancel")), Qt::LeftButton);
    QTRY_VERIFY(!app.findChild<AppDialog*>(QStringLiteral("appDialog")));

    QTest::mouseClick(app.findChild<QPushButton*>(QStringLiteral("linkGoogleButton")), Qt::LeftButton);
    QTRY_COMPARE(app.home()->depth(), 2);
    QTRY_VERIFY(app.home()->top()->findChild<NetworkImage*>(QStringLiteral("googleLogo"))->isLoaded());
    shoot(app, language, QStringLiteral("7-link-page"));
    QTest::mouseClick(app.home()->top()->findChild<QPushButton*>(QStringLiteral("googleSignInButton")), Qt::LeftButton);
    QTRY_VERIFY(app.home()->top()->findChild<QLabel*>(QStringLiteral("linkErrorText")));
    shoot(app, language, QStringLiteral("8-link-page-error"));
    QTest::mouseClick(app.home()->top()->findChild<QPushButton*>(QStringLiteral("backButton")), Qt::LeftButton);
    QTRY_COMPARE(app.home()->depth(), 1);

    auth.set(FakeAuthState::linked(QStringLiteral("ada.lovelace@example.com"), QStringLiteral("Ada Lovelace")));
    QTRY_VERIFY(!app.findChild<QPushButton*>(QStringLiteral("linkGoogleButton")));
    shoot(app, language, QStringLiteral("9-account-linked"));

    app.home()->push(new LinkAccountScreen(app.scope(), LinkAccountScreen::Options{}));
    QTRY_VERIFY(app.home()->top()->findChild<QFrame*>(QStringLiteral("alreadyLinkedBanner")));
    shoot(app, language, QStringLiteral("10-link-page-linked"));
}

void TestAppScreenshots::rendersTheKitGallery_data() {
    rendersEveryState_data();
}

void TestAppScreenshots::rendersTheKitGallery() {
    QFETCH(QString, language);
    const AppLocale locale = AppLocale::fromTag(language);
    // A still clock: the turning glyphs stand at one angle in the picture.
    AnimationClock::shared().setFrozen(true);
    // As the application sets it for the language.
    const Qt::LayoutDirection before = QGuiApplication::layoutDirection();
    QGuiApplication::setLayoutDirection(layoutDirectionFor(locale));
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeKitGallery(locale));
    window.resize(900, 1500);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    shoot(window, language, QStringLiteral("kit-gallery"));

    DialogButton save{QStringLiteral("Save"), QStringLiteral("save"), AppColors::primary(), true, {}};
    save.isDefault = true;
    AppDialog::show(
        &window, QStringLiteral("<b>x</b><img src=a>"),
        AppLocalizations(locale).translate(QStringLiteral("account.signOutConfirm")),
        {{AppLocalizations(locale).translate(QStringLiteral("common.cancel")), QStringLiteral("cancel"), {}, false, {}},
         save});
    shoot(window, language, QStringLiteral("kit-dialog"));
    AnimationClock::shared().setFrozen(false);
    QGuiApplication::setLayoutDirection(before);
}

QTEST_MAIN(TestAppScreenshots)
#include "tst_app_screenshots.moc"
