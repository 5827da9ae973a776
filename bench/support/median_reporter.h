#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ravolin::bench {

// The usual console table, keeping the median wall and CPU time of each benchmark for
// the ratios a program prints after the table.
class MedianReporter final : public benchmark::ConsoleReporter {
public:
    struct Times {
        double wall = 0;
        double cpu = 0;
    };

    void ReportRuns(const std::vector<Run>& runs) override;
    // The medians of the first benchmark whose name begins with prefix.
    std::optional<Times> find(const std::string& prefix) const;

private:
    std::map<std::string, Times> m_medians;
};

// Hands Google Benchmark the program's arguments, extra ones after the program's name,
// and runs every benchmark through reporter.
void runBenchmarks(MedianReporter& reporter, int argc, char** argv, std::vector<std::string> extraArguments = {});

} // namespace ravolin::bench
