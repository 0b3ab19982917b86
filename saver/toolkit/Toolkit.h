#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/base/Types.h"
#include "platform/raster/Bitmap.h"
#include "settings/Settings.h"

// State and helpers that the saver window and every scene share. Only one
// scene runs per process, so nothing here is ever shared between scenes.
namespace qlx {

enum class TRunMode { Preview, Configure, Saver, ChangePassword };

// Chosen once by start-up from the command line.
extern TRunMode RunMode;
// The preview window (Preview) or the password provider's owner window.
extern std::uintptr_t PreviewParent;

// The process's one settings record; the saver window may change the scene
// choice and some sound fields in memory, never on disk.
extern SaverSettings Settings;

// Scratch bitmaps, created empty at program start and alive to the end.
extern TBitmap WorkBitmap1;
extern TBitmap WorkBitmap2;
extern TBitmap WorkBitmap3;
extern TBitmap WorkBitmap4;
extern TBitmap WorkBitmap5;

// The picture being loaded and the sound being played.
extern std::string PictureFilePath;
extern std::string SoundFilePath;

// The window's last pixel column and row.
extern int ScreenRight;
extern int ScreenBottom;

// The grid of the grid scenes.
extern int GridColumns;
extern int GridRows;
extern std::array<int, 21> CellX;
extern std::array<int, 30> CellY;

// Saver window flags.
extern bool TicksStopped;     // scene ticks do nothing
extern bool SoundLooping;     // a scene started a loop that closing must stop
extern bool MultiplySoundOn;  // the running multiply variant plays its sounds

// Puts every value above back to its start-of-program state (tests).
void ResetSharedSceneState();

// The path of an asset file: the asset folder, one "/" and the name.
std::string AssetPath(const std::string& fileName);

// A colour of the twelve-colour table that differs from color.
TColor RandomColorExcept(TColor color);
// The colour of colour index 1..8; fallback for any other index.
TColor ColorByIndex(int index, TColor fallback);

// Shows "指定のファイルがありません : <path>" with a single No button and
// ends the process with exit code 1.
[[noreturn]] void ReportMissingFile(const std::string& path);

// Runs first on another thread and second on this one, and returns when
// both are done; an exception from either is raised here, first's before
// second's. Without a thread to spare both run here, first first. Only for
// work that touches nothing the other touches and cannot end the process.
void RunSideBySide(const std::function<void()>& first, const std::function<void()>& second);

// Plays an asset sound once or in a loop, replacing what plays.
void PlayAssetSound(const std::string& fileName, bool loop);
// Stops the sound that is playing.
void StopSound();

}  // namespace qlx
