/*
 * Reads backend instance objects into Claw records, checks each key's type, and writes records
 * back as JSON; it also builds an instance's addresses. fromJson runs _fromFields, which reads
 * every field and checks the types of metadata and provisionLogs, before those two are copied or
 * moved in, so a throw leaves the source untouched. Missing or null keys fall back to defaults or
 * to plan sizes. Address and subdomain values that fail a host or label check become absent. The
 * address methods then choose between the subdomain form and the address form by the address's
 * hosting-platform suffix.
 */
#include "models/claw.h"

#include <string_view>
#include <utility>

#include <QRegularExpression>

#include "core/json.h"
#include "models/hosting_suffixes.h"
#include "models/plan_table.h"

namespace {

// Added only to a bare IPv4 address in providerUrl; addresses on a hosting suffix get no port.
constexpr int gatewayPort = 18789;

QString keyName(const char* key) {
    return QStringLiteral("\"%1\"").arg(QLatin1String(key));
}

// The message names the key, the expected kind and the JSON type, never the value, e.g. Claw "cpu"
// must be an integer, got string.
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

// Only JSON integer types pass, so 2.0 or "2" throws; an integer for which JsonUtil::toInt gives
// nothing also throws.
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

// Absent or null gives false; any other non-boolean throws.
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
    // Only an unreadable text is forgiven; a value that is not text still throws in readText.
    const std::optional<QString> text = readText(json, key);
    if (!text)
        return std::nullopt;
    QDateTime date = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!date.isValid())
        return std::nullopt;
    // Offsets are folded to UTC, while a text with no zone stays local time, so toJson writes the
    // first with a zone and the second without.
    if (date.timeSpec() == Qt::OffsetFromUTC)
        date = date.toUTC();
    return date;
}

// An absent value is written as an explicit null, so the key is always present.
Json textOrNull(const std::optional<QString>& text) {
    return text ? Json(text->toStdString()) : Json(nullptr);
}

Json dateOrNull(const std::optional<QDateTime>& date) {
    return date ? Json(date->toString(Qt::ISODateWithMs).toStdString()) : Json(nullptr);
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
    // For example "my-claw" is kept, "-a" or a 64-character label becomes absent, and "" stays ""
    // (no subdomain).
    if (!subdomain || subdomain->isEmpty() || label.match(*subdomain).hasMatch())
        return subdomain;
    return std::nullopt;
}

} // namespace

ClawStatus clawStatusFromString(const QString& text) {
    // For example "Starting" gives configuring, "OFF" gives stopped and "pending" gives unknown.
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
        // unknown leaves the switch for the shared return, so the function returns on every path.
        break;
    }
    return QStringLiteral("unknown");
}

Claw Claw::fromJson(const Json& json) {
    // _fromFields has already checked that metadata is an object and that the log entries are
    // objects; a provisionLogs that is not an array is ignored and the field stays absent.
    Claw claw = _fromFields(json);
    if (const Json* metadata = member(json, "metadata"))
        claw.m_metadata = *metadata;
    if (const Json* logs = member(json, "provisionLogs"); logs && logs->is_array())
        claw.m_provisionLogs = logs->get_ref<const Json::array_t&>();
    return claw;
}

Claw Claw::fromJson(Json&& json) {
    // Every check runs before anything is moved, so a throw leaves json as it was; after a return,
    // json's metadata and log list have been moved from.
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

    // A missing planId gives "", and the sizes come from whatever PlanTable gives for it.
    claw.m_planId = readText(json, "planId").value_or(QString());
    const PlanSpecs plan = _parsePlanSpecs(claw.m_planId);
    const auto sizeOr = [&json](const char* key, int planValue) {
        const std::optional<int> size = readInt(json, key);
        // For example "cpu": 0 or a missing cpu gives the plan's value, "cpu": 4 gives 4, and
        // "cpu": "4" throws in readInt.
        return size && *size >= 1 ? *size : planValue;
    };
    claw.m_cpu = sizeOr("cpu", plan.cpu);
    claw.m_memory = sizeOr("memory", plan.memory);
    claw.m_storage = sizeOr("storage", plan.storage);

    claw.m_name = readText(json, "name").value_or(QStringLiteral("OpenClaw Instance"));
    claw.m_provider = readText(json, "provider").value_or(QStringLiteral("hetzner"));
    const std::optional<QString> status = readText(json, "status");
    claw.m_status = status ? clawStatusFromString(*status) : ClawStatus::unknown;
    // "ip" is preferred; when it is missing or fails hostOnly, "ipAddress" is tried. A wrong type
    // under either key throws rather than falling back.
    claw.m_ipAddress = hostOnly(readText(json, "ip"));
    if (!claw.m_ipAddress)
        claw.m_ipAddress = hostOnly(readText(json, "ipAddress"));
    claw.m_createdAt = readDate(json, "createdAt");
    claw.m_expiresAt = readDate(json, "expiresAt");
    claw.m_region = readText(json, "region");
    // The fallback happens only when "region" is absent or null; a non-text region throws.
    if (!claw.m_region)
        claw.m_region = readText(json, "location");
    claw.m_subdomain = labelOnly(readText(json, "subdomain"));
    claw.m_gatewayToken = readText(json, "gatewayToken");
    // Checked here but stored by the fromJson overloads, so both overloads reject the same input.
    if (const Json* metadata = member(json, "metadata"); metadata && !metadata->is_object())
        wrongType("metadata", "an object", *metadata);
    // A provisionLogs that is not an array is neither checked nor stored.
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
    const PlanTable::Sizes sizes = PlanTable::sizesFor(planId);
    return {sizes.cpu, sizes.memory, sizes.storage};
}

std::optional<QString> Claw::providerUrl() const {
    static const QRegularExpression ipv4(
        QRegularExpression::anchoredPattern(QStringLiteral("\\d{1,3}(\\.\\d{1,3}){3}")));
    if (!m_ipAddress)
        return std::nullopt;
    // An address on a known hosting suffix is used as a host name with https and no port.
    if (HostingSuffixes::holdsAny(*m_ipAddress))
        return QStringLiteral("https://") + *m_ipAddress;
    if (ipv4.match(*m_ipAddress).hasMatch())
        return QStringLiteral("https://%1:%2").arg(*m_ipAddress).arg(gatewayPort);
    return std::nullopt;
}

std::optional<QString> Claw::gatewayUrl() const {
    if (m_ipAddress) {
        // On these four platforms the address form wins over a subdomain, e.g. an address on the
        // render suffix with subdomain "abc" still gives providerUrl.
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
    // These three platforms are not in gatewayUrl's list, so there gatewayUrl gives the subdomain
    // form while the address can give another.
    for (const char* platform : {"railway", "flyio", "exedev"}) {
        if (HostingSuffixes::holds(*m_ipAddress, QLatin1String(platform)))
            return true;
    }
    return false;
}

QString Claw::displayPlan() const {
    // For example "pro" gives "PRO"; an empty plan id stays empty.
    return m_planId.toUpper();
}

// provisionLogs, gatewayReady, sslReady and storageMountEnabled are not written, so reading the
// result back gives absent logs and false flags.
Json Claw::toJson() const {
    Json json = Json::object();
    json["id"] = m_id.toStdString();
    json["name"] = m_name.toStdString();
    json["provider"] = m_provider.toStdString();
    json["status"] = clawStatusName(m_status).toStdString();
    json["planId"] = m_planId.toStdString();
    // Written under "ipAddress", not "ip"; a region read from "location" is written back under
    // "region".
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
