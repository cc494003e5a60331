#include "models/claw.h"

#include <limits>
#include <vector>
#include <string_view>
#include <utility>

#include <QRegularExpression>

#include "core/json.h"
#include "models/hosting_suffixes.h"

namespace {

constexpr int gatewayPort = 18789;

QString keyName(const char* key) {
    return QStringLiteral("\"%1\"").arg(QLatin1String(key));
}

[[noreturn]] void wrongType(const char* key, const char* expected, const Json& value) {
    throw ClawParseError(QStringLiteral("Claw %1 must be %2, got %3")
                             .arg(keyName(key), QLatin1String(expected), JsonUtil::typeName(value)));
}

// The value under key; nullptr when the key is missing or null. A string_view key is compared length first,
// not measured again for every member.
const Json* member(const Json& json, const char* key) {
    const auto it = json.find(std::string_view(key));
    if (it == json.end() || it->is_null())
        return nullptr;
    return &*it;
}

Json* member(Json& json, const char* key) {
    const auto it = json.find(std::string_view(key));
    if (it == json.end() || it->is_null())
        return nullptr;
    return &*it;
}

std::optional<QString> readText(const Json& json, const char* key) {
    const Json* value = member(json, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        wrongType(key, "text", *value);
    return QString::fromStdString(value->get_ref<const std::string&>());
}

std::optional<int> readInt(const Json& json, const char* key) {
    const Json* value = member(json, key);
    if (!value)
        return std::nullopt;
    if (!value->is_number_integer())
        wrongType(key, "an integer", *value);
    const std::optional<int> number = JsonUtil::toInt(*value);
    if (!number)
        wrongType(key, "an integer that fits", *value);
    return number;
}

bool readBool(const Json& json, const char* key) {
    const Json* value = member(json, key);
    if (!value)
        return false;
    if (!value->is_boolean())
        wrongType(key, "a boolean", *value);
    return value->get<bool>();
}

// Text that is no valid ISO-8601 date and time leaves the field absent.
std::optional<QDateTime> readDate(const Json& json, const char* key) {
    const std::optional<QString> text = readText(json, key);
    if (!text)
        return std::nullopt;
    QDateTime date = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!date.isValid())
        return std::nullopt;
    if (date.timeSpec() == Qt::OffsetFromUTC)
        date = date.toUTC();
    return date;
}

Json textOrNull(const std::optional<QString>& text) {
    return text ? Json(text->toStdString()) : Json(nullptr);
}

Json dateOrNull(const std::optional<QDateTime>& date) {
    return date ? Json(date->toString(Qt::ISODateWithMs).toStdString()) : Json(nullptr);
}

// Products of captured numbers are kept within int.
int clampToInt(qint64 value) {
    if (value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return int(value);
}

int intOr(QStringView text, int fallback) {
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : fallback;
}

int capturedInt(const QRegularExpressionMatch& match, int group, int fallback) {
    return intOr(match.capturedView(group), fallback);
}

// The addresses are built by joining these values: a value that could carry a path, query, fragment or user
// part would move the gateway token to another host, so such a value counts as absent.
std::optional<QString> hostOnly(std::optional<QString> host) {
    if (!host)
        return std::nullopt;
    for (const QChar c : *host) {
        if (c == u'/' || c == u'?' || c == u'#' || c == u'@' || c == u'\\' || c.isSpace())
            return std::nullopt;
    }
    return host;
}

// One DNS label: letters, digits and inner hyphens, at most 63 of them. Empty stays empty (no subdomain).
std::optional<QString> labelOnly(std::optional<QString> subdomain) {
    static const QRegularExpression label(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?")));
    if (!subdomain || subdomain->isEmpty() || label.match(*subdomain).hasMatch())
        return subdomain;
    return std::nullopt;
}

int vultrDisk(int cpu) {
    if (cpu <= 1)
        return 25;
    if (cpu == 2)
        return 55;
    if (cpu <= 4)
        return 80;
    return 160;
}

int nfComputeMemory(const QStringList& parts, int p, qint64 cpu) {
    if (parts.size() >= 2)
        return intOr(parts.at(1), clampToInt(2 * cpu));
    if (p == 400)
        return 8;
    if (p == 200)
        return 4;
    if (cpu == 1)
        return 1;
    return clampToInt(2 * cpu);
}

// Processor count, memory and disk in gigabytes.
struct Sizes {
    int cpu = 0;
    int memory = 0;
    int storage = 0;
};

Sizes sizes(qint64 cpu, qint64 memory, qint64 storage) {
    return Sizes{clampToInt(cpu), clampToInt(memory), clampToInt(storage)};
}

// A plan id as the rules look at it: the raw id and the id in lower case.
struct PlanId {
    const QString& raw;
    QString lower;
};

// Which form of the plan id a rule tests.
enum class Subject { lower, raw, rawUpper };

// One row of the plan table. Rows are tried in order; the first whose test holds gives the sizes.
struct PlanRule {
    enum class Kind { exact, pattern, prefix };
    using FromMatch = Sizes (*)(const QRegularExpressionMatch&);
    using FromRest = Sizes (*)(QStringView);

    Kind kind = Kind::exact;
    Subject subject = Subject::lower;
    QStringList ids;               // exact: any of these ids
    Sizes fixed{};                 // exact
    QRegularExpression pattern;    // pattern: a match anywhere, unless anchored
    FromMatch fromMatch = nullptr; // pattern
    QString prefix;                // prefix: the lower-case id starts with it
    FromRest fromRest = nullptr;   // prefix: sizes from the rest of the id
    QString rawHolds;              // when set, the raw id must hold this too

    std::optional<Sizes> apply(const PlanId& id) const {
        if (!rawHolds.isEmpty() && !id.raw.contains(rawHolds))
            return std::nullopt;
        const QString subjectText = subject == Subject::lower ? id.lower
                                    : subject == Subject::raw ? id.raw
                                                              : id.raw.toUpper();
        switch (kind) {
        case Kind::exact:
            if (ids.contains(subjectText))
                return fixed;
            return std::nullopt;
        case Kind::pattern:
            if (const QRegularExpressionMatch match = pattern.match(subjectText); match.hasMatch())
                return fromMatch(match);
            return std::nullopt;
        case Kind::prefix:
            if (subjectText.startsWith(prefix))
                return fromRest(QStringView(subjectText).mid(prefix.size()));
            return std::nullopt;
        }
        return std::nullopt;
    }
};

PlanRule exact(QStringList ids, Sizes fixed, Subject subject = Subject::lower) {
    PlanRule rule;
    rule.kind = PlanRule::Kind::exact;
    rule.subject = subject;
    rule.ids = std::move(ids);
    rule.fixed = fixed;
    return rule;
}

PlanRule pattern(const char* expression, PlanRule::FromMatch fromMatch, Subject subject = Subject::lower,
                 QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption) {
    PlanRule rule;
    rule.kind = PlanRule::Kind::pattern;
    rule.subject = subject;
    rule.pattern = QRegularExpression(QString::fromLatin1(expression), options);
    rule.fromMatch = fromMatch;
    return rule;
}

// "$" would also match before a final line break: anchored rows match the whole text.
PlanRule whole(const char* expression, PlanRule::FromMatch fromMatch, Subject subject = Subject::lower,
               QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption) {
    PlanRule rule = pattern(expression, fromMatch, subject, options);
    rule.pattern.setPattern(QRegularExpression::anchoredPattern(QString::fromLatin1(expression)));
    return rule;
}

PlanRule prefix(const char* start, PlanRule::FromRest fromRest) {
    PlanRule rule;
    rule.kind = PlanRule::Kind::prefix;
    rule.prefix = QString::fromLatin1(start);
    rule.fromRest = fromRest;
    return rule;
}

PlanRule onOracle(PlanRule rule) {
    rule.rawHolds = QStringLiteral("VM.Standard");
    return rule;
}

const std::vector<PlanRule>& planRules() {
    using M = const QRegularExpressionMatch&;
    constexpr auto caseless = QRegularExpression::CaseInsensitiveOption;
    static const std::vector<PlanRule> rules = {
        exact({"starter", "basic"}, {1, 1, 10}),
        exact({"standard"}, {2, 2, 10}),
        exact({"performance"}, {4, 4, 10}),
        exact({"professional"}, {8, 8, 10}),
        exact({"e2-micro"}, {1, 1, 10}),
        exact({"e2-small"}, {1, 2, 10}),
        exact({"e2-medium"}, {1, 4, 10}),
        pattern("(e2|n2|n1)-standard-(\\d+)",
                [](M m) {
                    const qint64 n = capturedInt(m, 2, 2);
                    return sizes(n, 4 * n, 20 * n);
                }),
        exact({"t3.micro"}, {2, 1, 8}),
        exact({"t3.small"}, {2, 2, 8}),
        exact({"t3.medium"}, {2, 4, 8}),
        exact({"t3.large"}, {2, 8, 8}),
        exact({"t3.xlarge"}, {4, 16, 8}),
        exact({"t3.2xlarge"}, {8, 32, 8}),
        exact({"m5.large"}, {2, 8, 8}),
        exact({"m5.xlarge"}, {4, 16, 8}),
        exact({"m5.2xlarge"}, {8, 32, 8}),
        exact({"Standard_D2s_v3", "Standard_D2ds_v4"}, {2, 8, 16}, Subject::raw),
        exact({"Standard_E2s_v3"}, {2, 16, 32}, Subject::raw),
        exact({"Standard_D4s_v3", "Standard_D4ds_v4"}, {4, 16, 32}, Subject::raw),
        exact({"Standard_E4s_v3"}, {4, 32, 64}, Subject::raw),
        exact({"Standard_D8s_v3"}, {8, 32, 64}, Subject::raw),
        pattern("vc2-(\\d+)c-(\\d+)gb",
                [](M m) {
                    const int cpu = capturedInt(m, 1, 0);
                    return Sizes{cpu, capturedInt(m, 2, 0), vultrDisk(cpu)};
                }),
        pattern("g[67]-standard-(\\d+)",
                [](M m) {
                    const qint64 n = capturedInt(m, 1, 0);
                    return sizes(n, 2 * n, 40 * n);
                }),
        pattern("s-(\\d+)vcpu-(\\d+)gb",
                [](M m) {
                    const qint64 memory = capturedInt(m, 2, 0);
                    return sizes(capturedInt(m, 1, 0), memory, 20 * memory);
                }),
        whole("c-(\\d+)",
              [](M m) {
                  const qint64 n = capturedInt(m, 1, 0);
                  return sizes(n, 2 * n, 25 * n);
              }),
        pattern("cx(\\d)3",
                [](M m) {
                    const qint64 n = capturedInt(m, 1, 0);
                    return sizes(n, 2 * n, 20 * n);
                }),
        pattern("performance-(\\d+)x",
                [](M m) {
                    const qint64 n = capturedInt(m, 1, 0);
                    return sizes(n, 2 * n, 20 * n);
                }),
        onOracle(pattern(
            "E2\\.1\\.Micro|e2\\.1\\.micro",
            [](M) {
                return Sizes{1, 1, 50};
            },
            Subject::raw)),
        onOracle(pattern(
            "A1\\.Flex[:\\-](\\d+)[:\\-](\\d+)",
            [](M m) {
                return Sizes{capturedInt(m, 1, 1), capturedInt(m, 2, 6), 50};
            },
            Subject::raw, caseless)),
        onOracle(pattern(
            "A1\\.Flex|a1\\.flex",
            [](M) {
                return Sizes{1, 6, 50};
            },
            Subject::raw)),
        whole(
            "V9(\\d)",
            [](M m) {
                switch (m.capturedView(1).toInt()) {
                case 3:
                    return Sizes{4, 12, 200};
                case 4:
                    return Sizes{6, 16, 300};
                case 5:
                    return Sizes{8, 30, 400};
                default:
                    return Sizes{4, 8, 150};
                }
            },
            Subject::rawUpper, caseless),
        pattern(
            "[db]2-(\\d+)",
            [](M m) {
                const qint64 n = capturedInt(m, 1, 2);
                return sizes((n + 1) / 2, n, 10 * n);
            },
            Subject::lower, caseless),
        prefix("nf-compute-",
               [](QStringView rest) {
                   const QStringList parts = rest.toString().split(QLatin1Char('-'));
                   const int p = intOr(parts.first(), 100);
                   const qint64 cpu = p / 100;
                   const qint64 memory = nfComputeMemory(parts, p, cpu);
                   return sizes(cpu, memory, 5 * memory);
               }),
        prefix("sandbox-",
               [](QStringView rest) {
                   QString memory = rest.toString();
                   memory.remove(QLatin1String("gb"));
                   return Sizes{1, intOr(memory, 2), 10};
               }),
    };
    return rules;
}
} // namespace

ClawStatus clawStatusFromString(const QString& text) {
    const QString word = text.toLower();
    if (word == QLatin1String("running"))
        return ClawStatus::running;
    if (word == QLatin1String("configuring") || word == QLatin1String("starting") ||
        word == QLatin1String("initializing"))
        return ClawStatus::configuring;
    if (word == QLatin1String("stopped") || word == QLatin1String("off"))
        return ClawStatus::stopped;
    if (word == QLatin1String("error"))
        return ClawStatus::error;
    return ClawStatus::unknown;
}

QString clawStatusName(ClawStatus status) {
    switch (status) {
    case ClawStatus::running:
        return QStringLiteral("running");
    case ClawStatus::configuring:
        return QStringLiteral("configuring");
    case ClawStatus::stopped:
        return QStringLiteral("stopped");
    case ClawStatus::error:
        return QStringLiteral("error");
    case ClawStatus::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

Claw Claw::fromJson(const Json& json) {
    Claw claw = _fromFields(json);
    if (const Json* metadata = member(json, "metadata"))
        claw.m_metadata = *metadata;
    if (const Json* logs = member(json, "provisionLogs"); logs && logs->is_array())
        claw.m_provisionLogs = logs->get_ref<const Json::array_t&>();
    return claw;
}

Claw Claw::fromJson(Json&& json) {
    Claw claw = _fromFields(json);
    if (Json* metadata = member(json, "metadata"))
        claw.m_metadata = std::move(*metadata);
    if (Json* logs = member(json, "provisionLogs"); logs && logs->is_array())
        claw.m_provisionLogs = std::move(logs->get_ref<Json::array_t&>());
    return claw;
}

Claw Claw::_fromFields(const Json& json) {
    if (!json.is_object())
        throw ClawParseError(QStringLiteral("Claw must be an object, got %1").arg(JsonUtil::typeName(json)));

    Claw claw;
    std::optional<QString> id = readText(json, "id");
    if (!id)
        throw ClawParseError(QStringLiteral("Claw \"id\" is missing"));
    claw.m_id = std::move(*id);

    claw.m_planId = readText(json, "planId").value_or(QString());
    const PlanSpecs plan = _parsePlanSpecs(claw.m_planId);
    const auto sizeOr = [&json](const char* key, int planValue) {
        const std::optional<int> size = readInt(json, key);
        return size && *size >= 1 ? *size : planValue;
    };
    claw.m_cpu = sizeOr("cpu", plan.cpu);
    claw.m_memory = sizeOr("memory", plan.memory);
    claw.m_storage = sizeOr("storage", plan.storage);

    claw.m_name = readText(json, "name").value_or(QStringLiteral("OpenClaw Instance"));
    claw.m_provider = readText(json, "provider").value_or(QStringLiteral("hetzner"));
    const std::optional<QString> status = readText(json, "status");
    claw.m_status = status ? clawStatusFromString(*status) : ClawStatus::unknown;
    claw.m_ipAddress = hostOnly(readText(json, "ip"));
    if (!claw.m_ipAddress)
        claw.m_ipAddress = hostOnly(readText(json, "ipAddress"));
    claw.m_createdAt = readDate(json, "createdAt");
    claw.m_expiresAt = readDate(json, "expiresAt");
    claw.m_region = readText(json, "region");
    if (!claw.m_region)
        claw.m_region = readText(json, "location");
    claw.m_subdomain = labelOnly(readText(json, "subdomain"));
    claw.m_gatewayToken = readText(json, "gatewayToken");
    if (const Json* metadata = member(json, "metadata"); metadata && !metadata->is_object())
        wrongType("metadata", "an object", *metadata);
    if (const Json* logs = member(json, "provisionLogs"); logs && logs->is_array()) {
        for (const Json& entry : *logs) {
            if (!entry.is_object())
                throw ClawParseError(QStringLiteral("Claw \"provisionLogs\" entries must be objects, got %1")
                                         .arg(JsonUtil::typeName(entry)));
        }
    }
    claw.m_gatewayReady = readBool(json, "gatewayReady");
    claw.m_sslReady = readBool(json, "sslReady");
    claw.m_storageMountEnabled = readBool(json, "storageMountEnabled");
    return claw;
}

Claw::PlanSpecs Claw::_parsePlanSpecs(const QString& planId) {
    const PlanId id{planId, planId.toLower()};
    for (const PlanRule& rule : planRules()) {
        if (const std::optional<Sizes> sizes = rule.apply(id))
            return {sizes->cpu, sizes->memory, sizes->storage};
    }
    return {0, 0, 0};
}

std::optional<QString> Claw::providerUrl() const {
    static const QRegularExpression ipv4(
        QRegularExpression::anchoredPattern(QStringLiteral("\\d{1,3}(\\.\\d{1,3}){3}")));
    if (!m_ipAddress)
        return std::nullopt;
    if (HostingSuffixes::holdsAny(*m_ipAddress))
        return QStringLiteral("https://") + *m_ipAddress;
    if (ipv4.match(*m_ipAddress).hasMatch())
        return QStringLiteral("https://%1:%2").arg(*m_ipAddress).arg(gatewayPort);
    return std::nullopt;
}

std::optional<QString> Claw::gatewayUrl() const {
    if (m_ipAddress) {
        for (const char* platform : {"northflank", "render", "vercel-sandbox", "cloudflare-containers"}) {
            if (HostingSuffixes::holds(*m_ipAddress, QLatin1String(platform)))
                return providerUrl();
        }
    }
    if (m_subdomain && !m_subdomain->isEmpty())
        return QStringLiteral("https://%1.%2").arg(*m_subdomain, instanceDomain());
    return providerUrl();
}

bool Claw::hasDualUrls() const {
    if (!m_subdomain || m_subdomain->isEmpty() || !m_ipAddress)
        return false;
    for (const char* platform : {"railway", "flyio", "exedev"}) {
        if (HostingSuffixes::holds(*m_ipAddress, QLatin1String(platform)))
            return true;
    }
    return false;
}

QString Claw::displayPlan() const {
    return m_planId.toUpper();
}

Json Claw::toJson() const {
    Json json = Json::object();
    json["id"] = m_id.toStdString();
    json["name"] = m_name.toStdString();
    json["provider"] = m_provider.toStdString();
    json["status"] = clawStatusName(m_status).toStdString();
    json["planId"] = m_planId.toStdString();
    json["ipAddress"] = textOrNull(m_ipAddress);
    json["createdAt"] = dateOrNull(m_createdAt);
    json["expiresAt"] = dateOrNull(m_expiresAt);
    json["cpu"] = m_cpu;
    json["memory"] = m_memory;
    json["storage"] = m_storage;
    json["region"] = textOrNull(m_region);
    json["subdomain"] = textOrNull(m_subdomain);
    json["gatewayToken"] = textOrNull(m_gatewayToken);
    json["metadata"] = m_metadata ? *m_metadata : Json(nullptr);
    return json;
}
