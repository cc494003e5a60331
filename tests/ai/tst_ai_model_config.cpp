#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QUuid>

#include "models/ai_model_config.h"

Q_DECLARE_METATYPE(AIProvider)

namespace {

ApiKeyEntry key(const QString& id, const QString& text = QStringLiteral("sk-0123456789abcdef")) {
    return ApiKeyEntry{id, QStringLiteral("Key ") + id, text, QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5, 6)), 0};
}

AIProviderConfig configWith(AIProvider provider, QList<ApiKeyEntry> keys, std::optional<QString> defaultId,
                            QString model) {
    AIProviderConfig config = AIProviderConfig::empty(provider);
    config.apiKeys = std::move(keys);
    config.defaultApiKeyId = std::move(defaultId);
    config.selectedModel = std::move(model);
    return config;
}

} // namespace

class TestAIModelConfig final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void providerRows_data();
    void providerRows();
    void fromIdFallsBackToClaude_data();
    void fromIdFallsBackToClaude();
    void modelTableShape();
    void everyModelRow_data();
    void everyModelRow();
    void resolveApiModelId_data();
    void resolveApiModelId();

    void maskedKey_data();
    void maskedKey();
    void keyTimeRoundTrips_data();
    void keyTimeRoundTrips();
    void keyTimeWithZoneReadsAsLocal();
    void newEntryJsonShape();
    void fromJsonRefuses_data();
    void fromJsonRefuses();
    void entryCopyKeepsIdentity();

    void defaultApiKey_data();
    void defaultApiKey();
    void isConfigured_data();
    void isConfigured();
    void providerCopyCannotClearDefaultKey();
    void configMapKeepsInsertionOrder();

    void effectiveModelName_data();
    void effectiveModelName();
};

void TestAIModelConfig::providerRows_data() {
    QTest::addColumn<AIProvider>("provider");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("keyVariable");
    QTest::addColumn<QString>("modelPrefix");
    QTest::addColumn<QString>("descriptionKey");
    QTest::addColumn<uint>("accent");
    QTest::newRow("claude") << AIProvider::claude << "claude"
                            << "Claude"
                            << "Anthropic"
                            << "ANTHROPIC_API_KEY"
                            << "anthropic"
                            << "aiConfig.claudeDesc" << 0xFFD4A574u;
    QTest::newRow("openai") << AIProvider::openai << "openai"
                            << "GPT"
                            << "OpenAI"
                            << "OPENAI_API_KEY"
                            << "openai"
                            << "aiConfig.openaiDesc" << 0xFF10A37Fu;
    QTest::newRow("gemini") << AIProvider::gemini << "gemini"
                            << "Gemini"
                            << "Google"
                            << "GEMINI_API_KEY"
                            << "google"
                            << "aiConfig.geminiDesc" << 0xFF4285F4u;
    QTest::newRow("other") << AIProvider::other << "other"
                           << "Other"
                           << "xAI & more"
                           << "XAI_API_KEY"
                           << "xai"
                           << "aiConfig.localDesc" << 0xFFFF6B35u;
}

void TestAIModelConfig::providerRows() {
    QFETCH(AIProvider, provider);
    QFETCH(QString, id);
    QCOMPARE(provider.id(), id);
    QTEST(provider.displayName(), "displayName");
    QTEST(provider.subtitle(), "subtitle");
    QTEST(provider.keyVariable(), "keyVariable");
    QTEST(provider.modelPrefix(), "modelPrefix");
    QTEST(provider.descriptionKey(), "descriptionKey");
    QTEST(static_cast<uint>(provider.accentColor()), "accent");
    QCOMPARE(AIProvider::fromId(id), provider);
}

void TestAIModelConfig::fromIdFallsBackToClaude_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<AIProvider>("expected");
    QTest::newRow("openai") << "openai" << AIProvider::openai;
    QTest::newRow("other") << "other" << AIProvider::other;
    QTest::newRow("xai is not an id") << "xai" << AIProvider::claude;
    QTest::newRow("empty") << "" << AIProvider::claude;
    QTest::newRow("case matters") << "Gemini" << AIProvider::claude;
}

void TestAIModelConfig::fromIdFallsBackToClaude() {
    QFETCH(QString, text);
    QTEST(AIProvider::fromId(text), "expected");
}

void TestAIModelConfig::modelTableShape() {
    const auto& values = AIProvider::values();
    QCOMPARE(int(values.size()), 4);
    QCOMPARE(values[0], AIProvider::claude);
    QCOMPARE(values[3], AIProvider::other);

    const QList<int> counts{6, 7, 4, 1};
    int total = 0;
    QSet<QString> ids;
    for (int i = 0; i < 4; ++i) {
        const QList<AIModelOption>& rows = ModelsByProvider::of(values[i]);
        QCOMPARE(rows.size(), counts[i]);
        total += rows.size();
        for (int r = 0; r < rows.size(); ++r) {
            QCOMPARE(rows[r].isDefault, r == 0);
            ids.insert(rows[r].id);
            // Only the Claude names differ from their ids, by dashes for dots.
            if (values[i] == AIProvider::claude)
                QCOMPARE(rows[r].apiModelId, QString(rows[r].id).replace(u'.', u'-'));
            else
                QCOMPARE(rows[r].apiModelId, rows[r].id);
        }
    }
    QCOMPARE(total, 18);
    QCOMPARE(ids.size(), 18);
    QCOMPARE(ModelsByProvider::of(AIProvider::claude)[5].description, QStringLiteral("0.33x · Fast & affordable"));
    QCOMPARE(ModelsByProvider::of(AIProvider::gemini)[0].displayName, QStringLiteral("Gemini 3.1 Pro (Preview)"));
}

void TestAIModelConfig::everyModelRow_data() {
    QTest::addColumn<AIProvider>("provider");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("claude")
        << AIProvider::claude
        << QStringList{"claude-opus-4.6 | claude-opus-4-6 | Claude Opus 4.6 | 3x · Latest flagship",
                       "claude-opus-4.5 | claude-opus-4-5 | Claude Opus 4.5 | 3x · Flagship",
                       "claude-sonnet-4.6 | claude-sonnet-4-6 | Claude Sonnet 4.6 | 1x · Latest balanced",
                       "claude-sonnet-4.5 | claude-sonnet-4-5 | Claude Sonnet 4.5 | 1x · Balanced",
                       "claude-sonnet-4 | claude-sonnet-4 | Claude Sonnet 4 | 1x · Stable",
                       "claude-haiku-4.5 | claude-haiku-4-5 | Claude Haiku 4.5 | 0.33x · Fast & affordable"};
    QTest::newRow("openai") << AIProvider::openai
                            << QStringList{
                                   "gpt-5.4 | gpt-5.4 | GPT-5.4 | 1x · Latest",
                                   "gpt-5.3-codex | gpt-5.3-codex | GPT-5.3 Codex | 1x · Code gen",
                                   "gpt-5.2-codex | gpt-5.2-codex | GPT-5.2 Codex | 1x · Code gen",
                                   "gpt-5.2 | gpt-5.2 | GPT-5.2 | 1x · General",
                                   "gpt-5.1-codex-max | gpt-5.1-codex-max | GPT-5.1 Codex Max | 1x · Code gen",
                                   "gpt-5.1 | gpt-5.1 | GPT-5.1 | 1x · General",
                                   "gpt-5.1-codex-mini | gpt-5.1-codex-mini | GPT-5.1 Codex Mini | 0.33x · Preview"};
    QTest::newRow("gemini")
        << AIProvider::gemini
        << QStringList{
               "gemini-3.1-pro-preview | gemini-3.1-pro-preview | Gemini 3.1 Pro (Preview) | 1x · Latest preview",
               "gemini-3-pro-preview | gemini-3-pro-preview | Gemini 3 Pro (Preview) | 1x · Preview",
               "gemini-3-flash-preview | gemini-3-flash-preview | Gemini 3 Flash (Preview) | 0.33x · Fast preview",
               "gemini-2.5-pro | gemini-2.5-pro | Gemini 2.5 Pro | 1x · Stable"};
    QTest::newRow("other") << AIProvider::other
                           << QStringList{
                                  "grok-code-fast-1 | grok-code-fast-1 | Grok Code Fast 1 | 0.25x · Fast coding"};
}

// Every row as the settings screen shows it and the push sends it.
void TestAIModelConfig::everyModelRow() {
    QFETCH(AIProvider, provider);
    QFETCH(QStringList, rows);
    QStringList held;
    for (const AIModelOption& row : ModelsByProvider::of(provider))
        held.append(QStringList{row.id, row.apiModelId, row.displayName, row.description}.join(QStringLiteral(" | ")));
    QCOMPARE(held, rows);
}

void TestAIModelConfig::resolveApiModelId_data() {
    QTest::addColumn<AIProvider>("provider");
    QTest::addColumn<QString>("modelId");
    QTest::addColumn<QString>("expected");
    QTest::newRow("claude dots to dashes") << AIProvider::claude << "claude-sonnet-4.6"
                                           << "claude-sonnet-4-6";
    QTest::newRow("openai unchanged") << AIProvider::openai << "gpt-5.4"
                                      << "gpt-5.4";
    QTest::newRow("another provider's id") << AIProvider::openai << "claude-opus-4.6"
                                           << "claude-opus-4.6";
    QTest::newRow("custom id") << AIProvider::claude << "my-model"
                               << "my-model";
}

void TestAIModelConfig::resolveApiModelId() {
    QFETCH(AIProvider, provider);
    QFETCH(QString, modelId);
    QTEST(::resolveApiModelId(provider, modelId), "expected");
}

void TestAIModelConfig::maskedKey_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("masked");
    QTest::newRow("empty") << ""
                           << "****";
    QTest::newRow("12 characters") << "abcdefghijkl"
                                   << "****";
    QTest::newRow("13 characters") << "abcdefghijklm"
                                   << "abcd...jklm";
    QTest::newRow("long") << "sk-ant-api03-0123456789-WXYZ"
                          << "sk-a...WXYZ";
}

void TestAIModelConfig::maskedKey() {
    QFETCH(QString, text);
    QTEST(key(QStringLiteral("1"), text).maskedKey(), "masked");
}

void TestAIModelConfig::keyTimeRoundTrips_data() {
    QTest::addColumn<QString>("createdAt");
    QTest::newRow("milliseconds") << "2025-03-04T05:06:07.089";
    QTest::newRow("zero milliseconds") << "2025-03-04T05:06:07.000";
    QTest::newRow("microseconds") << "2025-03-04T05:06:07.089123";
    QTest::newRow("one microsecond") << "2025-12-31T23:59:59.000001";
}

void TestAIModelConfig::keyTimeRoundTrips() {
    QFETCH(QString, createdAt);
    const Json stored = Json::parse(
        QStringLiteral(R"({"id":"a","name":"Work","key":"sk-x","createdAt":"%1"})").arg(createdAt).toStdString());
    const auto entry = ApiKeyEntry::fromJson(stored);
    QVERIFY(entry);
    QCOMPARE(JsonUtil::qstr(entry->toJson().dump()), JsonUtil::qstr(stored.dump()));
}

void TestAIModelConfig::keyTimeWithZoneReadsAsLocal() {
    const auto entry = ApiKeyEntry::fromJson(
        Json::parse(R"({"id":"a","name":"n","key":"k","createdAt":"2025-03-04T05:06:07.250+02:00"})"));
    QVERIFY(entry);
    const QDateTime utc(QDate(2025, 3, 4), QTime(3, 6, 7, 250), Qt::UTC);
    QCOMPARE(entry->createdAt, utc);
    QCOMPARE(entry->createdAt.timeSpec(), Qt::LocalTime);
    const QString written = JsonUtil::qstr(entry->toJson()["createdAt"].get<std::string>());
    QCOMPARE(written, utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")));
}

void TestAIModelConfig::newEntryJsonShape() {
    const ApiKeyEntry entry = ApiKeyEntry::create(QStringLiteral("Work"), QStringLiteral("sk-secret"));
    QCOMPARE(QUuid::fromString(entry.id).version(), QUuid::Random);
    QVERIFY(qAbs(entry.createdAt.secsTo(QDateTime::currentDateTime())) < 5);

    const Json json = entry.toJson();
    QStringList members;
    for (const auto& [name, value] : json.items())
        members << JsonUtil::qstr(name);
    QCOMPARE(members, (QStringList{"id", "name", "key", "createdAt"}));
    static const QRegularExpression format(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?$)"));
    const QString createdAt = JsonUtil::qstr(json["createdAt"].get<std::string>());
    QVERIFY2(format.match(createdAt).hasMatch(), qPrintable(createdAt));
    QCOMPARE(ApiKeyEntry::fromJson(json), entry);
}

void TestAIModelConfig::fromJsonRefuses_data() {
    QTest::addColumn<QString>("json");
    QTest::newRow("missing key") << R"({"id":"a","name":"n","createdAt":"2025-01-01T00:00:00.000"})";
    QTest::newRow("name not text") << R"({"id":"a","name":3,"key":"k","createdAt":"2025-01-01T00:00:00.000"})";
    QTest::newRow("null id") << R"({"id":null,"name":"n","key":"k","createdAt":"2025-01-01T00:00:00.000"})";
    QTest::newRow("time not a time") << R"({"id":"a","name":"n","key":"k","createdAt":"yesterday"})";
    QTest::newRow("impossible date") << R"({"id":"a","name":"n","key":"k","createdAt":"2025-02-30T00:00:00.000"})";
    QTest::newRow("time as number") << R"({"id":"a","name":"n","key":"k","createdAt":1700000000})";
    QTest::newRow("not an object") << R"(["a","n","k"])";
}

void TestAIModelConfig::fromJsonRefuses() {
    QFETCH(QString, json);
    QCOMPARE(ApiKeyEntry::fromJson(Json::parse(json.toStdString())), std::nullopt);
}

void TestAIModelConfig::entryCopyKeepsIdentity() {
    const ApiKeyEntry original = key(QStringLiteral("7"));
    const ApiKeyEntry renamed = original.copyWith({.name = QStringLiteral("Work")});
    QCOMPARE(renamed.name, QStringLiteral("Work"));
    QCOMPARE(renamed.key, original.key);
    const ApiKeyEntry rekeyed = renamed.copyWith({.key = QStringLiteral("sk-new")});
    QCOMPARE(rekeyed.key, QStringLiteral("sk-new"));
    QCOMPARE(rekeyed.name, QStringLiteral("Work"));
    QCOMPARE(rekeyed.id, original.id);
    QCOMPARE(rekeyed.createdAt, original.createdAt);
}

void TestAIModelConfig::defaultApiKey_data() {
    QTest::addColumn<QStringList>("keyIds");
    QTest::addColumn<QString>("defaultId"); // "-" for none
    QTest::addColumn<QString>("expected");  // "" for no default key
    QTest::newRow("no keys") << QStringList{} << "-"
                             << "";
    QTest::newRow("no keys, id set") << QStringList{} << "a"
                                     << "";
    QTest::newRow("no id gives the first") << QStringList{"a", "b"} << "-"
                                           << "a";
    QTest::newRow("id names the second") << QStringList{"a", "b"} << "b"
                                         << "b";
    QTest::newRow("id names no key") << QStringList{"a", "b"} << "gone"
                                     << "";
}

void TestAIModelConfig::defaultApiKey() {
    QFETCH(QStringList, keyIds);
    QFETCH(QString, defaultId);
    QFETCH(QString, expected);
    QList<ApiKeyEntry> keys;
    for (const QString& id : keyIds)
        keys << key(id);
    const AIProviderConfig config =
        configWith(AIProvider::openai, keys, defaultId == QLatin1String("-") ? std::nullopt : std::optional(defaultId),
                   QStringLiteral("gpt-5.4"));
    const auto found = config.defaultApiKey();
    QCOMPARE(found ? found->id : QString(), expected);
}

void TestAIModelConfig::isConfigured_data() {
    QTest::addColumn<bool>("withKey");
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("configured");
    QTest::newRow("key and model") << true << "gpt-5.4" << true;
    QTest::newRow("key, no model") << true << "" << false;
    QTest::newRow("model, no key") << false << "gpt-5.4" << false;
}

void TestAIModelConfig::isConfigured() {
    QFETCH(bool, withKey);
    QFETCH(QString, model);
    const AIProviderConfig config = configWith(
        AIProvider::openai, withKey ? QList<ApiKeyEntry>{key(QStringLiteral("a"))} : QList<ApiKeyEntry>{}, {}, model);
    QCOMPARE(config.hasApiKey(), withKey);
    QTEST(config.isConfigured(), "configured");
}

void TestAIModelConfig::providerCopyCannotClearDefaultKey() {
    AIProviderConfig config =
        configWith(AIProvider::claude, {key(QStringLiteral("a"))}, QStringLiteral("a"), QStringLiteral("m"));
    config.baseUrl = QStringLiteral("https://proxy.example");
    const AIProviderConfig copy = config.copyWith({.apiKeys = QList<ApiKeyEntry>{}, .defaultApiKeyId = std::nullopt});
    QVERIFY(copy.apiKeys.isEmpty());
    QCOMPARE(copy.defaultApiKeyId, QStringLiteral("a"));
    QCOMPARE(copy.baseUrl, QStringLiteral("https://proxy.example"));
    QCOMPARE(copy.selectedModel, QStringLiteral("m"));
}

void TestAIModelConfig::configMapKeepsInsertionOrder() {
    AIProviderConfigMap map;
    map.put(AIProviderConfig::empty(AIProvider::gemini));
    map.put(AIProviderConfig::empty(AIProvider::claude));
    map.put(configWith(AIProvider::gemini, {}, {}, QStringLiteral("gemini-2.5-pro")));
    QCOMPARE(map.keys(), (QList<AIProvider>{AIProvider::gemini, AIProvider::claude}));
    QCOMPARE(map.find(AIProvider::gemini)->selectedModel, QStringLiteral("gemini-2.5-pro"));
    QVERIFY(!map.contains(AIProvider::other));
}

void TestAIModelConfig::effectiveModelName_data() {
    QTest::addColumn<QString>("assignedModel"); // "-" for no assignment
    QTest::addColumn<bool>("activeHasRecord");
    QTest::addColumn<QString>("selectedModel");
    QTest::addColumn<QString>("expected");
    QTest::newRow("assignment in the table") << "gpt-5.1-codex-max" << true << "claude-opus-4.6"
                                             << "GPT-5.1 Codex Max";
    QTest::newRow("assignment not in the table") << "gpt-9" << true << "claude-opus-4.6"
                                                 << "gpt-9";
    QTest::newRow("no assignment, no record") << "-" << false << ""
                                              << "";
    QTest::newRow("selected model in the table") << "-" << true << "claude-haiku-4.5"
                                                 << "Claude Haiku 4.5";
    QTest::newRow("selected model not in the table") << "-" << true << "claude-next"
                                                     << "claude-next";
    QTest::newRow("no model chosen") << "-" << true << ""
                                     << "";
}

void TestAIModelConfig::effectiveModelName() {
    QFETCH(QString, assignedModel);
    QFETCH(bool, activeHasRecord);
    QFETCH(QString, selectedModel);
    AIConfigState state;
    AIProviderConfigMap configs;
    if (activeHasRecord)
        configs.put(configWith(AIProvider::claude, {}, {}, selectedModel));
    QMap<QString, ClawModelAssignment> assignments;
    if (assignedModel != QLatin1String("-"))
        assignments.insert(QStringLiteral("c1"), ClawModelAssignment{AIProvider::openai, assignedModel, std::nullopt});
    state = state.copyWith({.configs = configs, .clawModels = assignments});

    QTEST(state.getEffectiveModelName(QStringLiteral("c1")), "expected");
    QCOMPARE(state.getEffectiveProvider(QStringLiteral("c1")),
             assignedModel == QLatin1String("-") ? AIProvider::claude : AIProvider::openai);
}

QTEST_GUILESS_MAIN(TestAIModelConfig)
#include "tst_ai_model_config.moc"
