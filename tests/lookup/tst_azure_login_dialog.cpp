/*
 * Tests AzureLoginDialog over a shown 1000x800 top-level widget, with the authorize page served by
 * a local FakeBackend. open() builds the authorize URL and redirect URI from the same options the
 * backend routes use, then returns the dialog's task. The task resolves to the code from the
 * redirect query, or to nullopt on an error redirect, the close button, Escape or reject.
 * waitForDialog polls until the dialog child is visible before a test acts on it. The last test
 * passes a web view factory that returns null and expects std::runtime_error before any request is
 * made.
 */
#include <stdexcept>

#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QToolButton>

#include <qcoro/qcorotask.h>

#include "services/azure_auth_service.h"
#include "support/cloud_stand_ins.h"
#include "support/console_capture.h"
#include "support/fake_backend.h"
#include "widgets/azure_login_dialog.h"

using namespace CloudStandIns;

class TestAzureLoginDialog final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void redirectOutcome_data();
    void redirectOutcome();
    void redirectWithNeitherStaysOpen();
    void closeButtonGivesNothing();
    void escapeGivesNothing();
    void sizeFollowsTheWindow();
    void missingWebViewModuleIsAFailure();

private:
    QCoro::Task<std::optional<QString>> open();
    AzureLoginDialog* waitForDialog() const;
    // The redirect URI with the given query appended after '?'.
    QString redirectTo(const QString& query) const { return AzureAuthService::redirectUri(m_options) + u'?' + query; }

    std::unique_ptr<FakeBackend> m_server;
    std::unique_ptr<QWidget> m_window;
    AzureAuthService::Options m_options;
};

void TestAzureLoginDialog::init() {
    m_server = std::make_unique<FakeBackend>();
    QVERIFY(m_server->listen());
    m_options = azureOptions(*m_server);
    m_window = std::make_unique<QWidget>();
    // The size of this window is what sizeFor scales; 1000x800 is the first pair in
    // sizeFollowsTheWindow.
    m_window->resize(1000, 800);
    m_window->show();
}

void TestAzureLoginDialog::cleanup() {
    m_window.reset();
    m_server.reset();
}

QCoro::Task<std::optional<QString>> TestAzureLoginDialog::open() {
    return AzureLoginDialog::show(m_window.get(), AzureAuthService::authorizationUrl(m_options),
                                  AzureAuthService::redirectUri(m_options));
}

AzureLoginDialog* TestAzureLoginDialog::waitForDialog() const {
    AzureLoginDialog* dialog = nullptr;
    // Polls for up to 20 s, since the dialog only appears after the web view is set up; nullptr
    // means it never became visible.
    const bool shown = QTest::qWaitFor(
        [&] {
            dialog = m_window->findChild<AzureLoginDialog*>();
            return dialog && dialog->isVisible();
        },
        20000);
    return shown ? dialog : nullptr;
}

void TestAzureLoginDialog::redirectOutcome_data() {
    QTest::addColumn<bool>("serverRedirect");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("hasCode");
    QTest::addColumn<QString>("code");

    // The percent-encoded %2F comes back decoded as '/'.
    QTest::newRow("code") << false << QStringLiteral("code=M.R3_BAY%2Fx&session_state=1") << true
                          << QStringLiteral("M.R3_BAY/x");
    QTest::newRow("error") << false << QStringLiteral("error=access_denied&error_description=no") << false << QString();
    // When an error is present it wins over a code, giving nullopt.
    QTest::newRow("error and code") << false << QStringLiteral("code=abc&error=consent_required") << false << QString();
    // The redirect arrives as an HTTP 302 Location header instead of a script on the page.
    QTest::newRow("server 302 with code")
        << true << QStringLiteral("code=from-302") << true << QStringLiteral("from-302");
    // A 100 KB code must come back whole.
    QTest::newRow("code of 100 KB") << false << QStringLiteral("code=") + QString(100 * 1024, u'k') << true
                                    << QString(100 * 1024, u'k');
}

void TestAzureLoginDialog::redirectOutcome() {
    QFETCH(bool, serverRedirect);
    QFETCH(QString, query);
    QFETCH(bool, hasCode);
    QFETCH(QString, code);

    if (serverRedirect) {
        FakeReply reply{302, "text/html", QByteArray()};
        reply.headers.append({"Location", redirectTo(query).toUtf8()});
        m_server->on("GET", azureAuthorizePath, reply);
    } else {
        m_server->on("GET", azureAuthorizePath, redirectingPage(redirectTo(query)));
    }
    ConsoleCapture console;
    const std::optional<QString> result = QCoro::waitFor(open());
    QCOMPARE(result.has_value(), hasCode);
    if (hasCode)
        QCOMPARE(*result, code);
    QVERIFY(console.lines().isEmpty());
    // The redirect page itself is never loaded.
    QVERIFY(m_server->requestsTo("GET", azureRedirectPath).isEmpty());
    QTRY_VERIFY(!m_window->findChild<AzureLoginDialog*>());
}

// The page goes to the bare redirect address (cancelled, the dialog stays), then on to a page of its own.
void TestAzureLoginDialog::redirectWithNeitherStaysOpen() {
    // JsonUtil::dump turns the redirect URL into a quoted JavaScript string; 200 ms later the page
    // moves on to /next.
    m_server->on("GET", azureAuthorizePath,
                 page(QStringLiteral("location.href = %1; setTimeout(function () { location.href = '/next'; }, 200);")
                          .arg(JsonUtil::dump(Json(redirectTo(QStringLiteral("state=1")).toStdString())))));
    m_server->on("GET", QStringLiteral("/next"), page(QString()));
    auto task = open();
    AzureLoginDialog* dialog = waitForDialog();
    QVERIFY(dialog);
    // A request for /next shows the dialog stayed open after the bare redirect that had neither a
    // code nor an error.
    QTRY_VERIFY_WITH_TIMEOUT(!m_server->requestsTo("GET", QStringLiteral("/next")).isEmpty(), 20000);
    QVERIFY(dialog->isVisible());
    QVERIFY(m_server->requestsTo("GET", azureRedirectPath).isEmpty());
    dialog->reject();
    QCOMPARE(QCoro::waitFor(task), std::nullopt);
}

void TestAzureLoginDialog::closeButtonGivesNothing() {
    m_server->on("GET", azureAuthorizePath, page(QString()));
    auto task = open();
    AzureLoginDialog* dialog = waitForDialog();
    QVERIFY(dialog);
    QVERIFY(dialog->isModal());
    auto* title = dialog->findChild<QLabel*>(QStringLiteral("azureLoginTitle"));
    QVERIFY(title);
    QCOMPARE(title->text(), QStringLiteral("Sign in with Microsoft"));
    // Plain text format, so the title is never read as markup.
    QCOMPARE(title->textFormat(), Qt::PlainText);
    auto* lock = dialog->findChild<QLabel*>(QStringLiteral("azureLoginLockIcon"));
    QVERIFY(lock && !lock->pixmap().isNull());
    // Once the page has loaded, the loading bar must be hidden.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isLoading(), 20000);
    QVERIFY(!dialog->findChild<QProgressBar*>(QStringLiteral("azureLoginLoadingBar"))->isVisible());

    // A click on the dimmed page behind does not close it.
    auto* scrim = m_window->findChild<QWidget*>(QStringLiteral("azureLoginScrim"));
    QVERIFY(scrim && scrim->isVisible());
    // Clicks the scrim's corner at (5, 5), outside the dialog.
    QTest::mouseClick(scrim, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(dialog->isVisible());

    auto* close = dialog->findChild<QToolButton*>(QStringLiteral("azureLoginCloseButton"));
    QVERIFY(close);
    QVERIFY(!close->toolTip().isEmpty());
    QTest::mouseClick(close, Qt::LeftButton);
    QCOMPARE(QCoro::waitFor(task), std::nullopt);
    QTRY_VERIFY(!m_window->findChild<AzureLoginDialog*>());
    // The scrim is removed along with the dialog.
    QTRY_VERIFY(!m_window->findChild<QWidget*>(QStringLiteral("azureLoginScrim")));
}

void TestAzureLoginDialog::escapeGivesNothing() {
    m_server->on("GET", azureAuthorizePath, page(QString()));
    auto task = open();
    AzureLoginDialog* dialog = waitForDialog();
    QVERIFY(dialog);
    QTest::keyClick(dialog, Qt::Key_Escape);
    QCOMPARE(QCoro::waitFor(task), std::nullopt);
}

void TestAzureLoginDialog::sizeFollowsTheWindow() {
    // Both pairs fit width minus 32 and 70% of height: 1000x800 gives 968x560, and 400x300 gives
    // 368x210.
    QCOMPARE(AzureLoginDialog::sizeFor(QSize(1000, 800)), QSize(968, 560));
    QCOMPARE(AzureLoginDialog::sizeFor(QSize(400, 300)), QSize(368, 210));
}

void TestAzureLoginDialog::missingWebViewModuleIsAFailure() {
    // Yields true only when the task throws std::runtime_error; any other exception escapes.
    auto failure = [](QCoro::Task<std::optional<QString>> dialog) -> QCoro::Task<bool> {
        try {
            co_await dialog;
        } catch (const std::runtime_error&) {
            co_return true;
        }
        co_return false;
    };
    QVERIFY(QCoro::waitFor(failure(AzureLoginDialog::show(m_window.get(), QUrl(m_server->baseUrl()), QString(),
                                                          [] { return static_cast<WebViewBackend*>(nullptr); }))));
    // The failure comes before any page load, so the backend records nothing.
    QVERIFY(m_server->requests().isEmpty());
}

QTEST_MAIN(TestAzureLoginDialog)
#include "tst_azure_login_dialog.moc"
