#include "scenes/Multiply.h"

#include <algorithm>

#include "platform/base/Random.h"
#include "platform/base/Services.h"
#include "platform/raster/Canvas.h"
#include "platform/raster/PixelStore.h"
#include "png/PNGImage.h"
#include "saver/Main.h"
#include "saver/toolkit/Toolkit.h"

namespace qlx {
namespace {

constexpr unsigned StampInterval = 2000;

MultiplySceneState State;

// A random integer in 0..n-1. A window narrower or lower than two pixels
// leaves no room to choose from; the copy then goes to the corner, and the
// draw is still made so that the rest of the sequence does not shift.
int RandomBelow(int n) {
    return RandomInt(std::max(n, 1));
}

bool SingleForm() {
    const int form = State.Variant == 2 ? Settings.PoopMultiply : Settings.CatMultiply;
    return form == 2;
}

}  // namespace

void MultiplyReset() {
    State = MultiplySceneState{};
}

// The frame is a full-screen bitmap made before the first frame.
void MultiplyStartAhead() {
    raster::ExpectScreenSizedStore();
}

MultiplySceneState MultiplyState() {
    return State;
}

void StampPicture() {
    TCanvas& frame = WorkBitmap2.Canvas();
    TCanvas& picture = WorkBitmap3.Canvas();
    const int h = WorkBitmap3.Height();
    const TRect dest = Rect(State.PictureX, State.PictureY, State.PictureX + State.PictureRight,
                            State.PictureY + State.SplitRow);
    // Both halves are scaled onto the same place: the mask half is a row
    // shorter than it, the figure half a little taller (the vulgar picture)
    // or as tall. The outer rows and columns of the file are left out.
    frame.CopyMode = cmSrcAnd;
    frame.CopyRect(dest, picture, Rect(1, 1, State.PictureRight, State.SplitRow));
    frame.CopyMode = cmSrcPaint;
    frame.CopyRect(dest, picture, Rect(1, State.SplitRow + 1, State.PictureRight, h));
    frame.CopyMode = cmSrcCopy;
}

void MultiplyLoader() {
    TMainForm& form = *MainForm;
    form.Timer1->SetInterval(StampInterval);

    ScreenRight = form.Width() - 1;
    ScreenBottom = form.Height() - 1;

    FitImage1ToWindow();
    ShowOnlyImage1();

    State.Variant = Settings.SubSelection3 == 2 ? 2 : 1;
    const char* pictureFile = State.Variant == 2 ? "UNKO.png" : "NEKO_W.png";
    const char* soundFile = State.Variant == 2 ? "DON.wav" : "CAT.wav";
    // The poop picture's mask half ends two rows above its middle.
    const int splitCorrection = State.Variant == 2 ? -2 : 0;
    SoundFilePath = AssetPath(soundFile);

    PictureFilePath = AssetPath(pictureFile);
    LoadPngBitmap(WorkBitmap3, PictureFilePath);
    // The same colours in 32 bits a pixel: every stamp is then a plain row
    // operation, whatever format the file had.
    WorkBitmap3.SetPixelFormat(pf32bit);
    State.SplitRow = WorkBitmap3.Height() / 2 + splitCorrection;
    State.PictureRight = WorkBitmap3.Width() - 1;

    // The frame is one pixel narrower and lower than the window, so the
    // window's last column and row keep the white of Image1's new bitmap.
    // Filling the whole rectangle leaves it as blue as a flood fill of the
    // new white bitmap would, and holds for a window too small to have a
    // frame at all.
    WorkBitmap2.SetPixelFormat(pf32bit);
    WorkBitmap2.SetSize(std::max(ScreenRight, 0), std::max(ScreenBottom, 0));
    TCanvas& frame = WorkBitmap2.Canvas();
    frame.Brush.Color = clBlue;
    frame.FillRect(Rect(0, 0, ScreenRight, ScreenBottom));

    // On a true-colour display there is no palette to share; the bitmaps
    // keep none.

    // The first copy lies wholly at or right of and below the corner; the
    // ticks' copies may start beyond the left and top edges.
    State.PictureX = RandomBelow(ScreenRight);
    State.PictureY = RandomBelow(ScreenBottom);
    StampPicture();

    form.Image1->Canvas().Draw(0, 0, WorkBitmap2);
}

void MultiplyTick() {
    TMainForm& form = *MainForm;
    if (MultiplySoundOn) sndPlaySound(SoundFilePath.c_str(), SND_ASYNC);

    // The frame's brush is still the loader's blue.
    if (SingleForm()) WorkBitmap2.Canvas().FillRect(Rect(0, 0, ScreenRight, ScreenBottom));

    State.PictureX = RandomBelow(ScreenRight) - form.Image2->Width() / 2;
    State.PictureY = RandomBelow(ScreenBottom) - form.Image2->Height() / 2;
    StampPicture();

    // One copy of the finished frame: the screen never sees half a frame.
    form.Image1->Canvas().Draw(0, 0, WorkBitmap2);
}

}  // namespace qlx
