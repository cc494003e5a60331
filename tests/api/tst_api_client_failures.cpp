/*
 * Exercises how ApiClient behaves when the backend fails or misbehaves: bad or cut-short bodies,
 * refused, hung-up, stalled and silent connections, redirects, destroying the client mid-call, ids
 * that must be encoded into one path segment, and secrets that must never reach the console.
 * Helpers in the anonymous namespace provide the raw-socket servers a FakeBackend cannot imitate
 * and the ManualTicker plumbing that drives time-outs. Time never passes by itself: a time-out
 * runs out only when a test fires the matching ticker, either directly, when the backend receives
 * a request, or at the moment the reply reports an error. Each test gets a fresh listening
 * FakeBackend and ConsoleCapture from init(), and the console lines are then checked against the
 * client's expected error pairs.
 */
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "api_test_support.h"
#include "services/api_client.h"
#include "support/console_capture.h"
#include "support/fake_backend.h"
#include "support/manual_ticker.h"

using namespace ApiTest;
using namespace std::chrono_literals;

// Registered so the data-driven tests can carry FakeReply and durations as QTest columns and read
// them back with QFETCH.
Q_DECLARE_METATYPE(FakeReply)
Q_DECLARE_METATYPE(std::chrono::milliseconds)

namespace {

// A loopback port whose accept queue is full: a new connection never completes.
class StalledListener final {
public:
    // The filler must connect before the client under test does; otherwise the client's connection
    // would take the slot the filler is meant to occupy. Returns false if listening fails or the
    // filler is not connected within 10 s, and callers turn that into a QVERIFY failure.
    bool start() {
        // With no backlog and accepting paused, the one filler connection is what keeps the queue
        // full.
        m_server.setListenBacklogSize(0);
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            return false;
        m_server.pauseAccepting();
        QSignalSpy connected(&m_filler, &QTcpSocket::connected);
        m_filler.connectToHost(QHostAddress::LocalHost, m_server.serverPort());
        // Spins the event loop for up to 10000 ms until the filler's handshake completes.
        return connected.wait(10000);
    }
    // The port is the one chosen by listen() on port 0, so the URL is only meaningful after
    // start() returned true.
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
    // Held for the listener's whole lifetime, so the stall lasts until the listener is destroyed.
    QTcpSocket m_filler;
};

// Reads each request and hangs up without a word.
class HangUpServer final {
public:
    // The handler is connected before listen() so that no early connection is missed.
    bool start() {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            // One newConnection signal can stand for several pending sockets, so the loop drains
            // all of them.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    // The request bytes are consumed before the close, so the client has sent its
                    // request and then sees the connection drop with no status line.
                    socket->readAll();
                    socket->disconnectFromHost();
                });
                // Using the socket as the context object ties the lambdas' lifetime to the socket,
                // which is freed once the peer side is gone.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        return m_server.listen(QHostAddress::LocalHost, 0);
    }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

private:
    QTcpServer m_server;
};

// The live, started tickers that time a phase of the given length.
QList<ManualTicker*> running(const ManualTickers& tickers, std::chrono::milliseconds interval) {
    // Filters on both activity and length because each request has a connect ticker and a receive
    // ticker. The tests give the two phases different lengths, so the length names the phase. For
    // example, after getClaws starts against the stalled listener with 300ms/30s, running(tickers,
    // 300ms) finds only the connect ticker.
    QList<ManualTicker*> found;
    for (ManualTicker* ticker : tickers.alive()) {
        if (ticker->isActive() && ticker->interval() == interval)
            found.append(ticker);
    }
    return found;
}

// The phase of that length runs out on every request in flight.
void expire(const ManualTickers& tickers, std::chrono::milliseconds interval) {
    // The list is built before anything fires, so tickers that firing stops or destroys do not
    // change what is iterated.
    for (ManualTicker* ticker : running(tickers, interval))
        ticker->fire();
}

// Options whose time-outs run on tickers.
ApiClient::Options timedBy(ManualTickers& tickers, const QString& baseUrl, std::chrono::milliseconds connect,
                           std::chrono::milliseconds receive) {
    // The positional order is base URL, connect time-out, receive time-out. With the ticker
    // factory swapped in, neither time-out can run out unless the test fires it.
    ApiClient::Options options{baseUrl, connect, receive};
    options.tickers = tickers.factory();
    return options;
}

// The silence of a request runs out once the backend holds it: that server says nothing more.
void expireOnEachRequest(FakeBackend& backend, const ApiClient& client, const ManualTickers& tickers,
                         std::chrono::milliseconds receive) {
    // The queued connection defers the expiry to a later event-loop turn instead of firing inside
    // the backend's signal emission. Using the client as the context drops the connection when the
    // client is destroyed. The tickers must outlive the client, which holds as long as they are
    // declared before it.
    QObject::connect(
        &backend, &FakeBackend::requestReceived, &client, [&tickers, receive] { expire(tickers, receive); },
        Qt::QueuedConnection);
}

// Tickers of the given length that run out just as the reply they time fails, before it has finished.
TickerFactory expiringAsTheReplyFails(ManualTickers& tickers, std::chrono::milliseconds interval,
                                      std::shared_ptr<int> fired) {
    // Wraps the ordinary factory: a ticker whose parent is a QNetworkReply is hooked to that
    // reply's errorOccurred, and a ticker with any other parent is returned unhooked.
    return [make = tickers.factory(), interval, fired](QObject* parent) -> Ticker* {
        // The cast relies on the wrapped factory producing ManualTicker objects.
        auto* ticker = static_cast<ManualTicker*>(make(parent));
        if (auto* reply = qobject_cast<QNetworkReply*>(parent)) {
            QObject::connect(reply, &QNetworkReply::errorOccurred, ticker, [ticker, interval, fired] {
                // Only a ticker that is still running and has the row's length fires. For example,
                // a refused connection with 300 ms selects the connect ticker. If that phase had
                // already stopped, nothing fires and the shared count stays 0, which the test's
                // check on the count rejects.
                if (ticker->isActive() && ticker->interval() == interval) {
                    // The shared counter lets the test prove that the expiry really happened
                    // inside the error signal.
                    ++*fired;
                    ticker->fire();
                }
            });
        }
        return ticker;
    };
}

QString closedPortUrl() {
    // Binding and then closing frees a port on which nothing listens, so a connection to it is
    // refused. If binding fails, an empty QString becomes the base URL.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return {};
    const quint16 port = server.serverPort();
    server.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

// "API Error: " and the call's own line, once per failed request, the call's line carrying the same text.
bool failedWithLines(const ApiOperation& op, const QStringList& allLines, const QString& fragment, QString& why) {
    // Trace lines starting with the marker character are dropped; the remaining lines must come in
    // pairs, one pair per entry in failurePrefixes.
    QStringList lines;
    for (const QString& line : allLines) {
        if (!line.startsWith(QStringLiteral("🚀")))
            lines.append(line);
    }
    // For example, an operation with two prefixes must leave exactly four lines. On a mismatch,
    // why receives every kept line joined by '|' for the failure message.
    if (lines.size() != 2 * op.failurePrefixes.size()) {
        why = QStringLiteral("lines: ") + lines.join(u'|');
        return false;
    }
    for (qsizetype i = 0; i < op.failurePrefixes.size(); ++i) {
        const QString apiError = lines.at(2 * i);
        // The call's own line is its prefix followed by whatever follows "API Error: ". For
        // example, "API Error: boom" with the prefix "Error fetching claws: " expects "Error
        // fetching claws: boom". qstrlen counts the bytes of this ASCII literal, which equals its
        // character count.
        const QString expectedOwn = op.failurePrefixes.at(i) + apiError.mid(int(qstrlen("API Error: ")));
        // An empty fragment is contained in every string, so the rows for truncated bodies accept
        // any error text.
        if (!apiError.startsWith(QStringLiteral("API Error: ")) || !apiError.contains(fragment) ||
            lines.at(2 * i + 1) != expectedOwn) {
            why = QStringLiteral("lines: ") + lines.join(u'|');
            return false;
        }
    }
    return true;
}

// Each item carries about 800 characters of filler, so 5000 items give a body above 4,000,000
// bytes. The numbered id and gatewayToken let tests identify the last item.
QByteArray hugeClawsReply(int count) {
    Json items = Json::array();
    for (int i = 0; i < count; ++i)
        items.push_back(Json{{"id", "claw-" + std::to_string(i)},
                             {"name", std::string(200, 'n')},
                             {"gatewayToken", "gw-" + std::to_string(i)},
                             {"provisionLogs", Json::array({Json{{"message", std::string(600, 'm')}}})}});
    Json reply = Json::object();
    reply["data"] = items;
    return QByteArray::fromStdString(reply.dump());
}

// Every secret in the fixtures starts with this marker, so any occurrence of it on the console is
// a leak.
const QString kMarker = QStringLiteral("SECRET-");

} // namespace

// Each slot ending in _data supplies the rows for the slot of the same name.
class TestApiClientFailures final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void badReplies_data();
    void badReplies();
    void noAnswer_data();
    void noAnswer();
    void aTimeOutAsTheReplyFailsKeepsItsFailure_data();
    void aTimeOutAsTheReplyFailsKeepsItsFailure();
    void connectTimeoutEndsAStalledConnection();
    void slowAnswerWithinTheReceiveTimeoutSucceeds();
    void deployWithoutAnAnswerThrowsWithoutStatus_data();
    void deployWithoutAnAnswerThrowsWithoutStatus();
    void hugeReplyIsRead();
    void redirectsStayOnTheBackendsOrigin();
    void destroyingTheClientEndsItsCalls();

    void idsStayInsideTheirSegment_data();
    void idsStayInsideTheirSegment();
    void idsThatWouldLeaveTheirSegmentAreRefused_data();
    void idsThatWouldLeaveTheirSegmentAreRefused();

    void secretsStayOffTheConsole_data();
    void secretsStayOffTheConsole();
    void failedDeployKeepsSecretsInTheErrorOnly();

private:
    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<ConsoleCapture> m_console;
};

// QtTest runs init() before every test function and every data row, so each row starts from a new
// backend and a new console capture.
void TestApiClientFailures::init() {
    // The client never reports a second error on a reply that already failed.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("must only be called once")));
    m_backend = std::make_unique<FakeBackend>();
    // The backend must be listening before its base URL is given to a client.
    QVERIFY(m_backend->listen());
    m_console = std::make_unique<ConsoleCapture>();
}

void TestApiClientFailures::cleanup() {
    // Tear-down runs in the reverse order of creation.
    m_console.reset();
    m_backend.reset();
}

void TestApiClientFailures::badReplies_data() {
    QTest::addColumn<ApiOperation>("op");
    QTest::addColumn<FakeReply>("reply");
    QTest::addColumn<QString>("fragment");
    // The body is valid JSON, but the server closes the connection partway through it, so the
    // client receives an incomplete reply.
    FakeReply truncated = FakeReply::json(R"({"data":[{"id":"a"},{"id":"b"}],"success":true})");
    truncated.closeMidBody = true;
    FakeReply hugeTruncated = FakeReply::json(hugeClawsReply(5000));
    hugeTruncated.closeMidBody = true;
    // 200000 balanced brackets form well-formed but extremely deep nesting, and the client is
    // expected to reject it as not valid JSON.
    const FakeReply deep = FakeReply::json(QByteArray(200000, '[') + QByteArray(200000, ']'));
    // Every operation is paired with every bad reply.
    for (const ApiOperation& op : apiOperations()) {
        QTest::addRow("%s malformed json", op.name)
            << op << FakeReply::json(R"({"data":[{"id":"a"},)") << QStringLiteral("not valid JSON");
        QTest::addRow("%s truncated", op.name) << op << truncated << QString();
        QTest::addRow("%s huge truncated", op.name) << op << hugeTruncated << QString();
        QTest::addRow("%s deeply nested", op.name) << op << deep << QStringLiteral("not valid JSON");
    }
}

void TestApiClientFailures::badReplies() {
    QFETCH(ApiOperation, op);
    QFETCH(FakeReply, reply);
    QFETCH(QString, fragment);
    ApiClient client(ApiClient::Options{m_backend->baseUrl()});
    m_backend->on(op.method, op.path, reply);
    // Also registered because deleting a claw falls back to a forced delete, which must meet the
    // same bad reply.
    m_backend->on("DELETE", "/claws/c1/force", reply);

    // failureValue is the rendered result an operation yields when its call fails.
    QCOMPARE(op.call(client), op.failureValue);

    QString why;
    // Capped at 2000 characters because the huge body can make the joined lines enormous.
    QVERIFY2(failedWithLines(op, m_console->lines(), fragment, why), qPrintable(why.left(2000)));
}

void TestApiClientFailures::noAnswer_data() {
    QTest::addColumn<ApiOperation>("op");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("fragment");
    for (const ApiOperation& op : apiOperations()) {
        QTest::addRow("%s refused", op.name) << op << "refused" << QStringLiteral("refused");
        QTest::addRow("%s hang-up", op.name) << op << "hang-up" << QStringLiteral("closed");
        QTest::addRow("%s receive timeout", op.name) << op << "silent" << QStringLiteral("No reply data for 200 ms");
    }
}

void TestApiClientFailures::noAnswer() {
    QFETCH(ApiOperation, op);
    QFETCH(QString, server);
    QFETCH(QString, fragment);
    HangUpServer hangUp;
    QVERIFY(hangUp.start());
    // The silent row keeps the FakeBackend, whose held reply is never sent.
    QString baseUrl = m_backend->baseUrl();
    if (server == u"refused")
        baseUrl = closedPortUrl();
    else if (server == u"hang-up")
        baseUrl = hangUp.baseUrl();
    // A held reply reaches the backend but is answered only through releaseHeld(), which this test
    // never calls.
    FakeReply never{200, "application/json", "{}"};
    never.held = true;
    m_backend->on(op.method, op.path, never);
    m_backend->on("DELETE", "/claws/c1/force", never);
    // Time runs only where the test says: a refusal or a hang-up can only end the call by itself, and
    // the silent server's silence runs out once it holds the request.
    ManualTickers tickers;
    // The 5 s connect ticker is never fired; the 200 ms receive ticker is the one whose length
    // appears in the expected "No reply data for 200 ms".
    ApiClient client(timedBy(tickers, baseUrl, 5s, 200ms));
    expireOnEachRequest(*m_backend, client, tickers, 200ms);

    QCOMPARE(op.call(client), op.failureValue);

    QString why;
    QVERIFY2(failedWithLines(op, m_console->lines(), fragment, why), qPrintable(why));
}

void TestApiClientFailures::aTimeOutAsTheReplyFailsKeepsItsFailure_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<std::chrono::milliseconds>("expiring");
    QTest::addColumn<QString>("fragment");
    QTest::newRow("refused, connect time-out") << "refused" << std::chrono::milliseconds(300) << "refused";
    QTest::newRow("refused, receive time-out") << "refused" << std::chrono::milliseconds(400) << "refused";
    QTest::newRow("hang-up, receive time-out") << "hang-up" << std::chrono::milliseconds(400) << "closed";
}

void TestApiClientFailures::aTimeOutAsTheReplyFailsKeepsItsFailure() {
    QFETCH(QString, server);
    QFETCH(std::chrono::milliseconds, expiring);
    QFETCH(QString, fragment);
    HangUpServer hangUp;
    QVERIFY(hangUp.start());
    ManualTickers tickers;
    auto fired = std::make_shared<int>(0);
    // Every row that is not refused uses the hang-up server.
    ApiClient::Options options{server == u"refused" ? closedPortUrl() : hangUp.baseUrl(), 300ms, 400ms};
    options.tickers = expiringAsTheReplyFails(tickers, expiring, fired);
    ApiClient client(options);

    // A failed getClaws resolves to an empty list, which renders as "[]".
    QCOMPARE(render(run(client.getClaws())), QStringLiteral("[]"));

    // One expiry really happened during the error, yet the console still reports the network
    // failure named by the row rather than a time-out.
    QCOMPARE(*fired, 1);
    // Exactly the pair of lines: the API error and the call's own error.
    QCOMPARE(m_console->lines().size(), 2);
    QVERIFY2(m_console->lines().at(0).startsWith(QStringLiteral("API Error: ")) &&
                 m_console->lines().at(0).contains(fragment),
             qPrintable(m_console->text()));
}

void TestApiClientFailures::connectTimeoutEndsAStalledConnection() {
    StalledListener stalled;
    QVERIFY(stalled.start());
    ManualTickers tickers;
    // The 30 s receive time-out is never fired, so only the connect ticker can end the call.
    ApiClient client(timedBy(tickers, stalled.baseUrl(), 300ms, 30s));
    auto claws = std::make_shared<Outcome<std::vector<Json>>>();
    collect(client.getClaws(), claws);
    // Waits, with QTRY's default timeout, until the client has armed its connect ticker.
    QTRY_COMPARE(running(tickers, 300ms).size(), 1);
    // The stalled connection does not end by itself while the ticker is unfired.
    QVERIFY(!claws->done);

    expire(tickers, 300ms);

    QTRY_VERIFY(claws->done);
    QCOMPARE(render(*claws->value), QStringLiteral("[]"));
    QCOMPARE(m_console->lines().size(), 2);
    // The message carries the configured length of 300 ms.
    QVERIFY2(m_console->lines().at(0).startsWith(QStringLiteral("API Error: Connection timed out after 300 ms")),
             qPrintable(m_console->text()));
    QVERIFY(m_console->lines().at(1).startsWith(QStringLiteral("Error fetching claws: ")));
}

void TestApiClientFailures::slowAnswerWithinTheReceiveTimeoutSucceeds() {
    // The connect time-out ends once the request is out; the server may then take longer than it.
    FakeReply later = FakeReply::json(R"({"data":[{"id":"a"}]})");
    later.held = true;
    m_backend->on("GET", "/claws", later);
    ManualTickers tickers;
    ApiClient client(timedBy(tickers, m_backend->baseUrl(), 200ms, 5s));
    auto claws = std::make_shared<Outcome<std::vector<Json>>>();
    collect(client.getClaws(), claws);
    QTRY_COMPARE(m_backend->requests().size(), 1);
    // Once the request has arrived, the connect ticker must already have stopped, and the 5 s
    // receive ticker is the one running.
    QTRY_COMPARE(running(tickers, 200ms).size(), 0);
    QCOMPARE(running(tickers, 5s).size(), 1);

    // Exactly one held reply is released.
    QCOMPARE(m_backend->releaseHeld(), 1);

    QTRY_VERIFY(claws->done);
    QCOMPARE(render(*claws->value), QStringLiteral(R"([{"id":"a"}])"));
    QCOMPARE(m_console->countStartingWith(QStringLiteral("API Error: ")), 0);
}

void TestApiClientFailures::deployWithoutAnAnswerThrowsWithoutStatus_data() {
    QTest::addColumn<QString>("server");
    QTest::newRow("refused") << "refused";
    QTest::newRow("hang-up") << "hang-up";
    QTest::newRow("stalled connect") << "stalled";
    QTest::newRow("receive timeout") << "silent";
    QTest::newRow("closed mid-body") << "truncated";
}

void TestApiClientFailures::deployWithoutAnAnswerThrowsWithoutStatus() {
    QFETCH(QString, server);
    HangUpServer hangUp;
    QVERIFY(hangUp.start());
    StalledListener stalled;
    QVERIFY(stalled.start());
    FakeReply reply{200, "application/json", R"({"success":true,"data":{"id":"c1"}})"};
    // The body-related flags matter only for rows that reach the FakeBackend; the other rows point
    // the base URL elsewhere.
    reply.closeMidBody = server == u"truncated";
    reply.held = server == u"silent";
    m_backend->on("POST", "/claws", reply);
    QString baseUrl = m_backend->baseUrl();
    if (server == u"refused")
        baseUrl = closedPortUrl();
    else if (server == u"hang-up")
        baseUrl = hangUp.baseUrl();
    else if (server == u"stalled")
        baseUrl = stalled.baseUrl();
    ManualTickers tickers;
    ApiClient client(timedBy(tickers, baseUrl, 300ms, 400ms));
    // Only the silent server's silence runs out: a body cut short must end the call by itself, as a
    // time-out fired beside the close would race it.
    if (server == u"silent")
        expireOnEachRequest(*m_backend, client, tickers, 400ms);

    auto deployed = std::make_shared<Outcome<Json>>();
    collect(client.deployTestClaw(sampleDeploy()), deployed);
    // Only the stalled row needs a manual connect expiry: refused, hang-up and truncated rows end
    // by themselves, and the silent row expires on receipt.
    if (server == u"stalled") {
        QTRY_COMPARE(running(tickers, 300ms).size(), 1);
        expire(tickers, 300ms);
    }
    QTRY_VERIFY(deployed->done);

    // Any exception other than ApiError propagates out of the test function. If there was no
    // error, thrown stays empty and the QVERIFY below fails.
    std::optional<ApiError> thrown;
    try {
        if (deployed->error)
            std::rethrow_exception(deployed->error);
    } catch (const ApiError& e) {
        thrown = e;
    }
    QVERIFY(thrown);
    // No HTTP status is expected, because no response arrived.
    QCOMPARE(thrown->statusCode(), std::optional<int>());
    // The client's last console line is its prefix followed by the exception's message.
    QCOMPARE(m_console->lines().last(), QStringLiteral("Error deploying test claw: ") + thrown->message());
    QCOMPARE(m_console->countStartingWith(QStringLiteral("🚀 Response: ")), 0);
}

void TestApiClientFailures::hugeReplyIsRead() {
    const QByteArray body = hugeClawsReply(5000);
    // Guards that the body really exceeds 4,000,000 bytes.
    QVERIFY(body.size() > 4'000'000);
    m_backend->on("GET", "/claws", FakeReply::json(body));
    ApiClient client(ApiClient::Options{m_backend->baseUrl()});

    const std::vector<Json> claws = run(client.getClaws());

    QCOMPARE(claws.size(), size_t(5000));
    QCOMPARE(JsonUtil::qstr(claws.back().at("id").get<std::string>()), QStringLiteral("claw-4999"));
    QCOMPARE(JsonUtil::qstr(claws.back().at("gatewayToken").get<std::string>()), QStringLiteral("gw-4999"));
    // A single console line, and the last item's gateway token does not appear in it.
    QCOMPARE(m_console->lines().size(), 1);
    QVERIFY(!m_console->contains(QStringLiteral("gw-4999")));
}

void TestApiClientFailures::redirectsStayOnTheBackendsOrigin() {
    FakeBackend elsewhere;
    QVERIFY(elsewhere.listen());
    elsewhere.on("GET", "/claws", FakeReply::json(R"({"data":[{"id":"elsewhere"}]})"));
    FakeReply toElsewhere{302, "application/json", "{}"};
    // An absolute Location on another port is a different origin.
    toElsewhere.headers = {{"Location", elsewhere.baseUrl().toUtf8() + "/claws"}};
    FakeReply toV2{302, "application/json", "{}"};
    // A relative Location resolves against the backend itself, so this redirect stays on the same
    // origin.
    toV2.headers = {{"Location", "/v2/claws"}};
    m_backend->on("GET", "/claws", toElsewhere);
    m_backend->on("GET", "/provider-configs", toV2);
    m_backend->on("GET", "/v2/claws", FakeReply::json(R"({"data":[{"provider":"here"}]})"));
    ApiClient client(ApiClient::Options{m_backend->baseUrl()});
    client.authToken = QStringLiteral("tok");

    // The bearer token never follows a redirect to another origin.
    QCOMPARE(render(run(client.getClaws())), QStringLiteral("[]"));
    QCOMPARE(elsewhere.requests().size(), 0);
    QCOMPARE(m_console->countStartingWith(QStringLiteral("Error fetching claws: ")), 1);

    QCOMPARE(render(run(client.getProviderConfigs())), QStringLiteral(R"([{"provider":"here"}])"));
    QCOMPARE(m_backend->requestsTo("GET", "/v2/claws").size(), 1);
    // The redirect on the same origin is followed and still carries the bearer token.
    QCOMPARE(m_backend->requestsTo("GET", "/v2/claws").first().header("Authorization"), QByteArray("Bearer tok"));
}

void TestApiClientFailures::destroyingTheClientEndsItsCalls() {
    FakeReply late = FakeReply::json(R"({"data":[]})");
    late.held = true;
    m_backend->on("GET", "/claws", late);
    m_backend->on("DELETE", "/claws/c1", late);
    // Held in a unique_ptr so the test can destroy the client while both calls are still waiting.
    auto client = std::make_unique<ApiClient>(ApiClient::Options{m_backend->baseUrl()});
    auto claws = std::make_shared<Outcome<std::vector<Json>>>();
    auto deleted = std::make_shared<Outcome<bool>>();
    collect(client->getClaws(), claws);
    collect(client->deleteClaw(QStringLiteral("c1")), deleted);
    // Both requests have reached the backend and are held there.
    QTRY_COMPARE(m_backend->requests().size(), 2);

    client.reset();

    // Both calls end with the client; the delete's fall-back fails at once instead of waiting on a
    // request the closed client could never finish.
    QVERIFY(claws->done);
    QVERIFY(deleted->done);
    QCOMPARE(render(*claws->value), QStringLiteral("[]"));
    QCOMPARE(*deleted->value, false);
    QCOMPARE(m_console->countStartingWith(QStringLiteral("Error fetching claws: ")), 1);
    QCOMPARE(m_console->countStartingWith(QStringLiteral("Error force deleting claw: ")), 1);
}

void TestApiClientFailures::idsStayInsideTheirSegment_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QByteArray>("rawPath");
    // Each row pairs an id with the raw path it must produce as one percent-encoded segment. For
    // example, "a/b?c=1#d" encodes '/', '?', '=' and '#' as %2F, %3F, %3D and %23. In "../admin"
    // the slash is encoded, so ".." is no longer a segment of its own, and '%' and space become
    // %25 and %20.
    QTest::newRow("plain") << QStringLiteral("c-1_x") << QByteArray("/claws/c-1_x/stop");
    QTest::newRow("slash and query") << QStringLiteral("a/b?c=1#d") << QByteArray("/claws/a%2Fb%3Fc%3D1%23d/stop");
    QTest::newRow("dots and slash") << QStringLiteral("../admin") << QByteArray("/claws/..%2Fadmin/stop");
    QTest::newRow("percent and space") << QStringLiteral("50% off") << QByteArray("/claws/50%25%20off/stop");
}

void TestApiClientFailures::idsStayInsideTheirSegment() {
    QFETCH(QString, id);
    QFETCH(QByteArray, rawPath);

    ApiClient client(ApiClient::Options{m_backend->baseUrl()});

    run(client.stopClaw(id));

    QCOMPARE(m_backend->requests().size(), 1);
    QCOMPARE(m_backend->requests().first().rawPath, rawPath);
    // An empty raw query shows that "?c=1" stayed inside the segment.
    QCOMPARE(m_backend->requests().first().rawQuery, QByteArray());
}

void TestApiClientFailures::idsThatWouldLeaveTheirSegmentAreRefused_data() {
    QTest::addColumn<QString>("id");
    // These ids contain nothing to encode, and as a path segment they would be empty or a dot
    // segment, so the client must refuse them before sending anything.
    QTest::newRow("empty") << QString();
    QTest::newRow("dot") << QStringLiteral(".");
    QTest::newRow("dot dot") << QStringLiteral("..");
}

void TestApiClientFailures::idsThatWouldLeaveTheirSegmentAreRefused() {
    QFETCH(QString, id);
    ApiClient client(ApiClient::Options{m_backend->baseUrl()});

    QCOMPARE(run(client.deleteClaw(id)), false);
    QCOMPARE(run(client.deleteProviderConfig(id)), false);

    // No request is sent; instead there is one console error each for the delete, its forced
    // fall-back, and the provider-config delete.
    QCOMPARE(m_backend->requests().size(), 0);
    QCOMPARE(m_console->countStartingWith(QStringLiteral("Error deleting claw: ")), 1);
    QCOMPARE(m_console->countStartingWith(QStringLiteral("Error force deleting claw: ")), 1);
    QCOMPARE(m_console->countStartingWith(QStringLiteral("Error deleting provider config: ")), 1);
}

void TestApiClientFailures::secretsStayOffTheConsole_data() {
    QTest::addColumn<ApiOperation>("op");
    QTest::addColumn<FakeReply>("reply");
    QTest::addColumn<bool>("sentHoldsSecret");
    QTest::addColumn<bool>("resultHoldsSecret");

    // Secrets sit at the top level and nested inside servers[].auth, so any logging must hide
    // both.
    const QByteArray deployReply =
        R"({"success":true,"data":{"id":"c1","rootPassword":"SECRET-RP","gatewayToken":"SECRET-GW",)"
        R"("servers":[{"ip":"1.2.3.4","auth":{"rootPassword":"SECRET-RP2"}}]}})";
    // This test uses only the method, path and call of an operation; the other fields stay empty.
    const ApiOperation deploy{
        "", "POST", "/claws", "", "", {}, [](ApiClient& c) {
            DeployTestClawArgs args = sampleDeploy();
            args.providerToken = StringMap{{QStringLiteral("HETZNER_API_TOKEN"), QStringLiteral("SECRET-PT")}};
            return renderDeploy(c, args);
        }};
    // The last two columns say whether the request body and the returned string should contain the
    // marker. A successful deploy hands its secrets to the caller, while a failed one does not.
    QTest::newRow("deploy succeeds") << deploy << FakeReply::json(deployReply) << true << true;
    QTest::newRow("deploy fails") << deploy << FakeReply::json(deployReply, 500) << true << false;

    const ApiOperation claws{"", "GET", "/claws", "", "", {}, [](ApiClient& c) { return render(run(c.getClaws())); }};
    // A GET sends no secret, but its result carries the tokens.
    QTest::newRow("getClaws") << claws
                              << FakeReply::json(R"({"data":[{"id":"a","gatewayToken":"SECRET-GW",)"
                                                 R"("metadata":{"providerToken":{"K":"SECRET-PT"}}}]})")
                              << false << true;

    const ApiOperation upsert{
        "", "PUT", "/provider-configs", "", "", {}, [](ApiClient& c) {
            const StringMap tokens{{QStringLiteral("HETZNER_API_TOKEN"), QStringLiteral("SECRET-PT")}};
            return render(run(c.upsertProviderConfig(QStringLiteral("hetzner"), tokens)));
        }};
    QTest::newRow("provider config fails")
        << upsert << FakeReply::json(R"({"echo":"SECRET-PT"})", 500) << true << false;

    const ApiOperation agent{
        "", "PUT", "/claws/c1/agent-config", "", "", {}, [](ApiClient& c) {
            const StringMap env{{QStringLiteral("ANTHROPIC_API_KEY"), QStringLiteral("SECRET-AK")}};
            return render(run(c.updateClawAgentConfig(QStringLiteral("c1"), env)));
        }};
    QTest::newRow("agent config fails") << agent << FakeReply{400, "text/plain", "bad key SECRET-AK"} << true << false;
}

void TestApiClientFailures::secretsStayOffTheConsole() {
    QFETCH(ApiOperation, op);
    QFETCH(FakeReply, reply);
    QFETCH(bool, sentHoldsSecret);
    QFETCH(bool, resultHoldsSecret);
    ApiClient client(ApiClient::Options{m_backend->baseUrl()});
    // The auth token also carries the marker, so a logged Authorization header would fail the
    // console check.
    client.authToken = QStringLiteral("SECRET-ID-TOKEN");
    m_backend->on(op.method, op.path, reply);

    const QString result = op.call(client);

    QVERIFY(!m_console->lines().isEmpty());
    // This one check covers every secret, including the auth token.
    QVERIFY2(!m_console->contains(kMarker), qPrintable(m_console->text()));
    QCOMPARE(m_backend->requests().size(), 1);
    // Confirms that the secret was really sent where expected, so its absence from the console is
    // meaningful.
    QCOMPARE(m_backend->requests().first().body.contains(kMarker.toUtf8()), sentHoldsSecret);
    QCOMPARE(result.contains(kMarker), resultHoldsSecret);
}

void TestApiClientFailures::failedDeployKeepsSecretsInTheErrorOnly() {
    // The 402 error body echoes the request's provider token.
    m_backend->on("POST", "/claws",
                  FakeReply::json(R"({"message":"quota","request":{"providerToken":{"K":"SECRET-PT"}}})", 402));
    ApiClient client(ApiClient::Options{m_backend->baseUrl()});

    std::optional<ApiError> thrown;
    try {
        run(client.deployTestClaw(sampleDeploy()));
    } catch (const ApiError& e) {
        thrown = e;
    }

    // The full body, secret included, stays on the error for the caller, while the message and the
    // console leave it out.
    QVERIFY(thrown && thrown->body());
    QVERIFY(JsonUtil::dump(*thrown->body()).contains(kMarker));
    QVERIFY(!thrown->message().contains(kMarker));
    QVERIFY2(!m_console->contains(kMarker), qPrintable(m_console->text()));
}

// Runs under a QCoreApplication without a GUI.
QTEST_GUILESS_MAIN(TestApiClientFailures)
#include "tst_api_client_failures.moc"
