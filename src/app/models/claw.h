#pragma once

#include <exception>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "core/json.h"
#include "core/record_parse_error.h"

enum class ClawStatus { running, configuring, stopped, error, unknown };

// Folds a backend status word, compared in lower case; unknown words give unknown.
ClawStatus clawStatusFromString(const QString& text);
// The value's name, as written by Claw::toJson ("running", ...).
QString clawStatusName(ClawStatus status);

// A backend instance object that cannot be read as a Claw. The message names the key, never its value.
class ClawParseError final : public RecordParseError {
public:
    using RecordParseError::RecordParseError;
};

// One deployed instance as the backend reports it in "/claws". Immutable; made only by fromJson.
class Claw final {
public:
    // Throws ClawParseError when "id" is missing or any key read has the wrong type. JSON null counts as absent.
    static Claw fromJson(const Json& json);
    // The same record, with "metadata" and "provisionLogs" moved out of json rather than copied.
    static Claw fromJson(Json&& json);

    const QString& id() const { return m_id; }
    const QString& name() const { return m_name; }
    const QString& provider() const { return m_provider; }
    ClawStatus status() const { return m_status; }
    const QString& planId() const { return m_planId; }
    const std::optional<QString>& ipAddress() const { return m_ipAddress; }
    const std::optional<QDateTime>& createdAt() const { return m_createdAt; }
    const std::optional<QDateTime>& expiresAt() const { return m_expiresAt; }
    int cpu() const { return m_cpu; }
    int memory() const { return m_memory; }
    int storage() const { return m_storage; }
    const std::optional<QString>& region() const { return m_region; }
    const std::optional<QString>& subdomain() const { return m_subdomain; }
    // The instance gateway's secret: never printed.
    const std::optional<QString>& gatewayToken() const { return m_gatewayToken; }
    // A JSON object when present.
    const std::optional<Json>& metadata() const { return m_metadata; }
    // JSON objects, one per stored provisioning log entry.
    const std::optional<std::vector<Json>>& provisionLogs() const { return m_provisionLogs; }
    bool gatewayReady() const { return m_gatewayReady; }
    bool sslReady() const { return m_sslReady; }
    bool storageMountEnabled() const { return m_storageMountEnabled; }

    std::optional<QString> providerUrl() const;
    std::optional<QString> gatewayUrl() const;
    bool hasDualUrls() const;
    QString displayPlan() const;

    Json toJson() const;

    friend bool operator==(const Claw&, const Claw&) = default;

private:
    // Processor count, memory and disk (gigabytes) estimated from a plan id.
    struct PlanSpecs {
        int cpu = 0;
        int memory = 0;
        int storage = 0;
    };

    Claw() = default;
    // Every field but metadata and provisionLogs, whose types it checks in their turn.
    static Claw _fromFields(const Json& json);
    static PlanSpecs _parsePlanSpecs(const QString& planId);

    QString m_id;
    QString m_name;
    QString m_provider;
    ClawStatus m_status = ClawStatus::unknown;
    QString m_planId;
    std::optional<QString> m_ipAddress;
    std::optional<QDateTime> m_createdAt;
    std::optional<QDateTime> m_expiresAt;
    int m_cpu = 0;
    int m_memory = 0;
    int m_storage = 0;
    std::optional<QString> m_region;
    std::optional<QString> m_subdomain;
    std::optional<QString> m_gatewayToken;
    std::optional<Json> m_metadata;
    std::optional<std::vector<Json>> m_provisionLogs;
    bool m_gatewayReady = false;
    bool m_sslReady = false;
    bool m_storageMountEnabled = false;
};
