// The provider container's hot paths, each beside a hand-written baseline that does the
// same work, measured in the same run; the ratios are printed at the end, the fan-out to
// 1,000 listeners last. Run with --benchmark_repetitions=5 (or more) to compare medians.
#include "core/async/microtask.h"
#include "core/state/provider_container.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

using namespace ravolin;

namespace {

// Length of the dependency chain that a change propagates through.
constexpr int kChainLength = 10;
// Watchers that one change fans out to.
constexpr int kWatchers = 1000;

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

// Baseline: the same two steps by hand, a table per family and a member per argument.
void BM_ReadFamilyBaseline(benchmark::State& state) {
    std::unordered_map<const void*, std::unique_ptr<std::unordered_map<int, int>>> families;
    families.emplace(&chainProvider, std::make_unique<std::unordered_map<int, int>>())
        .first->second->emplace(3, 4);
    for (auto _ : state) {
        const auto& members = *families.find(&chainProvider)->second;
        benchmark::DoNotOptimize(members.find(3)->second);
    }
}
BENCHMARK(BM_ReadFamilyBaseline);

void BM_ReadCachedFamilyMember(benchmark::State& state) {
    ProviderContainer container;
    container.read(chainProvider(3));
    for (auto _ : state) {
        benchmark::DoNotOptimize(container.read(chainProvider(3)));
    }
}
BENCHMARK(BM_ReadCachedFamilyMember);

// Baseline: the same chain written by hand. Each link keeps its value and passes a change
// on only when its value changed; the callback at the end hears of a change.
class HandChain {
public:
    HandChain() { m_steps.fill([](int input) { return input + 1; }); }

    // The value at the end of the chain for counter.
    int update(int counter) {
        int value = counter;
        for (int i = 0; i < kChainLength; ++i) {
            const int next = m_steps[i](value);
            if (m_links[i] && *m_links[i] == next) {
                return *m_links[kChainLength - 1];
            }
            m_links[i] = next;
            value = next;
        }
        return value;
    }

private:
    std::array<std::function<int(int)>, kChainLength> m_steps;
    std::array<std::optional<int>, kChainLength> m_links;
};

void BM_PropagateBaseline(benchmark::State& state) {
    HandChain chain;
    int counter = 0;
    int last = 0;
    for (auto _ : state) {
        ++counter;
        last = chain.update(counter);
        benchmark::DoNotOptimize(last);
    }
}
BENCHMARK(BM_PropagateBaseline);

// Baseline: the hand-written chain updated on the next turn, its callback at the end.
void BM_PropagateNextTurnBaseline(benchmark::State& state) {
    HandChain chain;
    int counter = 0;
    int heard = 0;
    std::function<void(int)> onChange = [&](int next) { heard = next; };
    for (auto _ : state) {
        ++counter;
        postMicrotask([&] { onChange(chain.update(counter)); });
        drainMicrotasks();
        benchmark::DoNotOptimize(heard);
    }
}
BENCHMARK(BM_PropagateNextTurnBaseline);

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

// What each watcher makes of the counter.
int derived(int counter, int index) {
    return counter * 2 + index;
}

// Baseline: a change handed to 1,000 callbacks that each compute their derived value.
void BM_FanOutListenersBaseline(benchmark::State& state) {
    std::vector<int> results(kWatchers);
    std::vector<std::function<void(const std::optional<int>&, const int&)>> callbacks;
    for (int index = 0; index < kWatchers; ++index) {
        callbacks.emplace_back([&results, index](const std::optional<int>&, const int& next) {
            results[index] = derived(next, index);
        });
    }
    int counter = 0;
    for (auto _ : state) {
        const int previous = counter++;
        for (const auto& callback : callbacks) {
            callback(previous, counter);
        }
        benchmark::DoNotOptimize(results.back());
    }
}
BENCHMARK(BM_FanOutListenersBaseline);

// A notifier change heard by 1,000 listeners that each compute their derived value.
void BM_FanOutListeners(benchmark::State& state) {
    ProviderContainer container;
    std::vector<int> results(kWatchers);
    std::vector<Subscription> subscriptions;
    for (int index = 0; index < kWatchers; ++index) {
        subscriptions.push_back(container.listen(counterProvider, [&results, index](const auto&, const int& next) {
            results[index] = derived(next, index);
        }));
    }
    auto& counter = container.read(counterProvider.notifier());
    for (auto _ : state) {
        counter.increment();
        benchmark::DoNotOptimize(results.back());
    }
    if (results.back() != derived(container.read(counterProvider), kWatchers - 1)) {
        state.SkipWithError("a listener missed the change");
    }
}
BENCHMARK(BM_FanOutListeners);

// Baseline: 1,000 hand-written derived values, each keeping its value, recomputed on the
// next turn after a change and calling its own callback when it changed.
void BM_FanOutDependentsBaseline(benchmark::State& state) {
    struct Derived {
        std::function<int(int)> compute;
        std::optional<int> value;
        std::function<void(const std::optional<int>&, const int&)> onChange;
    };
    std::vector<int> results(kWatchers);
    std::vector<Derived> dependents;
    for (int index = 0; index < kWatchers; ++index) {
        dependents.push_back({[index](int counter) { return derived(counter, index); }, std::nullopt,
                              [&results, index](const std::optional<int>&, const int& next) { results[index] = next; }});
    }
    int counter = 0;
    for (auto _ : state) {
        ++counter;
        postMicrotask([&] {
            for (Derived& dependent : dependents) {
                const int next = dependent.compute(counter);
                if (dependent.value != next) {
                    const std::optional<int> previous = std::exchange(dependent.value, next);
                    dependent.onChange(previous, next);
                }
            }
        });
        drainMicrotasks();
        benchmark::DoNotOptimize(results.back());
    }
}
BENCHMARK(BM_FanOutDependentsBaseline);

// counter -> 1,000 derived providers, each with a listener: rebuilt on the next turn.
const Family<Provider<int>, int> derivedProvider{
    [](Ref& ref, const int& index) { return derived(ref.watch(counterProvider), index); }, "derivedProvider"};

void BM_FanOutDependents(benchmark::State& state) {
    ProviderContainer container;
    std::vector<int> results(kWatchers);
    std::vector<Subscription> subscriptions;
    for (int index = 0; index < kWatchers; ++index) {
        subscriptions.push_back(container.listen(
            derivedProvider(index), [&results, index](const auto&, const int& next) { results[index] = next; }));
    }
    auto& counter = container.read(counterProvider.notifier());
    for (auto _ : state) {
        counter.increment();
        drainMicrotasks();
        benchmark::DoNotOptimize(results.back());
    }
    if (results.back() != derived(container.read(counterProvider), kWatchers - 1)) {
        state.SkipWithError("a dependent missed the change");
    }
}
BENCHMARK(BM_FanOutDependents);

// Rows that one listened list watches.
constexpr int kRows = 1000;

const NotifierProvider<CounterNotifier> unrelatedProvider{"unrelatedProvider"};

const Family<Provider<int>, int> rowProvider{[](Ref&, const int& index) { return index; }, "rowProvider"};

// The sum of kRows watched rows.
const Provider<int> rowsTotalProvider{[](Ref& ref) {
                                          int total = 0;
                                          for (int index = 0; index < kRows; ++index) {
                                              total += ref.watch(rowProvider(index));
                                          }
                                          return total;
                                      },
                                      "rowsTotalProvider"};

// Baseline: the same change and reads on a table of cached values, the total kept by hand.
void BM_ReadListenedListAfterUnrelatedChangeBaseline(benchmark::State& state) {
    int total = 0;
    for (int index = 0; index < kRows; ++index) {
        total += index;
    }
    std::unordered_map<const void*, int> values{{&unrelatedProvider, 0}, {&rowsTotalProvider, total}};
    for (auto _ : state) {
        ++values.find(&unrelatedProvider)->second;
        benchmark::DoNotOptimize(values.find(&unrelatedProvider)->second);
        benchmark::DoNotOptimize(values.find(&rowsTotalProvider)->second);
    }
}
BENCHMARK(BM_ReadListenedListAfterUnrelatedChangeBaseline);

// A listened provider watching 1,000 rows, read after each change of a provider it does not
// depend on: nothing below it changed, so the read looks at none of its rows.
void BM_ReadListenedListAfterUnrelatedChange(benchmark::State& state) {
    ProviderContainer container;
    Subscription subscription = container.listen(rowsTotalProvider, [](const auto&, const auto&) {});
    auto& unrelated = container.read(unrelatedProvider.notifier());
    int total = 0;
    for (auto _ : state) {
        unrelated.increment();
        benchmark::DoNotOptimize(container.read(unrelatedProvider));
        total = container.read(rowsTotalProvider);
        benchmark::DoNotOptimize(total);
    }
    if (total != kRows * (kRows - 1) / 2) {
        state.SkipWithError("the total is wrong");
    }
}
BENCHMARK(BM_ReadListenedListAfterUnrelatedChange);

// Prints the console report, then each figure as a multiple of its baseline.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Colours only on a terminal, so that the figures read well in a log or a pipe.
    RatioReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_None) {}

    void ReportRuns(const std::vector<Run>& reports) override {
        ConsoleReporter::ReportRuns(reports);
        for (const Run& run : reports) {
            m_times[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
    }

    // With repetitions, compares the medians.
    void printRatio(const std::string& name, const std::string& baseline) const {
        auto figure = find(name);
        auto base = find(baseline);
        if (figure != m_times.end() && base != m_times.end() && base->second > 0) {
            std::printf("ratio %s/%s: %.2f\n", name.c_str(), baseline.c_str(), figure->second / base->second);
        }
    }

private:
    std::map<std::string, double>::const_iterator find(const std::string& name) const {
        auto median = m_times.find(name + "_median");
        return median != m_times.end() ? median : m_times.find(name);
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
    reporter.printRatio("BM_ReadCachedFamilyMember", "BM_ReadFamilyBaseline");
    reporter.printRatio("BM_PropagateChain", "BM_PropagateNextTurnBaseline");
    reporter.printRatio("BM_PropagateChainOnRead", "BM_PropagateBaseline");
    reporter.printRatio("BM_ReadListenedListAfterUnrelatedChange", "BM_ReadListenedListAfterUnrelatedChangeBaseline");
    reporter.printRatio("BM_FanOutDependents", "BM_FanOutDependentsBaseline");
    reporter.printRatio("BM_FanOutListeners", "BM_FanOutListenersBaseline");
    benchmark::Shutdown();
    return 0;
}
