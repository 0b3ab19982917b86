#include "dialogs/PassOut.h"

#include <sodium.h>

#include <chrono>
#include <future>
#include <memory>

#include "platform/base/Exception.h"
#include "platform/base/Services.h"
#include "png/PNGImage.h"
#include "settings/Password.h"

namespace qlx {

namespace {

// How long the prompt waits for the check before it lets the message loop
// run again; shorter than the fastest scene's tick, so the scene behind the
// prompt keeps its pace while the password is verified.
constexpr std::chrono::milliseconds CheckPollInterval{5};

// One verification in flight. The worker and the prompt share it, so it
// lives until the later of the two lets go; only then are the typed bytes
// wiped.
struct PasswordAttempt {
    std::string Typed;
    std::string Stored;
    ~PasswordAttempt() { sodium_memzero(Typed.data(), Typed.size()); }
};

// Verifying a salted hash takes a good part of a second. The work goes to
// another thread while this one keeps serving the message loop.
bool CheckWhileServingMessages(std::shared_ptr<PasswordAttempt> attempt) {
    std::future<bool> answer = std::async(
        std::launch::async, [attempt] { return CheckPassword(attempt->Typed, attempt->Stored); });
    // The local reference goes first: the bytes are wiped as soon as the
    // worker is done with them.
    attempt.reset();
    while (answer.wait_for(CheckPollInterval) != std::future_status::ready)
        Application().ProcessMessages();
    return answer.get();
}

TSize PrimaryScreenSize() {
    if (auto* s = Platform().Screen) return s->ScreenSize();
    return {};
}

template <class T>
T* Place(TPassOutForm& form, const char* name, int left, int top, int width, int height) {
    T* control = form.Make<T>(name);
    control->SetParent(&form);
    control->SetBounds(left, top, width, height);
    return control;
}

}  // namespace

TPoint CentredDialogOrigin(TSize screen, TSize outer) {
    return {(screen.cx - outer.cx) / 2, (screen.cy - outer.cy - 40) / 2};
}

TPassOutForm::TPassOutForm(TComponent* owner) : TForm(owner, "PassOutForm") {
    BorderStyle = TBorderStyle::bsDialog;
    SetCaption("PassOutForm");
    SetClientSize(390, 103);
    TFont font;
    font.Name = "ＭＳ Ｐゴシック";
    font.Height = -12;
    font.Color = clWindowText;
    SetFont(font);
    OnCreate = [this](TComponent& s) { FormCreate(s); };
    OnActivate = [this](TComponent& s) { FormActivate(s); };
    OnCloseQuery = [this](TComponent& s, bool& canClose) { FormCloseQuery(s, canClose); };

    Label1 = Place<TLabel>(*this, "Label1", 56, 16, 146, 12);
    Label1->SetCaption("パスワードを入力してください");
    Label1->SetFont(font);

    Image1 = Place<TImage>(*this, "Image1", 16, 16, 33, 33);

    ps3 = Place<TEdit>(*this, "ps3", 240, 16, 121, 20);
    ps3->SetFont(font);
    ps3->SetMaxLength(8);
    ps3->SetPasswordChar('?');
    ps3->SetTabOrder(0);
    ps3->OnKeyPress = [this](TComponent& s, char& key) { ps3KeyPress(s, key); };

    // Neither button is the default or the cancel button: Enter and Esc mean
    // nothing to the dialog as a whole, only the entry handles Enter.
    Button1 = Place<TButton>(*this, "Button1", 56, 56, 161, 33);
    Button1->SetCaption("OK");
    Button1->SetFont(font);
    Button1->SetTabOrder(1);
    Button1->OnClick = [this](TComponent& s) { Button1Click(s); };

    Button2 = Place<TButton>(*this, "Button2", 240, 56, 113, 33);
    Button2->SetCaption("キャンセル");
    Button2->SetFont(font);
    Button2->SetTabOrder(2);
    Button2->OnClick = [this](TComponent& s) { Button2Click(s); };

    ActiveControl = ps3;
    DoCreate();
}

TPassOutForm::~TPassOutForm() {
    DoDestroy();
    ClearEntry();
}

void TPassOutForm::LoadIcon(const std::string& assetDirectory) {
    std::string path = assetDirectory;
    if (path.empty() || path.back() != '/') path += '/';
    path += "QLX_ICON.png";
    if (!FileExists(path)) return;
    try {
        TPNGImage icon;
        icon.LoadFromFile(path);
        if (const TPNGBitmap* bitmap = icon.GetBitmap()) Image1->Picture() = *bitmap;
    } catch (const Exception&) {
        // A damaged icon is no reason to keep the user from the password.
    }
}

int TPassOutForm::ShowModal() {
    // Whatever ends the prompt (a button, the close box, the window going
    // away), the typed text must not outlive it.
    struct EntryWipe {
        TPassOutForm& form;
        ~EntryWipe() { form.ClearEntry(); }
    } wipe{*this};
    ClearEntry();
    cancelledWhileChecking_ = false;
    return TForm::ShowModal() == mrOk ? mrOk : mrCancel;
}

void TPassOutForm::FormCreate(TComponent&) {
    const TPoint origin =
        CentredDialogOrigin(PrimaryScreenSize(),
                            {ClientWidth() + DialogFrameWidth, ClientHeight() + DialogFrameHeight});
    SetTop(origin.y);
    SetLeft(origin.x);
}

void TPassOutForm::FormActivate(TComponent&) {
    ps3->SetFocus();
}

void TPassOutForm::FormCloseQuery(TComponent&, bool&) {
    // The close box and the window menu count as Cancel.
    if (checking_) cancelledWhileChecking_ = true;
    ClearEntry();
}

void TPassOutForm::ps3KeyPress(TComponent&, char& key) {
    // The first Enter only moves on to OK; the second, on the focused
    // button, presses it.
    if (key == '\r') {
        key = 0;
        Button1->SetFocus();
    }
}

void TPassOutForm::Button1Click(TComponent&) {
    // The button is disabled during a check; this keeps a click that was
    // already queued from starting a second one.
    if (checking_) return;
    cancelledWhileChecking_ = false;
    const bool accepted = VerifyEntry();
    if (cancelledWhileChecking_) return;
    if (accepted) {
        ClearEntry();
        SetModalResult(mrOk);
        return;
    }
    MessageDlg(WrongPasswordText, TMsgDlgType::mtConfirmation, TMsgDlgBtn::mbYes, 0);
    ps3->SetFocus();
    ps3->SelectAll();
}

void TPassOutForm::Button2Click(TComponent&) {
    ClearEntry();
    SetModalResult(mrCancel);
}

bool TPassOutForm::VerifyEntry() {
    // An empty entry is never a password, whatever is stored.
    if (ps3->Text().empty()) return false;

    auto attempt = std::make_shared<PasswordAttempt>();
    attempt->Typed = ps3->Text();
    attempt->Stored = StoredHash;

    // While the check runs the message loop goes on, so the entry and both
    // buttons rest: no second check, no edits to a text already handed over,
    // and no key that lands on Cancel when the focus leaves the disabled
    // entry. The close box still cancels.
    struct CheckingState {
        TPassOutForm& form;
        explicit CheckingState(TPassOutForm& f) : form(f) {
            form.checking_ = true;
            form.ps3->SetEnabled(false);
            form.Button1->SetEnabled(false);
            form.Button2->SetEnabled(false);
        }
        ~CheckingState() {
            form.ps3->SetEnabled(true);
            form.Button1->SetEnabled(true);
            form.Button2->SetEnabled(true);
            form.checking_ = false;
        }
    } state{*this};
    return CheckWhileServingMessages(std::move(attempt));
}

void TPassOutForm::ClearEntry() {
    if (ps3) ps3->SetText("");
}

}  // namespace qlx
