// End to end against a real OpenClaw gateway (the peer-openclaw fixture), whose model provider
// is the fake model server: a prompt with "[slow]" streams for a minute, one with "[fail]" is
// refused by the provider, anything else gets "Hello from the fake model.".
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "chat_fixture.h"
#include "platform/platform_services.h"
#include "platform/preferences.h"
#include "providers/chat_provider.h"
#include "support/console_capture.h"

using namespace std::chrono_literals;

namespace {

// Compared whole against the final message, and as a prefix against each streamed snapshot.
const QString kReply = QStringLiteral("Hello from the fake model.");

// Reads the path named by the variable; a missing variable or unreadable file gives an empty
// string, which initTestCase rejects. Trimming drops a trailing newline from the URL or token.
QString readPeerFile(const char* variable) {
    QFile file(qEnvironmentVariable(variable));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll()).trimmed();
}

// Every "chat" event payload the service receives.
struct EventLog {
    QList<Json> payloads;
    // A shared pointer to a const function, the form ChatEventListener takes; the lambda captures
    // this, so the log must outlive the service's use of it.
    ChatEventListener listener =
        std::make_shared<const std::function<void(const Json&)>>([this](const Json& p) { payloads.append(p); });

    QStringList states() const {
        QStringList names;
        for (const Json& p : payloads)
            names << JsonUtil::qstr(p.value("state", ""));
        return names;
    }
    QString errorMessage() const {
        // The first error payload decides; empty when no error arrived or it carried no
        // errorMessage.
        for (const Json& p : payloads)
            if (p.value("state", "") == "error")
                return JsonUtil::qstr(p.value("errorMessage", ""));
        return QString();
    }
};

} // namespace

class TestChatGateway final : public QObject {
    Q_OBJECT

    QString m_url;
    QString m_token;
    // Holds prefs.ini, so preferences are gone when the test object is.
    QTemporaryDir m_dir;
    std::unique_ptr<Preferences> m_prefs;
    MemorySecureStore m_secure;
    std::unique_ptr<RootScope> m_scope;
    ChatFixture m_fixture;
    // init clears it and cleanup adds its lines to m_allLines, so cleanupTestCase can check every
    // test's output together.
    std::unique_ptr<ConsoleCapture> m_console; // the current test's lines
    QStringList m_allLines;

    Claw instance(const QString& token) const {
        return Claw::fromJson(Json::object(
            {{"id", "claw-e2e"}, {"name", "Peer"}, {"ip", "198.51.100.9"}, {"gatewayToken", JsonUtil::str(token)}}));
    }

    // A chat whose service reaches the peer, whatever address the instance has.
    std::unique_ptr<ChatNotifier> chat() {
        // Only the run time-out is set, to a minute. options.tickers stays unset, unlike
        // ChatFixture::service, so nothing here waits on fireTimeout.
        ChatServiceOptions options;
        options.runTimeout = 60s;
        return std::make_unique<ChatNotifier>(
            QStringLiteral("claw-e2e"), *m_scope, [this, options](const QString&, const std::optional<QString>& token) {
                // The instance's address is never used: every service goes to m_url, with only the
                // token taken from the notifier.
                return std::make_shared<ChatService>(m_url, token, m_fixture.identitySource(), options);
            });
    }

private Q_SLOTS:
    void initTestCase() {
        m_url = readPeerFile("BRIMLET_OPENCLAW_URL_FILE");
        m_token = readPeerFile("BRIMLET_OPENCLAW_TOKEN_FILE");
        // Anything but a loopback http URL fails with this message, including the empty string
        // from a missing file.
        QVERIFY2(m_url.startsWith(QLatin1String("http://127.0.0.1:")), "the openclaw peer is not running");
        QVERIFY(!m_token.isEmpty());
        m_prefs = std::make_unique<Preferences>(m_dir.filePath(QStringLiteral("prefs.ini")));
        // Only the secure store and preferences are given; the other platform services are null.
        m_scope = std::make_unique<RootScope>(
            PlatformServices{nullptr, nullptr, &m_secure, nullptr, m_prefs.get(), nullptr, nullptr});
        m_console = std::make_unique<ConsoleCapture>();
    }

    void init() { m_console->clear(); }
    void cleanup() { m_allLines += m_console->lines(); }

    void cleanupTestCase() {
        // Reset before the checks so capture stops. The last test's lines were already added by
        // cleanup.
        m_console.reset();
        // Nothing secret reached the console in any test: the logged connect frames end long
        // before "device" and "auth".
        const QString all = m_allLines.join(QLatin1Char('\n'));
        // Proves the connect frame was logged at all, so the three absence checks below cannot
        // pass on an empty log.
        QVERIFY(
            all.contains(QStringLiteral("[ChatService] → {\"type\":\"req\",\"id\":\"req-1\",\"method\":\"connect\"")));
        QVERIFY(!all.contains(m_token));
        QVERIFY(!all.contains(QStringLiteral("\"signature\"")));
        QVERIFY(!all.contains(QStringLiteral("\"auth\"")));
    }

    void connectsWithTheSignedDeviceIdentity() {
        ChatService service(m_url, m_token, m_fixture.identitySource());
        const ConsoleCapture& console = *m_console;

        // The captured console text becomes the failure message, so a refused connect shows what
        // the service logged.
        QVERIFY2(TaskWait::waitFor(service.connect()), qPrintable(console.text()));

        QCOMPARE(service.connectionState(), GatewayConnectionState::connected);
        QVERIFY(console.lines().contains(QStringLiteral("[ChatService] ✅ Authenticated")));
        // This gateway asks an outdated web panel for its build first; the second request carries it.
        QVERIFY(console.lines().contains(QStringLiteral("[ChatService] Response id=req-1 ok=false")));
        QVERIFY(console.lines().contains(QStringLiteral("[ChatService] Response id=req-2 ok=true")));
        // mid(4) drops "http", so the expected line is "ws" followed by the rest of the peer URL.
        QVERIFY(console.lines().contains(QStringLiteral("[ChatService] Connecting to ws") + m_url.mid(4)));
        service.disconnect();
    }

    void streamedReplyFillsIn() {
        auto notifier = chat();
        QStringList streaming;
        // Records the last message's content on each state change while that message is still
        // streaming.
        notifier->watch(notifier.get(), [&streaming](const ChatSession& s) {
            if (!s.messages.isEmpty() && s.messages.last().isStreaming)
                streaming << s.messages.last().content;
        });

        TaskWait::waitFor(notifier->sendMessage(QStringLiteral("Say hello"), instance(m_token)));

        const ChatSession& state = notifier->state();
        QCOMPARE(state.messages.size(), 2);
        QCOMPARE(state.messages[0].content, QStringLiteral("Say hello"));
        QCOMPARE(state.messages[1].content, kReply);
        QVERIFY(!state.messages[1].isStreaming);
        QVERIFY(!state.messages[1].isError);
        QVERIFY(!state.isGenerating);
        // Each delta carried the reply so far and replaced the one before.
        QVERIFY(streaming.size() >= 2);
        for (int i = 1; i < streaming.size(); ++i) {
            // Each snapshot is a prefix of the final reply and never shorter than the one before.
            QVERIFY(kReply.startsWith(streaming[i]));
            QVERIFY(streaming[i].size() >= streaming[i - 1].size());
        }
        QVERIFY(streaming.last().size() > 0);
    }

    void resolvesTheMainSession() {
        // The previous test's conversation lives in the gateway's main session.
        ChatService service(m_url, m_token, m_fixture.identitySource());
        QVERIFY(TaskWait::waitFor(service.connect()));
        const ConsoleCapture& console = *m_console;
        // Depends on streamedReplyFillsIn having run first, because resolution goes through
        // sessions.list and needs a conversation in the main session.
        QCOMPARE(TaskWait::waitFor(service.resolveSessionKey()), QStringLiteral("agent:main:main"));
        QVERIFY(console.lines().contains(QStringLiteral("[ChatService] sessions.list ok=true")));
        QVERIFY(console.lines().contains(QStringLiteral("[ChatService] Resolved session: agent:main:main")));
        service.disconnect();
    }

    void stopOnASlowReplyEndsInAborted() {
        auto notifier = chat();
        auto run = notifier->sendMessage(QStringLiteral("Tell a long story [slow]"), instance(m_token));
        // Waits until the slow reply has visibly begun before stopping it.
        QTRY_VERIFY_WITH_TIMEOUT(notifier->state().messages.size() == 2 &&
                                     notifier->state().messages.last().content.startsWith(QLatin1String("word0")),
                                 30000);
        EventLog events;
        // Added only after streaming began, so the log holds what follows the stop, including the
        // gateway's "aborted" state.
        notifier->service()->addEventListener(events.listener);
        QElapsedTimer clock;
        clock.start();

        notifier->stopGenerating();
        // The notifier clears the generating and streaming flags at once, before the run task
        // returns.
        QVERIFY(!notifier->state().isGenerating);
        QVERIFY(!notifier->state().messages.last().isStreaming);
        TaskWait::waitFor(std::move(run));

        // The gateway stopped the run long before its minute of streaming was over.
        QVERIFY(clock.elapsed() < 20000);
        QTRY_VERIFY(events.states().contains(QStringLiteral("aborted")));
        const ChatMessage& reply = notifier->state().messages.last();
        QVERIFY(reply.content.startsWith(QLatin1String("word0")));
        // A word from late in the slow stream never arrived, so the reply was cut off partway.
        QVERIFY(!reply.content.contains(QLatin1String("word239")));
        QVERIFY(!reply.isError);
        QVERIFY(!reply.isStreaming);
    }

    void providerFailureEndsInTheRunsError() {
        auto notifier = chat();
        EventLog events;
        auto run = notifier->sendMessage(QStringLiteral("Please [fail]"), instance(m_token));
        // The service exists only once sendMessage has started, so the test waits for it before
        // adding the listener.
        QTRY_VERIFY(notifier->service());
        notifier->service()->addEventListener(events.listener);
        TaskWait::waitFor(std::move(run));

        const ChatMessage& reply = notifier->state().messages.last();
        QVERIFY(reply.isError);
        QVERIFY(!events.errorMessage().isEmpty());
        // The error bubble shows the gateway's errorMessage unchanged.
        QCOMPARE(reply.content, events.errorMessage());
        QVERIFY(!notifier->state().isGenerating);
    }

    void wrongTokenCannotConnect() {
        auto notifier = chat();
        const ConsoleCapture& console = *m_console;
        QElapsedTimer clock;
        clock.start();

        // The gateway refuses this token; as in chat(), the instance's address is ignored.
        TaskWait::waitFor(notifier->sendMessage(QStringLiteral("hello?"), instance(QStringLiteral("not-the-token"))));

        const ChatMessage& reply = notifier->state().messages.last();
        // The notifier's own connection-failure text, not the gateway's reason.
        QCOMPARE(reply.content, QStringLiteral("无法连接到网关"));
        QVERIFY(reply.isError);
        QVERIFY(clock.elapsed() < 15000); // refused and closed, not timed out
        // Even the rejected token must not reach the log.
        QVERIFY(!console.text().contains(QStringLiteral("not-the-token")));
    }
};

// No widgets are used, so the GUI-less main is enough.
QTEST_GUILESS_MAIN(TestChatGateway)
#include "tst_chat_gateway.moc"
