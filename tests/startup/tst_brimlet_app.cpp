/*
 * Tests the BrimletApp shell built straight from a RootScope, without the start-up path. They
 * cover the window title, style and font, the navigation's tabs, building the configuration and
 * account tabs only when first shown, resolving the stored language and layout direction, and
 * screens not being restyled after they are built. init makes a fresh temporary directory and
 * preferences file. start optionally stores a language, builds a scope whose API client and
 * geolocation URL point at a loopback backend, and shows the app. cleanup releases everything in
 * reverse order and restores left-to-right layout.
 */
#include <memory>

#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include "core/l10n/app_localizations.h"
#include "core/state/root_scope.h"
#include "core/theme/app_style.h"
#include "core/theme/app_theme.h"
#include "core/ui/kit.h"
#include "core/ui/page_stack.h"
#include "main/brimlet_app.h"
#include "services/ip_geolocation.h"
#include "navigation/main_navigation.h"
#include "navigation/tab_bar_item.h"
#include "platform/platform_services.h"
#include "platform/preferences.h"
#include "providers/claw_provider.h"
#include "providers/locale_provider.h"
#include "providers/provider_config_provider.h"
#include "screens/account/account_screen.h"
#include "screens/config/config_screen.h"
#include "support/fake_backend.h"
#include "widgets/language_selector.h"

// Lets AppLocale be used as a QTest data column.
Q_DECLARE_METATYPE(AppLocale)

namespace {

// With no country the locale has nullopt, so locale("en") matches a resolved locale with no
// country.
AppLocale locale(const char* language, const char* country = nullptr) {
    return AppLocale{QString::fromLatin1(language),
                     country ? std::optional<QString>(QString::fromLatin1(country)) : std::nullopt};
}

QString appBarTitle(QWidget* screen) {
    // Reads the text of the appBarTitle label under the first AppBar found below the screen.
    return screen->findChild<AppBar*>()->findChild<QLabel*>(QStringLiteral("appBarTitle"))->text();
}

// Counts the style changes each object receives while it is installed.
class StyleChangeCounter final : public QObject {
public:
    QHash<QObject*, int> counts;

protected:
    // Counts are keyed by object pointer; returning false lets every event through unchanged.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::StyleChange)
            ++counts[watched];
        return false;
    }
};

} // namespace

class TestBrimletApp final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void showsTheShellOnTheInstancesTab();
    void buildsTheOtherTabsWhenFirstShown();
    void resolvesTheChosenLanguage_data();
    void resolvesTheChosenLanguage();
    void everyScreenFollowsTheLanguage();
    void buildsEveryScreenInItsPlace();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<BrimletApp> m_app;

    void start(const QString& storedLanguage = QString());
};

void TestBrimletApp::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_preferences = std::make_unique<Preferences>(m_dir->filePath(QStringLiteral("prefs.ini")));
}

void TestBrimletApp::cleanup() {
    // The app goes first, and its deferred deletes are delivered before the backend and
    // preferences it was built over are released.
    m_app.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_backend.reset();
    m_preferences.reset();
    m_dir.reset();
    // Layout direction is application-wide and the Arabic cases set it to right-to-left, so it is
    // reset here for the next test.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

void TestBrimletApp::start(const QString& storedLanguage) {
    // An empty string stores nothing, which the "nothing stored" row expects to resolve to
    // English.
    if (!storedLanguage.isEmpty())
        m_preferences->setString(QStringLiteral("app_locale"), storedLanguage);
    PlatformServices platform;
    platform.preferences = m_preferences.get();
    auto scope = std::make_unique<RootScope>(platform);
    // The instances tab loads its list: from a loopback backend.
    m_backend = std::make_unique<FakeBackend>();
    QVERIFY(m_backend->listen());
    m_backend->on("GET", QStringLiteral("/claws"), FakeReply::json(R"({"data":[]})"));
    const QString baseUrl = m_backend->baseUrl();
    scope->overrideProvider<SharedApiClient>(sharedApiClientProvider, [baseUrl](RootScope&) {
        return std::make_shared<SharedApiClient>(
            SharedApiClient{makeContainer<ApiClient>(ApiClient::Options{baseUrl})});
    });
    // No logo to fetch; the credentials tab's location from the same loopback server.
    m_backend->on("GET", QStringLiteral("/json/"), FakeReply::json(R"({"countryCode":"CA","continentCode":"NA"})"));
    BrimletApp::Options shell;
    shell.link = LinkAccountScreen::Options{};
    // The geolocation lookup is served by the same loopback server's /json/ reply.
    shell.config.geolocation.url = IpGeolocation::urlAt(baseUrl);
    m_app = std::make_unique<BrimletApp>(std::move(scope), std::move(shell));
    m_app->resize(900, 700);
    m_app->show();
    // Waits until the window is exposed, so the visibility checks that follow hold.
    QVERIFY(QTest::qWaitForWindowExposed(m_app.get()));
}

void TestBrimletApp::showsTheShellOnTheInstancesTab() {
    start();
    QCOMPARE(m_app->windowTitle(), QStringLiteral("Brimlet"));
    QVERIFY(qobject_cast<AppStyle*>(QApplication::style()));
    // The typeface comes from the library's own resources.
    QCOMPARE(AppTheme::fontFamily(), QStringLiteral("Inter"));
    QCOMPARE(QApplication::font().family(), QStringLiteral("Inter"));
    // The home stack holds exactly one page, the navigation.
    QCOMPARE(m_app->home()->depth(), 1);
    QCOMPARE(m_app->home()->top(), m_app->navigation());
    QCOMPARE(m_app->navigation()->currentIndex(), 0);
    // The language button lives on the instances tab's app bar.
    QVERIFY(m_app->navigation()->tab(0)->findChild<LanguageSelector*>());
    QCOMPARE(appBarTitle(m_app->navigation()->tab(0)), QStringLiteral("My Claws"));
}

// The first frame needs only the instances tab: the credentials tab, and with it the reads of every
// provider's keychain entries, waits until it is opened, and then stays.
void TestBrimletApp::buildsTheOtherTabsWhenFirstShown() {
    start();
    MainNavigation* navigation = m_app->navigation();
    // Tabs 1 and 2 are null until opened, and the provider config state has not been created yet.
    QVERIFY(!navigation->tab(1));
    QVERIFY(!navigation->tab(2));
    QVERIFY(!m_app->scope().exists(providerConfigProvider));

    QTest::mouseClick(navigation->findChild<TabBarItem*>(QStringLiteral("tabSettings")), Qt::LeftButton);
    auto* config = qobject_cast<ConfigScreen*>(navigation->tab(1));
    QVERIFY(config);
    QVERIFY(config->isVisible());
    QCOMPARE(appBarTitle(config), QStringLiteral("Configuration"));
    QVERIFY(m_app->scope().exists(providerConfigProvider));

    QTest::mouseClick(navigation->findChild<TabBarItem*>(QStringLiteral("tabAccount")), Qt::LeftButton);
    QVERIFY(qobject_cast<AccountScreen*>(navigation->tab(2)));
    QVERIFY(!config->isVisible());
    QTest::mouseClick(navigation->findChild<TabBarItem*>(QStringLiteral("tabSettings")), Qt::LeftButton);
    // The same pointer comes back, so reopening the tab does not rebuild it.
    QCOMPARE(navigation->tab(1), config);
    QVERIFY(config->isVisible());
    QCOMPARE(m_app->findChildren<ConfigScreen*>().size(), 1);
}

void TestBrimletApp::resolvesTheChosenLanguage_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<AppLocale>("shown");
    QTest::addColumn<Qt::LayoutDirection>("direction");
    // Stored "zh" with no country resolves to zh_CN, "pt_BR" to "pt" with no country, and
    // unsupported "sw" to English.
    QTest::newRow("nothing stored") << QString() << locale("en") << Qt::LeftToRight;
    QTest::newRow("Arabic") << QStringLiteral("ar") << locale("ar") << Qt::RightToLeft;
    QTest::newRow("Traditional Chinese") << QStringLiteral("zh_TW") << locale("zh", "TW") << Qt::LeftToRight;
    QTest::newRow("Chinese without a country") << QStringLiteral("zh") << locale("zh", "CN") << Qt::LeftToRight;
    QTest::newRow("Brazilian Portuguese") << QStringLiteral("pt_BR") << locale("pt") << Qt::LeftToRight;
    QTest::newRow("unsupported") << QStringLiteral("sw") << locale("en") << Qt::LeftToRight;
}

void TestBrimletApp::resolvesTheChosenLanguage() {
    QFETCH(QString, stored);
    QFETCH(AppLocale, shown);
    QFETCH(Qt::LayoutDirection, direction);
    start(stored);
    QCOMPARE(m_app->locale(), shown);
    QCOMPARE(QGuiApplication::layoutDirection(), direction);
    QCOMPARE(m_app->navigation()->layoutDirection(), direction);
}

// A tab built before the change follows it; one first built after it starts in the new language.
void TestBrimletApp::everyScreenFollowsTheLanguage() {
    start();
    MainNavigation* navigation = m_app->navigation();
    // Builds the account tab before the change and leaves the configuration tab to be built after
    // it.
    navigation->setCurrentIndex(2);
    navigation->setCurrentIndex(0);
    const AppLocale arabic = locale("ar");
    m_app->scope().read(localeProvider).setLocale(arabic);
    navigation->setCurrentIndex(1);

    const AppLocalizations ar(arabic);
    QCOMPARE(m_app->locale(), arabic);
    QCOMPARE(QGuiApplication::layoutDirection(), Qt::RightToLeft);
    // The expected titles come from the Arabic localizations, not from literals.
    QCOMPARE(appBarTitle(navigation->tab(0)), ar.translate(QStringLiteral("claws.title")));
    QCOMPARE(appBarTitle(navigation->tab(1)), ar.translate(QStringLiteral("config.title")));
    QCOMPARE(navigation->tab(1)->layoutDirection(), Qt::RightToLeft);
    QCOMPARE(appBarTitle(navigation->tab(2)), ar.translate(QStringLiteral("account.title")));
    // The tab item's last label holds its caption.
    QCOMPARE(navigation->findChild<TabBarItem*>(QStringLiteral("tabAccount"))->findChildren<QLabel*>().last()->text(),
             ar.translate(QStringLiteral("nav.account")));

    // Switching back to English also restores left-to-right layout and the English titles.
    m_app->scope().read(localeProvider).setLocale(locale("en"));
    QCOMPARE(QGuiApplication::layoutDirection(), Qt::LeftToRight);
    QCOMPARE(appBarTitle(navigation->tab(2)), QStringLiteral("Account"));
}

// A screen moved under another parent once built is restyled and measured all over again: under the
// application's style every one of its widgets gets a style change. Built in place, a screen gets the
// one of its own creation.
void TestBrimletApp::buildsEveryScreenInItsPlace() {
    // Installed on the application before start, so it sees every style change from each widget's
    // creation onward.
    StyleChangeCounter counter;
    qApp->installEventFilter(&counter);
    start();
    MainNavigation* navigation = m_app->navigation();
    navigation->setCurrentIndex(1);
    navigation->setCurrentIndex(2);
    qApp->removeEventFilter(&counter);
    for (int index = 0; index < 3; ++index) {
        QWidget* screen = navigation->tab(index);
        QVERIFY(screen);
        // At most one change per screen: the one from its own creation.
        QVERIFY2(counter.counts.value(screen) <= 1, qPrintable(QStringLiteral("%1 was restyled %2 times")
                                                                     .arg(QString::fromLatin1(screen->metaObject()->className()))
                                                                     .arg(counter.counts.value(screen))));
    }
}

QTEST_MAIN(TestBrimletApp)
#include "tst_brimlet_app.moc"
