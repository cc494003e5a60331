/*
 * Checks GoogleAuthDialog::show, a coroutine that opens a modal sign-in dialog over a parent
 * window and yields the authorisation code, or nullopt when the user closes it or the redirect
 * carries no usable code. It throws when it cannot run at all. Between init and cleanup each test
 * runs its own FakeBackend, which answers the authorisation path with a scripted page or a 302.
 * options() points the dialog at that backend. waitForDialog polls for the shown dialog, after
 * which tests inspect named child widgets, click or press keys, and collect the result with
 * QCoro::waitFor.
 */
#include <stdexcept>

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QToolButton>

#include <qcoro/qcorotask.h>

#include "platform/google_oauth.h"
#include "support/console_capture.h"
#include "support/fake_backend.h"
#include "widgets/google_auth_dialog.h"

namespace {

// The path the dialog requests on the backend; each test registers its reply for it with on().
const QString authPath = QStringLiteral("/o/oauth2/v2/auth");

// A 200 HTML reply running the given script; delayMs holds the reply back so a test can see the
// page still loading.
FakeReply page(const QString& script, int delayMs = 0) {
    FakeReply reply{200, "text/html",
                    QStringLiteral("<html><body>Sign in<script>%1</script></body></html>").arg(script).toUtf8()};
    reply.delayMs = delayMs;
    return reply;
}

// For example "code=abc" gives the redirect URI followed by "?code=abc", the address the dialog
// watches for.
QString redirectTo(const QString& query) {
    return GoogleOAuth::redirectUri() + QLatin1Char('?') + query;
}

// The failure's text; empty when the dialog ended without one. (waitFor does not pass exceptions on.)
QCoro::Task<QString> failureOf(QCoro::Task<std::optional<QString>> dialog) {
    // Only std::runtime_error is turned into text; any other exception still leaves the task.
    try {
        co_await dialog;
    } catch (const std::runtime_error& e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return QString();
}

} // namespace

// Whatever the engine hands to the desktop for the test scheme lands here.
class DesktopCatcher final : public QObject {
    Q_OBJECT
public:
    // Every address the handler was given, in order.
    QList<QUrl> opened;
public Q_SLOTS:
    // The name must match the "open" string passed to setUrlHandler.
    void open(const QUrl& url) { opened.append(url); }
};

class TestGoogleAuthDialog final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void redirectUriReversesTheClientId();
    void authorisationQueryIsInOrder();
    void redirectOutcome_data();
    void redirectOutcome();
    void closeButtonGivesNothing();
    void escapeGivesNothing();
    void loadingBarShowsWhileThePageLoads();
    void otherSchemesNeverReachTheDesktop();
    void sizeFollowsTheWindow_data();
    void sizeFollowsTheWindow();
    void titleSitsBesideTheLockRightToLeft();
    void missingWebViewModuleIsAFailure();

private:
    GoogleAuthDialog::Options options() const;
    GoogleAuthDialog* waitForDialog() const;

    // Both are rebuilt for every test by init and released by cleanup.
    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<QWidget> m_window;
};

void TestGoogleAuthDialog::init() {
    m_backend = std::make_unique<FakeBackend>();
    // A backend that cannot listen fails the test at once.
    QVERIFY(m_backend->listen());
    m_window = std::make_unique<QWidget>();
    m_window->resize(1000, 800);
    m_window->show();
}

void TestGoogleAuthDialog::cleanup() {
    // Restored here too, so a right-to-left test that fails early does not leave its direction on
    // later tests.
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
    m_window.reset();
    m_backend.reset();
}

GoogleAuthDialog::Options TestGoogleAuthDialog::options() const {
    GoogleAuthDialog::Options options;
    // Only the origin changes; every other option keeps its default.
    options.authOrigin = m_backend->baseUrl();
    return options;
}

GoogleAuthDialog* TestGoogleAuthDialog::waitForDialog() const {
    GoogleAuthDialog* dialog = nullptr;
    // Polls up to 20 seconds, as the web view may be slow to start; on timeout the caller gets
    // null and its QVERIFY fails.
    const bool shown = QTest::qWaitFor(
        [&] {
            dialog = m_window->findChild<GoogleAuthDialog*>();
            return dialog && dialog->isVisible();
        },
        20000);
    return shown ? dialog : nullptr;
}

void TestGoogleAuthDialog::redirectUriReversesTheClientId() {
    if (GoogleOAuth::clientId() != QLatin1String("000000000000-brimletdesktop.apps.googleusercontent.com"))
        QSKIP("built with another client id");
    QCOMPARE(GoogleOAuth::redirectUri(),
             QStringLiteral("com.googleusercontent.apps.000000000000-brimletdesktop:/oauth2callback"));
}

void TestGoogleAuthDialog::authorisationQueryIsInOrder() {
    m_backend->on("GET", authPath, page(QString()));
    auto task = GoogleAuthDialog::show(m_window.get(), options());
    QTRY_VERIFY_WITH_TIMEOUT(!m_backend->requestsTo("GET", authPath).isEmpty(), 20000);

    // The raw query keeps the parameters in the order they were sent, which a parsed QUrlQuery
    // would not promise.
    const QByteArray raw = m_backend->requestsTo("GET", authPath).first().rawQuery;
    QStringList names;
    QStringList values;
    for (const QByteArray& pair : raw.split('&')) {
        const qsizetype eq = pair.indexOf('=');
        names.append(QString::fromLatin1(pair.left(eq)));
        // fromPercentEncoding leaves '+' as it is, so the scope's spaces must arrive
        // percent-encoded for the comparison below to pass.
        values.append(QUrl::fromPercentEncoding(pair.mid(eq + 1)));
    }
    QCOMPARE(names,
             (QStringList{QStringLiteral("client_id"), QStringLiteral("redirect_uri"), QStringLiteral("response_type"),
                          QStringLiteral("scope"), QStringLiteral("access_type"), QStringLiteral("prompt")}));
    QCOMPARE(values, (QStringList{GoogleOAuth::clientId(), GoogleOAuth::redirectUri(), QStringLiteral("code"),
                                  QStringLiteral("email profile openid"), QStringLiteral("offline"),
                                  QStringLiteral("select_account")}));

    GoogleAuthDialog* dialog = waitForDialog();
    QVERIFY(dialog);
    // Rejecting the dialog resolves the task with nullopt.
    dialog->reject();
    QCOMPARE(QCoro::waitFor(task), std::nullopt);
}

void TestGoogleAuthDialog::redirectOutcome_data() {
    QTest::addColumn<bool>("serverRedirect");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("hasCode");
    QTest::addColumn<QString>("code");

    // "%2F" decodes to '/', so the code is "4/0AbCd"; the extra scope parameter is ignored.
    QTest::newRow("code") << false << QStringLiteral("code=4%2F0AbCd&scope=email") << true << QStringLiteral("4/0AbCd");
    QTest::newRow("error") << false << QStringLiteral("error=access_denied") << false << QString();
    // An error outranks a code sent with it, and a query with neither gives nothing.
    QTest::newRow("error and code") << false << QStringLiteral("code=abc&error=access_denied") << false << QString();
    QTest::newRow("neither") << false << QStringLiteral("state=1") << false << QString();
    // The same outcomes are expected when the redirect comes as a 302 Location header rather than
    // from the page's script.
    QTest::newRow("server 302 with code")
        << true << QStringLiteral("code=from-302") << true << QStringLiteral("from-302");
    QTest::newRow("server 302 with error") << true << QStringLiteral("error=server_error") << false << QString();
}

void TestGoogleAuthDialog::redirectOutcome() {
    QFETCH(bool, serverRedirect);
    QFETCH(QString, query);
    QFETCH(bool, hasCode);
    QFETCH(QString, code);

    if (serverRedirect) {
        FakeReply reply{302, "text/html", QByteArray()};
        reply.headers.append({"Location", redirectTo(query).toUtf8()});
        m_backend->on("GET", authPath, reply);
    } else {
        m_backend->on("GET", authPath, page(QStringLiteral("location.replace('%1');").arg(redirectTo(query))));
    }

    // Nothing may be written to the console while the dialog runs.
    ConsoleCapture console;
    const std::optional<QString> result = QCoro::waitFor(GoogleAuthDialog::show(m_window.get(), options()));
    QCOMPARE(result.has_value(), hasCode);
    if (hasCode)
        QCOMPARE(*result, code);
    QVERIFY(console.lines().isEmpty());
    // The dialog is removed after it ends; QTRY allows for deferred deletion.
    QTRY_VERIFY(!m_window->findChild<GoogleAuthDialog*>());
}

void TestGoogleAuthDialog::closeButtonGivesNothing() {
    m_backend->on("GET", authPath, page(QString()));
    auto task = GoogleAuthDialog::show(m_window.get(), options());
    GoogleAuthDialog* dialog = waitForDialog();
    QVERIFY(dialog);
    QVERIFY(dialog->isModal());

    auto* title = dialog->findChild<QLabel*>(QStringLiteral("googleAuthTitle"));
    QVERIFY(title);
    QCOMPARE(title->text(), QStringLiteral("Sign in with Google"));
    auto* lock = dialog->findChild<QLabel*>(QStringLiteral("googleAuthLockIcon"));
    QVERIFY(lock && !lock->pixmap().isNull());

    // The page behind is dimmed while the dialog is open, over the whole window.
    auto* scrim = m_window->findChild<QWidget*>(QStringLiteral("googleAuthScrim"));
    QVERIFY(scrim && scrim->isVisible());
    // The scrim covers the parent window's whole rectangle.
    QCOMPARE(scrim->geometry(), m_window->rect());

    auto* close = dialog->findChild<QToolButton*>(QStringLiteral("googleAuthCloseButton"));
    QVERIFY(close);
    // A screen reader says what it does, not the glyph it shows.
    QCOMPARE(close->accessibleName(), QStringLiteral("Close"));
    QTest::mouseClick(close, Qt::LeftButton);
    QCOMPARE(QCoro::waitFor(task), std::nullopt);
    QTRY_VERIFY(!m_window->findChild<GoogleAuthDialog*>());
    QTRY_VERIFY(!m_window->findChild<QWidget*>(QStringLiteral("googleAuthScrim")));
}

void TestGoogleAuthDialog::escapeGivesNothing() {
    m_backend->on("GET", authPath, page(QString()));
    auto task = GoogleAuthDialog::show(m_window.get(), options());
    GoogleAuthDialog* dialog = waitForDialog();
    QVERIFY(dialog);
    QTest::keyClick(dialog, Qt::Key_Escape);
    QCOMPARE(QCoro::waitFor(task), std::nullopt);
}

void TestGoogleAuthDialog::loadingBarShowsWhileThePageLoads() {
    // The reply is held back 1.5 seconds, so the bar is up when the dialog first shows and must go
    // once the page arrives.
    m_backend->on("GET", authPath, page(QString(), 1500));
    auto task = GoogleAuthDialog::show(m_window.get(), options());
    GoogleAuthDialog* dialog = waitForDialog();
    QVERIFY(dialog);
    auto* bar = dialog->findChild<QProgressBar*>(QStringLiteral("googleAuthLoadingBar"));
    QVERIFY(bar);
    QVERIFY(bar->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(!bar->isVisible(), 20000);
    dialog->reject();
    QCOMPARE(QCoro::waitFor(task), std::nullopt);
}

// The sign-in page gets no way to start another program: only the redirect address is caught,
// and addresses the engine cannot load itself go nowhere.
void TestGoogleAuthDialog::otherSchemesNeverReachTheDesktop() {
    DesktopCatcher catcher;
    // The page first tries to go to the test scheme, then after 500 ms to the redirect with code
    // "after". Getting "after" shows the dialog kept running, and an empty catcher shows the first
    // address never reached the desktop.
    QDesktopServices::setUrlHandler(QStringLiteral("brimlet-test"), &catcher, "open");
    m_backend->on("GET", authPath,
                  page(QStringLiteral("location.href = 'brimlet-test:probe';"
                                      "setTimeout(function() { location.replace('%1'); }, 500);")
                           .arg(redirectTo(QStringLiteral("code=after")))));
    const std::optional<QString> result = QCoro::waitFor(GoogleAuthDialog::show(m_window.get(), options()));
    // Unregistered before the checks, so a failing check leaves no handler behind.
    QDesktopServices::unsetUrlHandler(QStringLiteral("brimlet-test"));
    QCOMPARE(result, QStringLiteral("after"));
    QVERIFY(catcher.opened.isEmpty());
}

void TestGoogleAuthDialog::sizeFollowsTheWindow_data() {
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QSize>("dialog");
    // The rows straddle 600 pixels of window width, where the expected width changes from a fixed
    // 480.
    QTest::newRow("wide") << QSize(1000, 800) << QSize(480, 600);
    QTest::newRow("just over 600") << QSize(601, 1000) << QSize(480, 750);
    QTest::newRow("600") << QSize(600, 800) << QSize(584, 680);
    QTest::newRow("narrow") << QSize(400, 700) << QSize(384, 595);
}

void TestGoogleAuthDialog::sizeFollowsTheWindow() {
    QFETCH(QSize, window);
    QFETCH(QSize, dialog);
    // The pure size rule is checked first, then the size of the dialog actually shown over a
    // window of that size.
    QCOMPARE(GoogleAuthDialog::sizeFor(window), dialog);

    m_window->resize(window);
    m_backend->on("GET", authPath, page(QString()));
    auto task = GoogleAuthDialog::show(m_window.get(), options());
    GoogleAuthDialog* shown = waitForDialog();
    QVERIFY(shown);
    QCOMPARE(shown->size(), dialog);
    shown->reject();
    QCOMPARE(QCoro::waitFor(task), std::nullopt);
}

void TestGoogleAuthDialog::titleSitsBesideTheLockRightToLeft() {
    // Application-wide; reset at the end of the test and again in cleanup.
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    m_backend->on("GET", authPath, page(QString()));
    auto task = GoogleAuthDialog::show(m_window.get(), options());
    GoogleAuthDialog* dialog = waitForDialog();
    QVERIFY(dialog);
    auto* title = dialog->findChild<QLabel*>(QStringLiteral("googleAuthTitle"));
    auto* lock = dialog->findChild<QLabel*>(QStringLiteral("googleAuthLockIcon"));
    QVERIFY(title && lock);
    // Waits until the title has been laid out.
    QTRY_VERIFY(title->width() > 0);

    // The lock is on the right; the English title's text ends right beside it.
    QVERIFY(lock->geometry().left() >= title->geometry().right());
    // AlignAbsolute makes "right" the screen's right whatever the layout direction; the mask
    // ignores vertical flags.
    QCOMPARE(title->alignment() & (Qt::AlignHorizontal_Mask | Qt::AlignAbsolute), Qt::AlignRight | Qt::AlignAbsolute);
    const int textWidth = title->fontMetrics().horizontalAdvance(title->text());
    // With the text under half the label's width, its alignment decides whether it sits beside the
    // lock or at the far edge.
    QVERIFY(textWidth < title->width() / 2);
    dialog->reject();
    QCOMPARE(QCoro::waitFor(task), std::nullopt);
    QGuiApplication::setLayoutDirection(Qt::LeftToRight);
}

void TestGoogleAuthDialog::missingWebViewModuleIsAFailure() {
    GoogleAuthDialog::Options noModule = options();
    // A webViews factory that yields null makes show throw the message compared below, with no
    // dialog or scrim left behind and nothing logged.
    noModule.webViews = [] { return static_cast<WebViewBackend*>(nullptr); };
    ConsoleCapture console;

    const QString failure = QCoro::waitFor(failureOf(GoogleAuthDialog::show(m_window.get(), noModule)));
    QCOMPARE(failure, QStringLiteral("Google sign-in needs the web view module, which could not be loaded"));
    QVERIFY(!m_window->findChild<GoogleAuthDialog*>());
    QVERIFY(!m_window->findChild<QWidget*>(QStringLiteral("googleAuthScrim")));
    QVERIFY(console.lines().isEmpty());
}

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    TestGoogleAuthDialog test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_google_auth_dialog.moc"
