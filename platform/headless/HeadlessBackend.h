#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/Services.h"
#include "platform/vcl/Components.h"

// A backend without a display, for tests of forms and scenes. It answers
// message boxes with their one button and records them, records sounds and
// cursor calls instead of performing them, steps timers by hand, and turns
// ShowModal into a call of a test's handler. Input is simulated through the
// same component calls a real backend makes (KeyDown, KeyPress, Click,
// TextEdited), plus the default actions of the native controls (an edit
// takes the typed character, a focused button presses on Enter, Tab moves
// the focus).
namespace qlx {

// What ProcessService::Exit throws, so a test can see the exit code. It is
// deliberately not a qlx::Exception: the program's error guard must not
// catch it.
struct HeadlessExit {
    int code;
};

struct RecordedMessageDlg {
    std::string text;
    TMsgDlgType type;
    TMsgDlgBtn button;
    int helpContext;
};

struct RecordedSound {
    std::optional<std::string> path;  // empty: the stop request
    unsigned flags;
};

class HeadlessBackend final : public TAppBackend,
                              public DialogService,
                              public ProcessService,
                              public ScreenService,
                              public SoundService {
public:
    // Installs itself into Platform() and as the application's backend.
    HeadlessBackend();
    // Frees the application's forms (if this is still its backend) and
    // restores the services that were in force before.
    ~HeadlessBackend() override;
    HeadlessBackend(const HeadlessBackend&) = delete;
    HeadlessBackend& operator=(const HeadlessBackend&) = delete;

    void Install();
    void Uninstall();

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
    [[noreturn]] void Exit(int code) override;

    // ---- ScreenService
    TSize ScreenSize() override { return Screen; }
    TPoint CursorPos() override { return Cursor; }
    int ShowCursor(bool show) override;
    TSize WindowSize(std::uintptr_t window) override;

    // ---- SoundService
    void PlaySound(const char* path, unsigned flags) override;

    // ---- what the tests set
    TSize Screen{1024, 768};
    TPoint Cursor{};
    std::map<std::uintptr_t, TSize> ForeignWindows;  // for WindowSize
    // The frame a window manager would draw around each form it shows,
    // added to the client size; 0 x 0 is no window manager. A form learns
    // it (OnFrameChange) when it is shown.
    TSize Frame{};
    // Answers ShowModal; a non-zero result becomes the ModalResult unless
    // the handler already set one. Without a handler ShowModal returns at
    // once with whatever the form holds.
    std::function<int(TForm&)> OnShowModal;
    // Runs while a message box is "open" (so a test can tick timers then);
    // the box still answers with its button.
    std::function<void(const RecordedMessageDlg&)> OnMessageDlg;
    // Runs as the message loop of Application().Run.
    std::function<void()> OnRun;

    // ---- what the tests read
    std::vector<RecordedMessageDlg> Messages;
    std::vector<std::pair<std::string, std::string>> Exceptions;  // title, message
    std::vector<RecordedSound> Sounds;
    int CursorCount = 0;               // the display counter: shown while >= 0
    std::vector<bool> CursorCalls;     // every ShowCursor argument, in order
    int RunCalls = 0;
    int ProcessMessagesCalls = 0;
    bool Terminated = false;
    // The parameters each realized form asked for.
    std::map<const TForm*, TCreateParams> CreateParams;
    // How often a component's peer was told of a change.
    int ChangedCount(const TComponent& c) const;
    int ShowCount(const TForm& f) const;

    // ---- timers
    // Fires one timer now, as if its interval had elapsed.
    void FireTimer(TTimer& timer);
    // Lets ms milliseconds pass: every running timer of a realized form
    // fires each time its interval elapses, earliest first, timers due at
    // the same moment in creation order. A timer whose interval or
    // enabled state changes starts counting anew.
    void AdvanceTime(unsigned ms);
    unsigned long long Now() const;  // milliseconds since construction

    // ---- focus and input
    TWinControl* FocusedControl() const;
    // Key down, the character (if the key makes one), then the native
    // control's own reaction, as a real keyboard would deliver them to
    // target (or to the focused control).
    void PressKey(TWinControl& target, std::uint16_t vk, TShiftState shift = 0);
    void PressKey(std::uint16_t vk, TShiftState shift = 0);
    // Types UTF-8 text character by character (ASCII characters also pass
    // through KeyPress).
    void Type(TWinControl& target, std::string_view text);
    void Type(std::string_view text);
    // A mouse click: down, the control's click (left button on an enabled
    // control), up.
    void MouseClick(TControl& target, TMouseButton button = TMouseButton::mbLeft, int x = 1,
                    int y = 1);

    struct Registry;

private:
    void RealizeComponent(TComponent& c);
    std::shared_ptr<Registry> registry_;
    Services previous_{};
    bool installed_ = false;
};

}  // namespace qlx
