/*
 * Benchmarks two parts of provisioning progress: merging a server log with a local log, and one
 * poll round across many tracked instances. The helpers build synthetic log lists and a JSON
 * progress reply for each instance. The poll benchmark silences the console and serves one reply
 * route per instance from an in-process fake backend. It points the scope's shared API client at
 * that backend and times each round as process CPU. Wall time is also kept, and both are reported
 * as per-round counters.
 */
#include <chrono>
#include <ctime>
#include <memory>

#include <QCoreApplication>
#include <QEventLoop>
#include <QStringList>
#include <QTimer>

#include <benchmark/benchmark.h>

#include "core/console.h"
#include "core/state/root_scope.h"
#include "models/provision_progress.h"
#include "platform/platform_services.h"
#include "providers/claw_provider.h"
#include "providers/provision_progress_provider.h"
#include "support/fake_backend.h"

namespace {

// The number of instances tracked, and also the number of changed signals that ends a round.
constexpr int trackedInstances = 50;

// Gives each entry a minute of i%60 padded to two digits, and makes every tenth entry a "step".
// For example, i=5 gives "10:05:00" with level "info".
QList<LogEntry> serverLog(int count) {
    QList<LogEntry> entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i)
        entries.append(
            LogEntry(QStringLiteral("2024-05-01T10:%1:00").arg(i % 60, 2, 10, QLatin1Char('0')),
                     i % 10 == 0 ? QStringLiteral("step") : QStringLiteral("info"),
                     QStringLiteral("[%1] npm http fetch GET 200 https://registry/pkg-%1 %2ms").arg(i).arg(i % 97)));
    return entries;
}

// Half of the local entries also appear on the server.
QList<LogEntry> localLog(int count, const QList<LogEntry>& server) {
    // Even i copy the message of server entry i*37 % server.size(), but with a different timestamp
    // and level. For example, i=2 with 5000 server entries copies entry 74. Odd i get unique
    // messages. server must not be empty.
    QList<LogEntry> entries;
    for (int i = 0; i < count; ++i) {
        if (i % 2 == 0)
            entries.append(LogEntry(QStringLiteral("2024-05-01T09:59:00"), QStringLiteral("success"),
                                    server.at(i * 37 % server.size()).message()));
        else
            entries.append(LogEntry(QStringLiteral("2024-05-01T09:59:00"), QStringLiteral("info"),
                                    QStringLiteral("IP: 10.0.%1.7").arg(i)));
    }
    return entries;
}

void BM_MergeLogEntries(benchmark::State& state) {
    // range(0) sets the server entry count and range(1) sets the local count. Both lists are built
    // before the loop, so only the merge is timed.
    const QList<LogEntry> server = serverLog(int(state.range(0)));
    const QList<LogEntry> local = localLog(int(state.range(1)), server);
    for (auto _ : state) {
        QList<LogEntry> merged = mergeLogEntries(server, local);
        benchmark::DoNotOptimize(merged.data());
    }
}

// A progress reply with a realistic log of 40 entries.
QByteArray progressReply(int instance) {
    Json entries = Json::array();
    // Every eighth entry is a "step": i = 0, 8, 16, 24, 32, which gives five of forty.
    for (int i = 0; i < 40; ++i)
        entries.push_back(Json{{"timestamp", "2024-05-01T10:00:00"},
                               {"level", i % 8 == 0 ? "step" : "info"},
                               {"message", "instance " + std::to_string(instance) + " line " + std::to_string(i)},
                               {"step", "installing_openclaw"}});
    Json data = {{"currentStep", "installing_openclaw"},
                 {"currentStepOrder", 4},
                 {"totalSteps", 8},
                 {"percentComplete", 50},
                 {"logs", ""},
                 {"isComplete", false},
                 {"isFailed", false},
                 {"logEntries", entries},
                 {"rawLogs", ""}};
    // Wrapped in the success/data envelope and encoded once per instance during setup.
    return JsonUtil::dump(Json{{"success", true}, {"data", data}}).toUtf8();
}

// One round: every tracked instance polled at once (startTracking restarts and polls), until every
// reply has been applied. Timed as process CPU, which includes the fake backend in this process.
void BM_PollRoundOf50(benchmark::State& state) {
    // Replaces console output with a no-op for the run and keeps the previous sink to restore at
    // the end.
    const Console::Sink previous = Console::setSink([](const QString&) {});
    FakeBackend backend;
    if (!backend.listen()) {
        state.SkipWithError("no loopback port");
        return;
    }
    QStringList ids;
    for (int i = 0; i < trackedInstances; ++i) {
        ids.append(QStringLiteral("claw-%1").arg(i));
        // Each instance has its own POST route that returns its own reply.
        backend.on("POST", QStringLiteral("/claws/%1/provision-progress").arg(ids.last()),
                   FakeReply::json(progressReply(i)));
    }

    auto scope = std::make_unique<RootScope>(PlatformServices{});
    const QString baseUrl = backend.baseUrl();
    // Anything the scope builds from sharedApiClientProvider after this uses an ApiClient aimed at
    // the loopback backend.
    scope->overrideProvider<SharedApiClient>(sharedApiClientProvider, [baseUrl](RootScope&) {
        ApiClient::Options options;
        options.baseUrl = baseUrl;
        return std::make_shared<SharedApiClient>(SharedApiClient{makeContainer<ApiClient>(options)});
    });
    MultiProvisionProgressNotifier& progress = scope->read(multiProvisionProgressProvider);
    // Only the polls at once: the round is what is measured.
    progress.setPollInterval(std::chrono::hours(1));

    int applied = 0;
    QEventLoop loop;
    // Each changed signal counts as one applied reply. The fiftieth makes exec() return 0.
    QObject::connect(&progress, &Watchable::changed, &loop, [&applied, &loop] {
        if (++applied == trackedInstances)
            loop.quit();
    });
    // If a round stalls, the guard makes exec() return 1 after 10 seconds.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });

    double cpuTotal = 0;
    double wallTotal = 0;
    for (auto _ : state) {
        applied = 0;
        // std::clock counts CPU for the whole process, including the fake backend's work.
        const std::clock_t cpuStart = std::clock();
        const auto wallStart = std::chrono::steady_clock::now();
        for (const QString& id : ids)
            progress.startTracking(id);
        guard.start(10000);
        const int result = loop.exec();
        guard.stop();
        const double cpu = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        // A timed-out round ends the run, so the totals hold only completed rounds.
        if (result != 0) {
            state.SkipWithError("a round did not finish");
            break;
        }
        // The value is in CPU seconds, and because the benchmark uses manual time, this is the
        // reported time.
        state.SetIterationTime(cpu);
        cpuTotal += cpu;
        wallTotal += wall;
    }
    // kAvgIterations divides the total by the iteration count. For example, 20 rounds that total
    // 400 ms report 20.
    state.counters["cpu_ms_per_round"] = benchmark::Counter(cpuTotal * 1000, benchmark::Counter::kAvgIterations);
    state.counters["wall_ms_per_round"] = benchmark::Counter(wallTotal * 1000, benchmark::Counter::kAvgIterations);
    // The scope is destroyed and its deferred deletions are flushed while the backend and the
    // application still exist, and only then is the sink restored.
    scope.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Console::setSink(previous);
}

} // namespace

BENCHMARK(BM_MergeLogEntries)->Args({5000, 50})->Unit(benchmark::kMillisecond);
// A fixed 20 rounds, each timed by the CPU value passed to SetIterationTime.
BENCHMARK(BM_PollRoundOf50)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Exits with 1 when arguments the benchmark library did not recognise remain.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
