#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/base/Types.h"
#include "platform/vcl/Components.h"
#include "scenes/Scenes.h"

// The saver window: it reads the settings, chooses and loads the scene, runs
// its ticks on Timer1 and ends the saver on input, asking for the password
// first when one is switched on.
namespace qlx {

// What the close query needs of the password prompt: the stored hash in,
// accepted (mrOk) or not out.
class PasswordPrompt {
  public:
    virtual ~PasswordPrompt() = default;
    // Shows the prompt modally against storedHash; mrOk means accepted.
    virtual int Ask(const std::string& storedHash) = 0;
    // True while the prompt is open (its modal loop still delivers input).
    virtual bool Showing() const = 0;
};

// A prompt form with a StoredHash member, shown modally for each question.
template <class TPromptForm>
class ModalPasswordPrompt : public PasswordPrompt {
  public:
    explicit ModalPasswordPrompt(TPromptForm& form) : form_(form) {}
    int Ask(const std::string& storedHash) override {
        form_.StoredHash = storedHash;
        return form_.ShowModal();
    }
    bool Showing() const override { return form_.Visible(); }

  private:
    TPromptForm& form_;
};

class TMainForm : public TForm {
  public:
    explicit TMainForm(TComponent* owner);
    ~TMainForm() override;

    TImage* Image1 = nullptr;
    TImage* Image2 = nullptr;
    TImage* Image3 = nullptr;
    TImage* Image4 = nullptr;
    TImage* Image5 = nullptr;
    TImage* Image6 = nullptr;
    TImage* mask = nullptr;
    TTimer* Timer1 = nullptr;

    // Where the cursor was when the saver started or last refused to close.
    TPoint SavedCursorPos;

    void CreateParams(TCreateParams& params) override;

    // Draws still picture index (0..3) of "sample.bmp" in the middle of Image1.
    void ShowPreviewStill(int index);

    // Without a prompt the password counts as off.
    void SetPasswordPrompt(PasswordPrompt* prompt) { passwordPrompt_ = prompt; }

    void FormCloseQuery(TComponent& sender, bool& canClose);
    void FormDestroy(TComponent& sender);
    void FormKeyDown(TComponent& sender, std::uint16_t& key, TShiftState shift);
    void FormMouseDown(TComponent& sender, TMouseButton button, TShiftState shift, int x, int y);
    void FormMouseMove(TComponent& sender, TShiftState shift, int x, int y);
    void Image1MouseDown(TComponent& sender, TMouseButton button, TShiftState shift, int x, int y);
    void Image1MouseMove(TComponent& sender, TShiftState shift, int x, int y);
    void Timer1Timer(TComponent& sender);
    void AppMessage(TMsg& msg, bool& handled);

  private:
    void Construct();
    void RunPreview();
    void StartTimerAfterLoader();
    void CloseOnMove(int x, int y);

    PasswordPrompt* passwordPrompt_ = nullptr;
    bool appMessageInstalled_ = false;
};

// The saver window of this process while it exists; the scenes draw on it.
extern TMainForm* MainForm;

// Tests replace the clock seed with a fixed one, so a run can be repeated.
extern std::optional<std::uint32_t> SeedOverride;

// The scene the settings name: MainSelection 2, 3 and 4 are tested in that
// order, every other value counts as the basic group.
SceneKind CurrentScene();

// Starts the work ahead (see SceneFunctions::StartAhead) of the scene the
// stored settings name, when no random draw is to choose it, while the rest
// of the program starts.
// Decides nothing: the window reads the settings again when it is built.
void StartSceneWorkAhead();

// Replaces the scene choice by a random one among the ticked scenes. With no
// scene ticked the stored choice stays.
void PickRandomScene();

// Image1 visible, Image2 to Image6 hidden, in that order.
void ShowOnlyImage1();

// Image1 at the window's corner with the window's size: every scene and
// every still draws on all of it.
void FitImage1ToWindow();

// The loader and tick of kind; throws Exception("scene not built") when the
// scene does not exist in this build.
SceneFunctions BuiltScene(SceneKind kind);

// The missing-folder box's text.
std::string MissingFolderText();

}  // namespace qlx
