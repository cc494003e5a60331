/*
 * Integration tests for ChatNotifier against an in-process fake gateway. ChatSetup wires a
 * temporary Preferences file and an in-memory secure store into a RootScope. Its notifier factory
 * records each requested URL and returns a ChatService aimed at the fake gateway, using the
 * fixture's tickers, so timeouts fire only when a test fires them. Tests script the gateway's chat
 * events and send messages. They then compare the session as compact user:/reply: strings with
 * streaming and error markers. The cases cover streaming, reuse and reconnect, failures, stop, new
 * sessions, the per-instance provider family and model-name lookup.
 */
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "chat_fixture.h"
#include "platform/platform_services.h"
#include "platform/preferences.h"
#include "providers/ai_config_provider.h"
#include "providers/chat_provider.h"
#include "support/console_capture.h"
#include "support/fake_gateway.h"

using namespace std::chrono_literals;

// Lets QTest data columns and QFETCH hold std::optional<QString>, as initWithClaw_data needs.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Session key carried by every scripted event; the notifier is also expected to report it after a
// send.
const QString kKey = QStringLiteral("agent:main:main");

// Builds a Claw with id, name, ip and token; each key in extra overwrites or adds a field, which
// initWithClaw uses to change the name.
Claw claw(const Json& extra = Json::object()) {
    Json json =
        Json::object({{"id", "claw-1"}, {"name", "Crab"}, {"ip", "203.0.113.7"}, {"gatewayToken", "gw-secret"}});
    for (auto it = extra.begin(); it != extra.end(); ++it)
        json[it.key()] = it.value();
    return Claw::fromJson(json);
}

// A null text leaves out the message field (error and aborted events). An empty but non-null text
// still sends empty content, which the "empty" failure row relies on.
Json chatEvent(const QString& state, const QString& text = QString(), const QString& runId = QStringLiteral("A")) {
    Json payload = Json::object(
        {{"sessionKey", JsonUtil::str(kKey)}, {"runId", JsonUtil::str(runId)}, {"state", JsonUtil::str(state)}});
    if (!text.isNull())
        payload["message"] = Json::object({{"content", JsonUtil::str(text)}});
    return payload;
}

// A scope whose notifiers reach the fake gateway, whatever address the instance has.
struct ChatSetup {
    // Must be declared before prefs: members are built in declaration order, and prefs takes its
    // file path from dir.
    QTemporaryDir dir;
    Preferences prefs{dir.filePath(QStringLiteral("prefs.ini"))};
    MemorySecureStore secure;
    // Only the secure store and preferences are supplied; the other service slots are null.
    RootScope scope{PlatformServices{nullptr, nullptr, &secure, nullptr, &prefs, nullptr, nullptr}};
    ChatFixture fixture;
    FakeGateway gateway;
    ChatServiceOptions options = ChatFixture::shortOptions();
    QStringList requestedUrls;

    // Each call yields a notifier whose factory ignores the requested address and connects to the
    // fake gateway, passing the token through.
    std::unique_ptr<ChatNotifier> notifier(const QString& clawId = QStringLiteral("claw-1")) {
        return std::make_unique<ChatNotifier>(
            clawId, scope, [this](const QString& url, const std::optional<QString>& token) {
                requestedUrls << url;
                // options is read when a service is made, so changes tests make before the first
                // send still apply; each service gets its own ticker set from the fixture.
                ChatServiceOptions timed = options;
                timed.tickers = fixture.ticks.factory();
                return std::make_shared<ChatService>(gateway.url(), token, fixture.identitySource(), timed);
            });
    }
};

QStringList contents(const ChatSession& session) {
    QStringList texts;
    for (const ChatMessage& message : session.messages) {
        // Every role other than user is shown as a reply.
        QString text =
            (message.role == ChatRole::user ? QStringLiteral("user:") : QStringLiteral("reply:")) + message.content;
        if (message.isStreaming)
            text += QStringLiteral(" [streaming]");
        if (message.isError)
            text += QStringLiteral(" [error]");
        texts << text;
    }
    return texts;
}

} // namespace

class TestChatProvider final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Whitespace-only text adds no message and never creates a service.
    void blankTextAddsNothing() {
        ChatSetup setup;
        auto chat = setup.notifier();
        TaskWait::waitFor(chat->sendMessage(QStringLiteral(" \n\t "), claw()));
        QVERIFY(chat->state().messages.isEmpty());
        QVERIFY(!chat->service());
    }

    void streamedReplyFillsIn() {
        ChatSetup setup;
        // Every delta of the script is seen: each frame as it comes, none superseded on the way.
        setup.options.frameHandOffGap = std::chrono::milliseconds(0);
        setup.gateway.chatScript = [](FakeGateway& g, const Json&) {
            g.sendChatEvent(chatEvent("delta", "Hel"));
            g.sendChatEvent(chatEvent("delta", "Hello"));
            // The same text again changes nothing and is not announced.
            g.sendChatEvent(chatEvent("delta", "Hello"));
            g.sendChatEvent(chatEvent("final", "Hello there"));
        };
        auto chat = setup.notifier();
        QStringList seen;
        chat->watch(chat.get(), [&seen](const ChatSession& s) { seen << contents(s).join(QLatin1Char('|')); });
        ConsoleCapture console;

        // The surrounding spaces are trimmed: the session shows "hi", and chat.send carries "hi".
        TaskWait::waitFor(chat->sendMessage(QStringLiteral("  hi  "), claw()));

        QCOMPARE(contents(chat->state()), QStringList({"user:hi", "reply:Hello there"}));
        QVERIFY(!chat->state().isGenerating);
        // The first frame is the empty streaming reply placed before any delta. The repeated
        // "Hello" adds no frame, and the final frame clears the streaming marker.
        QCOMPARE(seen, QStringList({"user:hi|reply: [streaming]", "user:hi|reply:Hel [streaming]",
                                    "user:hi|reply:Hello [streaming]", "user:hi|reply:Hello there"}));
        // The factory was asked once, for the address derived from the claw's ip.
        QCOMPARE(setup.requestedUrls, QStringList{"https://203.0.113.7:18789"});
        QCOMPARE(JsonUtil::dump(setup.gateway.requests(QStringLiteral("chat.send")).first()["params"]["message"]),
                 QStringLiteral("\"hi\""));
        QVERIFY(console.lines().contains(QStringLiteral("[ChatProvider] Connecting to gateway...")));
        QVERIFY(console.lines().contains(QStringLiteral("[ChatProvider] Session key: agent:main:main")));
        // After the exchange the notifier reports the session key.
        QCOMPARE(chat->sessionKey(), std::optional<QString>(kKey));
    }

    void liveConnectionIsReused() {
        ChatSetup setup;
        setup.gateway.chatScript = [](FakeGateway& g, const Json&) { g.sendChatEvent(chatEvent("final", "ok")); };
        auto chat = setup.notifier();
        TaskWait::waitFor(chat->sendMessage(QStringLiteral("one"), claw()));
        TaskWait::waitFor(chat->sendMessage(QStringLiteral("two"), claw()));
        // The second send reuses the connection: one connect and one sessions.list, and the
        // factory is asked only once.
        QCOMPARE(setup.gateway.methods(), QStringList({"connect", "sessions.list", "chat.send", "chat.send"}));
        QCOMPARE(setup.requestedUrls.size(), 1);

        // After a lost connection the same service connects again and asks for the session again.
        setup.gateway.dropClient();
        QTRY_COMPARE(chat->service()->connectionState(), GatewayConnectionState::disconnected);
        TaskWait::waitFor(chat->sendMessage(QStringLiteral("three"), claw()));
        // mid(4) skips the first four calls. The reconnect repeats connect and sessions.list,
        // while the URL count stays at one because the same service is reused.
        QCOMPARE(setup.gateway.methods().mid(4), QStringList({"connect", "sessions.list", "chat.send"}));
        QCOMPARE(setup.requestedUrls.size(), 1);
        QCOMPARE(contents(chat->state()).last(), QStringLiteral("reply:ok"));
    }

    void sendWhileGeneratingIsDropped() {
        ChatSetup setup;
        setup.gateway.chatScript = [](FakeGateway& g, const Json&) { g.sendChatEvent(chatEvent("delta", "thinking")); };
        // A long run timeout keeps the first run alive while the second send is tried.
        setup.options.runTimeout = 10s;
        auto chat = setup.notifier();
        auto first = chat->sendMessage(QStringLiteral("first"), claw());
        QTRY_COMPARE(contents(chat->state()).last(), QStringLiteral("reply:thinking [streaming]"));

        // A send while generating returns without adding a message or issuing chat.send.
        TaskWait::waitFor(chat->sendMessage(QStringLiteral("second"), claw()));
        QCOMPARE(chat->state().messages.size(), 2);
        QCOMPARE(setup.gateway.requests(QStringLiteral("chat.send")).size(), 1);

        setup.gateway.sendChatEvent(chatEvent("final", "done"));
        // The first send's task ends only after the final event for its run.
        TaskWait::waitFor(std::move(first));
        QCOMPARE(contents(chat->state()), QStringList({"user:first", "reply:done"}));
    }

    // Each row pairs a failure scenario with the error reply the session must end with. The
    // non-English texts are the user-facing messages the code produces.
    void failureReplies_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("reply");
        QTest::newRow("no gateway address") << "no address"
                                            << "reply:网关地址不可用 [error]";
        QTest::newRow("gateway unreachable") << "unreachable"
                                             << "reply:无法连接到网关 [error]";
        QTest::newRow("run error") << "run error"
                                   << "reply:model exploded [error]";
        QTest::newRow("run error without text") << "bare error"
                                                << "reply:未知错误 [error]";
        QTest::newRow("nothing came") << "empty"
                                      << "reply:未收到回复 [error]";
        // The send-failure text embeds the exception name and the method that timed out.
        QTest::newRow("send unanswered") << "silent"
                                         << "reply:发送失败: TimeoutException: 请求超时: chat.send [error]";
    }

    void failureReplies() {
        QFETCH(QString, how);
        QFETCH(QString, reply);
        ChatSetup setup;
        // Short timeouts match the 300ms waits fired below, so both the send and the acceptance
        // timers can be triggered.
        setup.options.chatSendTimeout = 300ms;
        if (how == QLatin1String("unreachable"))
            setup.gateway.connectReply = FakeGateway::ConnectReply::refuse;
        setup.options.acceptanceTimeout = 300ms;
        if (how == QLatin1String("silent"))
            setup.gateway.unansweredMethods << QStringLiteral("chat.send");
        // Only the run error, bare error and empty rows script events; the other rows fail before
        // or during the send.
        setup.gateway.chatScript = [how](FakeGateway& g, const Json&) {
            if (how == QLatin1String("run error")) {
                Json e = chatEvent("error");
                e["errorMessage"] = "model exploded";
                g.sendChatEvent(e);
            } else if (how == QLatin1String("bare error")) {
                g.sendChatEvent(chatEvent("error"));
            } else if (how == QLatin1String("empty")) {
                g.sendChatEvent(chatEvent("final", ""));
            }
        };
        auto chat = setup.notifier();
        // A claw with only an id has no address, so the notifier must fail before connecting.
        const Claw target =
            how == QLatin1String("no address") ? Claw::fromJson(Json::object({{"id", "claw-1"}})) : claw();

        auto sending = chat->sendMessage(QStringLiteral("hello"), target);
        // The timers are virtual: wait until the fixture holds a pending 300ms wait, then fire it
        // so the refused connection times out.
        if (how == QLatin1String("unreachable")) {
            QTRY_VERIFY(setup.fixture.isWaiting(300ms));
            QVERIFY(setup.fixture.fireTimeout(300ms));
        }
        if (how == QLatin1String("silent")) {
            // Fire the send timeout only after chat.send has actually reached the gateway.
            QVERIFY(setup.gateway.waitForRequests(QStringLiteral("chat.send")));
            QVERIFY(setup.fixture.fireTimeout(300ms));
        }
        TaskWait::waitFor(std::move(sending));

        QCOMPARE(contents(chat->state()), QStringList({"user:hello", reply}));
        QVERIFY(!chat->state().isGenerating);
        // A missing address ends the run before the factory is asked or any connection is opened.
        if (how == QLatin1String("no address")) {
            QVERIFY(setup.requestedUrls.isEmpty());
            QCOMPARE(setup.gateway.connectionCount(), 0);
        }
    }

    void completionWithOnlyImagesIsNoError() {
        ChatSetup setup;
        setup.gateway.chatScript = [](FakeGateway& g, const Json&) {
            Json e = chatEvent("final");
            // Here message is a bare block array rather than an object with content; it parses the
            // same way.
            e["message"] = Json::array({{{"type", "image"}, {"bytes", "QUJD"}}});
            g.sendChatEvent(e);
        };
        auto chat = setup.notifier();
        TaskWait::waitFor(chat->sendMessage(QStringLiteral("draw"), claw()));
        const ChatMessage& reply = chat->state().messages.last();
        // No media type is given, so the placeholder uses image/png.
        QCOMPARE(reply.content, QStringLiteral("\n\n![image](data:image/png;base64,IMG_PLACEHOLDER_0)\n\n"));
        QCOMPARE(reply.images, QList<ImageBlock>{ImageBlock{"QUJD"}});
        QVERIFY(!reply.isError);
    }

    void stopKeepsTheTextAndAbortsTheSession() {
        ChatSetup setup;
        setup.options.runTimeout = 10s;
        setup.gateway.chatScript = [](FakeGateway& g, const Json&) { g.sendChatEvent(chatEvent("delta", "partial")); };
        auto chat = setup.notifier();
        auto run = chat->sendMessage(QStringLiteral("go"), claw());
        QTRY_COMPARE(contents(chat->state()).last(), QStringLiteral("reply:partial [streaming]"));

        // stopGenerating updates the state at once, as the checks run without waiting. chat.abort
        // goes out asynchronously, hence waitForRequests.
        chat->stopGenerating();

        QCOMPARE(contents(chat->state()), QStringList({"user:go", "reply:partial"}));
        QVERIFY(!chat->state().isGenerating);
        QVERIFY(setup.gateway.waitForRequests(QStringLiteral("chat.abort")));
        // The abort request carries only the session key.
        QCOMPARE(JsonUtil::dump(setup.gateway.requests(QStringLiteral("chat.abort")).first()["params"]),
                 QStringLiteral(R"({"sessionKey":"agent:main:main"})"));

        // The stopped run still ends the same reply.
        setup.gateway.sendChatEvent(chatEvent("aborted"));
        TaskWait::waitFor(std::move(run));
        // The aborted event leaves the stopped reply's text unchanged.
        QCOMPARE(contents(chat->state()), QStringList({"user:go", "reply:partial"}));
    }

    void lateCallbacksOfAStoppedRunStayAway() {
        ChatSetup setup;
        setup.options.runTimeout = 10s;
        int sends = 0;
        // Replaces the default chat.send handling: acknowledge, then stream a delta tagged run A
        // for the first send and run B for the second.
        setup.gateway.chatSendReply = [&sends](FakeGateway& g, const Json& request) {
            ++sends;
            g.respond(request, true);
            g.sendChatEvent(chatEvent("delta", sends == 1 ? "old" : "new", sends == 1 ? "A" : "B"));
        };
        auto chat = setup.notifier();
        auto oldRun = chat->sendMessage(QStringLiteral("first"), claw());
        QTRY_COMPARE(contents(chat->state()).last(), QStringLiteral("reply:old [streaming]"));
        chat->stopGenerating();

        // A new send is accepted right after stop, because stop cleared isGenerating.
        auto newRun = chat->sendMessage(QStringLiteral("second"), claw());
        QTRY_COMPARE(contents(chat->state()).last(), QStringLiteral("reply:new [streaming]"));

        // Run A's events reach the old run only; it may not touch the newer reply.
        setup.gateway.sendChatEvent(chatEvent("final", "old finished", "A"));
        TaskWait::waitFor(std::move(oldRun));
        // The old reply keeps its stop-time text "old", not "old finished", and the newer reply
        // keeps streaming.
        QCOMPARE(contents(chat->state()),
                 QStringList({"user:first", "reply:old", "user:second", "reply:new [streaming]"}));
        QVERIFY(chat->state().isGenerating);

        setup.gateway.sendChatEvent(chatEvent("final", "new finished", "B"));
        TaskWait::waitFor(std::move(newRun));
        QCOMPARE(contents(chat->state()).last(), QStringLiteral("reply:new finished"));
    }

    void newSessionForgetsTheAbandonedRun() {
        ChatSetup setup;
        // A shorter run timeout lets the abandoned run be ended later by firing its own wait.
        setup.options.runTimeout = 1500ms;
        setup.gateway.chatScript = [](FakeGateway& g, const Json&) {
            g.sendChatEvent(chatEvent("delta", "streaming"));
        };
        auto chat = setup.notifier();
        auto run = chat->sendMessage(QStringLiteral("go"), claw());
        QTRY_COMPARE(contents(chat->state()).last(), QStringLiteral("reply:streaming [streaming]"));
        // Holding this shared pointer keeps the first service observable after newSession releases
        // it.
        const auto firstService = chat->service();

        // newSession clears messages, drops the service and session key, and disconnects, without
        // sending chat.abort.
        chat->newSession();

        QVERIFY(chat->state().messages.isEmpty());
        QVERIFY(!chat->state().isGenerating);
        QVERIFY(!chat->service());
        QVERIFY(!chat->sessionKey());
        QCOMPARE(firstService->connectionState(), GatewayConnectionState::disconnected);
        QTRY_VERIFY(!setup.gateway.hasClient());
        QVERIFY(!setup.gateway.methods().contains(QStringLiteral("chat.abort")));

        // The abandoned run ends by its own wait without showing anything.
        QVERIFY(setup.fixture.fireTimeout(1500ms));
        TaskWait::waitFor(std::move(run));
        QVERIFY(chat->state().messages.isEmpty());

        // The next message connects anew and asks for the session again.
        setup.gateway.chatScript = [](FakeGateway& g, const Json&) {
            g.sendChatEvent(chatEvent("final", "fresh", "C"));
        };
        TaskWait::waitFor(chat->sendMessage(QStringLiteral("again"), claw()));
        QCOMPARE(contents(chat->state()), QStringList({"user:again", "reply:fresh"}));
        // Two sessions.list calls in total: the new service asks for the session again.
        QCOMPARE(setup.gateway.requests(QStringLiteral("sessions.list")).size(), 2);
        QVERIFY(chat->service() != firstService);
    }

    void newSessionWhileConnectingSendsNothing() {
        ChatSetup setup;
        // The gateway never answers connect, so the run stays in the connecting step until the
        // acceptance timeout is fired.
        setup.gateway.connectReply = FakeGateway::ConnectReply::silent;
        setup.options.acceptanceTimeout = 300ms;
        auto chat = setup.notifier();
        auto run = chat->sendMessage(QStringLiteral("go"), claw());
        QVERIFY(setup.gateway.waitForRequests(QStringLiteral("connect")));

        // Starting a new session during connect clears the pending user message; after the timeout
        // nothing is sent.
        chat->newSession();
        QVERIFY(setup.fixture.fireTimeout(300ms));
        TaskWait::waitFor(std::move(run));

        QVERIFY(chat->state().messages.isEmpty());
        // Only the connect request ever reached the gateway, over a single connection.
        QCOMPARE(setup.gateway.methods(), QStringList{"connect"});
        QCOMPARE(setup.gateway.connectionCount(), 1);
    }

    void familyKeepsOneNotifierPerInstance() {
        ChatSetup setup;
        // The provider family returns one notifier per claw id, and each notifier's state carries
        // its own id.
        ChatNotifier& a = setup.scope.read(chatProvider, QStringLiteral("claw-1"));
        ChatNotifier& again = setup.scope.read(chatProvider, QStringLiteral("claw-1"));
        ChatNotifier& b = setup.scope.read(chatProvider, QStringLiteral("claw-2"));
        QCOMPARE(&a, &again);
        QVERIFY(&a != &b);
        QCOMPARE(a.state().clawId, QStringLiteral("claw-1"));
        QCOMPARE(b.state().clawId, QStringLiteral("claw-2"));
    }

    void initWithClaw_data() {
        QTest::addColumn<QStringList>("stored"); // key=value preference items
        QTest::addColumn<std::optional<QString>>("modelName");
        // The per-claw assignment wins over the active provider's setting, and the stored id is
        // shown by its display name.
        QTest::newRow("assignment") << QStringList{"claw_model_provider_claw-1=openai",
                                                   "claw_model_model_claw-1=gpt-5.4",
                                                   "ai_config_active_provider=claude"}
                                    << std::optional<QString>(QStringLiteral("GPT-5.4"));
        QTest::newRow("active provider's model")
            << QStringList{"ai_config_active_provider=claude", "ai_config_claude_model=claude-opus-4.5"}
            << std::optional<QString>(QStringLiteral("Claude Opus 4.5"));
        // An id with no display-name entry leaves modelName unset.
        QTest::newRow("model not in the table")
            << QStringList{"ai_config_claude_model=claude-unknown"} << std::optional<QString>();
    }

    void initWithClaw() {
        QFETCH(QStringList, stored);
        QFETCH(std::optional<QString>, modelName);
        ChatSetup setup;
        for (const QString& item : stored)
            setup.prefs.setString(item.section(QLatin1Char('='), 0, 0), item.section(QLatin1Char('='), 1));
        AIConfigNotifier& ai = setup.scope.read(aiConfigProvider);
        // Wait until the AI configuration has loaded, since the model name is resolved from it.
        QTRY_VERIFY(!ai.state().isLoading && !ai.state().configs.isEmpty());
        auto chat = setup.notifier();

        chat->initWithClaw(claw());
        QCOMPARE(chat->state().clawName, QStringLiteral("Crab"));
        QCOMPARE(chat->state().modelName, modelName);

        // Recorded once: a second screen opening changes nothing.
        chat->initWithClaw(claw(Json::object({{"name", "Other"}})));
        QCOMPARE(chat->state().clawName, QStringLiteral("Crab"));
        QCOMPARE(chat->state().modelName, modelName);
    }
};

QTEST_GUILESS_MAIN(TestChatProvider)
#include "tst_chat_provider.moc"
