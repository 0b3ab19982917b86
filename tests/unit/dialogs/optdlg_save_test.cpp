/*
 * Checks how the options dialog turns settings into the text of its ini file and when it writes
 * that file. StoredSettings is tested value by value against its fallbacks, and the dialog is
 * driven through OK, the close box and a failed write. Each dialog test runs through
 * OptDialogTest, which gives it a private config folder and a headless backend, with Button1 as
 * OK. The failed-write test wraps OK in two RAII guards, one ignoring SIGXFSZ and one capping file
 * size. They sit in an inner block, so both are undone before the second OK.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/OptDlg.h"
#include "platform/base/Exception.h"
#include "settings/Settings.h"
#include "tests/unit/dialogs/optdlg_support.h"
#include "tests/unit/dialogs/passout_support.h"

namespace qlx {
namespace {

using test::OptDialogTest;
using test::ReadBytes;

// What OK writes into a missing file: every key in its order, each section
// made by its first key.
const std::string SavedDefaults =
    "[PASS]\nPS=NO\n"
    "[MAIN_SEL]\nMSEL=1\n"
    "[RAND_MODE]\nRANDM=OFF\n"
    "[SUB_SEL]\nSSEL1=1\nSSEL2=1\nSSEL3=1\nSSEL4=1\n"
    "[OLD_COMP_MODE]\nOCM=1\n"
    "[OLD_COMP_SOUND]\nOCS=ON\n"
    "[SCHEMATIC_COLOR]\nSC=Green\n"
    "[SCHEMATIC_BACK]\nSB=Black\n"
    "[CAL_KERO_MITUDO]\nCKM=2\n"
    "[CAL_KERO_SOUND]\nCKS=ON\n"
    "[CAL_USA_BACK]\nCUB=Black\n"
    "[CAL_USA_SOUND]\nCUS=ON\n"
    "[MALT_NEKO_TYPE]\nMNT=ON\n"
    "[MALT_NEKO_SOUND]\nMNS=ON\n"
    "[MALT_UNKO_TYPE]\nMUT=ON\n"
    "[MALT_UNKO_SOUND]\nMUS=ON\n"
    "[OTHER_ROGO_ROUND]\nORR=OFF\n"
    "[OTHER_ROGO_BACK]\nORB=Black\n"
    "[OTHER_FACE_SOUND]\nOFS=ON\n"
    "[RAMDOM CEKED]\nRB1=ON\nRB2=ON\nRC1=ON\nRC2=ON\nRZ1=ON\nRZ2=ON\nRS1=ON\nRS2=ON\n";

// Returns the first entry with a matching key, or "(not written)" so that an absent key can still
// be compared as text.
std::string TextOf(const std::vector<StoredSetting>& stored, const std::string& key) {
    for (const StoredSetting& s : stored)
        if (s.Key == key) return s.Text;
    return "(not written)";
}

// Each case starts from a default SaverSettings and changes one field, so the key's text shows
// that one change. For example, MainSelection 0 falls back to "1" and SubSelection4 0 falls back
// to "2".
TEST(StoredSettingsTest, EachValueHasItsTextAndEveryOtherValueTheFallback) {
    struct Case {
        std::function<void(SaverSettings&)> set;
        const char* key;
        const char* text;
    };
    using S = SaverSettings&;
    // Words as well as numbers have fallbacks. LogoSoundLoop 2 and 3 give "SLOW" and "WILD", while
    // 0 gives "OFF". LogoBack 0 gives "Black", just as an untouched default would.
    const std::vector<Case> cases = {
        {[](S s) { s.MainSelection = 4; }, "MSEL", "4"},
        {[](S s) { s.MainSelection = 0; }, "MSEL", "1"},
        {[](S s) { s.RandomMode = true; }, "RANDM", "ON"},
        {[](S s) { s.SubSelection3 = 2; }, "SSEL3", "2"},
        {[](S s) { s.SubSelection4 = 0; }, "SSEL4", "2"},
        {[](S s) { s.OldComputerMode = 3; }, "OCM", "3"},
        {[](S s) { s.OldComputerMode = 4; }, "OCM", "4"},
        {[](S s) { s.OldComputerMode = 0; }, "OCM", "1"},
        // Sound: the file's word says whether the sound is switched off.
        {[](S s) { s.OldComputerSound = 2; }, "OCS", "OFF"},
        {[](S s) { s.FaceSound = 0; }, "OFS", "OFF"},
        {[](S s) { s.CircuitColor = 6; }, "SC", "Pink"},
        {[](S s) { s.CircuitColor = 0; }, "SC", "Green"},
        {[](S s) { s.CircuitBack = 0; }, "SB", "Black"},
        {[](S s) { s.RabbitBack = 7; }, "CUB", "Aqua"},
        {[](S s) { s.LogoBack = 1; }, "ORB", "White"},
        {[](S s) { s.LogoBack = 0; }, "ORB", "Black"},
        {[](S s) { s.FrogDensity = 3; }, "CKM", "3"},
        {[](S s) { s.FrogDensity = 0; }, "CKM", "2"},
        {[](S s) { s.CatMultiply = 2; }, "MNT", "OFF"},
        {[](S s) { s.PoopMultiply = 0; }, "MUT", "OFF"},
        {[](S s) { s.LogoSoundLoop = 2; }, "ORR", "SLOW"},
        {[](S s) { s.LogoSoundLoop = 3; }, "ORR", "WILD"},
        {[](S s) { s.LogoSoundLoop = 0; }, "ORR", "OFF"},
        {[](S s) { s.RandomTicks[5] = false; }, "RZ2", "OFF"},
        // The stored password is written only while the password is on.
        {[](S s) { s.PasswordHash = "$argon2id$x"; }, "PSW", "(not written)"},
        {[](S s) {
             s.PasswordOn = true;
             s.PasswordHash = "$argon2id$x";
         },
         "PSW", "$argon2id$x"},
        {[](S s) { s.PasswordOn = true; }, "PS", "YES"},
    };
    // A fresh SaverSettings for each case keeps earlier cases from leaking in, and streaming the
    // key names the case that failed.
    for (const Case& c : cases) {
        SaverSettings s;
        c.set(s);
        EXPECT_EQ(TextOf(StoredSettings(s), c.key), c.text) << c.key;
    }
    // The asset folder is the installation's and is never written.
    EXPECT_EQ(TextOf(StoredSettings(SaverSettings{}), "PT"), "(not written)");
}

// No file exists here, so the whole written text must match SavedDefaults exactly. After saving,
// OK hides the dialog and ends the application.
TEST_F(OptDialogTest, OkWithoutASettingsFileWritesEveryKeyInOrderAndEnds) {
    TOptDialog& d = Open();
    d.Show();
    hb.MouseClick(*d.Button1);
    EXPECT_EQ(ReadBytes(IniPath()), SavedDefaults);
    EXPECT_FALSE(d.Visible());
    EXPECT_TRUE(hb.Terminated);
}

// Closing is not OK, so the application ends but the file must still not exist.
TEST_F(OptDialogTest, TheCloseBoxEndsWithoutWriting) {
    TOptDialog& d = Open();
    d.Show();
    d.Close();
    EXPECT_TRUE(hb.Terminated);
    EXPECT_FALSE(std::filesystem::exists(IniPath()));
}

// The file has a comment line, the PT key and an unknown [MINE] section. The test requires all of
// them to come back byte for byte, with every key in its place, after opening and saving with no
// change.
TEST_F(OptDialogTest, AHandWrittenFileComesBackUnchangedThroughOpenAndOk) {
    const std::string file =
        "; written by hand\n"
        "[PATH]\nPT=/opt/qlx/assets\n"
        "[PASS]\nPS=YES\n"
        "[PASSW]\nPSW=" +
        test::StoredRightHash() +
        "\n"
        "[MAIN_SEL]\nMSEL=3\n"
        "[RAND_MODE]\nRANDM=ON\n"
        "[SUB_SEL]\nSSEL1=2\nSSEL2=2\nSSEL3=2\nSSEL4=2\n"
        "[OLD_COMP_MODE]\nOCM=2\n"
        "[OLD_COMP_SOUND]\nOCS=OFF\n"
        "[SCHEMATIC_COLOR]\nSC=Yellow\n"
        "[SCHEMATIC_BACK]\nSB=White\n"
        "[CAL_KERO_MITUDO]\nCKM=3\n"
        "[CAL_KERO_SOUND]\nCKS=OFF\n"
        "[CAL_USA_BACK]\nCUB=Aqua\n"
        "[CAL_USA_SOUND]\nCUS=OFF\n"
        "[MALT_NEKO_TYPE]\nMNT=OFF\n"
        "[MALT_NEKO_SOUND]\nMNS=OFF\n"
        "[MALT_UNKO_TYPE]\nMUT=OFF\n"
        "[MALT_UNKO_SOUND]\nMUS=OFF\n"
        "[OTHER_ROGO_ROUND]\nORR=SLOW\n"
        "[OTHER_ROGO_BACK]\nORB=Pink\n"
        "[OTHER_FACE_SOUND]\nOFS=OFF\n"
        "[RAMDOM CEKED]\nRB1=OFF\nRB2=ON\nRC1=OFF\nRC2=ON\nRZ1=OFF\nRZ2=ON\nRS1=OFF\nRS2=ON\n"
        "[MINE]\nunknown=kept\n";
    WriteIni(file);
    TOptDialog& d = Open();
    d.Show();
    hb.MouseClick(*d.Button1);
    EXPECT_EQ(ReadBytes(IniPath()), file);
}

// The expected values are one above the chosen index: cbx21 index 2 gives RabbitBack 3, and cbx22
// index 1 gives RabbitSound 2, which the file writes as CUS=OFF.
TEST_F(OptDialogTest, ChoicesMadeInTheDialogReachTheFile) {
    const std::string hash = test::StoredRightHash();
    WriteIni("[PASS]\nPS=YES\n[PASSW]\nPSW=" + hash + "\n");
    TOptDialog& d = Open();
    d.Show();
    d.pc->PageSelectedByUser(1);
    hb.MouseClick(*d.rb22);
    d.cbx21->SelectedByUser(2);  // 青
    d.cbx22->SelectedByUser(1);  // ON: the rabbit plays its sounds
    d.pc->PageSelectedByUser(4);
    hb.MouseClick(*d.CheckBox7);
    // The password switched off keeps the stored one in the file.
    d.WorkingSettings.PasswordOn = false;
    hb.MouseClick(*d.Button1);

    // Reading back through LoadSettingsFrom checks the round trip. The raw text check then
    // confirms the word written for the rabbit's sound.
    const SaverSettings saved = LoadSettingsFrom(IniPath());
    EXPECT_EQ(saved.MainSelection, 2);
    EXPECT_TRUE(saved.RandomMode);
    EXPECT_EQ(saved.SubSelection2, 2);
    EXPECT_EQ(saved.RabbitBack, 3);
    EXPECT_EQ(saved.RabbitSound, 2);
    EXPECT_FALSE(saved.RandomTicks[6]);
    EXPECT_FALSE(saved.PasswordOn);
    EXPECT_EQ(saved.PasswordHash, hash);
    const std::string text = *ReadBytes(IniPath());
    EXPECT_NE(text.find("CUS=OFF\n"), std::string::npos);
}

// Ignores the signal that a write past the size limit raises, for one test.
class IgnoredSignal {
  public:
    // std::signal returns the previous handler, which is kept so the destructor can restore it.
    // sig_ is declared before old_, so it is set first.
    explicit IgnoredSignal(int sig) : sig_(sig), old_(std::signal(sig, SIG_IGN)) {}
    ~IgnoredSignal() { std::signal(sig_, old_); }

  private:
    int sig_;
    void (*old_)(int);
};

// Files may grow no larger than limit bytes while it lives: a full disk
// that even root cannot write past.
class FileSizeLimit {
  public:
    // Only the soft limit is lowered, and the destructor puts back the whole saved rlimit.
    explicit FileSizeLimit(rlim_t limit) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit now = old_;
        now.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &now);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &old_); }

  private:
    rlimit old_{};
};

// Picking page 3 is the change under test: after the successful retry, MainSelection reads 4
// instead of the file's 2.
TEST_F(OptDialogTest, AFailedWriteKeepsTheFileAndTheDialog) {
    const std::string file = "[PATH]\nPT=/opt/qlx/assets\n[MAIN_SEL]\nMSEL=2\n[MINE]\nx=1\n";
    WriteIni(file);
    TOptDialog& d = Open();
    d.Show();
    d.pc->PageSelectedByUser(3);
    {
        // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of killing the
        // test process. The limit is one byte below the old file's size, so even rewriting that
        // file cannot finish.
        IgnoredSignal quiet(SIGXFSZ);
        FileSizeLimit full(file.size() - 1);
        try {
            hb.MouseClick(*d.Button1);
            // This line runs only if OK returns normally instead of throwing EIniFileException.
            ADD_FAILURE() << "the save did not fail";
        } catch (const EIniFileException& e) {
            EXPECT_STREQ(e.what(), "QLX.ini に書き込めません");
        }
    }
    // The old bytes must be intact and the dialog still up and running. The folder must also hold
    // exactly one entry, so no partly written file is left beside QLX.ini.
    EXPECT_EQ(ReadBytes(IniPath()), file);
    EXPECT_TRUE(d.Visible());
    EXPECT_FALSE(hb.Terminated);
    // Nothing half-written is left beside the file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path() / "qlx"),
                            std::filesystem::directory_iterator()),
              1);

    // With room again the same OK saves and ends.
    hb.MouseClick(*d.Button1);
    // The guards are gone at this point, so the same OK now saves the page choice and ends the
    // application.
    EXPECT_EQ(LoadSettingsFrom(IniPath()).MainSelection, 4);
    EXPECT_TRUE(hb.Terminated);
}

}  // namespace
}  // namespace qlx
