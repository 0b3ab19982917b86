// Any bytes as the user's settings file. LoadSettings must come back with
// values in their ranges or take the fatal path (one box, exit code 1), and
// writing one key afterwards must change that key and nothing else.

#include <stdlib.h>

#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "platform/base/Services.h"
#include "platform/ini/IniFile.h"
#include "settings/Settings.h"

namespace {

using namespace qlx;
using qlx::fuzz::Check;

fuzz::RecordingDialogs dialogs;
fuzz::ThrowingProcess process;
std::string settingsPath;

bool InRange(int value, int low, int high) {
    return value >= low && value <= high;
}

void CheckRanges(const SaverSettings& s) {
    Check(s.AssetDirectory.size() <= TIniFile::MaxValueLength, "AssetDirectory too long");
    Check(s.PasswordHash.size() <= TIniFile::MaxValueLength, "PasswordHash too long");
    Check(InRange(s.MainSelection, 1, 4), "MainSelection out of range");
    for (int sub : {s.SubSelection1, s.SubSelection2, s.SubSelection3, s.SubSelection4})
        Check(InRange(sub, 1, 2), "SubSelection out of range");
    Check(InRange(s.OldComputerMode, 1, 3), "OldComputerMode out of range");
    Check(InRange(s.FrogDensity, 1, 3), "FrogDensity out of range");
    Check(InRange(s.LogoSoundLoop, 1, 3), "LogoSoundLoop out of range");
    for (int v : {s.OldComputerSound, s.FrogSound, s.RabbitSound, s.CatSound, s.PoopSound,
                  s.FaceSound, s.CatMultiply, s.PoopMultiply})
        Check(InRange(v, 1, 2), "two-way setting out of range");
    for (int v : {s.CircuitColor, s.CircuitBack, s.RabbitBack, s.LogoBack})
        Check(InRange(v, 1, 8), "colour index out of range");
}

struct Outcome {
    bool Exited = false;
    SaverSettings Settings;
};

Outcome Load() {
    dialogs.Boxes.clear();
    Outcome out;
    try {
        out.Settings = LoadSettings();
    } catch (const fuzz::ProcessExited& e) {
        Check(e.Code == 1, "the fatal path ended with a code other than 1");
        Check(dialogs.Boxes.size() == 1 && dialogs.Boxes[0].Text == "不整なパスワードの設定",
              "the fatal path showed the wrong boxes");
        out.Exited = true;
        return out;
    }
    Check(dialogs.Boxes.empty(), "a box was shown without ending the process");
    CheckRanges(out.Settings);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Platform().Dialogs = &dialogs;
    Platform().Process = &process;
    // LoadSettings finds the file the way the saver does, through the
    // user's configuration folder.
    const auto home = fuzz::ScratchFolder();
    ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    std::filesystem::create_directories(home / "qlx");
    settingsPath = SettingsFilePath();
    Check(settingsPath == (home / "qlx" / "QLX.ini").string(), "settings path ignores XDG_CONFIG_HOME");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::WriteFile(settingsPath, data, size);
    const Outcome before = Load();

    // The options dialog writes keys into whatever the user left in the
    // file. The main selection is a key whose value is read back exactly.
    {
        TIniFile ini(settingsPath);
        ini.WriteString("MAIN_SEL", "MSEL", "3");
    }
    const Outcome after = Load();
    Check(before.Exited == after.Exited, "writing MSEL changed the password value");
    if (!after.Exited) {
        Check(after.Settings.MainSelection == 3, "MSEL did not read back");
        SaverSettings expected = before.Settings;
        expected.MainSelection = 3;
        Check(after.Settings == expected, "writing MSEL changed another setting");
    }
    return 0;
}
