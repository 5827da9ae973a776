#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ravolin::bench {

// CPU time of this thread: other programs on the machine do not count.
inline double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Seconds of thread CPU per run of each benchmark, one entry per repetition. When it
// goes (a program keeps one for its whole life), it prints the ratio of the medians of
// each pair it was given, figure over baseline, after everything else the program printed.
class ThreadRunTimes {
public:
    explicit ThreadRunTimes(std::vector<std::pair<std::string, std::string>> ratios) : m_ratios(std::move(ratios)) {}
    ~ThreadRunTimes() {
        for (const auto& [figure, baseline] : m_ratios) {
            printRatio(figure, baseline);
        }
    }
    ThreadRunTimes(const ThreadRunTimes&) = delete;
    ThreadRunTimes& operator=(const ThreadRunTimes&) = delete;

    // Runs run once per iteration of state, timing each, and keeps the mean as one
    // repetition of name.
    template <typename F>
    void time(benchmark::State& state, const std::string& name, F run) {
        double seconds = 0;
        for (auto _ : state) {
            const double start = threadSeconds();
            run();
            seconds += threadSeconds() - start;
        }
        m_seconds[name].push_back(seconds / double(state.iterations()));
    }

private:
    static double median(std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }

    void printRatio(const std::string& name, const std::string& baseline) const {
        const auto figure = m_seconds.find(name);
        const auto base = m_seconds.find(baseline);
        if (figure == m_seconds.end() || base == m_seconds.end()) {
            return;
        }
        const double figureMedian = median(figure->second);
        const double baseMedian = median(base->second);
        std::printf("ratio %s/%s (medians of %zu runs, %.3f ms / %.3f ms): %.2f\n", name.c_str(), baseline.c_str(),
                    figure->second.size(), figureMedian * 1e3, baseMedian * 1e3, figureMedian / baseMedian);
    }

    std::vector<std::pair<std::string, std::string>> m_ratios;
    std::map<std::string, std::vector<double>> m_seconds;
};

} // namespace ravolin::bench
