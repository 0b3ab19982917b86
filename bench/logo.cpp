// The logo scene with the generated strips: a tick (one 491 x 491 copy), the
// decode of both strips and the whole loader, on full-screen windows, next
// to the memcpy floor. Times are this thread's CPU time. The "floors"
// counter is the cost of one call in memcpys of a whole 32-bit frame of the
// window's size, measured in the same run.

#include "scenes/Logo.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/Floor.h"
#include "platform/headless/HeadlessBackend.h"
#include "png/PNGImage.h"
#include "saver/Main.h"
#include "saver/toolkit/Toolkit.h"

namespace {

using namespace qlx;

const std::filesystem::path GeneratedAssets = std::filesystem::path(QLX_BINARY_DIR) / "assets";

// The saver window on the logo scene, built on the headless backend with
// the strips the generator made.
class LogoRun {
  public:
    LogoRun(int width, int height) {
        char pattern[] = "/tmp/qlx-bench-logo-XXXXXX";
        dir_ = ::mkdtemp(pattern);
        std::filesystem::create_directories(dir_ / "config/qlx");
        std::ofstream(dir_ / "config/qlx/QLX.ini")
            << "[PATH]\nPT=" << GeneratedAssets.string() << "\n"
            << "[MAIN_SEL]\nMSEL=4\n[SUB_SEL]\nSSEL4=1\n"
            << "[OTHER_ROGO_BACK]\nORB=Blue\n[OTHER_ROGO_ROUND]\nORR=OFF\n";
        ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);

        ResetSharedSceneState();
        LogoReset();
        RunMode = TRunMode::Saver;
        backend_ = std::make_unique<HeadlessBackend>();
        backend_->Screen = {width, height};
        Application().CreateForm<TMainForm>();
    }
    ~LogoRun() {
        backend_.reset();
        ResetSharedSceneState();
        LogoReset();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

  private:
    std::filesystem::path dir_;
    std::unique_ptr<HeadlessBackend> backend_;
};

void LogoTickBench(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    LogoRun run(w, h);
    double total = 0;
    for (auto _ : state) {
        const double start = bench::ThreadSeconds();
        LogoTick();
        benchmark::ClobberMemory();
        const double seconds = bench::ThreadSeconds() - start;
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.counters["floors"] = total / double(state.iterations()) / bench::FloorSeconds(w, h);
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
    const int w = int(state.range(0)), h = int(state.range(1));
    LogoRun run(w, h);
    double total = 0;
    for (auto _ : state) {
        const double start = bench::ThreadSeconds();
        LogoLoader();
        const double seconds = bench::ThreadSeconds() - start;
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.counters["floors"] = total / double(state.iterations()) / bench::FloorSeconds(w, h);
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
