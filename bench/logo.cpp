// The logo scene with the generated strips: a tick (one 491 x 491 copy), the
// decode of both strips and the whole loader, on full-screen windows, next
// to the memcpy floor. Times are this thread's CPU time. The "floors"
// counter is the cost of one call in memcpys of a whole 32-bit frame of the
// window's size, measured in the same run.

#include "scenes/Logo.h"

#include <benchmark/benchmark.h>

#include <string>

#include "bench/Floor.h"
#include "bench/SceneBench.h"
#include "png/PNGImage.h"

namespace {

using namespace qlx;

using bench::GeneratedAssets;

// The logo scene with the strips the generator made, silent.
const bench::SceneSetup Logo{
    .settings =
        "[MAIN_SEL]\nMSEL=4\n[SUB_SEL]\nSSEL4=1\n"
        "[OTHER_ROGO_BACK]\nORB=Blue\n[OTHER_ROGO_ROUND]\nORR=OFF\n",
    .reset = LogoReset,
    .assets = GeneratedAssets,
};

void LogoTickBench(benchmark::State& state) {
    bench::SceneRun run(int(state.range(0)), int(state.range(1)), Logo);
    bench::TimeInFloors(state, LogoTick);
}

// Both strips through the PNG class, as the loader reads them.
void LogoStripDecode(benchmark::State& state) {
    TBitmap picture;
    for (auto _ : state) {
        const double start = bench::ThreadSeconds();
        LoadPngBitmap(picture, (GeneratedAssets / "ROGO_1.png").string());
        LoadPngBitmap(picture, (GeneratedAssets / "ROGO_2.png").string());
        benchmark::ClobberMemory();
        state.SetIterationTime(bench::ThreadSeconds() - start);
    }
}

// The loader again on the built window: background, both strips decoded and
// recoloured, the first frame.
void LogoLoad(benchmark::State& state) {
    bench::SceneRun run(int(state.range(0)), int(state.range(1)), Logo);
    bench::TimeInFloors(state, LogoLoader);
}

}  // namespace

BENCHMARK(LogoStripDecode)->UseManualTime()->Unit(benchmark::kMillisecond);
QLX_BENCH_FLOOR(1920, 1080)->Unit(benchmark::kMicrosecond);
BENCHMARK(LogoTickBench)
    ->Name("LogoTick")
    ->Args({1920, 1080})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(LogoLoad)->Args({1920, 1080})->UseManualTime()->Unit(benchmark::kMillisecond);
QLX_BENCH_FLOOR(3840, 2160)->Unit(benchmark::kMicrosecond);
BENCHMARK(LogoTickBench)
    ->Name("LogoTick")
    ->Args({3840, 2160})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(LogoLoad)->Args({3840, 2160})->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
