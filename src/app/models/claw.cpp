#include "models/claw.h"

#include <limits>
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

int vultrDisk(int cpu) {
    if (cpu <= 1)
        return 25;
    if (cpu == 2)
        return 55;
    if (cpu <= 4)
        return 80;
    return 160;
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
    claw.m_ipAddress = readText(json, "ip");
    if (!claw.m_ipAddress)
        claw.m_ipAddress = readText(json, "ipAddress");
    claw.m_createdAt = readDate(json, "createdAt");
    claw.m_expiresAt = readDate(json, "expiresAt");
    claw.m_region = readText(json, "region");
    if (!claw.m_region)
        claw.m_region = readText(json, "location");
    claw.m_subdomain = readText(json, "subdomain");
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
    static const QRegularExpression gcpStandard(QStringLiteral("(e2|n2|n1)-standard-(\\d+)"));
    static const QRegularExpression vultr(QStringLiteral("vc2-(\\d+)c-(\\d+)gb"));
    static const QRegularExpression gcpG(QStringLiteral("g[67]-standard-(\\d+)"));
    static const QRegularExpression digitalOcean(QStringLiteral("s-(\\d+)vcpu-(\\d+)gb"));
    // Anchored at the very end: "$" would also match before a final line break.
    static const QRegularExpression compute(QRegularExpression::anchoredPattern(QStringLiteral("c-(\\d+)")));
    static const QRegularExpression hetzner(QStringLiteral("cx(\\d)3"));
    static const QRegularExpression performanceX(QStringLiteral("performance-(\\d+)x"));
    static const QRegularExpression oracleFlex(QStringLiteral("A1\\.Flex[:\\-](\\d+)[:\\-](\\d+)"),
                                               QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression ovhV9(QRegularExpression::anchoredPattern(QStringLiteral("V9(\\d)")),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression ovhDb(QStringLiteral("[db]2-(\\d+)"), QRegularExpression::CaseInsensitiveOption);

    const QString& raw = planId;
    const QString id = planId.toLower();
    const auto is = [&id](const char* word) { return id == QLatin1String(word); };
    const auto rawIs = [&raw](const char* word) { return raw == QLatin1String(word); };
    const auto specs = [](qint64 cpu, qint64 memory, qint64 storage) {
        return PlanSpecs{clampToInt(cpu), clampToInt(memory), clampToInt(storage)};
    };

    if (is("starter") || is("basic"))
        return {1, 1, 10};
    if (is("standard"))
        return {2, 2, 10};
    if (is("performance"))
        return {4, 4, 10};
    if (is("professional"))
        return {8, 8, 10};
    if (is("e2-micro"))
        return {1, 1, 10};
    if (is("e2-small"))
        return {1, 2, 10};
    if (is("e2-medium"))
        return {1, 4, 10};
    if (const auto match = gcpStandard.match(id); match.hasMatch()) {
        const qint64 n = capturedInt(match, 2, 2);
        return specs(n, 4 * n, 20 * n);
    }
    if (is("t3.micro"))
        return {2, 1, 8};
    if (is("t3.small"))
        return {2, 2, 8};
    if (is("t3.medium"))
        return {2, 4, 8};
    if (is("t3.large"))
        return {2, 8, 8};
    if (is("t3.xlarge"))
        return {4, 16, 8};
    if (is("t3.2xlarge"))
        return {8, 32, 8};
    if (is("m5.large"))
        return {2, 8, 8};
    if (is("m5.xlarge"))
        return {4, 16, 8};
    if (is("m5.2xlarge"))
        return {8, 32, 8};
    if (rawIs("Standard_D2s_v3") || rawIs("Standard_D2ds_v4"))
        return {2, 8, 16};
    if (rawIs("Standard_E2s_v3"))
        return {2, 16, 32};
    if (rawIs("Standard_D4s_v3") || rawIs("Standard_D4ds_v4"))
        return {4, 16, 32};
    if (rawIs("Standard_E4s_v3"))
        return {4, 32, 64};
    if (rawIs("Standard_D8s_v3"))
        return {8, 32, 64};
    if (const auto match = vultr.match(id); match.hasMatch()) {
        const int cpu = capturedInt(match, 1, 0);
        return {cpu, capturedInt(match, 2, 0), vultrDisk(cpu)};
    }
    if (const auto match = gcpG.match(id); match.hasMatch()) {
        const qint64 n = capturedInt(match, 1, 0);
        return specs(n, 2 * n, 40 * n);
    }
    if (const auto match = digitalOcean.match(id); match.hasMatch()) {
        const qint64 memory = capturedInt(match, 2, 0);
        return specs(capturedInt(match, 1, 0), memory, 20 * memory);
    }
    if (const auto match = compute.match(id); match.hasMatch()) {
        const qint64 n = capturedInt(match, 1, 0);
        return specs(n, 2 * n, 25 * n);
    }
    if (const auto match = hetzner.match(id); match.hasMatch()) {
        const qint64 n = capturedInt(match, 1, 0);
        return specs(n, 2 * n, 20 * n);
    }
    if (const auto match = performanceX.match(id); match.hasMatch()) {
        const qint64 n = capturedInt(match, 1, 0);
        return specs(n, 2 * n, 20 * n);
    }
    if (raw.contains(QLatin1String("VM.Standard"))) {
        if (raw.contains(QLatin1String("E2.1.Micro")) || raw.contains(QLatin1String("e2.1.micro")))
            return {1, 1, 50};
        if (const auto match = oracleFlex.match(raw); match.hasMatch())
            return {capturedInt(match, 1, 1), capturedInt(match, 2, 6), 50};
        if (raw.contains(QLatin1String("A1.Flex")) || raw.contains(QLatin1String("a1.flex")))
            return {1, 6, 50};
    }
    if (const auto match = ovhV9.match(raw.toUpper()); match.hasMatch()) {
        switch (match.capturedView(1).toInt()) {
        case 3:
            return {4, 12, 200};
        case 4:
            return {6, 16, 300};
        case 5:
            return {8, 30, 400};
        default:
            return {4, 8, 150};
        }
    }
    if (const auto match = ovhDb.match(id); match.hasMatch()) {
        const qint64 n = capturedInt(match, 1, 2);
        return specs((n + 1) / 2, n, 10 * n);
    }
    if (constexpr QLatin1String prefix("nf-compute-"); id.startsWith(prefix)) {
        const QStringList parts = id.mid(prefix.size()).split(QLatin1Char('-'));
        const int p = intOr(parts.first(), 100);
        const qint64 cpu = p / 100;
        qint64 memory = 0;
        if (parts.size() >= 2)
            memory = intOr(parts.at(1), clampToInt(2 * cpu));
        else if (p == 400)
            memory = 8;
        else if (p == 200)
            memory = 4;
        else if (cpu == 1)
            memory = 1;
        else
            memory = 2 * cpu;
        return specs(cpu, memory, 5 * memory);
    }
    if (constexpr QLatin1String prefix("sandbox-"); id.startsWith(prefix)) {
        QString rest = id.mid(prefix.size());
        rest.remove(QLatin1String("gb"));
        return {1, intOr(rest, 2), 10};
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
