/*
 * Checks TCanvas drawing on TBitmap: lines, rectangle fills, flood fills, arcs, outlined and
 * filled shapes, and rectangle copies with copy modes, stretching, clipping and a colour key. It
 * also covers Draw and the dirty rectangle each change leaves behind. Most tests draw on a new
 * white bitmap and compare test::Picture for one colour against rows where '#' marks that colour.
 * Flood fills are also held against ReferenceFill, a plain breadth-first fill, on random mazes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <random>

#include "platform/raster/Bitmap.h"
#include "platform/raster/Canvas.h"
#include "tests/unit/raster/Picture.h"

namespace qlx {
namespace {

using test::Picture;
using Rows = std::vector<std::string>;

// Maps '#' to black and every other character to white, for test::Paint.
TColor BlackWhite(char c) {
    return c == '#' ? clBlack : clWhite;
}

struct LineCase {
    const char* name;
    TPoint from, to;
    int penWidth;
    // Rows of the 6 by 4 bitmap after the line, with '#' for black.
    Rows expected;
};

// Each line runs from MoveTo's point to LineTo's and leaves out the end pixel: right from 1 to 5
// sets x 1 to 4, and left from 5 to 1 sets x 5 to 2. Lines are clipped to the bitmap, and PenPos
// ends at the given end point even when nothing was drawn.
TEST(CanvasLine, LeavesOutTheLastPixelAndClips) {
    const LineCase cases[] = {
        {"right", {1, 1}, {5, 1}, 1, {"......", ".####.", "......", "......"}},
        {"left", {5, 1}, {1, 1}, 1, {"......", "..####", "......", "......"}},
        {"down", {2, 0}, {2, 3}, 1, {"..#...", "..#...", "..#...", "......"}},
        {"diagonal", {0, 0}, {3, 3}, 1, {"#.....", ".#....", "..#...", "......"}},
        {"shallow", {0, 0}, {4, 2}, 1, {"#.....", ".##...", "...#..", "......"}},
        {"from negative", {-3, -3}, {3, 3}, 1, {"#.....", ".#....", "..#...", "......"}},
        {"through the picture",
         {-1000000000, 2},
         {1000000000, 2},
         1,
         {"......", "......", "######", "......"}},
        {"outside", {-5, -1}, {10, -1}, 1, {"......", "......", "......", "......"}},
        {"single point", {2, 2}, {2, 2}, 1, {"......", "......", "......", "......"}},
        {"wide pen", {2, 2}, {4, 2}, 3, {"......", ".####.", ".####.", ".####."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap b(6, 4);
        TCanvas& canvas = b.Canvas();
        canvas.Pen.Width = c.penWidth;
        canvas.MoveTo(c.from.x, c.from.y);
        canvas.LineTo(c.to.x, c.to.y);
        EXPECT_EQ(Picture(b, clBlack), c.expected);
        EXPECT_EQ(canvas.PenPos, c.to);
    }
}

TEST(CanvasLine, ChainedLinesCloseAFrame) {
    // Each line leaves out its last pixel, which the next line starts with.
    TBitmap b(6, 5);
    TCanvas& c = b.Canvas();
    c.MoveTo(0, 0);
    c.LineTo(4, 0);
    c.LineTo(4, 3);
    c.LineTo(0, 3);
    // The last line ends back at (0, 0), which the first line drew, so the frame closes with no
    // gap.
    c.LineTo(0, 0);
    EXPECT_EQ(Picture(b, clBlack), (Rows{"#####.", "#...#.", "#...#.", "#####.", "......"}));
}

// FillRect covers Left to Right - 1 and Top to Bottom - 1, so {1, 1, 3, 2} paints only (1, 1) and
// (2, 1).
TEST(CanvasFillRect, FillsHalfOpenRectangleClipped) {
    struct Case {
        TRect rect;
        Rows expected;
    } cases[] = {
        {{1, 1, 3, 2}, {"....", ".##.", "...."}},
        {{-2, -2, 2, 2}, {"##..", "##..", "...."}},
        {{3, 2, 99, 99}, {"....", "....", "...#"}},
        {{2, 2, 1, 3}, {"....", "....", "...."}},  // inverted: nothing
    };
    for (const auto& c : cases) {
        TBitmap b(4, 3);
        b.Canvas().Brush.Color = clRed;
        b.Canvas().FillRect(c.rect);
        EXPECT_EQ(Picture(b, clRed), c.expected);
    }
}

// Full-screen frames are filled past the cache; the pixels must be the
// same as anywhere else, to the edge and not beyond, at any alignment.
TEST(CanvasFillRect, FullScreenFramesFillExactlyTheRectangle) {
    constexpr int W = 2051, H = 1100;  // over the size that fills past the cache
    TBitmap frame(W, H, pf32bit);
    // Rectangles at odd starts and widths, one full row, one hanging over the bottom right corner
    // and a single pixel.
    const TRect rects[] = {
        {3, 5, 1000, 9}, {0, 20, W, 23}, {W - 7, H - 2, W + 5, H + 5}, {1, 30, 2, 31}};
    for (const TRect& r : rects) {
        frame.Canvas().Brush.Color = clTeal;
        frame.Canvas().FillRect(r);
        // Scans the rectangle plus a one-pixel ring around it, clipped to the bitmap, so a fill
        // one pixel too wide or too tall fails.
        for (int y = std::max(r.Top - 1, 0); y < std::min(r.Bottom + 1, H); ++y) {
            for (int x = std::max(r.Left - 1, 0); x < std::min(r.Right + 1, W); ++x) {
                const bool inside = x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
                ASSERT_EQ(frame.GetPixel(x, y), inside ? clTeal : clWhite) << x << "," << y;
            }
        }
        // Filling back with white restores the frame, so the next rectangle is checked against a
        // clean white bitmap.
        frame.Canvas().Brush.Color = clWhite;
        frame.Canvas().FillRect(r);
    }
}

TEST(CanvasFillRect, SubBytePixelFormatsMatchPixelByPixel) {
    // The bit-packed formats fill whole bytes at once; the ends must still be exact.
    for (TPixelFormat f : {pf1bit, pf4bit}) {
        // Starts from 0 to 10 reach every bit position in a 1-bit byte and both nibbles of a 4-bit
        // byte. Ends stepping by 3 vary where each span stops.
        for (int x0 = 0; x0 < 11; ++x0) {
            for (int x1 = x0 + 1; x1 <= 21; x1 += 3) {
                // A new bitmap for each span, so each check sees exactly one fill.
                TBitmap b(21, 1, f);
                b.Canvas().Brush.Color = clBlack;
                b.Canvas().FillRect({x0, 0, x1, 1});
                for (int x = 0; x < 21; ++x)
                    ASSERT_EQ(b.GetPixel(x, 0), (x >= x0 && x < x1) ? clBlack : clWhite)
                        << "format " << f << " span " << x0 << ".." << x1 << " x " << x;
            }
        }
    }
}

TEST(CanvasFloodFill, StopsAtOtherColoursAndTheEdge) {
    const Rows start = {
        "...#....",
        "...#.##.",
        "####.#..",
        "....#...",
    };
    struct Case {
        const char* name;
        TPoint seed;
        TColor color;
        TFillStyle style;
        Rows expected;  // '#' red after the fill
    } cases[] = {
        {"surface, walled corner",
         {0, 0},
         clWhite,
         fsSurface,
         {"###.....", "###.....", "........", "........"}},
        {"surface, around the bend",
         {5, 0},
         clWhite,
         fsSurface,
         {"....####", "....#..#", "....#.##", ".....###"}},
        {"surface, diagonal neighbours stay apart",
         {0, 3},
         clWhite,
         fsSurface,
         {"........", "........", "........", "####...."}},
        {"surface, the black wall itself",
         {3, 1},
         clBlack,
         fsSurface,
         {"...#....", "...#....", "####....", "........"}},
        {"seed of another colour",
         {0, 0},
         clBlack,
         fsSurface,
         {"........", "........", "........", "........"}},
        {"seed outside",
         {-1, 0},
         clWhite,
         fsSurface,
         {"........", "........", "........", "........"}},
        {"border", {0, 0}, clBlack, fsBorder, {"###.....", "###.....", "........", "........"}},
    };
    // fsSurface fills the 4-connected area holding the given colour. fsBorder fills outward until
    // it meets the given colour, as the inArea rule in ReferenceFill spells out.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap b;
        test::Paint(b, start, BlackWhite);
        b.Canvas().Brush.Color = clRed;
        b.Canvas().FloodFill(c.seed.x, c.seed.y, c.color, c.style);
        EXPECT_EQ(Picture(b, clRed), c.expected);
    }
}

TEST(CanvasFloodFill, SameColourAsBrushEndsAtOnce) {
    TBitmap b(5, 5);
    // The dirty rectangle is emptied first. An empty one after the fill then shows that nothing
    // was written when the brush and the target colour match.
    b.TakeDirty();
    b.Canvas().Brush.Color = clWhite;
    b.Canvas().FloodFill(2, 2, clWhite, fsSurface);
    EXPECT_TRUE(b.TakeDirty().IsEmpty());
    EXPECT_EQ(b.GetPixel(2, 2), clWhite);
}

// A plain pixel-by-pixel fill to hold the span fill against.
void ReferenceFill(TBitmap& b, int x, int y, TColor color, TFillStyle style, TColor brush) {
    const int w = b.Width(), h = b.Height();
    // One flag per pixel, so no pixel is tested twice however many neighbours queue it.
    std::vector<char> seen(std::size_t(w * h), 0);
    std::deque<TPoint> queue{{x, y}};
    // Surface: the same colour as the target. Border: anything except the border colour.
    auto inArea = [&](TColor c) { return style == fsSurface ? c == color : c != color; };
    std::vector<TPoint> area;
    while (!queue.empty()) {
        TPoint p = queue.front();
        queue.pop_front();
        if (p.x < 0 || p.y < 0 || p.x >= w || p.y >= h || seen[p.y * w + p.x]) continue;
        seen[p.y * w + p.x] = 1;
        if (!inArea(b.GetPixel(p.x, p.y))) continue;
        area.push_back(p);
        queue.insert(queue.end(), {{p.x + 1, p.y}, {p.x - 1, p.y}, {p.x, p.y + 1}, {p.x, p.y - 1}});
    }
    for (TPoint p : area) b.SetPixel(p.x, p.y, brush);
}

TEST(CanvasFloodFill, MatchesAPixelByPixelFillOnNoise) {
    // Random mazes give every shape of run: overhangs, holes, U-turns both ways.
    std::mt19937 gen(7);
    const TColor colors[] = {clWhite, clBlack, clLime};
    for (TPixelFormat f : {pf32bit, pf8bit, pf24bit}) {
        for (int round = 0; round < 40; ++round) {
            TBitmap b(23, 17, f);
            // With bias 1, 2 or 3, a pixel turns non-white with chance 1/2, 1/3 or 1/4, and is
            // then black or lime with equal chance.
            const int bias = round % 3 + 1;  // more or less open mazes
            for (int y = 0; y < b.Height(); ++y)
                for (int x = 0; x < b.Width(); ++x)
                    b.SetPixel(x, y, colors[gen() % (bias + 1) == 0 ? 1 + gen() % 2 : 0]);
            const int sx = int(gen() % 23), sy = int(gen() % 17);
            // Every fourth round fills up to a black border; the other rounds fill the seed's own
            // colour.
            const TFillStyle style = round % 4 == 3 ? fsBorder : fsSurface;
            const TColor color = style == fsSurface ? b.GetPixel(sx, sy) : clBlack;
            // The copy is filled by the reference and the original by FloodFill, and both are
            // compared as red pictures.
            TBitmap expected(b);
            ReferenceFill(expected, sx, sy, color, style, clRed);
            b.Canvas().Brush.Color = clRed;
            b.Canvas().FloodFill(sx, sy, color, style);
            ASSERT_EQ(Picture(b, clRed), Picture(expected, clRed))
                << "format " << f << " round " << round;
        }
    }
}

TEST(CanvasFloodFill, ABitmapAllOfTheColourOrAlmostIsFilledAsFar) {
    // 64 x 40 (2560 pixels, more than one chunk of the whole-bitmap check);
    // the odd pixel lies at the very start, past the first chunk, or last.
    struct Case {
        const char* name;
        int oddX, oddY;   // -1: none
        bool alphaNoise;  // the fourth byte of the pixels set here and there
    } cases[] = {
        {"all white", -1, -1, false},        {"all white under stray fourth bytes", -1, -1, true},
        {"first pixel black", 0, 0, false},  {"a black pixel past the first chunk", 5, 30, true},
        {"last pixel black", 63, 39, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap b(64, 40, pf32bit);
        if (c.oddX >= 0) b.SetPixel(c.oddX, c.oddY, clBlack);
        if (c.alphaNoise) {
            // Sets the fourth byte of pixel (y, y) on every third row; y % 64 is y here, since y
            // stays below 40. For y = 30 that is byte 123 of row 30. The fill must still agree
            // with the reference, which reads pixels through GetPixel.
            for (int y = 0; y < 40; y += 3) b.ScanLine(y)[4 * (y % 64) + 3] = 0x80;
        }
        TBitmap expected(b);
        ReferenceFill(expected, 20, 20, clWhite, fsSurface, clRed);
        // Writing through the non-const ScanLine marks the whole bitmap dirty, so that mark is
        // cleared before the fill.
        b.TakeDirty();
        b.Canvas().Brush.Color = clRed;
        b.Canvas().FloodFill(20, 20, clWhite, fsSurface);
        EXPECT_EQ(Picture(b, clRed), Picture(expected, clRed));
        // Even with one black pixel left, the filled area reaches every row and every column, so
        // its bounding box is the whole 64 by 40.
        EXPECT_EQ(b.TakeDirty(), Rect(0, 0, 64, 40));
        if (c.oddX >= 0) {
            EXPECT_EQ(b.GetPixel(c.oddX, c.oddY), clBlack);
        }
    }
}

TEST(CanvasFloodFill, PalettedBitmapTakesTheNearestEntry) {
    // A loaded 8-bit picture whose table has no pure black.
    TBitmap b(4, 2, pf8bit);
    // Three entries, none of them pure black. The black brush's nearest entry is (10, 10, 10), at
    // index 1.
    b.SetPalette({{250, 250, 250, 0}, {10, 10, 10, 0}, {0, 0, 200, 0}});
    b.Canvas().Brush.Color = RGB(250, 250, 250);
    b.Canvas().FillRect({0, 0, 4, 2});
    b.SetPixel(2, 0, RGB(0, 0, 200));
    b.SetPixel(2, 1, RGB(0, 0, 200));
    b.Canvas().Brush.Color = clBlack;
    // The fill covers columns 0 and 1. Column 3 holds entry 0 as well, but the entry-2 column cuts
    // it off from the seed.
    b.Canvas().FloodFill(0, 0, RGB(250, 250, 250), fsSurface);
    EXPECT_EQ(Picture(b, RGB(10, 10, 10)), (Rows{"##..", "##.."}));
    // The pixel holds index 1 itself, the entry nearest to the black brush.
    EXPECT_EQ(b.ScanLine(0)[0], 1);
}

// The outline of the circle in (0, 0)-(11, 11): centre (5, 5).
TEST(CanvasArc, RunsCounterClockwiseFromStartRayToEndRay) {
    // Arc draws the ellipse outline in the box, from the ray through (x3, y3) to the ray through
    // (x4, y4), both taken from the centre. It runs counterclockwise as seen on screen, in the
    // default black pen. Equal rays, whether through one point or two points on the same ray, give
    // the whole outline.
    struct Case {
        const char* name;
        int x3, y3, x4, y4;
        std::vector<TPoint> on, off;
    } cases[] = {
        {"whole outline", 0, 0, 0, 0, {{5, 0}, {0, 5}, {10, 5}, {5, 10}}, {{5, 5}}},
        {"same ray, other points", 20, 5, 30, 5, {{5, 0}, {0, 5}, {10, 5}, {5, 10}}, {}},
        {"right half, bottom to top", 5, 11, 5, 0, {{5, 10}, {10, 5}, {5, 0}}, {{0, 5}}},
        {"left half, top to bottom", 5, 0, 5, 11, {{5, 0}, {0, 5}, {5, 10}}, {{10, 5}}},
        {"upper right quarter", 11, 5, 5, -1, {{10, 5}, {5, 0}}, {{0, 5}, {5, 10}}},
        {"three quarters", 5, -1, 11, 5, {{5, 0}, {0, 5}, {5, 10}, {10, 5}}, {{9, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap b(11, 11);
        b.Canvas().Arc(0, 0, 11, 11, c.x3, c.y3, c.x4, c.y4);
        for (TPoint p : c.on) EXPECT_EQ(b.GetPixel(p.x, p.y), clBlack) << p.x << "," << p.y;
        for (TPoint p : c.off) EXPECT_EQ(b.GetPixel(p.x, p.y), clWhite) << p.x << "," << p.y;
    }
}

TEST(CanvasArc, WholeOutlineIsAClosedThinRing) {
    TBitmap b(11, 11);
    b.Canvas().Arc(0, 0, 11, 11, 0, 0, 0, 0);
    // Symmetric, inside the box, and the inside still white: a fill from the
    // centre must not leak out through a gap.
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 11; ++x) {
            // Mirrored in x and across the diagonal, the ring must look the same.
            EXPECT_EQ(b.GetPixel(x, y), b.GetPixel(10 - x, y));
            EXPECT_EQ(b.GetPixel(x, y), b.GetPixel(y, x));
        }
    // A fill from the centre that reached a corner would show a gap in the ring.
    b.Canvas().Brush.Color = clRed;
    b.Canvas().FloodFill(5, 5, clWhite, fsSurface);
    EXPECT_EQ(b.GetPixel(0, 0), clWhite);
    EXPECT_EQ(b.GetPixel(10, 10), clWhite);
    EXPECT_EQ(b.GetPixel(5, 5), clRed);
}

TEST(CanvasArc, GateFrontIsTheRightHalf) {
    // A gate's front in a 51-pixel cell: from the bottom point to the top point.
    TBitmap b(51, 51);
    // The box spans x 0 to 42 and y 8 to 42. The start ray runs down through (21, 43) and the end
    // ray up through (21, 8), so going counterclockwise on screen passes along the right side.
    b.Canvas().Arc(0, 8, 43, 43, 21, 43, 21, 8);
    // Bounding box of every black pixel. The half must start at column 21, reach the box's last
    // column, 42, and include both end points.
    int minX = 99, maxX = -1, minY = 99, maxY = -1;
    for (int y = 0; y < 51; ++y)
        for (int x = 0; x < 51; ++x)
            if (b.GetPixel(x, y) == clBlack) {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
    EXPECT_EQ(minX, 21);
    EXPECT_EQ(maxX, 42);
    EXPECT_EQ(minY, 8);
    EXPECT_EQ(maxY, 42);
    EXPECT_EQ(b.GetPixel(21, 8), clBlack);
    EXPECT_EQ(b.GetPixel(21, 42), clBlack);
}

// The pen draws outlines in black and the brush fills in red. Rectangle(1, 1, 6, 5) outlines x 1
// to 5 and y 1 to 4, and the brush fills only the 3 by 2 inside.
TEST(CanvasShapes, RectangleEllipsePolygonOutlineWithPenAndFillWithBrush) {
    struct Case {
        const char* name;
        void (*draw)(TCanvas&);
        Rows pen, brush;
    } cases[] = {
        {"rectangle",
         [](TCanvas& c) { c.Rectangle(1, 1, 6, 5); },
         {".......", ".#####.", ".#...#.", ".#...#.", ".#####.", "......."},
         {".......", ".......", "..###..", "..###..", ".......", "......."}},
        {"ellipse",
         [](TCanvas& c) { c.Ellipse(0, 0, 5, 5); },
         {".###...", "#...#..", "#...#..", "#...#..", ".###...", "......."},
         {".......", ".###...", ".###...", ".###...", ".......", "......."}},
        {"polygon",
         [](TCanvas& c) {
             // Three points; the outline closes from (5, 5) back to (0, 0).
             const TPoint p[] = {{0, 0}, {5, 0}, {5, 5}};
             c.Polygon(p, 3);
         },
         {"######.", ".#...#.", "..#..#.", "...#.#.", "....##.", ".....#."},
         {".......", "..###..", "...##..", "....#..", ".......", "......."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap b(7, 6);
        b.Canvas().Brush.Color = clRed;
        c.draw(b.Canvas());
        EXPECT_EQ(Picture(b, clBlack), c.pen);
        EXPECT_EQ(Picture(b, clRed), c.brush);
    }
}

// 0x00F0F00F and 0x00FF0F0F combine bit by bit.
TEST(CanvasCopyRect, CombinesByCopyMode) {
    const TColor d = 0x00F0F00F, s = 0x00FF0F0F;
    struct Case {
        std::uint32_t mode;
        TColor expected;
    } cases[] = {
        {cmSrcCopy, s},
        {cmSrcAnd, d & s},
        {cmSrcPaint, d | s},
        {cmSrcInvert, d ^ s},
        {cmNotSrcCopy, ~s & 0xFFFFFF},
        {cmBlackness, clBlack},
        {cmWhiteness, clWhite},
    };
    // Each mode runs on a new pair of bitmaps, in both 32-bit and 24-bit.
    for (TPixelFormat f : {pf32bit, pf24bit}) {
        for (const auto& c : cases) {
            TBitmap src(2, 2, f), dst(3, 3, f);
            src.Canvas().Brush.Color = s;
            src.Canvas().FillRect({0, 0, 2, 2});
            dst.Canvas().Brush.Color = d;
            dst.Canvas().FillRect({0, 0, 3, 3});
            dst.Canvas().CopyMode = c.mode;
            // Copies src onto x and y 1 to 2, so (2, 2) holds the combined colour and (0, 0) keeps
            // d.
            dst.Canvas().CopyRect({1, 1, 3, 3}, src.Canvas(), {0, 0, 2, 2});
            EXPECT_EQ(dst.GetPixel(2, 2), c.expected) << std::hex << c.mode << " format " << f;
            EXPECT_EQ(dst.GetPixel(0, 0), d);
            // Draw takes the same copy mode.
            dst.Canvas().Draw(-1, -1, src);
            // Draw at (-1, -1) puts src pixel (1, 1) on (0, 0), combined under the same mode with
            // the d that was there.
            EXPECT_EQ(dst.GetPixel(0, 0), c.expected) << std::hex << c.mode;
        }
    }
}

// Stretching picks the nearest source pixel: source x = dest x * source width / dest width. Going
// from 2 to 4 doubles each pixel; going from 4 to 2 maps x 1 to 1 * 4 / 2 = 2.
TEST(CanvasCopyRect, StretchesToTheNearestPixel) {
    const TColor a = clRed, b = clLime, c = clBlue, d = clYellow;
    // The four colours are named ones, which the default 8-bit table holds exactly.
    for (TPixelFormat f : {pf32bit, pf8bit}) {
        TBitmap src(2, 2, f);
        src.SetPixel(0, 0, a), src.SetPixel(1, 0, b), src.SetPixel(0, 1, c), src.SetPixel(1, 1, d);
        TBitmap big(4, 4);
        big.Canvas().CopyRect({0, 0, 4, 4}, src.Canvas(), {0, 0, 2, 2});
        const TColor expected[4][4] = {{a, a, b, b}, {a, a, b, b}, {c, c, d, d}, {c, c, d, d}};
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) EXPECT_EQ(big.GetPixel(x, y), expected[y][x]) << x << y;

        // Back down: every other pixel.
        TBitmap small(2, 2);
        small.Canvas().StretchDraw({0, 0, 2, 2}, big);
        EXPECT_EQ(small.GetPixel(1, 1), d);
        EXPECT_EQ(small.GetPixel(1, 0), b);
    }
}

TEST(CanvasCopyRect, ClipsBothRectanglesAlike) {
    // Source: a 3x3 picture of distinct colours.
    TBitmap src(3, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x)
            src.SetPixel(x, y, RGB(std::uint8_t(x * 50), std::uint8_t(y * 50), 9));
    struct Case {
        const char* name;
        TRect dest, source;
        TPoint at, from;  // dest pixel `at` holds source pixel `from`
        // A destination pixel that must stay white, because it lies outside the destination or
        // maps to a point outside the source.
        TPoint untouched;
    } cases[] = {
        {"destination off the top left", {-1, -1, 2, 2}, {0, 0, 3, 3}, {0, 0}, {1, 1}, {2, 2}},
        {"source off the top left", {0, 0, 3, 3}, {-1, -1, 2, 2}, {1, 1}, {0, 0}, {0, 0}},
        {"source off the bottom right", {0, 0, 2, 2}, {2, 2, 4, 4}, {0, 0}, {2, 2}, {1, 1}},
        {"stretched, destination off", {-2, -2, 4, 4}, {0, 0, 3, 3}, {0, 0}, {1, 1}, {4, 4}},
        {"stretched, source off", {0, 0, 4, 4}, {-1, -1, 1, 1}, {2, 2}, {0, 0}, {1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmap dst(5, 5);
        // Clipping either rectangle trims the other by the same share, so the mapping holds.
        // Destination {-1, -1, 2, 2} from {0, 0, 3, 3} puts source (1, 1) on (0, 0). Source {-1,
        // -1, 2, 2} leaves (0, 0) white, because its source lies outside. With {-2, -2, 4, 4} from
        // 3 by 3, each source pixel covers 2 by 2.
        dst.Canvas().CopyRect(c.dest, src.Canvas(), c.source);
        EXPECT_EQ(dst.GetPixel(c.at.x, c.at.y), src.GetPixel(c.from.x, c.from.y));
        EXPECT_EQ(dst.GetPixel(c.untouched.x, c.untouched.y), clWhite);
    }
}

// Shifting a row onto itself, right and then left, must behave as if the whole source were read
// before any write. With dest {1, 0, 5, 1}, pixel 4 must hold old pixel 3 (red 3), not a value
// carried along from pixel 0.
TEST(CanvasCopyRect, OverlappingCopyOnOneCanvasReadsTheOldPixels) {
    TBitmap b(5, 1);
    for (int x = 0; x < 5; ++x) b.SetPixel(x, 0, RGB(std::uint8_t(x), 0, 0));
    for (TRect dest : {TRect{1, 0, 5, 1}, TRect{0, 0, 4, 1}}) {
        TBitmap c(b);
        const TRect source = dest.Left == 1 ? TRect{0, 0, 4, 1} : TRect{1, 0, 5, 1};
        c.Canvas().CopyRect(dest, c.Canvas(), source);
        for (int x = dest.Left; x < dest.Right; ++x)
            EXPECT_EQ(c.GetPixel(x, 0), b.GetPixel(x - dest.Left + source.Left, 0));
    }
}

TEST(CanvasBrushCopy, ReplacesOnlyTheExactKeyColour) {
    TBitmap src(4, 1);
    src.SetPixel(0, 0, clYellow);
    src.SetPixel(1, 0, RGB(255, 254, 0));  // one step off the key
    src.SetPixel(2, 0, clRed);
    src.SetPixel(3, 0, clYellow);
    for (TPixelFormat f : {pf32bit, pf8bit}) {
        TBitmap dst(4, 1, f);
        dst.Canvas().Brush.Color = clBlue;
        dst.Canvas().CopyMode = cmSrcAnd;  // not used by a brush copy
        // Only pixels exactly equal to the key take the brush colour. CopyMode is set to cmSrcAnd
        // to show that a brush copy does not use it.
        dst.Canvas().BrushCopy({0, 0, 4, 1}, src, {0, 0, 4, 1}, clYellow);
        EXPECT_EQ(dst.GetPixel(0, 0), clBlue);
        EXPECT_EQ(dst.GetPixel(2, 0), clRed);
        EXPECT_EQ(dst.GetPixel(3, 0), clBlue);
        // On 8 bits the off-key colour is stored as its nearest table entry, so the test only
        // checks that it is not the brush.
        if (f == pf32bit) {
            EXPECT_EQ(dst.GetPixel(1, 0), RGB(255, 254, 0));
        } else {
            EXPECT_NE(dst.GetPixel(1, 0), clBlue);
        }
    }
}

// Decoded pictures are 24-bit or indexed and land on 32-bit bitmaps by a
// packed row loop: every pixel must match the picture's own, plain,
// stretched and keyed.
TEST(CanvasCopyRect, PicturesOntoThirtyTwoBitKeepEveryPixel) {
    constexpr int W = 7, H = 5;
    for (TPixelFormat format : {pf24bit, pf8bit}) {
        SCOPED_TRACE(format);
        TBitmap src(W, H, format);
        // The colours vary with x and y. On 8 bits each is stored as its nearest entry, so
        // expected pixels come from src.GetPixel rather than the colours set.
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                src.SetPixel(
                    x, y,
                    RGB(std::uint8_t(x * 37 + y), std::uint8_t(y * 51), std::uint8_t(x ^ 0xA5)));
        // The key colour at one pixel, for the keyed case.
        src.SetPixel(3, 2, clYellow);
        struct Case {
            const char* name;
            TRect dest, source;
            bool keyed;
        } cases[] = {
            {"own size", {1, 1, 1 + W, 1 + H}, {0, 0, W, H}, false},
            {"clipped", {-2, -1, W - 2, H - 1}, {0, 0, W, H}, false},
            {"stretched", {0, 0, 2 * W, 2 * H}, {0, 0, W, H}, false},
            {"keyed", {0, 0, W, H}, {0, 0, W, H}, true},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            TBitmap dst(2 * W, 2 * H, pf32bit);
            dst.Canvas().Brush.Color = clNavy;
            if (c.keyed)
                dst.Canvas().BrushCopy(c.dest, src, c.source, clYellow);
            else
                dst.Canvas().CopyRect(c.dest, src.Canvas(), c.source);
            const int dw = c.dest.Width(), dh = c.dest.Height();
            for (int y = 0; y < 2 * H; ++y) {
                for (int x = 0; x < 2 * W; ++x) {
                    TColor want = clWhite;
                    if (x >= c.dest.Left && x < c.dest.Right && y >= c.dest.Top &&
                        y < c.dest.Bottom) {
                        // Nearest source pixel, as in the stretch test. In the stretched case,
                        // dest x 5 reads source x 5 * 7 / 14 = 2; in the other cases the widths
                        // match and the mapping is one to one.
                        const int sx = c.source.Left + (x - c.dest.Left) * c.source.Width() / dw;
                        const int sy = c.source.Top + (y - c.dest.Top) * c.source.Height() / dh;
                        want = src.GetPixel(sx, sy);
                        if (c.keyed && want == clYellow) want = clNavy;
                    }
                    ASSERT_EQ(dst.GetPixel(x, y), want) << x << "," << y;
                }
            }
        }
    }
}

TEST(CanvasDraw, CopiesAtOwnSizeAcrossFormatsAndClips) {
    TBitmap src(3, 2, pf4bit);
    src.SetPixel(0, 0, clMaroon);
    src.SetPixel(2, 1, clTeal);
    src.SetPixel(2, 0, clNavy);
    TBitmap dst(4, 4);
    dst.Canvas().Draw(-2, 3, src);  // only (2, 0) of the source lands, at (0, 3)
    EXPECT_EQ(dst.GetPixel(0, 3), clNavy);
    EXPECT_EQ(dst.GetPixel(1, 3), clWhite);
    // Cleared so the second Draw is checked on its own.
    dst.SetPixel(0, 3, clWhite);
    // At (1, 1), source (0, 0) lands on (1, 1) and source (2, 1) on (3, 2), while (0, 0) stays
    // outside the drawn area.
    dst.Canvas().Draw(1, 1, src);
    EXPECT_EQ(dst.GetPixel(1, 1), clMaroon);
    EXPECT_EQ(dst.GetPixel(3, 2), clTeal);
    EXPECT_EQ(dst.GetPixel(0, 0), clWhite);
}

TEST(CanvasDirty, EachCallMarksWhatItChanged) {
    TBitmap b(10, 10);
    EXPECT_EQ(b.TakeDirty(), (TRect{0, 0, 10, 10}));  // newly sized
    // TakeDirty returns the rectangle and empties it.
    EXPECT_TRUE(b.TakeDirty().IsEmpty());
    TCanvas& c = b.Canvas();
    c.MoveTo(2, 3);
    c.LineTo(6, 3);
    c.Brush.Color = clRed;
    c.FillRect({-5, 8, 1, 20});
    // The line marks (2, 3) to (5, 3), and the fill clips to {0, 8, 1, 10}. Their union is {0, 3,
    // 6, 10}.
    EXPECT_EQ(b.TakeDirty(), (TRect{0, 3, 6, 10}));
    c.FillRect({20, 20, 30, 30});
    EXPECT_TRUE(b.TakeDirty().IsEmpty());
    // The non-const ScanLine hands out writable memory, so it marks the whole bitmap dirty.
    b.ScanLine(4);
    EXPECT_EQ(b.TakeDirty(), (TRect{0, 0, 10, 10}));
    // The const overload marks nothing.
    static_cast<const TBitmap&>(b).ScanLine(4);
    EXPECT_TRUE(b.TakeDirty().IsEmpty());
}

}  // namespace
}  // namespace qlx
