#include "saver/Main.h"

#include <cstdio>
#include <ctime>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/base/Random.h"
#include "platform/base/Services.h"
#include "platform/raster/Canvas.h"
#include "saver/Hosted.h"
#include "saver/toolkit/Toolkit.h"
#include "settings/Password.h"
#include "settings/Settings.h"

namespace qlx {

TMainForm* MainForm = nullptr;
std::optional<std::uint32_t> SeedOverride;

namespace {

// Without a screen service (a bare test) there is no screen and no cursor to
// hide; the window keeps a zero size rather than failing.
TSize ScreenSize() {
    if (auto* s = Platform().Screen) return s->ScreenSize();
    return {};
}

TPoint CursorPos() {
    if (auto* s = Platform().Screen) return s->CursorPos();
    return {};
}

void ShowCursor(bool show) {
    if (auto* s = Platform().Screen) s->ShowCursor(show);
}

TSize PreviewWindowSize() {
    if (auto* s = Platform().Screen) return s->WindowSize(Hosted() ? HostWindow : PreviewParent);
    return {};
}

// The root window or a window as large as the screen is no preview
// host; drawing into one would cover the desktop with a window that
// nothing closes.
bool PreviewHostPlausible() {
    auto* s = Platform().Screen;
    return s && s->IsPreviewHost(PreviewParent);
}

// A hosted saver leaves input to its host, which unblanks and locks.
bool InputEndsSaver() {
    return RunMode == TRunMode::Saver && !Hosted();
}

// The palette the scenes borrow from Image6: the sixteen classic colours,
// a 6x6x6 colour cube and a ramp of greys. Index 0 is black, 15 white.
std::vector<TPaletteEntry> StoredPalette() {
    static constexpr std::uint8_t Classic[16][3] = {
        {0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
        {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
        {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
        {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
    };
    std::vector<TPaletteEntry> palette;
    palette.reserve(256);
    for (const auto& c : Classic) palette.push_back({c[0], c[1], c[2], 0});
    for (int r = 0; r < 6; ++r) {
        for (int g = 0; g < 6; ++g) {
            for (int b = 0; b < 6; ++b) {
                palette.push_back({static_cast<std::uint8_t>(r * 51),
                                   static_cast<std::uint8_t>(g * 51),
                                   static_cast<std::uint8_t>(b * 51), 0});
            }
        }
    }
    while (palette.size() < 256) {
        const auto level = static_cast<std::uint8_t>(8 + (palette.size() - 232) * 10);
        palette.push_back({level, level, level, 0});
    }
    return palette;
}

constexpr std::uint8_t BlackIndex = 0;
constexpr std::uint8_t WhiteIndex = 15;

TBitmap PalettedBitmap(int width, int height) {
    TBitmap bitmap(width, height, pf8bit);
    bitmap.SetPalette(StoredPalette());
    return bitmap;
}

// A small white square with a black triangle in its top-left corner.
TBitmap Image6Picture() {
    TBitmap bitmap = PalettedBitmap(10, 10);
    for (int y = 0; y < 10; ++y) {
        std::uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < 10; ++x) row[x] = x + y < 5 ? BlackIndex : WhiteIndex;
    }
    return bitmap;
}

// Whether pixel (x, y) of dither pattern i (0..6) lets the picture through.
bool PatternWhite(int i, int x, int y) {
    switch (i) {
        case 0:
            return false;
        case 1:
            return (y % 2 == 0 && x % 4 == 3) || (y % 2 == 1 && x % 4 == 1);
        case 2:
            return (x + y) % 2 == 1;
        case 3:
            return !(x % 2 == 0 && y % 2 == 0);
        case 4:
            return !((y % 4 == 0 && x % 4 == 2) || (y % 4 == 2 && x % 4 == 0));
        case 5:
            return !((y % 4 == 0 && x % 8 == 4) || (y % 4 == 2 && x % 8 == 0));
        default:
            return !((y % 4 == 0 && x % 2 == 0) || (y % 4 == 2 && x % 4 == 0));
    }
}

// Seven 16x16 dither patterns side by side, each framed by black lines.
TBitmap MaskPicture() {
    TBitmap bitmap = PalettedBitmap(120, 18);
    for (int y = 0; y < 18; ++y) {
        std::uint8_t* row = bitmap.ScanLine(y);
        for (int x = 0; x < 120; ++x) {
            const bool frame = y == 0 || y == 17 || x % 17 == 0;
            row[x] = !frame && PatternWhite(x / 17, x % 17 - 1, y - 1) ? WhiteIndex : BlackIndex;
        }
    }
    return bitmap;
}

TImage* MakeImage(TMainForm& form, const char* name, int left, int top, int width, int height) {
    TImage* image = form.Make<TImage>(name);
    image->SetParent(&form);
    image->SetBounds(left, top, width, height);
    return image;
}

// A stored password that cannot be checked would keep the saver up for
// ever, so the saver closes without asking for it; that must not pass in
// silence. The value itself is never shown.
void WarnUnverifiablePassword() {
    if (Settings.PasswordOn && !CanVerifyPassword(Settings.PasswordHash)) {
        std::fputs(
            "qlx: the stored password cannot be checked, so the saver will close without "
            "asking for it; set the password again in the options dialog\n",
            stderr);
    }
}

}  // namespace

std::string MissingFolderText() {
    return "ＱＬＸ　スクリーンセーバー"
           "\n\r\n\r"
           "イニシャルファイルがありません。"
           "\n\r\n\r"
           "再インストールしてください。 ";
}

SceneKind CurrentScene() {
    switch (Settings.MainSelection) {
        case 2:
            return Settings.SubSelection2 == 2 ? SceneKind::RabbitScene : SceneKind::FrogScene;
        case 3:
            return SceneKind::MultiplyScene;
        case 4:
            return Settings.SubSelection4 == 2 ? SceneKind::FaceScene : SceneKind::LogoScene;
        default:
            return Settings.SubSelection1 == 2 ? SceneKind::CircuitScene
                                               : SceneKind::OldComputerScene;
    }
}

void StartSceneWorkAhead() {
    const SaverSettings kept = Settings;
    try {
        Settings = LoadSettings();
        if (!Settings.RandomMode) {
            if (auto ahead = SceneFor(CurrentScene()).StartAhead) ahead();
        }
    } catch (const std::exception&) {
        // Only a head start: the loader meets the same trouble in its turn.
    }
    Settings = kept;
}

void PickRandomScene() {
    bool anyTicked = false;
    for (bool tick : Settings.RandomTicks) anyTicked = anyTicked || tick;
    // The options dialog can save random mode with nothing ticked; drawing
    // would then never end, so the stored choice runs instead.
    if (!anyTicked) return;

    int k = 0;
    do {
        k = RandomInt(8);
    } while (!Settings.RandomTicks[static_cast<std::size_t>(k)]);

    // Scenes come in pairs: group k / 2 + 1, sub-selection k % 2 + 1.
    const int group = k / 2 + 1;
    const int sub = k % 2 + 1;
    Settings.MainSelection = group;
    int* subSelections[] = {&Settings.SubSelection1, &Settings.SubSelection2,
                            &Settings.SubSelection3, &Settings.SubSelection4};
    *subSelections[group - 1] = sub;
}

void ShowOnlyImage1() {
    if (!MainForm) return;
    MainForm->Image1->SetVisible(true);
    MainForm->Image2->SetVisible(false);
    MainForm->Image3->SetVisible(false);
    MainForm->Image4->SetVisible(false);
    MainForm->Image5->SetVisible(false);
    MainForm->Image6->SetVisible(false);
}

void FitImage1ToWindow() {
    TImage& image = *MainForm->Image1;
    image.SetTop(0);
    image.SetLeft(0);
    image.SetHeight(MainForm->Height());
    image.SetWidth(MainForm->Width());
}

SceneFunctions BuiltScene(SceneKind kind) {
    const SceneFunctions scene = SceneFor(kind);
    if (!scene.Loader || !scene.Tick) throw Exception("scene not built");
    return scene;
}

TMainForm::TMainForm(TComponent* owner) : TForm(owner, "MainForm") {
    MainForm = this;

    BorderStyle = TBorderStyle::bsNone;
    FormStyle = TFormStyle::fsStayOnTop;
    WindowState = TWindowState::wsMaximized;
    SetCaption("MainForm");
    SetBounds(201, 113, 591, 343);

    OnCloseQuery = [this](TComponent& s, bool& canClose) { FormCloseQuery(s, canClose); };
    OnDestroy = [this](TComponent& s) { FormDestroy(s); };
    OnKeyDown = [this](TComponent& s, std::uint16_t& key, TShiftState shift) {
        FormKeyDown(s, key, shift);
    };
    OnMouseDown = [this](TComponent& s, TMouseButton b, TShiftState shift, int x, int y) {
        FormMouseDown(s, b, shift, x, y);
    };
    OnMouseMove = [this](TComponent& s, TShiftState shift, int x, int y) {
        FormMouseMove(s, shift, x, y);
    };

    Image1 = MakeImage(*this, "Image1", 16, 64, 89, 105);
    Image1->SetStretch(true);
    Image1->OnMouseDown = [this](TComponent& s, TMouseButton b, TShiftState shift, int x, int y) {
        Image1MouseDown(s, b, shift, x, y);
    };
    Image1->OnMouseMove = [this](TComponent& s, TShiftState shift, int x, int y) {
        Image1MouseMove(s, shift, x, y);
    };
    Image2 = MakeImage(*this, "Image2", 112, 64, 97, 105);
    Image3 = MakeImage(*this, "Image3", 216, 64, 105, 105);
    Image4 = MakeImage(*this, "Image4", 328, 64, 97, 105);
    Image5 = MakeImage(*this, "Image5", 432, 64, 97, 105);
    Image6 = MakeImage(*this, "Image6", 432, 176, 17, 17);
    Image6->Picture() = Image6Picture();
    mask = MakeImage(*this, "mask", 440, 232, 129, 25);
    mask->SetVisible(false);
    mask->Picture() = MaskPicture();

    Timer1 = Make<TTimer>("Timer1");
    // The timer waits for the loader: a tick before it would act on a scene
    // that does not exist yet, and a message box during construction runs a
    // loop that would deliver it.
    Timer1->SetEnabled(false);
    Timer1->OnTimer = [this](TComponent& s) { Timer1Timer(s); };

    try {
        Construct();
    } catch (...) {
        // The window never comes up, but the cursor it hid must come back.
        DoDestroy();
        if (MainForm == this) MainForm = nullptr;
        throw;
    }
    DoCreate();
}

TMainForm::~TMainForm() {
    DoDestroy();
    // The application outlives the window; its handler must not call into it.
    if (appMessageInstalled_) Application().OnMessage = nullptr;
    if (MainForm == this) MainForm = nullptr;
}

void TMainForm::Construct() {
    SeedRandom(SeedOverride ? *SeedOverride : static_cast<std::uint32_t>(std::time(nullptr)));

    TicksStopped = false;
    SoundLooping = false;

    SetTop(0);
    SetLeft(0);
    if (RunMode == TRunMode::Saver && !Hosted()) {
        const TSize screen = ScreenSize();
        SetWidth(screen.cx);
        SetHeight(screen.cy);
        SavedCursorPos = CursorPos();
        ShowCursor(false);
    } else {
        TSize window = PreviewWindowSize();
        if (RunMode == TRunMode::Preview && !Hosted() && !PreviewHostPlausible()) {
            // Refused as if it did not exist: the window is never made.
            PreviewParent = 0;
            window = {};
        }
        SetWidth(window.cx);
        SetHeight(window.cy);
    }

    Settings = LoadSettings();
    if (InputEndsSaver()) WarnUnverifiablePassword();
    if (Settings.RandomMode) PickRandomScene();
    MultiplySoundOn =
        Settings.SubSelection3 == 2 ? Settings.PoopSound == 2 : Settings.CatSound == 2;

    if (!Settings.AssetDirectory.empty() && Settings.AssetDirectory[0] == '+') {
        Timer1->SetInterval(0);
        MessageDlg(MissingFolderText(), TMsgDlgType::mtConfirmation, TMsgDlgBtn::mbYes, 0);
        ExitProcess(1);
    }

    if (RunMode == TRunMode::Saver) {
        BuiltScene(CurrentScene()).Loader();
    } else {
        RunPreview();
    }
    StartTimerAfterLoader();
}

void TMainForm::RunPreview() {
    // The preview is always silent: scenes that animate here lose their sound.
    if (Settings.RandomMode) {
        ShowPreviewStill(3);
        Timer1->SetInterval(0);
        return;
    }
    switch (CurrentScene()) {
        case SceneKind::RabbitScene:
            ShowPreviewStill(0);
            Timer1->SetInterval(0);
            break;
        case SceneKind::FaceScene:
            ShowPreviewStill(1);
            Timer1->SetInterval(0);
            break;
        case SceneKind::LogoScene:
            ShowPreviewStill(2);
            Timer1->SetInterval(0);
            break;
        case SceneKind::FrogScene:
            Settings.FrogSound = 1;
            BuiltScene(SceneKind::FrogScene).Loader();
            break;
        case SceneKind::MultiplyScene:
            MultiplySoundOn = false;
            BuiltScene(SceneKind::MultiplyScene).Loader();
            break;
        case SceneKind::CircuitScene:
            BuiltScene(SceneKind::CircuitScene).Loader();
            break;
        case SceneKind::OldComputerScene:
            Settings.OldComputerSound = 1;
            BuiltScene(SceneKind::OldComputerScene).Loader();
            break;
    }
}

void TMainForm::StartTimerAfterLoader() {
    // An interval of 0 (a still picture) keeps the ticks stopped for good.
    if (Timer1->Interval() != 0) Timer1->SetEnabled(true);
}

void TMainForm::ShowPreviewStill(int index) {
    FitImage1ToWindow();
    ShowOnlyImage1();

    PictureFilePath = AssetPath("sample.bmp");
    if (!FileExists(PictureFilePath)) ReportMissingFile(PictureFilePath);
    WorkBitmap1.LoadFromFile(PictureFilePath);

    // Four stills side by side; each copy starts one pixel inside its still.
    const int w = WorkBitmap1.Width() / 4;
    const int h = WorkBitmap1.Height();
    const int x = (Image1->Width() - w) / 2;
    const int y = (Image1->Height() - h) / 2;
    Image1->Canvas().CopyRect(Rect(x, y, x + w, y + h), WorkBitmap1.Canvas(),
                              Rect(index * w + 1, 1, (index + 1) * w + 1, h));
}

void TMainForm::CreateParams(TCreateParams& params) {
    TForm::CreateParams(params);
    if (RunMode == TRunMode::Preview || Hosted()) {
        params.WndParent = Hosted() ? HostWindow : PreviewParent;
        params.Style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
    }
    Application().OnMessage = [this](TMsg& msg, bool& handled) { AppMessage(msg, handled); };
    appMessageInstalled_ = true;
}

void TMainForm::AppMessage(TMsg& msg, bool& handled) {
    // Another saver must not start over this one, and a posted close (the
    // window manager's) must not end it past the password.
    if (msg.message == WM_SYSCOMMAND && (msg.wParam == SC_CLOSE || msg.wParam == SC_SCREENSAVE)) {
        handled = true;
    }
}

void TMainForm::FormCloseQuery(TComponent&, bool& canClose) {
    // A stored value that can verify nothing would keep the saver up for
    // ever, so it counts as no password.
    const bool passwordOn =
        Settings.PasswordOn && passwordPrompt_ && CanVerifyPassword(Settings.PasswordHash);
    if (RunMode == TRunMode::Saver && passwordOn) {
        ShowCursor(true);
        if (passwordPrompt_->Showing()) {
            canClose = false;
            ShowCursor(false);
        } else if (passwordPrompt_->Ask(Settings.PasswordHash) != mrOk) {
            canClose = false;
            SavedCursorPos = CursorPos();
            ShowCursor(false);
        }
    }
    if (SoundLooping) StopSound();
}

void TMainForm::FormDestroy(TComponent&) {
    ShowCursor(true);
}

void TMainForm::CloseOnMove(int x, int y) {
    if (!InputEndsSaver()) return;
    if (x != SavedCursorPos.x || y != SavedCursorPos.y) Close();
}

void TMainForm::FormKeyDown(TComponent&, std::uint16_t&, TShiftState) {
    if (InputEndsSaver()) Close();
}

void TMainForm::FormMouseDown(TComponent&, TMouseButton, TShiftState, int, int) {
    if (InputEndsSaver()) Close();
}

void TMainForm::FormMouseMove(TComponent&, TShiftState, int x, int y) {
    CloseOnMove(x, y);
}

void TMainForm::Image1MouseDown(TComponent&, TMouseButton, TShiftState, int, int) {
    if (InputEndsSaver()) Close();
}

void TMainForm::Image1MouseMove(TComponent&, TShiftState, int x, int y) {
    CloseOnMove(x, y);
}

void TMainForm::Timer1Timer(TComponent&) {
    if (TicksStopped) return;
    BuiltScene(CurrentScene()).Tick();
}

}  // namespace qlx
