/*
 * Renders the config screen in three states for each language row: the Azure box scrolled into
 * view, the subscription picker sheet, and the project picker sheet. A local FakeBackend serves
 * everything both sign-ins need. That covers an authorize page that redirects back with a code,
 * token replies, and the subscription and project lists, so no real cloud is reached. Azure, GCP
 * and Google sign-in options all point at that backend before the ConfigScreen is built. Each
 * sheet is dismissed and confirmed gone before the next button is clicked.
 */
#include <QScrollArea>
#include <QTest>

#include "config/config_fixture.h"
#include "core/ui/bottom_sheet.h"
#include "platform/google_oauth.h"
#include "platform/google_sign_in.h"
#include "support/cloud_stand_ins.h"

using namespace CloudStandIns;

// The Azure box and the two picker sheets in four languages, for a person to inspect; the images are not
// compared. They land in $BRIMLET_TEST_ARTIFACTS/screenshots/configScreen-<language>-lookup-<state>.png.
class TestAccountLookupScreenshots final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rendersEveryState_data();
    void rendersEveryState();
};

// Each row only switches the language; every row gets the same backend data and screenshot names.
void TestAccountLookupScreenshots::rendersEveryState_data() {
    QTest::addColumn<QString>("language");
    for (const char* tag : {"en", "de", "ja", "ar"})
        QTest::newRow(tag) << QString::fromLatin1(tag);
}

void TestAccountLookupScreenshots::rendersEveryState() {
    QFETCH(QString, language);
    FakeBackend cloud;
    QVERIFY(cloud.listen());
    // The authorize page sends the web view straight on to the redirect URI with code=c, so the
    // login step finishes without any user input.
    cloud.on("GET", azureAuthorizePath,
             redirectingPage(AzureAuthService::redirectUri(azureOptions(cloud)) + QStringLiteral("?code=c")));
    cloud.on("POST", azureTokenPath, tokenReply(QStringLiteral("a")));
    // Three subscriptions, so sign-in has to show the picker sheet instead of taking the only one;
    // the third name is right-to-left text.
    cloud.on("GET", subscriptionsPath,
             FakeReply::json(subscriptions({{"0f8fad5b-d9cb-469f-a165-70867728950e", "Pay-As-You-Go", "t"},
                                            {"7c9e6679-7425-40de-944b-e07fc1f90ae7", "Production (EU)", "t"},
                                            {"16fd2706-8baf-433b-82eb-8c7fada847da", "اشتراك التطوير", "t"}})));
    cloud.on("GET", googleAuthPath, redirectingPage(GoogleOAuth::redirectUri() + QStringLiteral("?code=g")));
    // The Google token exchange is answered by the same backend at /token.
    cloud.on("POST", QStringLiteral("/token"), FakeReply::json(R"({"access_token":"g"})"));
    cloud.on("GET", projectsPath,
             FakeReply::json(projects({{"brimlet-prod-4821", "Brimlet Production"}, {"sandbox-77", "Sandbox"}})));

    ConfigHarness h;
    h.fixture.setLanguage(language);
    GoogleSignInOptions google{cloud.baseUrl(), cloud.baseUrl()};
    GoogleSignIn signIn(nullptr, google);
    ConfigScreen::Options options = h.options();
    options.azure = azureOptions(cloud);
    options.gcp = gcpOptions(cloud);
    options.googleSignIn = &signIn;
    h.screen = new ConfigScreen(*h.scope, options);
    QVERIFY(h.fixture.show(h.screen));
    h.stack = h.fixture.stack();
    ConfigHarness::waitLoaded(h.screen);

    auto* scroll = h.find<QScrollArea>(QStringLiteral("configScroll"));
    QWidget* box = h.find<QWidget>(QStringLiteral("azureBox"));
    QVERIFY(scroll && box);
    // Flushes pending layout requests so the scroll area knows the box's final geometry; without
    // this ensureWidgetVisible could scroll to a stale position.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    scroll->ensureWidgetVisible(box, 0, 200);
    QVERIFY(h.fixture.screenshot(QStringLiteral("lookup-1-azure-box")));

    h.click(h.find<QWidget>(QStringLiteral("azureLoginButton")));
    BottomSheet* sheet = nullptr;
    // The assignment inside the condition keeps the found sheet for the dismiss call; 20 s allows
    // for the sign-in round trips.
    QTRY_VERIFY_WITH_TIMEOUT((sheet = h.fixture.window()->findChild<BottomSheet*>()) && sheet->isVisible(), 20000);
    QVERIFY(h.fixture.screenshot(QStringLiteral("lookup-2-subscription-sheet")));
    sheet->dismiss();
    // Waiting until the sheet is gone keeps the next findChild from returning this one.
    QTRY_VERIFY(!h.fixture.window()->findChild<BottomSheet*>());

    h.click(h.find<QWidget>(QStringLiteral("gcpLoginButton")));
    QTRY_VERIFY_WITH_TIMEOUT((sheet = h.fixture.window()->findChild<BottomSheet*>()) && sheet->isVisible(), 20000);
    QVERIFY(h.fixture.screenshot(QStringLiteral("lookup-3-project-sheet")));
    sheet->dismiss();
    QTRY_VERIFY(!h.fixture.window()->findChild<BottomSheet*>());
}

QTEST_MAIN(TestAccountLookupScreenshots)
#include "tst_account_lookup_screenshots.moc"
