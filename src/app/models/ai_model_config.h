#pragma once

#include <array>
#include <compare>
#include <optional>

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include "core/json.h"

// One of the four AI vendors whose keys and models can be given to an instance.
class AIProvider final {
public:
    enum class Value { claude, openai, gemini, other };

    static const AIProvider claude;
    static const AIProvider openai;
    static const AIProvider gemini;
    // xAI.
    static const AIProvider other;

    constexpr AIProvider() = default;
    constexpr explicit AIProvider(Value value)
        : m_value(value) {}

    constexpr Value value() const { return m_value; }

    // The text stored in the preferences store and in assignments.
    QString id() const;
    QString displayName() const;
    // The vendor.
    QString subtitle() const;
    // The environment variable that carries the provider's key to an instance.
    QString keyVariable() const;
    // The vendor word before the model name in an instance's default model ("anthropic/...").
    QString modelPrefix() const;
    // Translation key of the one-line description on the settings screen.
    QString descriptionKey() const;
    QRgb accentColor() const;
    // The fixed beginning of the vendor's API keys followed by "...", as the key field's hint.
    QString keyHint() const;

    // The provider with that id; any other text gives claude.
    static AIProvider fromId(const QString& id);
    // All providers, in the order every list and walk uses.
    static const std::array<AIProvider, 4>& values();

    friend constexpr bool operator==(AIProvider, AIProvider) = default;
    friend constexpr auto operator<=>(AIProvider, AIProvider) = default;

private:
    Value m_value = Value::claude;
};

inline constexpr AIProvider AIProvider::claude{AIProvider::Value::claude};
inline constexpr AIProvider AIProvider::openai{AIProvider::Value::openai};
inline constexpr AIProvider AIProvider::gemini{AIProvider::Value::gemini};
inline constexpr AIProvider AIProvider::other{AIProvider::Value::other};

// One row of the built-in model table.
struct AIModelOption {
    QString id;         // stored in settings and assignments
    QString apiModelId; // the name the vendor's API expects
    QString displayName;
    QString description;
    bool isDefault = false;

    friend bool operator==(const AIModelOption&, const AIModelOption&) = default;
};

// The built-in model table: each provider's models in display order; the first is its default.
class ModelsByProvider final {
public:
    ModelsByProvider() = delete;

    // The provider's rows; empty for a provider without a list.
    static const QList<AIModelOption>& of(AIProvider provider);
    // Every provider that has a list, with its rows, in provider order.
    static const QList<std::pair<AIProvider, QList<AIModelOption>>>& all();
};

// The apiModelId of the provider's row with that id; the id itself when no row has it.
QString resolveApiModelId(AIProvider provider, const QString& modelId);

// One stored API key.
struct ApiKeyEntry {
    QString id; // version-4 UUID
    QString name;
    QString key;
    QDateTime createdAt; // local time
    // The microseconds within createdAt's millisecond (0-999), which QDateTime does not hold.
    int createdAtMicros = 0;

    struct Changes {
        std::optional<QString> name{};
        std::optional<QString> key{};
    };

    // A new entry with a fresh id, made now.
    static ApiKeyEntry create(QString name, QString key);

    // Requires "id", "name", "key" and "createdAt" as texts and a "createdAt" that parses.
    static std::optional<ApiKeyEntry> fromJson(const Json& json);
    // {"id", "name", "key", "createdAt"}, in this order.
    Json toJson() const;

    // An absent change keeps the field; id and createdAt are always kept.
    ApiKeyEntry copyWith(const Changes& changes) const;

    // "****" for keys of 12 characters or fewer, else the first 4, "..." and the last 4.
    QString maskedKey() const;

    friend bool operator==(const ApiKeyEntry&, const ApiKeyEntry&) = default;
};

// "YYYY-MM-DDTHH:MM:SS.mmm", plus three digits of microseconds when they are not zero; no zone.
QString formatApiKeyTime(const QDateTime& localTime, int micros);
// Reads an ISO-8601 date-time (a zone designator is accepted and converted to local time);
// gives the local time and the microseconds within its millisecond, or nullopt.
std::optional<std::pair<QDateTime, int>> parseApiKeyTime(const QString& text);

// One provider's settings.
struct AIProviderConfig {
    AIProvider provider;
    QList<ApiKeyEntry> apiKeys; // in the order they were added
    std::optional<QString> defaultApiKeyId;
    QString selectedModel; // "" means none
    std::optional<QString> baseUrl;
    std::optional<QString> customModel;
    bool isEnabled = false;

    // An absent change keeps the field, so the default-key id cannot be cleared this way.
    struct Changes {
        std::optional<QList<ApiKeyEntry>> apiKeys{};
        std::optional<QString> defaultApiKeyId{};
        std::optional<QString> selectedModel{};
        std::optional<bool> isEnabled{};
    };

    // No keys, no default key, no model, no base address or custom model, not enabled.
    static AIProviderConfig empty(AIProvider provider);

    // provider, baseUrl and customModel are always kept.
    AIProviderConfig copyWith(const Changes& changes) const;

    bool hasApiKey() const { return !apiKeys.isEmpty(); }
    bool isConfigured() const { return hasApiKey() && !selectedModel.isEmpty(); }
    // The key named by defaultApiKeyId, the first key when none is named; none when no key has
    // the named id.
    std::optional<ApiKeyEntry> defaultApiKey() const;
    std::optional<ApiKeyEntry> getApiKeyById(const QString& keyId) const;

    friend bool operator==(const AIProviderConfig&, const AIProviderConfig&) = default;
};

// Provider records in insertion order, one per provider.
class AIProviderConfigMap final {
public:
    using const_iterator = QList<AIProviderConfig>::const_iterator;

    const AIProviderConfig* find(AIProvider provider) const;
    bool contains(AIProvider provider) const { return find(provider) != nullptr; }
    // Replaces the record of config's provider where it stands, or appends it.
    void put(AIProviderConfig config);
    QList<AIProvider> keys() const;

    qsizetype size() const { return m_records.size(); }
    bool isEmpty() const { return m_records.isEmpty(); }
    const_iterator begin() const { return m_records.cbegin(); }
    const_iterator end() const { return m_records.cend(); }

    friend bool operator==(const AIProviderConfigMap&, const AIProviderConfigMap&) = default;

private:
    QList<AIProviderConfig> m_records;
};

// The model chosen for one instance.
struct ClawModelAssignment {
    AIProvider provider;
    QString modelId;
    std::optional<QString> apiKeyId;

    // The model's display name from the table, else modelId.
    QString displayName() const;

    friend bool operator==(const ClawModelAssignment&, const ClawModelAssignment&) = default;
};

// The AI settings of all providers, the instances' assignments and the pushes in flight.
struct AIConfigState {
    AIProviderConfigMap configs;
    AIProvider activeProvider = AIProvider::claude;
    QMap<QString, ClawModelAssignment> clawModels; // by instance id
    QMap<QString, bool> syncingClaws;              // instance id -> push in flight
    bool isLoading = false;

    struct Changes {
        std::optional<AIProviderConfigMap> configs{};
        std::optional<AIProvider> activeProvider{};
        std::optional<QMap<QString, ClawModelAssignment>> clawModels{};
        std::optional<QMap<QString, bool>> syncingClaws{};
        std::optional<bool> isLoading{};
    };

    AIConfigState copyWith(const Changes& changes) const;

    std::optional<AIProviderConfig> activeConfig() const;
    std::optional<ClawModelAssignment> getClawModel(const QString& clawId) const;
    AIProvider getEffectiveProvider(const QString& clawId) const;
    // The model name shown for an instance: its assignment's, else the active provider's
    // selected model's; "" when the active provider has no record.
    QString getEffectiveModelName(const QString& clawId) const;

    friend bool operator==(const AIConfigState&, const AIConfigState&) = default;
};
