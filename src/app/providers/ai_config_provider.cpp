/*
 * Keeps the AI provider settings: each provider's key list in the secure store, everything else in
 * preferences, mirrored in the AIConfigState the notifier publishes. Construction starts
 * loadConfig, which reads every provider through loadProviderConfig, moving older key layouts out
 * of preferences, and then the per-instance model assignments. Provider updates change state first
 * and persist through saveProviderConfig; assignment changes write and sync preferences before
 * touching state and undo the writes when the sync fails. syncConfigToClaw turns the state into
 * environment variables with buildEnvVarsForClaw and pushes them through the authenticated client,
 * marking the push in syncingClaws meanwhile.
 */
#include "providers/ai_config_provider.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include <QPointer>

#include "platform/platform_services.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "providers/claw_provider.h"
#include "services/api_client.h"

namespace {

// Preference keys; each claw prefix is followed by an instance id, so instance "abc" keeps its
// model under "claw_model_model_abc".
const QString kActiveProviderKey = QStringLiteral("ai_config_active_provider");
const QString kClawProviderPrefix = QStringLiteral("claw_model_provider_");
const QString kClawModelPrefix = QStringLiteral("claw_model_model_");
const QString kClawApiKeyPrefix = QStringLiteral("claw_model_apikey_");
// Variable that carries the provider-prefixed model id to the instance; it is sent as its own
// argument, not among the variables.
const QString kDefaultModelVariable = QStringLiteral("DEFAULT_MODEL");

// Per-provider preference or secure-store key: provider id "claude" with item "api_keys" gives
// "ai_config_claude_api_keys".
QString itemKey(AIProvider provider, const char* item) {
    return QStringLiteral("ai_config_") + provider.id() + u'_' + QLatin1String(item);
}

// Serialises the entries as a JSON array of each entry's own JSON, in list order.
QString encodeKeys(const QList<ApiKeyEntry>& keys) {
    Json array = Json::array();
    for (const ApiKeyEntry& entry : keys)
        array.push_back(entry.toJson());
    return JsonUtil::dump(array);
}

// Anything unreadable gives no keys; the stored text is left as it is.
QList<ApiKeyEntry> decodeKeys(const std::optional<QString>& text) {
    // A single malformed element discards the whole list, not just that entry.
    if (!text || text->isEmpty())
        return {};
    const auto json = JsonUtil::parse(text->toUtf8());
    if (!json || !json->is_array())
        return {};
    QList<ApiKeyEntry> keys;
    for (const Json& element : *json) {
        auto entry = ApiKeyEntry::fromJson(element);
        if (!entry)
            return {};
        keys.append(std::move(*entry));
    }
    return keys;
}

// StringMap is a sequence of name/value pairs, searched one by one.
bool hasEntry(const StringMap& map, const QString& name) {
    for (const auto& [key, value] : map) {
        if (key == name)
            return true;
    }
    return false;
}

// Removes the first pair with this name, keeping the order of the rest, and returns its value;
// nullopt when none matches.
std::optional<QString> takeEntry(StringMap& map, const QString& name) {
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it->first == name) {
            QString value = std::move(it->second);
            map.erase(it);
            return value;
        }
    }
    return std::nullopt;
}

// Key text of an optional entry, empty when there is none, so callers only test isEmpty.
QString keyText(const std::optional<ApiKeyEntry>& entry) {
    return entry ? entry->key : QString();
}

} // namespace

// Every awaited call is bound to a local first: g++ 12 destroys temporaries that live across a
// co_await (arguments copied for the call included) twice.

AIConfigNotifier::AIConfigNotifier(Preferences* preferences, SecureStore* secureStore,
                                   ApiClientSource authenticatedClient, QObject* parent)
    : StateNotifier<AIConfigState>(AIConfigState{}, parent)
    , m_preferences(preferences)
    , m_secureStore(secureStore)
    , m_authenticatedClient(std::move(authenticatedClient)) {
    // The returned task is dropped: loading goes on by itself, and state shows isLoading until it
    // ends.
    loadConfig();
}

// Throws instead of handing out a null reference; in loadConfig the throw lands in its catch and
// only clears isLoading.
Preferences& AIConfigNotifier::preferences() const {
    if (!m_preferences)
        throw std::runtime_error("no preferences store");
    return *m_preferences;
}

// Throws the same type a failing store call throws, so callers handle a missing store and a failed
// call alike.
SecureStore& AIConfigNotifier::secureStore() const {
    if (!m_secureStore)
        throw SecureStoreError("no secure store");
    return *m_secureStore;
}

// The model flagged isDefault, else the first listed, else an empty string when the provider lists
// no models.
QString AIConfigNotifier::defaultModel(AIProvider provider) {
    const QList<AIModelOption>& rows = ModelsByProvider::of(provider);
    for (const AIModelOption& row : rows) {
        if (row.isDefault)
            return row.id;
    }
    return rows.isEmpty() ? QString() : rows.first().id;
}

// ---- Load ----

QCoro::Task<void> AIConfigNotifier::loadConfig() {
    // Checked after every resumption: a notifier destroyed while a provider loads stops the
    // coroutine before state is touched.
    QPointer<AIConfigNotifier> self(this);
    const AIConfigState::Changes loading{.isLoading = true};
    setState(state().copyWith(loading));
    try {
        Preferences& prefs = preferences();
        // Without a stored active provider, the "claude" id is used.
        const AIProvider active =
            AIProvider::fromId(prefs.getString(kActiveProviderKey).value_or(QStringLiteral("claude")));

        AIProviderConfigMap configs;
        // Providers load one after another, each awaited before the next starts; a throw from any
        // of them abandons the whole load.
        for (AIProvider provider : AIProvider::values()) {
            auto load = loadProviderConfig(provider);
            AIProviderConfig config = co_await load;
            if (!self)
                co_return;
            configs.put(std::move(config));
        }

        // The assignments are read synchronously from preferences, and syncingClaws starts empty.
        const AIConfigState::Changes loaded{.configs = configs,
                                            .activeProvider = active,
                                            .clawModels = loadClawModels(),
                                            .syncingClaws = QMap<QString, bool>{},
                                            .isLoading = false};
        setState(state().copyWith(loaded));
    } catch (...) {
        // Any failure keeps the earlier configs and only clears isLoading; a destroyed notifier
        // gets no update.
        if (!self)
            co_return;
        const AIConfigState::Changes failed{.isLoading = false};
        setState(state().copyWith(failed));
    }
}

// Reads one provider's record, moving key lists of older layouts into the secure store on the way.
// It throws when a store is missing, a secure call fails, the notifier goes away during an await,
// or the enabled flag is not a bool; loadConfig catches all of these.
QCoro::Task<AIProviderConfig> AIConfigNotifier::loadProviderConfig(AIProvider provider) {
    QPointer<AIConfigNotifier> self(this);
    Preferences& prefs = preferences();
    SecureStore& secure = secureStore();
    const QString keysItem = itemKey(provider, "api_keys");

    // A key list of the older layout in the preferences moves to the secure store once.
    auto read = secure.read(keysItem);
    std::optional<QString> keysText = co_await read;
    if (!self)
        throw std::runtime_error("AI settings closed");
    // The preference copy is removed even when the secure store already held a list; the secure
    // list then wins and the preference text is dropped.
    if (prefs.containsKey(keysItem)) {
        const QString stored = prefs.getString(keysItem).value_or(QString());
        // Only an absent or empty secure list is replaced by the preference text.
        if (!keysText || keysText->isEmpty()) {
            keysText = stored;
            auto write = secure.write(keysItem, stored);
            co_await write;
            if (!self)
                throw std::runtime_error("AI settings closed");
        }
        prefs.remove(keysItem);
        prefs.sync(); // the key text leaves the file on disk now, not at some later write
    }
    // Undecodable text gives no keys here, while the text itself stays in the secure store.
    QList<ApiKeyEntry> keys = decodeKeys(keysText);

    // The single key of the oldest layout becomes an entry of the list. A list that already
    // exists gets it appended unless it holds that key, so no key text stays in the preferences.
    const QString legacyItem = itemKey(provider, "api_key");
    const QString legacyKey = prefs.getString(legacyItem).value_or(QString());
    // Keys are compared by their text, not by id, so a legacy key already in the list is not added
    // twice.
    if (!legacyKey.isEmpty()) {
        const bool known = std::any_of(keys.cbegin(), keys.cend(),
                                       [&legacyKey](const ApiKeyEntry& entry) { return entry.key == legacyKey; });
        if (!known) {
            // The legacy key becomes an entry named "Default" at the end of the list, and the
            // whole list is written back.
            keys.append(ApiKeyEntry::create(QStringLiteral("Default"), legacyKey));
            const QString text = encodeKeys(keys);
            auto write = secure.write(keysItem, text);
            co_await write;
            if (!self)
                throw std::runtime_error("AI settings closed");
        }
        // Removed whether or not it was appended, so the legacy preference is gone after any load
        // that reads it.
        prefs.remove(legacyItem);
        prefs.sync();
    }

    AIProviderConfig config = AIProviderConfig::empty(provider);
    config.apiKeys = keys;
    config.defaultApiKeyId = prefs.getString(itemKey(provider, "default_key_id"));
    // Without a stored default id the first key becomes the default; with no keys it stays
    // nullopt.
    if (!config.defaultApiKeyId && !keys.isEmpty())
        config.defaultApiKeyId = keys.first().id;
    config.selectedModel = prefs.getString(itemKey(provider, "model")).value_or(QString());
    // An empty or missing model falls back to defaultModel for the provider.
    if (config.selectedModel.isEmpty())
        config.selectedModel = defaultModel(provider);
    config.baseUrl = prefs.getString(itemKey(provider, "base_url"));
    config.customModel = prefs.getString(itemKey(provider, "custom_model"));
    const QString enabledItem = itemKey(provider, "enabled");
    const std::optional<bool> enabled = prefs.getBool(enabledItem);
    // A flag that is present but neither "true" nor "false" fails the load; an absent flag means
    // disabled.
    if (!enabled && prefs.containsKey(enabledItem))
        throw std::runtime_error("stored enabled flag is not a bool");
    config.isEnabled = enabled.value_or(false);
    co_return config;
}

// Scans every preference key for the provider prefix; the rest of the key is the instance id, so
// "claw_model_provider_abc" gives "abc". Entries missing a provider or a model are skipped; the
// key id is optional.
QMap<QString, ClawModelAssignment> AIConfigNotifier::loadClawModels() const {
    const Preferences& prefs = preferences();
    QMap<QString, ClawModelAssignment> assignments;
    for (const QString& key : prefs.keys()) {
        if (!key.startsWith(kClawProviderPrefix))
            continue;
        const QString clawId = key.mid(kClawProviderPrefix.size());
        const QString providerId = prefs.getString(key).value_or(QString());
        const QString modelId = prefs.getString(kClawModelPrefix + clawId).value_or(QString());
        if (providerId.isEmpty() || modelId.isEmpty())
            continue;
        assignments.insert(clawId, ClawModelAssignment{AIProvider::fromId(providerId), modelId,
                                                       prefs.getString(kClawApiKeyPrefix + clawId)});
    }
    return assignments;
}

// ---- Provider records ----

QCoro::Task<void> AIConfigNotifier::updateProviderConfig(AIProviderConfig config) {
    // State changes before the save and is not rolled back, so a failed save leaves the new config
    // shown.
    AIProviderConfigMap configs = state().configs;
    configs.put(config);
    const AIConfigState::Changes changes{.configs = configs};
    setState(state().copyWith(changes));
    auto save = saveProviderConfig(std::move(config));
    co_await save;
}

// Writes the key list to the secure store first, then the other fields to preferences, then syncs.
// Optional fields are written only when set.
QCoro::Task<void> AIConfigNotifier::saveProviderConfig(AIProviderConfig config) {
    QPointer<AIConfigNotifier> self(this);
    const AIProvider provider = config.provider;
    const QString item = itemKey(provider, "api_keys");
    const QString text = encodeKeys(config.apiKeys);
    auto write = secureStore().write(item, text);
    co_await write;
    // A notifier destroyed during the secure write skips the preference part.
    if (!self)
        co_return;
    Preferences& prefs = preferences();
    if (config.defaultApiKeyId)
        prefs.setString(itemKey(provider, "default_key_id"), *config.defaultApiKeyId);
    prefs.setString(itemKey(provider, "model"), config.selectedModel);
    if (config.baseUrl)
        prefs.setString(itemKey(provider, "base_url"), *config.baseUrl);
    if (config.customModel)
        prefs.setString(itemKey(provider, "custom_model"), *config.customModel);
    prefs.setBool(itemKey(provider, "enabled"), config.isEnabled);
    prefs.sync();
}

// Synchronous: state first, then the preference, synced at once.
void AIConfigNotifier::setActiveProvider(AIProvider provider) {
    const AIConfigState::Changes changes{.activeProvider = provider};
    setState(state().copyWith(changes));
    Preferences& prefs = preferences();
    prefs.setString(kActiveProviderKey, provider.id());
    prefs.sync();
}

// A provider not yet in state starts from an empty record, so choosing a model creates its record.
QCoro::Task<void> AIConfigNotifier::setSelectedModel(AIProvider provider, QString modelId) {
    const AIProviderConfig* record = state().configs.find(provider);
    const AIProviderConfig current = record ? *record : AIProviderConfig::empty(provider);
    const AIProviderConfig::Changes changes{.selectedModel = modelId};
    auto save = updateProviderConfig(current.copyWith(changes));
    co_await save;
}

// A new record starts with the provider's default model. Adding a key always enables the provider,
// and the first key added to an empty list becomes the default.
QCoro::Task<void> AIConfigNotifier::addApiKey(AIProvider provider, QString name, QString key) {
    AIProviderConfig current = AIProviderConfig::empty(provider);
    if (const AIProviderConfig* record = state().configs.find(provider))
        current = *record;
    else
        current.selectedModel = defaultModel(provider);

    const ApiKeyEntry entry = ApiKeyEntry::create(std::move(name), std::move(key));
    QList<ApiKeyEntry> keys = current.apiKeys;
    keys.append(entry);
    AIProviderConfig::Changes changes{.apiKeys = keys, .isEnabled = true};
    if (current.apiKeys.isEmpty())
        changes.defaultApiKeyId = entry.id;
    auto save = updateProviderConfig(current.copyWith(changes));
    co_await save;
}

// Removing the last key disables the provider; removing the default key moves the default to the
// first remaining key. An unknown id removes nothing but still saves.
QCoro::Task<void> AIConfigNotifier::removeApiKey(AIProvider provider, QString keyId) {
    const AIProviderConfig* current = state().configs.find(provider);
    if (!current)
        co_return;
    QList<ApiKeyEntry> keys = current->apiKeys;
    keys.removeIf([&keyId](const ApiKeyEntry& entry) { return entry.id == keyId; });
    AIProviderConfig::Changes changes{.apiKeys = keys, .isEnabled = !keys.isEmpty()};
    // Without keys the old id stays: a provider without keys has no default key anyway.
    if (current->defaultApiKeyId == keyId && !keys.isEmpty())
        changes.defaultApiKeyId = keys.first().id;
    auto save = updateProviderConfig(current->copyWith(changes));
    co_await save;
}

// An unknown keyId leaves the list as it is, and the record is still saved.
QCoro::Task<void> AIConfigNotifier::updateApiKeyValue(AIProvider provider, QString keyId, QString newKey) {
    const AIProviderConfig* current = state().configs.find(provider);
    if (!current)
        co_return;
    QList<ApiKeyEntry> keys = current->apiKeys;
    for (ApiKeyEntry& entry : keys) {
        if (entry.id == keyId)
            entry = entry.copyWith({.key = newKey});
    }
    auto save = updateProviderConfig(current->copyWith({.apiKeys = keys}));
    co_await save;
}

// Same as updateApiKeyValue, changing the name instead of the key text.
QCoro::Task<void> AIConfigNotifier::renameApiKey(AIProvider provider, QString keyId, QString newName) {
    const AIProviderConfig* current = state().configs.find(provider);
    if (!current)
        co_return;
    QList<ApiKeyEntry> keys = current->apiKeys;
    for (ApiKeyEntry& entry : keys) {
        if (entry.id == keyId)
            entry = entry.copyWith({.name = newName});
    }
    auto save = updateProviderConfig(current->copyWith({.apiKeys = keys}));
    co_await save;
}

// keyId is stored as given, whether or not an entry has it.
QCoro::Task<void> AIConfigNotifier::setDefaultApiKey(AIProvider provider, QString keyId) {
    const AIProviderConfig* current = state().configs.find(provider);
    if (!current)
        co_return;
    auto save = updateProviderConfig(current->copyWith({.defaultApiKeyId = keyId}));
    co_await save;
}

// ---- Assignments ----

namespace {

// The assignment entries of one instance as they are held now (nullopt: absent).
QList<std::optional<QString>> heldEntries(const Preferences& prefs, const QStringList& keys) {
    QList<std::optional<QString>> values;
    for (const QString& key : keys)
        values.append(prefs.getString(key));
    return values;
}

// Keys and values pair by index: a held value is written back, an absent one removed again.
void restoreEntries(Preferences& prefs, const QStringList& keys, const QList<std::optional<QString>>& values) {
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (values.at(i))
            prefs.setString(keys.at(i), *values.at(i));
        else
            prefs.remove(keys.at(i));
    }
}

// The three entries of one instance's assignment, in the order provider, model, key id; callers
// rely on this order.
QStringList assignmentKeys(const QString& clawId) {
    return {kClawProviderPrefix + clawId, kClawModelPrefix + clawId, kClawApiKeyPrefix + clawId};
}

} // namespace

// Writes the assignment and syncs before changing state; a failed sync puts the three entries back
// as they were, so preferences and state agree. Without a key id any stored one is removed.
bool AIConfigNotifier::setClawModel(const QString& clawId, AIProvider provider, const QString& modelId,
                                    const std::optional<QString>& apiKeyId) {
    Preferences& prefs = preferences();
    const QStringList keys = assignmentKeys(clawId);
    const QList<std::optional<QString>> before = heldEntries(prefs, keys);
    prefs.setString(keys.at(0), provider.id());
    prefs.setString(keys.at(1), modelId);
    if (apiKeyId)
        prefs.setString(keys.at(2), *apiKeyId);
    else
        prefs.remove(keys.at(2));
    if (!prefs.sync()) {
        // Not stored: nothing changes, in memory either.
        restoreEntries(prefs, keys, before);
        return false;
    }

    QMap<QString, ClawModelAssignment> clawModels = state().clawModels;
    clawModels.insert(clawId, ClawModelAssignment{provider, modelId, apiKeyId});
    const AIConfigState::Changes changes{.clawModels = clawModels};
    setState(state().copyWith(changes));
    return true;
}

// Same pattern as setClawModel: all three entries are removed, and a failed sync restores them and
// leaves state unchanged.
bool AIConfigNotifier::removeClawModel(const QString& clawId) {
    Preferences& prefs = preferences();
    const QStringList keys = assignmentKeys(clawId);
    const QList<std::optional<QString>> before = heldEntries(prefs, keys);
    for (const QString& key : keys)
        prefs.remove(key);
    if (!prefs.sync()) {
        restoreEntries(prefs, keys, before);
        return false;
    }

    QMap<QString, ClawModelAssignment> clawModels = state().clawModels;
    clawModels.remove(clawId);
    const AIConfigState::Changes changes{.clawModels = clawModels};
    setState(state().copyWith(changes));
    return true;
}

// ---- Push ----

StringMap AIConfigNotifier::buildEnvVarsForClaw(const QString& clawId) const {
    // An assigned instance gets its assignment's provider, its chosen key and model; otherwise the
    // active provider's default key and selected model. With key variable K, prefix P and model m
    // this gives K=key and DEFAULT_MODEL=P/resolved m.
    const AIConfigState& current = state();
    StringMap envVars;

    if (const auto assignment = current.getClawModel(clawId)) {
        const AIProviderConfig* record = current.configs.find(assignment->provider);
        // An assignment to a provider with no record yields no variables at all, not even other
        // providers' keys.
        if (!record)
            return envVars;
        std::optional<ApiKeyEntry> chosen;
        if (assignment->apiKeyId)
            chosen = record->getApiKeyById(*assignment->apiKeyId);
        // A key id that matches no entry, or none set, falls back to the provider's default key.
        const QString key = chosen ? chosen->key : keyText(record->defaultApiKey());
        if (!key.isEmpty())
            envVars.emplace_back(assignment->provider.keyVariable(), key);
        envVars.emplace_back(kDefaultModelVariable, assignment->provider.modelPrefix() + u'/' +
                                                        resolveApiModelId(assignment->provider, assignment->modelId));
    } else {
        const AIProviderConfig* record = current.configs.find(current.activeProvider);
        // Likewise, an active provider with no record yields nothing.
        if (!record)
            return envVars;
        const QString key = keyText(record->defaultApiKey());
        if (!key.isEmpty())
            envVars.emplace_back(current.activeProvider.keyVariable(), key);
        // Unlike the assigned case, an empty selected model adds no model variable.
        if (!record->selectedModel.isEmpty())
            envVars.emplace_back(kDefaultModelVariable,
                                 current.activeProvider.modelPrefix() + u'/' +
                                     resolveApiModelId(current.activeProvider, record->selectedModel));
    }

    // Every other provider's default key goes along, so the instance can switch models itself.
    for (const AIProviderConfig& record : current.configs) {
        const QString variable = record.provider.keyVariable();
        const QString key = keyText(record.defaultApiKey());
        // A variable already set by the chosen provider is kept; providers without a default key
        // add nothing.
        if (!hasEntry(envVars, variable) && !key.isEmpty())
            envVars.emplace_back(variable, key);
    }
    return envVars;
}

// Finished pushes are removed from the map rather than kept as false.
void AIConfigNotifier::setSyncing(const QString& clawId, bool syncing) {
    QMap<QString, bool> syncingClaws = state().syncingClaws;
    if (syncing)
        syncingClaws.insert(clawId, true);
    else
        syncingClaws.remove(clawId);
    const AIConfigState::Changes changes{.syncingClaws = syncingClaws};
    setState(state().copyWith(changes));
}

// Returns nullopt on success, otherwise a message for display; every thrown error becomes a "Sync
// error:" message, and the syncing mark is cleared on every path while the notifier lives.
QCoro::Task<std::optional<QString>> AIConfigNotifier::syncConfigToClaw(QString clawId) {
    QPointer<AIConfigNotifier> self(this);
    setSyncing(clawId, true);
    std::optional<QString> result;
    try {
        auto authenticated = m_authenticatedClient();
        ApiClient* client = co_await authenticated;
        if (!self)
            throw std::runtime_error("AI settings closed");
        // A destroyed notifier or a missing client throws into the catch below, which turns it
        // into a message.
        if (!client)
            throw std::runtime_error("no backend client");

        StringMap envVars = buildEnvVarsForClaw(clawId);
        // No variables means nothing to send, and no request is made.
        if (envVars.empty()) {
            result = QStringLiteral("No AI configuration to sync");
        } else {
            // The model goes as its own argument, so it is taken out; a list left empty is sent as
            // nullopt, not as an empty map.
            const std::optional<QString> model = takeEntry(envVars, kDefaultModelVariable);
            std::optional<StringMap> sent;
            if (!envVars.empty())
                sent = std::move(envVars);
            auto push = client->updateClawAgentConfig(clawId, sent, model);
            const bool accepted = co_await push;
            if (!accepted)
                result = QStringLiteral("Failed to update server configuration");
        }
    } catch (const std::exception& error) {
        result = QStringLiteral("Sync error: ") + QString::fromUtf8(error.what());
    } catch (...) {
        result = QStringLiteral("Sync error: unknown error");
    }
    // Checked because the notifier may be gone after the push's await.
    if (self)
        setSyncing(clawId, false);
    co_return result;
}

// Builds the notifier over the platform's preferences and secure store; if either is null, its
// accessor throws when first used. The client source keeps the scope's address, so the scope must
// outlive the notifier.
const Provider<AIConfigNotifier> aiConfigProvider{"aiConfigProvider", [](RootScope& scope) {
                                                      // The authenticated client is read at the first push, which is
                                                      // when its token refresh runs.
                                                      RootScope* root = &scope;
                                                      return makeContainer<AIConfigNotifier>(
                                                          scope.platform().preferences, scope.platform().secureStore,
                                                          [root] { return readAuthenticatedApiClient(*root); });
                                                  }};
