#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTest>

#include <qcoro/qcorotask.h>

#include "core/json.h"
#include "services/api_client.h"

namespace ApiTest {

template <typename T> struct Outcome {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
};

template <typename T> QCoro::Task<void> collect(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome) {
    try {
        outcome->value = co_await std::move(task);
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}

// Drives task on the event loop until it ends and gives its result, or rethrows its failure.
template <typename T> T run(QCoro::Task<T> task, int timeoutMs = 10000) {
    auto outcome = std::make_shared<Outcome<T>>();
    collect(std::move(task), outcome);
    if (!QTest::qWaitFor([&outcome] { return outcome->done; }, timeoutMs))
        throw std::runtime_error("the call did not finish in time");
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    return std::move(*outcome->value);
}

inline QString render(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
inline QString render(const std::optional<Json>& value) {
    return value ? JsonUtil::dump(*value) : QStringLiteral("none");
}
inline QString render(const std::vector<Json>& list) {
    return JsonUtil::dump(Json(list));
}
inline QString render(const std::optional<std::vector<Json>>& list) {
    return list ? render(*list) : QStringLiteral("none");
}

// One backend operation with sample arguments and what it puts on the wire.
struct ApiOperation {
    const char* name;
    QByteArray method;
    QString path;
    QByteArray body;                         // the exact bytes sent; empty when none
    QString failureValue;                    // rendered; "ApiError" for the call that re-throws
    QStringList failurePrefixes;             // the call's own console lines after a failed request
    std::function<QString(ApiClient&)> call; // runs the call to its end, renders its result
};

inline StringMap sampleTokens() {
    return {{QStringLiteral("HETZNER_API_TOKEN"), QStringLiteral("tok")}};
}

inline DeployTestClawArgs sampleDeploy() {
    DeployTestClawArgs args;
    args.name = QStringLiteral("my claw");
    args.provider = QStringLiteral("hetzner");
    args.planId = QStringLiteral("cx23");
    args.location = QStringLiteral("fsn1");
    args.priceMonthly = 24;
    args.appTypes = {QStringLiteral("openclaw"), QStringLiteral("browser")};
    args.deploymentMethod = QStringLiteral("docker");
    return args;
}

inline QString renderDeploy(ApiClient& c, DeployTestClawArgs args) {
    try {
        return JsonUtil::dump(run(c.deployTestClaw(std::move(args))));
    } catch (const ApiError&) {
        return QStringLiteral("ApiError");
    }
}

inline std::vector<ApiOperation> apiOperations() {
    return {
        {"getClaws",
         "GET",
         "/claws",
         "",
         "[]",
         {"Error fetching claws: "},
         [](ApiClient& c) { return render(run(c.getClaws())); }},
        {"deployTestClaw",
         "POST",
         "/claws",
         R"({"name":"my claw","provider":"hetzner","planId":"cx23","location":"fsn1","priceMonthly":24.0,)"
         R"("appTypes":["openclaw","browser"],"deploymentMethod":"docker"})",
         "ApiError",
         {"Error deploying test claw: "},
         [](ApiClient& c) { return renderDeploy(c, sampleDeploy()); }},
        {"deleteClaw",
         "DELETE",
         "/claws/c1",
         "",
         "false",
         {"Error deleting claw: ", "Error force deleting claw: "},
         [](ApiClient& c) { return render(run(c.deleteClaw(QStringLiteral("c1")))); }},
        {"forceDeleteClaw",
         "DELETE",
         "/claws/c1/force",
         "",
         "false",
         {"Error force deleting claw: "},
         [](ApiClient& c) { return render(run(c.forceDeleteClaw(QStringLiteral("c1")))); }},
        {"stopClaw",
         "POST",
         "/claws/c1/stop",
         "",
         "false",
         {"Error stopping claw: "},
         [](ApiClient& c) { return render(run(c.stopClaw(QStringLiteral("c1")))); }},
        {"startClaw",
         "POST",
         "/claws/c1/start",
         "",
         "false",
         {"Error starting claw: "},
         [](ApiClient& c) { return render(run(c.startClaw(QStringLiteral("c1")))); }},
        {"getProvisionProgress",
         "POST",
         "/claws/c1/provision-progress",
         "",
         "none",
         {"Error fetching provision progress: "},
         [](ApiClient& c) { return render(run(c.getProvisionProgress(QStringLiteral("c1")))); }},
        {"appendProvisionLogs",
         "POST",
         "/claws/c1/provision-logs",
         R"({"logEntries":[{"timestamp":"2024-01-15T10:30:00","level":"info","message":"m"}]})",
         "false",
         {"Error appending provision logs: "},
         [](ApiClient& c) {
             std::vector<Json> entries{Json{{"timestamp", "2024-01-15T10:30:00"}, {"level", "info"}, {"message", "m"}}};
             return render(run(c.appendProvisionLogs(QStringLiteral("c1"), entries)));
         }},
        {"updateClawAgentConfig",
         "PUT",
         "/claws/c1/agent-config",
         R"({"agentId":"main","model":"claude-sonnet","envVars":{"ANTHROPIC_API_KEY":"k"}})",
         "false",
         {"Error updating claw agent config: "},
         [](ApiClient& c) {
             const StringMap env{{QStringLiteral("ANTHROPIC_API_KEY"), QStringLiteral("k")}};
             return render(run(c.updateClawAgentConfig(QStringLiteral("c1"), env, QStringLiteral("claude-sonnet"))));
         }},
        {"mountClawStorage",
         "POST",
         "/claws/c1/mount",
         R"({"storageConfigId":"s1"})",
         "none",
         {"Error mounting claw storage: "},
         [](ApiClient& c) { return render(run(c.mountClawStorage(QStringLiteral("c1"), QStringLiteral("s1")))); }},
        {"unmountClawStorage",
         "DELETE",
         "/claws/c1/mount",
         "",
         "false",
         {"Error unmounting claw storage: "},
         [](ApiClient& c) { return render(run(c.unmountClawStorage(QStringLiteral("c1")))); }},
        {"getClawMountStatus",
         "GET",
         "/claws/c1/mount",
         "",
         "none",
         {"Error getting claw mount status: "},
         [](ApiClient& c) { return render(run(c.getClawMountStatus(QStringLiteral("c1")))); }},
        {"getProviderConfigs",
         "GET",
         "/provider-configs",
         "",
         "none",
         {"Error fetching provider configs: "},
         [](ApiClient& c) { return render(run(c.getProviderConfigs())); }},
        {"upsertProviderConfig",
         "PUT",
         "/provider-configs",
         R"({"provider":"hetzner","tokens":{"HETZNER_API_TOKEN":"tok"}})",
         "false",
         {"Error saving provider config: "},
         [](ApiClient& c) { return render(run(c.upsertProviderConfig(QStringLiteral("hetzner"), sampleTokens()))); }},
        {"deleteProviderConfig",
         "DELETE",
         "/provider-configs/hetzner",
         "",
         "false",
         {"Error deleting provider config: "},
         [](ApiClient& c) { return render(run(c.deleteProviderConfig(QStringLiteral("hetzner")))); }},
        {"upsertCloudStorageConfig",
         "PUT",
         "/cloud-storage",
         R"({"name":"Backups","type":"s3","config":{"bucket":"b","port":9000},"isEnabled":true,"autoSync":false,"id":null})",
         "none",
         {"Error saving cloud storage config: "},
         [](ApiClient& c) {
             const Json config{{"bucket", "b"}, {"port", 9000}};
             return render(run(c.upsertCloudStorageConfig(QStringLiteral("Backups"), QStringLiteral("s3"), config, true,
                                                          false, std::nullopt)));
         }},
        {"deleteCloudStorageConfig",
         "DELETE",
         "/cloud-storage/r1",
         "",
         "false",
         {"Error deleting cloud storage config: "},
         [](ApiClient& c) { return render(run(c.deleteCloudStorageConfig(QStringLiteral("r1")))); }},
        {"triggerCloudSync",
         "POST",
         "/cloud-storage/sync",
         R"({"clawId":"c1","storageConfigId":"s1","mode":"incremental"})",
         "none",
         {"Error triggering cloud sync: "},
         [](ApiClient& c) { return render(run(c.triggerCloudSync(QStringLiteral("c1"), QStringLiteral("s1")))); }},
        {"getCloudSyncStatus",
         "GET",
         "/cloud-storage/sync/status",
         "",
         "[]",
         {"Error fetching cloud sync status: "},
         [](ApiClient& c) { return render(run(c.getCloudSyncStatus())); }},
    };
}

} // namespace ApiTest

Q_DECLARE_METATYPE(ApiTest::ApiOperation)
