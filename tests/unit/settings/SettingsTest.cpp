/*
 * Checks how settings are read from an INI file into SaverSettings. Each load case writes a file,
 * or removes it, in one temporary folder, then applies its expected changes to a default
 * SaverSettings. It loads the file with recording services installed, compares the result with the
 * expected struct both as Describe text and with ==, and checks that no dialog was shown. Other
 * tests cover the fatal path for an odd legacy password, which shows one box and exits with code
 * 1. They also cover the folder chosen through XDG_CONFIG_HOME and HOME, the colour name table and
 * a fixed sequence from the random generator.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <functional>
#include <sstream>

#include "platform/base/Random.h"
#include "settings/Settings.h"
#include "tests/unit/settings/TestSupport.h"

namespace qlx {
namespace {

using test::ProcessExited;
using test::ScopedEnv;
using test::ScopedRecordingServices;
using test::TempDir;
using test::WriteBytes;

// One line per field, so a failure shows which fields differ.
std::string Describe(const SaverSettings& s) {
    std::ostringstream o;
    o << "AssetDirectory=" << s.AssetDirectory << "\nPasswordHash=" << s.PasswordHash
      << "\nPasswordOn=" << s.PasswordOn << "\nMainSelection=" << s.MainSelection
      << "\nSubSelection=" << s.SubSelection1 << s.SubSelection2 << s.SubSelection3
      << s.SubSelection4 << "\nRandomMode=" << s.RandomMode
      << "\nOldComputerMode=" << s.OldComputerMode << "\nOldComputerSound=" << s.OldComputerSound
      << "\nCircuitColor=" << s.CircuitColor << "\nCircuitBack=" << s.CircuitBack
      << "\nFrogDensity=" << s.FrogDensity << "\nFrogSound=" << s.FrogSound
      << "\nRabbitBack=" << s.RabbitBack << "\nRabbitSound=" << s.RabbitSound
      << "\nCatMultiply=" << s.CatMultiply << "\nCatSound=" << s.CatSound
      << "\nPoopMultiply=" << s.PoopMultiply << "\nPoopSound=" << s.PoopSound
      << "\nLogoSoundLoop=" << s.LogoSoundLoop << "\nLogoBack=" << s.LogoBack
      << "\nFaceSound=" << s.FaceSound << "\nRandomTicks=";
    // A bool streams as 0 or 1 here, so the eight ticks print as one digit string; the
    // hand-written file's ticks read 01011010.
    for (bool t : s.RandomTicks) o << t;
    return o.str() + "\n";
}

// A complete file as the options dialog writes it, every value off its
// default, with CRLF line ends.
const char* const HandWritten =
    "[PATH]\r\nPT=/usr/share/qlx\r\n"
    "[PASSW]\r\nPSW=\r\n"
    "[PASS]\r\nPS=YES\r\n"
    "[MAIN_SEL]\r\nMSEL=3\r\n"
    "[SUB_SEL]\r\nSSEL1=2\r\nSSEL2=2\r\nSSEL3=2\r\nSSEL4=1\r\n"
    "[RAND_MODE]\r\nRANDM=ON\r\n"
    "[OLD_COMP_MODE]\r\nOCM=2\r\n"
    "[OLD_COMP_SOUND]\r\nOCS=OFF\r\n"
    "[SCHEMATIC_COLOR]\r\nSC=Aqua\r\n"
    "[SCHEMATIC_BACK]\r\nSB=White\r\n"
    "[CAL_KERO_MITUDO]\r\nCKM=3\r\n"
    "[CAL_KERO_SOUND]\r\nCKS=OFF\r\n"
    "[CAL_USA_BACK]\r\nCUB=Pink\r\n"
    "[CAL_USA_SOUND]\r\nCUS=OFF\r\n"
    "[MALT_NEKO_TYPE]\r\nMNT=OFF\r\n"
    "[MALT_NEKO_SOUND]\r\nMNS=OFF\r\n"
    "[MALT_UNKO_TYPE]\r\nMUT=OFF\r\n"
    "[MALT_UNKO_SOUND]\r\nMUS=OFF\r\n"
    "[OTHER_ROGO_ROUND]\r\nORR=SLOW\r\n"
    "[OTHER_ROGO_BACK]\r\nORB=Yellow\r\n"
    "[OTHER_FACE_SOUND]\r\nOFS=OFF\r\n"
    "[RAMDOM CEKED]\r\nRB1=OFF\r\nRB2=ON\r\nRC1=OFF\r\nRC2=ON\r\nRZ1=ON\r\nRZ2=OFF\r\n"
    "RS1=ON\r\nRS2=OFF\r\n";

// Expect starts from a default-constructed SaverSettings, so a case names only the fields its text
// should change; values equal to the defaults, such as SSEL4=1, need no line.
struct LoadCase {
    const char* Name;
    std::optional<std::string> Text;             // nullopt: no settings file at all
    std::function<void(SaverSettings&)> Expect;  // applied to the defaults
};

TEST(SettingsTest, ReadsEveryKeyByItsRule) {
    const LoadCase cases[] = {
        {"no file: all defaults", std::nullopt, [](SaverSettings&) {}},
        {"empty file: all defaults", "", [](SaverSettings&) {}},
        {"hand-written file", HandWritten,
         [](SaverSettings& s) {
             s.AssetDirectory = "/usr/share/qlx";
             s.PasswordOn = true;
             s.MainSelection = 3;
             s.SubSelection1 = s.SubSelection2 = s.SubSelection3 = 2;
             s.RandomMode = true;
             s.OldComputerMode = 2;
             // OFF for any sound key reads as 2, while ON leaves the default, as the next case
             // shows.
             s.OldComputerSound = s.FrogSound = s.RabbitSound = s.CatSound = s.PoopSound =
                 s.FaceSound = 2;
             // The colour indexes follow the order tested in ColourNamesRoundTrip: Aqua is 7,
             // White 1, Yellow 5 and Pink 6.
             s.CircuitColor = 7;
             s.CircuitBack = 1;
             s.FrogDensity = 3;
             s.RabbitBack = 6;
             s.CatMultiply = s.PoopMultiply = 2;
             s.LogoSoundLoop = 2;
             s.LogoBack = 5;
             // RB1, RB2, RC1, RC2, RZ1, RZ2, RS1 and RS2 fill ticks 0 to 7 in that order.
             s.RandomTicks = {false, true, false, true, true, false, true, false};
         }},
        {"the words the dialog writes for the defaults",
         "[OLD_COMP_SOUND]\nOCS=ON\n[MALT_NEKO_TYPE]\nMNT=ON\n[OTHER_ROGO_ROUND]\nORR=OFF\n"
         "[RAND_MODE]\nRANDM=OFF\n[PASS]\nPS=NO\n[MAIN_SEL]\nMSEL=2\n[OLD_COMP_MODE]\nOCM=1\n"
         "[CAL_KERO_MITUDO]\nCKM=1\n",
         [](SaverSettings& s) {
             // Even among the words the dialog writes for defaults, MSEL=2 and CKM=1 differ from
             // the struct's default values, so these two fields still change.
             s.MainSelection = 2;
             s.FrogDensity = 1;
         }},
        {"sound words are exact: only \"ON\" is silent",
         "[OLD_COMP_SOUND]\nOCS=on\n[CAL_KERO_SOUND]\nCKS=\n[OTHER_FACE_SOUND]\nOFS=ON \n",
         [](SaverSettings& s) { s.OldComputerSound = s.FrogSound = 2; }},
        {"any other text takes the last branch",
         "[MAIN_SEL]\nMSEL=7\n[CAL_KERO_MITUDO]\nCKM=5\n[OTHER_ROGO_ROUND]\nORR=wild\n"
         "[SUB_SEL]\nSSEL1=0\nSSEL2=01\n[OLD_COMP_MODE]\nOCM=x\n[MALT_UNKO_TYPE]\nMUT=on\n"
         "[RAND_MODE]\nRANDM=off\n",
         [](SaverSettings& s) {
             // Unknown text is not ignored: MSEL=7 gives 4, CKM=5 gives 2 and ORR=wild gives 3,
             // the value of each reader's final branch.
             s.MainSelection = 4;
             s.FrogDensity = 2;
             s.LogoSoundLoop = 3;
             // SSEL1=0 and SSEL2=01 both land on 2.
             s.SubSelection1 = s.SubSelection2 = 2;
             s.OldComputerMode = 3;
             // Words are case-sensitive: MUT=on does not count as ON, and RANDM=off does not count
             // as OFF, which turns random mode on.
             s.PoopMultiply = 2;
             s.RandomMode = true;
         }},
        {"colour names are exact, else the key's fallback",
         "[SCHEMATIC_COLOR]\nSC=green\n[SCHEMATIC_BACK]\nSB=green\n[CAL_USA_BACK]\nCUB=Red\n"
         "[OTHER_ROGO_BACK]\nORB=BLUE\n",
         [](SaverSettings& s) { s.RabbitBack = 2; }},
        {"random ticks: only \"OFF\" unticks", "[RAMDOM CEKED]\nRB1=\nRB2=off\nRS2=OFF\n",
         [](SaverSettings& s) { s.RandomTicks[7] = false; }},
        {"password on unless exactly \"NO\"", "[PASS]\nPS=no\n",
         [](SaverSettings& s) { s.PasswordOn = true; }},
        {"section and key case, blanks around values",
         "[ main_sel ]\n  msel =  3 \t\n[Pass]\nps=\tNO\t\n[ramdom ceked]\nrb1 = OFF\n",
         [](SaverSettings& s) {
             // Section and key names match whatever their case and the blanks around them, and
             // values lose surrounding spaces and tabs, so ps=\tNO\t leaves PasswordOn at its
             // default false.
             s.MainSelection = 3;
             s.RandomTicks[0] = false;
         }},
        {"an even legacy password value is kept as read", "[PASSW]\nPSW=ABCD\n",
         [](SaverSettings& s) { s.PasswordHash = "ABCD"; }},
        {"an odd value in the hash form is not legacy", "[PASSW]\nPSW=$argon2id$x\n",
         [](SaverSettings& s) { s.PasswordHash = "$argon2id$x"; }},
        {"a long folder is cut at 2047 bytes", "[PATH]\nPT=" + std::string(3000, 'd') + "\n",
         [](SaverSettings& s) { s.AssetDirectory = std::string(2047, 'd'); }},
    };
    // One folder serves every case; the file is removed first so a no-file case does not read the
    // previous case's text.
    TempDir dir;
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = dir / "QLX.ini";
        std::filesystem::remove(path);
        if (c.Text) WriteBytes(path, *c.Text);
        SaverSettings expected;
        c.Expect(expected);
        // Installed per load, so Boxes holds only this case's dialogs and a fatal exit throws
        // ProcessExited instead of ending the test run.
        ScopedRecordingServices services;
        const SaverSettings actual = LoadSettingsFrom(path);
        // Describe is compared first so a mismatch names the differing fields; == is checked as
        // well since it is the comparison callers use.
        EXPECT_EQ(Describe(actual), Describe(expected));
        EXPECT_TRUE(actual == expected);
        EXPECT_TRUE(services.Dialogs.Boxes.empty());
    }
}

TEST(SettingsTest, OddLegacyPasswordIsFatalEvenWhenPasswordIsOff) {
    TempDir dir;
    for (const char* passwordOn : {"NO", "YES"}) {
        SCOPED_TRACE(passwordOn);
        WriteBytes(dir / "QLX.ini",
                   std::string("[PASS]\nPS=") + passwordOn + "\n[PASSW]\nPSW=abc\n");
        ScopedRecordingServices services;
        // Stays -100 if the load returns without exiting, which fails the check below.
        int exitCode = -100;
        try {
            // ThrowingProcess turns the exit call into a ProcessExited throw, so the code is
            // caught here.
            LoadSettingsFrom(dir / "QLX.ini");
        } catch (const ProcessExited& e) {
            exitCode = e.Code;
        }
        EXPECT_EQ(exitCode, 1);
        ASSERT_EQ(services.Dialogs.Boxes.size(), 1u);
        const auto& box = services.Dialogs.Boxes[0];
        // The message text and box kind are checked exactly, including the help context 0.
        EXPECT_EQ(box.Text, "不整なパスワードの設定");
        EXPECT_EQ(box.Type, TMsgDlgType::mtConfirmation);
        EXPECT_EQ(box.Button, TMsgDlgBtn::mbYes);
        EXPECT_EQ(box.HelpContext, 0);
    }
}

// XDG_CONFIG_HOME is honoured only when it is set to an absolute path; unset, empty or relative
// values fall back to HOME/.config.
TEST(SettingsTest, SettingsFileFollowsXdgConfigHome) {
    // Both variables are restored when the test ends, whatever each case sets.
    ScopedEnv home("HOME");
    ScopedEnv config("XDG_CONFIG_HOME");
    home.Set("/home/u");
    const struct {
        const char* Config;
        const char* Expected;
    } cases[] = {
        {nullptr, "/home/u/.config/qlx/QLX.ini"},
        {"", "/home/u/.config/qlx/QLX.ini"},
        {"relative/dir", "/home/u/.config/qlx/QLX.ini"},
        {"/xdg", "/xdg/qlx/QLX.ini"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Config ? c.Config : "(unset)");
        // A null value unsets the variable rather than setting it to empty.
        config.Set(c.Config);
        EXPECT_EQ(SettingsFilePath(), c.Expected);
    }
}

TEST(SettingsTest, LoadSettingsReadsTheUsersFile) {
    TempDir dir;
    ScopedEnv config("XDG_CONFIG_HOME");
    config.Set(dir.Path().c_str());
    // WriteBytes does not create folders, so the qlx folder under the config root must exist
    // first.
    std::filesystem::create_directory(dir / "qlx");
    WriteBytes(dir / "qlx/QLX.ini", "[MAIN_SEL]\nMSEL=2\n");
    EXPECT_EQ(LoadSettings().MainSelection, 2);
}

TEST(SettingsTest, ColourNamesRoundTrip) {
    const char* names[] = {"White", "Red", "Blue", "Green", "Yellow", "Pink", "Aqua", "Black"};
    // Indexes 1 to 8 map to names and back.
    for (int i = 1; i <= 8; ++i) {
        EXPECT_STREQ(ColorNameByIndex(i), names[i - 1]);
        EXPECT_EQ(ColorIndexByName(names[i - 1], 99), i);
    }
    // Names must match exactly, with case and without trailing blanks; anything else returns the
    // caller's fallback.
    for (const char* other : {"", "white", "Grey", "Black "})
        EXPECT_EQ(ColorIndexByName(other, 5), 5);
    // Whatever name comes back for an index outside 1 to 8 is not taken as a colour, so the
    // fallback 3 is returned.
    for (int index : {0, 9, -1}) EXPECT_EQ(ColorIndexByName(ColorNameByIndex(index), 3), 3);
}

TEST(RandomTest, SeedOneDrawsTheRuntimeSequence) {
    // Pins the first five draws after seeding with 1, so any change to the generator's arithmetic
    // or seeding shows here.
    SeedRandom(1);
    for (int expected : {346, 130, 10982, 1090, 11656}) EXPECT_EQ(Rand(), expected);
}

}  // namespace
}  // namespace qlx
