#include "dialogs/PassOut.h"

#include "dialogs/DialogPlacement.h"
#include "platform/base/Exception.h"
#include "platform/base/Services.h"
#include "settings/Password.h"

namespace qlx {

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

    Label1 = PlaceControl<TLabel>(*this, "Label1", 56, 16, 146, 12);
    Label1->SetCaption("パスワードを入力してください");
    Label1->SetFont(font);

    Image1 = PlaceControl<TImage>(*this, "Image1", 16, 16, 33, 33);

    ps3 = PlaceControl<TEdit>(*this, "ps3", 240, 16, 121, 20);
    ps3->SetFont(font);
    ps3->SetMaxLength(8);
    ps3->SetPasswordChar('?');
    ps3->SetTabOrder(0);
    ps3->OnKeyPress = [this](TComponent& s, char& key) { ps3KeyPress(s, key); };

    // Neither button is the default or the cancel button: Enter and Esc mean
    // nothing to the dialog as a whole, only the entry handles Enter.
    Button1 = PlaceControl<TButton>(*this, "Button1", 56, 56, 161, 33);
    Button1->SetCaption("OK");
    Button1->SetFont(font);
    Button1->SetTabOrder(1);
    Button1->OnClick = [this](TComponent& s) { Button1Click(s); };

    Button2 = PlaceControl<TButton>(*this, "Button2", 240, 56, 113, 33);
    Button2->SetCaption("キャンセル");
    Button2->SetFont(font);
    Button2->SetTabOrder(2);
    Button2->OnClick = [this](TComponent& s) { Button2Click(s); };

    work_.SetResting({ps3, Button1, Button2});
    ActiveControl = ps3;
    DoCreate();
}

TPassOutForm::~TPassOutForm() {
    DoDestroy();
    ClearEntry();
}

void TPassOutForm::LoadIcon(const std::string& assetDirectory) {
    ShowProgramIcon(*Image1, assetDirectory);
}

int TPassOutForm::ShowModal() {
    // Whatever ends the prompt (a button, the close box, the window going
    // away), the typed text must not outlive it.
    EntriesWiped wipe{ps3};
    return TForm::ShowModal() == mrOk ? mrOk : mrCancel;
}

void TPassOutForm::FormCreate(TComponent&) {
    CentreDialog(*this);
}

void TPassOutForm::FormActivate(TComponent&) {
    ps3->SetFocus();
}

void TPassOutForm::FormCloseQuery(TComponent&, bool&) {
    // The close box, Alt+F4 and the window menu count as Cancel.
    work_.Abandon();
    ClearEntry();
}

void TPassOutForm::ps3KeyPress(TComponent&, char& key) {
    EnterMovesFocus(key, *Button1);
}

void TPassOutForm::Button1Click(TComponent&) {
    // An empty entry is never a password, whatever is stored.
    std::optional<bool> accepted = false;
    if (!ps3->Text().empty())
        accepted = work_.Run(ps3->Text(), [stored = StoredHash](const std::string& typed) {
            return CheckPassword(typed, stored);
        });
    // Nothing when the prompt was cancelled meanwhile: the late answer is
    // thrown away.
    if (!accepted) return;
    if (*accepted) {
        ClearEntry();
        SetModalResult(mrOk);
        return;
    }
    MessageDlg(WrongPasswordText, TMsgDlgType::mtConfirmation, TMsgDlgBtn::mbYes, 0);
    ps3->SetFocus();
    ps3->SelectAll();
}

void TPassOutForm::Button2Click(TComponent&) {
    work_.Abandon();
    ClearEntry();
    SetModalResult(mrCancel);
}

void TPassOutForm::ClearEntry() {
    if (ps3) ps3->SetText("");
}

}  // namespace qlx
