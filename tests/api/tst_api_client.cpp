#include <algorithm>
#include <chrono>

#include <QRegularExpression>
#include <QTest>

#include "api_test_support.h"
#include "brimlet/build_settings.h"
#include "services/api_client.h"
#include "support/console_capture.h"
#include "support/fake_backend.h"

using namespace ApiTest;

Q_DECLARE_METATYPE(FakeReply)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<StringMap>)

namespace {

FakeReply text(const QByteArray& body, int status = 200) {
    return FakeReply{status, "text/plain", body};
}

// The console lines of one failed call, without the deploy call's own progress lines.
QStringList failureLines(const QStringList& lines) {
    QStringList result;
    for (const QString& line : lines) {
        if (!line.startsWith(QStringLiteral("🚀")) && !line.startsWith(QStringLiteral("DEBUG")))
            result.append(line);
    }
    return result;
}

} // namespace

class TestApiClient final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void sendsMethodPathAndBody_data();
    void sendsMethodPathAndBody();
    void authorizationHeader_data();
    void authorizationHeader();
    void productionOptions();
    void oversizedOrDeepReplyFails_data();
    void oversizedOrDeepReplyFails();
    void tokenIsReadAsEachRequestStarts();
    void failedRequestPrintsBothLines_data();
    void failedRequestPrintsBothLines();

    void getClawsUnwrapping_data();
    void getClawsUnwrapping();
    void getProviderConfigsUnwrapping_data();
    void getProviderConfigsUnwrapping();
    void getCloudSyncStatusUnwrapping_data();
    void getCloudSyncStatusUnwrapping();
    void getProvisionProgressUnwrapping_data();
    void getProvisionProgressUnwrapping();
    void dataObjectUnwrapping_data();
    void dataObjectUnwrapping();
    void successCallsIgnoreTheBody_data();
    void successCallsIgnoreTheBody();

    void deleteFallsBackToForceDeleteOnce_data();
    void deleteFallsBackToForceDeleteOnce();
    void deployBodyKeys_data();
    void deployBodyKeys();
    void deployPrintsItsThreeLines();
    void deployRethrowsWithStatusAndBody_data();
    void deployRethrowsWithStatusAndBody();

    void overlappingCallsEachGetTheirReply();

private:
    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<ApiClient> m_client;
    std::unique_ptr<ConsoleCapture> m_console;
};

void TestApiClient::init() {
    // The client never reports a second error on a reply that already failed.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("must only be called once")));
    m_backend = std::make_unique<FakeBackend>();
    QVERIFY(m_backend->listen());
    m_client = std::make_unique<ApiClient>(ApiClient::Options{m_backend->baseUrl()});
    m_console = std::make_unique<ConsoleCapture>();
}

void TestApiClient::cleanup() {
    m_console.reset();
    m_client.reset();
    m_backend.reset();
}

void TestApiClient::sendsMethodPathAndBody_data() {
    QTest::addColumn<ApiOperation>("op");
    QTest::addColumn<QByteArray>("rawQuery");
    for (const ApiOperation& op : apiOperations())
        QTest::newRow(op.name) << op << QByteArray();

    QTest::newRow("updateClawAgentConfig bare")
        << ApiOperation{"",
                        "PUT",
                        "/claws/c1/agent-config",
                        R"({"agentId":"main"})",
                        "",
                        {},
                        [](ApiClient& c) {
                            return render(run(c.updateClawAgentConfig(QStringLiteral("c1"), StringMap{})));
                        }}
        << QByteArray();
    QTest::newRow("updateClawAgentConfig model only")
        << ApiOperation{"",
                        "PUT",
                        "/claws/c1/agent-config",
                        R"({"agentId":"main","model":"gpt-4o"})",
                        "",
                        {},
                        [](ApiClient& c) {
                            return render(run(
                                c.updateClawAgentConfig(QStringLiteral("c1"), std::nullopt, QStringLiteral("gpt-4o"))));
                        }}
        << QByteArray();
    QTest::newRow("upsertCloudStorageConfig with id")
        << ApiOperation{"",
                        "PUT",
                        "/cloud-storage",
                        R"({"name":"n","type":"b2","config":{},"isEnabled":false,"autoSync":true,"id":"r1"})",
                        "",
                        {},
                        [](ApiClient& c) {
                            return render(
                                run(c.upsertCloudStorageConfig(QStringLiteral("n"), QStringLiteral("b2"),
                                                               Json::object(), false, true, QStringLiteral("r1"))));
                        }}
        << QByteArray();
    QTest::newRow("getCloudSyncStatus with backupId")
        << ApiOperation{"",
                        "GET",
                        "/cloud-storage/sync/status",
                        "",
                        "",
                        {},
                        [](ApiClient& c) { return render(run(c.getCloudSyncStatus(QStringLiteral("b 1&x=2")))); }}
        << QByteArray("backupId=b%201%26x%3D2");
}

void TestApiClient::sendsMethodPathAndBody() {
    QFETCH(ApiOperation, op);
    QFETCH(QByteArray, rawQuery);
    m_backend->on(op.method, op.path, FakeReply::json(R"({"success":true})"));

    op.call(*m_client);

    QCOMPARE(m_backend->requests().size(), 1);
    const RecordedRequest& request = m_backend->requests().first();
    QCOMPARE(request.method, op.method);
    QCOMPARE(request.path, op.path);
    QCOMPARE(request.rawQuery, rawQuery);
    QCOMPARE(request.body, op.body);
    QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
    QCOMPARE(request.header("Accept"), QByteArray("application/json"));
    QVERIFY2(!m_console->contains(QStringLiteral("Error")), qPrintable(m_console->text()));
}

void TestApiClient::authorizationHeader_data() {
    QTest::addColumn<std::optional<QString>>("token");
    QTest::addColumn<QByteArray>("header");
    QTest::newRow("no token") << std::optional<QString>() << QByteArray();
    QTest::newRow("token") << std::optional<QString>(QStringLiteral("eyJhbGci.payload.sig"))
                           << QByteArray("Bearer eyJhbGci.payload.sig");
}

void TestApiClient::authorizationHeader() {
    QFETCH(std::optional<QString>, token);
    QFETCH(QByteArray, header);
    m_client->authToken = token;
    // Every operation, those that send a body among them.
    for (const ApiOperation& op : apiOperations()) {
        m_backend->on(op.method, op.path, FakeReply::json(R"({"success":true})"));
        op.call(*m_client);
    }

    QCOMPARE(m_backend->requests().size(), qsizetype(apiOperations().size()));
    for (const RecordedRequest& request : m_backend->requests()) {
        QVERIFY2(request.hasHeader("Authorization") == token.has_value(), request.method + ' ' + request.rawPath);
        QCOMPARE(request.header("Authorization"), header);
    }
    QVERIFY(std::any_of(m_backend->requests().cbegin(), m_backend->requests().cend(),
                        [](const RecordedRequest& request) { return !request.body.isEmpty(); }));
}

void TestApiClient::productionOptions() {
    const ApiClient client;
    QCOMPARE(client.options().baseUrl, QString::fromUtf8(BuildSettings::backendBaseUrl));
    QCOMPARE(client.options().connectTimeout, std::chrono::milliseconds(60000));
    QCOMPARE(client.options().receiveTimeout, std::chrono::milliseconds(300000));
    QCOMPARE(client.options().maxReplyBytes, qint64(33554432));
}

void TestApiClient::oversizedOrDeepReplyFails_data() {
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<FakeReply>("reply");
    QTest::addColumn<QString>("apiError");
    QTest::newRow("past the size limit") << qint64(4096)
                                         << FakeReply::json(QByteArray(R"({"data":[{"id":")") + QByteArray(5000, 'x') +
                                                            R"("}]})")
                                         << "API Error: Reply larger than 4096 bytes (GET /claws)";
    // No length is announced: only the bytes counted while the body comes in can stop it.
    FakeReply streamed = FakeReply::json(QByteArray(R"({"data":[{"id":")") + QByteArray(64000, 'x') + R"("}]})");
    streamed.chunked = true;
    QTest::newRow("streamed past the size limit without a length")
        << qint64(4096) << streamed << "API Error: Reply larger than 4096 bytes (GET /claws)";
    QTest::newRow("a million levels") << ReplySizeLimit::defaultMaxBytes
                                      << FakeReply::json(QByteArray(1000000, '[') + QByteArray(1000000, ']'))
                                      << "API Error: Reply is not valid JSON (GET /claws)";
    QTest::newRow("nested past the parser's limit")
        << ReplySizeLimit::defaultMaxBytes
        << FakeReply::json(QByteArray(R"({"data":)") + QByteArray(600, '[') + QByteArray(600, ']') + "}")
        << "API Error: Reply is not valid JSON (GET /claws)";
}

void TestApiClient::oversizedOrDeepReplyFails() {
    QFETCH(qint64, limit);
    QFETCH(FakeReply, reply);
    QFETCH(QString, apiError);
    ApiClient::Options options{m_backend->baseUrl()};
    options.maxReplyBytes = limit;
    ApiClient client(options);
    m_backend->on("GET", "/claws", reply);

    QCOMPARE(render(run(client.getClaws())), QStringLiteral("[]"));
    QCOMPARE(m_console->lines(), (QStringList{apiError, QStringLiteral("Error fetching claws: ") +
                                                            apiError.mid(int(qstrlen("API Error: ")))}));
}

void TestApiClient::tokenIsReadAsEachRequestStarts() {
    m_backend->enqueue("GET", "/claws", FakeReply{200, "application/json", R"({"data":[]})", 300});
    m_backend->enqueue("GET", "/claws", FakeReply::json(R"({"data":[]})"));
    m_client->authToken = QStringLiteral("first");

    auto inFlight = std::make_shared<Outcome<std::vector<Json>>>();
    collect(m_client->getClaws(), inFlight);
    m_client->authToken = QStringLiteral("second");
    QTRY_VERIFY(inFlight->done);
    run(m_client->getClaws());

    QCOMPARE(m_backend->requests().size(), 2);
    QCOMPARE(m_backend->requests().at(0).header("Authorization"), QByteArray("Bearer first"));
    QCOMPARE(m_backend->requests().at(1).header("Authorization"), QByteArray("Bearer second"));
}

void TestApiClient::failedRequestPrintsBothLines_data() {
    QTest::addColumn<ApiOperation>("op");
    QTest::addColumn<int>("status");
    for (const ApiOperation& op : apiOperations()) {
        for (const int status : {401, 500})
            QTest::addRow("%s %d", op.name, status) << op << status;
    }
}

void TestApiClient::failedRequestPrintsBothLines() {
    QFETCH(ApiOperation, op);
    QFETCH(int, status);
    // Every path of the backend answers with the failure, the forced delete's too.
    m_backend->on(op.method, op.path, FakeReply::json(R"({"message":"nope"})", status));
    m_backend->on("DELETE", "/claws/c1/force", FakeReply::json(R"({"message":"nope"})", status));

    QCOMPARE(op.call(*m_client), op.failureValue);

    const QStringList lines = failureLines(m_console->lines());
    QCOMPARE(lines.size(), 2 * op.failurePrefixes.size());
    for (qsizetype i = 0; i < op.failurePrefixes.size(); ++i) {
        const QString apiError = lines.at(2 * i);
        const QString own = lines.at(2 * i + 1);
        QVERIFY2(apiError.startsWith(QStringLiteral("API Error: ")), qPrintable(apiError));
        QVERIFY2(apiError.contains(QString::number(status)), qPrintable(apiError));
        // The call's own line carries the same failure text.
        QCOMPARE(own, op.failurePrefixes.at(i) + apiError.mid(int(qstrlen("API Error: "))));
    }
}

void TestApiClient::getClawsUnwrapping_data() {
    QTest::addColumn<FakeReply>("reply");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("fails");
    QTest::newRow("data list") << FakeReply::json(R"({"data":[{"id":"a"},{"id":"b"}]})") << R"([{"id":"a"},{"id":"b"}])"
                               << false;
    QTest::newRow("claws list") << FakeReply::json(R"({"claws":[{"id":"a"}]})") << R"([{"id":"a"}])" << false;
    QTest::newRow("empty object") << FakeReply::json("{}") << "[]" << false;
    QTest::newRow("data object, no claws") << FakeReply::json(R"({"data":{"id":"x"}})") << "[]" << false;
    QTest::newRow("data object, claws list")
        << FakeReply::json(R"({"data":{"id":"x"},"claws":[{"id":"y"}]})") << R"([{"id":"y"}])" << false;
    QTest::newRow("claws null") << FakeReply::json(R"({"claws":null})") << "[]" << false;
    QTest::newRow("data of numbers") << FakeReply::json(R"({"data":[1,2]})") << "[]" << true;
    QTest::newRow("claws not a list") << FakeReply::json(R"({"claws":"x"})") << "[]" << true;
    QTest::newRow("top-level list") << FakeReply::json(R"([{"id":"a"}])") << "[]" << true;
    QTest::newRow("text reply") << text(R"({"data":[{"id":"a"}]})") << "[]" << true;
    QTest::newRow("JSON with a charset") << FakeReply{200, "application/json; charset=utf-8",
                                                      R"({"data":[{"id":"a"}]})"}
                                         << R"([{"id":"a"}])" << false;
    QTest::newRow("JSON type in capitals")
        << FakeReply{200, "Application/JSON;charset=UTF-8", R"({"claws":[{"id":"b"}]})"} << R"([{"id":"b"}])" << false;
}

void TestApiClient::getClawsUnwrapping() {
    QFETCH(FakeReply, reply);
    QFETCH(QString, result);
    QFETCH(bool, fails);
    m_backend->on("GET", "/claws", reply);

    QCOMPARE(render(run(m_client->getClaws())), result);

    QCOMPARE(m_console->countStartingWith(QStringLiteral("DEBUG getClaws response: ")), 1);
    QCOMPARE(m_console->countStartingWith(QStringLiteral("Error fetching claws: ")), fails ? 1 : 0);
    // Shape failures are the call's own: the HTTP client saw a good reply.
    QCOMPARE(m_console->countStartingWith(QStringLiteral("API Error: ")), 0);
}

void TestApiClient::getProviderConfigsUnwrapping_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("fails");
    QTest::newRow("data list") << QByteArray(R"({"data":[{"provider":"hetzner"}]})") << R"([{"provider":"hetzner"}])"
                               << false;
    QTest::newRow("data empty list") << QByteArray(R"({"data":[]})") << "[]" << false;
    QTest::newRow("data object") << QByteArray(R"({"data":{}})") << "none" << false;
    QTest::newRow("no data") << QByteArray("{}") << "none" << false;
    QTest::newRow("list with a text") << QByteArray(R"({"data":[{"provider":"x"},"y"]})") << "none" << true;
    QTest::newRow("top-level list") << QByteArray("[]") << "none" << true;
}

void TestApiClient::getProviderConfigsUnwrapping() {
    QFETCH(QByteArray, reply);
    QFETCH(QString, result);
    QFETCH(bool, fails);
    m_backend->on("GET", "/provider-configs", FakeReply::json(reply));

    QCOMPARE(render(run(m_client->getProviderConfigs())), result);
    QCOMPARE(m_console->countStartingWith(QStringLiteral("Error fetching provider configs: ")), fails ? 1 : 0);
}

void TestApiClient::getCloudSyncStatusUnwrapping_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("fails");
    QTest::newRow("data list") << QByteArray(R"({"data":[{"status":"done"},{"status":"running"}]})")
                               << R"([{"status":"done"},{"status":"running"}])" << false;
    QTest::newRow("data object") << QByteArray(R"({"data":{"status":"running"}})") << R"([{"status":"running"}])"
                                 << false;
    QTest::newRow("empty object") << QByteArray("{}") << "[]" << false;
    QTest::newRow("data text") << QByteArray(R"({"data":"running"})") << "[]" << false;
    QTest::newRow("list of numbers") << QByteArray(R"({"data":[1]})") << "[]" << true;
}

void TestApiClient::getCloudSyncStatusUnwrapping() {
    QFETCH(QByteArray, reply);
    QFETCH(QString, result);
    QFETCH(bool, fails);
    m_backend->on("GET", "/cloud-storage/sync/status", FakeReply::json(reply));

    QCOMPARE(render(run(m_client->getCloudSyncStatus())), result);
    QCOMPARE(m_console->countStartingWith(QStringLiteral("Error fetching cloud sync status: ")), fails ? 1 : 0);
    QCOMPARE(m_backend->requests().first().rawQuery, QByteArray());
}

void TestApiClient::getProvisionProgressUnwrapping_data() {
    QTest::addColumn<FakeReply>("reply");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("fails");
    QTest::newRow("whole object") << FakeReply::json(R"({"currentStep":"x"})") << R"({"currentStep":"x"})" << false;
    QTest::newRow("inner object") << FakeReply::json(R"({"data":{"currentStep":"x"}})") << R"({"currentStep":"x"})"
                                  << false;
    QTest::newRow("data null") << FakeReply::json(R"({"data":null,"currentStep":"y"})")
                               << R"({"data":null,"currentStep":"y"})" << false;
    QTest::newRow("empty body") << FakeReply{204, "application/json", ""} << "none" << false;
    QTest::newRow("data not an object") << FakeReply::json(R"({"data":[{"currentStep":"x"}]})") << "none" << true;
    QTest::newRow("text reply") << text("progress") << "none" << true;
}

void TestApiClient::getProvisionProgressUnwrapping() {
    QFETCH(FakeReply, reply);
    QFETCH(QString, result);
    QFETCH(bool, fails);
    m_backend->on("POST", "/claws/c1/provision-progress", reply);

    QCOMPARE(render(run(m_client->getProvisionProgress(QStringLiteral("c1")))), result);
    QCOMPARE(m_console->countStartingWith(QStringLiteral("Error fetching provision progress: ")), fails ? 1 : 0);
}

void TestApiClient::dataObjectUnwrapping_data() {
    QTest::addColumn<FakeReply>("reply");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("fails");
    QTest::newRow("data object") << FakeReply::json(R"({"success":true,"data":{"mounted":true}})")
                                 << R"({"mounted":true})" << false;
    QTest::newRow("data list") << FakeReply::json(R"({"data":[1],"mounted":false})")
                               << R"({"data":[1],"mounted":false})" << false;
    QTest::newRow("no data") << FakeReply::json(R"({"mounted":false})") << R"({"mounted":false})" << false;
    QTest::newRow("empty body") << FakeReply{200, "application/json", ""} << "none" << false;
    QTest::newRow("top-level list") << FakeReply::json(R"([{"mounted":true}])") << "none" << true;
    QTest::newRow("text reply") << text("mounted") << "none" << true;
}

void TestApiClient::dataObjectUnwrapping() {
    QFETCH(FakeReply, reply);
    QFETCH(QString, result);
    QFETCH(bool, fails);
    m_backend->on("GET", "/claws/c1/mount", reply);
    m_backend->on("POST", "/cloud-storage/sync", reply);

    QCOMPARE(render(run(m_client->getClawMountStatus(QStringLiteral("c1")))), result);
    QCOMPARE(render(run(m_client->triggerCloudSync(QStringLiteral("c1"), QStringLiteral("s1")))), result);
    QCOMPARE(m_console->countStartingWith(QStringLiteral("Error getting claw mount status: ")), fails ? 1 : 0);
    QCOMPARE(m_console->countStartingWith(QStringLiteral("Error triggering cloud sync: ")), fails ? 1 : 0);
}

void TestApiClient::successCallsIgnoreTheBody_data() {
    QTest::addColumn<FakeReply>("reply");
    QTest::newRow("201 text") << FakeReply{201, "text/plain", "Created"};
    QTest::newRow("204 empty") << FakeReply{204, "application/json", ""};
    QTest::newRow("200 success false") << FakeReply::json(R"({"success":false})");
    QTest::newRow("200 list") << FakeReply::json("[1,2]");
}

void TestApiClient::successCallsIgnoreTheBody() {
    QFETCH(FakeReply, reply);
    m_backend->on("POST", "/claws/c1/stop", reply);
    m_backend->on("DELETE", "/cloud-storage/r1", reply);

    QCOMPARE(run(m_client->stopClaw(QStringLiteral("c1"))), true);
    QCOMPARE(run(m_client->deleteCloudStorageConfig(QStringLiteral("r1"))), true);
    QCOMPARE(m_console->lines(), QStringList());
}

void TestApiClient::deleteFallsBackToForceDeleteOnce_data() {
    QTest::addColumn<int>("forceStatus");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("prefixes");
    QTest::newRow("force delete succeeds")
        << 200 << true << QStringList{QStringLiteral("API Error: "), QStringLiteral("Error deleting claw: ")};
    QTest::newRow("force delete fails") << 500 << false
                                        << QStringList{QStringLiteral("API Error: "),
                                                       QStringLiteral("Error deleting claw: "),
                                                       QStringLiteral("API Error: "),
                                                       QStringLiteral("Error force deleting claw: ")};
}

void TestApiClient::deleteFallsBackToForceDeleteOnce() {
    QFETCH(int, forceStatus);
    QFETCH(bool, result);
    QFETCH(QStringList, prefixes);
    m_backend->on("DELETE", "/claws/c1", FakeReply::json(R"({"message":"busy"})", 500));
    m_backend->on("DELETE", "/claws/c1/force", FakeReply::json("{}", forceStatus));

    QCOMPARE(run(m_client->deleteClaw(QStringLiteral("c1"))), result);

    QCOMPARE(m_backend->requests().size(), 2);
    QCOMPARE(m_backend->requests().at(0).path, QStringLiteral("/claws/c1"));
    QCOMPARE(m_backend->requests().at(1).method, QByteArray("DELETE"));
    QCOMPARE(m_backend->requests().at(1).path, QStringLiteral("/claws/c1/force"));
    const QStringList lines = m_console->lines();
    QCOMPARE(lines.size(), prefixes.size());
    for (qsizetype i = 0; i < prefixes.size(); ++i)
        QVERIFY2(lines.at(i).startsWith(prefixes.at(i)), qPrintable(lines.at(i)));
}

void TestApiClient::deployBodyKeys_data() {
    QTest::addColumn<std::optional<StringMap>>("providerToken");
    QTest::addColumn<std::optional<QString>>("storageConfigId");
    QTest::addColumn<QByteArray>("tail");
    const QByteArray seven = R"({"name":"my claw","provider":"hetzner","planId":"cx23","location":"fsn1",)"
                             R"("priceMonthly":24.0,"appTypes":["openclaw","browser"],"deploymentMethod":"docker")";
    QTest::newRow("7 keys, no map") << std::optional<StringMap>() << std::optional<QString>() << seven + "}";
    QTest::newRow("7 keys, empty map") << std::optional<StringMap>(StringMap{}) << std::optional<QString>()
                                       << seven + "}";
    QTest::newRow("8 keys, storage only") << std::optional<StringMap>() << std::optional<QString>(QStringLiteral("s1"))
                                          << seven + R"(,"storageConfigId":"s1"})";
    QTest::newRow("9 keys")
        << std::optional<StringMap>(StringMap{{QStringLiteral("HETZNER_API_TOKEN"), QStringLiteral("t")},
                                              {QStringLiteral("A_FIRST"), QStringLiteral("u")}})
        << std::optional<QString>(QStringLiteral("s1"))
        << seven + R"(,"providerToken":{"HETZNER_API_TOKEN":"t","A_FIRST":"u"},"storageConfigId":"s1"})";
}

void TestApiClient::deployBodyKeys() {
    QFETCH(std::optional<StringMap>, providerToken);
    QFETCH(std::optional<QString>, storageConfigId);
    QFETCH(QByteArray, tail);
    m_backend->on("POST", "/claws", FakeReply::json(R"({"success":true,"data":{"id":"c9"}})"));
    DeployTestClawArgs args = sampleDeploy();
    args.providerToken = providerToken;
    args.storageConfigId = storageConfigId;

    const Json reply = run(m_client->deployTestClaw(args));

    QCOMPARE(JsonUtil::dump(reply), QStringLiteral(R"({"success":true,"data":{"id":"c9"}})"));
    QCOMPARE(m_backend->requests().size(), 1);
    QCOMPARE(m_backend->requests().first().body, tail);
}

void TestApiClient::deployPrintsItsThreeLines() {
    m_backend->on("POST", "/claws", FakeReply::json(R"({"success":true,"data":{"id":42}})"));

    run(m_client->deployTestClaw(sampleDeploy()));

    const QStringList expected{
        QStringLiteral("🚀 deployTestClaw: POST ") + m_backend->baseUrl() + QStringLiteral("/claws"),
        QStringLiteral("🚀 Request data: ") + QString::fromUtf8(m_backend->requests().first().body),
        QStringLiteral(R"(🚀 Response: {"success":true,"data":{"id":42}})")};
    QCOMPARE(m_console->lines(), expected);
}

void TestApiClient::deployRethrowsWithStatusAndBody_data() {
    QTest::addColumn<FakeReply>("reply");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("responsePrinted");
    QTest::newRow("401 json") << FakeReply::json(R"({"message":"Token expired"})", 401) << 401
                              << R"({"message":"Token expired"})" << false;
    QTest::newRow("400 text") << text("No API token configured for hetzner", 400) << 400
                              << R"("No API token configured for hetzner")" << false;
    QTest::newRow("500 broken json") << FakeReply::json(R"({"message":)", 500) << 500 << R"("{\"message\":")" << false;
    QTest::newRow("200 text") << text("ok") << 200 << R"("ok")" << true;
}

void TestApiClient::deployRethrowsWithStatusAndBody() {
    QFETCH(FakeReply, reply);
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(bool, responsePrinted);
    m_backend->on("POST", "/claws", reply);

    std::optional<ApiError> thrown;
    try {
        run(m_client->deployTestClaw(sampleDeploy()));
    } catch (const ApiError& e) {
        thrown = e;
    }

    QVERIFY(thrown);
    QCOMPARE(thrown->statusCode(), std::optional<int>(status));
    QVERIFY(thrown->body());
    QCOMPARE(JsonUtil::dump(*thrown->body()), body);
    QCOMPARE(m_console->countStartingWith(QStringLiteral("🚀 Response: ")), responsePrinted ? 1 : 0);
    QCOMPARE(m_console->countStartingWith(QStringLiteral("API Error: ")), responsePrinted ? 0 : 1);
    QCOMPARE(m_console->lines().last(), QStringLiteral("Error deploying test claw: ") + thrown->message());
}

void TestApiClient::overlappingCallsEachGetTheirReply() {
    m_backend->on("GET", "/claws", FakeReply{200, "application/json", R"({"data":[{"id":"slow"}]})", 300});
    m_backend->on("GET", "/provider-configs", FakeReply::json(R"({"data":[{"provider":"fast"}]})"));

    auto claws = std::make_shared<Outcome<std::vector<Json>>>();
    auto configs = std::make_shared<Outcome<std::optional<std::vector<Json>>>>();
    collect(m_client->getClaws(), claws);
    collect(m_client->getProviderConfigs(), configs);
    QTRY_VERIFY(configs->done);
    QVERIFY(!claws->done);
    QTRY_VERIFY(claws->done);

    QCOMPARE(render(*claws->value), QStringLiteral(R"([{"id":"slow"}])"));
    QCOMPARE(render(*configs->value), QStringLiteral(R"([{"provider":"fast"}])"));
}

QTEST_GUILESS_MAIN(TestApiClient)
#include "tst_api_client.moc"
