#include "scenes/OldComputer.h"

#include <array>

#include "platform/base/Random.h"
#include "platform/raster/Canvas.h"
#include "saver/Main.h"
#include "saver/toolkit/Toolkit.h"

namespace qlx {
namespace {

constexpr int MaxColumns = 21;
constexpr int MaxRows = 31;
constexpr std::array<const char*, 5> BeepFiles = {"PO_1.wav", "PO_2.wav", "PO_3.wav", "PO_4.wav",
                                                  "PO_5.wav"};

std::array<std::array<TColor, MaxRows>, MaxColumns> CellColors{};
int LastSoundIndex = 0;
// The cell pitch; each cell's inside is one pitch less a grid line.
int PitchX = 0;
int PitchY = 0;

}  // namespace

void OldComputerReset() {
    for (auto& column : CellColors) column.fill(0);
    LastSoundIndex = 0;
    PitchX = PitchY = 0;
}

void OldComputerLoader() {
    switch (Settings.OldComputerMode) {
        case 1:
            GridColumns = 7, GridRows = 10;
            break;
        case 3:
            GridColumns = 20, GridRows = 30;
            break;
        default:
            GridColumns = 15, GridRows = 20;
            break;
    }

    TMainForm& form = *MainForm;
    ScreenRight = form.Width() - 1;
    ScreenBottom = form.Height() - 1;
    FitImage1ToWindow();
    ShowOnlyImage1();

    const int w = ScreenRight / GridColumns;
    const int h = ScreenBottom / GridRows;
    const int gridW = w * GridColumns;
    const int gridH = h * GridRows;
    const int left = (ScreenRight - gridW) / 2;
    const int top = (ScreenBottom - gridH) / 2;
    PitchX = w;
    PitchY = h;

    TCanvas& canvas = form.Image1->Canvas();
    canvas.MoveTo(left, top);
    canvas.LineTo(left + gridW, top);
    canvas.LineTo(left + gridW, top + gridH);
    canvas.LineTo(left, top + gridH);
    canvas.LineTo(left, top);

    CellX[0] = left + 1;
    for (int c = 1; c < GridColumns; ++c) {
        const int x = left + c * w;
        canvas.MoveTo(x, top);
        canvas.LineTo(x, top + gridH);
        CellX[static_cast<std::size_t>(c)] = x + 1;
    }
    CellY[0] = top + 1;
    for (int r = 1; r < GridRows; ++r) {
        const int y = top + r * h;
        canvas.MoveTo(left, y);
        canvas.LineTo(left + gridW, y);
        CellY[static_cast<std::size_t>(r)] = y + 1;
    }

    // The new bitmap is white already, so white cells need no painting.
    for (int c = 0; c < GridColumns; ++c) {
        CellColors[static_cast<std::size_t>(c)].fill(0);
        for (int r = 0; r < GridRows; ++r) CellColors[static_cast<std::size_t>(c)][r] = clWhite;
    }

    form.Timer1->SetInterval(100);
}

void OldComputerTick() {
    int s = 0;
    do {
        s = RandomInt(5);
    } while (s == LastSoundIndex);
    LastSoundIndex = s;
    if (Settings.OldComputerSound == 2) PlayAssetSound(BeepFiles[static_cast<std::size_t>(s)], false);

    // Each cell is closed by black lines and the palette has no black, so
    // filling its inside rectangle paints exactly what a flood fill from
    // its corner would, at a fraction of the cost.
    TCanvas& canvas = MainForm->Image1->Canvas();
    for (int c = 0; c < GridColumns; ++c) {
        const int x = CellX[static_cast<std::size_t>(c)];
        for (int r = 0; r < GridRows; ++r) {
            TColor& cell = CellColors[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)];
            cell = RandomColorExcept(cell);
            const int y = CellY[static_cast<std::size_t>(r)];
            canvas.Brush.Color = cell;
            canvas.FillRect(Rect(x, y, x + PitchX - 1, y + PitchY - 1));
        }
    }
}

}  // namespace qlx
