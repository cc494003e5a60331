#pragma once

// Runs the registered benchmarks and, after the usual table, prints each measured case beside
// its plain-Qt floor from the same run: "ratio <case> / <floor> = r (cpu a ms / b ms; time ...)".
// The ratio is of the Time column when both use manual time (a measured part), else of CPU.
// Floors and cases pair by name: "BM_X/500" with "BM_XFloor/500". A floor runs as plain Qt: Fusion
// and the palette, without the application's style (PlainQt).

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <QApplication>
#include <QString>
#include <QStyleFactory>

#include <benchmark/benchmark.h>

#include "core/theme/app_style.h"

namespace FloorReport {

class Reporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.error_occurred == false)
                m_ms[run.benchmark_name()] = {run.GetAdjustedCPUTime() * multiplier(run.time_unit),
                                              run.GetAdjustedRealTime() * multiplier(run.time_unit),
                                              run.run_name.str().find("manual_time") != std::string::npos};
        }
        benchmark::ConsoleReporter::ReportRuns(runs);
    }

    void printRatios() const {
        for (const auto& [name, times] : m_ms) {
            const std::string::size_type slash = name.find('/');
            const std::string base = name.substr(0, slash);
            const std::string rest = slash == std::string::npos ? std::string() : name.substr(slash);
            if (base.size() > 5 && base.compare(base.size() - 5, 5, "Floor") == 0)
                continue;
            const auto floor = m_ms.find(base + "Floor" + rest);
            if (floor == m_ms.end() || floor->second.cpu <= 0)
                continue;
            const bool measured = times.manual && floor->second.manual;
            const double ratio = measured ? times.wall / floor->second.wall : times.cpu / floor->second.cpu;
            std::printf("ratio %s / %s = %.2f (%s; cpu %.3f ms / %.3f ms; time %.3f ms / %.3f ms)\n", name.c_str(),
                        floor->first.c_str(), ratio, measured ? "of time" : "of cpu", times.cpu, floor->second.cpu,
                        times.wall, floor->second.wall);
        }
        std::fflush(stdout);
    }

private:
    static double multiplier(benchmark::TimeUnit unit) {
        switch (unit) {
        case benchmark::kNanosecond:
            return 1e-6;
        case benchmark::kMicrosecond:
            return 1e-3;
        case benchmark::kMillisecond:
            return 1.0;
        case benchmark::kSecond:
            return 1e3;
        }
        return 1.0;
    }

    struct Times {
        double cpu;
        double wall;
        bool manual;
    };
    std::map<std::string, Times> m_ms;
};

// While it lives, the application paints with plain Fusion instead of its own style.
class PlainQt final {
public:
    PlainQt() { QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion"))); }
    ~PlainQt() { QApplication::setStyle(new AppStyle); }
    PlainQt(const PlainQt&) = delete;
    PlainQt& operator=(const PlainQt&) = delete;
};

inline void run(int* argc, char** argv) {
    benchmark::Initialize(argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
}

} // namespace FloorReport
