// The multiply scene on full-screen frames: a tick in the multiply form
// (two small copies and the frame onto the window), a tick in the single
// form (a fill of the frame first) and the loader, next to the memcpy floor.
// Times are this thread's CPU time. The "floors" counter is the cost of one
// call in memcpys of a whole 32-bit frame of the same size, measured in the
// same run.

#include "scenes/Multiply.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench/Floor.h"
#include "bench/SceneBench.h"
#include "platform/raster/Canvas.h"
#include "png/PNGImage.h"

namespace {

using namespace qlx;

// A cat-sized picture in the two-half layout: a black blob on white above,
// the same blob in colour on black below.
void WritePicture(const std::filesystem::path& path) {
    constexpr int W = 98, H = 211, Split = 105;
    TBitmap picture(W, H, pf24bit);
    TCanvas& canvas = picture.Canvas();
    canvas.Brush.Color = clWhite;
    canvas.FillRect(Rect(0, 0, W, Split + 1));
    canvas.Brush.Color = clBlack;
    canvas.FillRect(Rect(0, Split + 1, W, H));
    canvas.Pen.Color = clBlack;
    canvas.Ellipse(8, 8, 90, 100);
    canvas.Pen.Color = clOlive;
    canvas.Brush.Color = clYellow;
    canvas.Ellipse(8, Split + 8, 90, Split + 100);
    TPNGImage png;
    png.Assign(&picture);
    png.SaveToFile(path.string());
}

// The refined variant, silent, in the multiply form or the single one.
bench::SceneSetup Multiply(bool single) {
    return {
        .settings = std::string("[MAIN_SEL]\nMSEL=3\n[SUB_SEL]\nSSEL3=1\n") +
                    "[MALT_NEKO_TYPE]\nMNT=" + (single ? "OFF" : "ON") + "\n" +
                    "[MALT_NEKO_SOUND]\nMNS=ON\n",
        .reset = MultiplyReset,
        .writeAssets =
            [](const std::filesystem::path& folder) { WritePicture(folder / "NEKO_W.png"); },
    };
}

void MultiplyTickBench(benchmark::State& state, bool single) {
    bench::SceneRun run(int(state.range(0)), int(state.range(1)), Multiply(single));
    bench::TimeInFloors(state, MultiplyTick);
}

void MultiplyTickPile(benchmark::State& state) {
    MultiplyTickBench(state, false);
}
void MultiplyTickSingle(benchmark::State& state) {
    MultiplyTickBench(state, true);
}

// The loader again on the built window: decoding, the blue frame, the first copy.
void MultiplyLoad(benchmark::State& state) {
    bench::SceneRun run(int(state.range(0)), int(state.range(1)), Multiply(false));
    bench::TimeInFloors(state, MultiplyLoader);
}

}  // namespace

QLX_BENCH_FLOOR(1920, 1080)->Unit(benchmark::kMicrosecond);
BENCHMARK(MultiplyTickPile)->Args({1920, 1080})->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(MultiplyTickSingle)->Args({1920, 1080})->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(MultiplyLoad)->Args({1920, 1080})->UseManualTime()->Unit(benchmark::kMillisecond);
QLX_BENCH_FLOOR(3840, 2160)->Unit(benchmark::kMicrosecond);
BENCHMARK(MultiplyTickPile)->Args({3840, 2160})->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(MultiplyTickSingle)->Args({3840, 2160})->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(MultiplyLoad)->Args({3840, 2160})->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
