#pragma once

#include <functional>
#include <optional>

#include <QString>

#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "core/state/notifier.h"
#include "core/state/root_scope.h"
#include "models/ai_model_config.h"

class ApiClient;
class Preferences;
class SecureStore;

// The AI settings of the device. Loads them when made (not awaited), stores every change, and
// pushes an instance's keys and model to its agent configuration through the backend.
// Key lists live only in the secure store; everything else in the preferences store.
//
// Record changes are published first and stored after (a storage error then reaches the caller
// with the change already in memory); assignment changes are stored first and then published.
class AIConfigNotifier final : public StateNotifier<AIConfigState> {
    Q_DISABLE_COPY_MOVE(AIConfigNotifier)
public:
    // Gives the shared backend client once a fresh token is on it.
    using ApiClientSource = std::function<QCoro::Task<ApiClient*>()>;

    // The stores are the platform's and outlive the notifier.
    AIConfigNotifier(Preferences* preferences, SecureStore* secureStore, ApiClientSource authenticatedClient,
                     QObject* parent = nullptr);

    QCoro::Task<void> updateProviderConfig(AIProviderConfig config);
    void setActiveProvider(AIProvider provider);
    QCoro::Task<void> setSelectedModel(AIProvider provider, QString modelId);
    QCoro::Task<void> addApiKey(AIProvider provider, QString name, QString key);
    QCoro::Task<void> removeApiKey(AIProvider provider, QString keyId);
    QCoro::Task<void> updateApiKeyValue(AIProvider provider, QString keyId, QString newKey);
    QCoro::Task<void> renameApiKey(AIProvider provider, QString keyId, QString newName);
    QCoro::Task<void> setDefaultApiKey(AIProvider provider, QString keyId);

    // Store the instance's assignment (or its return to the global default) and publish it;
    // false when the preferences could not be written: then nothing changes.
    bool setClawModel(const QString& clawId, AIProvider provider, const QString& modelId,
                      const std::optional<QString>& apiKeyId);
    bool removeClawModel(const QString& clawId);

    // The instance's environment map, in push order: its provider's key and "DEFAULT_MODEL",
    // then the default key of every other provider that has one.
    StringMap buildEnvVarsForClaw(const QString& clawId) const;

    // nullopt when the instance took the settings; otherwise the message to show.
    QCoro::Task<std::optional<QString>> syncConfigToClaw(QString clawId);

    // The model a provider starts with: its first default row.
    static QString defaultModel(AIProvider provider);

private:
    QCoro::Task<void> loadConfig();
    QCoro::Task<AIProviderConfig> loadProviderConfig(AIProvider provider);
    QMap<QString, ClawModelAssignment> loadClawModels() const;
    QCoro::Task<void> saveProviderConfig(AIProviderConfig config);
    void setSyncing(const QString& clawId, bool syncing);

    Preferences& preferences() const;
    SecureStore& secureStore() const;

    Preferences* m_preferences;
    SecureStore* m_secureStore;
    ApiClientSource m_authenticatedClient;
};

extern const Provider<AIConfigNotifier> aiConfigProvider;
