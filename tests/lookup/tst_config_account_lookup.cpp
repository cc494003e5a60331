/*
 * Runs the configuration screen's Azure and Google Cloud account look-ups end to end against a
 * local fake backend. For each case it checks which subscription, tenant or project lands in the
 * form, what the snack bar says, what autosave writes to secure storage, and that no token or
 * authorization code reaches the console, the preferences file or secure storage. init starts the
 * backend and registers default authorize and token routes. A test that needs other replies
 * registers its routes before calling showTab, which builds the screen with every origin pointed
 * at that backend. settleSheet drives the bottom-sheet picker a look-up may open.
 */
#include <QListView>
#include <QScrollBar>
#include <QTest>

#include "config/config_fixture.h"
#include "core/ui/bottom_sheet.h"
#include "core/ui/brand_button.h"
#include "platform/google_oauth.h"
#include "platform/google_sign_in.h"
#include "support/cloud_stand_ins.h"
#include "widgets/azure_login_dialog.h"

using namespace CloudStandIns;

namespace {

// The token values are distinctive so verifyNoTokenLeft can search console output, the preferences
// bytes and secure storage for them as plain substrings.
const QString kAzureAccess = QStringLiteral("azure-access-5be1d2");
const QString kGoogleAccess = QStringLiteral("ya29.google-access-41c0");
// These are the secure-storage keys read back after the autosave delay to see what a look-up
// filled in.
const QString kSubscriptionKey = QStringLiteral("config_azure_subscription_id");
const QString kTenantKey = QStringLiteral("config_azure_tenant_id");
const QString kProjectKey = QStringLiteral("config_gcp_project_id");
// Every failing Azure row expects this same message, whatever the cause: 403, an empty list,
// status 201 or unparseable JSON.
const QString kAzureFailed = QStringLiteral("Login failed. Try manual entry with the buttons above.");

// What the test does with the picker sheet: click a row, close it, or expect none at all.
enum class Sheet { none, pick, close };

} // namespace

// Registering Sheet as a metatype lets it be a QTest data column that QFETCH can read.
Q_DECLARE_METATYPE(Sheet)

class TestConfigAccountLookup final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void azure_data();
    void azure();
    void azureDialogClosedChangesNothing();
    void azureBoxPortalButtons();
    void manySubscriptionsScrollInTheSheet();
    void gcp_data();
    void gcp();
    void busyFlagsAreIndependent();

private:
    void showTab();
    // Waits for the picker sheet of the look-up started by lookupButton, or fails as soon as the
    // look-up ends without one.
    void settleSheet(Sheet sheet, int row, const char* lookupButton);
    // The result is dereferenced directly by callers, so the name must match an existing button.
    BrandButton* button(const char* name) const { return m_h->find<BrandButton>(QString::fromLatin1(name)); }
    void verifyNoTokenLeft(const QStringList& tokens);

    // Holds the screen, the window fixture, the fake clock and the secure store; it is rebuilt for
    // every row in init.
    std::unique_ptr<ConfigHarness> m_h;
    // A single fake HTTP backend serves the Azure and Google authorize pages, the token exchanges
    // and the subscription and project lists.
    std::unique_ptr<FakeBackend> m_cloud;
    // This is created only in showTab, and the screen receives a raw pointer to it.
    std::unique_ptr<GoogleSignIn> m_google;
};

// Each row gets a fresh backend. It is given routes that redirect the Azure and Google authorize
// pages back with a code, plus a Google token endpoint returning kGoogleAccess.
void TestConfigAccountLookup::init() {
    m_h = std::make_unique<ConfigHarness>();
    m_cloud = std::make_unique<FakeBackend>();
    // A failed listen ends the row here, before any route or option uses the backend's address.
    QVERIFY(m_cloud->listen());
    // The redirect target comes from the same azureOptions that showTab hands to the screen, so
    // the page sends its code to where the Azure flow waits.
    m_cloud->on(
        "GET", azureAuthorizePath,
        redirectingPage(AzureAuthService::redirectUri(azureOptions(*m_cloud)) + QStringLiteral("?code=az-code")));
    m_cloud->on("GET", googleAuthPath, redirectingPage(GoogleOAuth::redirectUri() + QStringLiteral("?code=g-code")));
    m_cloud->on("POST", QStringLiteral("/token"),
                FakeReply::json(QByteArray::fromStdString(Json{{"access_token", kGoogleAccess.toStdString()}}.dump())));
}

// The harness goes first, then the sign-in object the screen was pointed at, then the backend both
// were configured with.
void TestConfigAccountLookup::cleanup() {
    m_h.reset();
    m_google.reset();
    m_cloud.reset();
}

// Both Google origins point at the backend, so the code exchange lands on the "/token" route
// registered in init or by the test.
void TestConfigAccountLookup::showTab() {
    GoogleSignInOptions google;
    google.authOrigin = m_cloud->baseUrl();
    google.tokenOrigin = m_cloud->baseUrl();
    m_google = std::make_unique<GoogleSignIn>(nullptr, google);
    ConfigScreen::Options options = m_h->options();
    options.azure = azureOptions(*m_cloud);
    options.gcp = gcpOptions(*m_cloud);
    // A fixed portal origin lets azureBoxPortalButtons compare the full copied addresses.
    options.azurePortalOrigin = QStringLiteral("https://portal.example");
    options.googleSignIn = m_google.get();
    m_h->screen = new ConfigScreen(*m_h->scope, options);
    // A failure in this helper is recorded but only returns from showTab, so the calling test
    // keeps running.
    QVERIFY(m_h->fixture.show(m_h->screen));
    m_h->stack = m_h->fixture.stack();
    ConfigHarness::waitLoaded(m_h->screen);
}

void TestConfigAccountLookup::settleSheet(Sheet sheet, int row, const char* lookupButton) {
    // With no sheet expected, the caller's own wait for the button to stop being busy covers the
    // whole look-up.
    if (sheet == Sheet::none)
        return;
    BottomSheet* shown = nullptr;
    const auto sheetShown = [this, &shown] {
        shown = m_h->fixture.window()->findChild<BottomSheet*>();
        return shown && shown->isVisible();
    };
    // This waits for whichever comes first: a visible sheet, or the look-up finishing. Without the
    // second condition, a failed look-up would sit out the full 20 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(sheetShown() || !button(lookupButton)->isBusy(), 20000);
    // If the look-up ended without a sheet, the failure message carries the snack text so the
    // cause shows up in the log.
    QVERIFY2(sheetShown(), qPrintable(QStringLiteral("the look-up ended without a sheet, saying \"%1\"")
                                          .arg(m_h->snackText())));
    // The first QListView inside the sheet is taken as the picker list.
    auto* list = shown->findChild<QListView*>();
    QVERIFY(list);
    if (sheet == Sheet::close) {
        QTest::keyClick(list, Qt::Key_Escape);
        return;
    }
    // The row is scrolled into view first, because visualRect of an off-screen row (row 4999 of
    // 5000 in manySubscriptionsScrollInTheSheet) lies outside the viewport and the click would
    // miss it.
    const QModelIndex index = list->model()->index(row, 0);
    list->scrollTo(index);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
}

// Each token is checked in three places: the console capture, the raw preferences bytes, and the
// value under every provider storage key. The first leak stops the row.
void TestConfigAccountLookup::verifyNoTokenLeft(const QStringList& tokens) {
    const QByteArray prefs = m_h->prefsOnDisk();
    for (const QString& token : tokens) {
        QVERIFY2(!m_h->fixture.console().contains(token), qPrintable(token));
        QVERIFY(!prefs.contains(token.toUtf8()));
        for (const QString& key : ProviderConfigKeys::storageKeys())
            QVERIFY(!m_h->secure.value(key).value_or(QString()).contains(token));
    }
}

// The rows vary the ID token and the subscription reply, then say whether the picker is used and
// which fields, autosave contents and snack text should result.
void TestConfigAccountLookup::azure_data() {
    QTest::addColumn<std::optional<QString>>("idTokenValue");
    QTest::addColumn<FakeReply>("subscriptionReply");
    QTest::addColumn<Sheet>("sheet");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("filled");
    QTest::addColumn<QString>("subscription");
    QTest::addColumn<QString>("tenant");
    QTest::addColumn<QString>("message");

    // With exactly one subscription the look-up fills the form without showing a picker.
    const FakeReply one = FakeReply::json(subscriptions({{"sub-only", "Only", "sub-tenant"}}));
    const FakeReply three =
        FakeReply::json(subscriptions({{"s-1", "One", "t-1"}, {"s-2", "Two", ""}, {"s-3", "Three", "t-3"}}));
    // tidHome's ID token carries a tid claim; noTid's does not. The rows show the tenant comes
    // from tid when present, otherwise from the chosen subscription's tenant, otherwise it is left
    // empty.
    const std::optional<QString> tidHome = idToken(R"({"tid":"home-tenant"})");
    const std::optional<QString> noTid = idToken(R"({"oid":"x"})");
    const QString filled = QStringLiteral("Subscription & Tenant ID filled");

    QTest::newRow("one subscription: no sheet") << tidHome << one << Sheet::none << 0 << true << "sub-only"
                                                << "home-tenant" << filled;
    QTest::newRow("several: the picked row") << noTid << three << Sheet::pick << 2 << true << "s-3"
                                             << "t-3" << filled;
    // Picking row 0 gives subscription s-1, but the tenant is home-tenant from the ID token, not
    // t-1 from the subscription.
    QTest::newRow("tid differs from the subscription's") << tidHome << three << Sheet::pick << 0 << true << "s-1"
                                                         << "home-tenant" << filled;
    QTest::newRow("no tenantId and no tid: empty tenant") << noTid << three << Sheet::pick << 1 << true << "s-2"
                                                          << "" << filled;
    // Closing the picker fills nothing and shows no message, unlike the failure rows.
    QTest::newRow("sheet closed: nothing") << tidHome << three << Sheet::close << 0 << false << ""
                                           << ""
                                           << "";
    QTest::newRow("403") << tidHome << FakeReply::json(R"({"error":{}})", 403) << Sheet::none << 0 << false << ""
                         << "" << kAzureFailed;
    QTest::newRow("no subscriptions") << tidHome << FakeReply::json(R"({"value":[]})") << Sheet::none << 0 << false
                                      << ""
                                      << "" << kAzureFailed;
    // A 201 status counts as a failure even though its body is a valid empty list.
    QTest::newRow("status 201") << tidHome << FakeReply::json(R"({"value":[]})", 201) << Sheet::none << 0 << false << ""
                                << "" << kAzureFailed;
    // A 10 MB body of '[' characters is still answered with the ordinary failure message.
    QTest::newRow("10 MB reply that is not JSON")
        << tidHome << FakeReply{200, "application/json", QByteArray(10 * 1024 * 1024, '[')} << Sheet::none << 0 << false
        << ""
        << "" << kAzureFailed;
}

void TestConfigAccountLookup::azure() {
    QFETCH(std::optional<QString>, idTokenValue);
    QFETCH(FakeReply, subscriptionReply);
    QFETCH(Sheet, sheet);
    QFETCH(int, row);
    QFETCH(bool, filled);
    QFETCH(QString, subscription);
    QFETCH(QString, tenant);
    QFETCH(QString, message);
    // The token reply carries the access token and, when the row gives one, the ID token from
    // which the tenant is read.
    m_cloud->on("POST", azureTokenPath, tokenReply(kAzureAccess, idTokenValue));
    m_cloud->on("GET", subscriptionsPath, subscriptionReply);
    showTab();

    m_h->click(button("azureLoginButton"));
    settleSheet(sheet, row, "azureLoginButton");
    // The busy flag is waited on before the snack text is checked, so a look-up that is still
    // running is not mistaken for one that finished without a message.
    QTRY_VERIFY_WITH_TIMEOUT(!button("azureLoginButton")->isBusy(), 20000);
    QTRY_COMPARE(m_h->snackText(), message);
    QCOMPARE(m_h->field(QStringLiteral("azure"))->text(), subscription);
    QCOMPARE(m_h->field(QStringLiteral("azure"), kTenantKey)->text(), tenant);
    // Whatever the outcome, the button goes back to its idle label.
    QCOMPARE(button("azureLoginButton")->shownText(), QStringLiteral("Login with Microsoft"));

    // The autosave stores what was filled, as if typed; nothing when nothing was.
    m_h->clock.advance(ConfigScreen::autosaveDelay);
    if (filled) {
        // QTRY is used because the store is written after the autosave timer fires, not at the
        // moment the clock advances.
        QTRY_COMPARE(m_h->secure.value(kSubscriptionKey), subscription);
        QCOMPARE(m_h->secure.value(kTenantKey), tenant);
    } else {
        QVERIFY(!m_h->secure.contains(kSubscriptionKey));
        // A hidden save action shows the look-up left no unsaved edit behind.
        QVERIFY(!m_h->saveAction()->isVisible());
    }
    verifyNoTokenLeft({kAzureAccess, QStringLiteral("az-code")});
    // The ID token is checked for leaks only in rows that sent one.
    if (idTokenValue)
        verifyNoTokenLeft({*idTokenValue});
}

// A blank authorize page never redirects, so the login dialog stays open until the test closes it.
void TestConfigAccountLookup::azureDialogClosedChangesNothing() {
    m_cloud->on("GET", azureAuthorizePath, page(QString()));
    showTab();
    m_h->click(button("azureLoginButton"));
    AzureLoginDialog* dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = m_h->fixture.window()->findChild<AzureLoginDialog*>()) && dialog->isVisible(),
                             20000);
    QTest::mouseClick(dialog->findChild<QWidget*>(QStringLiteral("azureLoginCloseButton")), Qt::LeftButton);
    QTRY_VERIFY(!button("azureLoginButton")->isBusy());
    QVERIFY(m_h->snackText().isEmpty());
    QVERIFY(m_h->field(QStringLiteral("azure"))->text().isEmpty());
    QVERIFY(!m_h->saveAction()->isVisible());
    // Closing the dialog must leave no message, no field value, no pending save and no token
    // exchange request.
    QVERIFY(m_cloud->requestsTo("POST", azureTokenPath).isEmpty());
}

void TestConfigAccountLookup::azureBoxPortalButtons() {
    showTab();
    // The widget's existence is verified before its text is read.
    QVERIFY(m_h->find<QWidget>(QStringLiteral("azureNoteText")));
    QCOMPARE(m_h->fixture.textOf(QStringLiteral("azureNoteText")),
             QStringLiteral(
                 "One-click login auto-fills (work/school account).\nOr find IDs manually via the buttons above."));
    // Without a web view page to open them in, the tab copies the address and says so.
    m_h->click(m_h->find<QWidget>(QStringLiteral("azureSubscriptionPortalButton")));
    // The snack text ends with the portal origin from showTab followed by the subscriptions view
    // path.
    QTRY_VERIFY(m_h->snackText().endsWith(
        QStringLiteral("https://portal.example/#blade/Microsoft_Azure_Billing/SubscriptionsBlade")));
    m_h->click(m_h->find<QWidget>(QStringLiteral("azureTenantPortalButton")));
    QTRY_VERIFY(m_h->snackText().endsWith(
        QStringLiteral("https://portal.example/#blade/Microsoft_AAD_IAM/ActiveDirectoryMenuBlade/Properties")));
}

void TestConfigAccountLookup::manySubscriptionsScrollInTheSheet() {
    QList<QStringList> many;
    // Each of the 5000 rows has a name with markup and non-Latin text, to check the list shows
    // names literally and still scrolls.
    for (int i = 0; i < 5000; ++i)
        many << QStringList{QStringLiteral("sub-%1").arg(i), QStringLiteral("<i>اشتراك</i> %1").arg(i), "t"};
    m_cloud->on("POST", azureTokenPath, tokenReply(kAzureAccess));
    m_cloud->on("GET", subscriptionsPath, FakeReply::json(subscriptions(many)));
    showTab();
    m_h->click(button("azureLoginButton"));
    BottomSheet* sheet = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((sheet = m_h->fixture.window()->findChild<BottomSheet*>()) && sheet->isVisible(), 20000);
    auto* list = sheet->findChild<QListView*>(QStringLiteral("subscriptionSheetList"));
    QVERIFY(list);
    QCOMPARE(list->model()->rowCount(), 5000);
    // The list is capped at 40% of the window height, so 5000 rows must scroll; the scroll bar
    // maximum confirms it.
    QVERIFY(list->height() <= qRound(ScreenFixture::windowSize.height() * 0.4));
    QVERIFY(list->verticalScrollBar()->maximum() > 0);
    const int before = list->verticalScrollBar()->value();
    // An angle delta of -120 is one wheel notch downward. It is sent straight to the viewport, and
    // the scroll value must grow.
    QWheelEvent wheel(QPointF(20, 20), list->viewport()->mapToGlobal(QPointF(20, 20)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(list->viewport(), &wheel);
    QVERIFY(list->verticalScrollBar()->value() > before);
    // The model returns the name exactly as sent, markup tags included.
    QCOMPARE(list->model()->index(7, 0).data().toString(), QStringLiteral("<i>اشتراك</i> 7"));

    // Picking the last row relies on settleSheet scrolling it into view before the click.
    settleSheet(Sheet::pick, 4999, "azureLoginButton");
    QTRY_VERIFY_WITH_TIMEOUT(!button("azureLoginButton")->isBusy(), 20000);
    QCOMPARE(m_h->field(QStringLiteral("azure"))->text(), QStringLiteral("sub-4999"));
}

// The rows vary the Google redirect query, the token reply body and the project reply, then give
// the picker action and the expected project and snack text.
void TestConfigAccountLookup::gcp_data() {
    QTest::addColumn<QString>("googlePage");
    QTest::addColumn<QByteArray>("tokenReplyBody");
    QTest::addColumn<FakeReply>("projectReply");
    QTest::addColumn<Sheet>("sheet");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("project");
    QTest::addColumn<QString>("message");

    const QString code = QStringLiteral("code=g-code");
    const QByteArray token = QByteArray::fromStdString(Json{{"access_token", kGoogleAccess.toStdString()}}.dump());
    const FakeReply one = FakeReply::json(projects({{"proj-one", "First"}}));
    const FakeReply three = FakeReply::json(projects({{"p-a", "Alpha"}, {"p-b", "<b>Beta</b>"}, {"p-c", "Gamma"}}));

    // Unlike Azure, a single project still opens the picker, and the message quotes the chosen
    // project's name.
    QTest::newRow("one project: still a sheet") << code << token << one << Sheet::pick << 0 << "proj-one"
                                                << "Selected: First";
    // The quoted name keeps its markup verbatim.
    QTest::newRow("several: the picked row") << code << token << three << Sheet::pick << 1 << "p-b"
                                             << "Selected: <b>Beta</b>";
    QTest::newRow("sheet closed: nothing") << code << token << three << Sheet::close << 0 << ""
                                           << "";
    QTest::newRow("no projects") << code << token << FakeReply::json(projects({})) << Sheet::none << 0 << ""
                                 << "No GCP projects found in your account";
    // For a 500 the message names the status and the request path but not the reply body.
    QTest::newRow("500 with a body") << code << token << FakeReply::json(R"({"error":"boom"})", 500) << Sheet::none << 0
                                     << ""
                                     << "Failed to login: Request failed with status 500 (GET /v1/projects)";
    // For a 201 the reply body is appended after the message.
    QTest::newRow("201 with a body") << code << token << FakeReply::json(R"({"projects":[]})", 201) << Sheet::none << 0
                                     << ""
                                     << "Failed to login: Exception: Failed to fetch projects: {\"projects\":[]}";
    QTest::newRow("reply not an object") << code << token << FakeReply::json("[]") << Sheet::none << 0 << ""
                                         << "Failed to login: Exception: The project reply is not a JSON object";
    // A redirect carrying error=access_denied instead of a code is reported as a cancelled
    // sign-in.
    QTest::newRow("sign-in cancelled") << QStringLiteral("error=access_denied") << token << one << Sheet::none << 0
                                       << ""
                                       << "Failed to login: Exception: Sign in cancelled";
    // A token reply that has an ID token but no access_token fails before any project request.
    QTest::newRow("no access token") << code << QByteArray(R"({"id_token":"a.b.c"})") << one << Sheet::none << 0 << ""
                                     << "Failed to login: Exception: Failed to get access token";
}

void TestConfigAccountLookup::gcp() {
    QFETCH(QString, googlePage);
    QFETCH(QByteArray, tokenReplyBody);
    QFETCH(FakeReply, projectReply);
    QFETCH(Sheet, sheet);
    QFETCH(int, row);
    QFETCH(QString, project);
    QFETCH(QString, message);
    // googlePage becomes the whole query of the redirect, so it can carry a code or an error.
    m_cloud->on("GET", googleAuthPath, redirectingPage(GoogleOAuth::redirectUri() + u'?' + googlePage));
    m_cloud->on("POST", QStringLiteral("/token"), FakeReply::json(tokenReplyBody));
    m_cloud->on("GET", projectsPath, projectReply);
    showTab();

    m_h->click(button("gcpLoginButton"));
    settleSheet(sheet, row, "gcpLoginButton");
    QTRY_VERIFY_WITH_TIMEOUT(!button("gcpLoginButton")->isBusy(), 20000);
    QTRY_COMPARE(m_h->snackText(), message);
    QCOMPARE(m_h->field(QStringLiteral("gcp"))->text(), project);
    m_h->clock.advance(ConfigScreen::autosaveDelay);
    if (!project.isEmpty())
        QTRY_COMPARE(m_h->secure.value(kProjectKey), project);
    else
        QVERIFY(!m_h->secure.contains(kProjectKey));
    // Every project-list request must carry the Google access token as a bearer header. Rows that
    // fail before listing make no requests, so the loop checks nothing for them.
    const QList<RecordedRequest> lists = m_cloud->requestsTo("GET", projectsPath);
    for (const RecordedRequest& request : lists)
        QCOMPARE(request.header("authorization"), "Bearer " + kGoogleAccess.toUtf8());
    // The Google page was asked for the Cloud Platform read-only scope on top of the usual ones.
    const QList<RecordedRequest> pages = m_cloud->requestsTo("GET", googleAuthPath);
    QVERIFY(!pages.isEmpty());
    // The scope parameter is fully decoded before the search, since scopes arrive percent-encoded
    // in the query.
    QVERIFY(pages.first()
                .query.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded)
                .contains(QStringLiteral("/auth/cloud-platform.read-only")));
    verifyNoTokenLeft({kGoogleAccess, QStringLiteral("g-code")});
}

// While the Azure dialog is open, its button waits and the Google one stays usable.
void TestConfigAccountLookup::busyFlagsAreIndependent() {
    // A blank authorize page keeps the Azure dialog open, so its busy state can be inspected
    // mid-look-up.
    m_cloud->on("GET", azureAuthorizePath, page(QString()));
    showTab();
    m_h->click(button("azureLoginButton"));
    AzureLoginDialog* dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = m_h->fixture.window()->findChild<AzureLoginDialog*>()) && dialog->isVisible(),
                             20000);
    // While it is busy, the Azure button is disabled and shows the loading label.
    QVERIFY(button("azureLoginButton")->isBusy());
    QVERIFY(!button("azureLoginButton")->isEnabled());
    QCOMPARE(button("azureLoginButton")->shownText(), QStringLiteral("Loading..."));
    QVERIFY(!button("gcpLoginButton")->isBusy());
    QVERIFY(button("gcpLoginButton")->isEnabled());
    // Rejecting the dialog programmatically must clear the busy state just as the close button
    // does.
    dialog->reject();
    QTRY_VERIFY(!button("azureLoginButton")->isBusy());
    QVERIFY(button("azureLoginButton")->isEnabled());
}

// QTEST_MAIN creates a full application object, which the widgets and dialogs in these tests need.
QTEST_MAIN(TestConfigAccountLookup)
#include "tst_config_account_lookup.moc"
