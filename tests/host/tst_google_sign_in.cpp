/*
 * Runs Google sign-in against a local fake backend that serves both the authorization page and the
 * token endpoint. The page's script redirects to the sign-in's redirect address with a chosen
 * query. The sign-in is expected to exchange a code for an account, append added scopes, stop on
 * an error, and keep the code out of failure messages. A shown widget serves as the window the
 * sign-in is given. Email extraction from ID tokens is checked on its own, with hand-made tokens.
 */
#include <QApplication>
#include <QTest>

#include <qcoro/qcorotask.h>

#include "platform/google_oauth.h"
#include "platform/google_sign_in.h"
#include "support/console_capture.h"
#include "support/fake_backend.h"

namespace {

const QString authPath = QStringLiteral("/o/oauth2/v2/auth");
const QString tokenPath = QStringLiteral("/token");

// Google's page, sent straight on to the redirect address with the given query.
FakeReply redirectingPage(const QString& query) {
    // The query is joined unescaped, so callers pass it already percent-encoded, as in
    // code=4%2F0Ab%2Bc.
    const QString target = GoogleOAuth::redirectUri() + QLatin1Char('?') + query;
    return FakeReply{
        200, "text/html",
        QStringLiteral("<html><body><script>location.replace('%1');</script></body></html>").arg(target).toUtf8()};
}

// Builds three base64url parts without padding: a fixed header, the given payload and an encoded
// placeholder word, so only the payload carries meaning.
QByteArray idTokenWithPayload(const QByteArray& payload) {
    const auto encode = [](const QByteArray& part) {
        return part.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    return encode(R"({"alg":"RS256","typ":"JWT"})") + '.' + encode(payload) + '.' + encode("signature");
}

// The failure's text; empty when the sign-in did not throw. (waitFor does not pass exceptions on.)
QCoro::Task<QString> failureOf(GoogleSignIn& signIn) {
    try {
        co_await signIn.signIn();
    } catch (const GoogleSignInError& e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return QString();
}

} // namespace

class TestGoogleSignIn final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void codeIsExchangedForTheAccount();
    void extraScopesFollowTheBaseOnes();
    void errorOnGooglesPageGivesNothingAndNoExchange();
    void failedExchangeThrowsWithoutTheCode();
    void emailFromIdToken_data();
    void emailFromIdToken();

private:
    GoogleSignInOptions options() const;

    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<QWidget> m_window;
};

void TestGoogleSignIn::init() {
    m_backend = std::make_unique<FakeBackend>();
    // A fresh backend for each test means routes and recorded requests from one test never reach
    // the next.
    QVERIFY(m_backend->listen());
    m_window = std::make_unique<QWidget>();
    m_window->resize(1000, 800);
    m_window->show();
}

void TestGoogleSignIn::cleanup() {
    m_window.reset();
    m_backend.reset();
}

// Points both the authorization page and the token exchange at the fake backend; all other options
// keep their defaults.
GoogleSignInOptions TestGoogleSignIn::options() const {
    GoogleSignInOptions options;
    options.authOrigin = m_backend->baseUrl();
    options.tokenOrigin = m_backend->baseUrl();
    return options;
}

void TestGoogleSignIn::codeIsExchangedForTheAccount() {
    m_backend->on("GET", authPath, redirectingPage(QStringLiteral("code=4%2F0Ab%2Bc&scope=email")));
    const QByteArray idToken = idTokenWithPayload(R"({"email":"ada@example.com","sub":"1"})");
    m_backend->on("POST", tokenPath,
                  FakeReply::json(R"({"access_token":"ya29.access","id_token":")" + idToken +
                                  R"(","expires_in":3599,"token_type":"Bearer"})"));

    GoogleSignIn signIn(m_window.get(), options());
    // Created before the sign-in so the last check can show that a successful sign-in prints
    // nothing.
    ConsoleCapture console;
    const std::optional<GoogleAccount> account = QCoro::waitFor(signIn.signIn());

    QVERIFY(account.has_value());
    QCOMPARE(account->email, QStringLiteral("ada@example.com"));
    QCOMPARE(account->accessToken, QStringLiteral("ya29.access"));
    QCOMPARE(account->idToken, QString::fromLatin1(idToken));

    const QList<RecordedRequest> exchanges = m_backend->requestsTo("POST", tokenPath);
    QCOMPARE(exchanges.size(), 1);
    QCOMPARE(exchanges.first().header("Content-Type"), QByteArrayLiteral("application/x-www-form-urlencoded"));
    // The form body must keep the code exactly as the redirect delivered it, still
    // percent-encoded. Then come client id, redirect address and grant type, in that order.
    const QByteArray expected = "code=4%2F0Ab%2Bc&client_id=" + QUrl::toPercentEncoding(GoogleOAuth::clientId()) +
                                "&redirect_uri=" + QUrl::toPercentEncoding(GoogleOAuth::redirectUri()) +
                                "&grant_type=authorization_code";
    QCOMPARE(exchanges.first().body, expected);
    QVERIFY(console.lines().isEmpty());
}

void TestGoogleSignIn::extraScopesFollowTheBaseOnes() {
    m_backend->on("GET", authPath, redirectingPage(QStringLiteral("code=c1")));
    m_backend->on("POST", tokenPath, FakeReply::json(R"({"access_token":"a"})"));

    GoogleSignIn signIn(m_window.get(), options());
    const QStringList scopes = {QStringLiteral("https://www.googleapis.com/auth/cloud-platform.read-only"),
                                QStringLiteral("email")};
    const std::optional<GoogleAccount> account = QCoro::waitFor(signIn.signIn(scopes));
    QVERIFY(account.has_value());
    // With no id_token in the reply, the email is empty and idToken is nullopt rather than an
    // empty string.
    QCOMPARE(account->email, QString());
    QCOMPARE(account->idToken, std::nullopt);

    const QList<RecordedRequest> pages = m_backend->requestsTo("GET", authPath);
    QVERIFY(!pages.isEmpty());
    // The requested email scope is not repeated: the three base scopes come first and only the new
    // one is appended, giving four names.
    QCOMPARE(pages.first().query.queryItemValue(QStringLiteral("scope"), QUrl::FullyDecoded),
             QStringLiteral("email profile openid https://www.googleapis.com/auth/cloud-platform.read-only"));
}

void TestGoogleSignIn::errorOnGooglesPageGivesNothingAndNoExchange() {
    m_backend->on("GET", authPath, redirectingPage(QStringLiteral("error=access_denied")));
    GoogleSignIn signIn(m_window.get(), options());
    // An error in the redirect ends the sign-in with an empty optional rather than an exception,
    // and the token endpoint is never called.
    QCOMPARE(QCoro::waitFor(signIn.signIn()).has_value(), false);
    QVERIFY(m_backend->requestsTo("POST", tokenPath).isEmpty());
}

void TestGoogleSignIn::failedExchangeThrowsWithoutTheCode() {
    m_backend->on("GET", authPath, redirectingPage(QStringLiteral("code=secret-code-123")));
    m_backend->on("POST", tokenPath,
                  FakeReply::json(R"({"error":"invalid_grant","error_description":"Bad Request"})", 400));
    GoogleSignIn signIn(m_window.get(), options());
    const QString message = QCoro::waitFor(failureOf(signIn));
    // The message carries the status and the JSON error code, but not the error description and
    // not the code that was sent.
    QCOMPARE(message, QStringLiteral("the token endpoint answered with status 400 (invalid_grant)"));
    QVERIFY(!message.contains(QStringLiteral("secret-code-123")));
}

void TestGoogleSignIn::emailFromIdToken_data() {
    QTest::addColumn<QString>("idToken");
    QTest::addColumn<QString>("email");
    // Payload lengths that need one, two and no padding characters.
    QTest::newRow("email") << QString::fromLatin1(idTokenWithPayload(R"({"email":"a@b.co"})"))
                           << QStringLiteral("a@b.co");
    QTest::newRow("email, longer") << QString::fromLatin1(idTokenWithPayload(R"({"email":"ab@b.co"})"))
                                   << QStringLiteral("ab@b.co");
    QTest::newRow("email, longest") << QString::fromLatin1(idTokenWithPayload(R"({"email":"abc@b.co"})"))
                                    << QStringLiteral("abc@b.co");
    QTest::newRow("no email") << QString::fromLatin1(idTokenWithPayload(R"({"sub":"1"})")) << QString();
    QTest::newRow("email not text") << QString::fromLatin1(idTokenWithPayload(R"({"email":7})")) << QString();
    QTest::newRow("payload not JSON") << QString::fromLatin1(idTokenWithPayload("not json")) << QString();
    // A token without dots, and an empty one, must give an empty email rather than an exception.
    QTest::newRow("one part") << QStringLiteral("abc") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestGoogleSignIn::emailFromIdToken() {
    QFETCH(QString, idToken);
    QFETCH(QString, email);
    QCOMPARE(GoogleSignIn::emailFromIdToken(idToken), email);
}

int main(int argc, char* argv[]) {
    // A full QApplication is needed because the sign-in is given a real, shown widget, which a
    // GUI-less test main could not provide.
    QApplication app(argc, argv);
    TestGoogleSignIn test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_google_sign_in.moc"
