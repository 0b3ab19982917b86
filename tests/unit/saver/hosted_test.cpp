// The command lines and environments with which screen-saver daemons and
// lockers start us, and the ones that must keep their classic meaning.
#include "saver/Hosted.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "saver/StartUp.h"

namespace qlx {
namespace {

using Kind = HostedChoice::Kind;

TEST(HostedTest, CommandLinesAndEnvironment) {
    const struct {
        std::vector<const char*> Args;  // after the program's own name
        const char* Env;                // XSCREENSAVER_WINDOW, null: unset
        Kind Expected;
        std::uintptr_t Window;
    } cases[] = {
        // The daemon's variable with an empty command line or --root.
        {{}, "0x1a00007", Kind::InWindow, 0x1a00007},
        {{"--root"}, "0x1A00007", Kind::InWindow, 0x1a00007},
        {{"-root"}, "27262983", Kind::InWindow, 27262983},
        // --root without a host window: the whole screen.
        {{"--root"}, nullptr, Kind::WholeScreen, 0},
        {{"-root"}, "", Kind::WholeScreen, 0},
        {{"--root"}, "garbage", Kind::WholeScreen, 0},
        // The window named on the command line wins over the variable.
        {{"--window-id", "0x400001"}, "0x1a00007", Kind::InWindow, 0x400001},
        {{"-window-id", "4194305"}, nullptr, Kind::InWindow, 4194305},
        // Broken hosted command lines end at once.
        {{"--window-id"}, "0x1a00007", Kind::Invalid, 0},
        {{"--window-id", "0"}, nullptr, Kind::Invalid, 0},
        {{"--window-id", "0x"}, nullptr, Kind::Invalid, 0},
        {{"--window-id", "12ab"}, nullptr, Kind::Invalid, 0},
        {{"--window-id", "-5"}, nullptr, Kind::Invalid, 0},
        {{"--window-id", "0x100000000"}, nullptr, Kind::Invalid, 0},
        {{"--window-id", "1", "2"}, nullptr, Kind::Invalid, 0},
        {{"--root", "extra"}, "0x1a00007", Kind::Invalid, 0},
        // The classic switches keep their meaning, variable or not.
        {{}, nullptr, Kind::NotHosted, 0},
        {{}, "", Kind::NotHosted, 0},
        {{}, "not a window", Kind::NotHosted, 0},
        {{}, "0", Kind::NotHosted, 0},
        {{"/s"}, "0x1a00007", Kind::NotHosted, 0},
        {{"/p", "1234"}, "0x1a00007", Kind::NotHosted, 0},
        {{"/c"}, "0x1a00007", Kind::NotHosted, 0},
        {{"--rooted"}, "0x1a00007", Kind::NotHosted, 0},
        {{"root"}, "0x1a00007", Kind::NotHosted, 0},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv{"qlx"};
        argv.insert(argv.end(), c.Args.begin(), c.Args.end());
        std::string label;
        for (const char* a : argv) label += std::string(a) + " ";
        SCOPED_TRACE(label + "XSCREENSAVER_WINDOW=" + (c.Env ? c.Env : "(unset)"));
        const HostedChoice choice =
            ParseHostedCommandLine(static_cast<int>(argv.size()), argv.data(), c.Env);
        EXPECT_EQ(choice.Run, c.Expected);
        EXPECT_EQ(choice.Window, c.Window);
    }
}

TEST(HostedTest, HostedSwitchesWereNeverClassicOnes) {
    // Before hosted mode these all ended at once with -1, so taking them
    // over changes no command line that used to start something.
    for (const char* arg : {"--root", "-root", "--window-id", "-window-id"}) {
        SCOPED_TRACE(arg);
        const char* argv[] = {"qlx", arg, "0x10"};
        for (int argc : {2, 3}) {
            const CommandLineChoice classic = ParseCommandLine(argc, argv);
            EXPECT_FALSE(classic.Mode.has_value());
            EXPECT_EQ(classic.ExitCode, -1);
        }
    }
}

TEST(HostedTest, BoxTextsKeepTheirWordsWithPlainLineBreaks) {
    EXPECT_EQ(PlainLines("a\n\r\n\rb"), "a\n\nb");
    EXPECT_EQ(PlainLines("a\r\nb\rc\nd"), "a\nb\nc\nd");
    EXPECT_EQ(PlainLines("a\n\nb"), "a\n\nb");
    EXPECT_EQ(PlainLines("末尾 "), "末尾 ");
}

}  // namespace
}  // namespace qlx
