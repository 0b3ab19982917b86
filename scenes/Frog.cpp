#include "scenes/Frog.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

#include "platform/raster/Canvas.h"
#include "platform/raster/PixelStore.h"
#include "platform/raster/Surface.h"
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

// Where the frogs of the frame stand, the last tick's and this one's. Outside
// the last tick's places the frame is black and Image1 already shows it, so a
// tick clears and copies only places a frog leaves or takes: at 4K a whole
// frame cleared and copied every tick would cost more than the frogs.
std::vector<TPoint> Drawn;
std::vector<TPoint> Placing;

TRect FrogRect(TPoint at) {
    return Rect(at.x, at.y, at.x + WorkBitmap1.Width(), at.y + WorkBitmap1.Height());
}

int ColumnX(int i) { return CellX[static_cast<std::size_t>(i)]; }
int RowY(int j) { return CellY[static_cast<std::size_t>(j)]; }

bool HoldsFrog(int i, int j) { return (i + State.CheckerParity + j) % 2 == 0; }

// Pose 1 at rest on every frog cell of the checkerboard.
void PlaceCheckerboard() {
    for (int i = 0; i < GridColumns; ++i) {
        for (int j = 0; j < GridRows; ++j) {
            if (HoldsFrog(i, j)) Placing.push_back({ColumnX(i), RowY(j)});
        }
    }
}

void DanceTick() {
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
    PlaceCheckerboard();
}

void SlideTick(unsigned& newInterval) {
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
                Placing.push_back({ColumnX(i) + dx, RowY(j)});
            } else {
                const int dy = odd ? State.SlideOffsetY : -State.SlideOffsetY;
                Placing.push_back({ColumnX(i), RowY(j) + dy});
            }
        }
    }
}

// Only a plain copy paints a pose the same over black and over an old frog,
// and paints Image1 the same where it already shows the frame.
bool PlainCopies() {
    return WorkBitmap3.Canvas().CopyMode == cmSrcCopy &&
           MainForm->Image1->Canvas().CopyMode == cmSrcCopy;
}

long long Area(const TRect& r) { return r.IsEmpty() ? 0 : 1LL * r.Width() * r.Height(); }

// The parts of a that b leaves uncovered: four bands, some of them empty.
std::array<TRect, 4> Outside(const TRect& a, const TRect& b) {
    const TRect in = raster::Intersect(a, b);
    if (in.IsEmpty()) return {a, TRect{}, TRect{}, TRect{}};
    return {Rect(a.Left, a.Top, a.Right, in.Top), Rect(a.Left, in.Bottom, a.Right, a.Bottom),
            Rect(a.Left, in.Top, in.Left, in.Bottom), Rect(in.Right, in.Top, a.Right, in.Bottom)};
}

// Clears the frame where the last frogs stood and no frog of the same place
// in the list stands now, paints the frogs placed this tick, in order, and
// brings Image1 the changed places in one go at the end. Both lists come
// from the same walk over the board, so frog k of one is mostly frog k of
// the other, a step away: one rectangle round both is copied instead of two.
void PaintPlacedFrogs() {
    TCanvas& frame = WorkBitmap3.Canvas();
    const TRect whole = Rect(0, 0, ScreenRight, ScreenBottom);
    const bool partial = PlainCopies();
    if (!partial) {
        frame.FillRect(whole);  // the frame's brush is black
    } else {
        for (std::size_t k = 0; k < Drawn.size(); ++k) {
            const TRect was = FrogRect(Drawn[k]);
            if (k >= Placing.size()) {
                frame.FillRect(was);
                continue;
            }
            // Empty bands fill nothing.
            for (const TRect& r : Outside(was, FrogRect(Placing[k]))) frame.FillRect(r);
        }
    }
    for (TPoint at : Placing) frame.Draw(at.x, at.y, WorkBitmap1);

    // One copy of the finished frame: the screen never sees half a frame.
    TCanvas& image = MainForm->Image1->Canvas();
    if (!partial) {
        image.Draw(0, 0, WorkBitmap3);
    } else {
        auto copy = [&](const TRect& r) {
            const TRect in = raster::Intersect(r, whole);
            if (!in.IsEmpty()) image.CopyRect(in, frame, in);
        };
        for (std::size_t k = 0; k < std::max(Drawn.size(), Placing.size()); ++k) {
            if (k >= Placing.size()) {
                copy(FrogRect(Drawn[k]));
            } else if (k >= Drawn.size()) {
                copy(FrogRect(Placing[k]));
            } else {
                const TRect was = FrogRect(Drawn[k]), now = FrogRect(Placing[k]);
                const TRect both = raster::Union(was, now);
                if (Area(both) < Area(was) + Area(now)) {
                    copy(both);
                } else {
                    copy(was);
                    copy(now);
                }
            }
        }
    }
    Drawn.swap(Placing);
    Placing.clear();
}

}  // namespace

void FrogReset() {
    State = FrogSceneState{};
    for (TBitmap& pose : Poses) pose = TBitmap();
    Drawn.clear();
    Placing.clear();
}

// The frame is a full-screen bitmap made before the first frame.
void FrogStartAhead() { raster::ExpectScreenSizedStore(); }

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

    Drawn.clear();
    Placing.clear();
    PlaceCheckerboard();
    for (TPoint at : Placing) frame.Draw(at.x, at.y, WorkBitmap1);
    image.Canvas().Draw(0, 0, WorkBitmap3);
    Drawn.swap(Placing);

    if (Settings.FrogSound == 2) {
        PlayAssetSound(DrumFile, true);
        SoundLooping = true;
    }
}

void FrogTick() {
    unsigned newInterval = 0;
    if (State.DanceCount == 10 && State.DanceState == 1) {
        SlideTick(newInterval);
    } else {
        DanceTick();
    }
    PaintPlacedFrogs();

    if (newInterval > 0) MainForm->Timer1->SetInterval(newInterval);
}

}  // namespace qlx
