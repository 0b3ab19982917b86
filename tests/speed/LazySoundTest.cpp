// The sound module loaded on first use: a sound loads it, anything that
// keeps it from loading is silence.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/Services.h"
#include "platform/sound/lazy/LazySound.h"

namespace qlx {
namespace {

namespace fs = std::filesystem;

const std::string Module = std::string(QLX_BINARY_DIR) + "/qlx-sound.so";
const std::string Drum = std::string(QLX_BINARY_DIR) + "/assets/TAIKO.wav";

TEST(LazySound, NothingIsLoadedUntilASoundIsPlayed) {
    ASSERT_TRUE(fs::exists(Module));
    LazySoundService sound({Module});
    // Stopping before anything played needs no audio libraries.
    sound.PlaySound(nullptr, SND_ASYNC);
    EXPECT_FALSE(sound.Loaded());
    sound.PlaySound(Drum.c_str(), SND_ASYNC | SND_LOOP);
    EXPECT_TRUE(sound.Loaded());
    sound.PlaySound(nullptr, SND_ASYNC);
    EXPECT_TRUE(sound.Loaded());
}

TEST(LazySound, AModuleThatCannotLoadIsSilence) {
    const fs::path dir = fs::temp_directory_path() / ("qlx-lazysound-" + std::to_string(getpid()));
    fs::create_directories(dir);
    { std::ofstream(dir / "text.so") << "not a shared object\n"; }
    // Relative names are never searched for along the library path.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {(dir / "missing.so").string()},
        {(dir / "text.so").string()},
        {dir.string()},
        {"qlx-sound.so"},
        {"/proc/self/exe"},  // loads as nothing: a program has no entry point
    };
    for (const auto& candidates : cases) {
        LazySoundService sound(candidates);
        sound.PlaySound(Drum.c_str(), SND_ASYNC);
        sound.PlaySound(Drum.c_str(), SND_ASYNC);
        EXPECT_FALSE(sound.Loaded()) << (candidates.empty() ? "none" : candidates[0]);
    }
    fs::remove_all(dir);
}

TEST(LazySound, TheFirstModuleThatLoadsIsUsed) {
    LazySoundService sound({"/nonexistent/qlx-sound.so", Module});
    sound.PlaySound(Drum.c_str(), SND_ASYNC);
    EXPECT_TRUE(sound.Loaded());
    sound.PlaySound(nullptr, SND_ASYNC);
}

}  // namespace
}  // namespace qlx
