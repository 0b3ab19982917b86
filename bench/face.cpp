// The face scene: a tick that fades the face through a mask, a tick that
// draws nothing, and the loader, on full-screen windows with a face of the
// usual 300 x 400 and one as large as the screen. Times are this thread's
// CPU time; the "floors" counter is the cost of one call in memcpys of a
// whole 32-bit frame of the window's size, measured in the same run.

#include "scenes/Face.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench/Floor.h"
#include "bench/SceneBench.h"
#include "platform/raster/Canvas.h"

namespace {

using namespace qlx;

// A face like the real one: a dark-edged oval on white, 24 bits.
void WriteFace(const std::filesystem::path& folder, int width, int height) {
    TBitmap picture(width, height, pf24bit);
    TCanvas& canvas = picture.Canvas();
    canvas.Brush.Color = clWhite;
    canvas.FillRect(Rect(0, 0, width, height));
    canvas.Pen.Color = RGB(58, 36, 50);
    canvas.Pen.Width = 5;
    canvas.Brush.Color = RGB(250, 224, 200);
    canvas.Ellipse(8, 8, width - 8, height - 8);
    picture.SaveToFile((folder / "FACE.bmp").string());
}

// The face scene, silent, with a face of the given size.
bench::SceneSetup Face(int faceWidth, int faceHeight) {
    return {
        .settings = "[MAIN_SEL]\nMSEL=4\n[SUB_SEL]\nSSEL4=2\n[OTHER_FACE_SOUND]\nOFS=ON\n",
        .reset = FaceReset,
        .writeAssets =
            [=](const std::filesystem::path& folder) { WriteFace(folder, faceWidth, faceHeight); },
    };
}

// Whether the next tick lays a mask over the face.
bool NextMasks() {
    const FaceSceneState s = FaceState();
    return s.FaceStage + s.FaceStep <= 6;
}

// One tick of the wanted kind per iteration; the other ticks of the cycle
// run untimed in between.
void FaceTickBench(benchmark::State& state, bool masking) {
    bench::SceneRun run(int(state.range(0)), int(state.range(1)),
                        Face(int(state.range(2)), int(state.range(3))));
    bench::TimeInFloors(state, FaceTick, [&] {
        while (NextMasks() != masking) FaceTick();
    });
}

void FaceMaskTick(benchmark::State& state) {
    FaceTickBench(state, true);
}
void FaceIdleTick(benchmark::State& state) {
    FaceTickBench(state, false);
}

// The loader again on the built window: reading the BMP, the background
// fill, the clean copy and the masks.
void FaceLoad(benchmark::State& state) {
    bench::SceneRun run(int(state.range(0)), int(state.range(1)),
                        Face(int(state.range(2)), int(state.range(3))));
    bench::TimeInFloors(state, FaceLoader);
}

}  // namespace

QLX_BENCH_FLOOR(1920, 1080)->Unit(benchmark::kMicrosecond);
BENCHMARK(FaceMaskTick)
    ->Args({1920, 1080, 300, 400})
    ->Args({1920, 1080, 1920, 1080})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(FaceIdleTick)
    ->Args({1920, 1080, 300, 400})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(FaceLoad)
    ->Args({1920, 1080, 300, 400})
    ->Args({1920, 1080, 1920, 1080})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
QLX_BENCH_FLOOR(3840, 2160)->Unit(benchmark::kMicrosecond);
BENCHMARK(FaceMaskTick)
    ->Args({3840, 2160, 300, 400})
    ->Args({3840, 2160, 3840, 2160})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(FaceLoad)
    ->Args({3840, 2160, 300, 400})
    ->Args({3840, 2160, 3840, 2160})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
