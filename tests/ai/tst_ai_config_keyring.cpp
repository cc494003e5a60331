#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include "platform/keychain_secure_store.h"
#include "platform/preferences.h"
#include "providers/ai_config_provider.h"
#include "support/console_capture.h"

using QCoro::waitFor;

namespace {

QCoro::Task<ApiClient*> noClient() {
    throw std::runtime_error("no backend in this test");
    co_return nullptr;
}

QByteArray fileOnDisk(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QString kLegacyClaude = QStringLiteral("sk-ant-legacy-keyring-0001");
const QString kOpenAIOld = QStringLiteral("sk-openai-prefs-list-0002");
const QString kGeminiNew = QStringLiteral("AIza-added-through-ui-0003");

} // namespace

// The split between the two stores against the real Secret Service and a real settings file.
class TestAIConfigKeyring final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void keysLeaveThePreferencesFile();

private:
    QString m_service;
};

void TestAIConfigKeyring::init() {
    m_service = QStringLiteral("brimlet-test-ai-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void TestAIConfigKeyring::cleanup() {
    KeychainSecureStore store(SecureStoreOptions{.service = m_service});
    for (const char* provider : {"claude", "openai", "gemini", "other"}) {
        try {
            waitFor(store.remove(QStringLiteral("ai_config_%1_api_keys").arg(QLatin1String(provider))));
        } catch (const SecureStoreError&) {
        }
    }
}

void TestAIConfigKeyring::keysLeaveThePreferencesFile() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("prefs.ini"));
    {
        Preferences old(file);
        old.setString(QStringLiteral("ai_config_claude_api_key"), kLegacyClaude);
        old.setString(QStringLiteral("ai_config_openai_api_keys"),
                      QStringLiteral(R"([{"id":"o1","name":"Old","key":"%1","createdAt":"2024-06-01T10:00:00.000"}])")
                          .arg(kOpenAIOld));
        old.setString(QStringLiteral("ai_config_openai_model"), QStringLiteral("gpt-5.2"));
    }
    QVERIFY(fileOnDisk(file).contains(kLegacyClaude.toUtf8()));

    ConsoleCapture console;
    {
        Preferences prefs(file);
        KeychainSecureStore secure(SecureStoreOptions{.service = m_service});
        AIConfigNotifier ai(&prefs, &secure, noClient);
        QTRY_VERIFY_WITH_TIMEOUT(!ai.state().isLoading, 20000);
        QCOMPARE(ai.state().configs.size(), 4);
        QCOMPARE(ai.state().configs.find(AIProvider::claude)->apiKeys.first().key, kLegacyClaude);
        QCOMPARE(ai.state().configs.find(AIProvider::openai)->apiKeys.first().key, kOpenAIOld);

        // After the load, before anything else is saved, the file on disk holds no key.
        const QByteArray migrated = fileOnDisk(file);
        QVERIFY2(!migrated.contains(kLegacyClaude.toUtf8()), migrated.constData());
        QVERIFY2(!migrated.contains(kOpenAIOld.toUtf8()), migrated.constData());
        QVERIFY(migrated.contains("gpt-5.2"));

        waitFor(ai.addApiKey(AIProvider::gemini, QStringLiteral("Main"), kGeminiNew));
        QVERIFY(!fileOnDisk(file).contains(kGeminiNew.toUtf8()));
        QVERIFY(fileOnDisk(file).contains("ai_config_gemini_enabled"));
    }

    // A fresh store and a fresh process' view of the file find the keys in the keychain only.
    KeychainSecureStore secure(SecureStoreOptions{.service = m_service});
    const auto claudeList = waitFor(secure.read(QStringLiteral("ai_config_claude_api_keys")));
    QVERIFY(claudeList && claudeList->contains(kLegacyClaude));
    Preferences prefs(file);
    AIConfigNotifier reloaded(&prefs, &secure, noClient);
    QTRY_VERIFY_WITH_TIMEOUT(!reloaded.state().isLoading, 20000);
    const AIProviderConfig& claude = *reloaded.state().configs.find(AIProvider::claude);
    QCOMPARE(claude.apiKeys.size(), 1);
    QCOMPARE(claude.apiKeys.first().name, QStringLiteral("Default"));
    QCOMPARE(claude.defaultApiKey()->key, kLegacyClaude);
    QCOMPARE(reloaded.state().configs.find(AIProvider::gemini)->apiKeys.first().key, kGeminiNew);
    QCOMPARE(reloaded.state().configs.find(AIProvider::openai)->selectedModel, QStringLiteral("gpt-5.2"));

    for (const QString& secret : {kLegacyClaude, kOpenAIOld, kGeminiNew})
        QVERIFY(!console.contains(secret));
}

QTEST_GUILESS_MAIN(TestAIConfigKeyring)
#include "tst_ai_config_keyring.moc"
