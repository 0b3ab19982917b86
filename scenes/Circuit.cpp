/*
 * Draws a random circuit diagram on a 20 x 15 grid, once per timer tick. CircuitLoader sizes the
 * cells to the window, draws the frame, fills CellX and CellY, and paints one picture for each
 * element code into Pictures. Each CircuitTick walks the cells column by column, top to bottom.
 * For each cell it asks CircuitChoose for a code, based on the letters already stored above, to
 * the left and below-left in Grid, then stores that code's letter and copies its picture to the
 * screen. Grid's outer ring holds the border letter, so edge cells see 'Z' as a neighbour.
 * CircuitLoader must run before the first tick.
 */
#include "scenes/Circuit.h"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "platform/base/Random.h"
#include "platform/raster/Bitmap.h"
#include "platform/raster/Canvas.h"
#include "saver/Main.h"
#include "saver/toolkit/Toolkit.h"

namespace qlx {
namespace {

// These match CircuitGridColumns and CircuitGridRows minus the one-cell border on each side.
constexpr int Columns = 20;
constexpr int Rows = 15;
constexpr unsigned TickInterval = 1000;
constexpr char Border = 'Z';

// Element codes by what they are; several codes share one drawing.
constexpr int OrGate = 0;
constexpr int NorGate = 1;
constexpr int AndGate = 2;
constexpr int LastGate = 5;
constexpr int Buffer = 6;
constexpr int Inverter = 7;
constexpr int BoxRingTop = 8;
constexpr int BoxRingBelow = 9;
constexpr int BendLeftUp = 10;
constexpr int BendLeftDown = 11;
constexpr int PairTopBottom = 12;
constexpr int PairLeftBottom = 13;
constexpr int PairLeftTop = 14;
constexpr int BendTopRight = 15;
constexpr int BendBottomRight = 16;
constexpr int Empty = 17;
constexpr int Terminal = 18;
constexpr int ElementCount = 19;
// Every element but the terminal: what the open draws pick from.
constexpr int DrawRange = 18;

// The letter each code shows its neighbours, indexed by code: the six gates and Terminal all read
// 'A', Buffer and Inverter both read 'B', and Empty reads 'z'.
constexpr std::array<char, ElementCount> Letters = {
    'A', 'A', 'A', 'A', 'A', 'A', 'B', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'z', 'A'};

// The letter sets the rules test; "Z" belongs to none of them.
constexpr std::string_view NoWireDown = "ABCEIJz";
// MidOut letters have a picture that ends a line at the right edge at mid-height, PairOut letters
// at a quarter and three quarters, and NothingOut letters not at all. NoWireDown letters touch no
// bottom edge; WireDown lists those that do, leaving out 'F', which the rules test on its own.
constexpr std::string_view MidOut = "ABCDJK";
constexpr std::string_view PairOut = "GHI";
constexpr std::string_view NothingOut = "EFz";
constexpr std::string_view WireDown = "DGHK";

bool In(std::string_view set, char letter) {
    return set.find(letter) != std::string_view::npos;
}

using GridTable = std::array<std::array<char, CircuitGridRows>, CircuitGridColumns>;

// Every cell, inner ones too, starts as the border letter; a tick writes each inner cell before
// any later cell reads it.
GridTable BorderGrid() {
    GridTable grid;
    for (auto& column : grid) column.fill(Border);
    return grid;
}

GridTable Grid = BorderGrid();

// Every element drawn once on the cell bitmap at this window's cell size.
// A tick copies the chosen picture: redrawing the same few lines for each
// of its 300 cells costs more than the copies and shows nothing new.
std::array<TBitmap, ElementCount> Pictures;

void ClearGrid() {
    Grid = BorderGrid();
}

// Needs at least one point: the first is only moved to, and each later one is joined to the one
// before.
void Path(TCanvas& c, std::initializer_list<TPoint> points) {
    auto p = points.begin();
    c.MoveTo(p->x, p->y);
    for (++p; p != points.end(); ++p) c.LineTo(p->x, p->y);
}

// An ellipse outline inside the box (x1, y1)-(x2, y2), drawn by Arc with all four start and end
// coordinates zero.
void Ring(TCanvas& c, int x1, int y1, int x2, int y2) {
    c.Arc(x1, y1, x2, y2, 0, 0, 0, 0);
}

// The sixths, quarters, thirds and halves of a cell that every drawing
// places its lines on.
struct CellParts {
    int W, H;
    int W6, W4, W3, W2;
    int H6, H4, H3, H2, H34;

    // Each part rounds down on its own, so H34 is a quarter plus a half, not three quarters. For a
    // 95 x 71 cell: W6 = 15, W4 = 23, W3 = 31, W2 = 47, H6 = 11, H4 = 17, H2 = 35 and H34 = 52,
    // where 71 * 3 / 4 would give 53.
    CellParts(int w, int h)
        : W(w),
          H(h),
          W6(w / 6),
          W4(w / 4),
          W3(w / 3),
          W2(w / 2),
          H6(h / 6),
          H4(h / 4),
          H3(h / 3),
          H2(h / 2),
          H34(h / 4 + h / 2) {}
};

// Codes 0 to 5 share a body whose arc front meets straight top and bottom lines at m, with inputs
// at H4 and H34 and one output at H2. Only OrGate and NorGate get the curved back, and only OrGate
// and AndGate get an output without a ring, so codes 3 to 5 look alike.
void DrawGate(TCanvas& c, const CellParts& p, int code) {
    const auto [W, H, W6, W4, W3, W2, H6, H4, H3, H2, H34] = p;
    const int m = (W - W6) / 2;
    c.Arc(0, H6, W - W6, H - H6, m, H - H6, m, H6);
    Path(c, {{m, H - H6}, {W6, H - H6}});

    const bool curvedBack = code == OrGate || code == NorGate;
    const int back = W6 + W6 / 2;
    if (curvedBack) {
        Path(c, {{m, H6}, {W6, H6}, {back, H4}, {back + W6 / 4, H2}, {back, H34}, {W6, H - H6}});
    } else {
        Path(c, {{m, H6}, {W6, H6}, {W6, H - H6}});
    }

    // The inputs stop where they meet the back, which the curve pushes W6 / 2 further right.
    const int xb = curvedBack ? back : W6;
    Path(c, {{0, H4}, {xb, H4}});
    Path(c, {{0, H34}, {xb, H34}});

    if (code == OrGate || code == AndGate) {
        Path(c, {{W - W6, H2}, {W, H2}});
    } else {
        Ring(c, W - W6, H2 - W6 / 2, W - W6 + W6 / 2, H2 + W6 / 2);
        Path(c, {{W - W6 + W6 / 2, H2}, {W, H2}});
    }
}

// A right-pointing triangle from W3 to u with its input at H2; Inverter puts a ring of width d
// before the output. For w = 95: u = 64 and d = 10.
void DrawBuffer(TCanvas& c, const CellParts& p, int code) {
    const auto [W, H, W6, W4, W3, W2, H6, H4, H3, H2, H34] = p;
    const int u = W - W3;
    Path(c, {{W3, H - H4}, {u, H2}, {W3, H4}, {W3, H - H4}});
    Path(c, {{0, H2}, {W3, H2}});
    if (code == Buffer) {
        Path(c, {{u, H2}, {W, H2}});
    } else {
        const int d = (u / 2) / 3;
        Ring(c, u, H2 - d / 2, u + d, H2 + d / 2);
        Path(c, {{u + d, H2}, {W, H2}});
    }
}

// A box from W4 to r with inputs at H4 and H34, a wedge on its left side whose ends mirror about
// H34, and an output at H2. The ring is centred on cx and touches the cell's top edge for
// BoxRingTop or its bottom edge for BoxRingBelow. BoxRingBelow also steps its output W4 / 2
// outward before turning to H2.
void DrawBox(TCanvas& c, const CellParts& p, int code) {
    const auto [W, H, W6, W4, W3, W2, H6, H4, H3, H2, H34] = p;
    const int r = W - W4;
    const int cx = (r - W4) / 2 + W4;
    const int rb = H6 / 2;
    Path(c, {{W4, H - H6}, {W4, H6}, {r, H6}, {r, H - H6}, {W4, H - H6}});
    Path(c, {{0, H4}, {W4, H4}});
    Path(c, {{0, H34}, {W4, H34}});
    if (code == BoxRingTop) {
        Path(c, {{r, H4}, {r, H2}, {W, H2}});
    } else {
        Path(c, {{r, H4}, {r + W4 / 2, H4}, {r + W4 / 2, H2}, {W, H2}});
    }
    Path(c, {{W4, H - H6}, {W4 + W4 / 2, H34}, {W4, 2 * H34 - (H - H6)}});
    if (code == BoxRingTop) {
        Ring(c, cx - rb, 0, cx + rb, H6);
    } else {
        Ring(c, cx - rb, H - H6, cx + rb, H);
    }
}

// A right-pointing pentagon between W4 and r, spanning H3 to H - H3, with its output at H2.
void DrawTerminal(TCanvas& c, const CellParts& p) {
    const auto [W, H, W6, W4, W3, W2, H6, H4, H3, H2, H34] = p;
    const int r = W - W4;
    const int q = 2 * (r / 3);
    Path(c, {{W4, H - H3}, {q, H - H3}, {r, H2}, {q, H3}, {W4, H3}, {W4, H - H3}});
    Path(c, {{r, H2}, {W, H2}});
}

void DrawWire(TCanvas& c, const CellParts& p, int code) {
    const auto [W, H, W6, W4, W3, W2, H6, H4, H3, H2, H34] = p;
    // Empty falls to the default case and stays a bare background cell.
    switch (code) {
        case BendLeftUp:
            Path(c, {{0, H2}, {W2, H2}, {W2, 0}});
            break;
        case BendLeftDown:
            Path(c, {{0, H2}, {W2, H2}, {W2, H}});
            break;
        case PairTopBottom:
            Path(c, {{W2, 0}, {W2, H4}, {W, H4}});
            Path(c, {{W2, H}, {W2, H34}, {W, H34}});
            break;
        case PairLeftBottom:
            Path(c, {{0, H2}, {W4, H2}, {W4, H4}, {W, H4}});
            Path(c, {{W2, H}, {W2, H34}, {W, H34}});
            break;
        case PairLeftTop:
            Path(c, {{0, H2}, {W4, H2}, {W4, H34}, {W, H34}});
            Path(c, {{W2, 0}, {W2, H4}, {W, H4}});
            break;
        case BendTopRight:
            Path(c, {{W2, 0}, {W2, H2}, {W, H2}});
            break;
        case BendBottomRight:
            Path(c, {{W2, H}, {W2, H2}, {W, H2}});
            break;
        default:
            break;
    }
}

// Draws until the number falls in [low, high]; the generator reaches every
// value, so the loop ends.
int DrawUntil(const CircuitDraw& draw, int low, int high) {
    // Each turn draws from 0..17, so Terminal never comes from here. Example for Buffer to
    // Inverter: draws of 3 then 7 return 7, Inverter.
    for (;;) {
        const int e = draw(DrawRange);
        if (e >= low && e <= high) return e;
    }
}

}  // namespace

// Drops the pictures and resets the grid, so CircuitLoader must rebuild the pictures before the
// next tick.
void CircuitReset() {
    ClearGrid();
    for (TBitmap& picture : Pictures) picture = TBitmap();
}

// column must lie in 0..21 and row in 0..16.
char CircuitGridAt(int column, int row) {
    return Grid[static_cast<std::size_t>(column)][static_cast<std::size_t>(row)];
}

// code must lie in 0..18.
char CircuitLetter(int code) {
    return Letters[static_cast<std::size_t>(code)];
}

// The first rule that matches wins, so the order of the rules is part of the result. Many tests
// count the border as fitting.
int CircuitChoose(char u, char l, char d, const CircuitDraw& draw) {
    const bool uZ = u == Border, lZ = l == Border, dZ = d == Border;
    // An empty cell above has no wire down either, but two rules pass it
    // over: they take only a real element, or the border, above.
    const bool uQuiet = In(NoWireDown, u) || uZ;
    const bool uQuietElement = (In(NoWireDown, u) && u != 'z') || uZ;
    const bool lMid = In(MidOut, l) || lZ;
    const bool lNothing = In(NothingOut, l) || lZ;
    const bool lPair = In(PairOut, l) || lZ;
    const bool dMid = In(MidOut, d) || dZ;

    // Only cell (1, 1) sees the border on all three sides; it may draw any code except Terminal.
    if (uZ && lZ && dZ) return draw(DrawRange);
    // A mid-height wire from the left under a quiet cell. One draw of 0..1 is made: 1 gives
    // BendLeftDown, and 0 goes on to a buffer or inverter. Draws of 0, then 3, then 6 give Buffer.
    if (uQuiet && lMid) {
        if (draw(2) == 1) return BendLeftDown;
        return DrawUntil(draw, Buffer, Inverter);
    }
    // The rules that test 'F' continue the wire that BendLeftDown sends into this cell from above.
    if ((u == 'F' || uZ) && lNothing && dMid) return PairTopBottom;
    if (u == 'F' && In(MidOut, l)) return PairLeftTop;
    if (u == 'F' && lNothing) return BendTopRight;
    if ((u == 'F' || uZ) && In(PairOut, l)) return BoxRingTop;
    if (uQuietElement && lPair && dMid) return BoxRingBelow;
    // A pair from the left under a quiet cell keeps drawing until it gets one of codes 0 to 5.
    if (uQuiet && lPair) return DrawUntil(draw, OrGate, LastGate);
    if ((In(WireDown, u) || uZ) && lMid) return BendLeftUp;
    if (uQuietElement && lNothing && dMid) return BendBottomRight;
    // When no rule fits, one draw of 0..1 decides: 0 gives Terminal and 1 gives Empty.
    return draw(2) == 0 ? Terminal : Empty;
}

// The brush fills the whole cell first, so each picture starts clean on the shared bitmap.
void CircuitDrawElement(TCanvas& cell, int code, int width, int height) {
    cell.FillRect(Rect(0, 0, width, height));
    const CellParts parts(width, height);
    if (code <= LastGate) {
        DrawGate(cell, parts, code);
    } else if (code == Buffer || code == Inverter) {
        DrawBuffer(cell, parts, code);
    } else if (code == BoxRingTop || code == BoxRingBelow) {
        DrawBox(cell, parts, code);
    } else if (code == Terminal) {
        DrawTerminal(cell, parts);
    } else {
        DrawWire(cell, parts, code);
    }
}

void CircuitLoader() {
    GridColumns = Columns;
    GridRows = Rows;

    TMainForm& form = *MainForm;
    ScreenRight = form.Width() - 1;
    ScreenBottom = form.Height() - 1;
    FitImage1ToWindow();

    // Setting indices 1..8 pick a colour; any other index falls back to a black background and
    // lime lines.
    const TColor background = ColorByIndex(Settings.CircuitBack, clBlack);
    const TColor line = ColorByIndex(Settings.CircuitColor, clLime);

    TCanvas& screen = form.Image1->Canvas();
    screen.Brush.Color = background;
    ShowOnlyImage1();
    screen.FloodFill(0, 0, clWhite, fsSurface);

    // Cell sizes round down, so the grid may fall short of the window, and the spare pixels are
    // split evenly around it. A 1920 x 1080 window gives ScreenRight 1919, w = 95, gridW 1900 and
    // left 9; ScreenBottom 1079, h = 71, gridH 1065 and top 7.
    const int w = ScreenRight / Columns;
    const int h = ScreenBottom / Rows;
    const int gridW = Columns * w;
    const int gridH = Rows * h;
    const int left = (ScreenRight - gridW) / 2;
    const int top = (ScreenBottom - gridH) / 2;

    // The cells cover the frame's left and top lines; its right and bottom
    // lines lie just outside the last column and row and stay black.
    Path(screen, {{left, top},
                  {left + gridW, top},
                  {left + gridW, top + gridH},
                  {left, top + gridH},
                  {left, top}});

    // CellX and CellY hold each drawn cell's top-left corner, counted from 0, while Grid counts
    // inner cells from 1.
    for (int c = 0; c < Columns; ++c) CellX[static_cast<std::size_t>(c)] = left + c * w;
    for (int r = 0; r < Rows; ++r) CellY[static_cast<std::size_t>(r)] = top + r * h;

    // A plain 32-bit cell, so that each copy to the screen is a row copy.
    WorkBitmap3.SetPixelFormat(pf32bit);
    // Every code is painted on this same bitmap, using the pen and brush set here. Each picture is
    // taken into its own Pictures slot before the next code's FillRect covers it.
    TCanvas& cell = WorkBitmap3.Canvas();
    cell.Brush.Color = background;
    cell.Pen.Color = line;
    cell.Pen.Width = 1;
    WorkBitmap3.SetHeight(h);
    WorkBitmap3.SetWidth(w);
    for (int code = 0; code < ElementCount; ++code) {
        CircuitDrawElement(cell, code, w, h);
        Pictures[static_cast<std::size_t>(code)].Assign(WorkBitmap3);
    }

    form.Timer1->SetInterval(TickInterval);
}

// Grid is reset to the border at the start of each tick, so every tick lays out a new circuit from
// fresh draws.
void CircuitTick() {
    ClearGrid();
    const CircuitDraw draw = [](int n) { return RandomInt(n); };
    TCanvas& screen = MainForm->Image1->Canvas();
    // Columns run in the outer loop and rows in the inner one, so the cell above and the two cells
    // in the column to the left are already chosen this tick, or are border.
    for (int i = 1; i <= Columns; ++i) {
        for (int j = 1; j <= Rows; ++j) {
            const char above = Grid[static_cast<std::size_t>(i)][static_cast<std::size_t>(j - 1)];
            const char left = Grid[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j)];
            const char belowLeft =
                Grid[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j + 1)];
            const int code = CircuitChoose(above, left, belowLeft, draw);
            // Grid is one-based because of its border, while CellX and CellY are zero-based; hence
            // i - 1 and j - 1 for the screen position.
            Grid[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = CircuitLetter(code);
            // Each cell reaches the screen whole, in one copy.
            screen.Draw(CellX[static_cast<std::size_t>(i - 1)],
                        CellY[static_cast<std::size_t>(j - 1)],
                        Pictures[static_cast<std::size_t>(code)]);
        }
    }
}

}  // namespace qlx
