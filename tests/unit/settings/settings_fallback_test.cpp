// An installed copy ships a system settings file; the user's own file wins
// key by key, and what neither names takes its default.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "settings/Settings.h"
#include "tests/unit/settings/TestSupport.h"

namespace qlx {
namespace {

using test::ScopedEnv;
using test::TempDir;
using test::WriteBytes;

TEST(SettingsFallbackTest, SystemFoldersComeFromXdgConfigDirs) {
    ScopedEnv dirs("XDG_CONFIG_DIRS");
    const struct {
        const char* Value;
        std::vector<std::string> Expected;
    } cases[] = {
        {nullptr, {"/etc/xdg/qlx/QLX.ini"}},
        {"", {"/etc/xdg/qlx/QLX.ini"}},
        {"/a:/b/c", {"/a/qlx/QLX.ini", "/b/c/qlx/QLX.ini"}},
        // Relative and empty entries are skipped; only absolute folders count.
        {"rel::/b:", {"/b/qlx/QLX.ini"}},
        {"rel", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value ? c.Value : "(unset)");
        dirs.Set(c.Value);
        EXPECT_EQ(SystemSettingsPaths(), c.Expected);
    }
}

// Three layers: the user's file, then two system folders in XDG order.
class SettingsLayers : public ::testing::Test {
  protected:
    void SetUp() override {
        config_.Set(dir_.Path().c_str());
        const std::string dirs = (dir_ / "sys1") + ":" + (dir_ / "sys2");
        dirs_.Set(dirs.c_str());
        for (const char* d : {"qlx", "sys1/qlx", "sys2/qlx"})
            std::filesystem::create_directories(dir_ / d);
    }
    void User(const std::string& text) { WriteBytes(dir_ / "qlx/QLX.ini", text); }
    void System1(const std::string& text) { WriteBytes(dir_ / "sys1/qlx/QLX.ini", text); }
    void System2(const std::string& text) { WriteBytes(dir_ / "sys2/qlx/QLX.ini", text); }

    TempDir dir_;
    ScopedEnv config_{"XDG_CONFIG_HOME"};
    ScopedEnv dirs_{"XDG_CONFIG_DIRS"};
};

TEST_F(SettingsLayers, EachKeyFromTheFirstFileThatHoldsIt) {
    User("[MAIN_SEL]\nMSEL=2\n");
    System1("[PATH]\nPT=/usr/share/qlx\n[MAIN_SEL]\nMSEL=3\n[CAL_KERO_SOUND]\nCKS=OFF\n");
    System2("[PATH]\nPT=/opt/other\n[SCHEMATIC_COLOR]\nSC=Red\n[CAL_KERO_SOUND]\nCKS=ON\n");
    const SaverSettings s = LoadSettings();
    EXPECT_EQ(s.MainSelection, 2);                  // the user's file wins
    EXPECT_EQ(s.AssetDirectory, "/usr/share/qlx");  // the first system folder
    EXPECT_EQ(s.FrogSound, 2);                      // over the second one
    EXPECT_EQ(s.CircuitColor, 2);                   // only the second names it
    EXPECT_EQ(s.CircuitBack, 8);                    // nobody: the default
}

TEST_F(SettingsLayers, AnEmptyValueInTheUsersFileStillCounts) {
    User("[PATH]\nPT=\n");
    System1("[PATH]\nPT=/usr/share/qlx\n");
    EXPECT_EQ(LoadSettings().AssetDirectory, "");
}

TEST_F(SettingsLayers, WithoutAFolderAnywhereTheFolderIsMissing) {
    User("[MAIN_SEL]\nMSEL=2\n");
    System2("[MAIN_SEL]\nMSEL=4\n");
    EXPECT_EQ(LoadSettings().AssetDirectory, "+");
}

TEST_F(SettingsLayers, ANewUserGetsTheInstalledFolder) {
    // No file of the user's at all, as on the first start after installing.
    System2("[PATH]\nPT=/usr/share/qlx\n");
    const SaverSettings s = LoadSettings();
    EXPECT_EQ(s.AssetDirectory, "/usr/share/qlx");
    SaverSettings expected;
    expected.AssetDirectory = "/usr/share/qlx";
    EXPECT_EQ(s, expected);
}

TEST_F(SettingsLayers, UnreadableSystemEntriesAreSkipped) {
    // A folder where the file should be, and a dangling link.
    std::filesystem::create_directory(dir_ / "sys1/qlx/QLX.ini");
    std::filesystem::create_symlink(dir_ / "nowhere", dir_ / "sys2/qlx/QLX.ini");
    EXPECT_EQ(LoadSettings(), SaverSettings{});
}

}  // namespace
}  // namespace qlx
