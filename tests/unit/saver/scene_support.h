#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/unit/settings/TestSupport.h"
#include "platform/headless/HeadlessBackend.h"
#include "png/PNGImage.h"
#include "saver/Main.h"
#include "saver/toolkit/Toolkit.h"

namespace qlx::test {

inline void SavePng(const TBitmap& picture, const std::string& path) {
    TPNGImage png;
    png.Assign(&picture);
    png.SaveToFile(path);
}

// The saver window on one scene, built on the headless backend in a fresh
// folder: the settings file in config/qlx, the scene's pictures and sounds
// in assets. A test that builds more than once calls TearDown() in between.
class SceneTest : public ::testing::Test {
  protected:
    explicit SceneTest(void (*resetScene)()) : resetScene_(resetScene) {}

    void SetUp() override {
        ResetSharedSceneState();
        resetScene_();
        std::filesystem::create_directories(dir / "assets");
        std::filesystem::create_directories(dir / "config/qlx");
    }

    void TearDown() override {
        Application().DestroyForms();
        ResetSharedSceneState();
        resetScene_();
        SeedOverride.reset();
        RunMode = TRunMode::Configure;
        PreviewParent = 0;
        ticks = 0;
    }

    // Writes the settings file, [PATH] at the asset folder and then
    // `sections`, and builds the saver window with a window of the given
    // size (the screen, or the preview window in Preview).
    TMainForm& BuildScene(TRunMode mode, int width, int height, const std::string& sections) {
        std::ofstream ini(dir / "config/qlx/QLX.ini", std::ios::binary | std::ios::trunc);
        ini << "[PATH]\r\nPT=" << (dir / "assets") << "\r\n" << sections;
        ini.close();
        RunMode = mode;
        if (mode == TRunMode::Preview) {
            PreviewParent = 77;
            backend.ForeignWindows[77] = {width, height};
        } else {
            backend.Screen = {width, height};
        }
        TMainForm* form = Application().CreateForm<TMainForm>();
        // Counts the ticks that really run, so a wrong interval shows.
        auto tick = form->Timer1->OnTimer;
        form->Timer1->OnTimer = [this, tick](TComponent& sender) {
            ++ticks;
            tick(sender);
        };
        return *form;
    }

    // Lets the current interval pass: exactly one tick must follow.
    void Step(TMainForm& form) {
        const int before = ticks;
        backend.AdvanceTime(form.Timer1->Interval());
        ASSERT_EQ(ticks, before + 1) << "interval " << form.Timer1->Interval();
    }

    TColor At(int x, int y) { return MainForm->Image1->Picture().GetPixel(x, y); }
    TColor At(TMainForm& form, int x, int y) { return form.Image1->Picture().GetPixel(x, y); }

    TempDir dir;
    ScopedEnv config{"XDG_CONFIG_HOME", dir / "config"};
    HeadlessBackend backend;
    int ticks = 0;

  private:
    void (*resetScene_)();
};

}  // namespace qlx::test
