/*
 * Plays one fixed instance on a FakeBackend by registering handlers that all capture this, so the
 * object must outlive the backend's use of them. Creating the instance, polling its progress and
 * deleting it move m_phase forward, and the list and record replies are built from that phase. The
 * test steps provisioning with advance(), which moves m_next. Each progress poll answers with the
 * report at m_next, or with a built-in complete report once m_next reaches the end of the list.
 * The poll appends each report's lines to m_log once and sends them after whatever log entries the
 * app uploaded last.
 */
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include "core/json.h"
#include "support/fake_backend.h"

// The backend service for one instance's whole life, played on a FakeBackend: nothing, then
// created by a deploy, configuring while its provisioning reports go from step to step, running
// with the address and token of a real gateway once the last report says complete, gone after a
// delete. Every reply is the one the real service gives for that state.
class StandInBackend final {
public:
    // A create() sets created, the first progress poll after it moves to configuring, and a poll
    // past the last report moves to running; list() shows the instance only in those three phases.
    enum class Phase { none, created, configuring, running, deleted };

    // One provisioning report: its percentage, step and new log lines.
    struct Report {
        // Sent as percentComplete.
        int percent;
        // Sent as currentStepOrder and also picks the step name, after clamping to 1..8.
        int stepOrder;
        // Appended to the progress log once, on the first poll that reaches this report.
        QStringList lines;
    };

    // The one id every path and record uses.
    static inline const QString clawId = QStringLiteral("e2e-1");
    static inline const QString clawName = QStringLiteral("Road Claw");

    StandInBackend(FakeBackend& backend, QString gatewayToken, QString rootPassword, QList<Report> reports)
        : m_gatewayToken(std::move(gatewayToken))
        , m_rootPassword(std::move(rootPassword))
        , m_reports(std::move(reports)) {
        backend.handle("GET", QStringLiteral("/claws"), [this](const RecordedRequest&) { return list(); });
        backend.handle("POST", QStringLiteral("/claws"), [this](const RecordedRequest& r) { return create(r); });
        // path() prefixes the instance's id, so this registers "/claws/e2e-1/provision-progress".
        backend.handle("POST", path("/provision-progress"), [this](const RecordedRequest&) { return progress(); });
        backend.handle("POST", path("/provision-logs"), [this](const RecordedRequest& r) { return keepLogs(r); });
        // Mount and agent-config get fixed replies whatever the phase is.
        backend.on("GET", path("/mount"), FakeReply::json(R"({"success":true,"data":{"mounted":false}})"));
        backend.on("PUT", path("/agent-config"), FakeReply::json(R"({"success":true})"));
        // path("") is the instance's own address, "/claws/e2e-1"; after this, list() returns an
        // empty array until create() is called again.
        backend.handle("DELETE", path(""), [this](const RecordedRequest&) {
            m_phase = Phase::deleted;
            return FakeReply::json(R"({"success":true})");
        });
    }

    Phase phase() const { return m_phase; }
    // The next poll answers with the next report; past the last one the instance runs.
    void advance() { ++m_next; }

    // For example, path("/mount") gives "/claws/e2e-1/mount".
    static QString path(const char* tail) { return QStringLiteral("/claws/") + clawId + QString::fromLatin1(tail); }

private:
    // Replies {"data": [...]} with no success field; the array is empty in the none and deleted
    // phases.
    FakeReply list() const {
        Json data = Json::array();
        if (m_phase != Phase::none && m_phase != Phase::deleted)
            data.push_back(record());
        return FakeReply::json(JsonUtil::dump(Json{{"data", data}}).toUtf8());
    }

    // The ip appears from configuring on, while the subdomain and gateway token appear only in the
    // default branch, which is the running phase whenever list() calls this.
    Json record() const {
        Json item = Json::object();
        item["id"] = clawId.toStdString();
        item["name"] = clawName.toStdString();
        item["provider"] = "hetzner";
        item["planId"] = m_planId.toStdString();
        item["createdAt"] = m_createdAt.toStdString();
        switch (m_phase) {
        case Phase::created:
            item["status"] = "starting";
            break;
        case Phase::configuring:
            item["status"] = "configuring";
            item["ip"] = "203.0.113.10";
            break;
        default:
            item["status"] = "running";
            item["ip"] = "203.0.113.10";
            item["subdomain"] = "road";
            item["gatewayToken"] = m_gatewayToken.toStdString();
            break;
        }
        return item;
    }

    // Keeps the request's planId only when the body is a JSON object holding a string planId;
    // otherwise the previous value stays (at first, m_planId's initial value). Each call also
    // stamps a new UTC creation time.
    FakeReply create(const RecordedRequest& request) {
        const std::optional<Json> body = JsonUtil::parse(request.body);
        if (body && body->is_object() && body->contains("planId") && (*body)["planId"].is_string())
            m_planId = JsonUtil::qstr((*body)["planId"].get<std::string>());
        m_phase = Phase::created;
        m_createdAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
        Json data{{"id", clawId.toStdString()},
                  {"tokenSource", "user"},
                  {"rootPassword", m_rootPassword.toStdString()},
                  {"ip", "203.0.113.10"}};
        return FakeReply::json(JsonUtil::dump(Json{{"success", true}, {"data", data}}).toUtf8());
    }

    // The app uploads the lines of its deploy; reports list them first, as the service keeps them.
    FakeReply keepLogs(const RecordedRequest& request) {
        const std::optional<Json> body = JsonUtil::parse(request.body);
        if (body && body->is_object() && body->contains("logEntries") && (*body)["logEntries"].is_array())
            m_uploaded = (*body)["logEntries"];
        return FakeReply::json(R"({"success":true})");
    }

    FakeReply progress() {
        static const char* steps[] = {
            "server_creating",   "server_booting",       "installing_nodejs", "installing_openclaw",
            "configuring_nginx", "configuring_firewall", "starting_gateway",  "ready"};
        // The first poll after a deploy is what moves the instance into configuring.
        if (m_phase == Phase::created)
            m_phase = Phase::configuring;
        // With an empty report list, the very first poll is already complete.
        const bool complete = m_next >= m_reports.size();
        // Past the end, the reply is a made-up final report at 100% and step 8.
        const Report report = complete ? Report{100, 8, {QStringLiteral("Gateway is up")}} : m_reports.at(m_next);
        if (complete)
            m_phase = Phase::running;
        // Each report's lines join the log once, however often it is asked for.
        const QString now = QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
        // This catches up every report up to m_next, so skipped ones are logged too. Example with
        // two reports: poll at m_next 0 logs report 0 (m_logged 1), a repeat poll logs nothing,
        // advance then poll logs report 1, and advance then poll logs the final report (m_logged
        // 3), after which nothing more is added.
        while (m_logged <= qMin(m_next, m_reports.size())) {
            // When m_logged equals the report count, the lines are the final report's.
            const QStringList lines = m_logged < m_reports.size() ? m_reports.at(m_logged).lines : report.lines;
            for (const QString& line : lines)
                m_log.push_back(
                    Json{{"timestamp", now.toStdString()}, {"level", "info"}, {"message", line.toStdString()}});
            ++m_logged;
        }
        // Uploaded entries come first and the list is rebuilt on every poll, so each reply carries
        // the whole log so far.
        Json entries = m_uploaded;
        for (const Json& entry : m_log)
            entries.push_back(entry);
        // qBound keeps the index within the eight step names: stepOrder 0 gives "server_creating"
        // and 9 gives "ready".
        Json data{{"currentStep", steps[qBound(1, report.stepOrder, 8) - 1]},
                  {"currentStepOrder", report.stepOrder},
                  {"totalSteps", 8},
                  {"percentComplete", report.percent},
                  {"isComplete", complete},
                  {"isFailed", false},
                  {"logEntries", entries}};
        return FakeReply::json(JsonUtil::dump(Json{{"success", true}, {"data", data}}).toUtf8());
    }

    QString m_gatewayToken;
    QString m_rootPassword;
    QList<Report> m_reports;
    QString m_planId = QStringLiteral("cx23");
    QString m_createdAt;
    Json m_uploaded = Json::array();
    Json m_log = Json::array();
    // Counts the reports, the final one included, whose lines are already in m_log.
    qsizetype m_logged = 0;
    Phase m_phase = Phase::none;
    // Index of the report the next poll answers with; the poll never changes it, only advance()
    // does.
    qsizetype m_next = 0;
};
