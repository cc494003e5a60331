/*
 * Describes provisioning progress through a step table that ties each step to its name, its wire
 * key and its position; the step helpers look their rows up there. Reader validates one JSON
 * record key by key, treats missing and null alike and throws ProvisionProgressParseError on a
 * wrong type, so fromJson either yields a whole record or throws. ProvisionProgress fills defaults
 * for absent keys, and allSteps derives each step's status only from the current position and the
 * failed flag. Local log entries are merged after the server's by message text.
 */
#include "models/provision_progress.h"
#include "core/json.h"

#include <cstdint>
#include <limits>

#include <QDateTime>
#include <QSet>

namespace {

struct StepInfo {
    ProvisionStep step;
    const char* name;
    const char* wireKey;
    int order;
};

// Order 0 puts failed outside the numbered sequence, and allSteps leaves it out.
constexpr StepInfo stepTable[] = {
    {ProvisionStep::serverCreating, "serverCreating", "server_creating", 1},
    {ProvisionStep::serverBooting, "serverBooting", "server_booting", 2},
    {ProvisionStep::installingNodejs, "installingNodejs", "installing_nodejs", 3},
    {ProvisionStep::installingOpenclaw, "installingOpenclaw", "installing_openclaw", 4},
    {ProvisionStep::configuringNginx, "configuringNginx", "configuring_nginx", 5},
    {ProvisionStep::configuringFirewall, "configuringFirewall", "configuring_firewall", 6},
    {ProvisionStep::startingGateway, "startingGateway", "starting_gateway", 7},
    {ProvisionStep::ready, "ready", "ready", 8},
    {ProvisionStep::failed, "failed", "failed", 0},
};

// The row index is taken as the step's integer value, so the rows must stay in the same order as
// the enum's values.
const StepInfo& infoOf(ProvisionStep step) {
    return stepTable[static_cast<int>(step)];
}

// Reads one record's keys; every complaint names the record and the key, never the value.
class Reader final {
public:
    // Keeps a reference to json, so the reader must not outlive the document it was given; a
    // record that is not an object throws at once.
    Reader(const char* record, const Json& json)
        : m_record(record)
        , m_json(json) {
        if (!json.is_object())
            throw ProvisionProgressParseError(
                QStringLiteral("%1 must be an object, got %2").arg(QLatin1String(record), JsonUtil::typeName(json)));
    }

    // nullptr when the key is missing or null.
    const Json* member(const char* key) const {
        // A present null counts as missing, so every getter falls back to its default for it.
        const auto it = m_json.find(key);
        if (it == m_json.end() || it->is_null())
            return nullptr;
        return &*it;
    }

    std::optional<QString> text(const char* key) const {
        const Json* value = member(key);
        if (!value)
            return std::nullopt;
        if (!value->is_string())
            wrongType(key, "text", *value);
        return QString::fromStdString(value->get_ref<const std::string&>());
    }

    // A value that is not an integer throws, and so does one that JsonUtil::toInt cannot turn into
    // an int; neither is truncated.
    std::optional<int> integer(const char* key) const {
        const Json* value = member(key);
        if (!value)
            return std::nullopt;
        if (!value->is_number_integer())
            wrongType(key, "an integer", *value);
        const std::optional<int> number = JsonUtil::toInt(*value);
        if (!number)
            wrongType(key, "an integer that fits", *value);
        return number;
    }

    // A missing or null flag reads as false; any non-boolean value, such as 0 or "true", throws.
    bool boolean(const char* key) const {
        const Json* value = member(key);
        if (!value)
            return false;
        if (!value->is_boolean())
            wrongType(key, "a boolean", *value);
        return value->get<bool>();
    }

    // Returns nullptr when the key is missing or null; a present value that is not a list throws.
    const Json* list(const char* key) const {
        const Json* value = member(key);
        if (value && !value->is_array())
            wrongType(key, "a list", *value);
        return value;
    }

    [[noreturn]] void wrongType(const char* key, const char* expected, const Json& value) const {
        throw ProvisionProgressParseError(
            QStringLiteral("%1 \"%2\" must be %3, got %4")
                .arg(QLatin1String(m_record), QLatin1String(key), QLatin1String(expected), JsonUtil::typeName(value)));
    }

private:
    const char* m_record;
    const Json& m_json;
};

} // namespace

// Lists every step in table order with failed last; allSteps walks this list to build its rows.
const std::array<ProvisionStep, 9>& provisionStepValues() {
    static const std::array<ProvisionStep, 9> values = {ProvisionStep::serverCreating,
                                                        ProvisionStep::serverBooting,
                                                        ProvisionStep::installingNodejs,
                                                        ProvisionStep::installingOpenclaw,
                                                        ProvisionStep::configuringNginx,
                                                        ProvisionStep::configuringFirewall,
                                                        ProvisionStep::startingGateway,
                                                        ProvisionStep::ready,
                                                        ProvisionStep::failed};
    return values;
}

QString provisionStepWireKey(ProvisionStep step) {
    return QLatin1String(infoOf(step).wireKey);
}

QString provisionStepL10nKey(ProvisionStep step) {
    return QStringLiteral("provision.step.") + QLatin1String(infoOf(step).name);
}

int provisionStepOrder(ProvisionStep step) {
    return infoOf(step).order;
}

ProvisionStep provisionStepFromString(const QString& text) {
    for (const StepInfo& info : stepTable) {
        if (text == QLatin1String(info.wireKey))
            return info.step;
    }
    // Any unknown text, including empty text, falls back to the first step instead of failing.
    return ProvisionStep::serverCreating;
}

QString provisionStepText(ProvisionStep step) {
    return QStringLiteral("ProvisionStep.") + QLatin1String(infoOf(step).name);
}

QString stepStatusText(StepStatus status) {
    switch (status) {
    case StepStatus::pending:
        return QStringLiteral("StepStatus.pending");
    case StepStatus::inProgress:
        return QStringLiteral("StepStatus.inProgress");
    case StepStatus::completed:
        return QStringLiteral("StepStatus.completed");
    case StepStatus::failed:
        return QStringLiteral("StepStatus.failed");
    }
    return QString();
}

LogEntry LogEntry::fromJson(const Json& json) {
    const Reader reader("LogEntry", json);
    // The step is read only so that a non-text step throws; its value is not kept.
    reader.text("step");
    std::optional<QString> timestamp = reader.text("timestamp");
    std::optional<QString> level = reader.text("level");
    std::optional<QString> message = reader.text("message");
    // A missing timestamp takes the current local time in ISO form with milliseconds, a missing
    // level becomes "info", and a missing message stays empty.
    return LogEntry(timestamp ? std::move(*timestamp) : currentTimestamp(),
                    level ? std::move(*level) : QStringLiteral("info"), message.value_or(QString()));
}

QString LogEntry::currentTimestamp() {
    return QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
}

// Server entries always come first and unchanged. A local entry is appended only when no server
// entry has the same message text, so two local entries sharing one new message are both kept.
// Example: server "a", "b" and local "b", "c" give "a", "b", "c".
QList<LogEntry> mergeLogEntries(const QList<LogEntry>& serverEntries, const QList<LogEntry>& localEntries) {
    if (localEntries.isEmpty())
        return serverEntries;
    QSet<QString> serverMessages;
    serverMessages.reserve(serverEntries.size());
    for (const LogEntry& entry : serverEntries)
        serverMessages.insert(entry.message());
    QList<LogEntry> merged = serverEntries;
    for (const LogEntry& entry : localEntries) {
        if (!serverMessages.contains(entry.message()))
            merged.append(entry);
    }
    return merged;
}

ProvisionProgress ProvisionProgress::fromJson(const Json& json) {
    const Reader reader("ProvisionProgress", json);
    ProvisionProgress progress;
    // A missing currentStep leaves the default step, and currentStepOrder is read on its own, so
    // the two are never checked against each other.
    if (const std::optional<QString> step = reader.text("currentStep"))
        progress.m_currentStep = provisionStepFromString(*step);
    // Absent values give order 1, 8 total steps and 0 percent.
    progress.m_currentStepOrder = reader.integer("currentStepOrder").value_or(1);
    progress.m_totalSteps = reader.integer("totalSteps").value_or(8);
    progress.m_percentComplete = reader.integer("percentComplete").value_or(0);
    progress.m_logs = reader.text("logs").value_or(QString());
    progress.m_isComplete = reader.boolean("isComplete");
    progress.m_isFailed = reader.boolean("isFailed");
    progress.m_errorMessage = reader.text("errorMessage");
    // Each entry goes through LogEntry::fromJson, so one malformed entry makes the whole record
    // throw.
    if (const Json* entries = reader.list("logEntries")) {
        progress.m_logEntries.reserve(qsizetype(entries->size()));
        for (const Json& entry : *entries)
            progress.m_logEntries.append(LogEntry::fromJson(entry));
    }
    progress.m_rawLogs = reader.text("rawLogs").value_or(QString());
    return progress;
}

// Only the percentage and the entries are set; every other field keeps its default.
ProvisionProgress ProvisionProgress::seeded(QList<LogEntry> logEntries) {
    ProvisionProgress progress;
    progress.m_percentComplete = 13;
    progress.m_logEntries = std::move(logEntries);
    return progress;
}

// Step and order are set together, so allSteps shows steps 1 to 7 as completed and ready as the
// current step.
ProvisionProgress ProvisionProgress::completed(QList<LogEntry> logEntries) {
    ProvisionProgress progress;
    progress.m_currentStep = ProvisionStep::ready;
    progress.m_currentStepOrder = provisionStepOrder(ProvisionStep::ready);
    progress.m_percentComplete = 100;
    progress.m_isComplete = true;
    progress.m_logEntries = std::move(logEntries);
    return progress;
}

// Copies every other field and replaces only the entries.
ProvisionProgress ProvisionProgress::withLogEntries(QList<LogEntry> logEntries) const {
    ProvisionProgress copy = *this;
    copy.m_logEntries = std::move(logEntries);
    return copy;
}

QList<ProvisionStepStatus> ProvisionProgress::allSteps() const {
    QList<ProvisionStepStatus> steps;
    for (ProvisionStep step : provisionStepValues()) {
        const int order = provisionStepOrder(step);
        if (order < 1)
            continue;
        StepStatus status = StepStatus::pending;
        // With order 3 and no failure, steps 1 and 2 are completed, 3 is in progress and 4 to 8
        // are pending. With the failed flag set, step 3 shows as failed instead.
        if (order < m_currentStepOrder)
            status = StepStatus::completed;
        else if (order == m_currentStepOrder)
            status = m_isFailed ? StepStatus::failed : StepStatus::inProgress;
        steps.append(ProvisionStepStatus{step, status});
    }
    return steps;
}

// The step appears as its localisation key, for example "provision.step.ready", and logs as the
// number of entries.
QString ProvisionProgress::toString() const {
    return QStringLiteral("ProvisionProgress(step: %1, %2%, complete: %3, logs: %4)")
        .arg(provisionStepL10nKey(m_currentStep))
        .arg(m_percentComplete)
        .arg(m_isComplete ? QStringLiteral("true") : QStringLiteral("false"))
        .arg(m_logEntries.size());
}
