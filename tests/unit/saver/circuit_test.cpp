#include "scenes/Circuit.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/Random.h"
#include "platform/headless/HeadlessBackend.h"
#include "platform/raster/Canvas.h"
#include "saver/Main.h"
#include "saver/toolkit/Toolkit.h"
#include "scene_support.h"
#include "tests/unit/raster/Picture.h"

namespace qlx {
namespace {

using Rows = std::vector<std::string>;

// ------------------------------------------------------------ choice rules

// Hands out scripted numbers and notes every range asked for, so a case
// shows which rule drew, how often and from what range.
struct ScriptedDraws {
    std::vector<std::pair<int, int>> script;  // (range, value), in order
    std::size_t next = 0;
    std::vector<int> ranges = {};

    int operator()(int n) {
        ranges.push_back(n);
        // A rule that draws more often than the case expects must stop
        // here instead of looping for ever.
        if (next >= script.size()) throw std::runtime_error("drew too often");
        return script[next++].second;
    }
};

TEST(CircuitChoice, TheFirstRuleThatHoldsDecidesAndOnlyFourRulesDraw) {
    struct Case {
        const char* label;
        char above, left, belowLeft;
        std::vector<std::pair<int, int>> draws;
        int element;
    } cases[] = {
        {"1: top-left, any element", 'Z', 'Z', 'Z', {{18, 13}}, 13},
        {"1: top-left, last of the range", 'Z', 'Z', 'Z', {{18, 17}}, 17},
        {"2: wire bend down", 'A', 'A', 'A', {{2, 1}}, 11},
        {"2: buffer after misses", 'z', 'K', 'E', {{2, 0}, {18, 3}, {18, 17}, {18, 6}}, 6},
        {"2: inverter, first column", 'J', 'Z', 'Z', {{2, 0}, {18, 7}}, 7},
        {"2: first row takes Z as no wire down", 'Z', 'D', 'Z', {{2, 1}}, 11},
        {"3: wire from above, nothing left", 'F', 'E', 'A', {}, 12},
        {"3: first row takes Z as a wire down", 'Z', 'F', 'Z', {}, 12},
        {"4", 'F', 'C', 'E', {}, 14},
        {"5", 'F', 'z', 'E', {}, 15},
        {"5: first column", 'F', 'Z', 'G', {}, 15},
        {"6", 'F', 'H', 'A', {}, 8},
        {"6: first row", 'Z', 'I', 'E', {}, 8},
        {"7", 'B', 'G', 'K', {}, 9},
        {"7: last row", 'I', 'G', 'Z', {}, 9},
        {"8: an empty cell above is no element for 7", 'z', 'G', 'A', {{18, 10}, {18, 4}}, 4},
        {"8: below-left without a wire out", 'A', 'I', 'E', {{18, 17}, {18, 6}, {18, 0}}, 0},
        {"9", 'D', 'A', 'E', {}, 10},
        {"9: first column", 'K', 'Z', 'Z', {}, 10},
        {"10", 'A', 'E', 'A', {}, 16},
        {"10: last row", 'C', 'F', 'Z', {}, 16},
        {"11: an empty cell above is no element for 10", 'z', 'E', 'A', {{2, 0}}, 18},
        {"11: wire down, nothing left", 'G', 'F', 'E', {{2, 1}}, 17},
        {"11: wire down beside a pair", 'K', 'H', 'D', {{2, 0}}, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScriptedDraws draws{c.draws};
        const int element = CircuitChoose(c.above, c.left, c.belowLeft, std::ref(draws));
        EXPECT_EQ(element, c.element);
        std::vector<int> wanted;
        for (const auto& [range, value] : c.draws) wanted.push_back(range);
        EXPECT_EQ(draws.ranges, wanted);
    }
}

TEST(CircuitChoice, LettersOfTheElements) {
    std::string letters;
    for (int code = 0; code < 19; ++code) letters += CircuitLetter(code);
    EXPECT_EQ(letters, "AAAAAABBCDEFGHIJKzA");
}

// ------------------------------------------------------------ drawings

constexpr TColor Back = clNavy;
constexpr TColor Ink = clYellow;

// One element on a cell that held something else before.
TBitmap Cell(int code, int w, int h) {
    TBitmap b(w, h);
    b.Canvas().Brush.Color = clRed;
    b.Canvas().FillRect(Rect(0, 0, w, h));
    b.Canvas().Brush.Color = Back;
    b.Canvas().Pen.Color = Ink;
    CircuitDrawElement(b.Canvas(), code, w, h);
    return b;
}

// A cell wider than high, so that a width used for a height shows. Its
// parts: W6 2, W4 4, W3 5, W2 8; H6 2, H4 3, H3 4, H2 6, H34 9. Lines leave
// out their last pixel, so the corner where two paths end stays dark.
TEST(CircuitDrawing, ElementsOnASixteenByTwelveCell) {
    const struct {
        int code;
        Rows picture;
    } cases[] = {
        {0,  // OR: the back bends into the body; the front is half an ellipse
         {"................", "................", "..########......", "####......##....",
          "...#........#...", "...#.........#..", "...#.........###", "...#........#...",
          "...#......##....", "####...###......", "...#####........", "................"}},
        {3,  // NAND: a straight back and a ring (one pixel wide here) at the output
         {"................", "................", "..########......", "###.......##....",
          "..#.........#...", "..#..........##.", "..#..........###", "..#.........#...",
          "..#.......##....", "###....###......", "...#####........", "................"}},
        {6,  // buffer
         {"................", "................", "................", ".....##.........",
          ".....#.##.......", ".....#...##.....", "######....######", ".....#..##......",
          ".....###........", ".....#..........", "................", "................"}},
        {9,  // box with the ring below, the output stepping out of its corner
         {"................", "................", "....#########...", "#####.......###.",
          "....#.......#.#.", "....#.......#.#.", "....#.......#.##", "....#.......#...",
          "....##......#...", "#######.....#...", "....#########...", ".......##......."}},
        {13,  // double wire: left to upper right, bottom to lower right
         {"................", "................", "................", "....############",
          "....#...........", "....#...........", "#####...........", "................",
          "................", "........########", "........#.......", "........#......."}},
        {14,  // double wire: left to lower right, top to upper right
         {"........#.......", "........#.......", "........#.......", "........########",
          "................", "................", "#####...........", "....#...........",
          "....#...........", "....############", "................", "................"}},
        {10,  // the bend upwards stops one pixel short of the top edge
         {"................", "........#.......", "........#.......", "........#.......",
          "........#.......", "........#.......", "#########.......", "................",
          "................", "................", "................", "................"}},
        {18,  // terminal
         {"................", "................", "................", "................",
          "....######......", "....#.....##....", "....#......#####", "....#....##.....",
          "....#####.......", "................", "................", "................"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const TBitmap b = Cell(c.code, 16, 12);
        EXPECT_EQ(test::Picture(b, Ink), c.picture);
        // The whole cell is repainted: nothing of the old red is left.
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 16; ++x) ASSERT_NE(b.GetPixel(x, y), clRed) << x << "," << y;
    }
}

TEST(CircuitDrawing, SameLetterSameDrawingOnlyWhereTheCodesMeanTheSameElement) {
    const auto picture = [](int code) { return test::Picture(Cell(code, 51, 51), Ink); };
    EXPECT_EQ(picture(4), picture(3));
    EXPECT_EQ(picture(5), picture(3));
    // Each of the other codes is a drawing of its own.
    std::set<Rows> distinct;
    for (int code = 0; code < 19; ++code) {
        if (code != 4 && code != 5) distinct.insert(picture(code));
    }
    EXPECT_EQ(distinct.size(), 17u);
    EXPECT_EQ(picture(17), Rows(51, std::string(51, '.')));
}

// The coordinates worked out for a 51 x 51 cell (a 1024 x 768 window):
// W6 8, W4 12, W3 17, W2 25, H34 37.
TEST(CircuitDrawing, WorkedValuesOfAFiftyOnePixelCell) {
    struct Case {
        const char* label;
        int code;
        std::vector<TPoint> lit, dark;
    } cases[] = {
        {"AND: front from (21, 43) round to (21, 8), straight back, output at the arc",
         2,
         {{21, 8},
          {8, 8},
          {8, 25},
          {21, 43},
          {42, 25},
          {0, 12},
          {7, 12},
          {0, 37},
          {43, 25},
          {50, 25}},
         {{20, 42}, {43, 8}, {30, 25}}},
        {"NAND: ring (43, 21)-(47, 29), then the output",
         3,
         {{43, 25}, {46, 25}, {44, 21}, {45, 21}, {44, 28}, {45, 28}, {47, 25}, {50, 25}},
         {{44, 25}, {45, 25}, {44, 20}, {44, 29}, {47, 24}, {47, 26}}},
        {"NOR: bent back through (12, 12), (14, 25), (12, 37)",
         1,
         {{8, 8}, {12, 12}, {14, 25}, {12, 37}, {0, 12}, {11, 12}, {11, 37}, {46, 25}},
         {{8, 25}, {12, 25}, {44, 25}}},
        {"inverter: triangle (17, 38) (34, 25) (17, 12), ring (34, 23)-(39, 27)",
         7,
         {{17, 38},
          {17, 12},
          {17, 25},
          {0, 25},
          {35, 23},
          {37, 23},
          {35, 26},
          {37, 26},
          {38, 24},
          {39, 25},
          {50, 25}},
         {{36, 24}, {36, 25}, {36, 22}, {36, 27}, {39, 24}}},
        {"box with ring on top: (12, 8)-(39, 43), ring (21, 0)-(29, 8), clock mark",
         8,
         {{12, 8},
          {39, 8},
          {39, 43},
          {12, 43},
          {18, 37},
          {15, 40},
          {39, 12},
          {39, 25},
          {50, 25},
          {24, 0},
          {21, 4},
          {28, 4},
          {24, 7},
          {0, 12},
          {0, 37}},
         {{25, 4}, {24, 44}, {40, 12}, {20, 4}, {29, 4}, {42, 12}}},
        {"box with ring below: ring (21, 43)-(29, 51), output stepped out at x 45",
         9,
         {{24, 50}, {21, 47}, {28, 47}, {39, 12}, {45, 12}, {45, 25}, {50, 25}},
         {{25, 47}, {42, 25}, {24, 0}}},
        {"terminal: (12, 34) (26, 34) (39, 25) (26, 17) (12, 17)",
         18,
         {{12, 34}, {26, 34}, {39, 25}, {26, 17}, {12, 17}, {40, 25}, {50, 25}},
         {{0, 25}, {11, 25}, {27, 34}, {27, 17}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const TBitmap b = Cell(c.code, 51, 51);
        for (TPoint p : c.lit) EXPECT_EQ(b.GetPixel(p.x, p.y), Ink) << p.x << "," << p.y;
        for (TPoint p : c.dark) EXPECT_EQ(b.GetPixel(p.x, p.y), Back) << p.x << "," << p.y;
    }
}

TEST(CircuitDrawing, RingsAreClosedAndMirrorSymmetric) {
    // Cut the ring out of its element: flooding the inside of a closed ring
    // from its centre must stay inside its bounding rectangle.
    const struct {
        const char* label;
        int code, w, h;
        TRect ring;
    } cases[] = {
        {"NAND at 51", 3, 51, 51, {43, 21, 47, 29}},
        {"inverter at 51", 7, 51, 51, {34, 23, 39, 27}},
        {"box ring at 51", 8, 51, 51, {21, 0, 29, 8}},
        {"NOR at 1920x1080", 1, 95, 71, {80, 28, 87, 42}},
        {"box ring below at 3840x2160", 9, 191, 143, {84, 120, 106, 143}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TBitmap b = Cell(c.code, c.w, c.h);
        const TRect r = c.ring;
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x) {
                EXPECT_EQ(b.GetPixel(x, y) == Ink, b.GetPixel(r.Left + r.Right - 1 - x, y) == Ink)
                    << x << "," << y;
            }
        const int cx = (r.Left + r.Right) / 2, cy = (r.Top + r.Bottom) / 2;
        ASSERT_EQ(b.GetPixel(cx, cy), Back);
        b.Canvas().Brush.Color = clRed;
        b.Canvas().FloodFill(cx, cy, Back, fsSurface);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const bool inside = x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
                if (!inside) {
                    ASSERT_NE(b.GetPixel(x, y), clRed) << x << "," << y;
                }
            }
    }
}

// ------------------------------------------------------------ the scene

class CircuitSceneTest : public test::SceneTest {
  protected:
    CircuitSceneTest() : SceneTest(CircuitReset) {}

    // The saver window on the circuit scene; colours are the stored names
    // (empty: the key is left out).
    TMainForm& Build(TRunMode mode, int width, int height, const std::string& color = "",
                     const std::string& back = "") {
        std::string ini = "[MAIN_SEL]\r\nMSEL=1\r\n[SUB_SEL]\r\nSSEL1=2\r\n";
        if (!color.empty()) ini += "[SCHEMATIC_COLOR]\r\nSC=" + color + "\r\n";
        if (!back.empty()) ini += "[SCHEMATIC_BACK]\r\nSB=" + back + "\r\n";
        SeedOverride = 99;
        return BuildScene(mode, width, height, ini);
    }

    void Rebuild(TRunMode mode, int width, int height, const std::string& color = "",
                 const std::string& back = "") {
        TearDown();
        SetUp();
        Build(mode, width, height, color, back);
    }

    const TBitmap& Screen() { return MainForm->Image1->Picture(); }
};

struct Geometry {
    int cellW, cellH, left, top;
};

// True for the pixels of the frame the loader draws round the grid.
bool OnFrame(const Geometry& g, int x, int y) {
    const int right = g.left + 20 * g.cellW, bottom = g.top + 15 * g.cellH;
    const bool across = x >= g.left && x <= right && (y == g.top || y == bottom);
    const bool down = y >= g.top && y <= bottom && (x == g.left || x == right);
    return (across || down) && (right > g.left || bottom > g.top);
}

TEST_F(CircuitSceneTest, GridOfTwentyByFifteenCellsCentredInEveryWindow) {
    const struct {
        const char* label;
        TRunMode mode;
        int width, height;
        Geometry g;
    } cases[] = {
        {"640x480", TRunMode::Saver, 640, 480, {31, 31, 9, 7}},
        {"800x600", TRunMode::Saver, 800, 600, {39, 39, 9, 7}},
        {"1024x768", TRunMode::Saver, 1024, 768, {51, 51, 1, 1}},
        {"1280x1024", TRunMode::Saver, 1280, 1024, {63, 68, 9, 1}},
        {"preview 152x112", TRunMode::Preview, 152, 112, {7, 7, 5, 3}},
        // Cells of no width or no height: only the background and the frame.
        {"20 wide", TRunMode::Saver, 20, 100, {0, 6, 9, 4}},
        {"15 high", TRunMode::Saver, 100, 15, {4, 0, 9, 7}},
        {"one pixel", TRunMode::Saver, 1, 1, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Rebuild(c.mode, c.width, c.height, "Yellow", "Blue");
        const Geometry& g = c.g;
        EXPECT_EQ(GridColumns, 20);
        EXPECT_EQ(GridRows, 15);
        EXPECT_EQ(ScreenRight, c.width - 1);
        EXPECT_EQ(ScreenBottom, c.height - 1);
        for (int k = 0; k < 20; ++k) EXPECT_EQ(CellX[k], g.left + k * g.cellW) << k;
        for (int k = 0; k < 15; ++k) EXPECT_EQ(CellY[k], g.top + k * g.cellH) << k;
        EXPECT_EQ(WorkBitmap3.Width(), g.cellW);
        EXPECT_EQ(WorkBitmap3.Height(), g.cellH);
        EXPECT_EQ(MainForm->Timer1->Interval(), 1000u);
        ASSERT_EQ(Screen().Width(), c.width);
        ASSERT_EQ(Screen().Height(), c.height);

        // After the loader: the background everywhere but on the black frame.
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(At(x, y), OnFrame(g, x, y) ? clBlack : clBlue) << x << "," << y;

        // The first schematic comes a second later and stays in the cells.
        const TBitmap loaded = Screen();
        backend.AdvanceTime(999);
        ASSERT_EQ(ticks, 0);
        backend.AdvanceTime(1);
        ASSERT_EQ(ticks, 1);
        const bool cells = g.cellW > 0 && g.cellH > 0;
        const int right = g.left + 20 * g.cellW, bottom = g.top + 15 * g.cellH;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                const bool inCells = cells && x >= g.left && x < right && y >= g.top && y < bottom;
                if (!inCells) {
                    ASSERT_EQ(At(x, y), loaded.GetPixel(x, y)) << x << "," << y;
                }
            }
        if (cells) {
            // The cells cover the frame's left and top lines; no element
            // reaches a cell's top-left pixel.
            for (int k = 0; k < 20; ++k) EXPECT_EQ(At(CellX[k], g.top), clBlue) << k;
            for (int k = 0; k < 15; ++k) EXPECT_EQ(At(g.left, CellY[k]), clBlue) << k;
            EXPECT_EQ(At(right, bottom), clBlack);
        }
    }
}

// Chooses a whole schematic the way the tick must: column by column, each
// column top to bottom, from the letters above, left and below-left.
std::array<std::array<int, 16>, 21> ReplaySchematic() {
    std::array<std::array<char, CircuitGridRows>, CircuitGridColumns> letters;
    for (auto& column : letters) column.fill('Z');
    std::array<std::array<int, 16>, 21> codes{};
    const CircuitDraw draw = [](int n) { return RandomInt(n); };
    for (int i = 1; i <= 20; ++i)
        for (int j = 1; j <= 15; ++j) {
            codes[i][j] =
                CircuitChoose(letters[i][j - 1], letters[i - 1][j], letters[i - 1][j + 1], draw);
            letters[i][j] = CircuitLetter(codes[i][j]);
        }
    return codes;
}

TEST_F(CircuitSceneTest, EachTickDrawsTheSchematicThatItsRandomNumbersChoose) {
    TMainForm& form = Build(TRunMode::Saver, 1024, 768, "Aqua", "Red");
    std::set<int> seen;
    for (std::uint32_t seed : {1u, 2026u, 31337u}) {
        SCOPED_TRACE(seed);
        SeedRandom(seed);
        const auto codes = ReplaySchematic();
        const int nextAfterReplay = Rand();

        SeedRandom(seed);
        form.Timer1Timer(form);
        // The tick drew exactly as many numbers as the rules ask for.
        EXPECT_EQ(Rand(), nextAfterReplay);

        for (int i = 0; i < CircuitGridColumns; ++i)
            for (int j = 0; j < CircuitGridRows; ++j) {
                const bool border = i == 0 || j == 0 || i == 21 || j == 16;
                EXPECT_EQ(CircuitGridAt(i, j), border ? 'Z' : CircuitLetter(codes[i][j]))
                    << i << "," << j;
            }
        // Every cell on the screen is its element, in the settings' colours,
        // whatever the previous schematic held there.
        for (int i = 1; i <= 20; ++i)
            for (int j = 1; j <= 15; ++j) {
                seen.insert(codes[i][j]);
                TBitmap cell(51, 51);
                cell.Canvas().Brush.Color = clRed;
                cell.Canvas().Pen.Color = clAqua;
                CircuitDrawElement(cell.Canvas(), codes[i][j], 51, 51);
                const int x0 = 1 + (i - 1) * 51, y0 = 1 + (j - 1) * 51;
                for (int y = 0; y < 51; ++y)
                    for (int x = 0; x < 51; ++x)
                        ASSERT_EQ(At(x0 + x, y0 + y), cell.GetPixel(x, y))
                            << "cell " << i << "," << j << " code " << codes[i][j];
            }
    }
    // A few schematics already hold most kinds of element.
    EXPECT_GE(seen.size(), 12u);
}

TEST_F(CircuitSceneTest, ColoursFromTheSettingsWithTheirFallbacks) {
    const struct {
        const char* label;
        std::string color, back;
        TColor line, background;
    } cases[] = {
        {"defaults", "", "", clLime, clBlack},
        {"green is lime", "Green", "White", clLime, clWhite},
        {"pink and aqua", "Pink", "Aqua", clFuchsia, clAqua},
        {"unknown names take the stored defaults", "green", "Grey", clLime, clBlack},
        {"lines as dark as the background", "Black", "Black", clBlack, clBlack},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Rebuild(TRunMode::Saver, 640, 480, c.color, c.back);
        backend.AdvanceTime(1000);
        std::set<TColor> colours;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) colours.insert(At(x, y));
        EXPECT_EQ(colours, (std::set<TColor>{clBlack, c.line, c.background}));
        EXPECT_EQ(At(0, 0), c.background);
        EXPECT_EQ(At(9 + 20 * 31, 7), clBlack);  // the frame keeps the canvas's own pen
    }

    // Colour indexes outside 1..8 can only come from memory; the scene
    // falls back to lime lines on black.
    Rebuild(TRunMode::Saver, 640, 480, "Red", "White");
    for (const auto& [color, back] : {std::pair{0, 9}, std::pair{9, 0}}) {
        SCOPED_TRACE(color);
        Settings.CircuitColor = color;
        Settings.CircuitBack = back;
        MainForm->Image1->Picture() = TBitmap();
        CircuitLoader();
        CircuitTick();
        std::set<TColor> colours;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) colours.insert(At(x, y));
        EXPECT_EQ(colours, (std::set<TColor>{clBlack, clLime}));
    }
}

}  // namespace
}  // namespace qlx
