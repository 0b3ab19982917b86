#include "settings/Settings.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/base/Services.h"
#include "platform/ini/IniFile.h"
#include "settings/Password.h"

namespace qlx {

namespace {

constexpr const char* ColorNames[8] = {"White",  "Red",  "Blue", "Green",
                                       "Yellow", "Pink", "Aqua", "Black"};

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

// Every stored word is compared exactly: "on" is not "ON".
int SoundRule(const std::string& text) {
    return text == "ON" ? 1 : 2;
}

int SubSelectionRule(const std::string& text) {
    return text == "1" ? 1 : 2;
}

int MultiplyRule(const std::string& text) {
    return text == "ON" ? 1 : 2;
}

bool TickRule(const std::string& text) {
    return text != "OFF";
}

}  // namespace

std::string SettingsFilePath() {
    std::string base;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') {
        base = config;
    } else {
        base = HomeFolder() + "/.config";
    }
    return base + "/qlx/QLX.ini";
}

SaverSettings LoadSettings() {
    return LoadSettingsFrom(SettingsFilePath());
}

SaverSettings LoadSettingsFrom(const std::string& path) {
    TIniFile ini(path);
    SaverSettings s;
    const auto read = [&ini](const char* section, const char* key, const char* missing) {
        return ini.ReadString(section, key, missing);
    };

    // A folder longer than 255 characters is kept whole; the asset paths
    // are built from it with room to spare.
    s.AssetDirectory = read("PATH", "PT", "+");

    s.PasswordHash = read("PASSW", "PSW", "");
    // A broken legacy value cannot tell which password was meant; stopping
    // here is safer than running a saver nobody can close, or one that
    // anybody can, so it stops even when the password is switched off.
    if (IsLegacyPasswordValue(s.PasswordHash) && s.PasswordHash.size() % 2 != 0) {
        MessageDlg("不整なパスワードの設定", TMsgDlgType::mtConfirmation, TMsgDlgBtn::mbYes, 0);
        ExitProcess(1);
    }

    s.PasswordOn = read("PASS", "PS", "NO") != "NO";

    const std::string mainSelection = read("MAIN_SEL", "MSEL", "1");
    s.MainSelection = mainSelection == "1"   ? 1
                      : mainSelection == "2" ? 2
                      : mainSelection == "3" ? 3
                                             : 4;

    s.SubSelection1 = SubSelectionRule(read("SUB_SEL", "SSEL1", "1"));
    s.SubSelection2 = SubSelectionRule(read("SUB_SEL", "SSEL2", "1"));
    s.SubSelection3 = SubSelectionRule(read("SUB_SEL", "SSEL3", "1"));
    s.SubSelection4 = SubSelectionRule(read("SUB_SEL", "SSEL4", "1"));

    s.RandomMode = read("RAND_MODE", "RANDM", "OFF") != "OFF";

    const std::string oldMode = read("OLD_COMP_MODE", "OCM", "1");
    s.OldComputerMode = oldMode == "1" ? 1 : oldMode == "2" ? 2 : 3;
    s.OldComputerSound = SoundRule(read("OLD_COMP_SOUND", "OCS", "ON"));

    s.CircuitColor = ColorIndexByName(read("SCHEMATIC_COLOR", "SC", "Green"), 4);
    s.CircuitBack = ColorIndexByName(read("SCHEMATIC_BACK", "SB", "Black"), 8);

    const std::string density = read("CAL_KERO_MITUDO", "CKM", "2");
    s.FrogDensity = density == "1" ? 1 : density == "3" ? 3 : 2;
    s.FrogSound = SoundRule(read("CAL_KERO_SOUND", "CKS", "ON"));

    s.RabbitBack = ColorIndexByName(read("CAL_USA_BACK", "CUB", "Black"), 8);
    s.RabbitSound = SoundRule(read("CAL_USA_SOUND", "CUS", "ON"));

    s.CatMultiply = MultiplyRule(read("MALT_NEKO_TYPE", "MNT", "ON"));
    s.CatSound = SoundRule(read("MALT_NEKO_SOUND", "MNS", "ON"));
    s.PoopMultiply = MultiplyRule(read("MALT_UNKO_TYPE", "MUT", "ON"));
    s.PoopSound = SoundRule(read("MALT_UNKO_SOUND", "MUS", "ON"));

    const std::string loop = read("OTHER_ROGO_ROUND", "ORR", "OFF");
    s.LogoSoundLoop = loop == "OFF" ? 1 : loop == "SLOW" ? 2 : 3;
    s.LogoBack = ColorIndexByName(read("OTHER_ROGO_BACK", "ORB", "Black"), 8);
    s.FaceSound = SoundRule(read("OTHER_FACE_SOUND", "OFS", "ON"));

    static constexpr const char* TickKeys[8] = {"RB1", "RB2", "RC1", "RC2",
                                                "RZ1", "RZ2", "RS1", "RS2"};
    for (std::size_t i = 0; i < s.RandomTicks.size(); ++i)
        s.RandomTicks[i] = TickRule(read("RAMDOM CEKED", TickKeys[i], "ON"));
    return s;
}

int ColorIndexByName(const std::string& name, int fallback) {
    for (int i = 0; i < 8; ++i) {
        if (name == ColorNames[i]) return i + 1;
    }
    return fallback;
}

const char* ColorNameByIndex(int index) {
    return index >= 1 && index <= 8 ? ColorNames[index - 1] : "";
}

}  // namespace qlx
