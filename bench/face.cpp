// The face scene: a tick that fades the face through a mask, a tick that
// draws nothing, and the loader, on full-screen windows with a face of the
// usual 300 x 400 and one as large as the screen. Times are this thread's
// CPU time; the "floors" counter is the cost of one call in memcpys of a
// whole 32-bit frame of the window's size, measured in the same run.

#include "scenes/Face.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/Floor.h"
#include "platform/headless/HeadlessBackend.h"
#include "platform/raster/Canvas.h"
#include "saver/Main.h"
#include "saver/toolkit/Toolkit.h"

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

// The saver window on the face scene, built on the headless backend.
class FaceRun {
  public:
    FaceRun(int width, int height, int faceWidth, int faceHeight) {
        char pattern[] = "/tmp/qlx-bench-face-XXXXXX";
        dir_ = ::mkdtemp(pattern);
        std::filesystem::create_directories(dir_ / "assets");
        std::filesystem::create_directories(dir_ / "config/qlx");
        WriteFace(dir_ / "assets", faceWidth, faceHeight);
        std::ofstream(dir_ / "config/qlx/QLX.ini")
            << "[PATH]\nPT=" << (dir_ / "assets").string() << "\n"
            << "[MAIN_SEL]\nMSEL=4\n[SUB_SEL]\nSSEL4=2\n[OTHER_FACE_SOUND]\nOFS=ON\n";
        ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);

        ResetSharedSceneState();
        FaceReset();
        RunMode = TRunMode::Saver;
        backend_ = std::make_unique<HeadlessBackend>();
        backend_->Screen = {width, height};
        Application().CreateForm<TMainForm>();
    }
    ~FaceRun() {
        backend_.reset();
        ResetSharedSceneState();
        FaceReset();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    // Whether the next tick lays a mask over the face.
    static bool NextMasks() {
        const FaceSceneState s = FaceState();
        return s.FaceStage + s.FaceStep <= 6;
    }

  private:
    std::filesystem::path dir_;
    std::unique_ptr<HeadlessBackend> backend_;
};

// One tick of the wanted kind per iteration; the other ticks of the cycle
// run untimed in between.
void FaceTickBench(benchmark::State& state, bool masking) {
    const int w = int(state.range(0)), h = int(state.range(1));
    FaceRun run(w, h, int(state.range(2)), int(state.range(3)));
    double total = 0;
    for (auto _ : state) {
        while (FaceRun::NextMasks() != masking) FaceTick();
        const double start = bench::ThreadSeconds();
        FaceTick();
        benchmark::ClobberMemory();
        const double seconds = bench::ThreadSeconds() - start;
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.counters["floors"] = total / double(state.iterations()) / bench::FloorSeconds(w, h);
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
    const int w = int(state.range(0)), h = int(state.range(1));
    FaceRun run(w, h, int(state.range(2)), int(state.range(3)));
    double total = 0;
    for (auto _ : state) {
        const double start = bench::ThreadSeconds();
        FaceLoader();
        const double seconds = bench::ThreadSeconds() - start;
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.counters["floors"] = total / double(state.iterations()) / bench::FloorSeconds(w, h);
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
