// The old computer scene at density 3 (600 cells): its tick and its loader
// on full-screen frames. The "floors" counter is the cost of one call in
// memcpys of a whole 32-bit frame of the same size, measured in the same run.

#include "scenes/OldComputer.h"

#include <benchmark/benchmark.h>

#include "bench/Floor.h"
#include "bench/SceneBench.h"

namespace {

using namespace qlx;

// The old computer scene, silent.
const bench::SceneSetup OldComputer{
    .settings = "[OLD_COMP_MODE]\nOCM=3\n[OLD_COMP_SOUND]\nOCS=ON\n",
    .reset = OldComputerReset,
    .seed = 1,
};

void OldComputerTick(benchmark::State& state) {
    bench::TimeWindowTick(state, OldComputer);
}

void OldComputerLoader(benchmark::State& state) {
    bench::TimeWindowBuild(state, OldComputer);
}

}  // namespace

QLX_BENCH_FLOOR(1920, 1080);
QLX_BENCH_FLOOR(3840, 2160);
BENCHMARK(OldComputerTick)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);
BENCHMARK(OldComputerLoader)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
