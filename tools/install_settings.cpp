// Names the installed asset folder in the user's settings file, unless the
// file already names one. Nothing else in the file is touched, so a user's
// choices survive every reinstall.
#include <cstdio>
#include <string>

#include "platform/base/Exception.h"
#include "platform/ini/IniFile.h"
#include "settings/Settings.h"

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] != '/') {
        std::fprintf(stderr, "usage: qlx-install-settings /absolute/asset/folder\n");
        return 2;
    }
    // A byte that no hand-written value holds tells a missing key from an empty one.
    const std::string missing = "\x01";
    qlx::TIniFile ini(qlx::SettingsFilePath());
    if (ini.ReadString("PATH", "PT", missing) != missing) return 0;
    try {
        ini.WriteString("PATH", "PT", argv[1]);
    } catch (const qlx::Exception& e) {
        std::fprintf(stderr, "qlx-install-settings: %s\n", e.what());
        return 1;
    }
    std::printf("qlx-install-settings: asset folder %s written to %s\n", argv[1],
                ini.FileName().c_str());
    return 0;
}
