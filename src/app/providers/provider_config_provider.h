#pragma once

#include <optional>
#include <stdexcept>
#include <utility>

#include <QList>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "core/state/notifier.h"
#include "core/state/root_scope.h"

class ApiClient;
class Preferences;
class SecureStore;

// The fifteen cloud providers whose credentials the device keeps, each with the storage keys of
// its credential entries, in the fixed order every walk over providers and keys uses.
class ProviderConfigKeys final {
public:
    ProviderConfigKeys() = delete;

    static const QList<std::pair<QString, QStringList>>& all();
    // The provider's storage keys; nullptr for an id outside the table.
    static const QStringList* of(const QString& providerId);
    // Every storage key, in table order.
    static const QStringList& storageKeys();
};

// The twenty-six storage keys with the environment-variable name their value travels under.
class ConfigKeyEnvVars final {
public:
    ConfigKeyEnvVars() = delete;

    static const StringMap& all();
    // "" for a key outside the table.
    static QString of(const QString& storageKey);
};

// One provider's credential set: environment-variable name to value.
struct ProviderConfig {
    QString provider;
    StringMap tokens;

    bool hasTokens() const;

    friend bool operator==(const ProviderConfig&, const ProviderConfig&) = default;
};

// The known credential sets by provider id, in insertion order.
struct ProviderConfigState {
    QList<ProviderConfig> configs;
    bool isLoading = false;
    bool isSyncing = false;

    struct Changes {
        std::optional<QList<ProviderConfig>> configs{};
        std::optional<bool> isLoading{};
        std::optional<bool> isSyncing{};
    };

    ProviderConfigState copyWith(const Changes& changes) const;

    // The provider's set, or nullptr.
    const ProviderConfig* find(const QString& providerId) const;
    // The provider's map (empty values included) when it holds a value; otherwise nothing.
    std::optional<StringMap> getTokensForProvider(const QString& providerId) const;

    friend bool operator==(const ProviderConfigState&, const ProviderConfigState&) = default;
};

// The backend refused a provider's credentials; the message is meant for the user.
class ProviderConfigSyncError final : public std::runtime_error {
public:
    explicit ProviderConfigSyncError(const QString& message)
        : std::runtime_error(message.toStdString())
        , m_message(message) {}

    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// Moves credential entries still found in the preferences store to the secure store: the secure
// store's own entry wins when it has one; the preferences entry is removed either way, once the
// secure store holds the value. Throws SecureStoreError when the secure store fails.
QCoro::Task<void> moveCredentialEntriesToSecureStore(Preferences* preferences, SecureStore* secureStore);

// The cloud-provider credentials, read from the secure store's credential entries and mirrored
// to and from the backend on request. Loads the entries when made (not awaited). Never prints
// a credential value.
class ProviderConfigNotifier final : public StateNotifier<ProviderConfigState> {
    Q_DISABLE_COPY_MOVE(ProviderConfigNotifier)
public:
    // The stores are the platform's and outlive the notifier.
    ProviderConfigNotifier(Preferences* preferences, SecureStore* secureStore, QObject* parent = nullptr);

    // Rebuilds configs from the entries; on a failure the previous configs stay. Never throws.
    QCoro::Task<void> loadLocal();
    // Merges the backend's sets into configs and writes those of known providers to the entries.
    // The client carries the caller's token and must outlive the call. Never throws.
    QCoro::Task<void> loadFromCloud(ApiClient* client);
    // Pushes every set that holds a value, in order; returns how many. Throws ProviderConfigSyncError
    // naming the first provider the backend refuses; the ones after it are not sent.
    QCoro::Task<int> syncToCloud(ApiClient* client);

private:
    QCoro::Task<QList<ProviderConfig>> readEntries();

    Preferences* m_preferences;
    SecureStore* m_secureStore;
};

extern const Provider<ProviderConfigNotifier> providerConfigProvider;
