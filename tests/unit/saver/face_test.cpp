#include "scenes/Face.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/base/Random.h"
#include "platform/headless/HeadlessBackend.h"
#include "platform/raster/Canvas.h"
#include "saver/Main.h"
#include "saver/toolkit/Toolkit.h"
#include "scene_support.h"

namespace qlx {
namespace {

// The seven dither patterns, one period each: 8 columns by 4 rows repeat
// over the whole 16 x 16 pattern ('#' lets the face through).
struct PatternCase {
    int whites;
    std::array<const char*, 4> period;
};
constexpr PatternCase Patterns[7] = {
    {0, {"........", "........", "........", "........"}},
    {64, {"...#...#", ".#...#..", "...#...#", ".#...#.."}},
    {128, {".#.#.#.#", "#.#.#.#.", ".#.#.#.#", "#.#.#.#."}},
    {192, {".#.#.#.#", "########", ".#.#.#.#", "########"}},
    {224, {"##.###.#", "########", ".###.###", "########"}},
    {240, {"####.###", "########", ".#######", "########"}},
    {208, {".#.#.#.#", "########", ".###.###", "########"}},
};

bool PatternWhiteAt(int pattern, int x, int y) {
    return Patterns[pattern].period[y % 4][x % 8] == '#';
}

// A colour for every face pixel, never black and never white, so a test can
// tell which face pixel (if any) a screen pixel shows.
TColor FacePixel(int x, int y) {
    return RGB(x & 0xFF, y & 0xFF, 0x40 | ((x >> 8) << 2) | (y >> 8));
}

// A white frame two pixels wide around the coloured face.
constexpr int Frame = 2;

TBitmap FramedFace(int width, int height) {
    TBitmap face(width, height, pf24bit);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool frame = x < Frame || y < Frame || x >= width - Frame || y >= height - Frame;
            face.SetPixel(x, y, frame ? clWhite : FacePixel(x, y));
        }
    }
    return face;
}

// What the screen must show of face pixel (x, y) at a stage: the frame has
// turned black, and stages 1..6 pass the face through mask stage - 1, laid
// in tiles from the face's corner.
TColor ExpectedFacePixel(int width, int height, int x, int y, int stage) {
    const bool frame = x < Frame || y < Frame || x >= width - Frame || y >= height - Frame;
    if (frame) return clBlack;
    if (stage < 7 && !PatternWhiteAt(stage - 1, x % 64 % 16, y % 64 % 16)) return clBlack;
    return FacePixel(x, y);
}

constexpr std::uint32_t Seed = 20261215;

// Passes boxes on to the backend, first letting the test look at the
// window while the box is open: a fatal box takes the window with it.
class PeekingDialogs : public DialogService {
  public:
    PeekingDialogs(HeadlessBackend& backend, std::function<void()> peek)
        : backend_(backend), peek_(std::move(peek)), previous_(Platform().Dialogs) {
        Platform().Dialogs = this;
    }
    ~PeekingDialogs() override { Platform().Dialogs = previous_; }
    int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgBtn button,
                   int helpContext) override {
        peek_();
        return backend_.MessageDlg(text, type, button, helpContext);
    }
    void ShowException(const std::string& title, const std::string& message) override {
        peek_();
        backend_.ShowException(title, message);
    }

  private:
    HeadlessBackend& backend_;
    std::function<void()> peek_;
    DialogService* previous_;
};

class FaceSceneTest : public test::SceneTest {
  protected:
    FaceSceneTest() : SceneTest(FaceReset) {}

    std::string FacePath() { return dir / "assets/FACE.bmp"; }
    void SaveFace(const TBitmap& face) { face.SaveToFile(FacePath()); }

    TMainForm& Build(int width, int height, bool sound) {
        SeedOverride = Seed;
        // The stored word is the opposite of what the dialog shows.
        return BuildScene(TRunMode::Saver, width, height,
                          std::string("[MAIN_SEL]\r\nMSEL=4\r\n[SUB_SEL]\r\nSSEL4=2\r\n") +
                              "[OTHER_FACE_SOUND]\r\nOFS=" + (sound ? "OFF" : "ON") + "\r\n");
    }

    // The build ends in an exit; returns its code. What the window showed
    // behind the box goes to shownBehindBox.
    int BuildExpectingExit(int width, int height) {
        PeekingDialogs dialogs(backend, [&] {
            shownBehindBox = MainForm ? FirstWrongPixel(width, height, 0, 0, 1) : "no window";
        });
        try {
            Build(width, height, true);
        } catch (const HeadlessExit& e) {
            return e.code;
        }
        ADD_FAILURE() << "the loader went on";
        return -1;
    }

    // The first screen pixel that differs from what the face at this stage
    // should leave there; empty when all agree.
    std::string FirstWrongPixel(int width, int height, int faceW, int faceH, int stage) {
        const FaceSceneState s = FaceState();
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const int fx = x - s.FaceX, fy = y - s.FaceY;
                const bool onFace = fx >= 0 && fy >= 0 && fx < faceW && fy < faceH;
                const TColor want =
                    onFace ? ExpectedFacePixel(faceW, faceH, fx, fy, stage) : clBlack;
                if (At(x, y) != want) {
                    return "screen " + std::to_string(x) + "," + std::to_string(y) + " face " +
                           std::to_string(fx) + "," + std::to_string(fy);
                }
            }
        }
        return {};
    }

    std::string shownBehindBox = "no box";
};

TEST_F(FaceSceneTest, MaskStripAndTheSixMasksFollowThePatternRules) {
    SaveFace(FramedFace(64, 64));
    Build(200, 100, false);

    const TBitmap& strip = MainForm->mask->Picture();
    ASSERT_EQ(strip.Width(), 120);
    ASSERT_EQ(strip.Height(), 18);
    EXPECT_EQ(strip.PixelFormat(), pf8bit);
    for (int x = 0; x < 120; ++x) {
        ASSERT_EQ(strip.GetPixel(x, 0), clBlack) << x;
        ASSERT_EQ(strip.GetPixel(x, 17), clBlack) << x;
    }
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE("pattern " + std::to_string(i));
        for (int y = 0; y < 18; ++y) ASSERT_EQ(strip.GetPixel(17 * i, y), clBlack);
        int whites = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const TColor c = strip.GetPixel(1 + 17 * i + x, 1 + y);
                ASSERT_TRUE(c == clBlack || c == clWhite) << x << "," << y;
                ASSERT_EQ(c == clWhite, PatternWhiteAt(i, x, y)) << x << "," << y;
                whites += c == clWhite;
            }
        }
        EXPECT_EQ(whites, Patterns[i].whites);
    }
    for (int y = 0; y < 18; ++y) EXPECT_EQ(strip.GetPixel(119, y), clBlack);

    // Mask i: pattern i in 4 x 4 copies, pure black and white for the AND.
    ASSERT_EQ(WorkBitmap3.Width(), 384);
    ASSERT_EQ(WorkBitmap3.Height(), 64);
    for (int i = 0; i < 6; ++i) {
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                const TColor want = PatternWhiteAt(i, x, y) ? clWhite : clBlack;
                ASSERT_EQ(WorkBitmap3.GetPixel(64 * i + x, y), want)
                    << "mask " << i << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(FaceSceneTest, FaceSitsCentredAndFadesInThroughTheMasksAtEverySize) {
    const struct {
        const char* label;
        int screenW, screenH, faceW, faceH, faceX, faceY;
    } cases[] = {
        {"300x400 on 640x480", 640, 480, 300, 400, 169, 39},
        {"300x400 on 1024x768", 1024, 768, 300, 400, 361, 183},
        {"640x480 fills 640x480", 640, 480, 640, 480, 0, 0},
        // Larger than the window: cut off on every side.
        {"700x500 on 640x480", 640, 480, 700, 500, -30, -10},
        {"odd sizes, 65x63 on 101x99", 101, 99, 65, 63, 17, 17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TearDown();
        SaveFace(FramedFace(c.faceW, c.faceH));
        TMainForm& form = Build(c.screenW, c.screenH, false);
        const FaceSceneState s = FaceState();
        EXPECT_EQ(s.FaceWidth, c.faceW);
        EXPECT_EQ(s.FaceHeight, c.faceH);
        EXPECT_EQ(s.FaceX, c.faceX);
        EXPECT_EQ(s.FaceY, c.faceY);
        EXPECT_EQ(form.Timer1->Interval(), 100u);
        ASSERT_EQ(form.Image1->Picture().Width(), c.screenW);
        ASSERT_EQ(form.Image1->Picture().Height(), c.screenH);

        // Black all over, to the last column and row, until the first tick;
        // the first tick draws the face through the all-black mask.
        EXPECT_EQ(FirstWrongPixel(c.screenW, c.screenH, 0, 0, 1), "") << "after the loader";
        for (int stage = 1; stage <= 7; ++stage) {
            Step(form);
            ASSERT_EQ(FaceState().FaceStage, stage);
            EXPECT_EQ(FirstWrongPixel(c.screenW, c.screenH, c.faceW, c.faceH, stage), "")
                << "stage " << stage;
        }
    }
}

TEST_F(FaceSceneTest, OnlyTheWhiteAroundTheCornerTurnsBlack) {
    // A white face with a black outline, a white eye closed in by the
    // outline, and a near-white patch that touches the background.
    constexpr TColor NearWhite = RGB(254, 255, 255);
    TBitmap face(40, 40, pf24bit);
    TCanvas& canvas = face.Canvas();
    canvas.Brush.Color = clWhite;
    canvas.FillRect(Rect(0, 0, 40, 40));
    canvas.Brush.Color = clRed;
    canvas.FillRect(Rect(10, 10, 30, 30));
    canvas.Brush.Color = clWhite;
    canvas.FillRect(Rect(15, 15, 20, 20));
    canvas.Brush.Color = NearWhite;
    canvas.FillRect(Rect(0, 34, 6, 40));
    SaveFace(face);

    TMainForm& form = Build(100, 100, false);
    for (int t = 0; t < 7; ++t) Step(form);
    const int x0 = FaceState().FaceX, y0 = FaceState().FaceY;
    ASSERT_EQ(x0, 29);
    const struct {
        int x, y;
        TColor color;
    } pixels[] = {
        {0, 0, clBlack}, {39, 39, clBlack}, {5, 20, clBlack},   {10, 10, clRed},
        {29, 29, clRed}, {17, 17, clWhite}, {3, 36, NearWhite},
    };
    for (const auto& p : pixels) EXPECT_EQ(At(x0 + p.x, y0 + p.y), p.color) << p.x << "," << p.y;

    // A face whose corner is not white keeps its own background.
    TearDown();
    canvas.Brush.Color = clBlue;
    canvas.FillRect(Rect(0, 0, 8, 8));
    SaveFace(face);
    TMainForm& second = Build(100, 100, false);
    for (int t = 0; t < 7; ++t) Step(second);
    EXPECT_EQ(At(x0, y0), clBlue);
    EXPECT_EQ(At(x0 + 39, y0 + 39), clWhite);
}

// The stage on screen, read from a 16 x 16 block inside the face: 1..6 for
// the masks 0..5, 7 for the whole face, -1 for anything else.
int ShownStage(const TBitmap& screen, int faceX, int faceY) {
    for (int stage = 1; stage <= 7; ++stage) {
        bool all = true;
        for (int y = 16; y < 32 && all; ++y) {
            for (int x = 16; x < 32 && all; ++x) {
                const bool lit = screen.GetPixel(faceX + x, faceY + y) != clBlack;
                all = lit == (stage == 7 || PatternWhiteAt(stage - 1, x % 16, y % 16));
            }
        }
        if (all) return stage;
    }
    return -1;
}

TEST_F(FaceSceneTest, ThreeCyclesOfFadeAndTheirSoundsWithSoundOnAndOff) {
    // The stage after tick t: up to 201, down to 1, up again; 400 ticks a turn.
    const auto stageAfter = [](int t) {
        const int k = (t - 1) % 400 + 1;
        return k <= 201 ? k : 402 - k;
    };
    // The draws the seeded generator makes, in order.
    SeedRandom(Seed);
    std::vector<int> draws;
    for (int k = 0; k < 3; ++k) draws.push_back(RandomInt(2));
    ASSERT_NE(draws, std::vector<int>(3, draws[0])) << "pick a seed that plays and skips";

    for (bool sound : {true, false}) {
        SCOPED_TRACE(sound ? "sound on" : "sound off");
        TearDown();
        ticks = 0;
        backend.Sounds.clear();
        SaveFace(FramedFace(64, 64));
        TMainForm& form = Build(200, 100, sound);
        const FaceSceneState s = FaceState();
        form.Image1->Picture().TakeDirty();

        struct Heard {
            int tick;
            std::string file;
        };
        std::vector<Heard> heard, expected;
        const auto listen = [&](int tick) {
            for (const RecordedSound& r : backend.Sounds) {
                ASSERT_TRUE(r.path.has_value());
                EXPECT_EQ(r.flags, SND_ASYNC);
                heard.push_back({tick, r.path->substr(r.path->rfind('/') + 1)});
            }
            backend.Sounds.clear();
        };
        listen(0);
        for (int t = 1; t <= 1210; ++t) {
            Step(form);
            listen(t);
            const int stage = stageAfter(t);
            ASSERT_EQ(FaceState().FaceStage, stage) << "tick " << t;
            const bool drew = !form.Image1->Picture().TakeDirty().IsEmpty();
            ASSERT_EQ(drew, stage <= 7) << "tick " << t;
            if (drew) {
                ASSERT_EQ(ShownStage(form.Image1->Picture(), s.FaceX, s.FaceY), stage)
                    << "tick " << t;
            }
            ASSERT_EQ(form.Timer1->Interval(), 100u);
        }

        // The scene's draws were the only ones: three with sound, none
        // without (the counter runs, but the generator is never asked).
        const int next = Rand();
        SeedRandom(Seed);
        if (sound) {
            for (int k = 0; k < 3; ++k) RandomInt(2);
        }
        EXPECT_EQ(next, Rand());

        if (sound) {
            expected.push_back({0, "FACE_2.wav"});
            const int chances[] = {200, 595, 995};
            for (int k = 0; k < 3; ++k) {
                if (draws[k] == 0) expected.push_back({chances[k], "FACE_1.wav"});
                expected.push_back({396 + 400 * k, "FACE_2.wav"});
            }
            std::sort(expected.begin(), expected.end(),
                      [](const Heard& a, const Heard& b) { return a.tick < b.tick; });
            EXPECT_EQ(SoundFilePath, dir / "assets/FACE_2.wav");
        }
        ASSERT_EQ(heard.size(), expected.size());
        for (std::size_t k = 0; k < heard.size(); ++k) {
            EXPECT_EQ(heard[k].tick, expected[k].tick) << k;
            EXPECT_EQ(heard[k].file, expected[k].file) << k;
        }
    }
}

TEST_F(FaceSceneTest, MissingFaceIsReportedOnABlackWindow) {
    EXPECT_EQ(BuildExpectingExit(320, 200), 1);
    ASSERT_EQ(backend.Messages.size(), 1u);
    EXPECT_EQ(backend.Messages[0].text, "指定のファイルがありません : " + FacePath());
    EXPECT_EQ(backend.Messages[0].type, TMsgDlgType::mtConfirmation);
    EXPECT_EQ(backend.Messages[0].button, TMsgDlgBtn::mbNo);
    EXPECT_TRUE(TicksStopped);
    EXPECT_TRUE(backend.Sounds.empty());
    EXPECT_EQ(shownBehindBox, "");
}

TEST_F(FaceSceneTest, UnreadableFaceEndsInThePictureErrorBox) {
    TBitmap good = FramedFace(20, 10);
    good.SaveToFile(FacePath());
    const std::string bytes = *test::ReadBytes(FacePath());
    const struct {
        const char* label;
        std::function<void(const std::string&)> make;
        bool pictureError;
    } cases[] = {
        {"empty file", [](const std::string& p) { test::WriteBytes(p, ""); }, true},
        {"a PNG under the name",
         [](const std::string& p) { test::WriteBytes(p, "\x89PNG\r\n\x1a\n\0\0\0\rIHDR"); }, true},
        {"cut in the pixels",
         [&](const std::string& p) { test::WriteBytes(p, bytes.substr(0, bytes.size() - 9)); },
         true},
        {"header claiming the largest picture",
         [&](const std::string& p) {
             std::string b = bytes;
             b[18] = b[22] = 0;
             b[19] = b[23] = 0x40;  // 16384 x 16384
             test::WriteBytes(p, b);
         },
         true},
        // How a folder fails to open is the file layer's business; it must
        // still end in the box.
        {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TearDown();
        backend.Exceptions.clear();
        backend.Messages.clear();
        backend.Sounds.clear();
        shownBehindBox = "no box";
        std::filesystem::remove_all(FacePath());
        c.make(FacePath());
        EXPECT_EQ(BuildExpectingExit(160, 120), 1);
        ASSERT_EQ(backend.Exceptions.size(), 1u);
        if (c.pictureError) {
            EXPECT_EQ(backend.Exceptions[0].second, EInvalidGraphic::kMessage);
        } else {
            EXPECT_FALSE(backend.Exceptions[0].second.empty());
        }
        EXPECT_TRUE(backend.Messages.empty());
        EXPECT_TRUE(backend.Sounds.empty());
        EXPECT_TRUE(TicksStopped);
        EXPECT_EQ(shownBehindBox, "");
    }
}

}  // namespace
}  // namespace qlx
