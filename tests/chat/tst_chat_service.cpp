/*
 * Tests the chat service's WebSocket client against an in-process FakeGateway. It covers how a
 * gateway URL becomes a socket address and an origin, the exact connect frame and its signed
 * device payload, and the states a connect passes through. It also covers time-outs that the
 * fixture fires instead of waiting them out, and how incoming frames are parsed, logged and handed
 * to event listeners. Each test builds its own gateway, fixture and service, and usually connects
 * first. A ping round trip shows that the gateway's earlier frames have been handled. Console
 * lines are the main evidence, so each ConsoleCapture starts just before the part of the run it
 * checks.
 */
#include <QWebSocketProtocol>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

#include "chat_fixture.h"
#include "support/console_capture.h"
#include "support/fake_gateway.h"

using namespace std::chrono_literals;

// Registered so that optional strings and ConnectReply values can be used as QTest data columns.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(FakeGateway::ConnectReply)

namespace {

// The token given to most services here; connectRequest also checks that it never reaches the
// console.
const QString kToken = QStringLiteral("gw-secret");

// Runs a request to its end; the failure's text, or "" when it succeeded.
QString requestFailure(ChatService& service, const QString& method, Json params = Json::object()) {
    // Both building and awaiting the request sit inside the try, so a throw from either one
    // becomes the returned text, prefix such as "Bad state: " included.
    try {
        TaskWait::waitFor(service._sendRequest(method, std::move(params)));
        return QString();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

// The failure's text of a request that has been sent, or "" when it succeeded.
QString failureOf(QCoro::Task<Json> request) {
    // Takes a request that is already running, so a test can fire a time-out between starting it
    // and waiting on it.
    try {
        TaskWait::waitFor(std::move(request));
        return QString();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

// A round trip that every earlier frame of the gateway has reached the service before.
void roundTrip(ChatService& service) {
    // Nothing is caught here, so a failed ping ends the calling test with its exception.
    TaskWait::waitFor(service._sendRequest(QStringLiteral("ping"), Json::object()));
}

// The platform the connect frame must name: "macos" on macOS, otherwise Qt's kernel type as it
// reports it.
QString expectedPlatform() {
#if defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#else
    return QSysInfo::kernelType();
#endif
}

// Both connects are started before either is awaited, so the second begins while the first is
// still pending; each result is then written through its own pointer.
QCoro::Task<void> connectTwice(ChatService& service, bool* first, bool* second) {
    auto a = service.connect();
    auto b = service.connect();
    *first = co_await std::move(a);
    *second = co_await std::move(b);
}

} // namespace

class TestChatService final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // "%1" marks where the fake gateway's port goes. A row with an empty origin expects the
    // connect to fail with nothing reaching the gateway.
    void addresses_data() {
        QTest::addColumn<QString>("gatewayUrl");
        QTest::addColumn<QString>("socketAddress");
        QTest::addColumn<QString>("origin"); // "" when nothing can be reached

        // http becomes ws with host and port kept, and the origin sent is the http URL itself.
        QTest::newRow("plain") << "http://127.0.0.1:%1"
                               << "ws://127.0.0.1:%1"
                               << "http://127.0.0.1:%1";
        // Trailing slashes stay in the socket address but are dropped from the origin.
        QTest::newRow("trailing slashes") << "http://127.0.0.1:%1//"
                                          << "ws://127.0.0.1:%1//"
                                          << "http://127.0.0.1:%1";
        // Port 1 is fixed and holds no "%1", so this wss address reaches nothing; only the logged
        // address and the failure are checked.
        QTest::newRow("https becomes wss") << "https://127.0.0.1:1"
                                           << "wss://127.0.0.1:1"
                                           << "";
        // Without a scheme the text is logged as given and no connection is made.
        QTest::newRow("no scheme") << "127.0.0.1:%1"
                                   << "127.0.0.1:%1"
                                   << "";
    }

    void addresses() {
        QFETCH(QString, gatewayUrl);
        QFETCH(QString, socketAddress);
        QFETCH(QString, origin);
        FakeGateway gateway;
        // The port is the text after the last colon of the fake gateway's URL.
        const QString port = gateway.url().section(QLatin1Char(':'), -1);
        ChatFixture fixture;
        const auto withPort = [&port](const QString& text) { return text.contains("%1") ? text.arg(port) : text; };
        auto service = fixture.service(withPort(gatewayUrl));
        ConsoleCapture console;

        const bool connected = TaskWait::waitFor(service->connect());

        QVERIFY(console.lines().contains(QStringLiteral("[ChatService] Connecting to ") + withPort(socketAddress)));
        // The connect succeeds exactly when the row names an origin.
        QCOMPARE(connected, !origin.isEmpty());
        if (origin.isEmpty()) {
            // A failure logs one "Connect failed" line, leaves the service disconnected and leaves
            // the gateway with no connection.
            QVERIFY(console.countStartingWith(QStringLiteral("[ChatService] Connect failed: ")) == 1);
            QCOMPARE(service->connectionState(), GatewayConnectionState::disconnected);
            QCOMPARE(gateway.connectionCount(), 0);
        } else {
            // The gateway saw exactly one connection, and its origin is the row's origin with the
            // port filled in.
            QCOMPARE(gateway.origins(), QStringList{origin.arg(port)});
        }
    }

    // An absent nonce or token must still show up as an empty field in both the frame and the
    // signed payload, not as a missing member.
    void connectRequest_data() {
        QTest::addColumn<std::optional<QString>>("nonce");
        QTest::addColumn<std::optional<QString>>("token");
        QTest::newRow("nonce and token") << std::optional<QString>("n-42") << std::optional<QString>(kToken);
        QTest::newRow("no nonce") << std::optional<QString>() << std::optional<QString>(kToken);
        QTest::newRow("no token") << std::optional<QString>("n-42") << std::optional<QString>();
    }

    void connectRequest() {
        QFETCH(std::optional<QString>, nonce);
        QFETCH(std::optional<QString>, token);
        FakeGateway gateway;
        gateway.nonce = nonce;
        ChatFixture fixture;
        const DeviceIdentity identity = fixture.identity();
        auto service = fixture.service(gateway.url(), token);
        ConsoleCapture console;

        // Taken before connecting, so it bounds signedAt from below.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        QVERIFY(TaskWait::waitFor(service->connect()));
        QCOMPARE(service->connectionState(), GatewayConnectionState::connected);

        // Only the connect frame has been sent so far.
        QCOMPARE(gateway.requests().size(), 1);
        const Json frame = gateway.requests().first();
        QCOMPARE(memberNames(frame), QStringList({"type", "id", "method", "params"}));
        // The connect is the service's first request, so its id is "req-1".
        QCOMPARE(JsonUtil::dump(frame["id"]), QStringLiteral("\"req-1\""));
        const Json& params = frame["params"];
        QCOMPARE(memberNames(params),
                 QStringList({"minProtocol", "maxProtocol", "client", "role", "scopes", "device", "caps", "auth"}));
        // The service offers protocols 3 through 4.
        QCOMPARE(JsonUtil::dump(params["minProtocol"]), QStringLiteral("3"));
        QCOMPARE(JsonUtil::dump(params["maxProtocol"]), QStringLiteral("4"));
        const Json& client = params["client"];
        QCOMPARE(memberNames(client), QStringList({"id", "version", "platform", "mode", "instanceId"}));
        // The client member is compared whole. Its random instanceId is copied from the frame into
        // the expected text and then checked on its own as a random UUID.
        QCOMPARE(JsonUtil::dump(client), QStringLiteral(R"({"id":"openclaw-control-ui","version":"control-ui",)"
                                                        R"("platform":"%1","mode":"webchat","instanceId":%2})")
                                             .arg(expectedPlatform())
                                             .arg(JsonUtil::dump(client["instanceId"])));
        QCOMPARE(QUuid::fromString(JsonUtil::qstr(client["instanceId"].get<std::string>())).version(), QUuid::Random);
        QCOMPARE(JsonUtil::dump(params["role"]), QStringLiteral("\"operator\""));
        QCOMPARE(JsonUtil::dump(params["scopes"]),
                 QStringLiteral(R"(["operator.admin","operator.approvals","operator.pairing"])"));
        QCOMPARE(JsonUtil::dump(params["caps"]), QStringLiteral(R"(["tool-events"])"));
        // Without a token the auth member is still sent, holding an empty token.
        QCOMPARE(JsonUtil::dump(params["auth"]), QStringLiteral(R"({"token":"%1"})").arg(token.value_or(QString())));

        const Json& device = params["device"];
        QCOMPARE(memberNames(device), QStringList({"id", "publicKey", "signature", "signedAt", "nonce"}));
        QCOMPARE(JsonUtil::qstr(device["id"].get<std::string>()), identity.id());
        QCOMPARE(JsonUtil::qstr(device["publicKey"].get<std::string>()), identity.publicKey());
        // A missing nonce is sent as an empty string.
        QCOMPARE(JsonUtil::qstr(device["nonce"].get<std::string>()), nonce.value_or(QString()));
        QVERIFY(device["signedAt"].is_number_integer());
        const qint64 signedAt = device["signedAt"].get<qint64>();
        // signedAt is in milliseconds since the epoch and must fall between the start of connect
        // and now.
        QVERIFY(signedAt >= before && signedAt <= QDateTime::currentMSecsSinceEpoch());

        // The expected payload joins a version tag, device id, client id, mode, role, comma-joined
        // scopes, signedAt, token and nonce with "|". For example, with no nonce it ends in
        // "|gw-secret|"; with no token it has "||" just before the nonce.
        const QString payload = QStringLiteral("v2|%1|openclaw-control-ui|webchat|operator|"
                                               "operator.admin,operator.approvals,operator.pairing|%2|%3|%4")
                                    .arg(identity.id())
                                    .arg(signedAt)
                                    .arg(token.value_or(QString()), nonce.value_or(QString()));
        // These two checks guard the expected payload itself, confirming the empty fields are
        // really in it.
        QVERIFY(!nonce ? payload.endsWith(QLatin1Char('|')) : true);
        QVERIFY(!token ? payload.contains(QStringLiteral("||")) : true);
        const QString signature = JsonUtil::qstr(device["signature"].get<std::string>());
        // The signature must verify against exactly this payload under the device's public key.
        QVERIFY(signatureVerifies(signature, payload, identity.publicKey()));

        // The logged frame is cut before the device and auth members.
        const QString logged = QStringLiteral("[ChatService] → ") + JsonUtil::dump(frame).left(200) + "...";
        QVERIFY2(console.lines().contains(logged), qPrintable(console.text()));
        // Neither the signature nor, when given, the token may appear anywhere in the console.
        QVERIFY(!console.text().contains(signature));
        if (token)
            QVERIFY(!console.text().contains(*token));
        QVERIFY(console.lines().contains(QStringLiteral("[ChatService] ✅ Authenticated")));
    }

    // A connect on an already connected service returns true at once. The gateway then sees only
    // the first connect and the ping, over a single connection.
    void connectWhenConnectedSendsNothing() {
        FakeGateway gateway;
        ChatFixture fixture;
        auto service = fixture.service(gateway.url());
        QVERIFY(TaskWait::waitFor(service->connect()));
        QVERIFY(TaskWait::waitFor(service->connect()));
        roundTrip(*service);
        QCOMPARE(gateway.methods(), QStringList({"connect", "ping"}));
        QCOMPARE(gateway.connectionCount(), 1);
    }

    // Both overlapping connects report success, yet only one socket is opened and one connect
    // frame sent.
    void overlappingConnectsShareOneSocket() {
        FakeGateway gateway;
        ChatFixture fixture;
        auto service = fixture.service(gateway.url());
        bool first = false;
        bool second = false;
        TaskWait::waitFor(connectTwice(*service, &first, &second));
        QVERIFY(first);
        QVERIFY(second);
        QCOMPARE(gateway.connectionCount(), 1);
        QCOMPARE(gateway.requests(QStringLiteral("connect")).size(), 1);
    }

    // Request ids keep counting across connections: the first connect is req-1, the ping req-2,
    // and the connect after the drop req-3.
    void requestIdsNeverReset() {
        FakeGateway gateway;
        ChatFixture fixture;
        auto service = fixture.service(gateway.url());
        QVERIFY(TaskWait::waitFor(service->connect()));
        roundTrip(*service);
        // The drop comes from the gateway's side; the service must notice it on its own before
        // connecting again.
        gateway.dropClient();
        QTRY_COMPARE(service->connectionState(), GatewayConnectionState::disconnected);

        QVERIFY(TaskWait::waitFor(service->connect()));
        QCOMPARE(gateway.connectionCount(), 2);
        const QList<Json> connects = gateway.requests(QStringLiteral("connect"));
        QCOMPARE(connects.size(), 2);
        QCOMPARE(JsonUtil::dump(connects[0]["id"]), QStringLiteral("\"req-1\""));
        QCOMPARE(JsonUtil::dump(connects[1]["id"]), QStringLiteral("\"req-3\""));
    }

    // Three ways acceptance never comes: no challenge at all, a challenge followed by silence, and
    // a challenge followed by a refusal. Each must end by the acceptance time-out.
    void connectWithoutAcceptanceTimesOut_data() {
        QTest::addColumn<bool>("challenge");
        QTest::addColumn<FakeGateway::ConnectReply>("reply");
        QTest::newRow("no challenge") << false << FakeGateway::ConnectReply::helloOk;
        QTest::newRow("connect unanswered") << true << FakeGateway::ConnectReply::silent;
        QTest::newRow("connect refused") << true << FakeGateway::ConnectReply::refuse;
    }

    void connectWithoutAcceptanceTimesOut() {
        QFETCH(bool, challenge);
        QFETCH(FakeGateway::ConnectReply, reply);
        FakeGateway gateway;
        gateway.sendsChallenge = challenge;
        gateway.connectReply = reply;
        ChatFixture fixture;
        ChatServiceOptions options = ChatFixture::shortOptions();
        options.acceptanceTimeout = 300ms;
        auto service = fixture.service(gateway.url(), kToken, options);
        ConsoleCapture console;

        // Started but not awaited, so the test can look at the state while the service waits.
        auto connecting = service->connect();
        // The gateway has done all it will before the time-out passes.
        if (reply == FakeGateway::ConnectReply::refuse)
            QTRY_VERIFY(console.lines().contains(QStringLiteral("[ChatService] Response id=req-1 ok=false")));
        else if (challenge)
            QVERIFY(gateway.waitForRequests(QStringLiteral("connect")));
        else
            QTRY_VERIFY(gateway.hasClient());
        // After a challenge the service is authenticating; without one it is still connecting.
        QCOMPARE(service->connectionState(),
                 challenge ? GatewayConnectionState::authenticating : GatewayConnectionState::connecting);

        // Ends by the 300 ms given, not the default 15 s (once the opened socket waits for it).
        QTRY_VERIFY(fixture.isWaiting(300ms));
        // Firing the 300 ms wait through the fixture ends the connect without real waiting. The
        // connect then returns false, logs the time-out, goes disconnected and closes its socket.
        QVERIFY(fixture.fireTimeout(300ms));
        QVERIFY(!TaskWait::waitFor(std::move(connecting)));
        QVERIFY(console.lines().contains(QStringLiteral("[ChatService] Connection timeout")));
        QCOMPARE(service->connectionState(), GatewayConnectionState::disconnected);
        QTRY_VERIFY(!gateway.hasClient());
    }

    // A close before acceptance ends the connect at once, long before its 10 s acceptance
    // time-out, and the log names the close, not a time-out.
    void closedBeforeAcceptanceFailsAtOnce() {
        FakeGateway gateway;
        gateway.connectReply = FakeGateway::ConnectReply::silent;
        // The gateway closes the client as soon as any request arrives, which here is the connect
        // frame.
        connect(&gateway, &FakeGateway::requestReceived, &gateway, [&gateway] { gateway.closeClient(); });
        ChatFixture fixture;
        ChatServiceOptions options = ChatFixture::shortOptions();
        options.acceptanceTimeout = 10s;
        auto service = fixture.service(gateway.url(), kToken, options);
        ConsoleCapture console;

        QVERIFY(!TaskWait::waitFor(service->connect()));
        QVERIFY(console.lines().contains(QStringLiteral("[ChatService] WebSocket closed")));
        QVERIFY(!console.lines().contains(QStringLiteral("[ChatService] Connection timeout")));
    }

    // A reload-required answer makes the service connect once more on a new socket. The second
    // connect carries the gateway's build as a last client member and has id req-2.
    void reloadRequiredConnectsOnceMoreWithTheBuild() {
        FakeGateway gateway;
        gateway.connectReply = FakeGateway::ConnectReply::reloadRequired;
        ChatFixture fixture;
        auto service = fixture.service(gateway.url());

        QVERIFY(TaskWait::waitFor(service->connect()));

        const QList<Json> connects = gateway.requests(QStringLiteral("connect"));
        QCOMPARE(connects.size(), 2);
        QVERIFY(!connects[0]["params"]["client"].contains("buildId"));
        QCOMPARE(JsonUtil::dump(connects[1]["params"]["client"]["buildId"]), QStringLiteral("\"fake-build-7\""));
        QCOMPARE(memberNames(connects[1]["params"]["client"]),
                 QStringList({"id", "version", "platform", "mode", "instanceId", "buildId"}));
        QCOMPARE(JsonUtil::dump(connects[1]["id"]), QStringLiteral("\"req-2\""));
        QCOMPARE(gateway.connectionCount(), 2);

        // The build is kept for the next connection of the same service.
        gateway.dropClient();
        QTRY_COMPARE(service->connectionState(), GatewayConnectionState::disconnected);
        QVERIFY(TaskWait::waitFor(service->connect()));
        QCOMPARE(gateway.requests(QStringLiteral("connect")).size(), 3);
        QCOMPARE(JsonUtil::dump(gateway.requests(QStringLiteral("connect"))[2]["params"]["client"]["buildId"]),
                 QStringLiteral("\"fake-build-7\""));
    }

    // Every answer names a build not yet sent, so the retried connect is refused too. The service
    // stops after two connect frames and reports failure instead of looping.
    void reloadRequiredIsRetriedOnce() {
        FakeGateway gateway;
        gateway.connectReply = FakeGateway::ConnectReply::reloadRequired;
        // Every answer names a build the client has not sent yet.
        connect(&gateway, &FakeGateway::requestReceived, &gateway, [&gateway] { gateway.buildId += QLatin1Char('x'); });
        ChatFixture fixture;
        auto service = fixture.service(gateway.url());

        QVERIFY(!TaskWait::waitFor(service->connect()));
        QCOMPARE(gateway.requests(QStringLiteral("connect")).size(), 2);
        QCOMPARE(service->connectionState(), GatewayConnectionState::disconnected);
    }

    // A response with no "ok" member counts as not ok in the log. resolveSessionKey still yields
    // "agent:main:main" when sessions.list gets such an answer.
    void responseWithoutOkIsNotOk() {
        FakeGateway gateway;
        gateway.unansweredMethods << QStringLiteral("sessions.list");
        connect(&gateway, &FakeGateway::requestReceived, &gateway, [&gateway](const QString& method) {
            if (method == QLatin1String("sessions.list"))
                gateway.send(Json::object({{"type", "res"}, {"id", gateway.requests().last()["id"]}, {"payload", {}}}));
        });
        ChatFixture fixture;
        auto service = fixture.service(gateway.url());
        QVERIFY(TaskWait::waitFor(service->connect()));
        ConsoleCapture console;

        const Json response = TaskWait::waitFor(service->_sendRequest(QStringLiteral("sessions.list"), Json::object()));

        QVERIFY(!response.contains("ok"));
        QVERIFY(console.lines().contains(QStringLiteral("[ChatService] Response id=req-2 ok=false")));
        QCOMPARE(TaskWait::waitFor(service->resolveSessionKey()), QStringLiteral("agent:main:main"));
    }

    void helloOkWhileConnectedChangesNothing() {
        FakeGateway gateway;
        ChatFixture fixture;
        auto service = fixture.service(gateway.url());
        QVERIFY(TaskWait::waitFor(service->connect()));
        ConsoleCapture console;

        // A hello-ok under an id nobody waits for while connected is only logged. The state stays
        // connected, no second "✅" line appears and no request is sent.
        gateway.send(
            Json::object({{"type", "res"}, {"id", "late"}, {"ok", true}, {"payload", {{"type", "hello-ok"}}}}));
        roundTrip(*service);

        QCOMPARE(service->connectionState(), GatewayConnectionState::connected);
        QVERIFY(console.lines().contains(QStringLiteral("[ChatService] Response id=late ok=true")));
        QCOMPARE(console.countStartingWith(QStringLiteral("[ChatService] ✅")), 0);
        QCOMPARE(gateway.methods(), QStringList({"connect", "ping"}));
    }

    // A challenge on a live connection sends a new connect, req-2, on the same socket and moves to
    // authenticating. Answering it with hello-ok returns the service to connected.
    void challengeWhileConnectedAuthenticatesAgain() {
        FakeGateway gateway;
        ChatFixture fixture;
        auto service = fixture.service(gateway.url());
        QVERIFY(TaskWait::waitFor(service->connect()));

        gateway.connectReply = FakeGateway::ConnectReply::silent;
        gateway.sendChallenge();
        QTRY_COMPARE(service->connectionState(), GatewayConnectionState::authenticating);
        QVERIFY(gateway.waitForRequests(QStringLiteral("connect"), 2));
        const Json second = gateway.requests(QStringLiteral("connect")).last();
        QCOMPARE(JsonUtil::dump(second["id"]), QStringLiteral("\"req-2\""));

        gateway.respond(second, true, Json::object({{"type", "hello-ok"}}));
        QTRY_COMPARE(service->connectionState(), GatewayConnectionState::connected);
        QCOMPARE(gateway.connectionCount(), 1);
    }

    void requestWithoutSocketFailsAtOnce() {
        ChatFixture fixture;
        auto service = fixture.service(QStringLiteral("http://127.0.0.1:1"));
        // With no socket, whether never opened or lost after a drop, a request throws at once with
        // the not-connected text and the "Bad state: " prefix.
        QCOMPARE(requestFailure(*service, QStringLiteral("sessions.list")), QStringLiteral("Bad state: 未连接"));

        FakeGateway gateway;
        auto connected = fixture.service(gateway.url());
        QVERIFY(TaskWait::waitFor(connected->connect()));
        gateway.dropClient();
        QTRY_COMPARE(connected->connectionState(), GatewayConnectionState::disconnected);
        QCOMPARE(requestFailure(*connected, QStringLiteral("chat.send")), QStringLiteral("Bad state: 未连接"));
    }

    // Closing the connection while sessions.list waits fails it at once with the connection-lost
    // text, not after its 20 s request time-out.
    void lostConnectionFailsWaitingRequestsAtOnce() {
        FakeGateway gateway;
        gateway.unansweredMethods << QStringLiteral("sessions.list");
        connect(&gateway, &FakeGateway::requestReceived, &gateway, [&gateway](const QString& method) {
            if (method == QLatin1String("sessions.list"))
                gateway.closeClient();
        });
        ChatFixture fixture;
        ChatServiceOptions options = ChatFixture::shortOptions();
        options.requestTimeout = 20s;
        auto service = fixture.service(gateway.url(), kToken, options);
        QVERIFY(TaskWait::waitFor(service->connect()));

        // Failed by the lost connection, not by the time-out.
        QCOMPARE(requestFailure(*service, QStringLiteral("sessions.list")), QStringLiteral("Bad state: 连接已断开"));
        QCOMPARE(service->connectionState(), GatewayConnectionState::disconnected);
    }

    // Tests set short time-outs of their own; these are the ones the application runs with.
    void productionTimeouts() {
        // Default-built options are the ones the application uses.
        const ChatServiceOptions options;
        QCOMPARE(options.acceptanceTimeout, std::chrono::milliseconds(15000));
        QCOMPARE(options.requestTimeout, std::chrono::milliseconds(15000));
        QCOMPARE(options.chatSendTimeout, std::chrono::milliseconds(120000));
        QCOMPARE(options.runTimeout, std::chrono::milliseconds(120000));
    }

    // 300 and 1200 differ, so firing one of them shows which time-out a method waits on;
    // chat.abort uses the general request time-out.
    void requestTimeouts_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("timeoutMs"); // 300: the request time-out; 1200: the one of "chat.send"
        QTest::newRow("sessions.list") << "sessions.list" << 300;
        QTest::newRow("chat.abort") << "chat.abort" << 300;
        QTest::newRow("chat.send") << "chat.send" << 1200;
    }

    void requestTimeouts() {
        QFETCH(QString, method);
        QFETCH(int, timeoutMs);
        FakeGateway gateway;
        gateway.unansweredMethods << method;
        ChatFixture fixture;
        ChatServiceOptions options = ChatFixture::shortOptions();
        options.requestTimeout = 300ms;
        options.chatSendTimeout = 1200ms;
        auto service = fixture.service(gateway.url(), kToken, options);
        QVERIFY(TaskWait::waitFor(service->connect()));

        auto request = service->_sendRequest(method, Json::object());
        QVERIFY(gateway.waitForRequests(method));
        // fireTimeout succeeds only for the duration given, so chat.send waiting on 300 ms instead
        // of 1200 ms would fail here.
        QVERIFY(fixture.fireTimeout(std::chrono::milliseconds(timeoutMs)));
        QCOMPARE(failureOf(std::move(request)), QStringLiteral("TimeoutException: 请求超时: ") + method);

        // A late answer finds nobody waiting and is only printed.
        ConsoleCapture console;
        // The late answer is to req-2, the request after the connect; it is logged and nothing
        // else happens.
        gateway.respond(gateway.requests(method).first(), true);
        roundTrip(*service);
        QVERIFY(console.lines().contains(QStringLiteral("[ChatService] Response id=req-2 ok=true")));
    }

    // Each row must cause exactly one parse error and leave the connection up. The rows cover text
    // that is not JSON, JSON that is not an object, members of the wrong type, a 300-character
    // broken frame and 500000 levels of nesting.
    void badFramesAreDropped_data() {
        QTest::addColumn<QString>("frame");
        QTest::newRow("not JSON") << "{oops";
        QTest::newRow("a list") << "[1,2]";
        QTest::newRow("a text") << "\"res\"";
        QTest::newRow("ok not a boolean") << R"({"type":"res","id":"q","ok":"yes"})";
        QTest::newRow("id not text") << R"({"type":"res","id":5,"ok":true})";
        QTest::newRow("payload not an object") << R"({"type":"event","event":"chat","payload":[1]})";
        QTest::newRow("event name not text") << R"({"type":"event","event":7})";
        QTest::newRow("nonce not text") << R"({"type":"event","event":"connect.challenge","payload":{"nonce":5}})";
        QTest::newRow("long and broken") << QString(300, QLatin1Char('{'));
        QTest::newRow("chat event nested 500000 levels")
            << QStringLiteral(R"({"type":"event","event":"chat","payload":{"a":)") + QString(500000, u'[') +
                   QString(500000, u']') + QStringLiteral("}}");
    }

    void badFramesAreDropped() {
        QFETCH(QString, frame);
        FakeGateway gateway;
        ChatFixture fixture;
        auto service = fixture.service(gateway.url());
        QVERIFY(TaskWait::waitFor(service->connect()));
        ConsoleCapture console;

        gateway.sendText(frame);
        roundTrip(*service);

        // The logged raw text is cut to 200 characters plus "..." when longer; for example, 300
        // "{" characters log as 200 of them followed by "...".
        const QString raw = frame.size() <= 200 ? frame : frame.left(200) + QStringLiteral("...");
        QCOMPARE(console.countStartingWith(QStringLiteral("[ChatService] Parse error: ")), 1);
        bool found = false;
        for (const QString& line : console.lines())
            found = found || (line.startsWith(QStringLiteral("[ChatService] Parse error: ")) &&
                              line.endsWith(QStringLiteral(", raw: ") + raw));
        QVERIFY2(found, qPrintable(console.text()));
        QCOMPARE(service->connectionState(), GatewayConnectionState::connected);
    }

    // A string type is printed without quotes, while a missing type prints as null and a number as
    // its digits.
    void unknownFrameTypes_data() {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("line");
        QTest::newRow("other word") << R"({"type":"ping"})"
                                    << "[ChatService] Unknown frame type: ping";
        QTest::newRow("absent") << R"({"id":"x"})"
                                << "[ChatService] Unknown frame type: null";
        QTest::newRow("a number") << R"({"type":5})"
                                  << "[ChatService] Unknown frame type: 5";
    }

    void unknownFrameTypes() {
        QFETCH(QString, frame);
        QFETCH(QString, line);
        FakeGateway gateway;
        ChatFixture fixture;
        auto service = fixture.service(gateway.url());
        QVERIFY(TaskWait::waitFor(service->connect()));
        ConsoleCapture console;
        gateway.sendText(frame);
        roundTrip(*service);
        QVERIFY2(console.lines().contains(line), qPrintable(console.text()));
    }

    // Listeners run in the order added and receive the event's payload. A chat event with no
    // payload gives them "{}", and the tick event reaches none of them.
    void listenerDispatch() {
        FakeGateway gateway;
        ChatFixture fixture;
        auto service = fixture.service(gateway.url());
        QVERIFY(TaskWait::waitFor(service->connect()));

        QStringList calls;
        // Declared before its lambda is built, so the lambda can capture it by reference and
        // remove the very pointer that was added.
        ChatEventListener removesItself;
        auto first = std::make_shared<const std::function<void(const Json&)>>(
            [&](const Json& payload) { calls << QStringLiteral("first ") + JsonUtil::dump(payload); });
        // Removing itself during dispatch must not stop "last" from running for that same event,
        // and it never runs again afterwards.
        removesItself = std::make_shared<const std::function<void(const Json&)>>([&](const Json&) {
            calls << QStringLiteral("once");
            service->removeEventListener(removesItself);
        });
        auto last = std::make_shared<const std::function<void(const Json&)>>(
            [&](const Json& payload) { calls << QStringLiteral("last ") + JsonUtil::dump(payload); });
        service->addEventListener(first);
        service->addEventListener(removesItself);
        service->addEventListener(last);

        gateway.send(Json::object({{"type", "event"}, {"event", "chat"}}));
        gateway.send(Json::object({{"type", "event"}, {"event", "tick"}, {"payload", {{"ts", 1}}}}));
        gateway.sendChatEvent(Json::object({{"n", 2}}));
        roundTrip(*service);
        // Removal is by the same shared pointer, so the n=3 event reaches only "last".
        service->removeEventListener(first);
        gateway.sendChatEvent(Json::object({{"n", 3}}));
        roundTrip(*service);

        QCOMPARE(calls,
                 QStringList({"first {}", "once", "last {}", "first {\"n\":2}", "last {\"n\":2}", "last {\"n\":3}"}));
    }

    // Frames of a few megabytes are decoded elsewhere; every frame still reaches the listeners in
    // the order it came, the small ones behind a large one included.
    void largeAndSmallFramesKeepTheirOrder() {
        FakeGateway gateway;
        ChatFixture fixture;
        auto service = fixture.service(gateway.url());
        QVERIFY(TaskWait::waitFor(service->connect()));
        QStringList seen;
        auto listener = std::make_shared<const std::function<void(const Json&)>>([&](const Json& payload) {
            const std::string& text = payload["text"].get_ref<const std::string&>();
            seen << QString::number(payload["n"].get<int>()) + QLatin1Char(':') + QString::number(text.size());
        });
        service->addEventListener(listener);
        // Three-megabyte frames alternate with small ones. Each entry records n and the text
        // length, so both the order and the full size of each frame are checked.
        const std::string large(3 * 1024 * 1024, 'q');
        const QList<std::pair<int, size_t>> frames = {{1, 10}, {2, large.size()}, {3, 5}, {4, large.size()}, {5, 1}};
        QStringList expected;
        for (const auto& [n, size] : frames) {
            gateway.sendChatEvent(Json::object({{"n", n}, {"text", large.substr(0, size)}}));
            expected << QString::number(n) + QLatin1Char(':') + QString::number(size);
        }
        // Polls until all five have arrived, since no round trip is made here.
        QTRY_COMPARE(seen, expected);
    }

    // The socket reads on a thread of its own: the service may go while that thread is busy with
    // a large frame, and the connection goes with it.
    void serviceGoesWhileAFrameIsRead() {
        FakeGateway gateway;
        ChatFixture fixture;
        auto service = fixture.service(gateway.url());
        QVERIFY(TaskWait::waitFor(service->connect()));
        int calls = 0;
        service->addEventListener(
            std::make_shared<const std::function<void(const Json&)>>([&calls](const Json&) { ++calls; }));
        // An eight-megabyte chat event keeps the reading thread busy while the service is
        // destroyed.
        gateway.sendChatEvent(Json::object({{"text", std::string(8 * 1024 * 1024, 'q')}}));

        // Destroying the service mid-read must close the gateway's client, and the listener is
        // never called.
        service.reset();

        QTRY_VERIFY(!gateway.hasClient());
        QCOMPARE(calls, 0);
    }

    // A throwing listener is logged as a parse error with its own message and stops the listeners
    // after it for that frame. The connection stays up.
    void failingListenerIsAParseError() {
        FakeGateway gateway;
        ChatFixture fixture;
        auto service = fixture.service(gateway.url());
        QVERIFY(TaskWait::waitFor(service->connect()));
        int laterCalls = 0;
        service->addEventListener(std::make_shared<const std::function<void(const Json&)>>(
            [](const Json&) { throw std::runtime_error("listener broke"); }));
        service->addEventListener(
            std::make_shared<const std::function<void(const Json&)>>([&](const Json&) { ++laterCalls; }));
        ConsoleCapture console;

        gateway.sendChatEvent(Json::object());
        roundTrip(*service);

        QCOMPARE(console.countStartingWith(QStringLiteral("[ChatService] Parse error: listener broke, raw: ")), 1);
        QCOMPARE(laterCalls, 0);
        QCOMPARE(service->connectionState(), GatewayConnectionState::connected);
    }

    // 200 is the longest frame logged whole; 201 is the first that gets cut.
    void loggedFramesAreCapped_data() {
        QTest::addColumn<int>("length");
        QTest::newRow("200 characters are printed whole") << 200;
        QTest::newRow("201 characters are cut") << 201;
    }

    void loggedFramesAreCapped() {
        QFETCH(int, length);
        FakeGateway gateway;
        ChatFixture fixture;
        auto service = fixture.service(gateway.url());
        QVERIFY(TaskWait::waitFor(service->connect()));
        // base is the request with an empty "p"; padding "p" brings the frame to exactly length
        // characters. Ids here start at req-2, the connect being req-1.
        const QString base =
            JsonUtil::dump(Json::object({{"type", "req"}, {"id", "req-2"}, {"method", "m"}, {"params", {{"p", ""}}}}));
        const QString pad(length - base.size(), QLatin1Char('x'));
        ConsoleCapture console;

        TaskWait::waitFor(service->_sendRequest(QStringLiteral("m"), Json::object({{"p", JsonUtil::str(pad)}})));

        const QString sent = JsonUtil::dump(gateway.requests().last());
        // Confirms the service wrote the frame in the same form as the dump, so the padding
        // arithmetic holds.
        QCOMPARE(sent.size(), length);
        const QString expected = length <= 200 ? sent : sent.left(200) + QStringLiteral("...");
        QVERIFY2(console.lines().contains(QStringLiteral("[ChatService] → ") + expected), qPrintable(console.text()));
    }

    // disconnect closes with the normal close code and goes disconnected at once. A waiting
    // request is not failed but ends only by its own time-out, and listeners are dropped as well.
    void disconnectClosesAndForgets() {
        FakeGateway gateway;
        gateway.unansweredMethods << QStringLiteral("sessions.list");
        ChatFixture fixture;
        ChatServiceOptions options = ChatFixture::shortOptions();
        options.requestTimeout = 400ms;
        auto service = fixture.service(gateway.url(), kToken, options);
        QVERIFY(TaskWait::waitFor(service->connect()));
        int listenerCalls = 0;
        service->addEventListener(
            std::make_shared<const std::function<void(const Json&)>>([&](const Json&) { ++listenerCalls; }));

        QString failure;
        bool finished = false;
        // The state is passed as parameters, not captures: the lambda object is gone once this
        // call returns, while a coroutine keeps its parameters in its own frame.
        auto waiting = [](ChatService* s, QString* text, bool* done) -> QCoro::Task<void> {
            try {
                co_await s->_sendRequest(QStringLiteral("sessions.list"), Json::object());
            } catch (const std::exception& e) {
                *text = QString::fromUtf8(e.what());
            }
            *done = true;
        }(service.get(), &failure, &finished);
        QVERIFY(gateway.waitForRequests(QStringLiteral("sessions.list")));

        service->disconnect();
        QCOMPARE(service->connectionState(), GatewayConnectionState::disconnected);
        // The gateway sees exactly one close, with the normal code.
        QTRY_COMPARE(gateway.clientCloseCodes(), QList<int>({QWebSocketProtocol::CloseCodeNormal}));
        // Forgotten, not failed: the request ends by its own time-out.
        QVERIFY(!finished);
        QVERIFY(fixture.fireTimeout(400ms));
        QTRY_VERIFY(finished);
        QCOMPARE(failure, QStringLiteral("TimeoutException: 请求超时: sessions.list"));

        // After reconnecting, a chat event reaches no listener, because disconnect dropped them.
        QVERIFY(TaskWait::waitFor(service->connect()));
        gateway.sendChatEvent(Json::object());
        roundTrip(*service);
        QCOMPARE(listenerCalls, 0);
    }

    // An identity provider that fails ends the connect with false before any frame is sent. The
    // log names the device failure, not a time-out.
    void deviceAuthFailureDropsTheConnection() {
        FakeGateway gateway;
        ChatServiceOptions options = ChatFixture::shortOptions();
        options.acceptanceTimeout = 10s;
        // Built directly instead of through the fixture, so the identity provider can be one that
        // always throws.
        ChatService service(
            gateway.url(), kToken, []() -> QCoro::Task<DeviceIdentity> { throw DeviceIdentityError("no key"); },
            options);
        ConsoleCapture console;

        QVERIFY(!TaskWait::waitFor(service.connect()));
        QVERIFY(console.lines().contains(QStringLiteral("[ChatService] Device auth failed: no key")));
        QVERIFY(!console.lines().contains(QStringLiteral("[ChatService] Connection timeout")));
        QCOMPARE(service.connectionState(), GatewayConnectionState::disconnected);
        QVERIFY(gateway.requests().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestChatService)
#include "tst_chat_service.moc"
