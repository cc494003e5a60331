#include <QSignalSpy>
#include <QTest>

#include "ai_config_fixture.h"
#include "support/console_capture.h"

using namespace AIConfigTest;
using QCoro::waitFor;

namespace {

// QCoro::waitFor does not hand a failure on, so the failure is caught inside a coroutine.
QCoro::Task<bool> failsWithStoreError(QCoro::Task<void> task) {
    try {
        co_await task;
    } catch (const SecureStoreError&) {
        co_return true;
    }
    co_return false;
}

} // namespace

class TestAIConfigStore final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void firstStartGivesDefaults();
    void loadingFlagSpansTheLoad();
    void loadReadsStoredSettings();
    void legacyMoves_data();
    void legacyMoves();
    void unreadableKeyListGivesNoKeys_data();
    void unreadableKeyListGivesNoKeys();
    void failedLoadKeepsEmptyState_data();
    void failedLoadKeepsEmptyState();
    void assignmentsNeedProviderAndModel();

    void defaultKeyRules_data();
    void defaultKeyRules();
    void firstKeyOfAProviderWithoutRecord();
    void changesPublishBeforeTheyAreStored();
    void storageErrorReachesCallerWithChangeInMemory();
    void assignmentsAreStoredBeforePublished();
    void recordsSurviveAReload();
};

void TestAIConfigStore::firstStartGivesDefaults() {
    AIConfigStores stores;
    auto ai = notifier(stores);
    QTRY_VERIFY(!ai->state().isLoading);

    const AIConfigState& state = ai->state();
    QCOMPARE(state.configs.keys(),
             (QList<AIProvider>{AIProvider::claude, AIProvider::openai, AIProvider::gemini, AIProvider::other}));
    const QStringList models{"claude-opus-4.6", "gpt-5.4", "gemini-3.1-pro-preview", "grok-code-fast-1"};
    int i = 0;
    for (const AIProviderConfig& config : state.configs) {
        QCOMPARE(config.selectedModel, models[i++]);
        QVERIFY(config.apiKeys.isEmpty());
        QCOMPARE(config.defaultApiKeyId, std::nullopt);
        QCOMPARE(config.baseUrl, std::nullopt);
        QVERIFY(!config.isEnabled);
    }
    QCOMPARE(state.activeProvider, AIProvider::claude);
    QVERIFY(state.clawModels.isEmpty());
    // Nothing to move, nothing written.
    QCOMPARE(stores.secure.writeCount(), 0);
    QVERIFY(stores.prefs.keys().isEmpty());
}

void TestAIConfigStore::loadingFlagSpansTheLoad() {
    AIConfigStores stores;
    stores.secure.setLatency(std::chrono::milliseconds(5));
    auto ai = notifier(stores);
    QVERIFY(ai->state().isLoading);
    QVERIFY(ai->state().configs.isEmpty());
    QTRY_VERIFY(!ai->state().isLoading);
    QCOMPARE(ai->state().configs.size(), 4);
}

void TestAIConfigStore::loadReadsStoredSettings() {
    AIConfigStores stores;
    stores.secure.setValue(
        QStringLiteral("ai_config_openai_api_keys"),
        keyList({{"k1", "Work", "sk-openai-first-000000"}, {"k2", "Home", "sk-openai-second-0000"}}));
    stores.prefs.setString(QStringLiteral("ai_config_active_provider"), QStringLiteral("gemini"));
    stores.prefs.setString(QStringLiteral("ai_config_openai_default_key_id"), QStringLiteral("k2"));
    stores.prefs.setString(QStringLiteral("ai_config_openai_model"), QStringLiteral("gpt-5.2"));
    stores.prefs.setString(QStringLiteral("ai_config_openai_base_url"), QStringLiteral("https://proxy.example"));
    stores.prefs.setString(QStringLiteral("ai_config_openai_custom_model"), QStringLiteral("my-model"));
    stores.prefs.setBool(QStringLiteral("ai_config_openai_enabled"), true);
    stores.secure.setValue(QStringLiteral("ai_config_other_api_keys"), keyList({{"x1", "Grok", "xai-0000000000000"}}));
    stores.prefs.setString(QStringLiteral("ai_config_other_model"), QString());

    auto ai = notifier(stores);
    QTRY_VERIFY(!ai->state().isLoading);
    const AIConfigState& state = ai->state();
    QCOMPARE(state.activeProvider, AIProvider::gemini);

    const AIProviderConfig& openai = *state.configs.find(AIProvider::openai);
    QCOMPARE(keyTexts(openai), (QStringList{"sk-openai-first-000000", "sk-openai-second-0000"}));
    QCOMPARE(openai.apiKeys[0].name, QStringLiteral("Work"));
    QCOMPARE(openai.defaultApiKey()->id, QStringLiteral("k2"));
    QCOMPARE(openai.selectedModel, QStringLiteral("gpt-5.2"));
    QCOMPARE(openai.baseUrl, QStringLiteral("https://proxy.example"));
    QCOMPARE(openai.customModel, QStringLiteral("my-model"));
    QVERIFY(openai.isEnabled);

    // No stored default: the first key; an empty stored model: the provider's default.
    const AIProviderConfig& other = *state.configs.find(AIProvider::other);
    QCOMPARE(other.defaultApiKeyId, QStringLiteral("x1"));
    QCOMPARE(other.selectedModel, QStringLiteral("grok-code-fast-1"));
}

void TestAIConfigStore::legacyMoves_data() {
    QTest::addColumn<QString>("secureList");   // "-": no secure item
    QTest::addColumn<QString>("prefsList");    // "-": no P + "api_keys" in the preferences
    QTest::addColumn<QString>("legacyKey");    // "-": no P + "api_key"
    QTest::addColumn<QStringList>("expected"); // key texts after the load
    QTest::addColumn<QStringList>("names");

    const QString secureA = keyList({{"a1", "Work", "sk-ant-secure-AAAAAAAA"}});
    const QString prefsB =
        keyList({{"b1", "Old", "sk-ant-prefs-BBBBBBBBB"}, {"b2", "Older", "sk-ant-prefs-CCCCCCCCC"}});

    QTest::newRow("single legacy key") << "-"
                                       << "-"
                                       << "sk-ant-legacy-LLLLLLLL" << QStringList{"sk-ant-legacy-LLLLLLLL"}
                                       << QStringList{"Default"};
    QTest::newRow("list in preferences") << "-" << prefsB << "-"
                                         << QStringList{"sk-ant-prefs-BBBBBBBBB", "sk-ant-prefs-CCCCCCCCC"}
                                         << QStringList{"Old", "Older"};
    QTest::newRow("list in preferences, empty secure item")
        << "" << prefsB << "-" << QStringList{"sk-ant-prefs-BBBBBBBBB", "sk-ant-prefs-CCCCCCCCC"}
        << QStringList{"Old", "Older"};
    QTest::newRow("secure list wins over preferences list")
        << secureA << prefsB << "-" << QStringList{"sk-ant-secure-AAAAAAAA"} << QStringList{"Work"};
    QTest::newRow("unreadable list and legacy key")
        << "not json"
        << "-"
        << "sk-ant-legacy-LLLLLLLL" << QStringList{"sk-ant-legacy-LLLLLLLL"} << QStringList{"Default"};
    QTest::newRow("legacy key beside a list holding it")
        << secureA << "-"
        << "sk-ant-secure-AAAAAAAA" << QStringList{"sk-ant-secure-AAAAAAAA"} << QStringList{"Work"};
    QTest::newRow("legacy key beside a list without it")
        << secureA << "-"
        << "sk-ant-legacy-LLLLLLLL" << QStringList{"sk-ant-secure-AAAAAAAA", "sk-ant-legacy-LLLLLLLL"}
        << QStringList{"Work", "Default"};
}

void TestAIConfigStore::legacyMoves() {
    QFETCH(QString, secureList);
    QFETCH(QString, prefsList);
    QFETCH(QString, legacyKey);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, names);
    const QString listItem = QStringLiteral("ai_config_claude_api_keys");
    const QString legacyItem = QStringLiteral("ai_config_claude_api_key");

    AIConfigStores stores;
    if (secureList != QLatin1String("-"))
        stores.secure.setValue(listItem, secureList);
    if (prefsList != QLatin1String("-"))
        stores.prefs.setString(listItem, prefsList);
    if (legacyKey != QLatin1String("-"))
        stores.prefs.setString(legacyItem, legacyKey);
    stores.prefs.sync();

    ConsoleCapture console;
    auto ai = notifier(stores);
    QTRY_VERIFY(!ai->state().isLoading);

    const AIProviderConfig& claude = *ai->state().configs.find(AIProvider::claude);
    QCOMPARE(keyTexts(claude), expected);
    QStringList loadedNames;
    for (const ApiKeyEntry& entry : claude.apiKeys)
        loadedNames << entry.name;
    QCOMPARE(loadedNames, names);
    QCOMPARE(claude.defaultApiKey()->key, expected.first());

    // The secure item holds what was loaded; the preferences hold no key, in memory or on disk.
    QVERIFY(!stores.prefs.containsKey(listItem));
    QVERIFY(!stores.prefs.containsKey(legacyItem));
    auto reloaded = notifier(stores);
    QTRY_VERIFY(!reloaded->state().isLoading);
    QCOMPARE(*reloaded->state().configs.find(AIProvider::claude), claude);
    const QByteArray onDisk = stores.fileOnDisk();
    for (const QString& text : expected) {
        QVERIFY2(!onDisk.contains(text.toUtf8()), onDisk.constData());
        QVERIFY(!console.contains(text));
    }
}

void TestAIConfigStore::unreadableKeyListGivesNoKeys_data() {
    QTest::addColumn<QString>("stored");
    QTest::newRow("not JSON") << "[{";
    QTest::newRow("an object") << R"({"id":"a"})";
    QTest::newRow("nested 200000 levels") << QString(200000, u'[') + QString(200000, u']');
    QTest::newRow("an entry without key") << R"([{"id":"a","name":"n","createdAt":"2025-01-01T00:00:00.000"}])";
    QTest::newRow("one bad time among good entries")
        << R"([{"id":"a","name":"n","key":"sk-1","createdAt":"2025-01-01T00:00:00.000"},)"
           R"({"id":"b","name":"n","key":"sk-2","createdAt":"soon"}])";
}

void TestAIConfigStore::unreadableKeyListGivesNoKeys() {
    QFETCH(QString, stored);
    AIConfigStores stores;
    stores.secure.setValue(QStringLiteral("ai_config_gemini_api_keys"), stored);
    auto ai = notifier(stores);
    QTRY_VERIFY(!ai->state().isLoading);
    QCOMPARE(ai->state().configs.size(), 4);
    QVERIFY(ai->state().configs.find(AIProvider::gemini)->apiKeys.isEmpty());
    QCOMPARE(stores.secure.value(QStringLiteral("ai_config_gemini_api_keys")), stored);
}

void TestAIConfigStore::failedLoadKeepsEmptyState_data() {
    QTest::addColumn<bool>("secureFails");
    QTest::addColumn<QString>("enabledText");
    QTest::newRow("secure store fails") << true << "";
    QTest::newRow("enabled flag not a bool") << false << "maybe";
}

void TestAIConfigStore::failedLoadKeepsEmptyState() {
    QFETCH(bool, secureFails);
    QFETCH(QString, enabledText);
    AIConfigStores stores;
    stores.secure.setFailing(secureFails);
    stores.prefs.setString(QStringLiteral("ai_config_active_provider"), QStringLiteral("openai"));
    if (!enabledText.isEmpty())
        stores.prefs.setString(QStringLiteral("ai_config_gemini_enabled"), enabledText);
    auto ai = notifier(stores);
    QTRY_VERIFY(!ai->state().isLoading);
    QVERIFY(ai->state().configs.isEmpty());
    QCOMPARE(ai->state().activeProvider, AIProvider::claude);
}

void TestAIConfigStore::assignmentsNeedProviderAndModel() {
    AIConfigStores stores;
    Preferences& p = stores.prefs;
    p.setString(QStringLiteral("claw_model_provider_c1"), QStringLiteral("openai"));
    p.setString(QStringLiteral("claw_model_model_c1"), QStringLiteral("gpt-5.2"));
    p.setString(QStringLiteral("claw_model_apikey_c1"), QStringLiteral("k9"));
    p.setString(QStringLiteral("claw_model_provider_c2"), QStringLiteral("gemini")); // no model
    p.setString(QStringLiteral("claw_model_provider_c3"), QString());
    p.setString(QStringLiteral("claw_model_model_c3"), QStringLiteral("gpt-5.2"));
    p.setString(QStringLiteral("claw_model_model_c4"), QStringLiteral("gpt-5.2")); // no provider
    p.setString(QStringLiteral("claw_model_provider_c5"), QStringLiteral("bogus"));
    p.setString(QStringLiteral("claw_model_model_c5"), QStringLiteral("claude-haiku-4.5"));
    p.setString(QStringLiteral("claw_model_provider_c/6"), QStringLiteral("other"));
    p.setString(QStringLiteral("claw_model_model_c/6"), QStringLiteral("grok-code-fast-1"));

    auto ai = notifier(stores);
    QTRY_VERIFY(!ai->state().isLoading);
    const auto& models = ai->state().clawModels;
    QCOMPARE(models.keys(), (QStringList{"c/6", "c1", "c5"}));
    QCOMPARE(models.value(QStringLiteral("c1")),
             (ClawModelAssignment{AIProvider::openai, QStringLiteral("gpt-5.2"), QStringLiteral("k9")}));
    QCOMPARE(models.value(QStringLiteral("c5")),
             (ClawModelAssignment{AIProvider::claude, QStringLiteral("claude-haiku-4.5"), std::nullopt}));
    QCOMPARE(models.value(QStringLiteral("c/6")).provider, AIProvider::other);
}

// Steps: "add" adds key N (numbered from 1 in order of adding), "remove N", "default N".
void TestAIConfigStore::defaultKeyRules_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QList<int>>("remaining");
    QTest::addColumn<int>("defaultKey"); // 0: none
    QTest::addColumn<bool>("enabled");
    QTest::newRow("first key becomes default") << QStringList{"add"} << QList<int>{1} << 1 << true;
    QTest::newRow("another key keeps the default") << QStringList{"add", "add"} << QList<int>{1, 2} << 1 << true;
    QTest::newRow("chosen default stays on add")
        << QStringList{"add", "add", "default 2", "add"} << QList<int>{1, 2, 3} << 2 << true;
    QTest::newRow("removing the default of three")
        << QStringList{"add", "add", "add", "remove 1"} << QList<int>{2, 3} << 2 << true;
    QTest::newRow("removing a middle default of three")
        << QStringList{"add", "add", "add", "default 2", "remove 2"} << QList<int>{1, 3} << 1 << true;
    QTest::newRow("removing another key keeps the default")
        << QStringList{"add", "add", "add", "default 3", "remove 1"} << QList<int>{2, 3} << 3 << true;
    QTest::newRow("removing the only key") << QStringList{"add", "remove 1"} << QList<int>{} << 0 << false;
    QTest::newRow("default naming no key") << QStringList{"add", "default 7"} << QList<int>{1} << 0 << true;
}

void TestAIConfigStore::defaultKeyRules() {
    QFETCH(QStringList, steps);
    QFETCH(QList<int>, remaining);
    QFETCH(int, defaultKey);
    QFETCH(bool, enabled);
    AIConfigStores stores;
    auto ai = notifier(stores);
    QTRY_VERIFY(!ai->state().isLoading);

    auto keyId = [&](int n) -> QString {
        // Ids are made by addApiKey; key texts carry the number so they can be found again.
        const QString text = QStringLiteral("sk-openai-key-number-%1").arg(n);
        for (const ApiKeyEntry& entry : ai->state().configs.find(AIProvider::openai)->apiKeys) {
            if (entry.key == text)
                return entry.id;
        }
        return QStringLiteral("missing-%1").arg(n);
    };
    int added = 0;
    QStringList removedIds;
    for (const QString& step : steps) {
        const QStringList parts = step.split(u' ');
        if (parts[0] == QLatin1String("add")) {
            ++added;
            waitFor(ai->addApiKey(AIProvider::openai, QStringLiteral("Key %1").arg(added),
                                  QStringLiteral("sk-openai-key-number-%1").arg(added)));
        } else if (parts[0] == QLatin1String("remove")) {
            removedIds << keyId(parts[1].toInt());
            waitFor(ai->removeApiKey(AIProvider::openai, removedIds.last()));
        } else {
            waitFor(ai->setDefaultApiKey(AIProvider::openai, keyId(parts[1].toInt())));
        }
    }

    const AIProviderConfig& config = *ai->state().configs.find(AIProvider::openai);
    QStringList expectedTexts;
    for (int n : remaining)
        expectedTexts << QStringLiteral("sk-openai-key-number-%1").arg(n);
    QCOMPARE(keyTexts(config), expectedTexts);
    const auto chosen = config.defaultApiKey();
    QCOMPARE(chosen ? chosen->key : QString(),
             defaultKey ? QStringLiteral("sk-openai-key-number-%1").arg(defaultKey) : QString());
    QCOMPARE(config.isEnabled, enabled);
    if (remaining.isEmpty()) // the id of the removed key is left in place
        QCOMPARE(config.defaultApiKeyId, removedIds.last());
    QCOMPARE(config.selectedModel, QStringLiteral("gpt-5.4"));
}

void TestAIConfigStore::firstKeyOfAProviderWithoutRecord() {
    AIConfigStores stores;
    stores.secure.setFailing(true);
    auto ai = notifier(stores);
    QTRY_VERIFY(!ai->state().isLoading);
    QVERIFY(ai->state().configs.isEmpty());
    stores.secure.setFailing(false);

    waitFor(ai->addApiKey(AIProvider::gemini, QStringLiteral("Main"), QStringLiteral("AIza-gemini-0000000000")));
    waitFor(ai->setSelectedModel(AIProvider::other, QStringLiteral("grok-code-fast-1")));
    waitFor(ai->renameApiKey(AIProvider::claude, QStringLiteral("x"), QStringLiteral("y")));
    const AIConfigState& state = ai->state();
    QCOMPARE(state.configs.keys(), (QList<AIProvider>{AIProvider::gemini, AIProvider::other}));
    const AIProviderConfig& gemini = *state.configs.find(AIProvider::gemini);
    QCOMPARE(gemini.selectedModel, QStringLiteral("gemini-3.1-pro-preview"));
    QVERIFY(gemini.isEnabled);
    QCOMPARE(gemini.defaultApiKeyId, gemini.apiKeys.first().id);
    // The empty configuration: no keys, not enabled.
    QVERIFY(!state.configs.find(AIProvider::other)->isEnabled);
    QVERIFY(state.configs.find(AIProvider::other)->apiKeys.isEmpty());
}

void TestAIConfigStore::changesPublishBeforeTheyAreStored() {
    AIConfigStores stores;
    auto ai = notifier(stores);
    QTRY_VERIFY(!ai->state().isLoading);
    waitFor(ai->addApiKey(AIProvider::claude, QStringLiteral("Key 1"), QStringLiteral("sk-ant-original-000000")));
    const QString id = ai->state().configs.find(AIProvider::claude)->apiKeys.first().id;

    // Two edits from one dialog, not awaited: both are in memory at once and both get stored.
    stores.secure.setLatency(std::chrono::milliseconds(20));
    stores.secure.resetCounters();
    auto rename = ai->renameApiKey(AIProvider::claude, id, QStringLiteral("Work"));
    auto rekey = ai->updateApiKeyValue(AIProvider::claude, id, QStringLiteral("sk-ant-replaced-000000"));
    const ApiKeyEntry inMemory = ai->state().configs.find(AIProvider::claude)->apiKeys.first();
    QCOMPARE(inMemory.name, QStringLiteral("Work"));
    QCOMPARE(inMemory.key, QStringLiteral("sk-ant-replaced-000000"));
    QCOMPARE(inMemory.id, id);
    QVERIFY(!stores.secure.value(QStringLiteral("ai_config_claude_api_keys"))->contains(QStringLiteral("Work")));

    waitFor(std::move(rename));
    waitFor(std::move(rekey));
    QCOMPARE(stores.secure.writtenKeys(), (QStringList{"ai_config_claude_api_keys", "ai_config_claude_api_keys"}));
    auto reloaded = notifier(stores);
    QTRY_VERIFY(!reloaded->state().isLoading);
    QCOMPARE(reloaded->state().configs.find(AIProvider::claude)->apiKeys.first(), inMemory);
}

void TestAIConfigStore::storageErrorReachesCallerWithChangeInMemory() {
    AIConfigStores stores;
    auto ai = notifier(stores);
    QTRY_VERIFY(!ai->state().isLoading);
    stores.secure.setFailing(true);
    QVERIFY(waitFor(failsWithStoreError(
        ai->addApiKey(AIProvider::openai, QStringLiteral("Key 1"), QStringLiteral("sk-openai-000000000")))));
    QCOMPARE(ai->state().configs.find(AIProvider::openai)->apiKeys.size(), 1);
    QVERIFY(!stores.prefs.containsKey(QStringLiteral("ai_config_openai_enabled")));
}

void TestAIConfigStore::assignmentsAreStoredBeforePublished() {
    AIConfigStores stores;
    auto ai = notifier(stores);
    QTRY_VERIFY(!ai->state().isLoading);
    QStringList storedAtPublish;
    ai->watch(this, [&](const AIConfigState&) {
        QStringList present;
        for (const char* item : {"claw_model_provider_c1", "claw_model_model_c1", "claw_model_apikey_c1"}) {
            if (stores.prefs.containsKey(QString::fromLatin1(item)))
                present << QString::fromLatin1(item);
        }
        storedAtPublish << present.join(u',');
    });

    ai->setClawModel(QStringLiteral("c1"), AIProvider::gemini, QStringLiteral("gemini-2.5-pro"), QStringLiteral("k1"));
    ai->setClawModel(QStringLiteral("c1"), AIProvider::gemini, QStringLiteral("gemini-2.5-pro"), std::nullopt);
    QCOMPARE(ai->state().getClawModel(QStringLiteral("c1")),
             (ClawModelAssignment{AIProvider::gemini, QStringLiteral("gemini-2.5-pro"), std::nullopt}));
    QCOMPARE(stores.prefs.getString(QStringLiteral("claw_model_provider_c1")), QStringLiteral("gemini"));
    ai->removeClawModel(QStringLiteral("c1"));
    QCOMPARE(ai->state().getClawModel(QStringLiteral("c1")), std::nullopt);

    QCOMPARE(storedAtPublish, (QStringList{"claw_model_provider_c1,claw_model_model_c1,claw_model_apikey_c1",
                                           "claw_model_provider_c1,claw_model_model_c1", ""}));
}

void TestAIConfigStore::recordsSurviveAReload() {
    AIConfigStores stores;
    {
        auto ai = notifier(stores);
        QTRY_VERIFY(!ai->state().isLoading);
        waitFor(ai->addApiKey(AIProvider::claude, QStringLiteral("Work"), QStringLiteral("sk-ant-work-0000000000")));
        waitFor(ai->addApiKey(AIProvider::claude, QStringLiteral("Home"), QStringLiteral("sk-ant-home-0000000000")));
        waitFor(ai->setSelectedModel(AIProvider::claude, QStringLiteral("claude-sonnet-4.5")));
        ai->setActiveProvider(AIProvider::openai);
        ai->setClawModel(QStringLiteral("c1"), AIProvider::claude, QStringLiteral("claude-haiku-4.5"),
                         ai->state().configs.find(AIProvider::claude)->apiKeys.last().id);
        const AIConfigState before = ai->state();

        auto reloaded = notifier(stores);
        QTRY_VERIFY(!reloaded->state().isLoading);
        QCOMPARE(reloaded->state(), before);
    }
    const QByteArray onDisk = stores.fileOnDisk();
    QVERIFY(onDisk.contains("claude-sonnet-4.5"));
    QVERIFY(!onDisk.contains("sk-ant-"));
}

QTEST_GUILESS_MAIN(TestAIConfigStore)
#include "tst_ai_config_store.moc"
