/*
 * Reads and writes the saver's QLX.ini settings. Loading lists the user's file first and then the
 * system files from XDG_CONFIG_DIRS. Each key is taken from the first file that holds it, else
 * from its default, and each stored word becomes an integer code by exact comparison. Saving goes
 * the other way: StoredSettings turns each code back into its word, and SaveSettingsTo writes them
 * key by key into one file only. A legacy password value of odd length ends the process while
 * loading, before any key after it is read.
 */
#include "settings/Settings.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

#include "platform/base/Services.h"
#include "platform/ini/IniFile.h"
#include "settings/Password.h"

namespace qlx {

namespace {

// Entry i is colour code i + 1, for reading and writing alike, so reordering it changes the
// meaning of every stored colour code.
constexpr const char* ColorNames[8] = {"White",  "Red",  "Blue", "Green",
                                       "Yellow", "Pink", "Aqua", "Black"};

// Falls back from HOME, when set and non-empty, to the password database's home folder and then to
// "/", so the settings path stays absolute.
std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

// Every stored word is compared exactly: "on" is not "ON".
int SoundRule(const std::string& text) {
    // Only "ON" gives 1 (silent); any other text, the empty one included, gives 2 (play).
    return text == "ON" ? 1 : 2;
}

// Only "1" gives 1; "01" or "" give 2.
int SubSelectionRule(const std::string& text) {
    return text == "1" ? 1 : 2;
}

int MultiplyRule(const std::string& text) {
    return text == "ON" ? 1 : 2;
}

// The reverse of the other rules: only "OFF" unticks, so "off" or "" still tick.
bool TickRule(const std::string& text) {
    return text != "OFF";
}

}  // namespace

std::string SettingsFilePath() {
    std::string base;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // Only an absolute XDG_CONFIG_HOME counts; "cfg" or "" give $HOME/.config/qlx/QLX.ini.
    if (config && config[0] == '/') {
        base = config;
    } else {
        base = HomeFolder() + "/.config";
    }
    return base + "/qlx/QLX.ini";
}

std::vector<std::string> SystemSettingsPaths() {
    std::vector<std::string> paths;
    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    const std::string list = dirs && *dirs ? dirs : "/etc/xdg";
    std::size_t start = 0;
    // The <= lets the entry after the last colon be visited. For "/a::/b" the loop keeps "/a",
    // skips the empty entry and keeps "/b", then stops when start reaches 7.
    while (start <= list.size()) {
        std::size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        // A relative entry would depend on wherever the saver was started.
        if (end > start && list[start] == '/')
            paths.push_back(list.substr(start, end - start) + "/qlx/QLX.ini");
        start = end + 1;
    }
    return paths;
}

SaverSettings LoadSettings() {
    // The user's file comes first, so its keys win over every system file.
    std::vector<std::string> paths{SettingsFilePath()};
    for (std::string& path : SystemSettingsPaths()) paths.push_back(std::move(path));
    return LoadSettingsFromFiles(paths);
}

SaverSettings LoadSettingsFrom(const std::string& path) {
    return LoadSettingsFromFiles({path});
}

SaverSettings LoadSettingsFromFiles(const std::vector<std::string>& paths) {
    std::vector<TIniFile> files;
    files.reserve(paths.size());
    for (const std::string& path : paths) files.emplace_back(path);
    SaverSettings s;
    // A byte that no hand-written value holds tells a missing key from an
    // empty one: an empty value in the user's file still overrides.
    const std::string absent = "\x01";
    // Passing absent as the default lets the lambda tell a missing key from an empty value. Only a
    // missing key moves on to the next file.
    const auto read = [&files, &absent](const char* section, const char* key,
                                        const char* missing) -> std::string {
        for (const TIniFile& ini : files) {
            std::string value = ini.ReadString(section, key, absent);
            if (value != absent) return value;
        }
        // No file holds the key, so its built-in default applies.
        return missing;
    };

    // A folder longer than 255 characters is kept whole; the asset paths
    // are built from it with room to spare.
    s.AssetDirectory = read("PATH", "PT", "+");

    // An empty default means no stored password.
    s.PasswordHash = read("PASSW", "PSW", "");
    // A broken legacy value cannot tell which password was meant; stopping
    // here is safer than running a saver nobody can close, or one that
    // anybody can, so it stops even when the password is switched off.
    if (IsLegacyPasswordValue(s.PasswordHash) && s.PasswordHash.size() % 2 != 0) {
        MessageDlg("不整なパスワードの設定", TMsgDlgType::mtConfirmation, TMsgDlgBtn::mbYes, 0);
        ExitProcess(1);
    }

    // Anything but exactly "NO" switches the password on, so "no" or an empty value count as on.
    s.PasswordOn = read("PASS", "PS", "NO") != "NO";

    const std::string mainSelection = read("MAIN_SEL", "MSEL", "1");
    // Any text other than "1" to "3", such as "0" or "5", gives 4.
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
    // Any text other than "1" or "2", "4" included, gives 3.
    s.OldComputerMode = oldMode == "1" ? 1 : oldMode == "2" ? 2 : 3;
    s.OldComputerSound = SoundRule(read("OLD_COMP_SOUND", "OCS", "ON"));

    // An unknown or differently cased name falls back to the same index as the default word: 4 for
    // "Green", 8 for "Black".
    s.CircuitColor = ColorIndexByName(read("SCHEMATIC_COLOR", "SC", "Green"), 4);
    s.CircuitBack = ColorIndexByName(read("SCHEMATIC_BACK", "SB", "Black"), 8);

    const std::string density = read("CAL_KERO_MITUDO", "CKM", "2");
    // 2 is both the default and the code for any unexpected text.
    s.FrogDensity = density == "1" ? 1 : density == "3" ? 3 : 2;
    s.FrogSound = SoundRule(read("CAL_KERO_SOUND", "CKS", "ON"));

    s.RabbitBack = ColorIndexByName(read("CAL_USA_BACK", "CUB", "Black"), 8);
    s.RabbitSound = SoundRule(read("CAL_USA_SOUND", "CUS", "ON"));

    s.CatMultiply = MultiplyRule(read("MALT_NEKO_TYPE", "MNT", "ON"));
    s.CatSound = SoundRule(read("MALT_NEKO_SOUND", "MNS", "ON"));
    s.PoopMultiply = MultiplyRule(read("MALT_UNKO_TYPE", "MUT", "ON"));
    s.PoopSound = SoundRule(read("MALT_UNKO_SOUND", "MUS", "ON"));

    const std::string loop = read("OTHER_ROGO_ROUND", "ORR", "OFF");
    // Any text other than "OFF" or "SLOW" gives 3, which the writer stores as "WILD".
    s.LogoSoundLoop = loop == "OFF" ? 1 : loop == "SLOW" ? 2 : 3;
    s.LogoBack = ColorIndexByName(read("OTHER_ROGO_BACK", "ORB", "Black"), 8);
    s.FaceSound = SoundRule(read("OTHER_FACE_SOUND", "OFS", "ON"));

    // The key order must match RandomTicks and the same table in StoredSettings, or ticks land on
    // the wrong keys.
    static constexpr const char* TickKeys[8] = {"RB1", "RB2", "RC1", "RC2",
                                                "RZ1", "RZ2", "RS1", "RS2"};
    for (std::size_t i = 0; i < s.RandomTicks.size(); ++i)
        s.RandomTicks[i] = TickRule(read("RAMDOM CEKED", TickKeys[i], "ON"));
    return s;
}

// The comparison is exact and case-sensitive, so "green" gives fallback. Matches are 1-based:
// "White" is 1 and "Black" is 8.
int ColorIndexByName(const std::string& name, int fallback) {
    for (int i = 0; i < 8; ++i) {
        if (name == ColorNames[i]) return i + 1;
    }
    return fallback;
}

const char* ColorNameByIndex(int index) {
    return index >= 1 && index <= 8 ? ColorNames[index - 1] : "";
}

std::vector<StoredSetting> StoredSettings(const SaverSettings& s) {
    // Silent (1) is stored as "ON": the file's word says whether the sound
    // is switched off, the dialog's word whether it plays.
    const auto sound = [](int v) { return std::string(v == 1 ? "ON" : "OFF"); };
    // An out-of-range code writes the key's fallback word; for example, CircuitColor 0 writes
    // "Green".
    const auto color = [](int v, const char* fallback) {
        return std::string(v >= 1 && v <= 8 ? ColorNames[v - 1] : fallback);
    };
    // For example, FrogDensity 5 with range 1 to 3 writes "2".
    const auto digit = [](int v, int low, int high, const char* fallback) {
        return v >= low && v <= high ? std::to_string(v) : std::string(fallback);
    };

    std::vector<StoredSetting> out;
    out.push_back({"PASS", "PS", s.PasswordOn ? "YES" : "NO"});
    // While the password is off the stored one stays in the file as it was.
    if (s.PasswordOn) out.push_back({"PASSW", "PSW", s.PasswordHash});
    out.push_back({"MAIN_SEL", "MSEL", digit(s.MainSelection, 1, 4, "1")});
    out.push_back({"RAND_MODE", "RANDM", s.RandomMode ? "ON" : "OFF"});
    // Any code other than 1 writes "2", just as the reader turns any text other than "1" into 2.
    out.push_back({"SUB_SEL", "SSEL1", s.SubSelection1 == 1 ? "1" : "2"});
    out.push_back({"SUB_SEL", "SSEL2", s.SubSelection2 == 1 ? "1" : "2"});
    out.push_back({"SUB_SEL", "SSEL3", s.SubSelection3 == 1 ? "1" : "2"});
    out.push_back({"SUB_SEL", "SSEL4", s.SubSelection4 == 1 ? "1" : "2"});
    // "4" reads back as 3 like any other text; it is written all the same.
    out.push_back({"OLD_COMP_MODE", "OCM", digit(s.OldComputerMode, 1, 4, "1")});
    out.push_back({"OLD_COMP_SOUND", "OCS", sound(s.OldComputerSound)});
    out.push_back({"SCHEMATIC_COLOR", "SC", color(s.CircuitColor, "Green")});
    out.push_back({"SCHEMATIC_BACK", "SB", color(s.CircuitBack, "Black")});
    out.push_back({"CAL_KERO_MITUDO", "CKM", digit(s.FrogDensity, 1, 3, "2")});
    out.push_back({"CAL_KERO_SOUND", "CKS", sound(s.FrogSound)});
    out.push_back({"CAL_USA_BACK", "CUB", color(s.RabbitBack, "Black")});
    out.push_back({"CAL_USA_SOUND", "CUS", sound(s.RabbitSound)});
    // Code 1 writes "ON", which MultiplyRule reads back as 1; any other code writes "OFF", which
    // reads back as 2.
    out.push_back({"MALT_NEKO_TYPE", "MNT", s.CatMultiply == 1 ? "ON" : "OFF"});
    out.push_back({"MALT_NEKO_SOUND", "MNS", sound(s.CatSound)});
    out.push_back({"MALT_UNKO_TYPE", "MUT", s.PoopMultiply == 1 ? "ON" : "OFF"});
    out.push_back({"MALT_UNKO_SOUND", "MUS", sound(s.PoopSound)});
    // Code 1 and any code outside 1 to 3 write "OFF".
    out.push_back({"OTHER_ROGO_ROUND", "ORR",
                   s.LogoSoundLoop == 2   ? "SLOW"
                   : s.LogoSoundLoop == 3 ? "WILD"
                                          : "OFF"});
    out.push_back({"OTHER_ROGO_BACK", "ORB", color(s.LogoBack, "Black")});
    out.push_back({"OTHER_FACE_SOUND", "OFS", sound(s.FaceSound)});
    static constexpr const char* TickKeys[8] = {"RB1", "RB2", "RC1", "RC2",
                                                "RZ1", "RZ2", "RS1", "RS2"};
    for (std::size_t i = 0; i < s.RandomTicks.size(); ++i)
        out.push_back({"RAMDOM CEKED", TickKeys[i], s.RandomTicks[i] ? "ON" : "OFF"});
    return out;
}

void SaveSettings(const SaverSettings& s) {
    // Only the user's file is written. Its keys then override the system files on the next load.
    SaveSettingsTo(SettingsFilePath(), s);
}

void SaveSettingsTo(const std::string& path, const SaverSettings& s) {
    // Each key is a separate WriteString call, in StoredSettings order.
    TIniFile ini(path);
    for (const StoredSetting& setting : StoredSettings(s))
        ini.WriteString(setting.Section, setting.Key, setting.Text);
}

}  // namespace qlx
