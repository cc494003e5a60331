#include <functional>

#include <QTest>

#include "ai_config_fixture.h"
#include "core/state/root_scope.h"
#include "platform/platform_services.h"
#include "providers/claw_provider.h"
#include "support/console_capture.h"
#include "support/fake_backend.h"

using namespace AIConfigTest;
using QCoro::waitFor;

namespace {

using Setup = std::function<void(AIConfigNotifier&)>;

const QString kClaude = QStringLiteral("sk-ant-claude-default-0001");
const QString kClaude2 = QStringLiteral("sk-ant-claude-second-0002");
const QString kOpenAI = QStringLiteral("sk-openai-default-0003");
const QString kOpenAI2 = QStringLiteral("sk-openai-second-0004");
const QString kGemini = QStringLiteral("AIza-gemini-default-0005");
const QString kXai = QStringLiteral("xai-grok-default-0006");

void addKey(AIConfigNotifier& ai, AIProvider provider, const QString& key) {
    waitFor(ai.addApiKey(provider, QStringLiteral("Key"), key));
}

QString idOf(const AIConfigNotifier& ai, AIProvider provider, const QString& key) {
    for (const ApiKeyEntry& entry : ai.state().configs.find(provider)->apiKeys) {
        if (entry.key == key)
            return entry.id;
    }
    return QString();
}

// Claude active with a key and "claude-sonnet-4.6", and an OpenAI key.
void exampleSetup(AIConfigNotifier& ai) {
    addKey(ai, AIProvider::claude, kClaude);
    waitFor(ai.setSelectedModel(AIProvider::claude, QStringLiteral("claude-sonnet-4.6")));
    addKey(ai, AIProvider::openai, kOpenAI);
}

} // namespace

Q_DECLARE_METATYPE(Setup)

class TestAIConfigPush final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void envMaps_data();
    void envMaps();
    void noRecordGivesNothingToSend();

    void pushSendsOrderedBodyWithFreshToken();
    void pushOmitsWhatIsMissing_data();
    void pushOmitsWhatIsMissing();
    void pushOutcomes_data();
    void pushOutcomes();
    void scopePushesThroughTheSharedClient();

private:
    std::unique_ptr<FakeBackend> m_backend;
};

void TestAIConfigPush::initTestCase() {
    m_backend = std::make_unique<FakeBackend>();
    QVERIFY(m_backend->listen());
}

void TestAIConfigPush::envMaps_data() {
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QStringList>("expected");
    const QString c1 = QStringLiteral("c1");

    QTest::newRow("active provider, other provider's key")
        << Setup(exampleSetup)
        << QStringList{"ANTHROPIC_API_KEY=" + kClaude, "DEFAULT_MODEL=anthropic/claude-sonnet-4-6",
                       "OPENAI_API_KEY=" + kOpenAI};
    QTest::newRow("active provider with keys, no model") << Setup([](AIConfigNotifier& ai) {
        addKey(ai, AIProvider::claude, kClaude);
        waitFor(ai.setSelectedModel(AIProvider::claude, QString()));
        addKey(ai, AIProvider::gemini, kGemini);
    }) << QStringList{"ANTHROPIC_API_KEY=" + kClaude, "GEMINI_API_KEY=" + kGemini};
    QTest::newRow("active provider without key") << Setup([](AIConfigNotifier& ai) {
        ai.setActiveProvider(AIProvider::openai);
        addKey(ai, AIProvider::claude, kClaude);
    }) << QStringList{"DEFAULT_MODEL=openai/gpt-5.4", "ANTHROPIC_API_KEY=" + kClaude};
    QTest::newRow("chosen default key") << Setup([](AIConfigNotifier& ai) {
        addKey(ai, AIProvider::claude, kClaude);
        addKey(ai, AIProvider::claude, kClaude2);
        waitFor(ai.setDefaultApiKey(AIProvider::claude, idOf(ai, AIProvider::claude, kClaude2)));
    }) << QStringList{"ANTHROPIC_API_KEY=" + kClaude2, "DEFAULT_MODEL=anthropic/claude-opus-4-6"};
    QTest::newRow("assignment for a provider without keys") << Setup([c1](AIConfigNotifier& ai) {
        addKey(ai, AIProvider::claude, kClaude);
        ai.setClawModel(c1, AIProvider::gemini, QStringLiteral("gemini-2.5-pro"), std::nullopt);
    }) << QStringList{"DEFAULT_MODEL=google/gemini-2.5-pro", "ANTHROPIC_API_KEY=" + kClaude};
    QTest::newRow("assignment with its own key")
        << Setup([c1](AIConfigNotifier& ai) {
               addKey(ai, AIProvider::claude, kClaude);
               addKey(ai, AIProvider::claude, kClaude2);
               addKey(ai, AIProvider::openai, kOpenAI);
               ai.setClawModel(c1, AIProvider::claude, QStringLiteral("claude-opus-4.5"),
                               idOf(ai, AIProvider::claude, kClaude2));
           })
        << QStringList{"ANTHROPIC_API_KEY=" + kClaude2, "DEFAULT_MODEL=anthropic/claude-opus-4-5",
                       "OPENAI_API_KEY=" + kOpenAI};
    QTest::newRow("assignment whose key was removed") << Setup([c1](AIConfigNotifier& ai) {
        addKey(ai, AIProvider::openai, kOpenAI);
        addKey(ai, AIProvider::openai, kOpenAI2);
        const QString second = idOf(ai, AIProvider::openai, kOpenAI2);
        ai.setClawModel(c1, AIProvider::openai, QStringLiteral("gpt-5.2"), second);
        waitFor(ai.removeApiKey(AIProvider::openai, second));
    }) << QStringList{"OPENAI_API_KEY=" + kOpenAI, "DEFAULT_MODEL=openai/gpt-5.2"};
    QTest::newRow("assignment with a model outside the table") << Setup([c1](AIConfigNotifier& ai) {
        addKey(ai, AIProvider::other, kXai);
        ai.setClawModel(c1, AIProvider::other, QStringLiteral("grok-4"), std::nullopt);
    }) << QStringList{"XAI_API_KEY=" + kXai, "DEFAULT_MODEL=xai/grok-4"};
    QTest::newRow("another instance's assignment")
        << Setup([](AIConfigNotifier& ai) {
               exampleSetup(ai);
               ai.setClawModel(QStringLiteral("c2"), AIProvider::openai, QStringLiteral("gpt-5.2"), std::nullopt);
           })
        << QStringList{"ANTHROPIC_API_KEY=" + kClaude, "DEFAULT_MODEL=anthropic/claude-sonnet-4-6",
                       "OPENAI_API_KEY=" + kOpenAI};
    QTest::newRow("no keys, no model") << Setup([](AIConfigNotifier& ai) {
        waitFor(ai.setSelectedModel(AIProvider::claude, QString()));
    }) << QStringList{};
}

void TestAIConfigPush::envMaps() {
    QFETCH(Setup, setup);
    AIConfigStores stores;
    auto ai = notifier(stores);
    QTRY_VERIFY(!ai->state().isLoading);
    setup(*ai);
    QTEST(envLines(ai->buildEnvVarsForClaw(QStringLiteral("c1"))), "expected");
}

void TestAIConfigPush::noRecordGivesNothingToSend() {
    AIConfigStores stores;
    stores.secure.setFailing(true);
    ApiClient client(ApiClient::Options{m_backend->baseUrl()});
    m_backend->clearRequests();
    auto ai = notifier(stores, nullptr, [&client] { return withFreshToken(&client, QStringLiteral("tok"), 1); });
    QTRY_VERIFY(!ai->state().isLoading);
    QVERIFY(ai->buildEnvVarsForClaw(QStringLiteral("c1")).empty());
    ai->setClawModel(QStringLiteral("c1"), AIProvider::openai, QStringLiteral("gpt-5.2"), std::nullopt);
    QVERIFY(ai->buildEnvVarsForClaw(QStringLiteral("c1")).empty());
    QCOMPARE(waitFor(ai->syncConfigToClaw(QStringLiteral("c1"))), QStringLiteral("No AI configuration to sync"));
    QVERIFY(m_backend->requests().isEmpty());
    QVERIFY(ai->state().syncingClaws.isEmpty());
}

void TestAIConfigPush::pushSendsOrderedBodyWithFreshToken() {
    m_backend->clearRequests();
    m_backend->on("PUT", QStringLiteral("/claws/claw-7/agent-config"), FakeReply::json(R"({"success":true})"));
    AIConfigStores stores;
    ApiClient client(ApiClient::Options{m_backend->baseUrl()});
    client.authToken = QStringLiteral("tok-stale");
    auto ai = notifier(stores, nullptr, [&client] { return withFreshToken(&client, QStringLiteral("tok-fresh"), 20); });
    QTRY_VERIFY(!ai->state().isLoading);
    exampleSetup(*ai);

    ConsoleCapture console;
    QCOMPARE(waitFor(ai->syncConfigToClaw(QStringLiteral("claw-7"))), std::nullopt);

    const auto requests = m_backend->requestsTo("PUT", QStringLiteral("/claws/claw-7/agent-config"));
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests[0].header("Authorization"), QByteArray("Bearer tok-fresh"));
    const QString expected = QStringLiteral(R"({"agentId":"main","model":"anthropic/claude-sonnet-4-6",)"
                                            R"("envVars":{"ANTHROPIC_API_KEY":"%1","OPENAI_API_KEY":"%2"}})")
                                 .arg(kClaude, kOpenAI);
    QCOMPARE(QString::fromUtf8(requests[0].body), expected);
    QVERIFY(ai->state().syncingClaws.isEmpty());
    QVERIFY(!console.contains(kClaude));
    QVERIFY(!console.contains(kOpenAI));
}

void TestAIConfigPush::pushOmitsWhatIsMissing_data() {
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("body");
    QTest::newRow("model only") << Setup([](AIConfigNotifier& ai) {
        ai.setClawModel(QStringLiteral("c1"), AIProvider::gemini, QStringLiteral("gemini-2.5-pro"), std::nullopt);
    }) << R"({"agentId":"main","model":"google/gemini-2.5-pro"})";
    QTest::newRow("keys only") << Setup([](AIConfigNotifier& ai) {
        addKey(ai, AIProvider::other, kXai);
        waitFor(ai.setSelectedModel(AIProvider::claude, QString()));
    }) << QStringLiteral(R"({"agentId":"main","envVars":{"XAI_API_KEY":"%1"}})").arg(kXai);
}

void TestAIConfigPush::pushOmitsWhatIsMissing() {
    QFETCH(Setup, setup);
    QFETCH(QString, body);
    m_backend->clearRequests();
    m_backend->on("PUT", QStringLiteral("/claws/c1/agent-config"), FakeReply::json("{}"));
    AIConfigStores stores;
    ApiClient client(ApiClient::Options{m_backend->baseUrl()});
    auto ai = notifier(stores, nullptr, [&client] { return withFreshToken(&client, QStringLiteral("tok"), 1); });
    QTRY_VERIFY(!ai->state().isLoading);
    setup(*ai);
    QCOMPARE(waitFor(ai->syncConfigToClaw(QStringLiteral("c1"))), std::nullopt);
    const auto requests = m_backend->requestsTo("PUT", QStringLiteral("/claws/c1/agent-config"));
    QCOMPARE(requests.size(), 1);
    QCOMPARE(QString::fromUtf8(requests[0].body), body);
}

void TestAIConfigPush::pushOutcomes_data() {
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("message"); // "" for success
    QTest::addColumn<int>("requests");
    QTest::newRow("accepted") << "accept"
                              << "" << 1;
    QTest::newRow("refused") << "refuse"
                             << "Failed to update server configuration" << 1;
    QTest::newRow("connection cut") << "cut"
                                    << "Failed to update server configuration" << 1;
    QTest::newRow("token refresh fails") << "token"
                                         << "Sync error: token refresh failed" << 0;
    QTest::newRow("nothing to send") << "empty"
                                     << "No AI configuration to sync" << 0;
}

void TestAIConfigPush::pushOutcomes() {
    QFETCH(QString, outcome);
    QFETCH(QString, message);
    QFETCH(int, requests);
    const QString path = QStringLiteral("/claws/c-%1/agent-config").arg(outcome);
    m_backend->clearRequests();
    FakeReply reply = FakeReply::json(R"({"error":"rejected"})", outcome == QLatin1String("refuse") ? 500 : 200);
    reply.delayMs = 50;
    reply.closeMidBody = outcome == QLatin1String("cut");
    m_backend->on("PUT", path, reply);

    AIConfigStores stores;
    ApiClient client(ApiClient::Options{m_backend->baseUrl()});
    AIConfigNotifier::ApiClientSource source = [&client] { return withFreshToken(&client, QStringLiteral("tok"), 1); };
    if (outcome == QLatin1String("token"))
        source = failingTokenRefresh;
    auto ai = notifier(stores, nullptr, source);
    QTRY_VERIFY(!ai->state().isLoading);
    if (outcome == QLatin1String("empty"))
        waitFor(ai->setSelectedModel(AIProvider::claude, QString()));
    else
        exampleSetup(*ai);

    bool sawSyncing = false;
    bool sawFalse = false;
    const QString clawId = QStringLiteral("c-") + outcome;
    ai->watch(this, [&](const AIConfigState& state) {
        if (state.syncingClaws.contains(clawId))
            (state.syncingClaws.value(clawId) ? sawSyncing : sawFalse) = true;
    });
    ConsoleCapture console;
    const std::optional<QString> result = waitFor(ai->syncConfigToClaw(clawId));

    QCOMPARE(result.value_or(QString()), message);
    QCOMPARE(result.has_value(), !message.isEmpty());
    QVERIFY(sawSyncing);
    QVERIFY(!sawFalse);
    QVERIFY(!ai->state().syncingClaws.contains(clawId));
    QCOMPARE(m_backend->requestsTo("PUT", path).size(), requests);
    for (const QString& secret : {kClaude, kOpenAI})
        QVERIFY2(!console.contains(secret), qPrintable(console.text()));
}

void TestAIConfigPush::scopePushesThroughTheSharedClient() {
    m_backend->clearRequests();
    m_backend->on("PUT", QStringLiteral("/claws/c9/agent-config"), FakeReply::json("{}"));
    AIConfigStores stores;
    PlatformServices platform;
    platform.preferences = &stores.prefs;
    platform.secureStore = &stores.secure;
    RootScope scope(platform);
    const QString baseUrl = m_backend->baseUrl();
    scope.overrideProvider<SharedApiClient>(sharedApiClientProvider, [baseUrl](RootScope&) {
        return std::make_shared<SharedApiClient>(
            SharedApiClient{makeContainer<ApiClient>(ApiClient::Options{baseUrl})});
    });

    AIConfigNotifier& ai = scope.read(aiConfigProvider);
    QCOMPARE(&scope.read(aiConfigProvider), &ai);
    QTRY_VERIFY(!ai.state().isLoading);
    exampleSetup(ai);
    // Without Firebase the shared client carries no token.
    QCOMPARE(waitFor(ai.syncConfigToClaw(QStringLiteral("c9"))), std::nullopt);
    const auto requests = m_backend->requestsTo("PUT", QStringLiteral("/claws/c9/agent-config"));
    QCOMPARE(requests.size(), 1);
    QVERIFY(!requests[0].hasHeader("Authorization"));
}

QTEST_GUILESS_MAIN(TestAIConfigPush)
#include "tst_ai_config_push.moc"
