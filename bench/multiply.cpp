// The multiply scene on full-screen frames: a tick in the multiply form
// (two small copies and the frame onto the window), a tick in the single
// form (a fill of the frame first) and the loader, next to the memcpy floor.
// Times are this thread's CPU time. The "floors" counter is the cost of one
// call in memcpys of a whole 32-bit frame of the same size, measured in the
// same run.

#include "scenes/Multiply.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/Floor.h"
#include "platform/headless/HeadlessBackend.h"
#include "platform/raster/Canvas.h"
#include "png/PNGImage.h"
#include "saver/Main.h"
#include "saver/toolkit/Toolkit.h"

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

// The saver window on the refined variant, built on the headless backend.
class MultiplyRun {
  public:
    MultiplyRun(int width, int height, bool single) {
        char pattern[] = "/tmp/qlx-bench-multiply-XXXXXX";
        dir_ = ::mkdtemp(pattern);
        std::filesystem::create_directories(dir_ / "assets");
        std::filesystem::create_directories(dir_ / "config/qlx");
        WritePicture(dir_ / "assets/NEKO_W.png");
        std::ofstream(dir_ / "config/qlx/QLX.ini")
            << "[PATH]\nPT=" << (dir_ / "assets").string() << "\n"
            << "[MAIN_SEL]\nMSEL=3\n[SUB_SEL]\nSSEL3=1\n"
            << "[MALT_NEKO_TYPE]\nMNT=" << (single ? "OFF" : "ON") << "\n"
            << "[MALT_NEKO_SOUND]\nMNS=ON\n";
        ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);

        ResetSharedSceneState();
        MultiplyReset();
        RunMode = TRunMode::Saver;
        backend_ = std::make_unique<HeadlessBackend>();
        backend_->Screen = {width, height};
        Application().CreateForm<TMainForm>();
    }
    ~MultiplyRun() {
        backend_.reset();
        ResetSharedSceneState();
        MultiplyReset();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

  private:
    std::filesystem::path dir_;
    std::unique_ptr<HeadlessBackend> backend_;
};

void MultiplyTickBench(benchmark::State& state, bool single) {
    const int w = int(state.range(0)), h = int(state.range(1));
    MultiplyRun run(w, h, single);
    double total = 0;
    for (auto _ : state) {
        const double start = bench::ThreadSeconds();
        MultiplyTick();
        benchmark::ClobberMemory();
        const double seconds = bench::ThreadSeconds() - start;
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.counters["floors"] = total / double(state.iterations()) / bench::FloorSeconds(w, h);
}

void MultiplyTickPile(benchmark::State& state) {
    MultiplyTickBench(state, false);
}
void MultiplyTickSingle(benchmark::State& state) {
    MultiplyTickBench(state, true);
}

// The loader again on the built window: decoding, the blue frame, the first copy.
void MultiplyLoad(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    MultiplyRun run(w, h, false);
    double total = 0;
    for (auto _ : state) {
        const double start = bench::ThreadSeconds();
        MultiplyLoader();
        const double seconds = bench::ThreadSeconds() - start;
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.counters["floors"] = total / double(state.iterations()) / bench::FloorSeconds(w, h);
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
