/*
 * Tests the saver's start-up layer: turning the command line into a mode, an exit code and a
 * preview parent; the atol-style window-id conversion; the change-password dispatch through a
 * PasswordProvider; the preview instance lock; and the error guard around the run. Parse puts a
 * program name in front, so each case lists only real arguments. The lock tests point
 * XDG_RUNTIME_DIR at a temporary folder so the lock file lives there, and one of them forks a
 * child holder to show the lock goes away with its process.
 */
#include "saver/StartUp.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/unit/settings/TestSupport.h"
#include "platform/base/Exception.h"
#include "platform/headless/HeadlessBackend.h"

namespace qlx {
namespace {

// The vector owns the pointer array handed to ParseCommandLine, and the inserted name fills
// argv[0] so the parser sees the arguments from argv[1] on.
CommandLineChoice Parse(std::vector<const char*> args) {
    args.insert(args.begin(), "qlx");
    return ParseCommandLine(static_cast<int>(args.size()), args.data());
}

TEST(CommandLineTest, EveryRowOfTheSwitchTable) {
    // Marks the cases that end the program at once: they expect no mode and this exit code, as
    // with /p given no window id or two of them.
    constexpr int Ends = -1;
    const struct {
        std::vector<const char*> args;
        std::optional<TRunMode> mode;
        int exitCode;
        std::uintptr_t parent;
    } cases[] = {
        {{}, TRunMode::Configure, 0, 0},
        {{"/s"}, TRunMode::Saver, 0, 0},
        {{"/S"}, TRunMode::Saver, 0, 0},
        {{"-s"}, TRunMode::Saver, 0, 0},
        {{"/screen"}, TRunMode::Saver, 0, 0},
        {{"/s", "1", "2"}, TRunMode::Saver, 0, 0},
        // Without a leading minus or slash the argument is no switch at all.
        {{"s"}, TRunMode::Configure, 0, 0},
        {{""}, TRunMode::Configure, 0, 0},
        {{"/c"}, TRunMode::Configure, 0, 0},
        {{"-C"}, TRunMode::Configure, 0, 0},
        {{"/c:1234"}, TRunMode::Configure, 0, 0},
        {{"/a"}, TRunMode::ChangePassword, 0, 0},
        {{"/A", "1234"}, TRunMode::ChangePassword, 0, 1234},
        {{"/p", "1234"}, TRunMode::Preview, 0, 1234},
        {{"-P", "77"}, TRunMode::Preview, 0, 77},
        {{"/p"}, std::nullopt, Ends, 0},
        {{"/p", "1", "2"}, std::nullopt, Ends, 0},
        {{"/x"}, std::nullopt, Ends, 0},
        {{"/"}, std::nullopt, Ends, 0},
        {{"-"}, std::nullopt, Ends, 0},
    };
    for (const auto& c : cases) {
        std::string label;
        // Each argument is shown in brackets, so an empty argument still shows up in a failure
        // message, as [].
        for (const char* a : c.args) label += std::string(" [") + a + "]";
        const CommandLineChoice choice = Parse(c.args);
        EXPECT_EQ(choice.Mode, c.mode) << label;
        EXPECT_EQ(choice.ExitCode, c.exitCode) << label;
        EXPECT_EQ(choice.PreviewParent, c.parent) << label;
    }
}

TEST(CommandLineTest, WindowIdFollowsAtolAndWrapsAt32Bits) {
    // -1 wraps to all ones, 4294967297 is 2^32 + 1 and so wraps to 1, and "0x1F" stops at the x
    // because only decimal digits are read.
    const struct {
        const char* text;
        std::uint32_t value;
    } cases[] = {
        {"1234", 1234}, {"  \t1234", 1234}, {"+56", 56},       {"-1", 0xFFFFFFFFu},
        {"12abc", 12},  {"0x1F", 0},        {"abc", 0},        {"", 0},
        {"+-5", 0},     {"- 5", 0},         {"4294967297", 1}, {"2147483648", 0x80000000u},
    };
    for (const auto& c : cases) EXPECT_EQ(AtolWindowId(c.text), c.value) << '"' << c.text << '"';
}

TEST(CommandLineTest, OwnerOfThePasswordProviderComesFromTheArgumentOrTheForeground) {
    struct FakeProvider : PasswordProvider {
        std::uintptr_t ForegroundWindow() override { return 4242; }
        void ChangePassword(std::uintptr_t owner) override { owners.push_back(owner); }
        std::vector<std::uintptr_t> owners;
    } provider;
    // With exactly one argument after /a the owner is that id; with none or with two, the owner is
    // the foreground window the provider reports (4242).
    RunChangePassword(Parse({"/a"}), &provider);
    RunChangePassword(Parse({"/a", "1234"}), &provider);
    RunChangePassword(Parse({"/a", "1", "2"}), &provider);
    EXPECT_EQ(provider.owners, (std::vector<std::uintptr_t>{4242, 1234, 4242}));

    // Linux has no provider: the mode quietly does nothing.
    EXPECT_EQ(SystemPasswordProvider(), nullptr);
    // Nothing to check but that it returns without touching the null provider.
    RunChangePassword(Parse({"/a"}), nullptr);
}

// Each test gets its own runtime folder, so its lock file cannot clash with one from another run.
class PreviewLockTest : public ::testing::Test {
protected:
    test::TempDir runtime;
    test::ScopedEnv env{"XDG_RUNTIME_DIR", runtime.Path().string()};
};

TEST_F(PreviewLockTest, SecondHolderIsRefusedUntilTheFirstLetsGo) {
    EXPECT_EQ(PreviewInstanceLock::Path(), runtime / "qlx-Velmora.lock");
    // Held through a unique_ptr so reset() can destroy it mid-test; the destructor is what lets
    // the lock go, as the second Acquire shows.
    auto first = std::make_unique<PreviewInstanceLock>();
    ASSERT_EQ(first->Acquire(), PreviewInstanceLock::Result::Acquired);
    PreviewInstanceLock second;
    EXPECT_EQ(second.Acquire(), PreviewInstanceLock::Result::Busy);
    first.reset();
    EXPECT_EQ(second.Acquire(), PreviewInstanceLock::Result::Acquired);
}

TEST_F(PreviewLockTest, KernelFreesTheLockOfAKilledProcess) {
    // The child writes one byte once it has tried the lock, so the parent tests only after the
    // child holds it.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        PreviewInstanceLock lock;
        const char ok = lock.Acquire() == PreviewInstanceLock::Result::Acquired ? 'y' : 'n';
        (void)!::write(ready[1], &ok, 1);
        // The child never returns into the test runner; it waits until it is killed.
        for (;;) ::pause();
    }
    // The holder dies however this test ends.
    struct Reaper {
        pid_t pid;
        void Kill() {
            // waitpid makes sure the process is gone, and its lock freed, before Kill returns;
            // setting pid to 0 makes the destructor's second call do nothing.
            if (pid > 0) ::kill(pid, SIGKILL), ::waitpid(pid, nullptr, 0);
            pid = 0;
        }
        ~Reaper() { Kill(); }
    } holder{child};

    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_EQ(ok, 'y');

    PreviewInstanceLock lock;
    EXPECT_EQ(lock.Acquire(), PreviewInstanceLock::Result::Busy);
    holder.Kill();
    EXPECT_EQ(lock.Acquire(), PreviewInstanceLock::Result::Acquired);
}

TEST(ErrorGuardTest, ShowsClassLibraryErrorsAndEndsWithZero) {
    HeadlessBackend backend;
    Application().Title = "QLX";
    // The class library's error is caught, shown under the application title, and the guard
    // returns 0.
    EXPECT_EQ(RunGuarded([] { throw EInvalidGraphic(); }), 0);
    ASSERT_EQ(backend.Exceptions.size(), 1u);
    EXPECT_EQ(backend.Exceptions[0].first, "QLX");
    EXPECT_EQ(backend.Exceptions[0].second, EInvalidGraphic::kMessage);

    EXPECT_EQ(RunGuarded([] {}), 0);
    EXPECT_EQ(backend.Exceptions.size(), 1u);

    // Other errors are not the guard's business, and neither is a process exit.
    EXPECT_THROW(RunGuarded([] { throw std::logic_error("bug"); }), std::logic_error);
    // Under the headless backend ExitProcess throws HeadlessExit, which must pass through without
    // being shown.
    EXPECT_THROW(RunGuarded([] { ExitProcess(1); }), HeadlessExit);
    EXPECT_EQ(backend.Exceptions.size(), 1u);
}

}  // namespace
}  // namespace qlx
