/*
 * Drives the old-computer scene through the headless backend and checks the pixels it leaves: a
 * black grid of cells framed on a white picture, with cell size and margins set by the window size
 * and the density setting. Each test builds the scene from settings text held in memory and a
 * fixed seed, fires the form's timer by hand and reads pixels back with At. Geometry describes one
 * expected grid. ExpectGrid checks its lines and the white margin around it, and CellColours
 * checks that every cell's inside is one colour and collects those colours. Tests that build more
 * than once call TearDown between builds.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/headless/HeadlessBackend.h"
#include "saver/Main.h"
#include "saver/toolkit/Toolkit.h"
#include "scene_support.h"
#include "scenes/OldComputer.h"

namespace qlx {
namespace {

// One grid in pixels: pitch is the distance between neighbouring lines, and left and top are the
// position of the first line; with pitch 31, left 9 and 20 columns the vertical lines lie at x =
// 9, 40, ..., 629.
struct Geometry {
    int pitchX, pitchY, left, top, columns, rows;
};

class OldComputerTest : public test::SceneTest {
  protected:
    OldComputerTest() : SceneTest(OldComputerReset) {}

    // The settings go in as INI text, and passing sound true stores OCS=OFF. The seed is put into
    // SeedOverride before BuildScene, and the silent-mode test relies on this when it compares two
    // builds.
    TMainForm& Build(TSize size, int density, bool sound, TRunMode mode = TRunMode::Saver,
                     std::uint32_t seed = 4242) {
        std::ostringstream ini;
        ini << "[OLD_COMP_MODE]\r\nOCM=" << density << "\r\n"
            << "[OLD_COMP_SOUND]\r\nOCS=" << (sound ? "OFF" : "ON") << "\r\n";
        SeedOverride = seed;
        return BuildScene(mode, size.cx, size.cy, ini.str());
    }

    // Every cell's inside is one colour; returns them column by column.
    std::vector<TColor> CellColours(const Geometry& g) {
        std::vector<TColor> colours;
        for (int c = 0; c < g.columns; ++c) {
            for (int r = 0; r < g.rows; ++r) {
                // The inside starts one pixel past each line and is pitch - 1 pixels wide and
                // high; for column 2 at pitch 31 and left 9 it spans x = 72..101, and the next
                // line is at 102.
                const int x0 = g.left + c * g.pitchX + 1;
                const int y0 = g.top + r * g.pitchY + 1;
                const TColor first = At(x0, y0);
                for (int y = y0; y < y0 + g.pitchY - 1; ++y) {
                    for (int x = x0; x < x0 + g.pitchX - 1; ++x) {
                        // EXPECT rather than ASSERT, so one uneven cell is reported and the
                        // colours of the remaining cells are still collected.
                        EXPECT_EQ(At(x, y), first) << "cell " << c << "," << r;
                    }
                }
                colours.push_back(first);
            }
        }
        return colours;
    }

    // Checks columns + 1 vertical lines and rows + 1 horizontal lines, each drawn across the full
    // frame including both ends; with left 9, pitch 31 and 20 columns the right line is at 9 + 620
    // = 629.
    void ExpectGrid(const Geometry& g) {
        const int right = g.left + g.pitchX * g.columns;
        const int bottom = g.top + g.pitchY * g.rows;
        for (int c = 0; c <= g.columns; ++c) {
            for (int y = g.top; y <= bottom; ++y) {
                // ASSERT returns at the first gap, so a missing line gives one failure instead of
                // one per pixel.
                ASSERT_EQ(At(g.left + c * g.pitchX, y), clBlack) << "column line " << c;
            }
        }
        for (int r = 0; r <= g.rows; ++r) {
            for (int x = g.left; x <= right; ++x) {
                ASSERT_EQ(At(x, g.top + r * g.pitchY), clBlack) << "row line " << r;
            }
        }
        // The margin around the frame keeps the white of the new picture.
        if (g.left > 0) {
            EXPECT_EQ(At(g.left - 1, g.top), clWhite);
        }
        if (g.top > 0) {
            EXPECT_EQ(At(g.left, g.top - 1), clWhite);
        }
        // The right and bottom margins are checked without a guard, so every case needs at least
        // one pixel past the frame; at 1024 x 768, density 1, the frame ends at x 1022 and x 1023
        // is the margin.
        EXPECT_EQ(At(right + 1, bottom), clWhite);
        EXPECT_EQ(At(right, bottom + 1), clWhite);
    }
};

// Densities 1, 2 and 3 give 7 x 10, 15 x 20 and 20 x 30 cells at every window size; only the pitch
// and the origin change.
TEST_F(OldComputerTest, GridGeometryMatchesTheWindowAndDensity) {
    const struct {
        TSize size;
        int density;
        TRunMode mode;
        Geometry expected;
    } cases[] = {
        {{640, 480}, 1, TRunMode::Saver, {91, 47, 1, 4, 7, 10}},
        {{640, 480}, 2, TRunMode::Saver, {42, 23, 4, 9, 15, 20}},
        {{640, 480}, 3, TRunMode::Saver, {31, 15, 9, 14, 20, 30}},
        {{1024, 768}, 1, TRunMode::Saver, {146, 76, 0, 3, 7, 10}},
        {{1024, 768}, 2, TRunMode::Saver, {68, 38, 1, 3, 15, 20}},
        {{1024, 768}, 3, TRunMode::Saver, {51, 25, 1, 8, 20, 30}},
        {{152, 112}, 3, TRunMode::Preview, {7, 3, 5, 10, 20, 30}},
        // The settings read any other text as the densest grid.
        {{640, 480}, 9, TRunMode::Saver, {31, 15, 9, 14, 20, 30}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.cx << "x" << c.size.cy << " density "
                                        << c.density);
        TMainForm& form = Build(c.size, c.density, true, c.mode);
        // The timer runs at 100 ms in every case.
        EXPECT_EQ(form.Timer1->Interval(), 100u);
        EXPECT_EQ(form.Image1->Picture().Width(), c.size.cx);
        EXPECT_EQ(form.Image1->Picture().Height(), c.size.cy);
        EXPECT_EQ(GridColumns, c.expected.columns);
        EXPECT_EQ(GridRows, c.expected.rows);
        // CellX[0] and CellY[0] hold the first cell's inside, one pixel past the first lines: 9 +
        // 1 = 10 and 14 + 1 = 15 for 640 x 480 at density 3.
        EXPECT_EQ(CellX[0], c.expected.left + 1);
        EXPECT_EQ(CellY[0], c.expected.top + 1);
        ExpectGrid(c.expected);
        // A freshly built scene has only white cells; the first colours come with the first tick.
        for (TColor colour : CellColours(c.expected)) EXPECT_EQ(colour, clWhite);

        backend.FireTimer(*form.Timer1);
        ExpectGrid(c.expected);  // the tick never paints over a line
        // TearDown between cases, so the next Build starts from the scene's reset state.
        TearDown();
    }
}

TEST_F(OldComputerTest, AtDensityOneOn1024TheLastColumnStaysWhite) {
    TMainForm& form = Build({1024, 768}, 1, false);
    backend.FireTimer(*form.Timer1);
    // At density 1 the pitch of 146 times 7 columns ends the frame at x 1022 from left 0, so x
    // 1023 stays margin on every row, even after a tick.
    EXPECT_EQ(At(1022, 100), clBlack);
    for (int y = 0; y < 768; ++y) ASSERT_EQ(At(1023, y), clWhite) << y;
}

// Over twelve ticks at density 3, each cell is compared, index by index in column order, with its
// own colour from the tick before.
TEST_F(OldComputerTest, EveryTickGivesEveryCellANewColourThatIsNeverBlack) {
    const Geometry g{31, 15, 9, 14, 20, 30};
    TMainForm& form = Build({640, 480}, 3, false);
    std::vector<TColor> before = CellColours(g);
    for (int tick = 0; tick < 12; ++tick) {
        backend.FireTimer(*form.Timer1);
        const std::vector<TColor> after = CellColours(g);
        for (std::size_t i = 0; i < after.size(); ++i) {
            EXPECT_NE(after[i], before[i]) << "tick " << tick << " cell " << i;
            EXPECT_NE(after[i], clBlack);
        }
        before = after;
    }
}

TEST_F(OldComputerTest, BeepsNeverRepeatNeverStartWithTheFirstAndPlayOnlyWithSound) {
    TMainForm& form = Build({640, 480}, 2, true);
    for (int tick = 0; tick < 200; ++tick) backend.FireTimer(*form.Timer1);
    // With sound on, each tick plays exactly one sound.
    ASSERT_EQ(backend.Sounds.size(), 200u);
    const std::string folder = dir / "assets/";
    EXPECT_NE(*backend.Sounds[0].path, folder + "PO_1.wav");
    std::map<std::string, int> counts;
    for (std::size_t i = 0; i < backend.Sounds.size(); ++i) {
        ASSERT_TRUE(backend.Sounds[i].path);
        EXPECT_EQ(backend.Sounds[i].flags, SND_ASYNC);  // once, never synchronously
        if (i > 0) {
            EXPECT_NE(*backend.Sounds[i].path, *backend.Sounds[i - 1].path) << i;
        }
        ++counts[*backend.Sounds[i].path];
    }
    EXPECT_EQ(counts.size(), 5u);
    // rfind with position 0 can only match at the start, so this checks that every name begins
    // with the folder and "PO_".
    for (const auto& [path, n] : counts) EXPECT_EQ(path.rfind(folder + "PO_", 0), 0u) << path;
}

TEST_F(OldComputerTest, SilentModeDrawsTheSameColoursAsSoundMode) {
    const Geometry g{42, 23, 4, 9, 15, 20};
    // Both runs use the default seed 4242, so equal colours show that the sound setting does not
    // change the colour draws. Sounds are counted and cleared before TearDown, so the second run
    // counts only its own.
    auto run = [&](bool sound) {
        TMainForm& form = Build({640, 480}, 2, sound);
        for (int tick = 0; tick < 5; ++tick) backend.FireTimer(*form.Timer1);
        std::vector<TColor> colours = CellColours(g);
        const std::size_t sounds = backend.Sounds.size();
        backend.Sounds.clear();
        TearDown();
        return std::make_pair(colours, sounds);
    };
    const auto [loud, loudSounds] = run(true);
    const auto [quiet, quietSounds] = run(false);
    EXPECT_EQ(loud, quiet);
    EXPECT_EQ(loudSounds, 5u);
    EXPECT_EQ(quietSounds, 0u);
}

TEST_F(OldComputerTest, PreviewIsSilentWhateverTheSettingSays) {
    // The stored setting asks for sound, yet preview mode plays nothing.
    TMainForm& form = Build({152, 112}, 3, true, TRunMode::Preview);
    for (int tick = 0; tick < 3; ++tick) backend.FireTimer(*form.Timer1);
    EXPECT_TRUE(backend.Sounds.empty());
}

TEST_F(OldComputerTest, APitchOfOnePixelLeavesCellsWithoutAnInsideAndNothingFails) {
    // 20 columns need 20 pixels: a 30-pixel window gives a pitch of 1.
    TMainForm& form = Build({30, 40}, 3, false);
    // The picture before the first tick is the reference: with a pitch of 1 a cell's inside is 0
    // pixels wide, so the ticks must leave every pixel as it was.
    const TBitmap before = form.Image1->Picture();
    for (int tick = 0; tick < 3; ++tick) backend.FireTimer(*form.Timer1);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 30; ++x) {
            ASSERT_EQ(At(x, y), before.GetPixel(x, y)) << x << "," << y;
        }
    }
}

}  // namespace
}  // namespace qlx
