/*
 * Holds cloud-provider credentials. A static table maps each provider to its storage keys and each
 * storage key to an environment-variable name; the notifier's state lists per-provider maps keyed
 * by those names. A local load first moves entries still in the preferences store into the secure
 * store, then reads every table key from the secure store. loadFromCloud merges the backend's sets
 * into state and writes the known keys back, while syncToCloud pushes each set holding a value to
 * the backend. Each async method checks a QPointer after every await, because the notifier may be
 * destroyed while it waits.
 */
#include "providers/provider_config_provider.h"

#include <algorithm>

#include <QPointer>

#include "platform/platform_services.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "services/api_client.h"

namespace {

// One table row; the rows of one provider must stay adjacent, because ProviderConfigKeys::all
// groups only consecutive rows.
struct KeyRow {
    const char* provider;
    const char* storageKey;
    const char* envVar;
};

// Row order fixes the provider order, the key order within a provider, and the order in which
// entries are moved and read.
constexpr KeyRow kRows[] = {
    {"hetzner", "config_hetzner_token", "HETZNER_API_TOKEN"},
    {"digitalocean", "config_digitalocean_token", "DIGITALOCEAN_API_TOKEN"},
    {"vultr", "config_vultr_token", "VULTR_API_TOKEN"},
    {"linode", "config_linode_token", "LINODE_API_TOKEN"},
    {"flyio", "config_flyio_token", "FLY_API_TOKEN"},
    {"flyio", "config_flyio_org_slug", "FLY_ORG_SLUG"},
    {"contabo", "config_contabo_client_id", "CONTABO_CLIENT_ID"},
    {"contabo", "config_contabo_client_secret", "CONTABO_CLIENT_SECRET"},
    {"contabo", "config_contabo_api_user", "CONTABO_API_USER"},
    {"contabo", "config_contabo_api_password", "CONTABO_API_PASSWORD"},
    {"ovhcloud", "config_ovh_app_key", "OVH_APPLICATION_KEY"},
    {"ovhcloud", "config_ovh_app_secret", "OVH_APPLICATION_SECRET"},
    {"ovhcloud", "config_ovh_consumer_key", "OVH_CONSUMER_KEY"},
    {"ovhcloud", "config_ovh_project_id", "OVH_PROJECT_ID"},
    {"ovhcloud", "config_ovh_endpoint", "OVH_ENDPOINT"},
    {"railway", "config_railway_token", "RAILWAY_API_TOKEN"},
    {"exedev", "config_exedev_token", "EXEDEV_API_TOKEN"},
    {"render", "config_render_token", "RENDER_API_TOKEN"},
    {"northflank", "config_northflank_token", "NORTHFLANK_API_TOKEN"},
    {"vercel-sandbox", "config_vercel_token", "VERCEL_TOKEN"},
    {"gcp", "config_gcp_project_id", "GCP_PROJECT_ID"},
    {"aws", "config_aws_access_key", "AWS_ACCESS_KEY_ID"},
    {"aws", "config_aws_secret_key", "AWS_SECRET_ACCESS_KEY"},
    {"aws", "config_aws_region", "AWS_REGION"},
    {"azure", "config_azure_subscription_id", "AZURE_SUBSCRIPTION_ID"},
    {"azure", "config_azure_tenant_id", "AZURE_TENANT_ID"},
};

// First entry with the key, or nullptr.
const QString* lookup(const StringMap& map, const QString& key) {
    for (const auto& [k, v] : map) {
        if (k == key)
            return &v;
    }
    return nullptr;
}

// Replaces the value of an existing key where it stands and appends otherwise, so keys stay
// unique.
void put(StringMap& map, const QString& key, QString value) {
    for (auto& [k, v] : map) {
        if (k == key) {
            v = std::move(value);
            return;
        }
    }
    map.emplace_back(key, std::move(value));
}

// The same rule by provider id: a later set for a provider replaces the earlier one in its
// position.
void put(QList<ProviderConfig>& configs, ProviderConfig config) {
    for (ProviderConfig& existing : configs) {
        if (existing.provider == config.provider) {
            existing = std::move(config);
            return;
        }
    }
    configs.append(std::move(config));
}

// Strings as they are; numbers, booleans and anything else in their JSON text.
QString textForm(const Json& value) {
    if (value.is_string())
        return JsonUtil::qstr(value.get<std::string>());
    // Example: the number 42 becomes "42" and true becomes "true".
    return JsonUtil::dump(value);
}

// The provider's converted map; nullopt when "provider" or "tokens" is missing. An item of
// another shape throws.
std::optional<ProviderConfig> readCloudItem(const Json& item) {
    if (!item.is_object())
        throw std::runtime_error("provider config is not an object");
    const auto provider = item.find("provider");
    const auto tokens = item.find("tokens");
    // A null value counts as missing, so such items are skipped rather than rejected.
    if (provider == item.end() || provider->is_null() || tokens == item.end() || tokens->is_null())
        return std::nullopt;
    if (!provider->is_string())
        throw std::runtime_error("\"provider\" is not a string");
    if (!tokens->is_object())
        throw std::runtime_error("\"tokens\" is not an object");
    ProviderConfig config{JsonUtil::qstr(provider->get<std::string>()), {}};
    for (const auto& [name, value] : tokens->items())
        put(config.tokens, JsonUtil::qstr(name), textForm(value));
    return config;
}

} // namespace

// ---- Tables ----

const QList<std::pair<QString, QStringList>>& ProviderConfigKeys::all() {
    // Built on first call. A new row starts only when the provider differs from the previous
    // row's, so flyio's two rows give one entry with config_flyio_token and config_flyio_org_slug.
    static const QList<std::pair<QString, QStringList>> table = [] {
        QList<std::pair<QString, QStringList>> rows;
        for (const KeyRow& row : kRows) {
            const QString provider = QString::fromLatin1(row.provider);
            if (rows.isEmpty() || rows.last().first != provider)
                rows.append({provider, {}});
            rows.last().second.append(QString::fromLatin1(row.storageKey));
        }
        return rows;
    }();
    return table;
}

const QStringList* ProviderConfigKeys::of(const QString& providerId) {
    // The pointer refers into the static table and stays valid for the life of the process.
    for (const auto& [provider, keys] : all()) {
        if (provider == providerId)
            return &keys;
    }
    return nullptr;
}

const QStringList& ProviderConfigKeys::storageKeys() {
    static const QStringList keys = [] {
        QStringList list;
        for (const KeyRow& row : kRows)
            list.append(QString::fromLatin1(row.storageKey));
        return list;
    }();
    return keys;
}

const StringMap& ConfigKeyEnvVars::all() {
    // Each storage key appears once in kRows, so a lookup by key has one answer.
    static const StringMap table = [] {
        StringMap map;
        for (const KeyRow& row : kRows)
            map.emplace_back(QString::fromLatin1(row.storageKey), QString::fromLatin1(row.envVar));
        return map;
    }();
    return table;
}

QString ConfigKeyEnvVars::of(const QString& storageKey) {
    const QString* name = lookup(all(), storageKey);
    return name ? *name : QString();
}

// ---- State ----

bool ProviderConfig::hasTokens() const {
    // True when at least one value is non-empty; a map of only empty values counts as holding
    // none.
    return std::any_of(tokens.cbegin(), tokens.cend(), [](const auto& entry) { return !entry.second.isEmpty(); });
}

// Only the fields set in changes are replaced. For example, {.isLoading = false} leaves configs
// and isSyncing as they are.
ProviderConfigState ProviderConfigState::copyWith(const Changes& changes) const {
    ProviderConfigState copy = *this;
    if (changes.configs)
        copy.configs = *changes.configs;
    if (changes.isLoading)
        copy.isLoading = *changes.isLoading;
    if (changes.isSyncing)
        copy.isSyncing = *changes.isSyncing;
    return copy;
}

const ProviderConfig* ProviderConfigState::find(const QString& providerId) const {
    for (const ProviderConfig& config : configs) {
        if (config.provider == providerId)
            return &config;
    }
    return nullptr;
}

std::optional<StringMap> ProviderConfigState::getTokensForProvider(const QString& providerId) const {
    const ProviderConfig* config = find(providerId);
    if (!config || !config->hasTokens())
        return std::nullopt;
    return config->tokens;
}

// ---- Entries ----

QCoro::Task<void> moveCredentialEntriesToSecureStore(Preferences* preferences, SecureStore* secureStore) {
    // Both stores are required; the throw reaches whoever awaits the task.
    if (!preferences || !secureStore)
        throw SecureStoreError("no credential stores");
    for (const QString& key : ProviderConfigKeys::storageKeys()) {
        if (!preferences->containsKey(key))
            continue;
        // Taken before the read: a move running beside this one (the screen's and the notifier's)
        // may remove the entry while the read is out, and this one would then write "".
        const QString legacy = preferences->getString(key).value_or(QString());
        auto reading = secureStore->read(key);
        const std::optional<QString> secure = co_await reading;
        if (!secure) {
            auto writing = secureStore->write(key, legacy);
            co_await writing;
        }
        // Removed only after the write completes, so a failing write, which throws, leaves the
        // preferences entry in place for the next attempt.
        preferences->remove(key);
        // The value leaves the file on disk now, not at some later write.
        preferences->sync();
    }
}

ProviderConfigNotifier::ProviderConfigNotifier(Preferences* preferences, SecureStore* secureStore, QObject* parent)
    : StateNotifier<ProviderConfigState>(ProviderConfigState{}, parent)
    , m_preferences(preferences)
    , m_secureStore(secureStore) {
    // The returned task is dropped; the load continues on its own and reports only through state.
    loadLocal();
}

QCoro::Task<QList<ProviderConfig>> ProviderConfigNotifier::readEntries() {
    QPointer<ProviderConfigNotifier> self(this);
    // Runs first so that entries still in preferences reach the secure store before it is read; a
    // failure here propagates and ends the read.
    auto migration = moveCredentialEntriesToSecureStore(m_preferences, m_secureStore);
    co_await migration;
    QList<ProviderConfig> configs;
    for (const auto& [provider, keys] : ProviderConfigKeys::all()) {
        ProviderConfig config{provider, {}};
        for (const QString& key : keys) {
            // m_secureStore is reached through this, so a destroyed notifier is checked before
            // each read; the throw lands in loadLocal's catch.
            if (!self)
                throw std::runtime_error("credential store closed");
            auto read = m_secureStore->read(key);
            const QString value = (co_await read).value_or(QString());
            if (!value.isEmpty())
                config.tokens.emplace_back(ConfigKeyEnvVars::of(key), value);
        }
        if (!config.tokens.empty())
            configs.append(std::move(config));
    }
    co_return configs;
}

QCoro::Task<void> ProviderConfigNotifier::loadLocal() {
    QPointer<ProviderConfigNotifier> self(this);
    const ProviderConfigState::Changes loading{.isLoading = true};
    // Set before the first await, so observers see loading at once.
    setState(state().copyWith(loading));
    try {
        auto entries = readEntries();
        QList<ProviderConfig> configs = co_await entries;
        if (!self)
            co_return;
        const ProviderConfigState::Changes loaded{.configs = std::move(configs), .isLoading = false};
        setState(state().copyWith(loaded));
    } catch (...) {
        if (!self)
            co_return;
        const ProviderConfigState::Changes failed{.isLoading = false};
        setState(state().copyWith(failed));
    }
}

QCoro::Task<void> ProviderConfigNotifier::loadFromCloud(ApiClient* client) {
    QPointer<ProviderConfigNotifier> self(this);
    QPointer<ApiClient> backend(client);
    const ProviderConfigState::Changes loading{.isLoading = true};
    setState(state().copyWith(loading));
    try {
        // A missing client goes through the catch below like any failure and only clears
        // isLoading.
        if (!backend)
            throw std::runtime_error("no backend client");
        auto fetch = backend->getProviderConfigs();
        const std::optional<std::vector<Json>> items = co_await fetch;
        if (!self)
            co_return;
        // No reply leaves configs as they are and only ends loading.
        if (!items) {
            const ProviderConfigState::Changes unchanged{.isLoading = false};
            setState(state().copyWith(unchanged));
            co_return;
        }

        // Starts from the current sets, so providers the backend does not mention keep their
        // values.
        QList<ProviderConfig> merged = state().configs;
        for (const Json& item : *items) {
            // A malformed item throws and abandons the whole merge: state is not updated, but
            // secure-store writes already made remain.
            std::optional<ProviderConfig> config = readCloudItem(item);
            if (!config)
                continue;
            // Copied before put moves the config away.
            const QString provider = config->provider;
            const StringMap tokens = config->tokens;
            put(merged, std::move(*config));
            // Ids outside the table live in memory only, until the next local load.
            const QStringList* keys = ProviderConfigKeys::of(provider);
            if (!keys)
                continue;
            for (const QString& key : *keys) {
                // Backend tokens are keyed by variable name, so each storage key is looked up by
                // its name, e.g. config_hetzner_token by HETZNER_API_TOKEN. Names missing from the
                // table stay in state but are not stored.
                const QString* value = lookup(tokens, ConfigKeyEnvVars::of(key));
                if (!value)
                    continue;
                if (!m_secureStore)
                    throw SecureStoreError("no secure store");
                auto writing = m_secureStore->write(key, *value);
                co_await writing;
                if (!self)
                    co_return;
            }
        }
        // State changes only after every write has succeeded.
        const ProviderConfigState::Changes loaded{.configs = std::move(merged), .isLoading = false};
        setState(state().copyWith(loaded));
    } catch (...) {
        if (!self)
            co_return;
        const ProviderConfigState::Changes failed{.isLoading = false};
        setState(state().copyWith(failed));
    }
}

QCoro::Task<int> ProviderConfigNotifier::syncToCloud(ApiClient* client) {
    QPointer<ProviderConfigNotifier> self(this);
    QPointer<ApiClient> backend(client);
    const ProviderConfigState::Changes syncing{.isSyncing = true};
    setState(state().copyWith(syncing));
    // Counts the sets the backend accepted; it is returned even when the notifier is destroyed
    // partway through.
    int pushed = 0;
    try {
        // A copy, so state changes during the awaits do not disturb the loop.
        const QList<ProviderConfig> configs = state().configs;
        for (const ProviderConfig& config : configs) {
            if (!config.hasTokens())
                continue;
            // A missing client fails on the first set holding a value and names that provider;
            // when no set holds a value, the result is 0 even without a client.
            if (!backend)
                throw ProviderConfigSyncError(QStringLiteral("Failed to sync ") + config.provider +
                                              QStringLiteral(" to cloud"));
            auto upsert = backend->upsertProviderConfig(config.provider, config.tokens);
            const bool stored = co_await upsert;
            if (!stored)
                throw ProviderConfigSyncError(QStringLiteral("Failed to sync ") + config.provider +
                                              QStringLiteral(" to cloud"));
            ++pushed;
            // Checked after counting, so the returned count includes the set just accepted.
            if (!self)
                co_return pushed;
        }
    } catch (...) {
        // isSyncing is cleared before rethrowing, so the caller gets the error with state already
        // settled.
        if (self) {
            const ProviderConfigState::Changes failed{.isSyncing = false};
            setState(state().copyWith(failed));
        }
        throw;
    }
    if (self) {
        const ProviderConfigState::Changes done{.isSyncing = false};
        setState(state().copyWith(done));
    }
    co_return pushed;
}

// Either store may be null; the local load then throws in the migration and only clears isLoading.
const Provider<ProviderConfigNotifier> providerConfigProvider{
    "providerConfigProvider", [](RootScope& scope) {
        return makeContainer<ProviderConfigNotifier>(scope.platform().preferences, scope.platform().secureStore);
    }};
