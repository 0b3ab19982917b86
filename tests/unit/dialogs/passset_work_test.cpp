#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "dialogs/PasswordDialog.h"

// The slow password work that both password dialogs hand to another thread,
// with a message loop whose every turn a test can act in.
namespace qlx {
namespace {

class LoopBackend final : public TAppBackend {
  public:
    void Realize(TForm&) override {}
    void Run() override {}
    void ProcessMessages() override {
        ++turns;
        if (onTurn) std::exchange(onTurn, nullptr)();
    }
    void Terminate() override {}

    int turns = 0;
    std::function<void()> onTurn;
};

class PasswordWorkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Application().Reset();
        Application().SetBackend(&loop);
        work.SetResting({&entry, &ok, &cancel});
    }
    void TearDown() override { Application().Reset(); }

    // A job that holds on until the test lets it go, so the loop turns.
    std::function<std::string(const std::string&)> HeldJob() {
        return [this](const std::string& typed) {
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return "hash of " + typed;
        };
    }

    LoopBackend loop;
    PasswordWork work;
    TEdit entry{nullptr, "entry"};
    TButton ok{nullptr, "ok"};
    TButton cancel{nullptr, "cancel"};
    std::atomic<bool> release{false};
};

TEST_F(PasswordWorkTest, ControlsRestWhileTheJobRunsAndComeBackAsTheyWere) {
    // A control that was disabled before stays disabled afterwards.
    cancel.SetEnabled(false);
    bool busySeen = false, restingSeen = false;
    loop.onTurn = [&] {
        busySeen = work.Busy();
        restingSeen = !entry.Enabled() && !ok.Enabled() && !cancel.Enabled();
        release = true;
    };
    const std::optional<std::string> answer = work.Run("kero8", HeldJob());
    EXPECT_EQ(answer, "hash of kero8");
    EXPECT_TRUE(busySeen);
    EXPECT_TRUE(restingSeen);
    EXPECT_FALSE(work.Busy());
    EXPECT_TRUE(entry.Enabled());
    EXPECT_TRUE(ok.Enabled());
    EXPECT_FALSE(cancel.Enabled());
}

TEST_F(PasswordWorkTest, ClosingOrASecondRequestMeanwhileGetsNoAnswer) {
    // The dialog closed while the job ran: its answer is dropped.
    loop.onTurn = [&] {
        work.Abandon();
        release = true;
    };
    EXPECT_EQ(work.Run("kero8", HeldJob()), std::nullopt);

    // An Abandon with no job running leaves the next job alone.
    work.Abandon();
    EXPECT_EQ(work.Run("kero8", [](const std::string& t) { return t.size(); }), 5u);

    // A click queued before the controls rested starts no second job.
    release = false;
    bool secondRan = false;
    std::optional<int> second = 7;
    loop.onTurn = [&] {
        second = work.Run("other", [&](const std::string&) {
            secondRan = true;
            return 1;
        });
        release = true;
    };
    EXPECT_EQ(work.Run("kero8", HeldJob()), "hash of kero8");
    EXPECT_EQ(second, std::nullopt);
    EXPECT_FALSE(secondRan);
}

TEST_F(PasswordWorkTest, AFailingJobLeavesTheDialogUsable) {
    EXPECT_THROW(
        work.Run("kero8", [](const std::string&) -> int { throw std::runtime_error("no memory"); }),
        std::runtime_error);
    EXPECT_FALSE(work.Busy());
    EXPECT_TRUE(entry.Enabled() && ok.Enabled() && cancel.Enabled());
    EXPECT_EQ(work.Run("ab", [](const std::string& t) { return t + t; }), "abab");
}

}  // namespace
}  // namespace qlx
