#pragma once

#include <array>
#include <string>
#include <vector>

namespace qlx {

// Every setting of QLX.ini as plain integer codes (see LoadSettings for the
// reading rules). Sound fields: 1 silent, 2 play. Colour fields: index 1..8.
struct SaverSettings {
    std::string AssetDirectory = "+";
    std::string PasswordHash;
    bool PasswordOn = false;
    int MainSelection = 1;
    int SubSelection1 = 1;
    int SubSelection2 = 1;
    int SubSelection3 = 1;
    int SubSelection4 = 1;
    bool RandomMode = false;
    int OldComputerMode = 1;
    int OldComputerSound = 1;
    int CircuitColor = 4;
    int CircuitBack = 8;
    int FrogDensity = 2;
    int FrogSound = 1;
    int RabbitBack = 8;
    int RabbitSound = 1;
    int CatMultiply = 1;
    int CatSound = 1;
    int PoopMultiply = 1;
    int PoopSound = 1;
    int LogoSoundLoop = 1;
    int LogoBack = 8;
    int FaceSound = 1;
    // In the order RB1, RB2, RC1, RC2, RZ1, RZ2, RS1, RS2.
    std::array<bool, 8> RandomTicks = {true, true, true, true, true, true, true, true};

    bool operator==(const SaverSettings&) const = default;
};

// The settings file of this user: ${XDG_CONFIG_HOME:-$HOME/.config}/qlx/QLX.ini.
std::string SettingsFilePath();

// The installation's settings files, asked after the user's: qlx/QLX.ini
// under each folder of XDG_CONFIG_DIRS (/etc/xdg when it is unset or empty).
std::vector<std::string> SystemSettingsPaths();

// Reads QLX.ini: each key from the user's file, else from the first system
// file that holds it, else its default. A malformed legacy password value
// shows the fatal box "不整なパスワードの設定" and ends the process with
// exit code 1.
SaverSettings LoadSettings();
// The same, from the given file.
SaverSettings LoadSettingsFrom(const std::string& path);
// The same, each key from the first of paths that holds it.
SaverSettings LoadSettingsFromFiles(const std::vector<std::string>& paths);

// Index 1..8 of one of the stored colour names, else fallback.
int ColorIndexByName(const std::string& name, int fallback);
// The stored name of colour index 1..8 (the writer's vocabulary); "" for any
// other index, which reads back as the key's fallback.
const char* ColorNameByIndex(int index);

// One key of QLX.ini with the text the options dialog stores in it.
struct StoredSetting {
    const char* Section;
    const char* Key;
    std::string Text;
    bool operator==(const StoredSetting&) const = default;
};
// Every key that saving writes, in the order it writes them: the password
// switch, the stored password (only while the password is on), then every
// choice. A value outside a key's range gets the key's fallback text. The
// asset folder is never among them: the installation writes it.
std::vector<StoredSetting> StoredSettings(const SaverSettings& s);
// Writes StoredSettings(s) into the user's QLX.ini (SaveSettingsTo: into
// path) key by key. A write that fails raises EIniFileException
// "QLX.ini に書き込めません"; the keys after it are not written.
void SaveSettings(const SaverSettings& s);
void SaveSettingsTo(const std::string& path, const SaverSettings& s);

}  // namespace qlx
