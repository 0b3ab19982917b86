// The old computer scene at density 3 (600 cells): its tick and its loader
// on full-screen frames. The "floors" counter is the cost of one call in
// memcpys of a whole 32-bit frame of the same size, measured in the same run.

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
#include "scenes/OldComputer.h"

namespace {

using namespace qlx;

// A saver window of the given size running the old computer scene, silent.
class Scene {
public:
    Scene(int w, int h) {
        char tmpl[] = "/tmp/qlx-bench-oc-XXXXXX";
        dir_ = ::mkdtemp(tmpl);
        std::filesystem::create_directories(dir_ + "/qlx");
        std::ofstream(dir_ + "/qlx/QLX.ini")
            << "[PATH]\nPT=" << dir_ << "\n[OLD_COMP_MODE]\nOCM=3\n[OLD_COMP_SOUND]\nOCS=ON\n";
        ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
        RunMode = TRunMode::Saver;
        SeedOverride = 1;
        backend_.Screen = {w, h};
    }
    ~Scene() {
        Application().Reset();
        ResetSharedSceneState();
        OldComputerReset();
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

void OldComputerTick(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    const double floor = bench::FloorSeconds(w, h);
    Scene scene(w, h);
    TMainForm& form = scene.Build();
    double spent = 0;
    for (auto _ : state) {
        const double start = bench::ThreadSeconds();
        form.Timer1Timer(form);
        spent += bench::ThreadSeconds() - start;
    }
    state.counters["floors"] = spent / double(state.iterations()) / floor;
}

void OldComputerLoader(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    const double floor = bench::FloorSeconds(w, h);
    Scene scene(w, h);
    double spent = 0;
    for (auto _ : state) {
        Application().Reset();  // the previous window goes outside the measured time
        const double start = bench::ThreadSeconds();
        Application().CreateForm<TMainForm>();
        spent += bench::ThreadSeconds() - start;
    }
    state.counters["floors"] = spent / double(state.iterations()) / floor;
}

}  // namespace

QLX_BENCH_FLOOR(1920, 1080);
QLX_BENCH_FLOOR(3840, 2160);
BENCHMARK(OldComputerTick)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);
BENCHMARK(OldComputerLoader)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
