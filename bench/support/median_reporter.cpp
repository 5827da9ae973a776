/*
 * Runs benchmarks through a console reporter that also keeps their median rows for lookup after
 * the run.
 */
#include "support/median_reporter.h"

namespace ravolin::bench {

void MedianReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        // Median rows come only with repetitions; without them find() has nothing to return.
        if (run.aggregate_name == "median") {
            m_medians[run.benchmark_name()] = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime()};
        }
    }
}

// First means first in the map's name order, not in the order of the runs.
std::optional<MedianReporter::Times> MedianReporter::find(const std::string& prefix) const {
    for (const auto& [name, times] : m_medians) {
        if (name.rfind(prefix, 0) == 0) {
            return times;
        }
    }
    return std::nullopt;
}

void runBenchmarks(MedianReporter& reporter, int argc, char** argv, std::vector<std::string> extraArguments) {
    std::vector<char*> arguments(argv, argv + argc);
    // Each extra goes directly behind the program's name, so {a, b} ends up as b, a.
    for (std::string& extra : extraArguments) {
        arguments.insert(arguments.begin() + 1, extra.data());
    }
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    benchmark::RunSpecifiedBenchmarks(&reporter);
}

} // namespace ravolin::bench
