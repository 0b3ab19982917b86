// The rabbit scene on full-screen frames, next to the memcpy floor: a tick
// (one 250 x 250 copy onto Image1) and the loader (four PNG decodes, each
// copied into its sheet with the yellow replaced, plus the background fill).
// It reads the sheets the build generated. Times are this thread's CPU time;
// the "floors" counter is the cost of one call in memcpys of a whole 32-bit
// frame of the same size, measured in the same run.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/Floor.h"
#include "platform/headless/HeadlessBackend.h"
#include "saver/Main.h"
#include "saver/toolkit/Toolkit.h"
#include "scenes/Rabbit.h"

namespace {

using namespace qlx;

// The saver window on the rabbit scene, built on the headless backend.
class RabbitRun {
public:
    RabbitRun(int width, int height) {
        char pattern[] = "/tmp/qlx-bench-rabbit-XXXXXX";
        dir_ = ::mkdtemp(pattern);
        std::filesystem::create_directories(dir_ / "config/qlx");
        // "ON" is the stored word for silence.
        std::ofstream(dir_ / "config/qlx/QLX.ini")
            << "[PATH]\nPT=" << QLX_BINARY_DIR << "/assets\n"
            << "[MAIN_SEL]\nMSEL=2\n[SUB_SEL]\nSSEL2=2\n"
            << "[CAL_USA_BACK]\nCUB=Blue\n[CAL_USA_SOUND]\nCUS=ON\n";
        ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);

        ResetSharedSceneState();
        RabbitReset();
        RunMode = TRunMode::Saver;
        backend_ = std::make_unique<HeadlessBackend>();
        backend_->Screen = {width, height};
        Application().CreateForm<TMainForm>();
    }
    ~RabbitRun() {
        backend_.reset();
        ResetSharedSceneState();
        RabbitReset();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

private:
    std::filesystem::path dir_;
    std::unique_ptr<HeadlessBackend> backend_;
};

// Ticks in the scene's own order: coming down, standing, wiping, resting.
void RabbitTickBench(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    RabbitRun run(w, h);
    double total = 0;
    for (auto _ : state) {
        const double start = bench::ThreadSeconds();
        RabbitTick();
        benchmark::ClobberMemory();
        const double seconds = bench::ThreadSeconds() - start;
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.counters["floors"] = total / double(state.iterations()) / bench::FloorSeconds(w, h);
}

// The loader again on the built window.
void RabbitLoad(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    RabbitRun run(w, h);
    double total = 0;
    for (auto _ : state) {
        const double start = bench::ThreadSeconds();
        RabbitLoader();
        const double seconds = bench::ThreadSeconds() - start;
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.counters["floors"] = total / double(state.iterations()) / bench::FloorSeconds(w, h);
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
