// The circuit scene: its tick (300 cells drawn on the cell bitmap and copied
// to the screen) and its loader on full-screen frames. The "floors" counter
// is the cost of one call in memcpys of a whole 32-bit frame of the same
// size, measured in the same run; times are this thread's CPU time.

#include "scenes/Circuit.h"

#include <benchmark/benchmark.h>

#include "bench/Floor.h"
#include "bench/SceneBench.h"

namespace {

using namespace qlx;

const bench::SceneSetup Circuit{
    .settings = "[MAIN_SEL]\nMSEL=1\n[SUB_SEL]\nSSEL1=2\n",
    .reset = CircuitReset,
    .seed = 1,
};

void CircuitTickBench(benchmark::State& state) {
    bench::TimeWindowTick(state, Circuit);
}

void CircuitLoaderBench(benchmark::State& state) {
    bench::TimeWindowBuild(state, Circuit);
}

}  // namespace

QLX_BENCH_FLOOR(1920, 1080)->Unit(benchmark::kMicrosecond);
BENCHMARK(CircuitTickBench)
    ->Name("CircuitTick")
    ->Args({1920, 1080})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(CircuitLoaderBench)
    ->Name("CircuitLoader")
    ->Args({1920, 1080})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
QLX_BENCH_FLOOR(3840, 2160)->Unit(benchmark::kMicrosecond);
BENCHMARK(CircuitTickBench)
    ->Name("CircuitTick")
    ->Args({3840, 2160})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(CircuitLoaderBench)
    ->Name("CircuitLoader")
    ->Args({3840, 2160})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
