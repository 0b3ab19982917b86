#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/base/Services.h"
#include "platform/vcl/Components.h"

// The Qt 6 backend for X11 (and Qt's offscreen platform in tests).
//
// How a form is realized: Realize asks the form for its TCreateParams and
// then gives every component it owns a peer. A form becomes a top-level
// QWidget (a native child of a foreign X11 window when WndParent is set);
// each control becomes the matching Qt widget, made a child of the widget of
// its Parent (the form when it has none), and each TTimer a precise QTimer.
// Peers read the component back on every Changed() and push user input into
// the component's own calls (Click, TextEdited, KeyDown/KeyPress, MouseDown).
// Component widgets are never QDialogs: ShowModal runs a nested QEventLoop
// that ends when the form's ModalResult is set or the form hides, so timers
// keep firing behind it. Pictures are painted straight from the TBitmap's
// rows; after every timer event and input event only the dirty part of each
// visible TImage is repainted.
//
// A form with BorderStyle bsNone, FormStyle fsStayOnTop and WindowState
// wsMaximized is the full-screen saver window: frameless, above everything,
// exactly the primary screen, bypassing the window manager, with the
// keyboard and the pointer grabbed from its first frame until it hides
// (modal forms and boxes of ours still get their input), mapped and raised
// again whenever another program unmaps or covers it; every other screen is
// covered in black and input there counts as input on that form. While it is up, modal forms and
// message boxes bypass the window manager as well so they can appear above it.
//
// The header includes no Qt header, so app/ can construct the backend.
namespace qlx {

class QtBackend final : public TAppBackend,
                        public DialogService,
                        public ProcessService,
                        public ScreenService {
  public:
    // Creates the QApplication (argc must outlive the backend; an existing
    // one is shared instead) and installs
    // the backend into Platform() (dialogs, process, screen) and as the
    // application's backend. Build it before any form.
    QtBackend(int& argc, char** argv);
    // Frees the application's forms while Qt still exists.
    ~QtBackend() override;
    QtBackend(const QtBackend&) = delete;
    QtBackend& operator=(const QtBackend&) = delete;

    // The icon of every window (a PNG file); ignored when it cannot be read.
    void SetWindowIcon(const std::string& path);

    // Memory the X server reads in place, for pictures shown one to one on
    // this screen; null when the server cannot share memory with us or the
    // screen scales pictures anyway.
    raster::StoreProvider* SharedPictureStore() const;
    // Starts making that memory for a full-screen picture ahead, while the
    // backend is built; call before building it. The first picture of
    // about the screen's size takes it; DropPreparedPictureMemory lets it
    // go once no such picture is coming.
    static void PrepareFullScreenPicture();
    static void DropPreparedPictureMemory();

    // ---- TAppBackend
    void Realize(TForm& form) override;
    void Run() override;
    void ProcessMessages() override;
    void Terminate() override;

    // ---- DialogService
    int MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgBtn button,
                   int helpContext) override;
    void ShowException(const std::string& title, const std::string& message) override;

    // ---- ProcessService
    // Flushes the standard streams and ends at once with _Exit: no static
    // destructors and no atexit handlers run, so neither a sound worker
    // thread nor a half-torn-down toolkit can hold the exit up. Everything
    // the program must keep (the settings file) is written and closed
    // before anyone asks to exit.
    [[noreturn]] void Exit(int code) override;

    // ---- ScreenService
    TSize ScreenSize() override;
    TPoint CursorPos() override;
    int ShowCursor(bool show) override;
    TSize WindowSize(std::uintptr_t window) override;
    bool IsPreviewHost(std::uintptr_t window) override;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

// The size of the X11 window wid, asked of the X server itself (Qt reports
// 0 x 0 for windows of other programs); {0, 0} when it does not exist or no
// display can be opened.
TSize ForeignWindowSize(std::uintptr_t wid);
// Maps another program's window (the preview host), if it exists.
void ShowForeignWindow(std::uintptr_t wid);
// Whether wid exists, shows pixels, and is neither a screen's root window
// nor as large as its screen.
bool IsForeignPreviewHost(std::uintptr_t wid);

namespace qt {
// Names a session bus that cannot be reached when the environment names
// none and there is none at the usual place, so that the toolkit does not
// try to start one. The backend does this before it makes the application.
void SkipBusAutolaunch();
}  // namespace qt

}  // namespace qlx
