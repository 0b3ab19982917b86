#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/headless/HeadlessBackend.h"
#include "platform/raster/Canvas.h"
#include "saver/Main.h"
#include "saver/toolkit/Toolkit.h"
#include "scene_support.h"
#include "scenes/Frog.h"

namespace qlx {
namespace {

// Sky around (1, 1), the colour the loader floods black.
constexpr TColor Sky = RGB(186, 224, 250);
// Each pose wears its own colour, so the frame tells which pose it shows.
constexpr TColor PoseColors[5] = {0, clRed, clLime, clBlue, clYellow};
constexpr int PictureSide = 40;
// Sky takes the top three rows and left three columns of a pose picture;
// the rest is frog. Scaled into a cell, the frog therefore always covers
// the cell's last column and row, and the cell's first pixel is black.
constexpr int SkyBand = 3;

TBitmap PosePicture(TColor body) {
    TBitmap picture(PictureSide, PictureSide, pf24bit);
    TCanvas& canvas = picture.Canvas();
    canvas.Brush.Color = Sky;
    canvas.FillRect(Rect(0, 0, PictureSide, PictureSide));
    canvas.Brush.Color = body;
    canvas.FillRect(Rect(SkyBand, SkyBand, PictureSide, PictureSide));
    return picture;
}

class FrogSceneTest : public test::SceneTest {
  protected:
    FrogSceneTest() : SceneTest(FrogReset) {}

    void SetUp() override {
        SceneTest::SetUp();
        for (int k = 1; k <= 4; ++k) SavePose(k, PosePicture(PoseColors[k]));
    }

    void SavePose(int k, const TBitmap& picture) {
        test::SavePng(picture, dir / ("assets/kero" + std::to_string(k) + "_b.png"));
    }

    // Builds the saver window on the frog scene with a window of the given
    // size (the screen, or the preview window in Preview).
    TMainForm& Build(TRunMode mode, int width, int height, int density, bool sound) {
        // The stored word for sound is the opposite of what the dialog shows.
        std::ostringstream ini;
        ini << "[MAIN_SEL]\r\nMSEL=2\r\n[SUB_SEL]\r\nSSEL2=1\r\n"
            << "[CAL_KERO_MITUDO]\r\nCKM=" << density << "\r\n"
            << "[CAL_KERO_SOUND]\r\nCKS=" << (sound ? "OFF" : "ON") << "\r\n";
        return BuildScene(mode, width, height, ini.str());
    }
};

struct GeometryCase {
    const char* label;
    TRunMode mode;
    int width, height, density;
    int columns, rows;
    int cellW, cellH, marginX, marginY, stepX, stepY;
};

TEST_F(FrogSceneTest, GridCellsMarginsAndSlideStepsForEveryWindow) {
    const GeometryCase cases[] = {
        // Preview keeps the smallest grid whatever the density says.
        {"preview 152x112", TRunMode::Preview, 152, 112, 3, 3, 2, 50, 55, 0, 0, 3, 3},
        {"640x480 density 1", TRunMode::Saver, 640, 480, 1, 3, 2, 213, 239, 0, 0, 14, 15},
        {"640x480 density 2", TRunMode::Saver, 640, 480, 2, 9, 8, 71, 59, 0, 3, 4, 3},
        {"640x480 density 3", TRunMode::Saver, 640, 480, 3, 20, 15, 31, 31, 9, 7, 2, 2},
        {"1024x768 density 3", TRunMode::Saver, 1024, 768, 3, 20, 15, 51, 51, 1, 1, 3, 3},
        // Cells under 15 pixels: the slide does not move on that axis.
        {"cells 14x13", TRunMode::Saver, 300, 200, 3, 20, 15, 14, 13, 9, 2, 0, 0},
        {"cells 15x14", TRunMode::Saver, 302, 211, 3, 20, 15, 15, 14, 0, 0, 1, 0},
        // Narrower than the grid: no cell width, only the black frame.
        {"window 19 wide", TRunMode::Saver, 19, 100, 3, 20, 15, 0, 6, 9, 4, 0, 0},
    };
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(c.label);
        TearDown();
        TMainForm& form = Build(c.mode, c.width, c.height, c.density, false);
        const FrogSceneState s = FrogState();
        EXPECT_EQ(GridColumns, c.columns);
        EXPECT_EQ(GridRows, c.rows);
        EXPECT_EQ(s.CellWidth, c.cellW);
        EXPECT_EQ(s.CellHeight, c.cellH);
        EXPECT_EQ(s.MarginX, c.marginX);
        EXPECT_EQ(s.MarginY, c.marginY);
        for (int k = 0; k <= c.columns; ++k) EXPECT_EQ(CellX[k], c.marginX + k * c.cellW) << k;
        for (int k = 0; k < c.rows; ++k) EXPECT_EQ(CellY[k], c.marginY + k * c.cellH) << k;
        EXPECT_EQ(form.Timer1->Interval(), 300u);

        ASSERT_EQ(form.Image1->Picture().Width(), c.width);
        ASSERT_EQ(form.Image1->Picture().Height(), c.height);
        EXPECT_EQ(WorkBitmap3.Width(), c.width - 1);
        EXPECT_EQ(WorkBitmap3.Height(), c.height - 1);

        const bool cells = c.cellW > 0 && c.cellH > 0;
        if (cells) {
            // Pose 1 fills the last pixel of every frog cell and leaves the
            // first one black; the empty cells are black throughout.
            for (int i = 0; i < c.columns; ++i) {
                for (int j = 0; j < c.rows; ++j) {
                    const int right = CellX[i] + c.cellW - 1, bottom = CellY[j] + c.cellH - 1;
                    const TColor want = (i + j) % 2 == 0 ? PoseColors[1] : clBlack;
                    ASSERT_EQ(At(form, right, bottom), want) << i << "," << j;
                    ASSERT_EQ(At(form, CellX[i], CellY[j]), clBlack) << i << "," << j;
                }
            }
            if (c.marginX > 0) {
                EXPECT_EQ(At(form, c.marginX - 1, c.height / 2), clBlack);
            }
        } else {
            for (int y = 0; y < c.height - 1; ++y)
                for (int x = 0; x < c.width - 1; ++x) ASSERT_EQ(At(form, x, y), clBlack);
        }

        // The first slide tick follows the 40 poses of the dance.
        for (int t = 0; t < 41; ++t) Step(form);
        EXPECT_EQ(form.Timer1->Interval(), 10u);
        EXPECT_EQ(FrogState().SlideStepX, c.stepX);
        EXPECT_EQ(FrogState().SlideStepY, c.stepY);
        if (cells) {
            // Frog (0, 0) has moved right by one step and no further.
            const int right = CellX[0] + c.cellW - 1 + c.stepX, bottom = CellY[0] + c.cellH - 1;
            EXPECT_EQ(At(form, right, bottom), PoseColors[3]);
            if (right + 1 < c.width - 1) {
                EXPECT_EQ(At(form, right + 1, bottom), clBlack);
            }
        }
        for (int t = 0; t < 16; ++t) Step(form);
        EXPECT_EQ(form.Timer1->Interval(), 300u);
        EXPECT_EQ(FrogState().CheckerParity, 1);

        // The window's last column and row never take the frame's black.
        for (int y = 0; y < c.height; ++y) ASSERT_EQ(At(form, c.width - 1, y), clWhite) << y;
        for (int x = 0; x < c.width; ++x) ASSERT_EQ(At(form, x, c.height - 1), clWhite) << x;
    }
}

// The dance, pose by pose, for one full cycle of 57 ticks.
std::vector<int> DancePoses() {
    std::vector<int> poses;
    for (int beat = 0; beat < 8; ++beat) poses.insert(poses.end(), {1, 3, 2, 3});
    poses.insert(poses.end(), {1, 2, 1, 2, 1, 3, 4, 3});
    return poses;
}

TEST_F(FrogSceneTest, TwoFullCyclesDanceThenSlideEachWayAndFlipTheBoard) {
    // 121 x 81: a 3 x 2 grid of 40 x 40 cells, slide steps of 2 pixels.
    TMainForm& form = Build(TRunMode::Saver, 121, 81, 1, false);
    ASSERT_EQ(FrogState().CellWidth, 40);
    ASSERT_EQ(FrogState().CellHeight, 40);
    const std::vector<int> dance = DancePoses();
    ASSERT_EQ(dance.size(), 40u);

    // Parity 0: frogs on (0, 0), (2, 0), (1, 1); the bottom-right pixel of a
    // cell shows its frog's pose.
    EXPECT_EQ(At(form, 39, 39), PoseColors[1]);
    EXPECT_EQ(At(form, 79, 79), PoseColors[1]);
    EXPECT_EQ(At(form, 79, 39), clBlack);

    for (int t = 0; t < 40; ++t) {
        Step(form);
        ASSERT_EQ(At(form, 39, 39), PoseColors[dance[t]]) << "tick " << t + 1;
        ASSERT_EQ(At(form, 79, 39), clBlack) << "tick " << t + 1;
        ASSERT_EQ(form.Timer1->Interval(), 300u) << "tick " << t + 1;
    }

    // Horizontal slide: row 0 moves right, row 1 moves left, and the extra
    // column brings a frog in from beyond the right edge of row 1.
    for (int s = 1; s <= 16; ++s) {
        Step(form);
        SCOPED_TRACE("horizontal step " + std::to_string(s));
        const int off = 2 * s;
        ASSERT_EQ(form.Timer1->Interval(), 10u);
        ASSERT_EQ(FrogState().CheckerParity, 0);
        EXPECT_EQ(At(form, 39 + off, 39), PoseColors[3]);
        EXPECT_EQ(At(form, 40 + off, 39), clBlack);
        EXPECT_EQ(At(form, 79 - off, 79), PoseColors[3]);
        EXPECT_EQ(At(form, 80 - off, 79), clBlack);
        if (s >= 2) {
            EXPECT_EQ(At(form, 123 - off, 79), PoseColors[3]);
        }
    }
    // At rest on the other colour of the board, back to the dance's pace.
    Step(form);
    EXPECT_EQ(form.Timer1->Interval(), 300u);
    EXPECT_EQ(FrogState().CheckerParity, 1);
    EXPECT_EQ(At(form, 39, 39), clBlack);
    EXPECT_EQ(At(form, 79, 39), PoseColors[3]);
    EXPECT_EQ(At(form, 39, 79), PoseColors[3]);

    // Parity 1: frogs on (1, 0), (0, 1), (2, 1).
    for (int t = 0; t < 40; ++t) {
        Step(form);
        ASSERT_EQ(At(form, 79, 39), PoseColors[dance[t]]) << "tick " << t + 58;
        ASSERT_EQ(At(form, 39, 39), clBlack) << "tick " << t + 58;
        ASSERT_EQ(form.Timer1->Interval(), 300u) << "tick " << t + 58;
    }

    // Vertical slide: odd columns move down, even columns move up.
    for (int s = 1; s <= 16; ++s) {
        Step(form);
        SCOPED_TRACE("vertical step " + std::to_string(s));
        const int off = 2 * s;
        ASSERT_EQ(form.Timer1->Interval(), 10u);
        EXPECT_EQ(At(form, 79, 39 + off), PoseColors[3]);
        EXPECT_EQ(At(form, 79, 40 + off), clBlack);
        EXPECT_EQ(At(form, 39, 79 - off), PoseColors[3]);
        EXPECT_EQ(At(form, 39, 80 - off), clBlack);
    }
    Step(form);
    EXPECT_EQ(form.Timer1->Interval(), 300u);
    EXPECT_EQ(FrogState().CheckerParity, 0);
    EXPECT_EQ(At(form, 39, 39), PoseColors[3]);
    EXPECT_EQ(At(form, 79, 39), clBlack);

    // And the third dance starts with pose 1.
    Step(form);
    EXPECT_EQ(At(form, 39, 39), PoseColors[1]);
    EXPECT_EQ(ticks, 115);
}

TEST_F(FrogSceneTest, EveryTickShowsTheWholeFrameAsIfDrawnFromBlack) {
    // Solid poses (sky only in a 2 x 2 corner), so a frog left behind or a
    // place not brought to the screen shows as a stripe of colour.
    for (int k = 1; k <= 4; ++k) {
        TBitmap picture(PictureSide, PictureSide, pf24bit);
        TCanvas& canvas = picture.Canvas();
        canvas.Brush.Color = PoseColors[k];
        canvas.FillRect(Rect(0, 0, PictureSide, PictureSide));
        canvas.Brush.Color = Sky;
        canvas.FillRect(Rect(0, 0, 2, 2));
        SavePose(k, picture);
    }
    // 121 x 81: a 3 x 2 grid of 40 x 40 cells, slide steps of 2 pixels, and
    // frogs that slide out past every edge of the 120 x 80 frame.
    TMainForm& form = Build(TRunMode::Saver, 121, 81, 1, false);

    // Where the frogs stand, worked out from the board alone: a dance on the
    // cells of one colour, then a slide of 2 pixels a step (rows or columns
    // in turn moving opposite ways) onto the other colour.
    auto places = [](int parity, int offset) {
        std::vector<TPoint> at;
        for (int i = 0; i <= 3; ++i) {
            for (int j = 0; j < 2; ++j) {
                if ((i + j + parity) % 2 != 0 || (i == 3 && offset == 0)) continue;
                const int sign = i % 2 != 0 ? -1 : 1;
                if (parity == 0)
                    at.push_back({40 * i + sign * offset, 40 * j});
                else
                    at.push_back({40 * i, 40 * j - sign * offset});
            }
        }
        return at;
    };
    auto expectFrame = [&](const std::vector<TPoint>& at, const std::string& when) {
        TBitmap want(120, 80, pf32bit);
        want.Canvas().Brush.Color = clBlack;
        want.Canvas().FillRect(Rect(0, 0, 120, 80));
        for (TPoint p : at) want.Canvas().Draw(p.x, p.y, WorkBitmap1);
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 120; ++x)
                ASSERT_EQ(At(form, x, y), want.GetPixel(x, y)) << when << " at " << x << "," << y;
    };

    expectFrame(places(0, 0), "after loading");
    for (int parity : {0, 1}) {
        for (int t = 1; t <= 40; ++t) {
            Step(form);
            expectFrame(places(parity, 0), "dance tick " + std::to_string(t));
        }
        for (int s = 1; s <= 16; ++s) {
            Step(form);
            expectFrame(places(parity, 2 * s), "slide step " + std::to_string(s));
        }
        Step(form);
        expectFrame(places(1 - parity, 0), "at rest");
    }
}

TEST_F(FrogSceneTest, OnlyTheBackgroundAroundThePixelAtOneOneTurnsBlack) {
    // Frog with a hole of sky inside it, and a patch one shade off the sky
    // that touches the background.
    constexpr TColor NearSky = RGB(186, 224, 251);
    TBitmap picture(PictureSide, PictureSide, pf24bit);
    TCanvas& canvas = picture.Canvas();
    canvas.Brush.Color = Sky;
    canvas.FillRect(Rect(0, 0, 40, 40));
    canvas.Brush.Color = clRed;
    canvas.FillRect(Rect(10, 10, 30, 30));
    canvas.Brush.Color = Sky;
    canvas.FillRect(Rect(18, 18, 22, 22));
    canvas.Brush.Color = NearSky;
    canvas.FillRect(Rect(2, 30, 6, 36));
    SavePose(1, picture);

    // 121 x 81 at density 1: cells are exactly 40 x 40, so nothing is scaled.
    Build(TRunMode::Saver, 121, 81, 1, false);
    const TBitmap& pose = FrogPose(1);
    ASSERT_EQ(pose.Width(), 40);
    ASSERT_EQ(pose.Height(), 40);
    const struct {
        int x, y;
        TColor color;
    } pixels[] = {
        {0, 0, clBlack}, {1, 1, clBlack}, {39, 39, clBlack}, {35, 5, clBlack}, {12, 12, clRed},
        {29, 29, clRed}, {20, 20, Sky},   {4, 33, NearSky},  {6, 33, clBlack},
    };
    for (const auto& p : pixels) EXPECT_EQ(pose.GetPixel(p.x, p.y), p.color) << p.x << "," << p.y;
    // The hole is still sky on the screen too.
    EXPECT_EQ(At(*MainForm, 20, 20), Sky);
}

TEST_F(FrogSceneTest, DrumLoopPlaysOnlyWhenAskedAndNeverInPreview) {
    const struct {
        const char* label;
        TRunMode mode;
        bool sound;
        bool loops;
    } cases[] = {
        {"saver, sound on", TRunMode::Saver, true, true},
        {"saver, sound off", TRunMode::Saver, false, false},
        // The window silences the preview before the loader runs.
        {"preview, sound on", TRunMode::Preview, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TearDown();
        backend.Sounds.clear();
        TMainForm& form = Build(c.mode, 152, 112, 2, c.sound);
        EXPECT_EQ(SoundLooping, c.loops);
        if (!c.loops) {
            EXPECT_TRUE(backend.Sounds.empty());
            continue;
        }
        ASSERT_EQ(backend.Sounds.size(), 1u);
        EXPECT_EQ(backend.Sounds[0].path, (dir / "assets/TAIKO.wav"));
        EXPECT_EQ(backend.Sounds[0].flags, SND_ASYNC | SND_LOOP);
        EXPECT_EQ(SoundFilePath, dir / "assets/TAIKO.wav");

        // Ticks leave the loop alone; closing the window stops it.
        for (int t = 0; t < 60; ++t) Step(form);
        EXPECT_EQ(backend.Sounds.size(), 1u);
        form.Close();
        ASSERT_EQ(backend.Sounds.size(), 2u);
        EXPECT_FALSE(backend.Sounds[1].path.has_value());
    }
}

TEST_F(FrogSceneTest, MissingPoseIsReportedAndNothingIsDrawn) {
    std::filesystem::remove(dir / "assets/kero3_b.png");
    try {
        Build(TRunMode::Saver, 640, 480, 2, true);
        FAIL() << "the loader went on without its third pose";
    } catch (const HeadlessExit& e) {
        EXPECT_EQ(e.code, 1);
    }
    ASSERT_EQ(backend.Messages.size(), 1u);
    EXPECT_EQ(backend.Messages[0].text,
              "指定のファイルがありません : " + (dir / "assets/kero3_b.png"));
    EXPECT_TRUE(TicksStopped);
    EXPECT_TRUE(backend.Sounds.empty());
}

}  // namespace
}  // namespace qlx
