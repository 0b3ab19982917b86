// The circuit scene: its tick (300 cells drawn on the cell bitmap and copied
// to the screen) and its loader on full-screen frames. The "floors" counter
// is the cost of one call in memcpys of a whole 32-bit frame of the same
// size, measured in the same run; times are this thread's CPU time.

#include "scenes/Circuit.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/Floor.h"
#include "platform/headless/HeadlessBackend.h"
#include "saver/Main.h"
#include "saver/toolkit/Toolkit.h"

namespace {

using namespace qlx;

// A saver window of the given size running the circuit scene.
class Scene {
  public:
    Scene(int w, int h) {
        char tmpl[] = "/tmp/qlx-bench-circuit-XXXXXX";
        dir_ = ::mkdtemp(tmpl);
        std::filesystem::create_directories(dir_ + "/qlx");
        std::ofstream(dir_ + "/qlx/QLX.ini")
            << "[PATH]\nPT=" << dir_ << "\n[MAIN_SEL]\nMSEL=1\n[SUB_SEL]\nSSEL1=2\n";
        ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
        RunMode = TRunMode::Saver;
        SeedOverride = 1;
        backend_.Screen = {w, h};
    }
    ~Scene() {
        Application().Reset();
        ResetSharedSceneState();
        CircuitReset();
        std::filesystem::remove_all(dir_);
    }
    TMainForm& Build() {
        Application().Reset();
        return *Application().CreateForm<TMainForm>();
    }

  private:
    HeadlessBackend backend_;
    std::string dir_;
};

void CircuitTickBench(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    const double floor = bench::FloorSeconds(w, h);
    Scene scene(w, h);
    TMainForm& form = scene.Build();
    double spent = 0;
    for (auto _ : state) {
        const double start = bench::ThreadSeconds();
        form.Timer1Timer(form);
        benchmark::ClobberMemory();
        const double seconds = bench::ThreadSeconds() - start;
        state.SetIterationTime(seconds);
        spent += seconds;
    }
    state.counters["floors"] = spent / double(state.iterations()) / floor;
}

void CircuitLoaderBench(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    const double floor = bench::FloorSeconds(w, h);
    Scene scene(w, h);
    double spent = 0;
    for (auto _ : state) {
        Application().Reset();  // the previous window goes outside the measured time
        const double start = bench::ThreadSeconds();
        Application().CreateForm<TMainForm>();
        const double seconds = bench::ThreadSeconds() - start;
        state.SetIterationTime(seconds);
        spent += seconds;
    }
    state.counters["floors"] = spent / double(state.iterations()) / floor;
}

}  // namespace

QLX_BENCH_FLOOR(1920, 1080)->Unit(benchmark::kMicrosecond);
BENCHMARK(CircuitTickBench)
    ->Name("CircuitTick")
    ->Args({1920, 1080})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(CircuitLoaderBench)
    ->Name("CircuitLoader")
    ->Args({1920, 1080})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
QLX_BENCH_FLOOR(3840, 2160)->Unit(benchmark::kMicrosecond);
BENCHMARK(CircuitTickBench)
    ->Name("CircuitTick")
    ->Args({3840, 2160})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(CircuitLoaderBench)
    ->Name("CircuitLoader")
    ->Args({3840, 2160})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
