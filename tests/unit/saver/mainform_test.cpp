/*
 * Tests for the saver's main form, run against a headless backend that records message boxes,
 * cursor show and hide calls, sounds, window parameters and modal prompts. Each test writes a
 * QLX.ini into a temporary config folder, creates the form, and checks the result: the component
 * layout, the order of construction steps, scene choice from stored or random settings, preview
 * stills, which input closes the saver, which posted commands are dropped, the password close
 * query, and timer dispatch. MainFormTest::Restart stands in for a fresh process by resetting the
 * shared globals and making a new backend, so one test can cover both run modes in turn. When
 * construction fails, a HeadlessExit or an Exception comes out of Create, and the message box text
 * is left in backend->Messages.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/unit/settings/TestSupport.h"
#include "platform/base/Exception.h"
#include "platform/base/Random.h"
#include "platform/headless/HeadlessBackend.h"
#include "platform/raster/Canvas.h"
#include "png/PNGImage.h"
#include "saver/Main.h"
#include "saver/StartUp.h"
#include "saver/toolkit/Toolkit.h"
#include "settings/Password.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;

// ResetScenes walks this list, so a scene kind left out of it keeps its state from one test to the
// next.
constexpr SceneKind AllScenes[] = {
    SceneKind::OldComputerScene, SceneKind::CircuitScene,  SceneKind::FrogScene,
    SceneKind::RabbitScene,      SceneKind::MultiplyScene, SceneKind::LogoScene,
    SceneKind::FaceScene,
};

// Scenes whose SceneFor entry has an empty Reset are skipped rather than called.
void ResetScenes() {
    for (SceneKind k : AllScenes) {
        if (auto reset = SceneFor(k).Reset) reset();
    }
}

// A scene counts as built only when it has both a Loader and a Tick; the preview test uses this to
// tell an expected "scene not built" exception apart from a real failure.
bool Built(SceneKind kind) {
    const SceneFunctions f = SceneFor(kind);
    return f.Loader && f.Tick;
}

// The settings that select each scene.
std::string SelectionIni(SceneKind kind) {
    // MSEL picks the group and SSELn picks within group n: group 1 is old computer or circuit, 2
    // is frog or rabbit, 3 is multiply with no sub key, and 4 is logo or face.
    switch (kind) {
        case SceneKind::OldComputerScene:
            return "[MAIN_SEL]\nMSEL=1\n[SUB_SEL]\nSSEL1=1\n";
        case SceneKind::CircuitScene:
            return "[MAIN_SEL]\nMSEL=1\n[SUB_SEL]\nSSEL1=2\n";
        case SceneKind::FrogScene:
            return "[MAIN_SEL]\nMSEL=2\n[SUB_SEL]\nSSEL2=1\n";
        case SceneKind::RabbitScene:
            return "[MAIN_SEL]\nMSEL=2\n[SUB_SEL]\nSSEL2=2\n";
        case SceneKind::MultiplyScene:
            return "[MAIN_SEL]\nMSEL=3\n";
        case SceneKind::LogoScene:
            return "[MAIN_SEL]\nMSEL=4\n[SUB_SEL]\nSSEL4=1\n";
        case SceneKind::FaceScene:
            return "[MAIN_SEL]\nMSEL=4\n[SUB_SEL]\nSSEL4=2\n";
    }
    // Reached only for a value outside the listed enumerators; the empty text leaves the ini with
    // just the folder entry.
    return {};
}

// "sample.bmp": four 100 x 80 stills. Row 0 of every still is black and its
// column 0 carries the still's own marker, so a copy that starts one pixel
// inside shows neither.
constexpr TColor StillColor[4] = {clRed, clLime, clBlue, clYellow};
// Example: pixel (250, 10) falls in still 2 at offset 50 and is clBlue, pixel (300, 10) is the
// marker of still 3 and is clOlive, and any pixel in row 0 is black.
constexpr TColor StillMarker[4] = {clMaroon, clGreen, clNavy, clOlive};

// Builds the whole strip in one 400 x 80 bitmap, so still n takes columns 100n to 100n + 99.
void WriteSampleBmp(const std::string& path) {
    TBitmap bmp(400, 80, pf24bit);
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 400; ++x) {
            const int still = x / 100;
            const TColor c = y == 0         ? clBlack
                             : x % 100 == 0 ? StillMarker[still]
                                            : StillColor[still];
            // Row 0 is tested first, so the marker column is black in that row as well.
            bmp.SetPixel(x, y, c);
        }
    }
    // The preview tests read this file back, and the missing-sample test deletes it to make the
    // loader fail.
    bmp.SaveToFile(path);
}

// The hash is slow to make on purpose; one serves every test.
const std::string& ValidHash() {
    // The function-local static is hashed once, on first use, and every password test compares
    // against that same string.
    static const std::string hash = HashPassword("secret");
    return hash;
}

// The form under test hands its stored hash to this form's StoredHash, and the OnShowModal
// handlers read it from there.
class TTestPrompt : public TForm {
public:
    explicit TTestPrompt(TComponent* owner) : TForm(owner, "PassOutForm") {}
    std::string StoredHash;
};

class MainFormTest : public ::testing::Test {
protected:
    // Every test starts with this layout: the qlx config folder, the sample strip, four blank 20 x
    // 20 pictures and links to any generated assets, then a saver-mode restart.
    void SetUp() override {
        fs::create_directories(config.Path() / "qlx");
        WriteSampleBmp(assets / "sample.bmp");
        // With k from 1 to 4 this writes kero1_b.png through kero4_b.png.
        for (int k = 1; k <= 4; ++k) {
            TPNGImage png;
            const TBitmap pose(20, 20, pf24bit);
            png.Assign(&pose);
            png.SaveToFile(assets / ("kero" + std::to_string(k) + "_b.png"));
        }
        // The other scenes' pictures and sounds, when they have been generated.
        const fs::path generated = fs::path(QLX_BINARY_DIR) / "assets";
        // If the folder has not been generated, scenes that need those files fail to load; the
        // preview test turns such an exit into a failure that names this cause.
        if (fs::is_directory(generated)) {
            for (const auto& entry : fs::directory_iterator(generated)) {
                const fs::path link = assets.Path() / entry.path().filename();
                // Files that already exist are kept, so the test's own sample.bmp is never
                // replaced by a generated file of the same name.
                if (!fs::exists(link)) fs::create_symlink(entry.path(), link);
            }
        }
        Restart(TRunMode::Saver);
    }

    // Puts the globals back to configure mode, with no preview parent and no seed override, so
    // tests in other suites do not inherit saver state.
    void TearDown() override {
        prompt.reset();
        backend.reset();
        SeedOverride.reset();
        RunMode = TRunMode::Configure;
        PreviewParent = 0;
        ResetSharedSceneState();
        ResetScenes();
    }

    // A fresh process: no forms, shared state at its start values.
    void Restart(TRunMode mode) {
        // The old prompt and backend go first, then the shared and per-scene state is reset, and
        // only then is a new backend built, so nothing from the previous run stays attached.
        prompt.reset();
        backend.reset();
        ResetSharedSceneState();
        ResetScenes();
        // A fixed seed makes random-mode picks repeat from run to run; single tests replace it
        // with their own seed.
        SeedOverride = 12345;
        RunMode = mode;
        // In preview the form's parent is the fake window 555, and the form takes that window's
        // 200 x 160 size, set two lines below.
        PreviewParent = mode == TRunMode::Preview ? PreviewWindow : 0;
        backend = std::make_unique<HeadlessBackend>();
        // The form saves this position at construction, and the input tests measure movement
        // against (300, 200).
        backend->Cursor = {300, 200};
        backend->ForeignWindows[PreviewWindow] = {200, 160};
    }

    // The settings file: the test's asset folder plus extra.
    void WriteIni(const std::string& extra, bool withFolder = true) {
        // With withFolder false there is no [PATH] section, so the form's folder test fails and
        // the program exits with code 1.
        std::string text = withFolder ? "[PATH]\nPT=" + assets.Path().string() + "\n" : "";
        // XDG_CONFIG_HOME points at config, which is why the form reads this file.
        test::WriteBytes(config / "qlx/QLX.ini", text + extra);
    }

    // Construction goes through the application, so a failed load shows up as an exception thrown
    // from this call rather than as a null result.
    TMainForm* Create() { return Application().CreateForm<TMainForm>(); }

    // A saver window with the old computer scene and a prompt form behind it.
    TMainForm* CreateWithPrompt(const std::string& extra) {
        WriteIni(SelectionIni(SceneKind::OldComputerScene) + extra);
        TMainForm* form = Create();
        promptForm = Application().CreateForm<TTestPrompt>();
        // The fixture owns the prompt and releases it in Restart and TearDown, while the form is
        // given only a raw pointer to it.
        prompt = std::make_unique<ModalPasswordPrompt<TTestPrompt>>(*promptForm);
        form->SetPasswordPrompt(prompt.get());
        return form;
    }

    // A close that the form allows shows up as application termination.
    bool Closed() const { return Application().Terminated(); }

    // Only needs to match between the backend's foreign window, PreviewParent and the WndParent
    // check.
    static constexpr std::uintptr_t PreviewWindow = 555;
    test::TempDir config;
    test::TempDir assets;
    // Members are initialised in declaration order, so config exists before its path is exported
    // here, and the variable is put back before config is removed.
    test::ScopedEnv env{"XDG_CONFIG_HOME", config.Path().string()};
    std::unique_ptr<HeadlessBackend> backend;
    TTestPrompt* promptForm = nullptr;
    std::unique_ptr<ModalPasswordPrompt<TTestPrompt>> prompt;
};

// ------------------------------------------------------------ the window

TEST_F(MainFormTest, ComponentsComeInTheirOrderWithTheirDesignedGeometry) {
    WriteIni(SelectionIni(SceneKind::OldComputerScene));
    TMainForm* form = Create();
    // Compared by index, so both the order and the names of the form's components are fixed.
    const struct {
        std::string name;
        TRect bounds;
    } expected[] = {
        {"Image1", {}},  // the loader moves it
        {"Image2", Rect(112, 64, 112 + 97, 64 + 105)},
        {"Image3", Rect(216, 64, 216 + 105, 64 + 105)},
        {"Image4", Rect(328, 64, 328 + 97, 64 + 105)},
        {"Image5", Rect(432, 64, 432 + 97, 64 + 105)},
        {"Image6", Rect(432, 176, 432 + 17, 176 + 17)},
        {"mask", Rect(440, 232, 440 + 129, 232 + 25)},
        {"Timer1", {}},
    };
    // A component added or removed anywhere fails here, before the loop could read past the array.
    ASSERT_EQ(form->Components().size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const TComponent& c = *form->Components()[i];
        EXPECT_EQ(c.Name(), expected[i].name);
        const auto* control = dynamic_cast<const TControl*>(&c);
        // Entries with empty bounds, and components that are not controls, skip the geometry
        // check.
        if (control && !expected[i].bounds.IsEmpty()) {
            EXPECT_EQ(Rect(control->Left(), control->Top(), control->Left() + control->Width(),
                           control->Top() + control->Height()),
                      expected[i].bounds)
                << expected[i].name;
        }
    }
    EXPECT_EQ(form->Name(), "MainForm");
    EXPECT_EQ(form->BorderStyle, TBorderStyle::bsNone);
    EXPECT_EQ(form->FormStyle, TFormStyle::fsStayOnTop);
    EXPECT_TRUE(form->Image1->Stretch());
    EXPECT_FALSE(form->mask->Visible());
    // Creating the form also sets the global MainForm to it.
    EXPECT_EQ(MainForm, form);
}

TEST_F(MainFormTest, StoredPicturesHoldThePaletteAndTheDitherPatterns) {
    WriteIni(SelectionIni(SceneKind::OldComputerScene));
    TMainForm* form = Create();

    // Image6 carries a 256-colour palette: a 10 x 10 picture running from black at (0, 0) to white
    // at (9, 9).
    const TBitmap& six = form->Image6->Picture();
    EXPECT_EQ(six.Width(), 10);
    EXPECT_EQ(six.Height(), 10);
    EXPECT_EQ(six.PixelFormat(), pf8bit);
    EXPECT_EQ(six.Palette().size(), 256u);
    EXPECT_EQ(six.GetPixel(0, 0), clBlack);
    EXPECT_EQ(six.GetPixel(9, 9), clWhite);

    // The face scene takes its masks from here: the frame must be black and
    // each pattern must let through exactly its share of pixels.
    const TBitmap& m = form->mask->Picture();
    ASSERT_EQ(m.Width(), 120);
    ASSERT_EQ(m.Height(), 18);
    EXPECT_EQ(m.PixelFormat(), pf8bit);
    // Rows 0 and 17 form the top and bottom frame around the 16-row patterns.
    for (int x = 0; x < 120; ++x) {
        EXPECT_EQ(m.GetPixel(x, 0), clBlack) << x;
        EXPECT_EQ(m.GetPixel(x, 17), clBlack) << x;
    }
    // Pattern i covers columns 17i + 1 to 17i + 16, with a black column at 17i before it; for
    // example pattern 6 covers 103 to 118, and column 119 closes the strip. The counts are out of
    // 256 pixels, so 128 is exactly half.
    const int whiteCount[7] = {0, 64, 128, 192, 224, 240, 208};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(m.GetPixel(17 * i, 5), clBlack) << "frame before pattern " << i;
        int white = 0;
        for (int y = 1; y <= 16; ++y) {
            for (int x = 1; x <= 16; ++x) {
                const TColor c = m.GetPixel(17 * i + x, y);
                ASSERT_TRUE(c == clWhite || c == clBlack);
                white += c == clWhite;
            }
        }
        EXPECT_EQ(white, whiteCount[i]) << "pattern " << i;
    }
    EXPECT_EQ(m.GetPixel(119, 5), clBlack);
    // Pattern 2 is a checkerboard with white where x + y is odd.
    EXPECT_EQ(m.GetPixel(34 + 1 + 1, 1 + 0), clWhite);
    // Pattern 2 starts at column 35, so (35, 1) is pattern point (0, 0), where x + y is even, and
    // stays black.
    EXPECT_EQ(m.GetPixel(34 + 1 + 0, 1 + 0), clBlack);
}

// ---------------------------------------------------------- construction

TEST_F(MainFormTest, SaverTakesTheScreenHidesTheCursorAndStartsTheTimerAfterTheLoader) {
    WriteIni(SelectionIni(SceneKind::OldComputerScene));
    // Both flags are set beforehand so that their being false afterwards proves construction
    // cleared them.
    TicksStopped = true;
    SoundLooping = true;
    TMainForm* form = Create();
    EXPECT_EQ(form->Left(), 0);
    EXPECT_EQ(form->Top(), 0);
    EXPECT_EQ(form->Width(), 1024);
    EXPECT_EQ(form->Height(), 768);
    // The loader saw the final size.
    EXPECT_EQ(form->Image1->Width(), 1024);
    EXPECT_EQ(form->Image1->Height(), 768);
    EXPECT_EQ(form->SavedCursorPos, (TPoint{300, 200}));
    // One entry per show or hide request; the single false is the hide done at construction.
    EXPECT_EQ(backend->CursorCalls, std::vector<bool>{false});
    EXPECT_FALSE(TicksStopped);
    EXPECT_FALSE(SoundLooping);
    EXPECT_TRUE(form->Timer1->Enabled());
    EXPECT_EQ(form->Timer1->Interval(), 100u);
    // The saver window has no parent and the plain popup style, unlike the preview's child window.
    EXPECT_EQ(backend->CreateParams[form].WndParent, 0u);
    EXPECT_EQ(backend->CreateParams[form].Style, WS_POPUP);
}

TEST_F(MainFormTest, SettingsAreReadAfterTheWindowIsSizedAndBeforeTheFolderTest) {
    // A malformed legacy password stops the program while the settings are
    // read: by then the window is sized and the cursor hidden, the timer is
    // still off, and the missing folder has not been looked at yet.
    WriteIni("[PASSW]\nPSW=abc\n", false);
    TicksStopped = true;
    struct Seen {
        TSize size;
        TPoint saved;
        int cursor;
        bool ticksStopped;
        bool timerEnabled;
    };
    std::vector<Seen> seen;
    // Runs while the message box is up, capturing the form's state at that moment.
    backend->OnMessageDlg = [&](const RecordedMessageDlg&) {
        seen.push_back({{MainForm->Width(), MainForm->Height()},
                        MainForm->SavedCursorPos,
                        backend->CursorCount,
                        TicksStopped,
                        MainForm->Timer1->Enabled()});
    };
    // Create is expected to throw HeadlessExit; FAIL runs only if construction returns normally.
    try {
        Create();
        FAIL() << "construction went on past a malformed password";
    } catch (const HeadlessExit& e) {
        EXPECT_EQ(e.code, 1);
    }
    ASSERT_EQ(backend->Messages.size(), 1u);
    EXPECT_EQ(backend->Messages[0].text, "不整なパスワードの設定");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].size, (TSize{1024, 768}));
    EXPECT_EQ(seen[0].saved, (TPoint{300, 200}));
    // A count of -1 means one hide is outstanding; after the exit the count is back to 0.
    EXPECT_EQ(seen[0].cursor, -1);
    EXPECT_FALSE(seen[0].ticksStopped);
    EXPECT_FALSE(seen[0].timerEnabled);
    // The window that never came up gives the cursor back.
    EXPECT_EQ(backend->CursorCount, 0);
    // A form that never finished constructing leaves MainForm null.
    EXPECT_EQ(MainForm, nullptr);
}

TEST_F(MainFormTest, MissingFolderBoxEndsBothModesWithOne) {
    const std::string expectedText =
        "\xef\xbc\xb1\xef\xbc\xac\xef\xbc\xb8\xe3\x80\x80\xe3\x82\xb9\xe3\x82\xaf\xe3\x83\xaa"
        "\xe3\x83\xbc\xe3\x83\xb3\xe3\x82\xbb\xe3\x83\xbc\xe3\x83\x90\xe3\x83\xbc"
        "\x0a\x0d\x0a\x0d"
        "\xe3\x82\xa4\xe3\x83\x8b\xe3\x82\xb7\xe3\x83\xa3\xe3\x83\xab\xe3\x83\x95\xe3\x82\xa1"
        "\xe3\x82\xa4\xe3\x83\xab\xe3\x81\x8c\xe3\x81\x82\xe3\x82\x8a\xe3\x81\xbe\xe3\x81\x9b"
        "\xe3\x82\x93\xe3\x80\x82"
        "\x0a\x0d\x0a\x0d"
        "\xe5\x86\x8d\xe3\x82\xa4\xe3\x83\xb3\xe3\x82\xb9\xe3\x83\x88\xe3\x83\xbc\xe3\x83\xab"
        "\xe3\x81\x97\xe3\x81\xa6\xe3\x81\x8f\xe3\x81\xa0\xe3\x81\x95\xe3\x81\x84\xe3\x80\x82"
        "\x20";
    // Both modes must show the same box and end with exit code 1.
    for (TRunMode mode : {TRunMode::Saver, TRunMode::Preview}) {
        SCOPED_TRACE(mode == TRunMode::Saver ? "Saver" : "Preview");
        Restart(mode);
        // Random mode with only the face ticked: the choice is made before the test.
        WriteIni(
            "[RAND_MODE]\nRANDM=ON\n[RAMDOM CEKED]\nRB1=OFF\nRB2=OFF\nRC1=OFF\nRC2=OFF\n"
            "RZ1=OFF\nRZ2=OFF\nRS1=OFF\n",
            false);
        std::optional<unsigned> intervalAtBox;
        int groupAtBox = 0;
        // An interval of 0 shows the timer was never started, and group 4 shows the random pick of
        // the face scene was applied before the folder test.
        backend->OnMessageDlg = [&](const RecordedMessageDlg&) {
            intervalAtBox = MainForm->Timer1->Interval();
            groupAtBox = Settings.MainSelection;
        };
        try {
            Create();
            ADD_FAILURE() << "no exit";
        } catch (const HeadlessExit& e) {
            EXPECT_EQ(e.code, 1);
        }
        ASSERT_EQ(backend->Messages.size(), 1u);
        EXPECT_EQ(backend->Messages[0].text, expectedText);
        // The text the form shows must be exactly what MissingFolderText returns.
        EXPECT_EQ(MissingFolderText(), expectedText);
        EXPECT_EQ(backend->Messages[0].type, TMsgDlgType::mtConfirmation);
        EXPECT_EQ(backend->Messages[0].button, TMsgDlgBtn::mbYes);
        EXPECT_EQ(backend->Messages[0].helpContext, 0);
        EXPECT_EQ(intervalAtBox, 0u);
        EXPECT_EQ(groupAtBox, 4);
        EXPECT_EQ(Settings.SubSelection4, 2);
    }
}

TEST_F(MainFormTest, SeededGeneratorMakesTheRandomChoiceRepeatable) {
    // The choice is the first draws of the sequence the form seeds itself.
    for (std::uint32_t seed : {1u, 777u, 31337u}) {
        // For each seed, the expected choice is worked out by seeding the generator and drawing
        // once, the same way the form does.
        SCOPED_TRACE(seed);
        SeedRandom(seed);
        const int k = RandomInt(8);

        Restart(TRunMode::Preview);
        // SeedOverride makes the form seed its generator with this seed, so its first draw equals
        // k.
        SeedOverride = seed;
        WriteIni("[RAND_MODE]\nRANDM=ON\n");
        Create();
        // Draw k picks group k / 2 + 1 and sub k % 2 + 1; for example k = 5 gives group 3 with sub
        // 2.
        EXPECT_EQ(Settings.MainSelection, k / 2 + 1);
        const int subs[] = {Settings.SubSelection1, Settings.SubSelection2, Settings.SubSelection3,
                            Settings.SubSelection4};
        EXPECT_EQ(subs[k / 2], k % 2 + 1);
    }
}

// ---------------------------------------------------------- scene choice

TEST(SceneChoiceTest, GroupsAreTestedTwoThreeFourThenEverythingIsBasic) {
    const struct {
        int main, sub1, sub2, sub3, sub4;
        SceneKind scene;
    } cases[] = {
        {2, 2, 2, 1, 1, SceneKind::RabbitScene},   {2, 2, 1, 2, 2, SceneKind::FrogScene},
        {3, 2, 2, 1, 2, SceneKind::MultiplyScene}, {3, 1, 1, 2, 1, SceneKind::MultiplyScene},
        {4, 2, 2, 2, 2, SceneKind::FaceScene},     {4, 2, 2, 2, 1, SceneKind::LogoScene},
        {1, 2, 1, 1, 1, SceneKind::CircuitScene},  {1, 1, 2, 2, 2, SceneKind::OldComputerScene},
        {0, 2, 1, 1, 1, SceneKind::CircuitScene},  {7, 1, 2, 2, 2, SceneKind::OldComputerScene},
    };
    // Settings is a global, so it is saved here and restored after the loop for later tests.
    const SaverSettings saved = Settings;
    // Groups 2, 3 and 4 follow their own sub keys, and group 3 ignores its sub; any other group,
    // such as 0 or 7, falls back to group 1, where sub1 = 2 gives circuit.
    for (const auto& c : cases) {
        Settings.MainSelection = c.main;
        Settings.SubSelection1 = c.sub1;
        Settings.SubSelection2 = c.sub2;
        Settings.SubSelection3 = c.sub3;
        Settings.SubSelection4 = c.sub4;
        EXPECT_EQ(CurrentScene(), c.scene) << c.main << " " << c.sub1 << c.sub2 << c.sub3 << c.sub4;
    }
    Settings = saved;
}

class PickRandomSceneTest : public ::testing::Test {
protected:
    // Resetting around each test keeps the random picks from seeing state left by other tests.
    void SetUp() override { ResetSharedSceneState(); }
    void TearDown() override { ResetSharedSceneState(); }
    // All eight ticks are cleared first, so only the listed indices stay set; index 2g + s picks
    // group g + 1, sub s + 1.
    static void TickOnly(std::initializer_list<int> ticked) {
        Settings.RandomTicks.fill(false);
        for (int k : ticked) Settings.RandomTicks[static_cast<std::size_t>(k)] = true;
    }
};

TEST_F(PickRandomSceneTest, EveryTickedSceneIsEquallyLikelyAndNoOtherComesUp) {
    // Old computer, circuit and face: a choice that moves on to the next
    // ticked scene after a miss would favour the face six to one.
    std::map<std::pair<int, int>, int> counts;
    // Three ticked scenes over 3000 seeds should come out near 1000 each; the 900 to 1100 bounds
    // allow sampling spread.
    for (std::uint32_t seed = 0; seed < 3000; ++seed) {
        Settings = SaverSettings{};
        TickOnly({0, 1, 7});
        SeedRandom(seed);
        PickRandomScene();
        // Only groups 1 and 4 can come up here, so the other sub selections are never read.
        const int sub =
            Settings.MainSelection == 1 ? Settings.SubSelection1 : Settings.SubSelection4;
        ++counts[{Settings.MainSelection, sub}];
    }
    ASSERT_EQ(counts.size(), 3u);
    for (auto [scene, n] : counts) {
        EXPECT_TRUE(scene == std::make_pair(1, 1) || scene == std::make_pair(1, 2) ||
                    scene == std::make_pair(4, 2));
        EXPECT_GT(n, 900) << scene.first << "/" << scene.second;
        EXPECT_LT(n, 1100) << scene.first << "/" << scene.second;
    }
}

TEST_F(PickRandomSceneTest, TakingASceneSetsOnlyItsGroupAndSubSelection) {
    // Every sub selection starts at 2, so a write to any group other than the picked one would
    // show.
    Settings.SubSelection1 = Settings.SubSelection2 = Settings.SubSelection3 = 2;
    Settings.SubSelection4 = 2;
    TickOnly({6});  // the logo
    SeedRandom(5);
    PickRandomScene();
    EXPECT_EQ(Settings.MainSelection, 4);
    EXPECT_EQ(Settings.SubSelection4, 1);
    EXPECT_EQ(Settings.SubSelection1, 2);
    EXPECT_EQ(Settings.SubSelection2, 2);
    EXPECT_EQ(Settings.SubSelection3, 2);
}

TEST_F(PickRandomSceneTest, NothingTickedKeepsTheStoredChoice) {
    Settings.MainSelection = 2;
    Settings.SubSelection2 = 2;
    TickOnly({});
    const SaverSettings before = Settings;
    PickRandomScene();  // must return
    // The whole settings object is compared, not just the selection fields.
    EXPECT_EQ(Settings, before);
}

TEST_F(MainFormTest, RandomModeRunsATickedSceneInSaverAndTheRandomStillInPreview) {
    // Every tick key except RB1 is off, so in saver mode only the old computer can be picked, even
    // though the face is stored.
    const std::string ini = SelectionIni(SceneKind::FaceScene) +
                            "[RAND_MODE]\nRANDM=ON\n[RAMDOM CEKED]\nRB2=OFF\nRC1=OFF\nRC2=OFF\n"
                            "RZ1=OFF\nRZ2=OFF\nRS1=OFF\nRS2=OFF\n";
    WriteIni(ini);
    TMainForm* form = Create();
    // The saver runs the randomly picked scene, and the stored face sub choice stays 2.
    EXPECT_EQ(CurrentScene(), SceneKind::OldComputerScene);
    EXPECT_EQ(form->Timer1->Interval(), 100u);
    EXPECT_EQ(Settings.SubSelection4, 2);

    Restart(TRunMode::Preview);
    WriteIni(ini);
    form = Create();
    // In preview, random mode shows still 3 with the timer off instead of running a scene.
    EXPECT_EQ(form->Image1->Canvas().Pixel(50, 40), StillColor[3]);
    EXPECT_FALSE(form->Timer1->Enabled());
}

// --------------------------------------------------------------- preview

TEST_F(MainFormTest, PreviewShowsStillsOrRunsTheSceneSilently) {
    const struct {
        const char* name;
        std::string ini;
        int still;  // -1: the scene animates
        SceneKind scene;
        unsigned interval;
    } cases[] = {
        {"random", "[RAND_MODE]\nRANDM=ON\n", 3, {}, 0},
        {"rabbit", SelectionIni(SceneKind::RabbitScene), 0, {}, 0},
        {"face", SelectionIni(SceneKind::FaceScene), 1, {}, 0},
        {"logo", SelectionIni(SceneKind::LogoScene), 2, {}, 0},
        {"frog", SelectionIni(SceneKind::FrogScene) + "[CAL_KERO_SOUND]\nCKS=OFF\n", -1,
         SceneKind::FrogScene, 300},
        {"multiply", SelectionIni(SceneKind::MultiplyScene) + "[MALT_NEKO_SOUND]\nMNS=OFF\n", -1,
         SceneKind::MultiplyScene, 2000},
        {"circuit", SelectionIni(SceneKind::CircuitScene), -1, SceneKind::CircuitScene, 1000},
        {"old computer", SelectionIni(SceneKind::OldComputerScene) + "[OLD_COMP_SOUND]\nOCS=OFF\n",
         -1, SceneKind::OldComputerScene, 100},
    };
    // Each case runs in a fresh preview process, so no scene state is carried over between cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart(TRunMode::Preview);
        WriteIni(c.ini);
        TMainForm* form = nullptr;
        try {
            // A scene that is not built yet throws "scene not built"; form stays null, and only
            // the checks before the continue run.
            form = Create();
        } catch (const Exception& e) {
            // A scene of a later step: the choice is still checked below.
            EXPECT_FALSE(Built(c.scene)) << e.what();
            EXPECT_STREQ(e.what(), "scene not built");
        } catch (const HeadlessExit& e) {
            FAIL() << "exit " << e.code << " (are the assets generated?)";
        }
        // The preview never hides the cursor and never makes a sound.
        for (bool call : backend->CursorCalls) EXPECT_TRUE(call);
        EXPECT_TRUE(backend->Sounds.empty());
        // Whatever the sound keys in the file say, the preview ends with both sound settings at 1
        // and multiply sound off.
        EXPECT_EQ(Settings.FrogSound, 1);
        EXPECT_EQ(Settings.OldComputerSound, 1);
        EXPECT_FALSE(MultiplySoundOn);
        if (!form) continue;
        EXPECT_EQ(form->Width(), 200);
        EXPECT_EQ(form->Height(), 160);
        EXPECT_EQ(backend->CreateParams[form].WndParent, PreviewWindow);
        EXPECT_EQ(backend->CreateParams[form].Style,
                  WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
        // Stills leave the timer at 0 and off; the animated scenes run at 300 (frog), 2000
        // (multiply), 1000 (circuit) and 100 (old computer).
        EXPECT_EQ(form->Timer1->Interval(), c.interval);
        EXPECT_EQ(form->Timer1->Enabled(), c.interval != 0);
        if (c.still >= 0) {
            // (100, 80) is the centre of the 200 x 160 window and lies inside the centred still.
            EXPECT_EQ(form->Image1->Canvas().Pixel(100, 80), StillColor[c.still]);
        } else {
            EXPECT_EQ(CurrentScene(), c.scene);
        }
    }
}

TEST_F(MainFormTest, PreviewStillIsCopiedFromOnePixelInsideAndCentred) {
    Restart(TRunMode::Preview);
    WriteIni(SelectionIni(SceneKind::RabbitScene));
    TMainForm* form = Create();
    for (int index = 0; index < 4; ++index) {
        SCOPED_TRACE(index);
        // The picture is cleared so that each index is drawn onto an empty picture rather than
        // over the last one.
        form->Image1->Picture() = TBitmap();
        form->ShowPreviewStill(index);
        TCanvas& c = form->Image1->Canvas();
        EXPECT_EQ(form->Image1->Width(), 200);
        EXPECT_EQ(form->Image1->Height(), 160);
        // The still is 100 x 80 at (50, 40); around it the picture stays white.
        EXPECT_EQ(c.Pixel(50, 40), StillColor[index]);
        // Centring a 100 x 80 still in 200 x 160 puts it at columns 50 to 149 and rows 40 to 119;
        // (50, 40) holds still colour rather than the black row 0 or the marker column, which
        // shows the copy starts one pixel in.
        EXPECT_EQ(c.Pixel(148, 119), StillColor[index]);
        EXPECT_EQ(c.Pixel(49, 60), clWhite);
        EXPECT_EQ(c.Pixel(60, 39), clWhite);
        EXPECT_EQ(c.Pixel(60, 120), clWhite);
        EXPECT_EQ(c.Pixel(150, 60), clWhite);
        // Its last column is the first column of the next still.
        if (index < 3) {
            // Starting one column in means column 149 takes the first column of the next still,
            // which is its marker.
            EXPECT_EQ(c.Pixel(149, 60), StillMarker[index + 1]);
        }
    }
    // WorkBitmap1 keeps the whole 400-column strip, from which each still is cut.
    EXPECT_EQ(WorkBitmap1.Width(), 400);
    EXPECT_FALSE(form->Image2->Visible());
    EXPECT_FALSE(form->Image6->Visible());
    EXPECT_TRUE(form->Image1->Visible());
}

TEST_F(MainFormTest, MissingSampleBitmapIsReportedWithItsPath) {
    Restart(TRunMode::Preview);
    // The face selection shows a still in preview, so its loader needs sample.bmp.
    fs::remove(assets / "sample.bmp");
    WriteIni(SelectionIni(SceneKind::FaceScene));
    EXPECT_THROW(Create(), HeadlessExit);
    ASSERT_EQ(backend->Messages.size(), 1u);
    EXPECT_EQ(backend->Messages[0].text, "指定のファイルがありません : " + (assets / "sample.bmp"));
    // The missing-file box uses mbNo, unlike the missing-folder box's mbYes.
    EXPECT_EQ(backend->Messages[0].button, TMsgDlgBtn::mbNo);
}

// ----------------------------------------------------------------- input

TEST_F(MainFormTest, InputClosesOnlyTheSaverAndOnlyAwayFromTheSavedPosition) {
    using Event = std::function<void(TMainForm&)>;
    // The saved position is (300, 200) from Restart: a move of one pixel in any direction closes
    // the saver, and any button or key closes it wherever the cursor is.
    const struct {
        const char* name;
        Event event;
        bool closesSaver;
    } cases[] = {
        {"form move at saved", [](TMainForm& f) { f.MouseMove(0, 300, 200); }, false},
        {"form move x+1", [](TMainForm& f) { f.MouseMove(0, 301, 200); }, true},
        {"form move y-1", [](TMainForm& f) { f.MouseMove(0, 300, 199); }, true},
        {"image move at saved", [](TMainForm& f) { f.Image1->MouseMove(0, 300, 200); }, false},
        {"image move x-1", [](TMainForm& f) { f.Image1->MouseMove(0, 299, 200); }, true},
        {"form right button",
         [](TMainForm& f) { f.MouseDown(TMouseButton::mbRight, ssRight, 300, 200); }, true},
        {"image middle button",
         [](TMainForm& f) { f.Image1->MouseDown(TMouseButton::mbMiddle, ssMiddle, 300, 200); },
         true},
        {"shift key",
         [](TMainForm& f) {
             // KeyDown takes the key by non-const reference, so it needs a local variable.
             std::uint16_t key = VK_SHIFT;
             f.KeyDown(key, ssShift);
         },
         true},
        {"letter key",
         [](TMainForm& f) {
             std::uint16_t key = 'A';
             f.KeyDown(key, 0);
         },
         true},
    };
    // In preview, no case may close the form.
    for (TRunMode mode : {TRunMode::Saver, TRunMode::Preview}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(mode == TRunMode::Saver ? "Saver: " : "Preview: ") + c.name);
            Restart(mode);
            WriteIni(SelectionIni(SceneKind::OldComputerScene));
            TMainForm* form = Create();
            // Each case runs on its own fresh form, so one close cannot hide the result of the
            // next case.
            c.event(*form);
            EXPECT_EQ(Closed(), mode == TRunMode::Saver && c.closesSaver);
        }
    }
}

TEST_F(MainFormTest, PostedCloseAndScreenSaveCommandsAreDropped) {
    WriteIni(SelectionIni(SceneKind::OldComputerScene));
    Create();
    // Creating the form installs the application's OnMessage handler.
    ASSERT_TRUE(Application().OnMessage);
    const struct {
        TMsg msg;
        bool handled;
    } cases[] = {
        {{WM_SYSCOMMAND, SC_CLOSE, 0}, true},
        {{WM_SYSCOMMAND, SC_SCREENSAVE, 0}, true},
        {{WM_SYSCOMMAND, SC_CLOSE + 1, 0}, false},
        {{WM_SYSCOMMAND, 0xF020, 0}, false},
        {{0x0010, SC_CLOSE, 0}, false},
    };
    // Only SC_CLOSE and SC_SCREENSAVE under WM_SYSCOMMAND are marked handled; neighbouring values
    // and other message numbers pass through.
    for (const auto& c : cases) {
        TMsg msg = c.msg;
        bool handled = false;
        Application().OnMessage(msg, handled);
        EXPECT_EQ(handled, c.handled) << std::hex << c.msg.message << " " << c.msg.wParam;
    }
    EXPECT_FALSE(Closed());
    // The application outlives the window; its handler must go with it.
    Application().DestroyForms();
    // After DestroyForms the handler is empty again.
    EXPECT_FALSE(Application().OnMessage);
}

// ----------------------------------------------------------- close query

TEST_F(MainFormTest, RefusedPasswordKeepsTheSaverWithTheCursorHiddenAtItsNewPlace) {
    // PS=YES with a valid hash turns on the prompt for close requests.
    TMainForm* form = CreateWithPrompt("[PASS]\nPS=YES\n[PASSW]\nPSW=" + ValidHash() + "\n");
    SoundLooping = true;
    int shown = 0;
    std::string hashSeen;
    int cursorDuring = -99;
    // Stands in for the user: it records the hash and cursor state, moves the cursor to (50, 60)
    // and cancels.
    backend->OnShowModal = [&](TForm& f) {
        ++shown;
        hashSeen = static_cast<TTestPrompt&>(f).StoredHash;
        cursorDuring = backend->CursorCount;
        backend->Cursor = {50, 60};
        return mrCancel;
    };
    form->MouseMove(0, 301, 200);
    EXPECT_FALSE(Closed());
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(hashSeen, ValidHash());
    // The cursor is shown while the prompt is open (count 0) and hidden again after a refusal
    // (count -1).
    EXPECT_EQ(cursorDuring, 0);
    EXPECT_EQ(backend->CursorCount, -1);
    // The saved position becomes where the cursor was when the prompt closed, so a move to that
    // same point does not bring the prompt back.
    EXPECT_EQ(form->SavedCursorPos, (TPoint{50, 60}));
    // The loop stops even though the saver runs on.
    ASSERT_FALSE(backend->Sounds.empty());
    // A sound record with no path is the stop request, sent even though the saver keeps running.
    EXPECT_FALSE(backend->Sounds.back().path);

    // No move away from (50, 60), so no second prompt; the move to (51, 60) after it prompts
    // again.
    form->MouseMove(0, 50, 60);
    EXPECT_EQ(shown, 1);
    form->MouseMove(0, 51, 60);
    EXPECT_EQ(shown, 2);
    EXPECT_FALSE(Closed());
}

TEST_F(MainFormTest, AcceptedPasswordClosesWithTheCursorShown) {
    TMainForm* form = CreateWithPrompt("[PASS]\nPS=YES\n[PASSW]\nPSW=" + ValidHash() + "\n");
    SoundLooping = true;
    // Accepting lets the close go ahead.
    backend->OnShowModal = [&](TForm&) { return mrOk; };
    std::uint16_t key = VK_SPACE;
    form->KeyDown(key, 0);
    EXPECT_TRUE(Closed());
    EXPECT_EQ(backend->CursorCount, 0);
    ASSERT_FALSE(backend->Sounds.empty());
    EXPECT_FALSE(backend->Sounds.back().path);
    Application().DestroyForms();
    // Checked after DestroyForms: the hide from construction, then two shows.
    EXPECT_EQ(backend->CursorCalls, (std::vector<bool>{false, true, true}));
}

TEST_F(MainFormTest, CloseRequestWhileThePromptIsOpenIsRefused) {
    TMainForm* form = CreateWithPrompt("[PASS]\nPS=YES\n[PASSW]\nPSW=" + ValidHash() + "\n");
    SoundLooping = true;
    int shown = 0;
    std::vector<bool> nestedCursorCalls;
    std::size_t nestedStops = 0;
    // Inside the open prompt, a second close query is started by moving the mouse.
    backend->OnShowModal = [&](TForm&) {
        ++shown;
        const std::size_t calls = backend->CursorCalls.size();
        const std::size_t sounds = backend->Sounds.size();
        // (1, 1) is far from the saved position, so this move asks to close while the first prompt
        // is still open.
        form->MouseMove(0, 1, 1);
        nestedCursorCalls.assign(backend->CursorCalls.begin() + static_cast<long>(calls),
                                 backend->CursorCalls.end());
        nestedStops = backend->Sounds.size() - sounds;
        return mrCancel;
    };
    form->MouseMove(0, 301, 200);
    EXPECT_EQ(shown, 1);
    // The nested request only shows and then hides the cursor and stops the sound once; it does
    // not open a second prompt.
    EXPECT_EQ(nestedCursorCalls, (std::vector<bool>{true, false}));
    EXPECT_EQ(nestedStops, 1u);
    EXPECT_FALSE(Closed());
    // After the outer cancel the cursor is hidden again.
    EXPECT_EQ(backend->CursorCount, -1);
}

TEST_F(MainFormTest, PasswordThatCanVerifyNothingCountsAsOff) {
    const struct {
        const char* name;
        std::string ini;
        bool withPrompt;
        TRunMode mode;
    } cases[] = {
        {"switched off", "[PASS]\nPS=NO\n[PASSW]\nPSW=" + ValidHash() + "\n", true,
         TRunMode::Saver},
        {"empty", "[PASS]\nPS=YES\n", true, TRunMode::Saver},
        {"legacy", "[PASS]\nPS=YES\n[PASSW]\nPSW=4142\n", true, TRunMode::Saver},
        {"unparseable hash", "[PASS]\nPS=YES\n[PASSW]\nPSW=$argon2id$v=19$nonsense\n", true,
         TRunMode::Saver},
        {"no prompt", "[PASS]\nPS=YES\n[PASSW]\nPSW=" + ValidHash() + "\n", false, TRunMode::Saver},
        {"preview", "[PASS]\nPS=YES\n[PASSW]\nPSW=" + ValidHash() + "\n", true, TRunMode::Preview},
    };
    // In every case, closing goes ahead with no prompt, no cursor calls and a sound stop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Restart(c.mode);
        TMainForm* form = CreateWithPrompt(c.ini);
        // The no-prompt case takes back the pointer that CreateWithPrompt set.
        if (!c.withPrompt) form->SetPasswordPrompt(nullptr);
        SoundLooping = true;
        int shown = 0;
        // The comma operator counts the call and then returns mrCancel.
        backend->OnShowModal = [&](TForm&) { return ++shown, mrCancel; };
        const std::size_t cursorCalls = backend->CursorCalls.size();
        form->Close();
        EXPECT_TRUE(Closed());
        EXPECT_EQ(shown, 0);
        // No show or hide is made when the prompt is skipped.
        EXPECT_EQ(backend->CursorCalls.size(), cursorCalls);
        ASSERT_FALSE(backend->Sounds.empty());
        EXPECT_FALSE(backend->Sounds.back().path);
    }
}

// ------------------------------------------------------ scene dispatch

TEST_F(MainFormTest, TicksStoppedKeepsTheSceneStill) {
    WriteIni(SelectionIni(SceneKind::OldComputerScene));
    TMainForm* form = Create();
    // The old computer draws from the generator on every tick, so an
    // untouched sequence shows that no tick ran.
    SeedRandom(7);
    // The first value drawn after seed 7, used as the reference below.
    const int firstDraw = Rand();

    SeedRandom(7);
    TicksStopped = true;
    backend->FireTimer(*form->Timer1);
    // An unchanged first draw shows the tick drew nothing from the generator while ticks were
    // stopped.
    EXPECT_EQ(Rand(), firstDraw);

    SeedRandom(7);
    TicksStopped = false;
    backend->FireTimer(*form->Timer1);
    // With ticks running, the old computer scene draws during the tick, so the next draw differs.
    EXPECT_NE(Rand(), firstDraw);
}

}  // namespace
}  // namespace qlx
