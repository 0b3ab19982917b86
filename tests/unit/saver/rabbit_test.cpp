/*
 * Checks the rabbit scene from end to end through the headless backend: it loads four sprite
 * sheets, turns their yellow into the background colour and then, on each tick, shows one frame
 * and steps a pose state machine through falling, landing, standing, wiping, a backward run and
 * resting. The fixture sheets are made in code with its own colour for each 250-pixel cell, so a
 * pixel read from the screen tells which sheet and cell was drawn. Most tests set the state with
 * SetRabbitState, call RabbitTick once and compare the state, the pixels, the sounds and the
 * timer. Where the scene draws random numbers, the test reseeds, repeats the same draws itself and
 * reseeds again, so the scene sees the identical sequence.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/Random.h"
#include "platform/headless/HeadlessBackend.h"
#include "platform/raster/Canvas.h"
#include "saver/Main.h"
#include "saver/toolkit/Toolkit.h"
#include "scene_support.h"
#include "scenes/Rabbit.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;

// Size of one square cell in every sheet: a 1500 x 500 sheet is 6 x 2 cells and a 750 x 750 sheet
// is 3 x 3.
constexpr int Side = 250;
// Given to the scene through SeedOverride in SetUp and used again by MirrorLoader to repeat the
// loader's draws.
constexpr std::uint32_t Seed = 20240611;
// One shade off the key: it must survive the key replacement.
constexpr TColor NearYellow = RGB(254, 255, 0);
// Its red of 12 matches no cell colour, since every cell colour's red is a multiple of 40.
constexpr TColor StillColor = RGB(12, 34, 56);

struct SheetFile {
    const char* name;
    int width, height;
};

// Index 0 is left empty, so the sheet numbers 1..4 index the table directly.
const SheetFile SheetFiles[5] = {
    {},
    {"usagi_1F.png", 1500, 500},
    {"usagi_2F.png", 750, 750},
    {"usagi_3F.png", 1500, 500},
    {"usagi_4F.png", 750, 500},
};

// Each cell of each fixture sheet is filled with its own colour, so a frame
// on the screen tells which cell it came from.
constexpr TColor CellColor(int sheet, int column, int row) {
    // Every channel stays below 256 for the sheets used: at most 160 red for sheet 4, 180 green at
    // column 5 and 150 blue at row 2; sheet 2, column 1, row 2 gives RGB(80, 60, 150).
    return RGB(40 * sheet, 30 + 30 * column, 30 + 60 * row);
}

// A 4-pixel yellow frame round every cell, one yellow pixel at (100, 100)
// inside it and one near-yellow pixel at (120, 120).
TBitmap FixtureSheet(int sheet) {
    const SheetFile& f = SheetFiles[sheet];
    TBitmap picture(f.width, f.height, pf24bit);
    TCanvas& canvas = picture.Canvas();
    canvas.Brush.Color = clYellow;
    // The whole picture is filled yellow first, then each cell 4 pixels in from every edge, which
    // leaves the yellow frame; neighbouring cells therefore share a yellow band 8 pixels wide.
    canvas.FillRect(Rect(0, 0, f.width, f.height));
    for (int row = 0; row * Side < f.height; ++row) {
        for (int column = 0; column * Side < f.width; ++column) {
            const int x = column * Side, y = row * Side;
            canvas.Brush.Color = CellColor(sheet, column, row);
            canvas.FillRect(Rect(x + 4, y + 4, x + Side - 4, y + Side - 4));
            // The yellow dot at (100, 100) and the near-yellow one at (120, 120) show that keying
            // changes exactly the key colour and leaves shades close to it alone.
            picture.SetPixel(x + 100, y + 100, clYellow);
            picture.SetPixel(x + 120, y + 120, NearYellow);
        }
    }
    return picture;
}

void WriteFixtureSheets(const fs::path& folder) {
    // Encoding the sheets is the slow part; every test copies the same files.
    static const test::TempDir cache;
    for (int sheet = 1; sheet <= 4; ++sheet) {
        const fs::path cached = cache.Path() / SheetFiles[sheet].name;
        if (!fs::exists(cached)) test::SavePng(FixtureSheet(sheet), cached.string());
        fs::copy_file(cached, folder / SheetFiles[sheet].name,
                      fs::copy_options::overwrite_existing);
    }
}

void WriteSampleBmp(const fs::path& path) {
    // A black 400 x 80 picture with a StillColor block from (1, 1) to (100, 80), saved as the
    // preview still.
    TBitmap bmp(400, 80, pf24bit);
    TCanvas& canvas = bmp.Canvas();
    canvas.Brush.Color = clBlack;
    canvas.FillRect(Rect(0, 0, 400, 80));
    canvas.Brush.Color = StillColor;
    canvas.FillRect(Rect(1, 1, 100, 80));
    bmp.SaveToFile(path.string());
}

class RabbitSceneTest : public test::SceneTest {
  protected:
    RabbitSceneTest() : SceneTest(RabbitReset) {}

    // The sheets must be in the assets folder before Build runs the loader, and the seed is set
    // here so every build in this fixture starts from Seed.
    void SetUp() override {
        SceneTest::SetUp();
        WriteFixtureSheets(dir.Path() / "assets");
        SeedOverride = Seed;
    }

    // The recorded sounds and messages are cleared here, so a test that rebuilds in a loop starts
    // each case with empty records.
    void TearDown() override {
        SceneTest::TearDown();
        backend.Sounds.clear();
        backend.Messages.clear();
    }

    TMainForm& Build(int width, int height, const std::string& back = "Black", bool sound = true,
                     TRunMode mode = TRunMode::Saver) {
        // The stored word for sound is the opposite of what the dialog shows.
        std::ostringstream ini;
        // CUB carries the background name as given, so a name the reader does not know reaches it
        // unchanged.
        ini << "[MAIN_SEL]\r\nMSEL=2\r\n[SUB_SEL]\r\nSSEL2=2\r\n"
            << "[CAL_USA_BACK]\r\nCUB=" << back << "\r\n"
            << "[CAL_USA_SOUND]\r\nCUS=" << (sound ? "OFF" : "ON") << "\r\n";
        return BuildScene(mode, width, height, ini.str());
    }

    // Reduces the recorded sounds to file names, with "(stop)" for a call without a path, and
    // checks that every call was asynchronous.
    std::vector<std::string> SoundNames() {
        std::vector<std::string> names;
        for (const RecordedSound& s : backend.Sounds) {
            EXPECT_EQ(s.flags, SND_ASYNC);
            names.push_back(s.path ? fs::path(*s.path).filename().string() : "(stop)");
        }
        return names;
    }
};

// The draws of the loader, in their order, as a second generator makes them.
struct LoaderDraws {
    // In the loader's order: start column, stop line, then the number of wipe cycles before the
    // rabbit moves on.
    int x, stopY, wipeLimit;
};

// The stop line the tests expect: a draw within 200 rows of the bottom is lifted by 240. With
// bottom 479, a draw of 300 is above 279 and becomes 60, while 100 stays. Below a bottom of 200
// the limit is negative, so every draw is lifted and the line lies above the screen.
int MirrorStopLine(int screenBottom) {
    // std::max keeps the argument at least 1 on a one-row screen, where the bottom is 0.
    int y = RandomInt(std::max(screenBottom, 1));
    if (y > screenBottom - 200) y -= 240;
    return y;
}

LoaderDraws MirrorLoader(int width, int height) {
    // Reseeding with Seed puts the generator where the scene's loader starts, so the three draws
    // must come in the loader's order.
    SeedRandom(Seed);
    LoaderDraws d{};
    d.x = RandomInt(std::max(width - 1, 1));
    d.stopY = MirrorStopLine(height - 1);
    d.wipeLimit = RandomInt(40) + 1;
    return d;
}

TEST_F(RabbitSceneTest, LoaderBuildsKeyedSheetsPaintsTheBackgroundAndHangsTheRabbitAtTheTop) {
    const struct {
        const char* back;
        TColor color;
        int width, height;
    } cases[] = {
        {"Black", clBlack, 640, 480},
        {"Aqua", clAqua, 1024, 768},
        // Yellow on yellow: the sheets look as loaded.
        {"Yellow", clYellow, 800, 600},
        // Unknown name: the settings reader's default, black.
        {"Purple", clBlack, 700, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.back);
        // TearDown and then SetUp give each case a fresh folder, fresh sheets and the seed again.
        TearDown();
        SetUp();
        // MirrorLoader runs before Build, because the scene built there then starts again from
        // Seed through SeedOverride.
        const LoaderDraws want = MirrorLoader(c.width, c.height);
        TMainForm& form = Build(c.width, c.height, c.back);
        const RabbitSceneState s = RabbitState();
        EXPECT_EQ(s.RabbitBackColor, c.color);
        EXPECT_EQ(ScreenRight, c.width - 1);
        EXPECT_EQ(ScreenBottom, c.height - 1);
        EXPECT_EQ(s.RabbitX, want.x);
        // At -230 only the frame's last 20 rows, 230..249, are on the screen.
        EXPECT_EQ(s.RabbitY, -230);
        EXPECT_EQ(s.StopY, want.stopY);
        EXPECT_EQ(s.WipeLimit, want.wipeLimit);
        EXPECT_EQ(s.RabbitPose, 0);
        EXPECT_EQ(s.RabbitMode, 0);
        // The starting tiredness, divisor 10 and rest length 5, from which the return-count tests
        // count.
        EXPECT_EQ(s.SlackDivisor, 10);
        EXPECT_EQ(s.RestLength, 5);
        EXPECT_EQ(form.Timer1->Interval(), 10u);
        EXPECT_TRUE(form.Timer1->Enabled());
        EXPECT_TRUE(backend.Sounds.empty());

        // Every yellow pixel of every cell took the background colour; the
        // shade next to it did not.
        const struct {
            // The sheets land in the work bitmaps out of order, with sheet 2 in WorkBitmap3 and
            // sheet 3 in WorkBitmap2; sheet 1's bitmap is 750 rows high against a file of 500
            // rows.
            TBitmap* bitmap;
            int sheet, width, height;
        } sheets[] = {{&WorkBitmap1, 1, 1500, 750},
                      {&WorkBitmap3, 2, 750, 750},
                      {&WorkBitmap2, 3, 1500, 500},
                      {&WorkBitmap4, 4, 750, 500}};
        for (const auto& sh : sheets) {
            ASSERT_EQ(sh.bitmap->Width(), sh.width) << sh.sheet;
            ASSERT_EQ(sh.bitmap->Height(), sh.height) << sh.sheet;
            const SheetFile& f = SheetFiles[sh.sheet];
            for (int row = 0; row * Side < f.height; ++row) {
                for (int column = 0; column * Side < f.width; ++column) {
                    const int x = column * Side, y = row * Side;
                    SCOPED_TRACE(testing::Message() << "sheet " << sh.sheet << " cell " << column
                                                    << "," << row);
                    // (0, 0) and (249, 249) are frame corners, (3, 100) lies in the 4-pixel frame
                    // band and (100, 100) is the lone yellow dot; all four must now show the
                    // background colour.
                    for (auto [px, py] : {std::pair{0, 0}, {249, 249}, {3, 100}, {100, 100}})
                        EXPECT_EQ(sh.bitmap->GetPixel(x + px, y + py), c.color);
                    EXPECT_EQ(sh.bitmap->GetPixel(x + 120, y + 120), NearYellow);
                    EXPECT_EQ(sh.bitmap->GetPixel(x + 125, y + 125),
                              CellColor(sh.sheet, column, row));
                }
            }
        }
        // Sheet 1's bitmap is taller than its picture; the rest stays white.
        EXPECT_EQ(WorkBitmap1.GetPixel(10, 600), clWhite);

        // The whole window in the background colour, but for the bottom 20
        // rows of the plain falling frame (sheet 1, cell 0, 0) at the top.
        ASSERT_EQ(form.Image1->Picture().Width(), c.width);
        ASSERT_EQ(form.Image1->Picture().Height(), c.height);
        // The window corners, and row 20 just below the frame, must show the background.
        for (auto [px, py] : {std::pair{0, c.height - 1}, {c.width - 1, c.height - 1},
                              {c.width - 1, 20}, {want.x, 20}})
            EXPECT_EQ(At(px, py), c.color) << px << "," << py;
        // Column x + 125 is the middle of the frame, clamped to the window; left of x + 4 it would
        // fall in the frame's yellow side band, so the cell checks are skipped there.
        const int inside = std::min(want.x + 125, c.width - 1);
        if (inside >= want.x + 4) {
            EXPECT_EQ(At(inside, 0), CellColor(1, 0, 0));
            EXPECT_EQ(At(inside, 15), CellColor(1, 0, 0));
        }
        // Screen row 16 is frame row 246, the first of the four yellow bottom rows, while row 15
        // is frame row 245, still inside the cell.
        EXPECT_EQ(At(inside, 16), c.color);  // the frame's yellow bottom rows
    }
}

// What one tick does with a pose: the frame it shows, then the pose, mode,
// sound and timer interval it leaves. Interval 0: unchanged.
struct PoseCase {
    // backward is the PlayBackward flag before the tick; sheet, column and row name the cell
    // expected at the rabbit's new position.
    int pose, mode, backward;
    int sheet, column, row;
    int nextPose, nextMode;
    const char* sound;
    unsigned interval;
};

constexpr PoseCase PoseTable[] = {
    // Coming down: a loop of eight.
    {0, 0, 0, 1, 1, 0, 1, 0, nullptr, 100},
    {1, 0, 0, 1, 2, 0, 2, 0, nullptr, 0},
    {2, 0, 0, 1, 1, 0, 3, 0, nullptr, 0},
    {3, 0, 0, 1, 0, 0, 4, 0, "PI_1.wav", 0},
    {4, 0, 0, 1, 3, 0, 5, 0, nullptr, 0},
    {5, 0, 0, 1, 4, 0, 6, 0, nullptr, 0},
    {6, 0, 0, 1, 3, 0, 7, 0, nullptr, 0},
    {7, 0, 0, 1, 0, 0, 0, 0, "PI_2.wav", 0},
    // Pose 3 past the stop line lands; after a backward run it rests.
    {3, 1, 0, 1, 0, 0, 8, 2, "PI_1.wav", 0},
    {3, 4, 0, 1, 0, 0, 36, 4, "PI_1.wav", 100},
    // Standing, forward.
    {8, 2, 0, 1, 3, 0, 9, 2, nullptr, 0},
    {9, 2, 0, 1, 4, 0, 10, 2, nullptr, 0},
    {10, 2, 0, 1, 5, 0, 11, 2, nullptr, 0},
    {11, 2, 0, 1, 0, 1, 12, 2, "SHU.wav", 0},
    {12, 2, 0, 1, 1, 1, 13, 2, nullptr, 0},
    {13, 2, 0, 1, 2, 1, 14, 2, nullptr, 0},
    {14, 2, 0, 1, 3, 1, 15, 2, nullptr, 0},
    {15, 2, 0, 1, 4, 1, 16, 2, "DON.wav", 0},
    {16, 2, 0, 2, 0, 0, 17, 2, nullptr, 0},
    {17, 2, 0, 2, 1, 0, 18, 2, nullptr, 0},
    {18, 2, 0, 2, 2, 0, 19, 2, nullptr, 0},
    {19, 2, 0, 2, 0, 1, 20, 2, nullptr, 0},
    {20, 2, 0, 2, 1, 1, 21, 2, nullptr, 0},
    {21, 2, 0, 2, 2, 1, 22, 2, nullptr, 0},
    {22, 2, 0, 2, 0, 2, 23, 2, nullptr, 0},
    {23, 2, 0, 2, 1, 2, 24, 2, "PI_1.wav", 0},
    {24, 2, 0, 2, 2, 2, 25, 2, nullptr, 0},
    // Standing, backward.
    {24, 2, 1, 2, 2, 2, 23, 2, nullptr, 0},
    {23, 2, 1, 2, 1, 2, 22, 2, nullptr, 0},
    {22, 2, 1, 2, 0, 2, 21, 2, nullptr, 0},
    {21, 2, 1, 2, 2, 1, 20, 2, nullptr, 0},
    {20, 2, 1, 2, 1, 1, 19, 2, nullptr, 0},
    {19, 2, 1, 2, 0, 1, 18, 2, nullptr, 0},
    {18, 2, 1, 2, 2, 0, 17, 2, "PI_2.wav", 0},
    {17, 2, 1, 2, 1, 0, 16, 2, nullptr, 0},
    {16, 2, 1, 2, 0, 0, 15, 2, nullptr, 0},
    {15, 2, 1, 1, 4, 1, 14, 2, "SHU.wav", 0},
    {14, 2, 1, 1, 3, 1, 13, 2, nullptr, 0},
    {13, 2, 1, 1, 2, 1, 12, 2, nullptr, 0},
    {12, 2, 1, 1, 1, 1, 11, 2, nullptr, 0},
    {11, 2, 1, 1, 0, 1, 10, 2, nullptr, 0},
    // Wiping: pose 25 starts it, then a loop of nine without pose 31.
    {25, 2, 0, 3, 0, 0, 26, 3, "BRES.wav", 0},
    {26, 3, 0, 3, 1, 0, 27, 3, nullptr, 0},
    {27, 3, 0, 3, 2, 0, 28, 3, nullptr, 0},
    {28, 3, 0, 3, 3, 0, 29, 3, "BRES.wav", 0},
    {29, 3, 0, 3, 4, 0, 30, 3, nullptr, 0},
    {30, 3, 0, 3, 5, 0, 32, 3, nullptr, 0},
    {32, 3, 0, 3, 0, 1, 33, 3, "BRES.wav", 0},
    {33, 3, 0, 3, 2, 1, 34, 3, nullptr, 0},
    {34, 3, 0, 3, 3, 1, 35, 3, nullptr, 0},
    {35, 3, 0, 3, 4, 1, 26, 3, "BRES.wav", 0},
    // Resting.
    {36, 4, 0, 4, 0, 0, 37, 4, nullptr, 0},
    {37, 4, 0, 4, 1, 0, 38, 4, nullptr, 0},
    {38, 4, 0, 4, 2, 0, 39, 4, nullptr, 0},
    {39, 4, 0, 4, 0, 1, 40, 4, nullptr, 600},
    {41, 4, 0, 4, 2, 1, 0, 0, nullptr, 1000},
};

TEST_F(RabbitSceneTest, EveryPoseShowsItsFrameThenSetsPoseModeSoundAndInterval) {
    // The scene never sets 777, so finding it afterwards means the tick left the timer alone.
    constexpr unsigned Untouched = 777;
    for (const bool sound : {true, false}) {
        TearDown();
        SetUp();
        TMainForm& form = Build(640, 480, "Blue", sound);
        for (const PoseCase& c : PoseTable) {
            SCOPED_TRACE(testing::Message() << "pose " << c.pose << " mode " << c.mode
                                            << (c.backward ? " backward" : " forward")
                                            << (sound ? "" : " silent"));
            RabbitSceneState s = RabbitState();
            // The stop line at 300, below y 100, keeps a falling rabbit from landing during the
            // tick.
            s.RabbitX = 200, s.RabbitY = 100, s.StopY = 300;
            s.RabbitPose = c.pose, s.RabbitMode = c.mode, s.PlayBackward = c.backward;
            s.PassThrough = 0, s.WipeCycles = 0, s.WipeLimit = 40;
            SetRabbitState(s);
            form.Timer1->SetInterval(Untouched);
            backend.Sounds.clear();

            RabbitTick();

            // Falling modes move 3 down and wiping mode 3 moves 9 left before drawing, so the
            // frame is looked for at the new position: 100 + 3 = 103 or 200 - 9 = 191.
            const bool falls = c.mode == 0 || c.mode == 1;
            const int x = c.mode == 3 ? 191 : 200, y = falls ? 103 : 100;
            const RabbitSceneState after = RabbitState();
            EXPECT_EQ(after.RabbitX, x);
            EXPECT_EQ(after.RabbitY, y);
            EXPECT_EQ(At(x + 125, y + 125), CellColor(c.sheet, c.column, c.row));
            // (2, 2) lies in the yellow frame band and (100, 100) is the yellow dot; both must
            // show the blue background after keying.
            EXPECT_EQ(At(x + 2, y + 2), clBlue);
            EXPECT_EQ(At(x + 100, y + 100), clBlue);
            EXPECT_EQ(after.RabbitPose, c.nextPose);
            EXPECT_EQ(after.RabbitMode, c.nextMode);
            EXPECT_EQ(after.PlayBackward, c.backward);
            // Only pose 35 closes a wipe cycle, taking WipeCycles from 0 to 1 as it loops back to
            // 26.
            EXPECT_EQ(after.WipeCycles, c.pose == 35 ? 1 : 0);
            EXPECT_EQ(form.Timer1->Interval(), c.interval ? c.interval : Untouched);
            // Silent mode expects no call at all, not even a stop call.
            const std::vector<std::string> want =
                c.sound && sound ? std::vector<std::string>{c.sound} : std::vector<std::string>{};
            EXPECT_EQ(SoundNames(), want);
            if (!backend.Sounds.empty()) {
                EXPECT_EQ(*backend.Sounds[0].path, dir / ("assets/" + std::string(c.sound)));
                // SoundFilePath holds the path of the sound just played, the same one handed to
                // the backend.
                EXPECT_EQ(SoundFilePath, *backend.Sounds[0].path);
            }
        }
    }
}

TEST_F(RabbitSceneTest, DozingEndsWithAChanceOfOneInRestLength) {
    TMainForm& form = Build(640, 480);
    for (const int restLength : {1, 2, 5, 100}) {
        SCOPED_TRACE(restLength);
        for (int draw = 0; draw < 30; ++draw) {
            RabbitSceneState s = RabbitState();
            s.RabbitPose = 40, s.RabbitMode = 4, s.PlayBackward = 0, s.RestLength = restLength;
            s.RabbitX = 50, s.RabbitY = 60, s.WipeLimit = 40, s.WipeCycles = 0;
            SetRabbitState(s);
            // One draw with the same seed tells the test the outcome, then the reseed makes the
            // scene's draw the same one; with rest length 1 the rabbit wakes every time.
            SeedRandom(1000 + draw);
            const bool wakes = RandomInt(restLength) == 0;
            SeedRandom(1000 + draw);
            form.Timer1->SetInterval(600);
            RabbitTick();
            EXPECT_EQ(At(50 + 125, 60 + 125), CellColor(4, 1, 1));
            // Pose 41 means waking, and otherwise the rabbit goes back to pose 39, which leads to
            // pose 40 again.
            EXPECT_EQ(RabbitState().RabbitPose, wakes ? 41 : 39);
            EXPECT_EQ(RabbitState().RabbitMode, 4);
            // Pose 40 leaves the 600 ms interval alone; pose 39 sets it and pose 41 replaces it
            // with 1000.
            EXPECT_EQ(form.Timer1->Interval(), 600u);
        }
    }
    EXPECT_TRUE(SoundNames().empty());
}

TEST_F(RabbitSceneTest, EndOfTheBackwardRunCountsReturnsAndDrawsWhetherToRest) {
    // Each case holds the counts before the tick and after it: {5, 10, 5} gives count 0, divisor 9
    // and rest 6, while {5, 2, 99} reaches both limits, 1 and 100.
    const struct {
        int returnCount, slack, rest;
        int wantReturn, wantSlack, wantRest;
    } cases[] = {
        {0, 10, 5, 1, 10, 5},
        {4, 10, 5, 5, 10, 5},
        // The sixth return makes the rabbit lazier and its rests longer.
        {5, 10, 5, 0, 9, 6},
        {5, 2, 99, 0, 1, 100},
        // At the limits nothing changes but the count.
        {5, 1, 100, 0, 1, 100},
        {2, 1, 100, 3, 1, 100},
    };
    TMainForm& form = Build(640, 480);
    for (const auto& c : cases) {
        for (int draw = 0; draw < 20; ++draw) {
            SCOPED_TRACE(testing::Message() << "returns " << c.returnCount << " slack " << c.slack
                                            << " draw " << draw);
            RabbitSceneState s = RabbitState();
            s.RabbitPose = 10, s.RabbitMode = 2, s.PlayBackward = 1;
            s.ReturnCount = c.returnCount, s.SlackDivisor = c.slack, s.RestLength = c.rest;
            s.RabbitX = 300, s.RabbitY = 40, s.WipeCycles = 0, s.WipeLimit = 7;
            SetRabbitState(s);
            SeedRandom(77 + draw);
            // The draw uses the divisor after it is updated, so the prediction uses wantSlack.
            const bool rests = RandomInt(c.wantSlack) == 0;
            SeedRandom(77 + draw);
            form.Timer1->SetInterval(100);
            backend.Sounds.clear();

            RabbitTick();

            const RabbitSceneState after = RabbitState();
            EXPECT_EQ(At(300 + 125, 40 + 125), CellColor(1, 5, 0));
            EXPECT_EQ(after.PlayBackward, 0);
            EXPECT_EQ(after.ReturnCount, c.wantReturn);
            EXPECT_EQ(after.SlackDivisor, c.wantSlack);
            EXPECT_EQ(after.RestLength, c.wantRest);
            // Resting sets pose 3 in mode 4 with a 1000 ms interval; otherwise pose 0 in mode 0
            // starts a new fall and the 100 ms pace stays.
            EXPECT_EQ(after.RabbitPose, rests ? 3 : 0);
            EXPECT_EQ(after.RabbitMode, rests ? 4 : 0);
            EXPECT_EQ(form.Timer1->Interval(), rests ? 1000u : 100u);
            EXPECT_TRUE(backend.Sounds.empty());
            // With a divisor of 1 it always rests.
            if (c.wantSlack == 1) {
                EXPECT_TRUE(rests);
            }
        }
    }
}

// Without reseeding, 600 ends of the backward run in a row: after run n the count is n % 6, the
// divisor max(1, 10 - n / 6) and the rest length min(100, 5 + n / 6). Run 54 brings the divisor to
// 1, and the rest length reaches 100 at run 570.
TEST_F(RabbitSceneTest, TirednessGrowsEverySixthReturnUpToItsLimits) {
    TMainForm& form = Build(640, 480);
    int restsSeen = 0;
    for (int run = 1; run <= 600; ++run) {
        RabbitSceneState s = RabbitState();
        s.RabbitPose = 10, s.RabbitMode = 2, s.PlayBackward = 1;
        s.RabbitX = 300, s.RabbitY = 40, s.WipeCycles = 0, s.WipeLimit = 7;
        SetRabbitState(s);
        form.Timer1->SetInterval(100);
        RabbitTick();
        const RabbitSceneState after = RabbitState();
        ASSERT_EQ(after.ReturnCount, run % 6) << run;
        ASSERT_EQ(after.SlackDivisor, std::max(1, 10 - run / 6)) << run;
        ASSERT_EQ(after.RestLength, std::min(100, 5 + run / 6)) << run;
        if (after.RabbitMode == 4) ++restsSeen;
        // From the 54th return on it rests every time.
        if (run >= 54) {
            ASSERT_EQ(after.RabbitMode, 4) << run;
        }
    }
    // Runs 54..600 are 547 certain rests, hence the lower bound.
    EXPECT_GE(restsSeen, 600 - 53);
}

TEST_F(RabbitSceneTest, ComingDownStopsAtTheLineOrPassesThroughTheBottom) {
    // 640 x 480: ScreenBottom 479.
    const struct {
        // Mode 0 moves 3 down and switches to mode 1 once y reaches StopY: 97 + 3 = 100 lands and
        // 96 + 3 = 99 does not. PassThrough keeps it falling past the line. 476 + 3 reaches
        // ScreenBottom 479 and sends it back to -230 with PassThrough cleared, while 475 + 3 = 478
        // stays.
        const char* label;
        int mode, y, stopY, passThrough;
        int wantY, wantMode, wantPassThrough;
    } cases[] = {
        {"above the line", 0, 96, 100, 0, 99, 0, 0},
        {"reaches the line", 0, 97, 100, 0, 100, 1, 0},
        {"already below", 0, 150, 100, 0, 153, 1, 0},
        {"keeps falling past it", 1, 200, 100, 0, 203, 1, 0},
        {"passing through", 0, 300, 100, 1, 303, 0, 1},
        {"one row short of the bottom", 0, 475, 100, 1, 478, 0, 1},
        {"off the bottom, back at the top", 0, 476, 100, 1, -230, 0, 0},
        {"passing through above the line", 0, 20, 100, 1, 23, 0, 1},
        {"standing does not fall", 2, 50, 100, 0, 50, 2, 0},
        {"resting does not fall", 4, 50, 100, 1, 50, 4, 1},
    };
    Build(640, 480);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        RabbitSceneState s = RabbitState();
        s.RabbitMode = c.mode, s.RabbitY = c.y, s.StopY = c.stopY, s.PassThrough = c.passThrough;
        // Pose 1 changes nothing but the pose.
        s.RabbitPose = 1, s.RabbitX = 100, s.PlayBackward = 0, s.WipeCycles = 0, s.WipeLimit = 9;
        SetRabbitState(s);
        RabbitTick();
        const RabbitSceneState after = RabbitState();
        EXPECT_EQ(after.RabbitY, c.wantY);
        EXPECT_EQ(after.RabbitMode, c.wantMode);
        EXPECT_EQ(after.PassThrough, c.wantPassThrough);
        EXPECT_EQ(after.RabbitX, 100);
        // The pixel is checked only when the frame's middle, at y + 125, lies on the 480-row
        // screen.
        if (c.wantY >= 0 && c.wantY + 125 < 480) {
            EXPECT_EQ(At(100 + 125, c.wantY + 125), CellColor(1, 2, 0));
        }
    }
}

TEST_F(RabbitSceneTest, WipingWalksLeftAndReentersOnTheRight) {
    Build(640, 480);  // ScreenRight 639
    // Mode 3 moves 9 left, and a result down to -240 stays; -231 goes to -240, but -232 would
    // reach -241 and instead re-enters at ScreenRight - 20 = 619.
    const struct {
        int x, wantX;
    } cases[] = {{300, 291}, {-231, -240}, {-232, 619}, {-240, 619}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        RabbitSceneState s = RabbitState();
        s.RabbitMode = 3, s.RabbitPose = 27, s.RabbitX = c.x, s.RabbitY = 100;
        s.PlayBackward = 0, s.WipeCycles = 0, s.WipeLimit = 9;
        SetRabbitState(s);
        RabbitTick();
        EXPECT_EQ(RabbitState().RabbitX, c.wantX);
        EXPECT_EQ(RabbitState().RabbitY, 100);
    }
    // Only 20 columns of the frame show after re-entering.
    EXPECT_EQ(At(619 + 5, 100 + 125), CellColor(3, 2, 0));
}

TEST_F(RabbitSceneTest, MovingOnNeedsEnoughCyclesAndTheWholeFrameOnScreen) {
    // 640 x 480: ScreenRight 639, so x must lie in 1..388.
    const struct {
        const char* label;
        int mode, pose, x, y, cycles, limit;
        bool movesOn;
    } cases[] = {
        {"just inside on the left", 2, 20, 1, 100, 3, 3, true},
        {"at the left edge", 2, 20, 0, 100, 3, 3, false},
        {"just inside on the right", 2, 20, 388, 100, 3, 3, true},
        {"at ScreenRight - 250", 2, 20, 389, 100, 3, 3, false},
        {"one cycle short", 3, 27, 200, 100, 2, 3, false},
        {"more cycles than needed", 3, 27, 200, 100, 5, 3, true},
        // The walk comes first: 10 - 9 = 1 is inside.
        {"walking in from the edge", 3, 27, 10, 100, 3, 3, true},
        {"walking out to the edge", 3, 27, 9, 100, 3, 3, false},
        {"low on the screen: passes through", 3, 27, 200, 470, 3, 3, true},
        {"high on the screen", 3, 27, 200, -230, 3, 3, true},
    };
    // A case moves on only when WipeCycles has reached WipeLimit and, after this tick's walk, 0 <
    // x < ScreenRight - 250; mode 2 at pose 20 is checked the same way without walking.
    Build(640, 480);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        RabbitSceneState s = RabbitState();
        s.RabbitMode = c.mode, s.RabbitPose = c.pose, s.RabbitX = c.x, s.RabbitY = c.y;
        s.PlayBackward = 0, s.PassThrough = 0, s.WipeCycles = c.cycles, s.WipeLimit = c.limit;
        s.StopY = 123;
        SetRabbitState(s);
        // Reseed, predict the new stop line and wipe limit in the scene's order, then reseed, so
        // the scene repeats those two draws.
        SeedRandom(4321);
        const int wantStop = MirrorStopLine(479);
        const int wantLimit = RandomInt(40) + 1;
        SeedRandom(4321);
        backend.Sounds.clear();

        RabbitTick();

        const RabbitSceneState after = RabbitState();
        const int x = after.RabbitX;
        if (c.movesOn) {
            EXPECT_EQ(after.StopY, wantStop);
            EXPECT_EQ(after.WipeLimit, wantLimit);
            EXPECT_EQ(after.WipeCycles, 0);
            EXPECT_EQ(after.PlayBackward, 1);
            EXPECT_EQ(after.RabbitMode, 2);
            // Pose 24 is shown and the backward run goes on with 23.
            EXPECT_EQ(after.RabbitPose, 23);
            // A row of the frame that is on the screen.
            EXPECT_EQ(At(x + 125, c.y < 0 ? c.y + 240 : c.y + 5), CellColor(2, 2, 2));
            // PassThrough is set when the rabbit already lies at or below the new stop line; at y
            // 470 it always does, since a stop line on this screen is at most 279.
            EXPECT_EQ(after.PassThrough, c.y >= wantStop ? 1 : 0);
        } else {
            EXPECT_EQ(after.StopY, 123);
            EXPECT_EQ(after.WipeLimit, c.limit);
            EXPECT_EQ(after.WipeCycles, c.cycles);
            EXPECT_EQ(after.PlayBackward, 0);
            EXPECT_EQ(after.RabbitMode, c.mode);
            // Without moving on, the pose only advances by one and everything else keeps its
            // value.
            EXPECT_EQ(after.RabbitPose, c.pose + 1);
            EXPECT_EQ(after.PassThrough, 0);
        }
    }
}

TEST_F(RabbitSceneTest, ARunThroughFallingLandingWipingAndMovingOn) {
    TMainForm& form = Build(1024, 768, "White", true);
    const RabbitSceneState start = RabbitState();

    // The first tick comes after 10 ms and sets the pace of 100 ms.
    Step(form);
    EXPECT_EQ(form.Timer1->Interval(), 100u);
    // -230 + 3 = -227: the first tick already falls.
    EXPECT_EQ(RabbitState().RabbitY, -227);

    // Down to the line, three pixels a tick; it lands at the next pose 3.
    int fallTicks = 1;
    while (RabbitState().RabbitMode == 0) {
        Step(form);
        ++fallTicks;
        // The caps of 400 and 9 ticks make a state that never changes fail the test instead of
        // hanging it.
        ASSERT_LT(fallTicks, 400);
    }
    EXPECT_EQ(RabbitState().RabbitY, -230 + 3 * fallTicks);
    EXPECT_GE(RabbitState().RabbitY, start.StopY);
    // The rabbit lands on the first tick that reaches the line, so y is at most two pixels past
    // it.
    EXPECT_LT(RabbitState().RabbitY, start.StopY + 3);
    int landTicks = 0;
    while (RabbitState().RabbitMode == 1) {
        Step(form);
        // Mode 1 lasts until the next pose 3 of the eight-pose loop, at most eight ticks.
        ASSERT_LT(++landTicks, 9);
    }
    const int groundY = RabbitState().RabbitY;
    EXPECT_EQ(RabbitState().RabbitMode, 2);
    EXPECT_EQ(RabbitState().RabbitPose, 8);

    // Standing: poses 8..24 in place, then pose 25 starts the wipe.
    backend.Sounds.clear();
    for (int pose = 8; pose <= 25; ++pose) {
        ASSERT_EQ(RabbitState().RabbitPose, pose);
        Step(form);
        ASSERT_EQ(RabbitState().RabbitY, groundY);
        ASSERT_EQ(RabbitState().RabbitX, start.RabbitX);
    }
    // Of the standing poses, only 11, 15, 23 and 25 make a sound.
    EXPECT_EQ(SoundNames(),
              (std::vector<std::string>{"SHU.wav", "DON.wav", "PI_1.wav", "BRES.wav"}));
    EXPECT_EQ(RabbitState().RabbitMode, 3);

    // Wiping: nine ticks a cycle, three scrubs each, until it moves on.
    backend.Sounds.clear();
    int wipeTicks = 0;
    int cycles = 0;
    while (RabbitState().PlayBackward == 0) {
        const RabbitSceneState before = RabbitState();
        Step(form);
        ++wipeTicks;
        // Bounds the loop; extra cycles are allowed while the frame is not wholly on the screen.
        ASSERT_LT(wipeTicks, 9 * 45 + 200);
        if (RabbitState().PlayBackward == 1) {
            // Enough cycles, and possibly more while the frame was not
            // wholly on the screen.
            EXPECT_GE(before.WipeCycles, start.WipeLimit);
            cycles = before.WipeCycles;
            EXPECT_GT(RabbitState().RabbitX, 0);
            EXPECT_LT(RabbitState().RabbitX, ScreenRight - 250);
        }
    }
    // A cycle is the nine poses 26..35 without 31, and the move-on comes within the cycle after
    // the last one counted.
    EXPECT_GE(wipeTicks, 9 * cycles);
    EXPECT_LT(wipeTicks, 9 * (cycles + 1));
    const std::vector<std::string> scrubs = SoundNames();
    EXPECT_TRUE(std::all_of(scrubs.begin(), scrubs.end(),
                            [](const std::string& s) { return s == "BRES.wav"; }));
    // Poses 28, 32 and 35 scrub, three sounds per cycle.
    EXPECT_GE(scrubs.size(), 3u * std::size_t(cycles));
    EXPECT_LT(scrubs.size(), 3u * std::size_t(cycles + 1));

    // Backward from 23 (24 was shown with the move-on) down to 10.
    backend.Sounds.clear();
    for (int pose = 23; pose >= 10; --pose) {
        ASSERT_EQ(RabbitState().RabbitPose, pose);
        Step(form);
    }
    // Running backward, pose 18 plays PI_2.wav and pose 15 SHU.wav; pose 10 ends the run and
    // counts the first return.
    EXPECT_EQ(SoundNames(), (std::vector<std::string>{"PI_2.wav", "SHU.wav"}));
    EXPECT_EQ(RabbitState().PlayBackward, 0);
    EXPECT_EQ(RabbitState().ReturnCount, 1);
    EXPECT_TRUE(RabbitState().RabbitMode == 0 || RabbitState().RabbitMode == 4);
}

TEST_F(RabbitSceneTest, TinyAndLowScreensNeverCrash) {
    const struct {
        int width, height;
    } cases[] = {{1, 1}, {2, 2}, {1, 400}, {400, 1}, {252, 300}, {300, 150}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        TearDown();
        SetUp();
        TMainForm& form = Build(c.width, c.height, "Red", false);
        const RabbitSceneState s = RabbitState();
        EXPECT_GE(s.RabbitX, 0);
        // RabbitX stays within 0..width - 2, which for a width of 1 or 2 means only 0.
        EXPECT_LE(s.RabbitX, std::max(c.width - 2, 0));
        // Below 200 rows the line always lies 240 higher.
        if (c.height - 1 < 200) {
            EXPECT_LT(s.StopY, 0);
        }
        // 3000 ticks carry the rabbit through many states while it is clipped at the edges.
        for (int t = 0; t < 3000; ++t) Step(form);
        // A screen too narrow for the frame never lets the rabbit move on.
        if (c.width <= 252) {
            EXPECT_EQ(RabbitState().ReturnCount, 0);
        }
        EXPECT_EQ(form.Image1->Picture().Width(), c.width);
    }
}

TEST_F(RabbitSceneTest, PreviewShowsStillZeroAndNeverStartsTheScene) {
    for (int sheet = 1; sheet <= 4; ++sheet) {
        // With the sheets gone, any attempt to load them would raise a message, so an empty
        // message list shows that none was made.
        fs::remove(dir.Path() / "assets" / SheetFiles[sheet].name);
    }
    WriteSampleBmp(dir.Path() / "assets/sample.bmp");
    TMainForm& form = Build(200, 160, "Blue", true, TRunMode::Preview);
    // A timer of 0 that is disabled, a black background, WipeLimit 0 and an empty WorkBitmap2 show
    // that the loader did not run: no colour was read, no limit drawn and no sheet loaded.
    EXPECT_EQ(form.Timer1->Interval(), 0u);
    EXPECT_FALSE(form.Timer1->Enabled());
    EXPECT_TRUE(backend.Messages.empty());
    EXPECT_EQ(At(100, 80), StillColor);
    EXPECT_EQ(RabbitState().RabbitBackColor, clBlack);
    EXPECT_EQ(RabbitState().WipeLimit, 0);
    EXPECT_EQ(WorkBitmap2.Width(), 0);
    // Five seconds of backend time fire no tick, because the timer is off.
    backend.AdvanceTime(5000);
    EXPECT_EQ(ticks, 0);
    EXPECT_TRUE(backend.Sounds.empty());
}

TEST_F(RabbitSceneTest, MissingSheetIsReportedBeforeAnythingIsDrawn) {
    for (int missing = 1; missing <= 4; ++missing) {
        SCOPED_TRACE(SheetFiles[missing].name);
        TearDown();
        SetUp();
        fs::remove(dir.Path() / "assets" / SheetFiles[missing].name);
        std::optional<bool> drawnWhileAsking;
        // The hook runs while the dialog is up and records whether the form already had a picture;
        // false means the check comes before anything is drawn.
        backend.OnMessageDlg = [&](const RecordedMessageDlg&) {
            drawnWhileAsking = MainForm && MainForm->Image1->HasPicture();
        };
        // The loader ends the program with exit code 1, which the headless backend raises as
        // HeadlessExit.
        try {
            Build(640, 480, "Green", true);
            FAIL() << "the loader went on without a sheet";
        } catch (const HeadlessExit& e) {
            EXPECT_EQ(e.code, 1);
        }
        ASSERT_EQ(backend.Messages.size(), 1u);
        const std::string path = dir / ("assets/" + std::string(SheetFiles[missing].name));
        // The text is the fixed message followed by the full path of the missing sheet, and the
        // dialog's button is mbNo.
        EXPECT_EQ(backend.Messages[0].text, "指定のファイルがありません : " + path);
        EXPECT_EQ(backend.Messages[0].button, TMsgDlgBtn::mbNo);
        EXPECT_TRUE(TicksStopped);
        EXPECT_TRUE(backend.Sounds.empty());
        EXPECT_EQ(drawnWhileAsking, std::optional<bool>(false));
    }
    // Cleared because the hook captures a local of this test, so it must not outlive it.
    backend.OnMessageDlg = nullptr;
}

}  // namespace
}  // namespace qlx
