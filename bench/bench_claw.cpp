/*
 * Builds a synthetic claws list reply and times how it becomes Claw records, in two ways.
 * clawsReply draws every field from small tables with a fixed-seed generator, so each run decodes
 * the same bytes while the records still vary in plan, provider, status, date form, address key
 * and optional fields. BM_ParseClawsReply times the whole path, from raw bytes through
 * JsonUtil::parse to Claw::fromJson on moved items. BM_ClawsFromDecodedItems decodes once outside
 * its loop and times only Claw::fromJson on const items, so the two results set decoding apart
 * from record building.
 */
#include <random>
#include <vector>

#include <QByteArray>
#include <QString>

#include <benchmark/benchmark.h>

#include "core/json.h"
#include "models/claw.h"
#include "models/hosting_suffixes.h"

namespace {

// A /claws reply of count instances with varied plans, providers, addresses, dates, metadata and logs.
QByteArray clawsReply(int count) {
    static const char* plans[] = {"starter",
                                  "e2-standard-4",
                                  "t3.medium",
                                  "Standard_D2s_v3",
                                  "vc2-2c-4gb",
                                  "g6-standard-2",
                                  "s-2vcpu-4gb",
                                  "c-4",
                                  "cx23",
                                  "performance-2x",
                                  "VM.Standard.A1.Flex-2-12",
                                  "V94",
                                  "d2-8",
                                  "nf-compute-200-8",
                                  "sandbox-4gb",
                                  "unknown-plan"};
    static const char* providers[] = {"hetzner", "aws",     "azure", "gcp",    "digitalocean", "vultr",     "linode",
                                      "ovh",     "railway", "flyio", "exedev", "render",       "northflank"};
    static const char* statuses[] = {"running", "configuring", "STARTING", "stopped", "off", "error", "Deleted"};
    // The dates cover whole seconds, milliseconds, microseconds, an offset zone and a value that
    // is not a date at all.
    static const char* dates[] = {"2024-01-15T10:30:00Z", "2024-03-02T08:00:00.123Z", "2024-06-30T23:59:59.123456Z",
                                  "2024-02-10T12:00:00+02:00", "not a date"};
    static const char* platforms[] = {
        "railway", "flyio", "exedev", "render", "northflank", "vercel-sandbox", "cloudflare-containers"};

    // The fixed seed makes the reply byte-identical across runs and between both benchmarks, so
    // their timings are taken on the same input.
    std::mt19937 random(20240115);
    // pick(n) maps one raw draw into [0, n) by modulo, so pick(3) yields 0, 1 or 2; n must be
    // positive.
    const auto pick = [&random](int n) { return int(random() % unsigned(n)); };

    Json items = Json::array();
    for (int i = 0; i < count; ++i) {
        Json item = Json::object();
        item["id"] = "claw-" + std::to_string(i);
        item["name"] = "OpenClaw " + std::to_string(i);
        item["provider"] = providers[pick(int(std::size(providers)))];
        item["status"] = statuses[pick(int(std::size(statuses)))];
        item["planId"] = plans[pick(int(std::size(plans)))];
        // Each of three cases is chosen about a third of the time: a dotted address under "ip", a
        // host name under "ipAddress" built from a hosting suffix, or a null "ip". Readers of the
        // reply therefore meet both key names and a null.
        switch (pick(3)) {
        case 0:
            // The first octet is 10 + pick(200), so it falls in 10..209.
            item["ip"] = std::to_string(10 + pick(200)) + "." + std::to_string(pick(256)) + "." +
                         std::to_string(pick(256)) + "." + std::to_string(pick(256));
            break;
        case 1:
            item["ipAddress"] =
                "app-" + std::to_string(i) + "." +
                HostingSuffixes::suffixOf(QString::fromUtf8(platforms[pick(int(std::size(platforms)))])).toStdString();
            break;
        default:
            item["ip"] = nullptr;
        }
        item["createdAt"] = dates[pick(int(std::size(dates)))];
        if (pick(2) == 0)
            item["expiresAt"] = dates[pick(int(std::size(dates)))];
        if (pick(2) == 0) {
            item["cpu"] = 1 + pick(16);
            item["memory"] = 1 + pick(64);
            item["storage"] = 10 * (1 + pick(50));
        }
        // The key name itself is drawn, so about half the items carry "region" and the rest carry
        // "location".
        item[pick(2) == 0 ? "region" : "location"] = "region-" + std::to_string(pick(20));
        if (pick(3) > 0)
            item["subdomain"] = "claw" + std::to_string(i);
        // This uses a raw draw rather than pick, so the token is a full 32-bit number.
        item["gatewayToken"] = "gw-" + std::to_string(random());
        item["metadata"] = Json{{"appTypes", Json::array({"openclaw", "browser"})},
                                {"deploymentMethod", pick(2) == 0 ? "docker" : "native"},
                                {"priceMonthly", 4.5 + pick(40)},
                                {"labels", Json{{"team", "t" + std::to_string(pick(5))}}}};
        static const char* messages[] = {"Server Created Successfully!",
                                         "🔑 Using: Local Token",
                                         "Installing Docker and system packages",
                                         "Configuring firewall rules",
                                         "Pulling the OpenClaw gateway image",
                                         "Issuing TLS certificate",
                                         "Gateway is up and answering health checks"};
        Json logs = Json::array();
        for (int n = 2 + pick(11), line = 0; line < n; ++line)
            logs.push_back(Json{{"timestamp", "2024-01-15T10:30:" + std::to_string(10 + line) + ".000"},
                                {"level", line == 0 ? "success" : (pick(8) == 0 ? "warn" : "info")},
                                {"message", messages[line % int(std::size(messages))]}});
        item["provisionLogs"] = logs;
        item["gatewayReady"] = pick(2) == 0;
        item["sslReady"] = pick(2) == 0;
        item["storageMountEnabled"] = pick(4) == 0;
        items.push_back(item);
    }
    // The items are wrapped as {"success": true, "data": [...]} and serialised once.
    return QByteArray::fromStdString(Json{{"success", true}, {"data", items}}.dump());
}

void BM_ParseClawsReply(benchmark::State& state) {
    // The reply is built before the timed loop, so only parsing and record building are measured.
    const QByteArray reply = clawsReply(int(state.range(0)));
    for (auto _ : state) {
        std::optional<Json> body = JsonUtil::parse(reply);
        Json& data = body->at("data");
        std::vector<Claw> claws;
        // Reserving the vector up front keeps reallocation out of the timing.
        claws.reserve(data.size());
        // As the list state does: the decoded items are not needed once they are records.
        for (Json& item : data)
            claws.push_back(Claw::fromJson(std::move(item)));
        // DoNotOptimize keeps the compiler from discarding the vector and the work that fills it.
        benchmark::DoNotOptimize(claws.data());
    }
    // Bytes processed is iterations × reply size, so the report shows throughput in bytes per
    // second.
    state.SetBytesProcessed(int64_t(state.iterations()) * reply.size());
    state.counters["items"] = double(state.range(0));
}

// The record step alone, on items already decoded (as the backend client hands them over).
void BM_ClawsFromDecodedItems(benchmark::State& state) {
    // The data array is copied out of the temporary parse result once, so the loop starts from
    // already decoded items.
    const Json data = JsonUtil::parse(clawsReply(int(state.range(0))))->at("data");
    for (auto _ : state) {
        std::vector<Claw> claws;
        claws.reserve(data.size());
        for (const Json& item : data)
            claws.push_back(Claw::fromJson(item));
        benchmark::DoNotOptimize(claws.data());
    }
}

} // namespace

// Each benchmark runs on 1,000 items and reports in milliseconds.
BENCHMARK(BM_ParseClawsReply)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClawsFromDecodedItems)->Arg(1000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
