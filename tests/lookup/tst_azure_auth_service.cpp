/*
 * Tests AzureAuthService's tenant reading, authorize URL, code exchange, subscription listing and
 * full sign-in against a local FakeBackend. init gives each row a fresh backend and cleanup drops
 * it, so routes set with on() and the recorded requests never carry over between rows. ui() builds
 * the AzureSignInUi callbacks: the login view yields a fixed code or nothing, and the picker
 * records how often it ran and what it was offered. failureOf turns a thrown std::exception into
 * its message so failure rows compare text. Coroutines are driven to completion with
 * QCoro::waitFor.
 */
#include <optional>

#include <QTest>

#include <qcoro/qcorotask.h>

#include "services/azure_auth_service.h"
#include "support/cloud_stand_ins.h"
#include "support/console_capture.h"
#include "support/fake_backend.h"

using namespace CloudStandIns;

// Registered so QTest data columns can hold an optional string.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// A distinctive value, so fetchSubscriptionsFailures can check that no failure message contains
// it.
const QString kAccess = QStringLiteral("azure-access-token-9c1e");

template <typename T> QCoro::Task<T> give(T value) {
    co_return value;
}

// The failure's text; empty when the task ended without one.
template <typename T> QCoro::Task<QString> failureOf(QCoro::Task<T> task) {
    try {
        // Only std::exception is caught; anything else thrown leaves the test coroutine.
        co_await task;
    } catch (const std::exception& e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return QString();
}

} // namespace

class TestAzureAuthService final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void extractTenant_data();
    void extractTenant();
    void authorisationQueryIsInOrder();
    void codeExchangeSendsTheFormInOrder();
    void fetchSubscriptions_data();
    void fetchSubscriptions();
    void fetchSubscriptionsFailures_data();
    void fetchSubscriptionsFailures();
    void signIn_data();
    void signIn();
    void signInEndsSilently_data();
    void signInEndsSilently();
    void signInFailures_data();
    void signInFailures();

private:
    // A code of nullopt acts as a closed login view; a pick of nullopt acts as a dismissed picker,
    // otherwise it is the index chosen from the offered list.
    AzureSignInUi ui(std::optional<QString> code, std::optional<int> pick);

    std::unique_ptr<FakeBackend> m_server;
    int m_pickerShown = 0;
    QList<AzureSubscription> m_offered;
};

void TestAzureAuthService::init() {
    m_server = std::make_unique<FakeBackend>();
    QVERIFY(m_server->listen());
    // Reset here because one test object runs every row.
    m_pickerShown = 0;
    m_offered.clear();
}

void TestAzureAuthService::cleanup() {
    m_server.reset();
}

AzureSignInUi TestAzureAuthService::ui(std::optional<QString> code, std::optional<int> pick) {
    AzureSignInUi ui;
    ui.showLoginWebView = [code](QUrl, QString) { return give(code); };
    ui.showSubscriptionPicker = [this, pick](QList<AzureSubscription> offered) {
        ++m_pickerShown;
        m_offered = offered;
        std::optional<AzureSubscription> chosen;
        if (pick)
            chosen = offered.at(*pick);
        return give(chosen);
    };
    return ui;
}

// These rows expect the first "tid" string in the payload text, with whitespace around the colon
// allowed. Nothing comes back for an empty or non-string tid, a token that does not have exactly
// three parts, or a payload that is not base64 or not UTF-8. The tid is still found when the
// payload is not valid JSON.
void TestAzureAuthService::extractTenant_data() {
    QTest::addColumn<std::optional<QString>>("token");
    QTest::addColumn<std::optional<QString>>("tenant");
    const auto none = std::optional<QString>();
    auto some = [](const char* s) { return std::optional<QString>(QString::fromUtf8(s)); };

    QTest::newRow("no token") << none << none;
    QTest::newRow("tid") << some(idToken(R"({"aud":"x","tid":"tenant-1","oid":"o"})").toUtf8().constData())
                         << some("tenant-1");
    QTest::newRow("spaces around the colon")
        << std::optional<QString>(idToken("{\"tid\" :\t \"tenant-2\"}")) << some("tenant-2");
    // The nested "tid":"b" comes later in the text, so "a" wins.
    QTest::newRow("first of two") << std::optional<QString>(idToken(R"({"tid":"a","x":{"tid":"b"}})")) << some("a");
    QTest::newRow("no tid") << std::optional<QString>(idToken(R"({"oid":"o"})")) << none;
    QTest::newRow("empty tid") << std::optional<QString>(idToken(R"({"tid":""})")) << none;
    QTest::newRow("tid not text") << std::optional<QString>(idToken(R"({"tid":42})")) << none;
    QTest::newRow("padding needed") << std::optional<QString>(idToken(R"({"tid":"t3"})")) << some("t3");
    // Raw token strings; only the part count matters here, two in this row and four in the next.
    QTest::newRow("two parts") << some("eyJhbGciOiJub25lIn0.eyJ0aWQiOiJ0In0") << none;
    QTest::newRow("four parts") << some("a.eyJ0aWQiOiJ0In0.b.c") << none;
    QTest::newRow("bad base64") << some("a.!!!*.b") << none;
    // A payload whose bytes open with 0xff 0xfe, which is not valid UTF-8, so no tenant is read.
    QTest::newRow("not UTF-8") << std::optional<QString>(
                                      QStringLiteral("a.") +
                                      QString::fromLatin1(
                                          QByteArray("\xff\xfe\"tid\":\"t\"").toBase64(QByteArray::Base64UrlEncoding)) +
                                      QStringLiteral(".b"))
                               << none;
    QTest::newRow("malformed JSON still read")
        << std::optional<QString>(idToken(R"(x "tid":"t4" garbage)")) << some("t4");
    QTest::newRow("empty") << some("") << none;
}

void TestAzureAuthService::extractTenant() {
    QFETCH(std::optional<QString>, token);
    QFETCH(std::optional<QString>, tenant);
    QCOMPARE(AzureAuthService::_extractTenantFromIdToken(token), tenant);
}

void TestAzureAuthService::authorisationQueryIsInOrder() {
    const AzureAuthService::Options options = azureOptions(*m_server);
    const QUrl url = AzureAuthService::authorizationUrl(options);
    QCOMPARE(url.path(), azureAuthorizePath);
    QStringList names;
    QStringList values;
    // Splits the fully encoded query by hand so the order is checked too; section(u'=', 1) keeps
    // everything after the first '=', so a value that contains '=' stays whole.
    for (const QString& pair : url.query(QUrl::FullyEncoded).split(u'&')) {
        names << pair.section(u'=', 0, 0);
        values << QUrl::fromPercentEncoding(pair.section(u'=', 1).toLatin1());
    }
    QCOMPARE(names, (QStringList{"client_id", "response_type", "redirect_uri", "scope", "response_mode"}));
    QCOMPARE(values,
             (QStringList{"test-client-id", "code", m_server->baseUrl() + azureRedirectPath,
                          m_server->baseUrl() + QStringLiteral("/user_impersonation openid profile"), "query"}));
}

void TestAzureAuthService::codeExchangeSendsTheFormInOrder() {
    m_server->on("POST", azureTokenPath, tokenReply(kAccess, idToken(R"({"tid":"t"})")));
    // The code holds '&', '=', '+' and '/', so the form body must escape them; formFields decodes
    // them again before the comparison.
    const QString code = QStringLiteral("M.C5&=+/code");
    const Json reply = QCoro::waitFor(AzureAuthService::_exchangeCodeForToken(code, azureOptions(*m_server)));
    QCOMPARE(JsonUtil::qstr(reply.at("access_token").get<std::string>()), kAccess);

    const QList<RecordedRequest> posts = m_server->requestsTo("POST", azureTokenPath);
    QCOMPARE(posts.size(), 1);
    QCOMPARE(posts.first().header("content-type"), QByteArray("application/x-www-form-urlencoded"));
    const QList<QPair<QString, QString>> expected{
        {"client_id", "test-client-id"},
        {"code", code},
        {"redirect_uri", m_server->baseUrl() + azureRedirectPath},
        {"grant_type", "authorization_code"},
        {"scope", m_server->baseUrl() + QStringLiteral("/user_impersonation openid profile")}};
    // Comparing a list of pairs checks field order as well as values.
    QCOMPARE(formFields(posts.first().body), expected);
}

void TestAzureAuthService::fetchSubscriptions_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QList<QStringList>>("expected");

    QTest::newRow("none") << QByteArray(R"({"value":[]})") << QList<QStringList>{};
    // A reply with no top-level "value" gives an empty list, not a failure; a "value" that is not
    // a list fails (see fetchSubscriptionsFailures_data).
    QTest::newRow("no value member") << QByteArray(R"({"count":{"type":"Total","value":0}})") << QList<QStringList>{};
    QTest::newRow("one") << subscriptions({{"sub-1", "Pay-As-You-Go", "ten-1"}})
                         << QList<QStringList>{{"sub-1", "Pay-As-You-Go", "ten-1"}};
    QTest::newRow("several in order")
        << subscriptions({{"s-b", "Beta", "t-1"}, {"s-a", "Alpha", "t-2"}, {"s-c", "Gamma", "t-1"}})
        << QList<QStringList>{{"s-b", "Beta", "t-1"}, {"s-a", "Alpha", "t-2"}, {"s-c", "Gamma", "t-1"}};
    QTest::newRow("item without tenantId")
        << subscriptions({{"s-1", "Dev", ""}}) << QList<QStringList>{{"s-1", "Dev", ""}};
    // Display names are kept verbatim: no HTML unescaping and no change to right-to-left text.
    QTest::newRow("markup and right-to-left text kept as is") << subscriptions({{"s-1", "<b>مشترك</b> &amp;", "t"}})
                                                              << QList<QStringList>{{"s-1", "<b>مشترك</b> &amp;", "t"}};
}

void TestAzureAuthService::fetchSubscriptions() {
    QFETCH(QByteArray, body);
    QFETCH(QList<QStringList>, expected);
    m_server->on("GET", subscriptionsPath, FakeReply::json(body));

    const QList<AzureSubscription> result =
        QCoro::waitFor(AzureAuthService::_fetchSubscriptions(kAccess, azureOptions(*m_server)));
    QList<QStringList> got;
    for (const AzureSubscription& s : result)
        got << QStringList{s.subscriptionId, s.displayName, s.tenantId};
    QCOMPARE(got, expected);

    const QList<RecordedRequest> gets = m_server->requestsTo("GET", subscriptionsPath);
    QCOMPARE(gets.size(), 1);
    // The raw query must be exactly this api-version and nothing else.
    QCOMPARE(gets.first().rawQuery, QByteArray("api-version=2022-12-01"));
    QCOMPARE(gets.first().header("authorization"), "Bearer " + kAccess.toUtf8());
}

void TestAzureAuthService::fetchSubscriptionsFailures_data() {
    QTest::addColumn<FakeReply>("reply");
    QTest::addColumn<QString>("message");

    // A 201 reply fails even with a valid body, and its message differs from the status-based one
    // a 403 gives.
    QTest::newRow("201") << FakeReply::json(subscriptions({{"s", "n", "t"}}), 201)
                         << QStringLiteral("Failed to fetch subscriptions");
    QTest::newRow("403") << FakeReply::json(R"({"error":{"code":"AuthorizationFailed"}})", 403)
                         << QStringLiteral("Request failed with status 403 (GET /subscriptions)");
    QTest::newRow("not JSON") << FakeReply{200, "text/html", "<html>oops</html>"}
                              << QStringLiteral("The subscription reply is not a JSON object");
    QTest::newRow("not an object") << FakeReply::json("[1,2]")
                                   << QStringLiteral("The subscription reply is not a JSON object");
    QTest::newRow("value not a list") << FakeReply::json(R"({"value":"x"})")
                                      << QStringLiteral("The subscription reply's \"value\" is not a list");
}

void TestAzureAuthService::fetchSubscriptionsFailures() {
    QFETCH(FakeReply, reply);
    QFETCH(QString, message);
    m_server->on("GET", subscriptionsPath, reply);
    const QString failure =
        QCoro::waitFor(failureOf(AzureAuthService::_fetchSubscriptions(kAccess, azureOptions(*m_server))));
    QCOMPARE(failure, message);
    QVERIFY(!failure.contains(kAccess));
}

void TestAzureAuthService::signIn_data() {
    QTest::addColumn<QByteArray>("subscriptionReply");
    QTest::addColumn<std::optional<QString>>("idTokenValue");
    QTest::addColumn<std::optional<int>>("pick");
    QTest::addColumn<int>("pickerShown");
    QTest::addColumn<QString>("subscriptionId");
    QTest::addColumn<QString>("tenantId");

    const QByteArray one = subscriptions({{"only-sub", "Only", "sub-tenant"}});
    const QByteArray three = subscriptions({{"s-1", "One", "t-1"}, {"s-2", "Two", "t-2"}, {"s-3", "Three", ""}});
    const std::optional<QString> noToken;
    // With a single subscription the picker is never shown, and the ID token's tid is preferred
    // over the subscription's own tenantId.
    QTest::newRow("one subscription: no sheet, tenant from the token")
        << one << std::optional<QString>(idToken(R"({"tid":"token-tenant"})")) << std::optional<int>() << 0
        << "only-sub"
        << "token-tenant";
    QTest::newRow("one subscription, no ID token: the subscription's tenant")
        << one << noToken << std::optional<int>() << 0 << "only-sub"
        << "sub-tenant";
    QTest::newRow("unreadable ID token: the subscription's tenant")
        << one << std::optional<QString>(QStringLiteral("not.a-token")) << std::optional<int>() << 0 << "only-sub"
        << "sub-tenant";
    QTest::newRow("several: the picked one") << three << noToken << std::optional<int>(1) << 1 << "s-2"
                                             << "t-2";
    // The subscription picked is s-1 with tenant t-1, but the token's tid "home" wins.
    QTest::newRow("token tid differs from the subscription's")
        << three << std::optional<QString>(idToken(R"({"tid":"home"})")) << std::optional<int>(0) << 1 << "s-1"
        << "home";
    // When neither source gives a tenant, sign-in still succeeds with an empty tenant id.
    QTest::newRow("no tenantId and no tid: empty tenant")
        << three << std::optional<QString>(idToken(R"({"oid":"o"})")) << std::optional<int>(2) << 1 << "s-3"
        << "";
}

void TestAzureAuthService::signIn() {
    QFETCH(QByteArray, subscriptionReply);
    QFETCH(std::optional<QString>, idTokenValue);
    QFETCH(std::optional<int>, pick);
    QFETCH(int, pickerShown);
    QFETCH(QString, subscriptionId);
    QFETCH(QString, tenantId);
    m_server->on("POST", azureTokenPath, tokenReply(kAccess, idTokenValue));
    m_server->on("GET", subscriptionsPath, FakeReply::json(subscriptionReply));

    ConsoleCapture console;
    QObject context;
    const std::optional<AzureCredentials> result = QCoro::waitFor(
        AzureAuthService::signIn(&context, ui(QStringLiteral("the-code"), pick), azureOptions(*m_server)));
    QVERIFY(result);
    QCOMPARE(result->subscriptionId, subscriptionId);
    QCOMPARE(result->tenantId, tenantId);
    QCOMPARE(m_pickerShown, pickerShown);
    // A successful sign-in writes nothing to the console.
    QVERIFY(console.lines().isEmpty());
    // The subscription request must carry the access token from the token reply.
    QCOMPARE(m_server->requestsTo("GET", subscriptionsPath).first().header("authorization"),
             "Bearer " + kAccess.toUtf8());
}

void TestAzureAuthService::signInEndsSilently_data() {
    QTest::addColumn<bool>("withCode");
    QTest::addColumn<bool>("contextGone");
    QTest::addColumn<int>("requests");
    // Without a code nothing is sent; with one, the token POST and the subscriptions GET make two
    // requests before the picker step.
    QTest::newRow("dialog closed: nothing sent") << false << false << 0;
    QTest::newRow("sheet closed") << true << false << 2;
    QTest::newRow("tab gone before the sheet") << true << true << 2;
}

void TestAzureAuthService::signInEndsSilently() {
    QFETCH(bool, withCode);
    QFETCH(bool, contextGone);
    QFETCH(int, requests);
    m_server->on("POST", azureTokenPath, tokenReply(kAccess));
    m_server->on("GET", subscriptionsPath, FakeReply::json(subscriptions({{"a", "A", "t"}, {"b", "B", "t"}})));
    auto context = std::make_unique<QObject>();
    QPointer<QObject> target(context.get());
    // Deleting the context leaves target null before signIn runs; both requests are still made,
    // but the picker must not be shown.
    if (contextGone)
        context.reset();
    const std::optional<QString> code = withCode ? std::optional<QString>(QStringLiteral("c")) : std::nullopt;
    const auto result =
        QCoro::waitFor(AzureAuthService::signIn(target, ui(code, std::nullopt), azureOptions(*m_server)));
    QCOMPARE(result, std::nullopt);
    QCOMPARE(int(m_server->requests().size()), requests);
    // The picker runs only when a code came back and the context is still alive; it returns
    // nothing here, so sign-in ends with nullopt.
    QCOMPARE(m_pickerShown, withCode && !contextGone ? 1 : 0);
}

void TestAzureAuthService::signInFailures_data() {
    QTest::addColumn<FakeReply>("tokenEndpoint");
    QTest::addColumn<FakeReply>("subscriptionList");
    QTest::addColumn<QString>("message");
    const FakeReply good = FakeReply::json(subscriptions({{"a", "A", "t"}}));
    // Status failures name the status code, method and path in the message.
    QTest::newRow("exchange refused") << FakeReply::json(R"({"error":"invalid_grant"})", 400) << good
                                      << QStringLiteral(
                                             "Request failed with status 400 (POST /common/oauth2/v2.0/token)");
    QTest::newRow("no access token") << FakeReply::json(R"({"id_token":"x.y.z"})") << good
                                     << QStringLiteral("The token reply has no access token");
    // A non-string access_token gives the same message as a missing one.
    QTest::newRow("access token not text")
        << FakeReply::json(R"({"access_token":12})") << good << QStringLiteral("The token reply has no access token");
    QTest::newRow("token reply not JSON") << FakeReply{200, "text/plain", "access_token=x"} << good
                                          << QStringLiteral("The token reply is not a JSON object");
    // An empty list is a sign-in failure, although _fetchSubscriptions itself returns an empty
    // list for it.
    QTest::newRow("no subscriptions") << tokenReply(kAccess) << FakeReply::json(R"({"value":[]})")
                                      << QStringLiteral("No Azure subscriptions found");
    QTest::newRow("subscriptions 201") << tokenReply(kAccess) << FakeReply::json(R"({"value":[]})", 201)
                                       << QStringLiteral("Failed to fetch subscriptions");
}

void TestAzureAuthService::signInFailures() {
    QFETCH(FakeReply, tokenEndpoint);
    QFETCH(FakeReply, subscriptionList);
    QFETCH(QString, message);
    m_server->on("POST", azureTokenPath, tokenEndpoint);
    m_server->on("GET", subscriptionsPath, subscriptionList);
    ConsoleCapture console;
    QObject context;
    const QString failure = QCoro::waitFor(
        failureOf(AzureAuthService::signIn(&context, ui(QStringLiteral("c"), 0), azureOptions(*m_server))));
    QCOMPARE(failure, message);
    QCOMPARE(m_pickerShown, 0);
    QVERIFY(console.lines().isEmpty());
}

QTEST_GUILESS_MAIN(TestAzureAuthService)
#include "tst_azure_auth_service.moc"
