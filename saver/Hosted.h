#pragma once

#include <cstdint>
#include <string>

#include "platform/base/Services.h"

// Hosted mode: a screen-saver daemon or a screen locker runs us inside a
// window of its own and takes care of idleness, unblanking and locking. The
// scene draws as the full-screen saver draws it, at the host window's size,
// with its sound; input is the host's, and there is no password prompt.
namespace qlx {

struct HostedChoice {
    enum class Kind {
        NotHosted,    // the classic switches decide
        InWindow,     // inside Window
        WholeScreen,  // --root with no host window: on the root window
        Invalid,      // a hosted switch with a bad or missing window id
    };
    Kind Run = Kind::NotHosted;
    std::uintptr_t Window = 0;
};

// argv as main gets it; hostWindow is the text of XSCREENSAVER_WINDOW, null
// when it is unset. The daemons' variable counts with an empty command line
// or --root/-root alone; --window-id/-window-id ID names the window itself.
HostedChoice ParseHostedCommandLine(int argc, const char* const* argv, const char* hostWindow);

// An X11 window id as daemons write it: hexadecimal after 0x (or 0X), or
// decimal; nothing else around it. 0 when the text is no such id.
std::uint32_t ParseWindowId(const char* text);

// The window this process is hosted in; 0 when it is not hosted. Set once
// by start-up before any form exists.
extern std::uintptr_t HostWindow;

// Whether this process runs hosted. RunMode is then Saver, so scenes draw
// and sound as the saver does; this is the test for what the host owns:
// input, grabs, stacking, the cursor and the password.
inline bool Hosted() {
    return HostWindow != 0;
}

// The message boxes of a hosted run. Over a locked screen nobody could see
// or answer a box, so its text goes to standard error and the box counts as
// answered with its one button.
class StandardErrorDialogs final : public DialogService {
  public:
    int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgBtn button,
                   int helpContext) override;
    void ShowException(const std::string& title, const std::string& message) override;
};

// Line breaks of a box's text (CR LF, LF CR, lone CR or LF) as single LFs.
std::string PlainLines(const std::string& text);

// SIGTERM and SIGINT end the process with their default action: a shell
// that starts us in the background leaves SIGINT ignored, and ignored or
// blocked signals survive exec.
void RestoreEndingSignals();

}  // namespace qlx
