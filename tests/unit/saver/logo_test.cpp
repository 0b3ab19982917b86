#include "scenes/Logo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/Exception.h"
#include "platform/headless/HeadlessBackend.h"
#include "platform/raster/Canvas.h"
#include "saver/Main.h"
#include "saver/toolkit/Toolkit.h"
#include "scene_support.h"

namespace qlx {
namespace {

constexpr int Side = 491;
constexpr int StripW = 5404;
constexpr int StripH = 491;

// The strips' own background, the colour the loader replaces.
constexpr TColor Paper = RGB(200, 226, 214);

// Every frame of both strips wears its own colour, so the screen tells
// which frame of which strip a tick copied. Frames the scene must never
// show (strip 1 frames 9 and 10, strip 2 frame 10) have colours too.
TColor FrameColor(int strip, int k) {
    return RGB(30 + 20 * k, strip == 1 ? 70 : 150, 220 - 15 * k);
}

// The frame a cycle step shows.
TColor StepColor(int step) {
    return step <= 8 ? FrameColor(1, step) : FrameColor(2, step - 9);
}

// A strip picture whose frame k is a body of its own colour from local
// (1, 1) to (489, 488) inclusive, with one column and row of background
// on each side: a copy that starts one pixel off shows background where
// the body should begin, or the body where the background should be.
TBitmap StripPicture(int strip) {
    TBitmap picture(StripW, StripH, pf24bit);
    TCanvas& canvas = picture.Canvas();
    canvas.Brush.Color = Paper;
    canvas.FillRect(Rect(0, 0, StripW, StripH));
    for (int k = 0; k < 11; ++k) {
        const int x0 = 1 + Side * k;
        canvas.Brush.Color = FrameColor(strip, k);
        canvas.FillRect(Rect(x0 + 1, 2, x0 + 490, 490));
    }
    return picture;
}

class LogoSceneTest : public test::SceneTest {
  protected:
    LogoSceneTest() : SceneTest(LogoReset) {}

    void SetUp() override {
        SceneTest::SetUp();
        for (int strip = 1; strip <= 2; ++strip) {
            const std::string name = "ROGO_" + std::to_string(strip) + ".png";
            std::filesystem::copy_file(strips->Path() / name, dir / ("assets/" + name),
                                       std::filesystem::copy_options::overwrite_existing);
        }
    }

    // The two strip pictures are the same for most tests; they are encoded once.
    static void SetUpTestSuite() {
        strips = new test::TempDir;
        test::SavePng(StripPicture(1), *strips / "ROGO_1.png");
        test::SavePng(StripPicture(2), *strips / "ROGO_2.png");
    }
    static void TearDownTestSuite() {
        delete strips;
        strips = nullptr;
    }
    static inline test::TempDir* strips = nullptr;

    // The saver window on the logo scene. ORR/ORB are left out of the file
    // when empty, so their defaults count.
    TMainForm& Build(int width, int height, const std::string& loop = "",
                     const std::string& back = "", TRunMode mode = TRunMode::Saver) {
        std::string ini = "[MAIN_SEL]\r\nMSEL=4\r\n[SUB_SEL]\r\nSSEL4=1\r\n";
        if (!loop.empty()) ini += "[OTHER_ROGO_ROUND]\r\nORR=" + loop + "\r\n";
        if (!back.empty()) ini += "[OTHER_ROGO_BACK]\r\nORB=" + back + "\r\n";
        return BuildScene(mode, width, height, ini);
    }

    // Lets 110 ms pass: exactly one tick must follow.
    void Step(TMainForm& form) {
        const int before = ticks;
        backend.AdvanceTime(110);
        ASSERT_EQ(ticks, before + 1) << "interval " << form.Timer1->Interval();
    }
};

TEST_F(LogoSceneTest, FrameIsCentredWithTruncatingDivisionAndCutByTheWindow) {
    const struct {
        int width, height, x, y;
    } cases[] = {
        {640, 480, 74, -6},
        {800, 600, 154, 54},
        {1024, 768, 266, 138},
        {1280, 1024, 394, 266},
        {492, 492, 0, 0},
        // Odd negative distances: -191 / 2 and -13 / 2 drop the fraction
        // towards zero.
        {301, 479, -95, -6},
    };
    // Points of the frame square in its own coordinates, and whether they
    // show the frame's body or the background.
    const struct {
        int x, y;
        bool body;
    } points[] = {
        {0, 0, false},
        {1, 1, true},
        {489, 488, true},
        {490, 488, false},
        {489, 489, false},
        {245, 245, true},
        {-1, 245, false},
        {491, 245, false},
        {245, -1, false},
        // The strip has no row for the frame's last one: the window's
        // background stays there.
        {245, 490, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        TearDown();
        TMainForm& form = Build(c.width, c.height);
        const LogoSceneState s = LogoState();
        EXPECT_EQ(s.LogoSize, 491);
        EXPECT_EQ(s.LogoX, c.x);
        EXPECT_EQ(s.LogoY, c.y);
        EXPECT_EQ(s.LogoStep, 0);
        EXPECT_EQ(ScreenRight, c.width - 1);
        EXPECT_EQ(ScreenBottom, c.height - 1);
        EXPECT_EQ(form.Timer1->Interval(), 110u);
        ASSERT_EQ(form.Image1->Picture().Width(), c.width);
        ASSERT_EQ(form.Image1->Picture().Height(), c.height);
        for (const auto& p : points) {
            const int x = c.x + p.x, y = c.y + p.y;
            if (x < 0 || y < 0 || x >= c.width || y >= c.height) continue;
            EXPECT_EQ(At(form, x, y), p.body ? FrameColor(1, 0) : clBlack) << p.x << "," << p.y;
        }
        // Nothing but the square is drawn; the loader's fill covers the rest.
        if (c.x + Side < c.width) {
            EXPECT_EQ(At(form, c.width - 1, c.height - 1), clBlack);
        }
    }
    // 640 x 480 loses the frame's top 6 and bottom 5 rows: the window's first
    // and last rows are the body's rows 6 and 485.
    TearDown();
    TMainForm& form = Build(640, 480);
    EXPECT_EQ(At(form, 74 + 245, 0), FrameColor(1, 0));
    EXPECT_EQ(At(form, 74 + 245, 479), FrameColor(1, 0));
}

TEST_F(LogoSceneTest, NineteenStepsTakeFramesFromBothStripsAndRepeat) {
    TMainForm& form = Build(1024, 768);
    const int x = 266, y = 138;
    EXPECT_EQ(At(form, x + 1, y + 1), StepColor(0));
    for (int t = 1; t <= 40; ++t) {
        Step(form);
        SCOPED_TRACE("tick " + std::to_string(t));
        const int step = t % 19;
        ASSERT_EQ(LogoState().LogoStep, step);
        // Both ends of the body: the source rectangle is exact.
        ASSERT_EQ(At(form, x + 1, y + 1), StepColor(step));
        ASSERT_EQ(At(form, x + 489, y + 488), StepColor(step));
        ASSERT_EQ(At(form, x, y), clBlack);
        ASSERT_EQ(At(form, x + 490, y + 489), clBlack);
        ASSERT_EQ(At(form, x - 1, y + 245), clBlack);
        ASSERT_EQ(form.Timer1->Interval(), 110u);
    }
}

// The strips may be decoded while the program starts, before the window
// exists; the loader takes those decodings and the frames are the same.
TEST_F(LogoSceneTest, StripsDecodedAheadShowTheSameFrames) {
    {
        std::ofstream ini(dir / "config/qlx/QLX.ini", std::ios::binary | std::ios::trunc);
        ini << "[PATH]\r\nPT=" << (dir / "assets") << "\r\n[MAIN_SEL]\r\nMSEL=4\r\n";
    }
    StartSceneWorkAhead();
    TMainForm& form = Build(1024, 768);
    const int x = 266, y = 138;
    EXPECT_EQ(At(form, x + 1, y + 1), StepColor(0));
    for (int t = 1; t <= 9; ++t) Step(form);
    EXPECT_EQ(At(form, x + 1, y + 1), StepColor(9));
    EXPECT_EQ(At(form, x + 489, y + 488), StepColor(9));
}

TEST_F(LogoSceneTest, OnlyTheBackgroundConnectedToOneOneTakesTheWindowColour) {
    constexpr TColor Wall = RGB(90, 40, 40);
    constexpr TColor NearPaper = RGB(200, 226, 215);
    TBitmap picture = StripPicture(1);
    TCanvas& canvas = picture.Canvas();
    // A wall from top to bottom cuts the background in two, and a line
    // runs along the top and left edges, outside every frame: the fill
    // starts at (1, 1), not in the corner.
    canvas.Brush.Color = Wall;
    canvas.FillRect(Rect(2000, 0, 2004, StripH));
    canvas.FillRect(Rect(0, 0, StripW, 1));
    canvas.FillRect(Rect(0, 0, 1, StripH));
    // A hole of background inside frame 0's body, and a patch one shade off
    // the background that touches it.
    canvas.Brush.Color = Paper;
    canvas.FillRect(Rect(100, 100, 120, 120));
    canvas.Brush.Color = NearPaper;
    canvas.FillRect(Rect(300, 0, 320, 2));
    test::SavePng(picture, dir / "assets/ROGO_1.png");
    // Strip 2 is smaller than a strip: the rest of the strip stays white.
    TBitmap small(600, 300, pf24bit);
    small.Canvas().Brush.Color = Paper;
    small.Canvas().FillRect(Rect(0, 0, 600, 300));
    test::SavePng(small, dir / "assets/ROGO_2.png");

    TMainForm& form = Build(1024, 768, "", "Blue");
    const struct {
        const TBitmap* strip;
        int x, y;
        TColor color;
    } pixels[] = {
        {&WorkBitmap1, 0, 0, Wall},        {&WorkBitmap1, 0, 245, Wall},
        {&WorkBitmap1, 1, 1, clBlue},      {&WorkBitmap1, 1999, 1, clBlue},
        {&WorkBitmap1, 1999, 490, clBlue}, {&WorkBitmap1, 2002, 245, Wall},
        {&WorkBitmap1, 2004, 1, Paper},    {&WorkBitmap1, 5403, 490, Paper},
        {&WorkBitmap1, 110, 110, Paper},   {&WorkBitmap1, 310, 1, NearPaper},
        {&WorkBitmap1, 320, 1, clBlue},    {&WorkBitmap1, 245, 245, FrameColor(1, 0)},
        {&WorkBitmap3, 1, 1, clBlue},      {&WorkBitmap3, 599, 299, clBlue},
        {&WorkBitmap3, 600, 0, clWhite},   {&WorkBitmap3, 0, 300, clWhite},
    };
    for (const auto& p : pixels) {
        EXPECT_EQ(p.strip->GetPixel(p.x, p.y), p.color)
            << (p.strip == &WorkBitmap1 ? "strip 1 " : "strip 2 ") << p.x << "," << p.y;
    }
    ASSERT_EQ(WorkBitmap1.Width(), StripW);
    ASSERT_EQ(WorkBitmap1.Height(), StripH);
    // On the screen the hole keeps the picture's colour inside the body.
    EXPECT_EQ(At(form, 266 + 109, 138 + 109), Paper);
    EXPECT_EQ(At(form, 266, 138), clBlue);
}

TEST_F(LogoSceneTest, BackgroundColourComesFromTheSettings) {
    const struct {
        const char* name;
        TColor color;
    } cases[] = {
        {"", clBlack},  // the default
        {"White", clWhite},
        {"Blue", clBlue},
        {"Pink", clFuchsia},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        TMainForm& form = Build(800, 600, "", c.name);
        EXPECT_EQ(LogoState().LogoBackColor, c.color);
        EXPECT_EQ(At(form, 0, 0), c.color);
        EXPECT_EQ(At(form, 799, 599), c.color);
        EXPECT_EQ(At(form, 154, 54), c.color);
        EXPECT_EQ(WorkBitmap3.GetPixel(1, 1), c.color);
        EXPECT_EQ(At(form, 155, 55), FrameColor(1, 0));
    }
}

TEST_F(LogoSceneTest, SoundLoopFollowsTheSettingAndClosingStopsIt) {
    const struct {
        const char* stored;
        const char* file;  // null: silent
    } cases[] = {
        {"OFF", nullptr},
        {"SLOW", "SLOW_B.wav"},
        {"WILD", "TAIKO.wav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        TearDown();
        backend.Sounds.clear();
        TMainForm& form = Build(640, 480, c.stored);
        EXPECT_EQ(SoundLooping, c.file != nullptr);
        if (!c.file) {
            EXPECT_TRUE(backend.Sounds.empty());
            continue;
        }
        // The file is not looked for: a loop without its file is the sound
        // service's business.
        ASSERT_EQ(backend.Sounds.size(), 1u);
        EXPECT_EQ(backend.Sounds[0].path, dir / (std::string("assets/") + c.file));
        EXPECT_EQ(backend.Sounds[0].flags, SND_ASYNC | SND_LOOP);
        EXPECT_EQ(SoundFilePath, dir / (std::string("assets/") + c.file));
        for (int t = 0; t < 25; ++t) Step(form);
        EXPECT_EQ(backend.Sounds.size(), 1u);
        form.Close();
        ASSERT_EQ(backend.Sounds.size(), 2u);
        EXPECT_FALSE(backend.Sounds[1].path.has_value());
    }
}

TEST_F(LogoSceneTest, MissingStripIsReportedOverThePaintedBackground) {
    for (const char* name : {"ROGO_1.png", "ROGO_2.png"}) {
        SCOPED_TRACE(name);
        TearDown();
        SetUp();
        backend.Messages.clear();
        backend.Sounds.clear();
        std::filesystem::remove(dir / (std::string("assets/") + name));
        TColor shown = 0;
        bool frameShown = true;
        backend.OnMessageDlg = [&](const RecordedMessageDlg&) {
            shown = At(*MainForm, 0, 0);
            frameShown = At(*MainForm, 266 + 245, 138 + 245) != clBlue;
        };
        try {
            Build(1024, 768, "SLOW", "Blue");
            FAIL() << "the loader went on without " << name;
        } catch (const HeadlessExit& e) {
            EXPECT_EQ(e.code, 1);
        }
        backend.OnMessageDlg = nullptr;
        ASSERT_EQ(backend.Messages.size(), 1u);
        EXPECT_EQ(backend.Messages[0].text,
                  "指定のファイルがありません : " + dir / (std::string("assets/") + name));
        EXPECT_EQ(backend.Messages[0].button, TMsgDlgBtn::mbNo);
        EXPECT_TRUE(TicksStopped);
        EXPECT_EQ(shown, clBlue);
        EXPECT_FALSE(frameShown);
        EXPECT_TRUE(backend.Sounds.empty());
    }
}

TEST_F(LogoSceneTest, StripThatIsNotAPngRaisesThePictureError) {
    std::ofstream(dir / "assets/ROGO_2.png", std::ios::binary | std::ios::trunc)
        << "BM this is not a PNG picture";
    try {
        Build(1024, 768, "SLOW");
        FAIL() << "the loader accepted a strip that is not a PNG";
    } catch (const EInvalidGraphic& e) {
        EXPECT_STREQ(e.what(), "画像ﾌｫｰﾏｯﾄが不正です");
    }
    EXPECT_TRUE(backend.Messages.empty());
    EXPECT_TRUE(backend.Sounds.empty());
    EXPECT_GE(backend.ProcessMessagesCalls, 1);
}

TEST_F(LogoSceneTest, PreviewShowsTheStillAndNeverRunsTheScene) {
    // The scene's files are not needed there at all.
    std::filesystem::remove(dir / "assets/ROGO_1.png");
    std::filesystem::remove(dir / "assets/ROGO_2.png");
    TBitmap stills(400, 80, pf24bit);
    const TColor colors[4] = {clRed, clLime, clBlue, clYellow};
    for (int i = 0; i < 4; ++i) {
        stills.Canvas().Brush.Color = colors[i];
        stills.Canvas().FillRect(Rect(100 * i, 0, 100 * i + 100, 80));
    }
    stills.SaveToFile(dir / "assets/sample.bmp");

    TMainForm& form = Build(200, 160, "WILD", "Pink", TRunMode::Preview);
    EXPECT_EQ(At(form, 100, 80), clBlue);
    EXPECT_EQ(form.Timer1->Interval(), 0u);
    EXPECT_FALSE(form.Timer1->Enabled());
    EXPECT_EQ(LogoState().LogoSize, 0);
    EXPECT_TRUE(backend.Sounds.empty());
    EXPECT_FALSE(SoundLooping);
    EXPECT_TRUE(backend.Messages.empty());
}

}  // namespace
}  // namespace qlx
