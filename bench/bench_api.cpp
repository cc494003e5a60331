/*
 * Builds a JSON reply of about 1 MB of instance records, with or without secret fields, and times
 * Console::redactedBody turning it into printed text. One row runs with secrets and one without.
 * Throughput is counted against the body's compact dump size.
 */
#include <string>

#include <QString>

#include <benchmark/benchmark.h>

#include "core/console.h"
#include "core/json.h"

namespace {

// A /claws-like reply of about 1 MB; every instance carries a gateway token and a nested
// provider token when withSecrets, so the printed form has to drop entries throughout.
Json clawsBody(bool withSecrets) {
    Json items = Json::array();
    size_t size = 0;
    // The loop ends once the summed item sizes reach 1,000,000 bytes. The +1 per item stands for
    // the comma between array entries, so the last item can carry the total past the mark.
    for (int i = 0; size < 1'000'000; ++i) {
        Json item = Json::object();
        item["id"] = "claw-" + std::to_string(i);
        item["name"] = "OpenClaw " + std::to_string(i);
        item["provider"] = "hetzner";
        item["status"] = i % 3 == 0 ? "running" : "configuring";
        item["ip"] = "10.0." + std::to_string(i % 256) + "." + std::to_string(i % 200);
        item["createdAt"] = "2024-01-15T10:30:00Z";
        if (withSecrets) {
            item["gatewayToken"] = "gw-" + std::to_string(i * 7919);
            item["metadata"] = Json{{"appTypes", Json::array({"openclaw"})},
                                    {"deploy", Json{{"providerToken", Json{{"HETZNER_API_TOKEN", "secret"}}}}}};
        } else {
            item["metadata"] = Json{{"appTypes", Json::array({"openclaw"})}, {"deploy", Json{{"region", "fsn1"}}}};
        }
        Json logs = Json::array();
        for (int step = 0; step < 8; ++step)
            logs.push_back(Json{{"timestamp", "2024-01-15T10:30:1" + std::to_string(step) + "Z"},
                                {"level", "info"},
                                {"message", "Provisioning step " + std::to_string(step) + " finished"}});
        item["provisionLogs"] = logs;
        size += item.dump().size() + 1;
        items.push_back(item);
    }
    Json body = Json::object();
    body["success"] = true;
    body["data"] = items;
    return body;
}

void BM_RedactedBody(benchmark::State& state) {
    const bool withSecrets = state.range(0) != 0;
    const Json body = clawsBody(withSecrets);
    // Measured once, outside the timed loop, so bytes per second refer to the input body, not the
    // printed output.
    const size_t bytes = body.dump().size();
    for (auto _ : state) {
        const QString printed = Console::redactedBody(body);
        // Keeps the printed string in use so the call is not dropped as dead code.
        benchmark::DoNotOptimize(printed.constData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["bodyBytes"] = double(bytes);
}

} // namespace

// Arg(1) runs first, with secrets, then Arg(0); rows are labelled secrets:1 and secrets:0.
BENCHMARK(BM_RedactedBody)->ArgName("secrets")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
