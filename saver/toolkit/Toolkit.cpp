/*
 * Holds the state the scenes share: run mode, settings, five work bitmaps, file paths, the screen
 * grid and the tick and sound flags, together with small helpers that act on it.
 * ResetSharedSceneState returns every one of these values to its default. AssetPath joins
 * Settings.AssetDirectory with a file name, and PlayAssetSound uses it to fill SoundFilePath.
 * ReportMissingFile sets TicksStopped before showing its box, so Timer1Timer draws nothing while
 * the box is open.
 */
#include "saver/toolkit/Toolkit.h"

#include <exception>
#include <future>
#include <system_error>

#include "platform/base/Random.h"
#include "platform/base/Services.h"

namespace qlx {

TRunMode RunMode = TRunMode::Configure;
std::uintptr_t PreviewParent = 0;
SaverSettings Settings;

TBitmap WorkBitmap1;
TBitmap WorkBitmap2;
TBitmap WorkBitmap3;
TBitmap WorkBitmap4;
TBitmap WorkBitmap5;

std::string PictureFilePath;
std::string SoundFilePath;

int ScreenRight = 0;
int ScreenBottom = 0;
int GridColumns = 0;
int GridRows = 0;
std::array<int, 21> CellX{};
std::array<int, 30> CellY{};

bool TicksStopped = false;
bool SoundLooping = false;
bool MultiplySoundOn = false;

namespace {

constexpr std::array<TColor, 12> RandomColors = {
    clAqua,   clBlue, clFuchsia, clGreen,  clLime,  clMaroon,
    clPurple, clRed,  clSilver,  clYellow, clWhite, clOlive,
};

constexpr std::array<TColor, 8> IndexColors = {
    clWhite, clRed, clBlue, clLime, clYellow, clFuchsia, clAqua, clBlack,
};

}  // namespace

void ResetSharedSceneState() {
    Settings = SaverSettings{};
    for (TBitmap* b : {&WorkBitmap1, &WorkBitmap2, &WorkBitmap3, &WorkBitmap4, &WorkBitmap5}) {
        *b = TBitmap();
    }
    PictureFilePath.clear();
    SoundFilePath.clear();
    ScreenRight = ScreenBottom = GridColumns = GridRows = 0;
    CellX.fill(0);
    CellY.fill(0);
    TicksStopped = SoundLooping = MultiplySoundOn = false;
}

std::string AssetPath(const std::string& fileName) {
    // Paths are plain strings: a long folder is kept whole, never cut.
    std::string path = Settings.AssetDirectory;
    // For example, "" with "a.wav" gives "/a.wav", "/d" gives "/d/a.wav", and "/d/" is left
    // unchanged.
    if (path.empty() || path.back() != '/') path += '/';
    return path + fileName;
}

void RunSideBySide(const std::function<void()>& first, const std::function<void()>& second) {
    std::future<void> other;
    try {
        // When no thread can be started, both functions run in order on this thread.
        other = std::async(std::launch::async, first);
    } catch (const std::system_error&) {
        first();
        second();
        return;
    }
    std::exception_ptr failed;
    try {
        second();
    } catch (...) {
        failed = std::current_exception();
    }
    // get waits for first and rethrows its error. That error wins, so second's error is rethrown
    // only when first succeeded.
    other.get();
    if (failed) std::rethrow_exception(failed);
}

TColor RandomColorExcept(TColor color) {
    // The loop draws again only on a match, so a colour that is not in the table returns on the
    // first draw.
    for (;;) {
        const TColor c = RandomColors[static_cast<std::size_t>(RandomInt(12))];
        if (c != color) return c;
    }
}

TColor ColorByIndex(int index, TColor fallback) {
    // Indexes 1 to 8 map onto IndexColors, so 8 gives clBlack; 0 or 9 gives the fallback.
    if (index < 1 || index > 8) return fallback;
    return IndexColors[static_cast<std::size_t>(index - 1)];
}

void ReportMissingFile(const std::string& path) {
    // No tick may draw behind the box: the scene is only half loaded.
    TicksStopped = true;
    MessageDlg("指定のファイルがありません : " + path, TMsgDlgType::mtConfirmation,
               TMsgDlgBtn::mbNo, 0);
    ExitProcess(1);
}

void PlayAssetSound(const std::string& fileName, bool loop) {
    SoundFilePath = AssetPath(fileName);
    sndPlaySound(SoundFilePath.c_str(), loop ? (SND_ASYNC | SND_LOOP) : SND_ASYNC);
}

void StopSound() {
    // A null sound name stops the sound that is currently playing, including a looping one.
    sndPlaySound(nullptr, SND_ASYNC);
}

}  // namespace qlx
