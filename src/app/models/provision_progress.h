#pragma once

#include <array>
#include <exception>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>

#include "core/json.h"
#include "core/record_parse_error.h"

// The backend's provisioning steps, in list order; failed stands outside the list.
enum class ProvisionStep {
    serverCreating,
    serverBooting,
    installingNodejs,
    installingOpenclaw,
    configuringNginx,
    configuringFirewall,
    startingGateway,
    ready,
    failed
};

// Every step, in declaration order.
const std::array<ProvisionStep, 9>& provisionStepValues();
// The step's key in the backend's JSON ("installing_openclaw").
QString provisionStepWireKey(ProvisionStep step);
// Translation key of the step's label ("provision.step.installingOpenclaw").
QString provisionStepL10nKey(ProvisionStep step);
// Position in the step list, from 1; 0 for failed.
int provisionStepOrder(ProvisionStep step);
// The step whose wire key is exactly text (case-sensitive); serverCreating for any other text.
ProvisionStep provisionStepFromString(const QString& text);
// "ProvisionStep.installingOpenclaw", for console lines.
QString provisionStepText(ProvisionStep step);

enum class StepStatus { pending, inProgress, completed, failed };

// "StepStatus.inProgress", for console lines.
QString stepStatusText(StepStatus status);

// One entry of ProvisionProgress::allSteps().
struct ProvisionStepStatus {
    ProvisionStep step = ProvisionStep::serverCreating;
    StepStatus status = StepStatus::pending;

    friend bool operator==(const ProvisionStepStatus&, const ProvisionStepStatus&) = default;
};

// A progress reply or log entry whose values have the wrong type. The message names the key, never its value.
class ProvisionProgressParseError final : public RecordParseError {
public:
    using RecordParseError::RecordParseError;
};

// One line of the provisioning log. Immutable.
class LogEntry final {
public:
    LogEntry(QString timestamp, QString level, QString message)
        : m_timestamp(std::move(timestamp))
        , m_level(std::move(level))
        , m_message(std::move(message)) {}

    // Absent or null keys take their defaults (now, "info", ""). "step" is read and ignored.
    // Throws ProvisionProgressParseError for a non-object or a value that is not text.
    static LogEntry fromJson(const Json& json);

    // The local date and time now, ISO-8601 without a zone offset.
    static QString currentTimestamp();

    const QString& timestamp() const { return m_timestamp; }
    // "step", "success", "error" and "warning" are shown apart from all others.
    const QString& level() const { return m_level; }
    const QString& message() const { return m_message; }

    friend bool operator==(const LogEntry&, const LogEntry&) = default;

private:
    QString m_timestamp;
    QString m_level;
    QString m_message;
};

// The server's entries in their order, then the local entries whose message no server entry has
// (exact text; level and timestamp play no part).
QList<LogEntry> mergeLogEntries(const QList<LogEntry>& serverEntries, const QList<LogEntry>& localEntries);

// One instance's provisioning report. Immutable; copies with other log entries are new values.
class ProvisionProgress final {
public:
    // The report of an empty progress object.
    ProvisionProgress() = default;

    // Absent or null keys take their defaults. Throws ProvisionProgressParseError for a non-object
    // or any value of the wrong type, so a malformed reply is rejected whole.
    static ProvisionProgress fromJson(const Json& json);
    // The report shown right after a deployment, before the server has answered.
    static ProvisionProgress seeded(QList<LogEntry> logEntries);
    // A finished provisioning, rebuilt from an instance's stored log.
    static ProvisionProgress completed(QList<LogEntry> logEntries);

    ProvisionProgress withLogEntries(QList<LogEntry> logEntries) const;

    ProvisionStep currentStep() const { return m_currentStep; }
    int currentStepOrder() const { return m_currentStepOrder; }
    int totalSteps() const { return m_totalSteps; }
    int percentComplete() const { return m_percentComplete; }
    // Lines separated by "\n".
    const QString& logs() const { return m_logs; }
    bool isComplete() const { return m_isComplete; }
    bool isFailed() const { return m_isFailed; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    const QList<LogEntry>& logEntries() const { return m_logEntries; }
    const QString& rawLogs() const { return m_rawLogs; }

    // The eight listed steps, each rated against currentStepOrder.
    QList<ProvisionStepStatus> allSteps() const;

    // "ProvisionProgress(step: ..., 40%, complete: false, logs: 3)", for console lines.
    QString toString() const;

    friend bool operator==(const ProvisionProgress&, const ProvisionProgress&) = default;

private:
    ProvisionStep m_currentStep = ProvisionStep::serverCreating;
    int m_currentStepOrder = 1;
    int m_totalSteps = 8;
    int m_percentComplete = 0;
    QString m_logs;
    bool m_isComplete = false;
    bool m_isFailed = false;
    std::optional<QString> m_errorMessage;
    QList<LogEntry> m_logEntries;
    QString m_rawLogs;
};
