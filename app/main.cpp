// The program's entry point: the command line picks the run mode, and the
// mode decides which forms exist.

#include "saver/Main.h"

#include <cstdio>
#include <memory>

#include "dialogs/PassOut.h"
#include "platform/qt/QtBackend.h"
#include "platform/sound/SdlSound.h"
#include "platform/vcl/Components.h"
#include "saver/StartUp.h"
#include "saver/toolkit/Toolkit.h"

using namespace qlx;

int main(int argc, char** argv) {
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
    if (RunMode == TRunMode::Configure) {
        std::fputs("qlx: the options dialog is not built yet\n", stderr);
        return 0;
    }

    // Declared first so that it outlives the forms that point at it.
    std::unique_ptr<ModalPasswordPrompt<TPassOutForm>> prompt;
    SdlSoundService sound;
    QtBackend backend(argc, argv);
    Platform().Sound = &sound;

    const int exitCode = RunGuarded([&] {
        Application().Initialize();
        if (RunMode == TRunMode::Saver) {
            Application().Title = "QLX";
            TMainForm* form = Application().CreateForm<TMainForm>();
            backend.SetWindowIcon(AssetPath("QLX_ICON_64.png"));
            TPassOutForm* passOut = Application().CreateForm<TPassOutForm>();
            passOut->LoadIcon(Settings.AssetDirectory);
            prompt = std::make_unique<ModalPasswordPrompt<TPassOutForm>>(*passOut);
            form->SetPasswordPrompt(prompt.get());
        } else {
            Application().CreateForm<TMainForm>();
        }
        Application().Run();
    });
    Application().DestroyForms();
    Platform().Sound = nullptr;
    return exitCode;
}
