// The frog scene at density 3 (the most frogs): a dance tick, a slide tick
// and the loader on full-screen frames, next to the memcpy floor. Times are
// this thread's CPU time. The "floors" counter is the cost of one call in
// memcpys of a whole 32-bit frame of the same size, measured in the same run.

#include "scenes/Frog.h"

#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/Floor.h"
#include "bench/SceneBench.h"
#include "platform/raster/Canvas.h"
#include "png/PNGImage.h"
#include "saver/Main.h"
#include "saver/toolkit/Toolkit.h"

namespace {

using namespace qlx;

// Pose pictures like the real ones: 256 x 256, a sky background touching
// (1, 1) and a frog-sized body in the middle.
void WritePoses(const std::filesystem::path& folder) {
    const TColor bodies[] = {clGreen, clLime, clOlive, clTeal};
    for (int k = 0; k < 4; ++k) {
        TBitmap picture(256, 256, pf24bit);
        TCanvas& canvas = picture.Canvas();
        canvas.Brush.Color = RGB(186, 224, 250);
        canvas.FillRect(Rect(0, 0, 256, 256));
        canvas.Brush.Color = bodies[k];
        canvas.Ellipse(40, 30 + 4 * k, 216, 240);
        TPNGImage png;
        png.Assign(&picture);
        png.SaveToFile((folder / ("kero" + std::to_string(k + 1) + "_b.png")).string());
    }
}

// The frog scene at density 3, silent, with the poses above.
const bench::SceneSetup Frog{
    .settings =
        "[MAIN_SEL]\nMSEL=2\n[SUB_SEL]\nSSEL2=1\n"
        "[CAL_KERO_MITUDO]\nCKM=3\n[CAL_KERO_SOUND]\nCKS=ON\n",
    .reset = FrogReset,
    .writeAssets = WritePoses,
};

bool NextIsSlide() {
    const FrogSceneState s = FrogState();
    return s.SlideStep != 0 || (s.DanceCount == 10 && s.DanceState == 1);
}

// One tick of the wanted kind per iteration; the ticks of the other kind
// run untimed in between, so the scene goes through its real cycle.
void FrogTickBench(benchmark::State& state, bool slide) {
    bench::SceneRun run(int(state.range(0)), int(state.range(1)), Frog);
    bench::TimeInFloors(state, FrogTick, [&] {
        while (NextIsSlide() != slide) FrogTick();
    });
}

void FrogDanceTick(benchmark::State& state) {
    FrogTickBench(state, false);
}
void FrogSlideTick(benchmark::State& state) {
    FrogTickBench(state, true);
}

// The loader again on the built window: decoding, scaling and the first frame.
void FrogLoad(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    bench::SceneRun run(w, h, Frog);
    double total = 0;
    for (auto _ : state) {
        const double start = bench::ThreadSeconds();
        FrogLoader();
        const double seconds = bench::ThreadSeconds() - start;
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.counters["floors"] = total / double(state.iterations()) / bench::FloorSeconds(w, h);
}

}  // namespace

QLX_BENCH_FLOOR(1920, 1080)->Unit(benchmark::kMicrosecond);
BENCHMARK(FrogDanceTick)->Args({1920, 1080})->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(FrogSlideTick)->Args({1920, 1080})->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(FrogLoad)->Args({1920, 1080})->UseManualTime()->Unit(benchmark::kMillisecond);
QLX_BENCH_FLOOR(3840, 2160)->Unit(benchmark::kMicrosecond);
BENCHMARK(FrogDanceTick)->Args({3840, 2160})->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(FrogSlideTick)->Args({3840, 2160})->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(FrogLoad)->Args({3840, 2160})->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
