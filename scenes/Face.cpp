#include "scenes/Face.h"

#include "platform/base/Exception.h"
#include "platform/base/Random.h"
#include "platform/base/Services.h"
#include "platform/raster/Canvas.h"
#include "platform/vcl/Components.h"
#include "saver/Main.h"
#include "saver/toolkit/Toolkit.h"

namespace qlx {
namespace {

constexpr const char* FaceFile = "FACE.bmp";
constexpr const char* FadeOutSound = "FACE_2.wav";
constexpr const char* ShownSound = "FACE_1.wav";

constexpr unsigned TickInterval = 100;
// Side of one mask tile, and of the square each mask takes in WorkBitmap3.
constexpr int MaskSide = 64;
constexpr int PatternSide = 16;
constexpr int MaskCount = 6;
// The stage at which the face is whole; above it nothing is drawn.
constexpr int WholeStage = 7;
// Climbing past this stage turns the face round towards the fade-out.
constexpr int TurnStage = 200;
// Ticks after a fade-out sound when the second sound may play.
constexpr int ShownSoundDelay = 200;

FaceSceneState State;

bool SoundOn() {
    return Settings.FaceSound == 2;
}

// A picture that exists but does not read as a BMP ends the saver the way a
// missing one does, with the picture error's own message and exit code 1,
// and no tick draws behind the box.
[[noreturn]] void ReportUnreadablePicture(const Exception& error) {
    TicksStopped = true;
    Application().ShowException(error);
    ExitProcess(1);
}

// Six 64 x 64 masks side by side, each tiled from one 16 x 16 pattern of the
// form's mask strip; pattern i sits one pixel inside its black frame.
void BuildMasks() {
    WorkBitmap3.SetPixelFormat(pf32bit);
    WorkBitmap3.SetSize(MaskSide * MaskCount, MaskSide);
    TCanvas& masks = WorkBitmap3.Canvas();
    masks.CopyMode = cmSrcCopy;
    TCanvas& strip = MainForm->mask->Canvas();
    for (int i = 0; i < MaskCount; ++i) {
        const TRect pattern = Rect(1 + 17 * i, 1, 17 + 17 * i, 17);
        for (int j = 0; j < MaskSide / PatternSide; ++j) {
            for (int k = 0; k < MaskSide / PatternSide; ++k) {
                const int left = MaskSide * i + PatternSide * j;
                const int top = PatternSide * k;
                masks.CopyRect(Rect(left, top, left + PatternSide, top + PatternSide), strip,
                               pattern);
            }
        }
    }
}

// The clean face through mask stage - 1, laid from the face's top-left
// corner in whole tiles; tiles past the right and bottom edges are cut off.
void MaskFace(int stage) {
    TCanvas& face = WorkBitmap1.Canvas();
    face.CopyMode = cmSrcAnd;
    TCanvas& masks = WorkBitmap3.Canvas();
    const TRect mask = Rect((stage - 1) * MaskSide, 0, stage * MaskSide, MaskSide);
    for (int x = 0; x < WorkBitmap2.Width(); x += MaskSide) {
        for (int y = 0; y < WorkBitmap2.Height(); y += MaskSide) {
            face.CopyRect(Rect(x, y, x + MaskSide, y + MaskSide), masks, mask);
        }
    }
    face.CopyMode = cmSrcCopy;
}

}  // namespace

void FaceReset() {
    State = FaceSceneState{};
}

FaceSceneState FaceState() {
    return State;
}

void FaceLoader() {
    TMainForm& form = *MainForm;
    ScreenRight = form.Width() - 1;
    ScreenBottom = form.Height() - 1;

    FitImage1ToWindow();
    TCanvas& screen = form.Image1->Canvas();
    screen.Brush.Color = clBlack;
    screen.FloodFill(0, 0, clWhite, fsSurface);

    ShowOnlyImage1();

    PictureFilePath = AssetPath(FaceFile);
    if (!FileExists(PictureFilePath)) ReportMissingFile(PictureFilePath);
    try {
        WorkBitmap1.LoadFromFile(PictureFilePath);
    } catch (const Exception& error) {
        ReportUnreadablePicture(error);
    }
    State.FaceWidth = WorkBitmap1.Width();
    State.FaceHeight = WorkBitmap1.Height();

    // On a true-colour display the face is kept in 32 bits whatever the file
    // held: the background's black is then exactly black, not the nearest
    // entry of the file's palette, and every tick copies plain words.
    WorkBitmap1.SetPixelFormat(pf32bit);
    TCanvas& face = WorkBitmap1.Canvas();
    face.Brush.Color = clBlack;
    face.FloodFill(0, 0, clWhite, fsSurface);

    WorkBitmap2.Assign(WorkBitmap1);

    State.FaceX = (ScreenRight - State.FaceWidth) / 2;
    State.FaceY = (ScreenBottom - State.FaceHeight) / 2;

    BuildMasks();

    if (SoundOn()) PlayAssetSound(FadeOutSound, false);

    form.Timer1->SetInterval(TickInterval);
}

void FaceTick() {
    State.FaceStage += State.FaceStep;
    if (State.FaceStage <= 1) State.FaceStep = 1;

    if (State.FaceStage > WholeStage) {
        if (State.FaceStage > TurnStage) State.FaceStep = -1;
    } else {
        // Only a drawing tick needs the clean face back: between them nobody
        // looks at WorkBitmap1, and a face as large as the screen is not
        // copied 387 times a cycle for nothing.
        TCanvas& face = WorkBitmap1.Canvas();
        face.CopyMode = cmSrcCopy;
        face.Draw(0, 0, WorkBitmap2);
        if (State.FaceStage < WholeStage) {
            if (State.FaceStage == WholeStage - 1 && State.FaceStep == -1 && SoundOn()) {
                PlayAssetSound(FadeOutSound, false);
                State.FaceSoundCount = 0;
            }
            MaskFace(State.FaceStage);
        }
        // One copy of the finished face: the screen never shows half a mask.
        TCanvas& screen = MainForm->Image1->Canvas();
        screen.CopyMode = cmSrcCopy;
        screen.Draw(State.FaceX, State.FaceY, WorkBitmap1);
    }

    State.FaceSoundCount += 1;
    if (State.FaceSoundCount == ShownSoundDelay && SoundOn()) {
        if (RandomInt(2) == 0) PlayAssetSound(ShownSound, false);
    }
}

}  // namespace qlx
