// The program's entry point: the command line picks the run mode, and the
// mode decides which forms exist.

#include "saver/Main.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "app/HostedRun.h"
#include "dialogs/OptDlg.h"
#include "dialogs/PassOut.h"
#include "dialogs/PassSet.h"
#include "platform/qt/QtBackend.h"
#include "platform/sound/lazy/LazySound.h"
#include "platform/vcl/Components.h"
#include "saver/StartUp.h"
#include "saver/toolkit/Toolkit.h"

using namespace qlx;

namespace {

// The password prompt's form is made the first time the password is asked
// for: setting up its fonts and window would otherwise hold up the scene's
// first frame, and most runs never ask.
class FirstUsePassOutPrompt final : public PasswordPrompt {
  public:
    // Runs just before the form is first made.
    std::function<void()> BeforeFirstUse;

    int Ask(const std::string& storedHash) override {
        if (!prompt_) {
            if (BeforeFirstUse) BeforeFirstUse();
            TPassOutForm* passOut = Application().CreateForm<TPassOutForm>();
            passOut->LoadIcon(Settings.AssetDirectory);
            prompt_ = std::make_unique<ModalPasswordPrompt<TPassOutForm>>(*passOut);
        }
        return prompt_->Ask(storedHash);
    }
    bool Showing() const override { return prompt_ && prompt_->Showing(); }

  private:
    std::unique_ptr<ModalPasswordPrompt<TPassOutForm>> prompt_;
};

}  // namespace

int main(int argc, char** argv) {
    // A screen-saver daemon or locker hosting us comes before the classic switches.
    const HostedChoice hosted =
        ParseHostedCommandLine(argc, argv, std::getenv("XSCREENSAVER_WINDOW"));
    if (hosted.Run == HostedChoice::Kind::Invalid) return -1;
    if (hosted.Run != HostedChoice::Kind::NotHosted) return RunHosted(argc, argv, hosted);

    const CommandLineChoice choice = ParseCommandLine(argc, argv);
    if (!choice.Mode) return choice.ExitCode;
    RunMode = *choice.Mode;
    PreviewParent = choice.PreviewParent;

    // A second preview ends before it has opened anything. The lock is held
    // until the process ends, however it ends.
    PreviewInstanceLock previewLock;
    if (RunMode == TRunMode::Preview &&
        previewLock.Acquire() == PreviewInstanceLock::Result::Busy) {
        return -1;
    }

    if (RunMode == TRunMode::ChangePassword) {
        RunChangePassword(choice, SystemPasswordProvider());
        return 0;
    }
    // Declared first so that it outlives the forms that point at it.
    FirstUsePassOutPrompt prompt;
    std::unique_ptr<ModalNewPassword> newPassword;
    LazySoundService sound;
    if (RunMode == TRunMode::Saver) {
        // Work for the first frame that needs no toolkit, done on other
        // threads while the toolkit starts. The scene's part comes first: it
        // says whether the screen's memory is wanted twice.
        StartSceneWorkAhead();
        QtBackend::PrepareFullScreenPicture();
    }
    QtBackend backend(argc, argv);
    Platform().Sound = &sound;
    // The scenes' pictures are made where the server reads them, so the
    // first frame needs no move.
    if (RunMode == TRunMode::Saver || RunMode == TRunMode::Preview)
        Platform().PictureStore = backend.SharedPictureStore();

    const int exitCode = RunGuarded([&] {
        Application().Initialize();
        if (RunMode == TRunMode::Configure) {
            TOptDialog* dialog = Application().CreateForm<TOptDialog>();
            std::string icons = dialog->WorkingSettings.AssetDirectory;
            if (icons.empty() || icons.back() != '/') icons += '/';
            backend.SetWindowIcon(icons + "QLX_ICON_64.png");
            dialog->LoadIcon(dialog->WorkingSettings.AssetDirectory);
            // Made hidden; the dialog's password controls show it.
            TPassSetForm* passSet = Application().CreateForm<TPassSetForm>();
            newPassword = std::make_unique<ModalNewPassword>(*passSet);
            dialog->SetNewPasswordSource(newPassword.get());
        } else if (RunMode == TRunMode::Saver) {
            Application().Title = "QLX";
            TMainForm* form = Application().CreateForm<TMainForm>();
            // The scene has made its full-screen picture by now.
            QtBackend::DropPreparedPictureMemory();
            // The saver's own window bypasses the window manager, so only
            // the prompt's frame can show the icon; it is read then, not
            // before the first frame.
            prompt.BeforeFirstUse = [&backend] {
                backend.SetWindowIcon(AssetPath("QLX_ICON_64.png"));
            };
            form->SetPasswordPrompt(&prompt);
        } else {
            Application().CreateForm<TMainForm>();
        }
        Application().Run();
    });
    Application().DestroyForms();
    Platform().Sound = nullptr;
    Platform().PictureStore = nullptr;
    return exitCode;
}
