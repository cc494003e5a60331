/*
 * Exercises GcpAuthService's project listing: its scope list, reading one project record from
 * JSON, and _fetchProjects against a local fake backend for good and bad replies. It also checks
 * that signInAndGetProjects fails without a sign-in object and sends nothing. failureOf turns a
 * coroutine's outcome into text, so every failure can be compared as a data-row string.
 */
#include <QTest>

#include <qcoro/qcorotask.h>

#include "services/gcp_auth_service.h"
#include "support/cloud_stand_ins.h"
#include "support/fake_backend.h"

using namespace CloudStandIns;

namespace {

// The token is distinctive so the failure text can be checked not to contain it.
const QString kAccess = QStringLiteral("ya29.gcp-access-token");

// GcpAuthError is caught first and prefixed with "Exception: ", the same form the configuration
// screen's messages show. Any other std::exception, such as the HTTP client's status error, is
// returned bare, and an empty string means the task succeeded.
QCoro::Task<QString> failureOf(QCoro::Task<QList<GcpProject>> task) {
    try {
        co_await task;
    } catch (const GcpAuthError& e) {
        co_return QStringLiteral("Exception: ") + QString::fromUtf8(e.what());
    } catch (const std::exception& e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return QString();
}

} // namespace

class TestGcpAuthService final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row starts with a fresh server, so request counts start at zero.
    void init() {
        m_server = std::make_unique<FakeBackend>();
        QVERIFY(m_server->listen());
    }
    void cleanup() { m_server.reset(); }

    void scopesAreEmailAndCloudPlatformReadOnly();
    void projectFromJson_data();
    void projectFromJson();
    void fetchProjects_data();
    void fetchProjects();
    void fetchProjectsFailures_data();
    void fetchProjectsFailures();
    void withoutGoogleSignInItFails();

private:
    std::unique_ptr<FakeBackend> m_server;
};

// The list must have exactly two scopes, email first and the Cloud Platform read-only scope last.
void TestGcpAuthService::scopesAreEmailAndCloudPlatformReadOnly() {
    const QStringList scopes = GcpAuthService::scopes();
    QCOMPARE(scopes.size(), 2);
    QCOMPARE(scopes.first(), QStringLiteral("email"));
    QVERIFY(scopes.last().endsWith(QStringLiteral("/auth/cloud-platform.read-only")));
}

// Missing or non-string fields come back as empty strings, and a non-object input gives an empty
// project instead of throwing.
void TestGcpAuthService::projectFromJson_data() {
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("projectId");
    QTest::addColumn<QString>("name");
    QTest::newRow("both") << QByteArray(R"({"projectId":"p-1","name":"One","projectNumber":"12"})") << "p-1"
                          << "One";
    QTest::newRow("no name") << QByteArray(R"({"projectId":"p-2"})") << "p-2"
                             << "";
    QTest::newRow("no id") << QByteArray(R"({"name":"N"})") << ""
                           << "N";
    QTest::newRow("not text") << QByteArray(R"({"projectId":5,"name":null})") << ""
                              << "";
    QTest::newRow("not an object") << QByteArray(R"("p")") << ""
                                   << "";
}

void TestGcpAuthService::projectFromJson() {
    QFETCH(QByteArray, json);
    QFETCH(QString, projectId);
    QFETCH(QString, name);
    // The parse result is dereferenced unchecked; every row here is valid JSON.
    const GcpProject project = GcpProject::fromJson(*JsonUtil::parse(json));
    QCOMPARE(project.projectId, projectId);
    QCOMPARE(project.name, name);
}

// A reply without a "projects" member reads as an empty list, and projects keep the server's
// order.
void TestGcpAuthService::fetchProjects_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QList<QStringList>>("expected");
    QTest::newRow("none") << projects({}) << QList<QStringList>{};
    QTest::newRow("no projects member") << QByteArray("{}") << QList<QStringList>{};
    QTest::newRow("one") << projects({{"p-1", "First"}}) << QList<QStringList>{{"p-1", "First"}};
    QTest::newRow("several in order") << projects({{"z", "Zed"}, {"a", "Ay"}, {"m", "Em"}})
                                      << QList<QStringList>{{"z", "Zed"}, {"a", "Ay"}, {"m", "Em"}};
}

void TestGcpAuthService::fetchProjects() {
    QFETCH(QByteArray, body);
    QFETCH(QList<QStringList>, expected);
    m_server->on("GET", projectsPath, FakeReply::json(body));
    // waitFor runs an event loop until the coroutine finishes, so the fake server can answer
    // inside this call.
    const QList<GcpProject> result = QCoro::waitFor(GcpAuthService::_fetchProjects(kAccess, gcpOptions(*m_server)));
    QList<QStringList> got;
    for (const GcpProject& p : result)
        got << QStringList{p.projectId, p.name};
    QCOMPARE(got, expected);

    const QList<RecordedRequest> gets = m_server->requestsTo("GET", projectsPath);
    // Exactly one request is sent. Its only query parameter is the ACTIVE lifecycle filter, and it
    // carries the token as a bearer header.
    QCOMPARE(gets.size(), 1);
    QCOMPARE(gets.first().query.queryItemValue(QStringLiteral("filter"), QUrl::FullyDecoded),
             QStringLiteral("lifecycleState:ACTIVE"));
    QCOMPARE(gets.first().query.queryItems().size(), 1);
    QCOMPARE(gets.first().header("authorization"), "Bearer " + kAccess.toUtf8());
}

// A 500 yields the client's own error without the body; a 201 is treated as a failure with the
// body appended. Non-JSON and non-object replies share one message whatever their content type.
void TestGcpAuthService::fetchProjectsFailures_data() {
    QTest::addColumn<FakeReply>("reply");
    QTest::addColumn<QString>("message");
    QTest::newRow("500 with a body: the client's own error")
        << FakeReply::json(R"({"error":{"message":"backend"}})", 500)
        << QStringLiteral("Request failed with status 500 (GET /v1/projects)");
    QTest::newRow("201: the body after the message")
        << FakeReply::json(R"({"projects":[]})", 201)
        << QStringLiteral("Exception: Failed to fetch projects: {\"projects\":[]}");
    QTest::newRow("not JSON") << FakeReply{200, "text/html", "<p>"}
                              << QStringLiteral("Exception: The project reply is not a JSON object");
    QTest::newRow("not an object") << FakeReply::json("null")
                                   << QStringLiteral("Exception: The project reply is not a JSON object");
    QTest::newRow("projects not a list") << FakeReply::json(R"({"projects":{}})")
                                         << QStringLiteral("Exception: The project reply's \"projects\" is not a list");
}

void TestGcpAuthService::fetchProjectsFailures() {
    QFETCH(FakeReply, reply);
    QFETCH(QString, message);
    m_server->on("GET", projectsPath, reply);
    const QString failure = QCoro::waitFor(failureOf(GcpAuthService::_fetchProjects(kAccess, gcpOptions(*m_server))));
    QCOMPARE(failure, message);
    // No failure message may echo the access token.
    QVERIFY(!failure.contains(kAccess));
}

// With a null sign-in object the call throws a GcpAuthError and never reaches the server.
void TestGcpAuthService::withoutGoogleSignInItFails() {
    const QString failure =
        QCoro::waitFor(failureOf(GcpAuthService::signInAndGetProjects(nullptr, gcpOptions(*m_server))));
    QVERIFY(failure.startsWith(QStringLiteral("Exception: ")));
    QVERIFY(m_server->requests().isEmpty());
}

// No widgets are needed here, so a GUI-less application object is enough.
QTEST_GUILESS_MAIN(TestGcpAuthService)
#include "tst_gcp_auth_service.moc"
