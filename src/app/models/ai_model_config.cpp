#include "models/ai_model_config.h"

#include <chrono>

#include <QRegularExpression>
#include <QUuid>

namespace {

struct ProviderInfo {
    const char* id;
    const char* displayName;
    const char* subtitle;
    const char* keyVariable;
    const char* modelPrefix;
    const char* descriptionKey;
    QRgb accentColor;
    const char* keyHint;
};

const ProviderInfo& info(AIProvider provider) {
    static constexpr ProviderInfo table[] = {
        {"claude", "Claude", "Anthropic", "ANTHROPIC_API_KEY", "anthropic", "aiConfig.claudeDesc", 0xFFD4A574,
         "sk-ant-..."},
        {"openai", "GPT", "OpenAI", "OPENAI_API_KEY", "openai", "aiConfig.openaiDesc", 0xFF10A37F, "sk-..."},
        {"gemini", "Gemini", "Google", "GEMINI_API_KEY", "google", "aiConfig.geminiDesc", 0xFF4285F4, "AIza..."},
        {"other", "Other", "xAI & more", "XAI_API_KEY", "xai", "aiConfig.localDesc", 0xFFFF6B35, "xai-..."},
    };
    return table[static_cast<int>(provider.value())];
}

AIModelOption row(const char* id, const char* apiModelId, const char* displayName, const char* description,
                  bool isDefault = false) {
    return AIModelOption{QString::fromUtf8(id), QString::fromUtf8(apiModelId), QString::fromUtf8(displayName),
                         QString::fromUtf8(description), isDefault};
}

QString modelDisplayName(AIProvider provider, const QString& modelId) {
    for (const AIModelOption& option : ModelsByProvider::of(provider)) {
        if (option.id == modelId)
            return option.displayName;
    }
    return modelId;
}

} // namespace

// ---- AIProvider ----

QString AIProvider::id() const {
    return QString::fromLatin1(info(*this).id);
}
QString AIProvider::displayName() const {
    return QString::fromUtf8(info(*this).displayName);
}
QString AIProvider::subtitle() const {
    return QString::fromUtf8(info(*this).subtitle);
}
QString AIProvider::keyVariable() const {
    return QString::fromLatin1(info(*this).keyVariable);
}
QString AIProvider::modelPrefix() const {
    return QString::fromLatin1(info(*this).modelPrefix);
}
QString AIProvider::descriptionKey() const {
    return QString::fromLatin1(info(*this).descriptionKey);
}
QString AIProvider::keyHint() const {
    return QString::fromLatin1(info(*this).keyHint);
}

QRgb AIProvider::accentColor() const {
    return info(*this).accentColor;
}

AIProvider AIProvider::fromId(const QString& id) {
    for (AIProvider provider : values()) {
        if (provider.id() == id)
            return provider;
    }
    return claude;
}

const std::array<AIProvider, 4>& AIProvider::values() {
    static constexpr std::array<AIProvider, 4> all{claude, openai, gemini, other};
    return all;
}

// ---- Model table ----

const QList<std::pair<AIProvider, QList<AIModelOption>>>& ModelsByProvider::all() {
    static const QList<std::pair<AIProvider, QList<AIModelOption>>> table{
        {AIProvider::claude,
         {
             row("claude-opus-4.6", "claude-opus-4-6", "Claude Opus 4.6", "3x · Latest flagship", true),
             row("claude-opus-4.5", "claude-opus-4-5", "Claude Opus 4.5", "3x · Flagship"),
             row("claude-sonnet-4.6", "claude-sonnet-4-6", "Claude Sonnet 4.6", "1x · Latest balanced"),
             row("claude-sonnet-4.5", "claude-sonnet-4-5", "Claude Sonnet 4.5", "1x · Balanced"),
             row("claude-sonnet-4", "claude-sonnet-4", "Claude Sonnet 4", "1x · Stable"),
             row("claude-haiku-4.5", "claude-haiku-4-5", "Claude Haiku 4.5", "0.33x · Fast & affordable"),
         }},
        {AIProvider::openai,
         {
             row("gpt-5.4", "gpt-5.4", "GPT-5.4", "1x · Latest", true),
             row("gpt-5.3-codex", "gpt-5.3-codex", "GPT-5.3 Codex", "1x · Code gen"),
             row("gpt-5.2-codex", "gpt-5.2-codex", "GPT-5.2 Codex", "1x · Code gen"),
             row("gpt-5.2", "gpt-5.2", "GPT-5.2", "1x · General"),
             row("gpt-5.1-codex-max", "gpt-5.1-codex-max", "GPT-5.1 Codex Max", "1x · Code gen"),
             row("gpt-5.1", "gpt-5.1", "GPT-5.1", "1x · General"),
             row("gpt-5.1-codex-mini", "gpt-5.1-codex-mini", "GPT-5.1 Codex Mini", "0.33x · Preview"),
         }},
        {AIProvider::gemini,
         {
             row("gemini-3.1-pro-preview", "gemini-3.1-pro-preview", "Gemini 3.1 Pro (Preview)", "1x · Latest preview",
                 true),
             row("gemini-3-pro-preview", "gemini-3-pro-preview", "Gemini 3 Pro (Preview)", "1x · Preview"),
             row("gemini-3-flash-preview", "gemini-3-flash-preview", "Gemini 3 Flash (Preview)",
                 "0.33x · Fast preview"),
             row("gemini-2.5-pro", "gemini-2.5-pro", "Gemini 2.5 Pro", "1x · Stable"),
         }},
        {AIProvider::other,
         {
             row("grok-code-fast-1", "grok-code-fast-1", "Grok Code Fast 1", "0.25x · Fast coding", true),
         }},
    };
    return table;
}

const QList<AIModelOption>& ModelsByProvider::of(AIProvider provider) {
    static const QList<AIModelOption> none;
    for (const auto& [p, rows] : all()) {
        if (p == provider)
            return rows;
    }
    return none;
}

QString resolveApiModelId(AIProvider provider, const QString& modelId) {
    for (const AIModelOption& option : ModelsByProvider::of(provider)) {
        if (option.id == modelId)
            return option.apiModelId;
    }
    return modelId;
}

// ---- ApiKeyEntry ----

QString formatApiKeyTime(const QDateTime& localTime, int micros) {
    const QDate d = localTime.date();
    const QTime t = localTime.time();
    QString text = QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02d.%03d", d.year(), d.month(), d.day(), t.hour(),
                                     t.minute(), t.second(), t.msec());
    if (micros != 0)
        text += QString::asprintf("%03d", micros);
    return text;
}

std::optional<std::pair<QDateTime, int>> parseApiKeyTime(const QString& text) {
    // Date, optional time with optional fraction, optional zone: the ISO-8601 forms in common use.
    static const QRegularExpression pattern(QStringLiteral(R"(^(\d{4})-?(\d\d)-?(\d\d))"
                                                           R"((?:[T ](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)"
                                                           R"(( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return std::nullopt;

    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    QString fraction = m.captured(7).left(6);
    fraction = fraction.leftJustified(6, QLatin1Char('0'));
    const int microsTotal = fraction.toInt();
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), microsTotal / 1000);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    QDateTime result;
    if (m.captured(8).isEmpty()) {
        result = QDateTime(date, time, Qt::LocalTime);
    } else {
        int offsetSeconds = 0;
        if (!m.captured(9).isEmpty()) {
            offsetSeconds = m.captured(10).toInt() * 3600 + m.captured(11).toInt() * 60;
            if (m.captured(9) == QLatin1String("-"))
                offsetSeconds = -offsetSeconds;
        }
        result = QDateTime(date, time, Qt::OffsetFromUTC, offsetSeconds).toLocalTime();
    }
    if (!result.isValid())
        return std::nullopt;
    return std::make_pair(result, microsTotal % 1000);
}

ApiKeyEntry ApiKeyEntry::create(QString name, QString key) {
    using namespace std::chrono;
    const qint64 micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    return ApiKeyEntry{QUuid::createUuid().toString(QUuid::WithoutBraces), std::move(name), std::move(key),
                       QDateTime::fromMSecsSinceEpoch(micros / 1000, Qt::LocalTime), static_cast<int>(micros % 1000)};
}

std::optional<ApiKeyEntry> ApiKeyEntry::fromJson(const Json& json) {
    if (!json.is_object())
        return std::nullopt;
    for (const char* member : {"id", "name", "key", "createdAt"}) {
        const auto it = json.find(member);
        if (it == json.end() || !it->is_string())
            return std::nullopt;
    }
    const auto time = parseApiKeyTime(JsonUtil::qstr(json["createdAt"].get<std::string>()));
    if (!time)
        return std::nullopt;
    return ApiKeyEntry{JsonUtil::qstr(json["id"].get<std::string>()), JsonUtil::qstr(json["name"].get<std::string>()),
                       JsonUtil::qstr(json["key"].get<std::string>()), time->first, time->second};
}

Json ApiKeyEntry::toJson() const {
    Json json = Json::object();
    json["id"] = JsonUtil::str(id);
    json["name"] = JsonUtil::str(name);
    json["key"] = JsonUtil::str(key);
    json["createdAt"] = JsonUtil::str(formatApiKeyTime(createdAt, createdAtMicros));
    return json;
}

ApiKeyEntry ApiKeyEntry::copyWith(const Changes& changes) const {
    ApiKeyEntry copy = *this;
    if (changes.name)
        copy.name = *changes.name;
    if (changes.key)
        copy.key = *changes.key;
    return copy;
}

QString ApiKeyEntry::maskedKey() const {
    if (key.size() <= 12)
        return QStringLiteral("****");
    return key.left(4) + QStringLiteral("...") + key.right(4);
}

// ---- AIProviderConfig ----

AIProviderConfig AIProviderConfig::empty(AIProvider provider) {
    AIProviderConfig config;
    config.provider = provider;
    return config;
}

AIProviderConfig AIProviderConfig::copyWith(const Changes& changes) const {
    AIProviderConfig copy = *this;
    if (changes.apiKeys)
        copy.apiKeys = *changes.apiKeys;
    if (changes.defaultApiKeyId)
        copy.defaultApiKeyId = *changes.defaultApiKeyId;
    if (changes.selectedModel)
        copy.selectedModel = *changes.selectedModel;
    if (changes.isEnabled)
        copy.isEnabled = *changes.isEnabled;
    return copy;
}

std::optional<ApiKeyEntry> AIProviderConfig::defaultApiKey() const {
    if (apiKeys.isEmpty())
        return std::nullopt;
    if (!defaultApiKeyId)
        return apiKeys.first();
    return getApiKeyById(*defaultApiKeyId);
}

std::optional<ApiKeyEntry> AIProviderConfig::getApiKeyById(const QString& keyId) const {
    for (const ApiKeyEntry& entry : apiKeys) {
        if (entry.id == keyId)
            return entry;
    }
    return std::nullopt;
}

// ---- AIProviderConfigMap ----

const AIProviderConfig* AIProviderConfigMap::find(AIProvider provider) const {
    for (const AIProviderConfig& record : m_records) {
        if (record.provider == provider)
            return &record;
    }
    return nullptr;
}

void AIProviderConfigMap::put(AIProviderConfig config) {
    for (AIProviderConfig& record : m_records) {
        if (record.provider == config.provider) {
            record = std::move(config);
            return;
        }
    }
    m_records.append(std::move(config));
}

QList<AIProvider> AIProviderConfigMap::keys() const {
    QList<AIProvider> result;
    for (const AIProviderConfig& record : m_records)
        result.append(record.provider);
    return result;
}

// ---- ClawModelAssignment ----

QString ClawModelAssignment::displayName() const {
    return modelDisplayName(provider, modelId);
}

// ---- AIConfigState ----

AIConfigState AIConfigState::copyWith(const Changes& changes) const {
    AIConfigState copy = *this;
    if (changes.configs)
        copy.configs = *changes.configs;
    if (changes.activeProvider)
        copy.activeProvider = *changes.activeProvider;
    if (changes.clawModels)
        copy.clawModels = *changes.clawModels;
    if (changes.syncingClaws)
        copy.syncingClaws = *changes.syncingClaws;
    if (changes.isLoading)
        copy.isLoading = *changes.isLoading;
    return copy;
}

std::optional<AIProviderConfig> AIConfigState::activeConfig() const {
    if (const AIProviderConfig* record = configs.find(activeProvider))
        return *record;
    return std::nullopt;
}

std::optional<ClawModelAssignment> AIConfigState::getClawModel(const QString& clawId) const {
    const auto it = clawModels.constFind(clawId);
    if (it == clawModels.constEnd())
        return std::nullopt;
    return *it;
}

AIProvider AIConfigState::getEffectiveProvider(const QString& clawId) const {
    if (const auto assignment = getClawModel(clawId))
        return assignment->provider;
    return activeProvider;
}

QString AIConfigState::getEffectiveModelName(const QString& clawId) const {
    if (const auto assignment = getClawModel(clawId))
        return assignment->displayName();
    const AIProviderConfig* record = configs.find(activeProvider);
    if (!record)
        return QString();
    return modelDisplayName(activeProvider, record->selectedModel);
}
