#include "scenes/Logo.h"

#include "platform/raster/Canvas.h"
#include "platform/vcl/Components.h"
#include "png/PNGImage.h"
#include "saver/Main.h"
#include "saver/toolkit/Toolkit.h"

namespace qlx {
namespace {

constexpr const char* StripFile1 = "ROGO_1.png";
constexpr const char* StripFile2 = "ROGO_2.png";
constexpr const char* SlowLoopFile = "SLOW_B.wav";
constexpr const char* DrumLoopFile = "TAIKO.wav";

constexpr int FrameSide = 491;
// Eleven frames and three pixels: frame k starts at x = 1 + 491 k, y = 1.
constexpr int StripWidth = 5404;
constexpr int StripHeight = 491;
// Strip 1 gives the first nine steps, strip 2 the other ten.
constexpr int Strip1Steps = 9;
constexpr int CycleSteps = 19;
constexpr unsigned TickInterval = 110;

LogoSceneState State;

// Draws a strip picture at the top-left of a white strip bitmap and turns
// the picture's background, as far as it reaches from (1, 1), into the
// scene's background colour.
void BuildStrip(TBitmap& strip, const TBitmap& picture) {
    // A fresh strip is white and 32-bit, so a picture smaller than the strip
    // leaves white around it and every tick's copy is a plain row copy.
    strip = TBitmap(StripWidth, StripHeight, pf32bit);
    TCanvas& canvas = strip.Canvas();
    canvas.Draw(0, 0, picture);
    canvas.Brush.Color = State.LogoBackColor;
    const TColor background = canvas.Pixel(1, 1);
    canvas.FloodFill(1, 1, background, fsSurface);
}

void ShowStep(int step) {
    TCanvas& source = step < Strip1Steps ? WorkBitmap1.Canvas() : WorkBitmap3.Canvas();
    const int k = step < Strip1Steps ? step : step - Strip1Steps;
    const int x = 1 + k * State.LogoSize;
    // Only the frame's square is ever drawn; the background around it stays
    // as the loader painted it. The strip is one row short of the frame's
    // last row, so that row keeps the background too.
    MainForm->Image1->Canvas().CopyRect(
        Rect(State.LogoX, State.LogoY, State.LogoX + State.LogoSize, State.LogoY + State.LogoSize),
        source, Rect(x, 1, x + State.LogoSize, 1 + State.LogoSize));
}

}  // namespace

void LogoReset() {
    State = LogoSceneState{};
}

LogoSceneState LogoState() {
    return State;
}

void LogoStartAhead() {
    PngPrefetch::Ahead(AssetPath(StripFile1));
    PngPrefetch::Ahead(AssetPath(StripFile2));
}

void LogoLoader() {
    TMainForm& form = *MainForm;
    // Both strips are decoded on other cores while the background is
    // painted; they are still taken, and any error met, in their turn.
    PngPrefetch strip1(AssetPath(StripFile1)), strip2(AssetPath(StripFile2));
    State.LogoSize = FrameSide;
    State.LogoBackColor = ColorByIndex(Settings.LogoBack, clBlack);

    ScreenRight = form.Width() - 1;
    ScreenBottom = form.Height() - 1;

    FitImage1ToWindow();
    TCanvas& screen = form.Image1->Canvas();
    screen.Brush.Color = State.LogoBackColor;
    screen.FloodFill(0, 0, clWhite, fsSurface);

    ShowOnlyImage1();
    // The background is on the screen before the strips are decoded.
    Application().ProcessMessages();

    // Both pictures are read first, so that their errors come in their
    // turn; then the two strips, which share nothing, are built at once.
    TBitmap picture1;
    PictureFilePath = AssetPath(StripFile1);
    LoadPngBitmap(picture1, PictureFilePath, &strip1);
    PictureFilePath = AssetPath(StripFile2);
    LoadPngBitmap(WorkBitmap5, PictureFilePath, &strip2);
    RunSideBySide([&picture1] { BuildStrip(WorkBitmap1, picture1); },
                  [] { BuildStrip(WorkBitmap3, WorkBitmap5); });

    // Truncating division: a window smaller than the frame puts its corner
    // at a negative position and cuts the frame evenly on both sides.
    State.LogoX = (ScreenRight - FrameSide) / 2;
    State.LogoY = (ScreenBottom - FrameSide) / 2;

    State.LogoStep = 0;
    ShowStep(State.LogoStep);

    // On a true-colour display there is no palette to hand over; Image1
    // keeps none.

    if (Settings.LogoSoundLoop == 2 || Settings.LogoSoundLoop == 3) {
        PlayAssetSound(Settings.LogoSoundLoop == 2 ? SlowLoopFile : DrumLoopFile, true);
        SoundLooping = true;
    }

    form.Timer1->SetInterval(TickInterval);
}

void LogoTick() {
    State.LogoStep = (State.LogoStep + 1) % CycleSteps;
    ShowStep(State.LogoStep);
}

}  // namespace qlx
