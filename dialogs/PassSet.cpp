#include "dialogs/PassSet.h"

#include "dialogs/DialogPlacement.h"
#include "platform/base/Services.h"
#include "settings/Password.h"

namespace qlx {

TPassSetForm::TPassSetForm(TComponent* owner) : TForm(owner, "PassSetForm") {
    BorderStyle = TBorderStyle::bsDialog;
    SetCaption("PassSetForm");
    SetClientSize(336, 168);
    SetColor(clAqua);
    TFont font;
    font.Name = "ＭＳ Ｐゴシック";
    font.Height = -12;
    font.Color = clWindowText;
    SetFont(font);
    OnCreate = [this](TComponent& s) { FormCreate(s); };
    OnCloseQuery = [this](TComponent& s, bool& canClose) { FormCloseQuery(s, canClose); };

    Label1 = PlaceControl<TLabel>(*this, "Label1", 40, 24, 54, 12);
    Label1->SetCaption("パスワード");
    Label1->SetFont(font);

    Label2 = PlaceControl<TLabel>(*this, "Label2", 40, 72, 48, 12);
    Label2->SetCaption("確認入力");
    Label2->SetFont(font);

    // The two entries mask differently, so the user sees which one the
    // cursor is in without reading the labels.
    ps1 = PlaceControl<TEdit>(*this, "ps1", 128, 24, 121, 20);
    ps1->SetFont(font);
    ps1->SetMaxLength(8);
    ps1->SetPasswordChar('#');
    ps1->SetTabOrder(0);
    ps1->OnKeyPress = [this](TComponent& s, char& key) { ps1KeyPress(s, key); };

    ps2 = PlaceControl<TEdit>(*this, "ps2", 128, 72, 121, 20);
    ps2->SetFont(font);
    ps2->SetMaxLength(8);
    ps2->SetPasswordChar('*');
    ps2->SetTabOrder(1);
    ps2->OnKeyPress = [this](TComponent& s, char& key) { ps2KeyPress(s, key); };

    // Tab runs from the entries to Cancel before Set. Neither button is the
    // default or the cancel button: only the entries handle Enter.
    Button1 = PlaceControl<TButton>(*this, "Button1", 32, 120, 113, 33);
    Button1->SetCaption("設定");
    Button1->SetFont(font);
    Button1->SetTabOrder(3);
    Button1->OnClick = [this](TComponent& s) { Button1Click(s); };

    Button2 = PlaceControl<TButton>(*this, "Button2", 184, 120, 113, 33);
    Button2->SetCaption("キャンセル");
    Button2->SetFont(font);
    Button2->SetTabOrder(2);
    Button2->OnClick = [this](TComponent& s) { Button2Click(s); };

    work_.SetResting({ps1, ps2, Button1, Button2});
    // Every showing starts in the first entry, wherever the last one ended.
    ActiveControl = ps1;
    DoCreate();
}

TPassSetForm::~TPassSetForm() {
    DoDestroy();
    WipeEntries({ps1, ps2});
}

int TPassSetForm::ShowModal() {
    // Whatever ends the form (a button, the close box, the window going
    // away), the typed text must not outlive it.
    EntriesWiped wipe{ps1, ps2};
    NewHash.clear();
    if (TForm::ShowModal() == mrOk && !NewHash.empty()) return mrOk;
    NewHash.clear();
    return mrCancel;
}

void TPassSetForm::FormCreate(TComponent&) {
    CentreDialog(*this);
}

void TPassSetForm::FormCloseQuery(TComponent&, bool&) {
    // The close box, Alt+F4 and the window menu count as Cancel, whatever
    // was typed, even while the password is being hashed.
    work_.Abandon();
    NewHash.clear();
    WipeEntries({ps1, ps2});
}

void TPassSetForm::ps1KeyPress(TComponent&, char& key) {
    EnterMovesFocus(key, *ps2);
}

void TPassSetForm::ps2KeyPress(TComponent&, char& key) {
    EnterMovesFocus(key, *Button1);
}

void TPassSetForm::Button1Click(TComponent&) {
    // A click that was queued while the controls rested starts nothing.
    if (work_.Busy()) return;
    // The mismatch is checked first, so the empty-password box appears only
    // when both entries are empty.
    if (ps1->Text() != ps2->Text()) {
        MessageDlg(PasswordMismatchText, TMsgDlgType::mtConfirmation, TMsgDlgBtn::mbYes, 0);
        ps2->SetText("");
        ps2->SetFocus();
        return;
    }
    if (ps1->Text().empty()) {
        MessageDlg(PasswordMissingText, TMsgDlgType::mtConfirmation, TMsgDlgBtn::mbYes, 0);
        ps1->SetFocus();
        return;
    }
    std::optional<std::string> hash =
        work_.Run(ps1->Text(), [](const std::string& typed) { return HashPassword(typed); });
    // Nothing when the form was closed meanwhile: the late hash is dropped.
    if (!hash) return;
    NewHash = std::move(*hash);
    WipeEntries({ps1, ps2});
    SetModalResult(mrOk);
}

void TPassSetForm::Button2Click(TComponent&) {
    work_.Abandon();
    NewHash.clear();
    WipeEntries({ps1, ps2});
    SetModalResult(mrCancel);
}

std::optional<std::string> ModalNewPassword::AskNewPassword() {
    if (form_.ShowModal() != mrOk) return std::nullopt;
    return form_.NewHash;
}

}  // namespace qlx
