// Process start to the first painted frame: the Ravolin window showing its first
// view, beside a bare Qt window of the same size, in the same run.
#include "support/process_timing.h"

#include <benchmark/benchmark.h>

namespace {

void BM_BareQtWindowFirstFrame(benchmark::State& state) {
    ravolin::bench::timeProcess(state, QStringLiteral(RAVOLIN_BARE_WINDOW), QStringLiteral("bare"));
}

void BM_RavolinFirstFrame(benchmark::State& state) {
    ravolin::bench::timeProcess(state, QStringLiteral(RAVOLIN_HOST), QStringLiteral("ravolin"));
}

BENCHMARK(BM_BareQtWindowFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_RavolinFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

} // namespace

int main(int argc, char** argv) {
    return ravolin::bench::runWithRatios(argc, argv, {{QStringLiteral("ravolin"), QStringLiteral("bare")}});
}
