// The rabbit scene on full-screen frames, next to the memcpy floor: a tick
// (one 250 x 250 copy onto Image1) and the loader (four PNG decodes, each
// copied into its sheet with the yellow replaced, plus the background fill).
// It reads the sheets the build generated. Times are this thread's CPU time;
// the "floors" counter is the cost of one call in memcpys of a whole 32-bit
// frame of the same size, measured in the same run.

#include "scenes/Rabbit.h"

#include <benchmark/benchmark.h>

#include "bench/Floor.h"
#include "bench/SceneBench.h"

namespace {

using namespace qlx;

const bench::SceneSetup Rabbit{
    // "ON" is the stored word for silence.
    .settings =
        "[MAIN_SEL]\nMSEL=2\n[SUB_SEL]\nSSEL2=2\n"
        "[CAL_USA_BACK]\nCUB=Blue\n[CAL_USA_SOUND]\nCUS=ON\n",
    .reset = RabbitReset,
    .assets = bench::GeneratedAssets,
};

// Ticks in the scene's own order: coming down, standing, wiping, resting.
void RabbitTickBench(benchmark::State& state) {
    bench::SceneRun run(int(state.range(0)), int(state.range(1)), Rabbit);
    bench::TimeInFloors(state, RabbitTick);
}

// The loader again on the built window.
void RabbitLoad(benchmark::State& state) {
    bench::SceneRun run(int(state.range(0)), int(state.range(1)), Rabbit);
    bench::TimeInFloors(state, RabbitLoader);
}

}  // namespace

QLX_BENCH_FLOOR(1920, 1080)->Unit(benchmark::kMicrosecond);
BENCHMARK(RabbitTickBench)
    ->Name("RabbitTick")
    ->Args({1920, 1080})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(RabbitLoad)->Args({1920, 1080})->UseManualTime()->Unit(benchmark::kMillisecond);
QLX_BENCH_FLOOR(3840, 2160)->Unit(benchmark::kMicrosecond);
BENCHMARK(RabbitTickBench)
    ->Name("RabbitTick")
    ->Args({3840, 2160})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(RabbitLoad)->Args({3840, 2160})->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
