#pragma once

// A saver window of a given size running one scene, for the scene
// benchmarks: its own settings folder (XDG_CONFIG_HOME points there), the
// headless backend with that screen size and the window built as the saver
// builds it. Time a scene's own calls on it with TimeInFloors from
// bench/Floor.h, or the window's with TimeWindowTick and TimeWindowBuild.
//
//     bench::SceneRun run(w, h, {.settings = "[MAIN_SEL]\nMSEL=2\n[SUB_SEL]\nSSEL2=1\n",
//                                .reset = FrogReset,
//                                .writeAssets = WritePoses});

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <system_error>

#include "bench/Floor.h"
#include "platform/headless/HeadlessBackend.h"
#include "saver/Main.h"
#include "saver/toolkit/Toolkit.h"

namespace qlx::bench {

// The pictures and sounds the build generated.
inline const std::filesystem::path GeneratedAssets =
    std::filesystem::path(QLX_BINARY_DIR) / "assets";

struct SceneSetup {
    // The settings file after its [PATH] section: the scene's selection
    // and its own keys.
    std::string settings{};
    // The scene's own state reset, run before the window is built and
    // after it is gone.
    void (*reset)() = nullptr;
    // The folder [PATH] names. Empty: a fresh folder of the run, filled by
    // writeAssets when there is one.
    std::filesystem::path assets{};
    std::function<void(const std::filesystem::path&)> writeAssets{};
    // A fixed seed; without one the saver seeds from the clock, as it does
    // for a user.
    std::optional<std::uint32_t> seed{};
};

class SceneRun {
  public:
    SceneRun(int width, int height, SceneSetup setup) : setup_(std::move(setup)) {
        char pattern[] = "/tmp/qlx-bench-scene-XXXXXX";
        dir_ = ::mkdtemp(pattern);
        std::filesystem::path assets = setup_.assets;
        if (assets.empty()) {
            assets = dir_ / "assets";
            std::filesystem::create_directories(assets);
            if (setup_.writeAssets) setup_.writeAssets(assets);
        }
        std::filesystem::create_directories(dir_ / "config/qlx");
        std::ofstream ini(dir_ / "config/qlx/QLX.ini");
        ini << "[PATH]\nPT=" << assets.string() << "\n" << setup_.settings;
        ini.close();
        ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);

        ResetScene();
        RunMode = TRunMode::Saver;
        SeedOverride = setup_.seed;
        backend_.Screen = {width, height};
        Application().CreateForm<TMainForm>();
    }
    ~SceneRun() {
        Application().Reset();
        ResetScene();
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    SceneRun(const SceneRun&) = delete;
    SceneRun& operator=(const SceneRun&) = delete;

    TMainForm& Form() { return *MainForm; }

  private:
    void ResetScene() {
        ResetSharedSceneState();
        if (setup_.reset) setup_.reset();
    }

    SceneSetup setup_;
    std::filesystem::path dir_;
    HeadlessBackend backend_;
};

// The window's timer handler, as the saver's timer calls it.
inline void TimeWindowTick(benchmark::State& state, const SceneSetup& setup) {
    SceneRun run(int(state.range(0)), int(state.range(1)), setup);
    TMainForm& form = run.Form();
    TimeInFloors(state, [&] { form.Timer1Timer(form); });
}

// The whole window built again, loader and all; the previous window goes
// outside the measured time.
inline void TimeWindowBuild(benchmark::State& state, const SceneSetup& setup) {
    SceneRun run(int(state.range(0)), int(state.range(1)), setup);
    TimeInFloors(
        state, [] { Application().CreateForm<TMainForm>(); }, [] { Application().Reset(); });
}

}  // namespace qlx::bench
