#include "scenes/Multiply.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/Random.h"
#include "platform/headless/HeadlessBackend.h"
#include "platform/raster/Canvas.h"
#include "saver/Main.h"
#include "saver/toolkit/Toolkit.h"
#include "scene_support.h"

namespace qlx {
namespace {

constexpr std::uint32_t Seed = 20240917;
constexpr TColor CatColor = clRed;
constexpr TColor PoopColor = clYellow;
// Paints the pixels that no copy may read: the first row, the split row and
// the outer columns. Read as mask it turns the blue frame black (AND), read
// as figure it turns it aqua (OR); either way it shows.
constexpr TColor Poison = clLime;

// A picture in the two-half layout with a block of figure. The blocks are
// placed so that both land on the same 4 x 4 pixels, (4, 4) to (7, 7), of
// the 11 x 10 place that the scene scales the halves onto.
struct Fixture {
    const char* file;
    int width, height, split;
    int maskTop, maskBottom;      // rows of the mask block, inclusive
    int figureTop, figureBottom;  // rows of the figure block, inclusive
    TColor color;
};

// The cat picture: an odd height, so the figure half (rows 11..20) is as
// high as the place and row 11 + y lands on row y. The mask half (rows
// 1..9) is a row short: place row 0 and 1 both take row 1, row y takes y.
constexpr Fixture CatFixture{"NEKO_W.png", 12, 21, 10, 4, 7, 15, 18, CatColor};
// The poop picture: split at 24 / 2 - 2 = 10, the figure half rows 11..23
// squeezed onto 10 place rows: place row y takes row 11 + y * 13 / 10, so
// rows 4..7 take rows 16, 17, 18 and 20; rows 14 and 21 (place rows 3 and
// 8) stay black.
constexpr Fixture PoopFixture{"UNKO.png", 12, 24, 10, 4, 7, 16, 20, PoopColor};
// Place columns 1..10 take file columns 1..10 (and column 0 takes column 1).
constexpr int BlockLeft = 4, BlockRight = 7;
constexpr int PlaceBlock = 4;  // first place row and column of the block
constexpr int BlockSize = 4;

TBitmap FixturePicture(const Fixture& f) {
    TBitmap picture(f.width, f.height, pf24bit);
    for (int y = 0; y < f.height; ++y) {
        for (int x = 0; x < f.width; ++x) {
            const bool unused = y == 0 || y == f.split || x == 0 || x == f.width - 1;
            const bool maskHalf = y < f.split;
            const bool inBlock = x >= BlockLeft && x <= BlockRight &&
                                 (maskHalf ? y >= f.maskTop && y <= f.maskBottom
                                           : y >= f.figureTop && y <= f.figureBottom);
            TColor c = Poison;
            if (!unused) {
                c = maskHalf ? (inBlock ? clBlack : clWhite) : (inBlock ? f.color : clBlack);
            }
            picture.SetPixel(x, y, c);
        }
    }
    return picture;
}

// What the multiply settings say, as stored words.
struct Choice {
    int variant;            // SSEL3
    const char* catForm;    // MNT: "ON" multiply, other single
    const char* poopForm;   // MUT
    const char* catSound;   // MNS: "OFF" plays
    const char* poopSound;  // MUS
};

class MultiplySceneTest : public test::SceneTest {
  protected:
    MultiplySceneTest() : SceneTest(MultiplyReset) {}

    void SetUp() override {
        SceneTest::SetUp();
        SeedOverride = Seed;
        test::SavePng(FixturePicture(CatFixture), dir / "assets/NEKO_W.png");
        test::SavePng(FixturePicture(PoopFixture), dir / "assets/UNKO.png");
    }

    TMainForm& Build(TRunMode mode, int width, int height, const Choice& c) {
        std::ostringstream ini;
        ini << "[MAIN_SEL]\r\nMSEL=3\r\n[SUB_SEL]\r\nSSEL3=" << c.variant << "\r\n"
            << "[MALT_NEKO_TYPE]\r\nMNT=" << c.catForm << "\r\n"
            << "[MALT_UNKO_TYPE]\r\nMUT=" << c.poopForm << "\r\n"
            << "[MALT_NEKO_SOUND]\r\nMNS=" << c.catSound << "\r\n"
            << "[MALT_UNKO_SOUND]\r\nMUS=" << c.poopSound << "\r\n";
        return BuildScene(mode, width, height, ini.str());
    }

    // Two seconds pass: nothing a moment before, then exactly one tick.
    void Step() {
        const int before = ticks;
        backend.AdvanceTime(1999);
        ASSERT_EQ(ticks, before);
        backend.AdvanceTime(1);
        ASSERT_EQ(ticks, before + 1);
    }
};

// The places of the loader's copy and of the next ticks' copies, drawn from
// the seeded generator in the scene's order: x then y, the ticks' shifted
// by half of Image2's 97 x 105.
std::vector<TPoint> Places(int width, int height, int count) {
    const int right = std::max(width - 1, 1), bottom = std::max(height - 1, 1);
    SeedRandom(Seed);
    std::vector<TPoint> places;
    for (int k = 0; k < count; ++k) {
        const int x = RandomInt(right), y = RandomInt(bottom);
        places.push_back(k == 0 ? TPoint{x, y} : TPoint{x - 48, y - 52});
    }
    return places;
}

// Every pixel of the window: the figure's colour on the blocks of the
// given copies, white on the last column and row, blue elsewhere.
void ExpectScreen(const TMainForm& form, const std::vector<TPoint>& copies, TColor figure) {
    const TBitmap& image = form.Image1->Picture();
    const int w = form.Width(), h = form.Height();
    ASSERT_EQ(image.Width(), w);
    ASSERT_EQ(image.Height(), h);
    int mismatches = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            TColor want = clBlue;
            if (x == w - 1 || y == h - 1) {
                want = clWhite;
            } else {
                for (const TPoint& p : copies) {
                    const int bx = x - p.x - PlaceBlock, by = y - p.y - PlaceBlock;
                    if (bx >= 0 && bx < BlockSize && by >= 0 && by < BlockSize) want = figure;
                }
            }
            if (image.GetPixel(x, y) != want && ++mismatches <= 5) {
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex
                              << image.GetPixel(x, y) << ", expected " << want;
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(MultiplySceneTest, StampCutsEachFigureIntoItsHoleAndChangesNothingAround) {
    const struct {
        const char* label;
        Choice choice;
        Fixture fixture;
        int width, height;
    } cases[] = {
        {"cat", {1, "ON", "ON", "ON", "ON"}, CatFixture, 120, 90},
        {"poop", {2, "ON", "ON", "ON", "ON"}, PoopFixture, 120, 90},
        // The frame is 9 x 9, so the block is clipped at its right and
        // bottom for most places.
        {"cat clipped", {1, "ON", "ON", "ON", "ON"}, CatFixture, 10, 10},
        {"poop clipped", {2, "ON", "ON", "ON", "ON"}, PoopFixture, 10, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TearDown();
        SetUp();
        const std::vector<TPoint> places = Places(c.width, c.height, 1);
        TMainForm& form = Build(TRunMode::Saver, c.width, c.height, c.choice);
        const MultiplySceneState s = MultiplyState();
        EXPECT_EQ(s.SplitRow, 10);
        EXPECT_EQ(s.PictureRight, 11);
        EXPECT_EQ(s.PictureX, places[0].x);
        EXPECT_EQ(s.PictureY, places[0].y);
        EXPECT_EQ(form.Timer1->Interval(), 2000u);
        EXPECT_EQ(WorkBitmap2.Width(), c.width - 1);
        EXPECT_EQ(WorkBitmap2.Height(), c.height - 1);
        EXPECT_EQ(WorkBitmap2.Canvas().CopyMode, cmSrcCopy);
        ExpectScreen(form, places, c.fixture.color);
    }
}

TEST_F(MultiplySceneTest, TicksFollowTheRunningVariantsOwnFormAndSound) {
    const struct {
        const char* label;
        TRunMode mode;
        Choice choice;
        bool single;
        const char* sound;  // null: silent
    } cases[] = {
        {"cat multiplies, poop settings say otherwise",
         TRunMode::Saver,
         {1, "ON", "OFF", "ON", "OFF"},
         false,
         nullptr},
        {"cat single with sound", TRunMode::Saver, {1, "OFF", "ON", "OFF", "ON"}, true, "CAT.wav"},
        {"poop multiplies with sound",
         TRunMode::Saver,
         {2, "OFF", "ON", "ON", "OFF"},
         false,
         "DON.wav"},
        {"poop single, cat settings say otherwise",
         TRunMode::Saver,
         {2, "ON", "OFF", "OFF", "ON"},
         true,
         nullptr},
        // The preview runs the scene as it is, without its sound.
        {"preview, cat single, sound on",
         TRunMode::Preview,
         {1, "OFF", "ON", "OFF", "OFF"},
         true,
         nullptr},
        {"preview, poop multiplies, sound on",
         TRunMode::Preview,
         {2, "ON", "ON", "OFF", "OFF"},
         false,
         nullptr},
    };
    constexpr int W = 160, H = 140, Ticks = 6;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TearDown();
        SetUp();
        backend.Sounds.clear();
        const std::vector<TPoint> places = Places(W, H, Ticks + 1);
        TMainForm& form = Build(c.mode, W, H, c.choice);
        const TColor figure = c.choice.variant == 2 ? PoopColor : CatColor;
        EXPECT_EQ(MultiplyState().Variant, c.choice.variant);
        // The loader plays nothing; its copy stays until the first tick.
        EXPECT_TRUE(backend.Sounds.empty());
        ExpectScreen(form, {places[0]}, figure);

        for (int t = 1; t <= Ticks; ++t) {
            SCOPED_TRACE("tick " + std::to_string(t));
            Step();
            EXPECT_EQ(MultiplyState().PictureX, places[t].x);
            EXPECT_EQ(MultiplyState().PictureY, places[t].y);
            const std::vector<TPoint> shown =
                c.single ? std::vector<TPoint>{places[t]}
                         : std::vector<TPoint>(places.begin(), places.begin() + t + 1);
            ExpectScreen(form, shown, figure);
            if (!c.sound) {
                EXPECT_TRUE(backend.Sounds.empty());
                continue;
            }
            ASSERT_EQ(backend.Sounds.size(), std::size_t(t));
            EXPECT_EQ(backend.Sounds.back().path, dir / ("assets/" + std::string(c.sound)));
            EXPECT_EQ(backend.Sounds.back().flags, SND_ASYNC);
        }
        EXPECT_EQ(form.Timer1->Interval(), 2000u);
        EXPECT_FALSE(SoundLooping);
    }
}

TEST_F(MultiplySceneTest, WindowsTooSmallToChooseAPlaceDoNotCrash) {
    // A frame of at most one pixel a side: the copy goes to the corner.
    const struct {
        int width, height;
    } sizes[] = {{1, 1}, {1, 40}, {40, 1}, {2, 2}, {2, 30}, {30, 2}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        TearDown();
        SetUp();
        backend.Sounds.clear();
        TMainForm& form =
            Build(TRunMode::Saver, size.width, size.height, {1, "OFF", "ON", "OFF", "ON"});
        for (int t = 0; t < 3; ++t) Step();
        EXPECT_EQ(WorkBitmap2.Width(), size.width - 1);
        EXPECT_EQ(WorkBitmap2.Height(), size.height - 1);
        ExpectScreen(form, {{MultiplyState().PictureX, MultiplyState().PictureY}}, CatColor);
        EXPECT_EQ(backend.Sounds.size(), 3u);
    }
}

TEST_F(MultiplySceneTest, MissingPictureIsReportedBeforeAnythingIsDrawn) {
    for (const Fixture& f : {CatFixture, PoopFixture}) {
        SCOPED_TRACE(f.file);
        TearDown();
        SetUp();
        backend.Messages.clear();
        std::filesystem::remove(dir / ("assets/" + std::string(f.file)));
        const int variant = f.color == PoopColor ? 2 : 1;
        try {
            Build(TRunMode::Saver, 640, 480, {variant, "ON", "ON", "OFF", "OFF"});
            FAIL() << "the loader went on without its picture";
        } catch (const HeadlessExit& e) {
            EXPECT_EQ(e.code, 1);
        }
        ASSERT_EQ(backend.Messages.size(), 1u);
        EXPECT_EQ(backend.Messages[0].text,
                  "指定のファイルがありません : " + (dir / ("assets/" + std::string(f.file))));
        EXPECT_EQ(backend.Messages[0].button, TMsgDlgBtn::mbNo);
        EXPECT_TRUE(TicksStopped);
        EXPECT_TRUE(WorkBitmap2.Empty());
        EXPECT_TRUE(backend.Sounds.empty());
    }
}

}  // namespace
}  // namespace qlx
