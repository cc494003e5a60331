/*
 * Tests how ChatService turns gateway chat events into a run's callbacks, and how
 * GatewayFrameMailbox groups decoded frames into batches. Each run test scripts a FakeGateway
 * through chatScript, chatSendReply or requestReceived, starts a send through RunLog, and compares
 * the recorded callback strings with the expected list. Waits are ended by fixture.fireTimeout
 * rather than by real time passing. ConsoleCapture checks the lines the service logs. The helpers
 * build event payloads that default to run "A" in session kKey, so most events belong to the run's
 * own session unless a row says otherwise.
 */
#include <QTest>
#include <QUuid>

#include "chat_fixture.h"
#include "support/console_capture.h"
#include "support/fake_gateway.h"

using namespace std::chrono_literals;

// Lets addColumn and QFETCH carry Json values, which the QList<Json> columns below depend on.
Q_DECLARE_METATYPE(Json)

namespace {

// Same text as the key that resolveSessionKey falls back to in the tests below, so a default send
// and the fallback name one session.
const QString kKey = QStringLiteral("agent:main:main");

// What a run reported, one entry per callback: "delta:<text>", "complete:<text>" or "error:<text>";
// images add "+<n>img".
struct RunLog {
    // Kept in callback order, so a test can compare the whole list against its expected rows.
    QStringList entries;

    // Builds an entry from the callback kind and the content. For example, kind "delta" with text
    // "pic" and one image gives "delta:pic+1img".
    static QString describe(const QString& kind, const ParsedContent& content) {
        QString entry = kind + QLatin1Char(':') + content.text;
        if (!content.images.isEmpty())
            entry += QStringLiteral("+%1img").arg(content.images.size());
        return entry;
    }

    // The callbacks capture this, so the RunLog must outlive the returned task. Tests keep the
    // task and wait for it before the log goes out of scope.
    QCoro::Task<void> send(ChatService& service, QString message = QStringLiteral("hi"), QString key = kKey) {
        co_await service.sendChatMessage(
            message, key, [this](const ParsedContent& c) { entries << describe(QStringLiteral("delta"), c); },
            [this](const ParsedContent& c) { entries << describe(QStringLiteral("complete"), c); },
            [this](const QString& error) { entries << QStringLiteral("error:") + error; });
    }
};

// Builds a chat event payload with keys in this order: sessionKey, runId, state, message. Passing
// std::nullopt leaves runId out, and a null message leaves message out, which is how rows model
// events without them.
Json chatEvent(const QString& state, const Json& message = Json(),
               const std::optional<QString>& runId = QStringLiteral("A"), const QString& sessionKey = kKey) {
    Json payload = Json::object();
    payload["sessionKey"] = JsonUtil::str(sessionKey);
    if (runId)
        payload["runId"] = JsonUtil::str(*runId);
    payload["state"] = JsonUtil::str(state);
    if (!message.is_null())
        payload["message"] = message;
    return payload;
}

// A round trip that every earlier frame of the gateway has reached the service before.
void roundTrip(ChatService& service) {
    // The ping's reply is discarded; only the wait for it matters.
    TaskWait::waitFor(service._sendRequest(QStringLiteral("ping"), Json::object()));
}

// One assistant message with a single text part; listener rows read its text as the delta or final
// content.
Json textMessage(const QString& text) {
    return Json::object(
        {{"role", "assistant"}, {"content", Json::array({{{"type", "text"}, {"text", JsonUtil::str(text)}}})}});
}

// A chat event as the gateway writes it, decoded as the socket's thread decodes it.
std::shared_ptr<GatewayFrame> decoded(const Json& payload) {
    // A null payload stands for a plain ok response with id "req-1". The mailbox rows use it as a
    // frame that is not a chat event.
    const Json frame = payload.is_null()
                           ? Json::object({{"type", "res"}, {"id", "req-1"}, {"ok", true}})
                           : Json::object({{"type", "event"}, {"event", "chat"}, {"payload", payload}});
    // Wrapped in a shared_ptr because the mailbox takes and hands back frames as shared pointers.
    return std::make_shared<GatewayFrame>(GatewayFrame::decode(JsonUtil::dump(frame), true, false));
}

// "state:text", "(n)" for the deltas it stands for; "res" for a response.
QString describeFrame(const GatewayFrame& frame) {
    const Json& json = *frame.json;
    if (json["type"] != "event")
        return QStringLiteral("res");
    // A frame without decoded content shows an empty text. The superseded count is appended only
    // when above zero, so three waiting deltas "Hel", "Hello", "Hello!" show as "delta:Hello!(2)".
    QString entry = JsonUtil::qstr(json["payload"]["state"].get<std::string>()) + QLatin1Char(':') +
                    (frame.content ? frame.content->text : QString());
    return frame.superseded > 0 ? entry + QStringLiteral("(%1)").arg(frame.superseded) : entry;
}

} // namespace

// Each slot with a matching _data slot runs once per row added there.
class TestChatRuns final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Frames waiting for the chat's thread: the deltas of a run that wait together are the latest
    // of them; every other frame keeps its place, and a closed batch takes no more.
    void waitingDeltasOfARunAreTheLatest_data() {
        QTest::addColumn<QList<Json>>("frames"); // null: a response; a string: the batch closes there
        QTest::addColumn<QStringList>("batches");
        // Three deltas of run A in one session wait together, so only the last stays and it stands
        // for the two before it.
        QTest::newRow("one run") << QList<Json>{chatEvent("delta", textMessage("Hel")),
                                                chatEvent("delta", textMessage("Hello")),
                                                chatEvent("delta", textMessage("Hello!"))}
                                 << QStringList{"delta:Hello!(2)"};
        // A response between two deltas keeps both. Merging does not reach across another frame.
        QTest::newRow("a frame between") << QList<Json>{chatEvent("delta", textMessage("a")), Json(),
                                                        chatEvent("delta", textMessage("ab"))}
                                         << QStringList{"delta:a res delta:ab"};
        // Run A's "x" and run B's "y" share a session yet stay apart. Run B's two deltas in
        // another session merge into "z2", which stands for one.
        QTest::newRow("other runs and sessions")
            << QList<Json>{chatEvent("delta", textMessage("x")),
                           chatEvent("delta", textMessage("y"), QStringLiteral("B")),
                           chatEvent("delta", textMessage("z"), QStringLiteral("B"), QStringLiteral("agent:main:other")),
                           chatEvent("delta", textMessage("z2"), QStringLiteral("B"), QStringLiteral("agent:main:other"))}
            << QStringList{"delta:x delta:y delta:z2(1)"};
        // Deltas without a run id merge with each other into "ab" but not with run A's delta that
        // follows.
        QTest::newRow("a delta without a run id")
            << QList<Json>{chatEvent("delta", textMessage("a"), std::nullopt),
                           chatEvent("delta", textMessage("ab"), std::nullopt),
                           chatEvent("delta", textMessage("abc"))}
            << QStringList{"delta:ab(1) delta:abc"};
        // A delta whose content is an empty string shows as "delta:" and keeps "a" and "ab" from
        // merging across it.
        QTest::newRow("an empty delta is no step")
            << QList<Json>{chatEvent("delta", textMessage("a")), chatEvent("delta", Json::object({{"content", ""}})),
                           chatEvent("delta", textMessage("ab"))}
            << QStringList{"delta:a delta: delta:ab"};
        // The final is never counted as superseded, and a delta after it does not merge with the
        // delta before it.
        QTest::newRow("the end is not superseded")
            << QList<Json>{chatEvent("delta", textMessage("a")), chatEvent("final", textMessage("ab")),
                           chatEvent("delta", textMessage("late"))}
            << QStringList{"delta:a final:ab delta:late"};
        // After close, the next delta starts a second batch instead of joining the first.
        QTest::newRow("a closed batch") << QList<Json>{chatEvent("delta", textMessage("a")), Json("close"),
                                                       chatEvent("delta", textMessage("ab"))}
                                        << QStringList{"delta:a", "delta:ab"};
    }
    // put returns true when the frame opens a new batch, so the number of such returns must equal
    // the number of expected batches.
    void waitingDeltasOfARunAreTheLatest() {
        QFETCH(QList<Json>, frames);
        QFETCH(QStringList, batches);
        GatewayFrameMailbox mailbox;
        int started = 0;
        for (const Json& frame : frames) {
            if (frame.is_string())
                mailbox.close();
            else
                started += mailbox.put(decoded(frame)) ? 1 : 0;
        }
        QCOMPARE(started, batches.size());
        QStringList taken;
        // Each take hands back one batch in the order the batches were opened.
        for (qsizetype i = 0; i < batches.size(); ++i) {
            QStringList batch;
            for (const std::shared_ptr<GatewayFrame>& frame : mailbox.take())
                batch << describeFrame(*frame);
            taken << batch.join(QLatin1Char(' '));
        }
        QCOMPARE(taken, batches);
        // Once every batch is taken, take yields nothing.
        QVERIFY(mailbox.take().empty());
        // A batch taken is closed: the next frame starts another.
        QVERIFY(mailbox.put(decoded(chatEvent("delta", textMessage("next")))));
    }

    // A burst of deltas through the socket: what the run takes of it comes in order and ends with
    // the whole text, and the console has a line for every event the gateway sent.
    void aBurstOfDeltasEndsWithTheLatest() {
        QStringList texts;
        QString text;
        // Builds 300 texts that each extend the last, e.g. "word 0 ", then "word 0 word 1 ", so a
        // later delta always holds more text.
        for (int i = 0; i < 300; ++i)
            texts << (text += QStringLiteral("word %1 ").arg(i));
        FakeGateway gateway;
        // The whole burst is sent before the final, which repeats the last text.
        gateway.chatScript = [texts](FakeGateway& g, const Json&) {
            for (const QString& t : texts)
                g.sendChatEvent(chatEvent("delta", textMessage(t)));
            g.sendChatEvent(chatEvent("final", textMessage(texts.last())));
        };
        ChatFixture fixture;
        auto service = fixture.service(gateway.url(), QStringLiteral("t"));
        RunLog log;
        ConsoleCapture console;
        auto run = log.send(*service);
        // QTRY_VERIFY keeps the event loop running until the complete callback has arrived.
        QTRY_VERIFY(!log.entries.isEmpty() && log.entries.last().startsWith(QLatin1String("complete:")));
        QCOMPARE(log.entries.last(), QStringLiteral("complete:") + texts.last());
        // Deltas may be skipped because waiting ones are superseded. What arrives must still move
        // forward: each delta's text, found by its position in texts after mid(6) strips "delta:",
        // has to sit later than the one before it.
        qsizetype previous = -1;
        for (qsizetype i = 0; i + 1 < log.entries.size(); ++i) {
            const qsizetype at = texts.indexOf(log.entries.at(i).mid(6));
            QVERIFY2(log.entries.at(i).startsWith(QLatin1String("delta:")) && at > previous,
                     qPrintable(log.entries.at(i).left(60)));
            previous = at;
        }
        // The console counts one line per event the gateway sent, 300 deltas plus the final gives
        // 301, including deltas the run never reported.
        QCOMPARE(console.lines().count(QStringLiteral("[ChatService] Event: chat")), texts.size() + 1);
        // The task is awaited last so its callbacks, which write into log, end before log is
        // destroyed.
        TaskWait::waitFor(std::move(run));
    }

    void listenerRules_data() {
        QTest::addColumn<QList<Json>>("events");
        QTest::addColumn<QStringList>("reported");

        // Each delta reports the whole text so far, not an appended piece.
        QTest::newRow("deltas replace, final completes")
            << QList<Json>{chatEvent("delta", textMessage("Hel")), chatEvent("delta", textMessage("Hello")),
                           chatEvent("final", textMessage("Hello!"))}
            << QStringList{"delta:Hel", "delta:Hello", "complete:Hello!"};
        // A delta with an empty content array and a delta with no message report nothing.
        // "aborted" then completes with the last text, "Hi".
        QTest::newRow("empty delta changes nothing")
            << QList<Json>{chatEvent("delta", textMessage("Hi")),
                           chatEvent("delta", Json::object({{"content", Json::array()}})), chatEvent("delta"),
                           chatEvent("aborted")}
            << QStringList{"delta:Hi", "complete:Hi"};
        // A final whose text is empty completes with the last delta's text instead.
        QTest::newRow("empty final keeps the last delta")
            << QList<Json>{chatEvent("delta", textMessage("Hi")), chatEvent("final", textMessage(""))}
            << QStringList{"delta:Hi", "complete:Hi"};
        // With no delta seen, "aborted" completes with empty text.
        QTest::newRow("aborted before any delta") << QList<Json>{chatEvent("aborted")} << QStringList{"complete:"};
        // With no errorMessage in the payload, the error callback gets a fixed fallback text.
        QTest::newRow("error without a message") << QList<Json>{chatEvent("error")} << QStringList{"error:未知错误"};
        // errorMessage sits at the top level of the payload, next to state.
        QTest::newRow("error with a message") << QList<Json>{[] {
            Json e = chatEvent("error");
            e["errorMessage"] = "provider down";
            return e;
        }()} << QStringList{"error:provider down"};
        // The first event carrying a run id, here a "status" for A, fixes the run. B's delta is
        // then ignored, an event with no id is still taken, and A's final completes.
        QTest::newRow("the first run id is adopted")
            << QList<Json>{chatEvent("status", Json(), QStringLiteral("A")),
                           chatEvent("delta", textMessage("B says"), QStringLiteral("B")),
                           chatEvent("delta", textMessage("no id"), std::nullopt),
                           chatEvent("final", textMessage("A done"))}
            << QStringList{"delta:no id", "complete:A done"};
        // An event without a run id fixes nothing, so B's delta becomes the run. A's final is then
        // ignored and the run stays open until the timeout in listenerRules.
        QTest::newRow("an event without run id adopts nothing")
            << QList<Json>{chatEvent("delta", textMessage("x"), std::nullopt),
                           chatEvent("delta", textMessage("B"), QStringLiteral("B")),
                           chatEvent("final", textMessage("A"), QStringLiteral("A"))}
            << QStringList{"delta:x", "delta:B"};
        // Session is checked apart from the run id: a final for run A in another session is
        // dropped.
        QTest::newRow("other session ignored even with the run id")
            << QList<Json>{chatEvent("final", textMessage("other"), QStringLiteral("A"),
                                     QStringLiteral("agent:main:other")),
                           chatEvent("final", textMessage("mine"))}
            << QStringList{"complete:mine"};
        // After the final, a late delta and an error report nothing.
        QTest::newRow("nothing after the end")
            << QList<Json>{chatEvent("final", textMessage("done")), chatEvent("delta", textMessage("late")),
                           chatEvent("error")}
            << QStringList{"complete:done"};
        // States other than the known ones report nothing, even with text, as "thinking" here
        // shows.
        QTest::newRow("unknown states are ignored")
            << QList<Json>{chatEvent("status"), chatEvent("thinking", textMessage("t")),
                           chatEvent("final", textMessage("ok"))}
            << QStringList{"complete:ok"};
        // Here the message is a bare content array. The image part becomes inline markdown with a
        // placeholder in the text and is also counted in images, giving "+1img".
        QTest::newRow("images travel with the content")
            << QList<Json>{chatEvent("final", Json::array({{{"type", "text"}, {"text", "pic"}},
                                                           {{"type", "image"}, {"source", {{"data", "QUJD"}}}}}))}
            << QStringList{"complete:pic\n\n![image](data:image/png;base64,IMG_PLACEHOLDER_0)\n\n+1img"};
    }

    void listenerRules() {
        QFETCH(QList<Json>, events);
        QFETCH(QStringList, reported);
        FakeGateway gateway;
        gateway.chatScript = [events](FakeGateway& g, const Json&) {
            for (const Json& e : events)
                g.sendChatEvent(e);
        };
        ChatFixture fixture;
        ChatServiceOptions options = ChatFixture::shortOptions();
        // Only runs that the events left open use this wait; fireTimeout below ends them.
        options.runTimeout = 500ms;
        // Every event of the script reaches the run: each frame as it comes, none superseded.
        options.frameHandOffGap = 0ms;
        auto service = fixture.service(gateway.url(), QStringLiteral("t"), options);
        RunLog log;

        auto run = log.send(*service);
        // roundTrip follows, so every scripted event has reached the service before the log is
        // compared.
        QVERIFY(gateway.waitForRequests(QStringLiteral("chat.send")));
        roundTrip(*service);
        QCOMPARE(log.entries, reported);

        // A run that did not end by its events ends by the wait, reporting what it had; one that
        // ended waits no more.
        const bool ended = reported.last().startsWith(QLatin1String("complete:")) ||
                           reported.last().startsWith(QLatin1String("error:"));
        // The row expects fireTimeout to report a fired wait only when the run was still open.
        QCOMPARE(fixture.fireTimeout(500ms), !ended);
        TaskWait::waitFor(std::move(run));
        QStringList expected = reported;
        if (!ended)
            expected << QStringLiteral("complete:") + reported.last().section(QLatin1Char(':'), 1);
        QCOMPARE(log.entries, expected);
    }

    // Events that come before the chat.send response still reach the run, and the final ends it
    // without any timeout being fired.
    void eventsBeforeTheResponseAreSeen() {
        FakeGateway gateway;
        gateway.chatSendReply = [](FakeGateway& g, const Json& request) {
            g.sendChatEvent(chatEvent("delta", textMessage("early")));
            g.sendChatEvent(chatEvent("final", textMessage("early bird")));
            g.respond(request, true, Json::object({{"runId", "A"}}));
        };
        ChatFixture fixture;
        auto service = fixture.service(gateway.url());
        RunLog log;
        TaskWait::waitFor(log.send(*service));
        QCOMPARE(log.entries, QStringList({"delta:early", "complete:early bird"}));
    }

    void chatSendRequest() {
        FakeGateway gateway;
        // The event uses session agent:main:x, which matches the key sent below, so the run takes
        // it.
        gateway.chatScript = [](FakeGateway& g, const Json&) {
            g.sendChatEvent(chatEvent("final", textMessage("ok"), QStringLiteral("A"), QStringLiteral("agent:main:x")));
        };
        ChatFixture fixture;
        auto service = fixture.service(gateway.url());
        RunLog log;
        ConsoleCapture console;

        TaskWait::waitFor(log.send(*service, QStringLiteral("Hello there"), QStringLiteral("agent:main:x")));

        // Only connect and chat.send are sent; no other request precedes the run.
        QCOMPARE(gateway.methods(), QStringList({"connect", "chat.send"}));
        const Json params = gateway.requests(QStringLiteral("chat.send")).first()["params"];
        // Checks the order of the params as well as their names.
        QCOMPARE(memberNames(params), QStringList({"sessionKey", "message", "deliver", "timeoutMs", "idempotencyKey"}));
        // The idempotency key is pasted back in from the params, so every other field and value
        // must match exactly, including timeoutMs of 120000.
        QCOMPARE(JsonUtil::dump(params), QStringLiteral(R"({"sessionKey":"agent:main:x","message":"Hello there",)"
                                                        R"("deliver":true,"timeoutMs":120000,"idempotencyKey":%1})")
                                             .arg(JsonUtil::dump(params["idempotencyKey"])));
        // The idempotency key must parse as a random (version 4) UUID.
        QCOMPARE(QUuid::fromString(JsonUtil::qstr(params["idempotencyKey"].get<std::string>())).version(),
                 QUuid::Random);
        QVERIFY(console.lines().contains(QStringLiteral("[ChatService] Sending chat.send: sessionKey=agent:main:x")));
        QVERIFY(console.lines().contains(QStringLiteral("[ChatService] chat.send response ok=true")));
        QCOMPARE(log.entries, QStringList({"complete:ok"}));
    }

    // An error response to chat.send does not end the run; it keeps listening until its timeout.
    void refusedSendWaitsForEvents() {
        FakeGateway gateway;
        gateway.chatSendReply = [](FakeGateway& g, const Json& request) {
            g.respondError(request, Json::object({{"message", "busy"}}));
        };
        ChatFixture fixture;
        ChatServiceOptions options = ChatFixture::shortOptions();
        options.runTimeout = 400ms;
        auto service = fixture.service(gateway.url(), QStringLiteral("t"), options);
        RunLog log;
        ConsoleCapture console;

        auto run = log.send(*service);
        QTRY_VERIFY(console.lines().contains(
            QStringLiteral("[ChatService] chat.send rejected: busy, ignoring — waiting for events (WebUI behavior)")));
        // The refusal itself reports nothing to the caller.
        QVERIFY(log.entries.isEmpty());

        // Firing the 400ms wait ends the run with the empty text it had.
        QVERIFY(fixture.fireTimeout(400ms));
        TaskWait::waitFor(std::move(run));
        QCOMPARE(log.entries, QStringList({"complete:"}));
    }

    // A refusal with no error object logs a fallback text, and the final that follows still
    // completes the run.
    void refusalWithoutMessage() {
        FakeGateway gateway;
        gateway.chatSendReply = [](FakeGateway& g, const Json& request) {
            g.respond(request, false);
            g.sendChatEvent(chatEvent("final", textMessage("after all")));
        };
        ChatFixture fixture;
        auto service = fixture.service(gateway.url());
        RunLog log;
        ConsoleCapture console;
        TaskWait::waitFor(log.send(*service));
        QVERIFY(console.lines().contains(QStringLiteral(
            "[ChatService] chat.send rejected: 请求失败, ignoring — waiting for events (WebUI behavior)")));
        QCOMPARE(log.entries, QStringList({"complete:after all"}));
    }

    void sendFailures_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("reported");
        // "unreachable" points the service at port 1, where no gateway listens; "silent" leaves
        // chat.send unanswered; "close" drops the connection instead of replying.
        QTest::newRow("no gateway") << "unreachable"
                                    << "error:无法连接到网关";
        QTest::newRow("unanswered") << "silent"
                                    << "error:发送失败: TimeoutException: 请求超时: chat.send";
        QTest::newRow("connection lost") << "close"
                                         << "error:发送失败: Bad state: 连接已断开";
    }

    void sendFailures() {
        QFETCH(QString, how);
        QFETCH(QString, reported);
        FakeGateway gateway;
        if (how == QLatin1String("silent"))
            gateway.unansweredMethods << QStringLiteral("chat.send");
        if (how == QLatin1String("close"))
            gateway.chatSendReply = [](FakeGateway& g, const Json&) { g.closeClient(); };
        ChatFixture fixture;
        ChatServiceOptions options = ChatFixture::shortOptions();
        options.chatSendTimeout = 300ms;
        auto service =
            fixture.service(how == QLatin1String("unreachable") ? QStringLiteral("http://127.0.0.1:1") : gateway.url(),
                            QStringLiteral("t"), options);
        RunLog log;
        ConsoleCapture console;

        auto run = log.send(*service);
        // The request must be on the wire before the 300ms send wait is fired, or there is no wait
        // to fire yet.
        if (how == QLatin1String("silent")) {
            QVERIFY(gateway.waitForRequests(QStringLiteral("chat.send")));
            QVERIFY(fixture.fireTimeout(300ms));
        }
        TaskWait::waitFor(std::move(run));

        QCOMPARE(log.entries, QStringList{reported});
        // Only for the cases that reached a gateway: the failure is logged exactly once.
        if (how != QLatin1String("unreachable"))
            QCOMPARE(console.countStartingWith(QStringLiteral("[ChatService] chat.send error: ")), 1);

        // The listener is gone: a late event reaches nobody.
        if (how == QLatin1String("silent")) {
            // The ping round trip after it makes sure the late final has arrived before the log is
            // checked again.
            gateway.sendChatEvent(chatEvent("final", textMessage("late")));
            TaskWait::waitFor(service->_sendRequest(QStringLiteral("ping"), Json::object()));
            QCOMPARE(log.entries, QStringList{reported});
        }
    }

    void resolveSessionKey_data() {
        // The fake's reply is sent as raw text, so each row's frame reaches the service exactly as
        // written.
        QTest::addColumn<QString>("reply"); // the sessions.list response frame, %1 the id
        QTest::addColumn<QString>("key");
        // Keys under another agent are skipped; the first key under agent:main: is taken.
        QTest::newRow("a list, main agent second")
            << R"({"type":"res","id":"%1","ok":true,"payload":[{"key":"agent:helper:main"},{"key":"agent:main:work"}]})"
            << "agent:main:work";
        // When an entry has no "key", its "sessionKey" is read instead.
        QTest::newRow("sessionKey when key is absent")
            << R"({"type":"res","id":"%1","ok":true,"payload":[{"sessionKey":"agent:ops:a"},{"sessionKey":"agent:main:b"}]})"
            << "agent:main:b";
        // Items that are not objects are skipped, even a string that would match.
        QTest::newRow("object with sessions, items skipped")
            << R"({"type":"res","id":"%1","ok":true,"payload":{"sessions":[5,"agent:main:x",{"key":"agent:main:y"}]}})"
            << "agent:main:y";
        // With no entry under agent:main:, the default key is returned.
        QTest::newRow("nothing matching")
            << R"({"type":"res","id":"%1","ok":true,"payload":{"sessions":[{"key":"agent:other:main"}]}})"
            << "agent:main:main";
        // A refused response gives the default even though its payload has a match.
        QTest::newRow("refused") << R"({"type":"res","id":"%1","ok":false,"payload":[{"key":"agent:main:z"}]})"
                                 << "agent:main:main";
        // A payload that is neither a list nor an object with sessions gives the default.
        QTest::newRow("payload of another kind") << R"({"type":"res","id":"%1","ok":true,"payload":"agent:main:q"})"
                                                 << "agent:main:main";
    }

    void resolveSessionKey() {
        QFETCH(QString, reply);
        QFETCH(QString, key);
        FakeGateway gateway;
        // Marked unanswered so the fake does not reply on its own; the handler below sends the
        // row's frame with the id of the request just received.
        gateway.unansweredMethods << QStringLiteral("sessions.list");
        connect(&gateway, &FakeGateway::requestReceived, &gateway, [&gateway, reply](const QString& method) {
            if (method == QLatin1String("sessions.list"))
                gateway.sendText(reply.arg(JsonUtil::qstr(gateway.requests().last()["id"].get<std::string>())));
        });
        ChatFixture fixture;
        auto service = fixture.service(gateway.url());
        // Connected first so the capture below only sees the resolve step's lines.
        QVERIFY(TaskWait::waitFor(service->connect()));
        ConsoleCapture console;

        QCOMPARE(TaskWait::waitFor(service->resolveSessionKey()), key);
        QCOMPARE(console.countStartingWith(QStringLiteral("[ChatService] sessions.list ok=")), 1);
        // "Resolved session" is logged only when the key differs from the default.
        QCOMPARE(console.lines().contains(QStringLiteral("[ChatService] Resolved session: ") + key),
                 key != QLatin1String("agent:main:main"));
    }

    void resolveSessionKeyWithoutConnectionOrAnswer() {
        ChatFixture fixture;
        auto idle = fixture.service(QStringLiteral("http://127.0.0.1:1"));
        // With no gateway to reach, resolving falls back to the default key.
        QCOMPARE(TaskWait::waitFor(idle->resolveSessionKey()), QStringLiteral("agent:main:main"));

        FakeGateway gateway;
        gateway.unansweredMethods << QStringLiteral("sessions.list");
        ChatServiceOptions options = ChatFixture::shortOptions();
        options.requestTimeout = 200ms;
        auto service = fixture.service(gateway.url(), QStringLiteral("t"), options);
        QVERIFY(TaskWait::waitFor(service->connect()));
        ConsoleCapture console;
        auto resolving = service->resolveSessionKey();
        QVERIFY(gateway.waitForRequests(QStringLiteral("sessions.list")));
        // When the 200ms request wait runs out, the default is returned and the timeout is logged
        // instead of thrown.
        QVERIFY(fixture.fireTimeout(200ms));
        QCOMPARE(TaskWait::waitFor(std::move(resolving)), QStringLiteral("agent:main:main"));
        QVERIFY(console.lines().contains(
            QStringLiteral("[ChatService] resolveSessionKey error: TimeoutException: 请求超时: sessions.list")));
    }

    void abortChat() {
        FakeGateway gateway;
        ChatFixture fixture;
        auto service = fixture.service(gateway.url());

        // Before connect, abortChat sends nothing at all.
        TaskWait::waitFor(service->abortChat(kKey));
        QVERIFY(gateway.requests().isEmpty());

        QVERIFY(TaskWait::waitFor(service->connect()));
        TaskWait::waitFor(service->abortChat(QStringLiteral("agent:main:work")));
        const QList<Json> aborts = gateway.requests(QStringLiteral("chat.abort"));
        QCOMPARE(aborts.size(), 1);
        // The gateway refuses an empty run id; without one it stops the session's runs.
        QCOMPARE(JsonUtil::dump(aborts.first()["params"]), QStringLiteral(R"({"sessionKey":"agent:main:work"})"));

        gateway.unansweredMethods << QStringLiteral("chat.abort");
        ChatServiceOptions options = ChatFixture::shortOptions();
        options.requestTimeout = 200ms;
        // This service shares the gateway, whose request list still holds the first abort. That is
        // why the wait below is for a second chat.abort.
        auto slow = fixture.service(gateway.url(), QStringLiteral("t"), options);
        QVERIFY(TaskWait::waitFor(slow->connect()));
        ConsoleCapture console;
        auto aborting = slow->abortChat(kKey);
        QVERIFY(gateway.waitForRequests(QStringLiteral("chat.abort"), 2));
        // The abort's timeout is logged and the task still finishes without throwing.
        QVERIFY(fixture.fireTimeout(200ms));
        TaskWait::waitFor(std::move(aborting));
        QVERIFY(console.lines().contains(
            QStringLiteral("[ChatService] abort error: TimeoutException: 请求超时: chat.abort")));
    }

    // The gateway answers chat.abort with an "aborted" event. The run then completes with the text
    // of its last delta instead of waiting out its 10s timeout.
    void abortedRunEndsWithItsContent() {
        FakeGateway gateway;
        gateway.chatScript = [](FakeGateway& g, const Json&) {
            g.sendChatEvent(chatEvent("delta", textMessage("partial")));
        };
        connect(&gateway, &FakeGateway::requestReceived, &gateway, [&gateway](const QString& method) {
            if (method == QLatin1String("chat.abort"))
                gateway.sendChatEvent(chatEvent("aborted"));
        });
        ChatFixture fixture;
        ChatServiceOptions options = ChatFixture::shortOptions();
        options.runTimeout = 10s;
        auto service = fixture.service(gateway.url(), QStringLiteral("t"), options);
        RunLog log;
        auto run = log.send(*service);
        QTRY_COMPARE(log.entries, QStringList({"delta:partial"}));

        TaskWait::waitFor(service->abortChat(kKey));
        TaskWait::waitFor(std::move(run));
        QCOMPARE(log.entries, QStringList({"delta:partial", "complete:partial"}));
    }
};

// Runs the tests without a GUI application; the moc include below is needed because Q_OBJECT is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(TestChatRuns)
#include "tst_chat_runs.moc"
