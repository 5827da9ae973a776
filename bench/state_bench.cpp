// The provider container's hot paths, each beside a hand-written baseline measured in
// the same run; the ratios are printed at the end.
#include "core/async/microtask.h"
#include "core/state/provider_container.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

using namespace ravolin;

namespace {

// Length of the dependency chain that a change propagates through.
constexpr int kChainLength = 10;

struct Service {
    int id = 7;
};

const Provider<std::shared_ptr<Service>> serviceProvider{[](Ref&) { return std::make_shared<Service>(); },
                                                         "serviceProvider"};

class CounterNotifier : public Notifier<int> {
public:
    int build() override { return 0; }
    void increment() { setState(state() + 1); }
};

const NotifierProvider<CounterNotifier> counterProvider{"counterProvider"};

// counter -> link 0 -> link 1 -> ... -> link 9, each adding one.
const Family<Provider<int>, int> chainProvider{[](Ref& ref, const int& index) {
                                                   return (index == 0 ? ref.watch(counterProvider)
                                                                      : ref.watch(chainProvider(index - 1))) +
                                                          1;
                                               },
                                               "chainProvider"};

// Baseline: a service locator, a map from a key to the shared service.
void BM_ReadBaseline(benchmark::State& state) {
    std::unordered_map<const void*, std::shared_ptr<Service>> services;
    services.emplace(&serviceProvider, std::make_shared<Service>());
    for (auto _ : state) {
        const auto& service = services.find(&serviceProvider)->second;
        benchmark::DoNotOptimize(service->id);
    }
}
BENCHMARK(BM_ReadBaseline);

void BM_ReadCachedProvider(benchmark::State& state) {
    ProviderContainer container;
    container.read(serviceProvider);
    for (auto _ : state) {
        const auto& service = container.read(serviceProvider);
        benchmark::DoNotOptimize(service->id);
    }
}
BENCHMARK(BM_ReadCachedProvider);

void BM_ReadCachedFamilyMember(benchmark::State& state) {
    ProviderContainer container;
    container.read(chainProvider(3));
    for (auto _ : state) {
        benchmark::DoNotOptimize(container.read(chainProvider(3)));
    }
}
BENCHMARK(BM_ReadCachedFamilyMember);

// Baseline: the same chain written by hand, with a change callback at its end.
void BM_PropagateBaseline(benchmark::State& state) {
    int counter = 0;
    std::array<int, kChainLength> links{};
    int heard = 0;
    std::function<void(int)> onChange = [&](int next) { heard = next; };
    std::array<std::function<int(int)>, kChainLength> steps;
    steps.fill([](int input) { return input + 1; });
    for (auto _ : state) {
        ++counter;
        int value = counter;
        for (int i = 0; i < kChainLength; ++i) {
            links[i] = steps[i](value);
            value = links[i];
        }
        onChange(value);
        benchmark::DoNotOptimize(heard);
    }
}
BENCHMARK(BM_PropagateBaseline);

// A notifier change reaching the listener at the end of the chain.
void BM_PropagateChain(benchmark::State& state) {
    ProviderContainer container;
    int heard = 0;
    Subscription subscription =
        container.listen(chainProvider(kChainLength - 1), [&](const auto&, const int& next) { heard = next; });
    auto& counter = container.read(counterProvider.notifier());
    for (auto _ : state) {
        counter.increment();
        drainMicrotasks();
        benchmark::DoNotOptimize(heard);
    }
    if (heard != container.read(counterProvider) + kChainLength) {
        state.SkipWithError("the change did not reach the end of the chain");
    }
}
BENCHMARK(BM_PropagateChain);

// The same change read at the end of the chain, without a listener: no event-loop turn.
void BM_PropagateChainOnRead(benchmark::State& state) {
    ProviderContainer container;
    auto& counter = container.read(counterProvider.notifier());
    int last = 0;
    for (auto _ : state) {
        counter.increment();
        last = container.read(chainProvider(kChainLength - 1));
        benchmark::DoNotOptimize(last);
    }
    if (last != container.read(counterProvider) + kChainLength) {
        state.SkipWithError("the change did not reach the end of the chain");
    }
}
BENCHMARK(BM_PropagateChainOnRead);

// Prints the console report, then each figure as a multiple of its baseline.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& reports) override {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) {
            m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
    }

    // With repetitions, compares the means.
    void printRatio(const std::string& name, const std::string& baseline) const {
        auto figure = find(name);
        auto base = find(baseline);
        if (figure != m_times.end() && base != m_times.end() && base->second > 0) {
            std::printf("ratio %s/%s: %.1f\n", name.c_str(), baseline.c_str(), figure->second / base->second);
        }
    }

private:
    std::map<std::string, double>::const_iterator find(const std::string& name) const {
        auto mean = m_times.find(name + "_mean");
        return mean != m_times.end() ? mean : m_times.find(name);
    }


    std::map<std::string, double> m_times;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_ReadCachedProvider", "BM_ReadBaseline");
    reporter.printRatio("BM_ReadCachedFamilyMember", "BM_ReadBaseline");
    reporter.printRatio("BM_PropagateChain", "BM_PropagateBaseline");
    reporter.printRatio("BM_PropagateChainOnRead", "BM_PropagateBaseline");
    benchmark::Shutdown();
    return 0;
}
