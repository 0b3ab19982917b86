// The saver window hosted in a daemon's window: the saver's scene and sound
// at the host window's size, inside that window, deaf to input.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "tests/unit/settings/TestSupport.h"
#include "platform/headless/HeadlessBackend.h"
#include "png/PNGImage.h"
#include "saver/Hosted.h"
#include "saver/Main.h"
#include "saver/toolkit/Toolkit.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;

// Fixture that points the configuration at temporary folders and sets a headless backend whose
// foreign window HostId measures 320 x 240, so the saver window is made as that window's child.
class HostedFormTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(config.Path() / "qlx");
        // Four 20 x 20 pose pictures, kero1_b.png to kero4_b.png, in the assets folder named by
        // PT.
        for (int k = 1; k <= 4; ++k) {
            TPNGImage png;
            const TBitmap pose(20, 20, pf24bit);
            png.Assign(&pose);
            png.SaveToFile(assets / ("kero" + std::to_string(k) + "_b.png"));
        }
        // Dense frogs with their drum loop: a preview would use a 3 x 2 grid
        // and stay silent.
        test::WriteBytes(config / "qlx/QLX.ini",
                         "[PATH]\nPT=" + assets.Path().string() +
                             "\n[MAIN_SEL]\nMSEL=2\n[SUB_SEL]\nSSEL2=1\n"
                             "[CAL_KERO_MITUDO]\nCKM=3\n[CAL_KERO_SOUND]\nCKS=OFF\n"
                             "[PASS]\nPS=YES\n");
        // A fixed seed; TearDown clears it along with the other globals set here.
        SeedOverride = 12345;
        RunMode = TRunMode::Saver;
        HostWindow = HostId;
        backend = std::make_unique<HeadlessBackend>();
        // The second test moves to (301, 200), one pixel off this cursor.
        backend->Cursor = {300, 200};
        // The size the form must take; HostWindow above names the same id.
        backend->ForeignWindows[HostId] = {320, 240};
    }
    // Puts back every global that SetUp changed, so later tests start in configure mode with no
    // host window.
    void TearDown() override {
        backend.reset();
        SeedOverride.reset();
        RunMode = TRunMode::Configure;
        HostWindow = 0;
        // The scene state outlives the form, so it is cleared for the next test.
        ResetSharedSceneState();
        if (auto reset = SceneFor(SceneKind::FrogScene).Reset) reset();
    }

    static constexpr std::uintptr_t HostId = 0x1a00007;
    test::TempDir config;
    test::TempDir assets;
    test::ScopedEnv env{"XDG_CONFIG_HOME", config.Path().string()};
    // Points the config dirs at a subfolder that is never created, so the INI above is the only
    // one read.
    test::ScopedEnv dirs{"XDG_CONFIG_DIRS", config.Path().string() + "/none"};
    std::unique_ptr<HeadlessBackend> backend;
};

TEST_F(HostedFormTest, RunsTheSaversSceneInsideTheHostAtItsSize) {
    TMainForm* form = Application().CreateForm<TMainForm>();
    EXPECT_EQ(form->Width(), 320);
    EXPECT_EQ(form->Height(), 240);
    EXPECT_EQ(form->Image1->Width(), 320);
    EXPECT_EQ(backend->CreateParams[form].WndParent, HostId);
    EXPECT_EQ(backend->CreateParams[form].Style,
              WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    // The 320 x 240 host gives 20 x 15 cells, not the preview's 3 x 2.
    EXPECT_EQ(GridColumns, 20);
    EXPECT_EQ(GridRows, 15);
    ASSERT_FALSE(backend->Sounds.empty());
    EXPECT_EQ(backend->Sounds.back().flags, SND_ASYNC | SND_LOOP);
    // The cursor over the host's window is the host's business.
    EXPECT_TRUE(backend->CursorCalls.empty());
    EXPECT_TRUE(form->Timer1->Enabled());
}

TEST_F(HostedFormTest, InputNeverEndsAHostedSaver) {
    // Mouse moves and clicks on both the form and Image1, plus a key press.
    const std::function<void(TMainForm&)> events[] = {
        [](TMainForm& f) { f.MouseMove(0, 301, 200); },
        [](TMainForm& f) { f.Image1->MouseMove(0, 0, 0); },
        [](TMainForm& f) { f.MouseDown(TMouseButton::mbLeft, ssLeft, 300, 200); },
        [](TMainForm& f) { f.Image1->MouseDown(TMouseButton::mbRight, ssRight, 1, 1); },
        [](TMainForm& f) {
            std::uint16_t key = 'A';
            f.KeyDown(key, 0);
        },
    };
    TMainForm* form = Application().CreateForm<TMainForm>();
    int asked = 0;
    // Counts modal forms and answers Cancel, so none can block the test.
    backend->OnShowModal = [&](TForm&) { return ++asked, mrCancel; };
    for (const auto& event : events) event(*form);
    EXPECT_FALSE(Application().Terminated());
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(backend->Messages.empty());
}

}  // namespace
}  // namespace qlx
