/*
 * Keeps the one Services record in force and routes the shortcut calls through it. Each shortcut
 * uses the installed service when its pointer is set and otherwise falls back to a quiet default,
 * so MessageDlg, ExitProcess and sndPlaySound all work before any backend is installed.
 */
#include "platform/base/Services.h"

#include <sys/stat.h>

#include <cstdlib>

namespace qlx {

Services& Platform() {
    static Services services;
    return services;
}

int ModalResultOf(TMsgDlgBtn button) {
    switch (button) {
        case TMsgDlgBtn::mbYes: return mrYes;
        case TMsgDlgBtn::mbNo: return mrNo;
        case TMsgDlgBtn::mbOK: return mrOk;
        case TMsgDlgBtn::mbCancel: return mrCancel;
        case TMsgDlgBtn::mbAbort: return mrAbort;
        case TMsgDlgBtn::mbRetry: return mrRetry;
        case TMsgDlgBtn::mbIgnore: return mrIgnore;
    }
    return mrNone;
}

int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgBtn button, int helpContext) {
    // Without a dialog service no box appears, and the call answers as if its one button had been
    // pressed.
    if (auto* d = Platform().Dialogs) return d->MessageDlg(text, type, button, helpContext);
    return ModalResultOf(button);
}

void ExitProcess(int code) {
    if (auto* p = Platform().Process) p->Exit(code);
    // Reached when no process service is installed, so the call still never returns.
    std::exit(code);
}

bool sndPlaySound(const char* path, unsigned flags) {
    if (auto* s = Platform().Sound) s->PlaySound(path, flags);
    // Returns true whether or not a sound service is set.
    return true;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link that leads nowhere counts as missing.
    return ::stat(path.c_str(), &st) == 0;
}

}  // namespace qlx
