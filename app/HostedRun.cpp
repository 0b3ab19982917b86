// The hosted run: the saver window inside a daemon's or locker's window.
#include "app/HostedRun.h"

#include <cstdio>
#include <memory>

#include "platform/base/Exception.h"
#include "platform/qt/HostedWindow.h"
#include "platform/qt/QtBackend.h"
#include "platform/sound/lazy/LazySound.h"
#include "platform/vcl/Components.h"
#include "saver/Main.h"
#include "saver/StartUp.h"
#include "saver/toolkit/Toolkit.h"

namespace qlx {

namespace {

// Grids, paths and pictures are laid out for one size when the loader runs,
// so a host window that changes size gets the scene afresh at its new size.
void RefitScene(TMainForm& form, TSize size) {
    try {
        form.SetBounds(0, 0, size.cx, size.cy);
        // A picture keeps the size it was made at; an empty one is made anew
        // at Image1's size when the loader first draws.
        form.Image1->Picture() = TBitmap();
        BuiltScene(CurrentScene()).Loader();
        if (form.Timer1->Interval() != 0) form.Timer1->SetEnabled(true);
    } catch (const Exception& e) {
        // No Qt frame may be unwound; start-up would show it and end with 0.
        Application().ShowException(e);
        ExitProcess(0);
    }
}

}  // namespace

int RunHosted(int& argc, char** argv, const HostedChoice& choice) {
    RestoreEndingSignals();
    RunMode = TRunMode::Saver;

    HostWindow = choice.Run == HostedChoice::Kind::WholeScreen ? RootWindowId() : choice.Window;
    if (HostWindow == 0) {
        std::fputs("qlx: no X display to draw on\n", stderr);
        return 1;
    }

    StandardErrorDialogs dialogs;
    LazySoundService sound;
    QtBackend backend(argc, argv);
    Platform().Sound = &sound;
    Platform().Dialogs = &dialogs;
    Platform().PictureStore = backend.SharedPictureStore();

    std::unique_ptr<HostWindowWatch> watch;
    const int exitCode = RunGuarded([&] {
        Application().Initialize();
        Application().Title = "QLX";
        TMainForm* form = Application().CreateForm<TMainForm>();
        watch = std::make_unique<HostWindowWatch>(HostWindow, TSize{form->Width(), form->Height()},
                                                  [form](TSize size) { RefitScene(*form, size); });
        Application().Run();
    });
    watch.reset();
    Application().DestroyForms();
    Platform().Sound = nullptr;
    Platform().PictureStore = nullptr;
    // The backend puts back what it replaced only when its own service is in force.
    Platform().Dialogs = &backend;
    return exitCode;
}

}  // namespace qlx
