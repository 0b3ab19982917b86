#include "dialogs/OptDlg.h"

// The options dialog's password controls. The flow keeps the box, the
// change button and the working settings in step; the handlers only pass
// the user's actions on.
namespace qlx {

void TOptDialog::SetNewPasswordSource(NewPasswordSource* source) {
    passwordFlow_->SetSource(source);
}

// The box's OnClick fires once per toggle by the user (a left click
// released on the box, or Space) and for the dialog's own changes; the flow
// tells the two apart.
void TOptDialog::ckpasClick(TComponent&) {
    passwordFlow_->BoxClicked();
}

// A release off the box or with the right button toggles nothing and fires
// no OnClick, so there is nothing left to do here; running the steps here
// as well would ask twice for one toggle.
void TOptDialog::ckpasMouseUp(TComponent&, TMouseButton, TShiftState, int, int) {}

void TOptDialog::epasClick(TComponent&) {
    passwordFlow_->ChangeClicked();
}

}  // namespace qlx
