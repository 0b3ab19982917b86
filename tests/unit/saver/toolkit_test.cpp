/*
 * Tests the saver toolkit's helpers: running two pieces of work side by side, joining asset paths,
 * picking colours by index or at random, and reporting a missing file. RecordingServices installs
 * itself as the platform's dialog and process services for as long as it lives, records every
 * message box, and turns an exit request into a thrown ExitRequested so the test can catch it
 * instead of ending. ToolkitTest resets the shared scene state before and after each test, because
 * Settings and the tick state are read globally.
 */
#include "saver/toolkit/Toolkit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/base/Random.h"
#include "platform/base/Services.h"

namespace qlx {
namespace {

struct Box {
    std::string text;
    TMsgDlgType type;
    TMsgDlgBtn button;
    int help;
};

struct ExitRequested {
    int code;
};

// Stands in for both services at once; only one instance should live at a time, since each
// registers itself over the other.
class RecordingServices : public DialogService, public ProcessService {
  public:
    // The destructor sets the pointers to null rather than restoring earlier ones, so any real
    // services installed before are not brought back.
    RecordingServices() {
        Platform().Dialogs = this;
        Platform().Process = this;
    }
    ~RecordingServices() override {
        Platform().Dialogs = nullptr;
        Platform().Process = nullptr;
    }
    int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgBtn button,
                   int help) override {
        // No tick may run while the box is open.
        ticksStoppedWhileOpen = TicksStopped;
        boxes.push_back({text, type, button, help});
        // Answers No only when the box offers the No button, and Yes otherwise.
        return button == TMsgDlgBtn::mbNo ? mrNo : mrYes;
    }
    void ShowException(const std::string&, const std::string&) override {}
    // Throwing keeps the noreturn promise while leaving the test process alive.
    [[noreturn]] void Exit(int code) override { throw ExitRequested{code}; }

    std::vector<Box> boxes;
    bool ticksStoppedWhileOpen = false;
};

class ToolkitTest : public ::testing::Test {
  protected:
    void SetUp() override { ResetSharedSceneState(); }
    void TearDown() override { ResetSharedSceneState(); }
};

// Both pieces of work always run to their end, whichever fails; the
// caller sees the first one's error before the second one's.
TEST(RunSideBySide, BothRunAndTheFirstErrorWins) {
    struct Case {
        bool firstFails, secondFails;
        const char* raised;  // null: nothing
    };
    const Case cases[] = {
        {false, false, nullptr},
        {true, false, "first"},
        {false, true, "second"},
        {true, true, "first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.firstFails) + std::to_string(c.secondFails));
        // Atomic because the two pieces of work may run at the same time.
        std::atomic<int> done{0};
        const auto work = [&done](bool fails, const char* name) {
            return [&done, fails, name] {
                ++done;
                if (fails) throw std::runtime_error(name);
            };
        };
        std::string raised;
        try {
            RunSideBySide(work(c.firstFails, "first"), work(c.secondFails, "second"));
        } catch (const std::runtime_error& e) {
            raised = e.what();
        }
        EXPECT_EQ(done, 2);
        // With both failing, only "first" reaches the caller; the second error is dropped.
        EXPECT_EQ(raised, c.raised ? c.raised : "");
    }
}

TEST_F(ToolkitTest, AssetPathJoinsWithOneSeparator) {
    const struct {
        std::string folder;
        std::string expected;
    } cases[] = {
        {"/opt/saver", "/opt/saver/kero1_b.png"},
        {"/opt/saver/", "/opt/saver/kero1_b.png"},
        {"", "/kero1_b.png"},
        // Long folders are kept whole: nothing is cut to a fixed buffer.
        {"/" + std::string(300, 'a'), "/" + std::string(300, 'a') + "/kero1_b.png"},
    };
    for (const auto& c : cases) {
        // Settings is shared, so each case sets the folder before the call and the fixture clears
        // it afterwards.
        Settings.AssetDirectory = c.folder;
        EXPECT_EQ(AssetPath("kero1_b.png"), c.expected) << c.folder;
    }
}

TEST_F(ToolkitTest, ColorByIndexUsesTheSettingsColoursAndFallsBack) {
    const TColor expected[] = {clWhite,  clRed,     clBlue, clLime,
                               clYellow, clFuchsia, clAqua, clBlack};
    // Indexes 1 to 8 map to fixed colours; 0 and 9 fall outside and return the given fallback
    // unchanged.
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(ColorByIndex(i, 0x123456), expected[i - 1]) << i;
    EXPECT_EQ(ColorByIndex(0, 0x123456), 0x123456u);
    EXPECT_EQ(ColorByIndex(9, 0x123456), 0x123456u);
}

TEST_F(ToolkitTest, RandomColorExceptNeverRepeatsTheGivenColour) {
    const std::set<TColor> table = {clAqua,   clBlue, clFuchsia, clGreen,  clLime,  clMaroon,
                                    clPurple, clRed,  clSilver,  clYellow, clWhite, clOlive};
    // A fixed seed makes the 2000 draws the same on every run.
    SeedRandom(7);
    std::set<TColor> seenAfterBlack;
    for (int i = 0; i < 2000; ++i) {
        const TColor c = RandomColorExcept(clRed);
        EXPECT_NE(c, clRed);
        EXPECT_TRUE(table.count(c));
        // Collects every colour drawn when black is the excluded one, to show the whole table is
        // reachable.
        seenAfterBlack.insert(RandomColorExcept(clBlack));
    }
    // Black is not in the table, so every table colour can come back.
    EXPECT_EQ(seenAfterBlack, table);
}

TEST_F(ToolkitTest, RandomColorExceptTakesTheFirstDrawForAForeignColour) {
    // Draws once to learn the first index, then reseeds so RandomColorExcept makes that same first
    // draw; since black is not in the table, that draw is taken as is.
    SeedRandom(99);
    const int k = RandomInt(12);
    SeedRandom(99);
    const TColor table[] = {clAqua,   clBlue, clFuchsia, clGreen,  clLime,  clMaroon,
                            clPurple, clRed,  clSilver,  clYellow, clWhite, clOlive};
    EXPECT_EQ(RandomColorExcept(clBlack), table[k]);
}

TEST_F(ToolkitTest, ReportMissingFileShowsThePathWithOneNoButtonAndExitsWithOne) {
    RecordingServices services;
    const std::string path = "/nowhere/kero1_b.png";
    try {
        ReportMissingFile(path);
        FAIL() << "ReportMissingFile returned";
    } catch (const ExitRequested& e) {
        EXPECT_EQ(e.code, 1);
    }
    ASSERT_EQ(services.boxes.size(), 1u);
    // The path follows the fixed message text after a space, a colon and a space.
    EXPECT_EQ(services.boxes[0].text, "指定のファイルがありません : /nowhere/kero1_b.png");
    EXPECT_EQ(services.boxes[0].type, TMsgDlgType::mtConfirmation);
    EXPECT_EQ(services.boxes[0].button, TMsgDlgBtn::mbNo);
    EXPECT_EQ(services.boxes[0].help, 0);
    // Read from TicksStopped while the box was open, so ticks must already be stopped before the
    // box appears.
    EXPECT_TRUE(services.ticksStoppedWhileOpen);
}

}  // namespace
}  // namespace qlx
