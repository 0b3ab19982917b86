#include "scenes/Frog.h"

#include <array>
#include <cstddef>

#include "platform/raster/Canvas.h"
#include "png/PNGImage.h"
#include "saver/Main.h"
#include "saver/toolkit/Toolkit.h"

namespace qlx {
namespace {

constexpr std::array<const char*, 4> PoseFiles = {"kero1_b.png", "kero2_b.png", "kero3_b.png",
                                                  "kero4_b.png"};
constexpr const char* DrumFile = "TAIKO.wav";

constexpr unsigned DanceInterval = 300;
constexpr unsigned SlideInterval = 10;
// A slide moves 16 steps of a fifteenth of a cell, then rests one tick.
constexpr int SlideDivisor = 15;
constexpr int LastSlideStep = 16;

FrogSceneState State;
// The four poses, each scaled once to the cell size; a tick only copies them.
std::array<TBitmap, 4> Poses;

TBitmap& Pose(int k) { return Poses[static_cast<std::size_t>(k - 1)]; }

int ColumnX(int i) { return CellX[static_cast<std::size_t>(i)]; }
int RowY(int j) { return CellY[static_cast<std::size_t>(j)]; }

bool HoldsFrog(int i, int j) { return (i + State.CheckerParity + j) % 2 == 0; }

// Pose 1 at rest on every frog cell of the checkerboard.
void DrawCheckerboard(TCanvas& frame) {
    for (int i = 0; i < GridColumns; ++i) {
        for (int j = 0; j < GridRows; ++j) {
            if (HoldsFrog(i, j)) frame.Draw(ColumnX(i), RowY(j), WorkBitmap1);
        }
    }
}

void DanceTick(TCanvas& frame) {
    int pose = 0;
    switch (State.DanceState) {
        case 1:
            pose = 1;
            State.DanceState = 3;
            break;
        case 2:
            pose = 2;
            State.DanceState = 3;
            break;
        case 3:
            pose = 3;
            if (State.DanceToggle == 0) {
                State.DanceToggle = 1;
                State.DanceState = 2;
            } else {
                State.DanceToggle = 0;
                State.DanceCount += 1;
                State.DanceState = State.DanceCount == 8 ? 5 : 1;
            }
            break;
        case 5:
            pose = 1;
            State.DanceCount += 1;
            State.DanceState = State.DanceCount == 11 ? 7 : 6;
            break;
        case 6:
            pose = 2;
            State.DanceState = 5;
            break;
        case 7:
            pose = 3;
            State.DanceState = 8;
            break;
        case 8:
            pose = 4;
            State.DanceState = 9;
            break;
        case 9:
            pose = 3;
            State.DanceState = 1;
            State.DanceCount = 10;
            break;
        default:
            break;
    }
    if (pose != 0) WorkBitmap1.Assign(Pose(pose));
    DrawCheckerboard(frame);
}

void SlideTick(TCanvas& frame, unsigned& newInterval) {
    if (State.SlideStep == 0) {
        newInterval = SlideInterval;
        State.SlideStepX = State.CellWidth / SlideDivisor;
        State.SlideStepY = State.CellHeight / SlideDivisor;
        State.SlideStep = 1;
        State.SlideOffsetX += State.SlideStepX;
        State.SlideOffsetY += State.SlideStepY;
    } else {
        State.SlideOffsetX += State.SlideStepX;
        State.SlideOffsetY += State.SlideStepY;
        if (State.SlideStep == LastSlideStep) {
            // The field comes to rest on the other colour of the board and
            // the next dance begins.
            State.SlideStep = 0;
            newInterval = DanceInterval;
            State.DanceCount = 0;
            State.SlideOffsetX = 0;
            State.SlideOffsetY = 0;
            State.CheckerParity = 1 - State.CheckerParity;
        } else {
            State.SlideStep += 1;
        }
    }

    WorkBitmap1.Assign(Pose(3));
    // One column more than the grid: frogs slide in from beyond the right
    // edge while the first column's slide out on the left.
    const bool horizontal = State.CheckerParity == 0;
    for (int i = 0; i <= GridColumns; ++i) {
        const bool odd = i % 2 != 0;
        for (int j = 0; j < GridRows; ++j) {
            if (!HoldsFrog(i, j)) continue;
            if (horizontal) {
                const int dx = odd ? -State.SlideOffsetX : State.SlideOffsetX;
                frame.Draw(ColumnX(i) + dx, RowY(j), WorkBitmap1);
            } else {
                const int dy = odd ? State.SlideOffsetY : -State.SlideOffsetY;
                frame.Draw(ColumnX(i), RowY(j) + dy, WorkBitmap1);
            }
        }
    }
}

}  // namespace

void FrogReset() {
    State = FrogSceneState{};
    for (TBitmap& pose : Poses) pose = TBitmap();
}

FrogSceneState FrogState() { return State; }

const TBitmap& FrogPose(int k) { return Pose(k); }

void FrogLoader() {
    TMainForm& form = *MainForm;
    form.Timer1->SetInterval(DanceInterval);

    ScreenRight = form.Width() - 1;
    ScreenBottom = form.Height() - 1;

    FitImage1ToWindow();
    TImage& image = *form.Image1;

    if (RunMode == TRunMode::Preview) {
        GridColumns = 3, GridRows = 2;
    } else {
        switch (Settings.FrogDensity) {
            case 1:
                GridColumns = 3, GridRows = 2;
                break;
            case 3:
                GridColumns = 20, GridRows = 15;
                break;
            default:
                GridColumns = 9, GridRows = 8;
                break;
        }
    }

    State.CellWidth = ScreenRight / GridColumns;
    State.CellHeight = ScreenBottom / GridRows;
    State.MarginX = (ScreenRight - State.CellWidth * GridColumns) / 2;
    State.MarginY = (ScreenBottom - State.CellHeight * GridRows) / 2;
    State.CheckerParity = 0;

    ShowOnlyImage1();

    for (int k = 1; k <= 4; ++k) {
        TBitmap picture;
        PictureFilePath = AssetPath(PoseFiles[static_cast<std::size_t>(k - 1)]);
        LoadPngBitmap(picture, PictureFilePath);
        // The background is whatever colour touches (1, 1); exactly that
        // colour, and only where it connects, turns black.
        TCanvas& canvas = picture.Canvas();
        const TColor background = canvas.Pixel(1, 1);
        canvas.Brush.Color = clBlack;
        canvas.FloodFill(1, 1, background, fsSurface);

        // A plain 32-bit store, so that every copy a tick makes of it is a
        // straight row copy.
        TBitmap& pose = Pose(k);
        pose = TBitmap(State.CellWidth, State.CellHeight, pf32bit);
        pose.Canvas().StretchDraw(Rect(0, 0, State.CellWidth, State.CellHeight), picture);
    }

    WorkBitmap1.Assign(Pose(1));

    // On a true-colour display there is no palette to share; the bitmaps
    // keep none.

    // The frame is one pixel narrower and lower than the window, so the
    // window's last column and row keep the white of Image1's new bitmap.
    // Filling the whole rectangle leaves it black even when it is too small
    // to hold the pixel (1, 1) that a flood fill would start from.
    WorkBitmap3.SetPixelFormat(pf32bit);
    WorkBitmap3.SetSize(ScreenRight, ScreenBottom);
    TCanvas& frame = WorkBitmap3.Canvas();
    frame.Brush.Color = clBlack;
    frame.FillRect(Rect(0, 0, ScreenRight, ScreenBottom));

    for (int k = 0; k <= GridColumns; ++k) {
        CellX[static_cast<std::size_t>(k)] = State.MarginX + k * State.CellWidth;
    }
    for (int k = 0; k < GridRows; ++k) {
        CellY[static_cast<std::size_t>(k)] = State.MarginY + k * State.CellHeight;
    }

    DrawCheckerboard(frame);
    image.Canvas().Draw(0, 0, WorkBitmap3);

    if (Settings.FrogSound == 2) {
        PlayAssetSound(DrumFile, true);
        SoundLooping = true;
    }
}

void FrogTick() {
    TCanvas& frame = WorkBitmap3.Canvas();
    frame.FillRect(Rect(0, 0, ScreenRight, ScreenBottom));  // the frame's brush is black

    unsigned newInterval = 0;
    if (State.DanceCount == 10 && State.DanceState == 1) {
        SlideTick(frame, newInterval);
    } else {
        DanceTick(frame);
    }

    // One copy of the finished frame: the screen never sees half a frame.
    MainForm->Image1->Canvas().Draw(0, 0, WorkBitmap3);

    if (newInterval > 0) MainForm->Timer1->SetInterval(newInterval);
}

}  // namespace qlx
