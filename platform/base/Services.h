#pragma once

#include <cstdint>
#include <string>

#include "platform/base/Types.h"

namespace qlx::raster {
class StoreProvider;
}

// The operating-system and class-library services that forms and scenes call.
// Each backend (Qt on X11, the headless test backend) installs its own
// implementation once at start-up; nothing above platform/ knows which.
namespace qlx {

enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum class TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore };

// Modal results, with the class library's values.
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrAbort = 3;
constexpr int mrRetry = 4;
constexpr int mrIgnore = 5;
constexpr int mrYes = 6;
constexpr int mrNo = 7;

// The modal result a box's button answers with.
int ModalResultOf(TMsgDlgBtn button);

// Message boxes and the application's error box.
class DialogService {
public:
    virtual ~DialogService() = default;
    // A modal box with exactly one button; returns that button's modal result.
    virtual int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgBtn button,
                           int helpContext) = 0;
    // The application's standard error box for an escaped exception.
    virtual void ShowException(const std::string& title, const std::string& message) = 0;
};

// Ending the process from anywhere (the fatal settings and asset paths).
class ProcessService {
public:
    virtual ~ProcessService() = default;
    [[noreturn]] virtual void Exit(int code) = 0;
};

// The primary screen and the mouse cursor.
class ScreenService {
public:
    virtual ~ScreenService() = default;
    virtual TSize ScreenSize() = 0;  // logical pixels of the primary screen
    virtual TPoint CursorPos() = 0;
    // Shows (true) or hides (false) the cursor over the program's windows;
    // calls nest like the system's display counter. Returns the new count.
    virtual int ShowCursor(bool show) = 0;
    // The size of a window of another program (the preview window a
    // control panel hands us), or 0 x 0 when there is no such window.
    virtual TSize WindowSize(std::uintptr_t /*window*/) { return {}; }
    // Whether window could be a preview window that a control panel hands
    // us: it exists, and it is no screen's root window nor any other window
    // as large as a screen, which a preview drawn into would cover for good.
    virtual bool IsPreviewHost(std::uintptr_t window) { return WindowSize(window) != TSize{}; }
};

// Sound flags, with the multimedia library's values.
constexpr unsigned SND_SYNC = 0x0000;
constexpr unsigned SND_ASYNC = 0x0001;
constexpr unsigned SND_LOOP = 0x0008;

// One sound at a time; every request replaces the sound that is playing.
class SoundService {
public:
    virtual ~SoundService() = default;
    // path null: stop. Never blocks and never fails: a missing file, an
    // unplayable file or a machine without audio is silence.
    virtual void PlaySound(const char* path, unsigned flags) = 0;
};

// The services in force. A backend sets every pointer before any form is
// built; a null pointer falls back to a quiet default (no box, no sound).
struct Services {
    DialogService* Dialogs = nullptr;
    ProcessService* Process = nullptr;
    ScreenService* Screen = nullptr;
    SoundService* Sound = nullptr;
    // Where new images keep their pictures' pixels; null means the heap.
    raster::StoreProvider* PictureStore = nullptr;
};
Services& Platform();

// Shortcuts with the class library's and the system's names.
int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgBtn button, int helpContext);
[[noreturn]] void ExitProcess(int code);
bool sndPlaySound(const char* path, unsigned flags);

// Whether a file or folder of that name exists (hidden ones and folders count).
bool FileExists(const std::string& path);

}  // namespace qlx
