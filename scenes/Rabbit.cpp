#include "scenes/Rabbit.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

#include "platform/base/Random.h"
#include "platform/raster/Canvas.h"
#include "png/PNGImage.h"
#include "saver/Main.h"
#include "saver/toolkit/Toolkit.h"

namespace qlx {
namespace {

constexpr int FrameSide = 250;
// The frame hangs above the screen with only its bottom rows showing.
constexpr int TopEntryY = -230;
constexpr int FallStep = 3;
constexpr int WalkStep = 9;
constexpr int LeftExit = -240;
constexpr int RightEntryOffset = 20;
constexpr int MaxWipeLimit = 40;
constexpr int MaxRestLength = 100;
constexpr int ReturnsPerSlack = 6;

constexpr unsigned StartInterval = 10;
constexpr unsigned FrameInterval = 100;
constexpr unsigned DozeInterval = 600;
constexpr unsigned PauseInterval = 1000;

struct Sheet {
    TBitmap* bitmap;
    const char* file;
    // The part of the bitmap that the picture fills.
    int width, height;
    int bitmapHeight;
};

// In loading order; a pose names its sheet by number 1..4. Sheet 1's bitmap
// is a row of frames taller than its picture; the extra rows are never read.
const std::array<Sheet, 4> Sheets = {{
    {&WorkBitmap1, "usagi_1F.png", 1500, 500, 750},
    {&WorkBitmap3, "usagi_2F.png", 750, 750, 750},
    {&WorkBitmap2, "usagi_3F.png", 1500, 500, 500},
    {&WorkBitmap4, "usagi_4F.png", 750, 500, 500},
}};

struct Frame {
    int sheet, column, row;
};

// The frame each pose shows; pose 31 does not exist.
constexpr std::array<Frame, 42> PoseFrames = {{
    {1, 1, 0}, {1, 2, 0}, {1, 1, 0}, {1, 0, 0}, {1, 3, 0}, {1, 4, 0}, {1, 3, 0},  // 0..6
    {1, 0, 0}, {1, 3, 0}, {1, 4, 0}, {1, 5, 0}, {1, 0, 1}, {1, 1, 1}, {1, 2, 1},  // 7..13
    {1, 3, 1}, {1, 4, 1}, {2, 0, 0}, {2, 1, 0}, {2, 2, 0}, {2, 0, 1}, {2, 1, 1},  // 14..20
    {2, 2, 1}, {2, 0, 2}, {2, 1, 2}, {2, 2, 2}, {3, 0, 0}, {3, 1, 0}, {3, 2, 0},  // 21..27
    {3, 3, 0}, {3, 4, 0}, {3, 5, 0}, {0, 0, 0}, {3, 0, 1}, {3, 2, 1}, {3, 3, 1},  // 28..34
    {3, 4, 1}, {4, 0, 0}, {4, 1, 0}, {4, 2, 0}, {4, 0, 1}, {4, 1, 1}, {4, 2, 1},  // 35..41
}};

RabbitSceneState State;

// A random integer in 0..n-1. A window one pixel wide or high leaves an
// empty range; it then gives 0, still drawing once so that the sequence of
// draws stays the same as on any other screen.
int RandomBelow(int n) {
    return RandomInt(std::max(n, 1));
}

void NewStopLine() {
    State.StopY = RandomBelow(ScreenBottom);
    if (State.StopY > ScreenBottom - 200) State.StopY -= 240;
}

void PlayRabbitSound(const char* name) {
    if (Settings.RabbitSound == 2) PlayAssetSound(name, false);
}

void DrawPose(int pose) {
    const Frame& f = PoseFrames[static_cast<std::size_t>(pose)];
    if (f.sheet == 0) return;
    TBitmap& sheet = *Sheets[static_cast<std::size_t>(f.sheet - 1)].bitmap;
    const int x = State.RabbitX, y = State.RabbitY;
    const int left = FrameSide * f.column, top = FrameSide * f.row;
    MainForm->Image1->Canvas().CopyRect(Rect(x, y, x + FrameSide, y + FrameSide), sheet.Canvas(),
                                        Rect(left, top, left + FrameSide, top + FrameSide));
}

void SetInterval(unsigned ms) {
    MainForm->Timer1->SetInterval(ms);
}

void EndBackwardRun() {
    State.PlayBackward = 0;
    State.ReturnCount += 1;
    if (State.ReturnCount == ReturnsPerSlack) {
        State.ReturnCount = 0;
        if (State.SlackDivisor > 1) State.SlackDivisor -= 1;
        if (State.RestLength < MaxRestLength) State.RestLength += 1;
    }
    if (RandomInt(State.SlackDivisor) != 0) {
        State.RabbitPose = 0;
        State.RabbitMode = 0;
    } else {
        // A second's pause, then pose 3 leads into the rest.
        State.RabbitMode = 4;
        State.RabbitPose = 3;
        SetInterval(PauseInterval);
    }
}

// The standing poses played backwards, 24 down to 10.
void StepBackward(int pose) {
    switch (pose) {
        case 10:
            EndBackwardRun();
            return;
        case 15:
            PlayRabbitSound("SHU.wav");
            break;
        case 18:
            PlayRabbitSound("PI_2.wav");
            break;
        default:
            break;
    }
    State.RabbitPose = pose - 1;
}

void StepForward(int pose) {
    switch (pose) {
        case 0:
            SetInterval(FrameInterval);
            State.RabbitPose = 1;
            return;
        case 3:
            PlayRabbitSound("PI_1.wav");
            if (State.RabbitMode == 0) {
                State.RabbitPose = 4;
            } else if (State.RabbitMode == 4) {
                State.RabbitPose = 36;
                SetInterval(FrameInterval);
            } else {
                // The stop line was passed: land.
                State.RabbitPose = 8;
                State.RabbitMode = 2;
            }
            return;
        case 7:
            PlayRabbitSound("PI_2.wav");
            State.RabbitPose = 0;
            return;
        case 11:
            PlayRabbitSound("SHU.wav");
            break;
        case 15:
            PlayRabbitSound("DON.wav");
            break;
        case 23:
            PlayRabbitSound("PI_1.wav");
            break;
        case 25:
            State.RabbitMode = 3;
            PlayRabbitSound("BRES.wav");
            break;
        case 28:
        case 32:
            PlayRabbitSound("BRES.wav");
            break;
        case 30:
            State.RabbitPose = 32;
            return;
        case 35:
            PlayRabbitSound("BRES.wav");
            State.WipeCycles += 1;
            State.RabbitPose = 26;
            return;
        case 39:
            SetInterval(DozeInterval);
            break;
        case 40:
            State.RabbitPose = RandomInt(State.RestLength) == 0 ? 41 : 39;
            return;
        case 41:
            State.RabbitPose = 0;
            State.RabbitMode = 0;
            SetInterval(PauseInterval);
            return;
        default:
            break;
    }
    State.RabbitPose = pose + 1;
}

}  // namespace

void RabbitReset() {
    State = RabbitSceneState{};
}

RabbitSceneState RabbitState() {
    return State;
}

void SetRabbitState(const RabbitSceneState& state) {
    State = state;
}

void RabbitStartAhead() {
    for (const Sheet& sheet : Sheets) PngPrefetch::Ahead(AssetPath(sheet.file));
}

void RabbitLoader() {
    TMainForm& form = *MainForm;
    State = RabbitSceneState{};
    State.RabbitBackColor = ColorByIndex(Settings.RabbitBack, clBlack);
    ScreenRight = form.Width() - 1;
    ScreenBottom = form.Height() - 1;

    // The sheets come first: a missing picture ends the saver before
    // anything is painted. Each is built once with the background already in
    // place of the yellow, so that a tick is a single opaque copy. The
    // pictures are decoded on other cores meanwhile, and taken in order.
    std::array<std::optional<PngPrefetch>, Sheets.size()> decoded;
    for (std::size_t i = 0; i < Sheets.size(); ++i) decoded[i].emplace(AssetPath(Sheets[i].file));
    // Every picture is read, in order, before any sheet is built, so that
    // errors come in their turn; the last stays in WorkBitmap5 as before.
    std::array<TBitmap, Sheets.size() - 1> pictures;
    for (std::size_t i = 0; i < Sheets.size(); ++i) {
        PictureFilePath = AssetPath(Sheets[i].file);
        LoadPngBitmap(i < pictures.size() ? pictures[i] : WorkBitmap5, PictureFilePath,
                      &*decoded[i]);
    }
    const auto build = [&pictures](std::size_t i) {
        const Sheet& sheet = Sheets[i];
        TBitmap& bitmap = *sheet.bitmap;
        bitmap.SetPixelFormat(pf32bit);
        bitmap.SetSize(sheet.width, sheet.bitmapHeight);
        bitmap.Canvas().Brush.Color = State.RabbitBackColor;
        const TRect whole = Rect(0, 0, sheet.width, sheet.height);
        bitmap.Canvas().BrushCopy(whole, i < pictures.size() ? pictures[i] : WorkBitmap5, whole,
                                  clYellow);
    };
    // The sheets share nothing: two are built on another core meanwhile,
    // about half of the pixels.
    RunSideBySide(
        [&build] {
            build(0);
            build(3);
        },
        [&build] {
            build(1);
            build(2);
        });

    FitImage1ToWindow();
    // Filling the rectangle paints what a flood fill over Image1's new white
    // bitmap would, and needs no pixel to start from on a window of no size.
    TCanvas& canvas = form.Image1->Canvas();
    canvas.Brush.Color = State.RabbitBackColor;
    canvas.FillRect(Rect(0, 0, form.Image1->Width(), form.Image1->Height()));
    ShowOnlyImage1();

    State.RabbitX = RandomBelow(ScreenRight);
    State.RabbitY = TopEntryY;
    NewStopLine();
    State.WipeLimit = RandomInt(MaxWipeLimit) + 1;

    // The first frame is the plain falling pose, not pose 0's.
    const int y = State.RabbitY, x = State.RabbitX;
    canvas.CopyRect(Rect(x, y, x + FrameSide, y + FrameSide), WorkBitmap1.Canvas(),
                    Rect(0, 0, FrameSide, FrameSide));

    // On a true-colour display there is no palette to hand over.

    SetInterval(StartInterval);
}

void RabbitTick() {
    if (State.RabbitMode == 0 || State.RabbitMode == 1) {
        State.RabbitY += FallStep;
        if (State.RabbitY >= State.StopY) {
            if (State.PassThrough == 0) {
                State.RabbitMode = 1;
            } else if (State.RabbitY >= ScreenBottom) {
                // Off the bottom; back in at the top, on the way to a line
                // that lay above.
                State.RabbitY = TopEntryY;
                State.PassThrough = 0;
            }
        }
    }

    if (State.RabbitMode == 3) {
        State.RabbitX -= WalkStep;
        if (State.RabbitX < LeftExit) State.RabbitX = ScreenRight - RightEntryOffset;
    }

    // Moving on waits until the whole frame is inside the screen.
    if (State.WipeCycles >= State.WipeLimit && State.RabbitX > 0 &&
        State.RabbitX < ScreenRight - FrameSide) {
        NewStopLine();
        State.WipeLimit = RandomInt(MaxWipeLimit) + 1;
        State.WipeCycles = 0;
        State.PlayBackward = 1;
        State.RabbitPose = 24;
        State.RabbitMode = 2;
        if (State.RabbitY >= State.StopY) State.PassThrough = 1;
    }

    const int pose = State.RabbitPose;
    DrawPose(pose);
    if (State.PlayBackward == 1 && pose >= 10 && pose <= 24) {
        StepBackward(pose);
    } else {
        StepForward(pose);
    }
}

}  // namespace qlx
