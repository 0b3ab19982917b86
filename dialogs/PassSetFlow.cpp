#include "dialogs/PassSetFlow.h"

namespace qlx {

PassSetFlow::PassSetFlow(TCheckBox& ckpas, TButton& epas, SaverSettings& settings,
                         NewPasswordSource* source)
    : ckpas_(ckpas), epas_(epas), settings_(settings), source_(source) {}

void PassSetFlow::ShowState() {
    SetBox(settings_.PasswordOn);
    epas_.SetEnabled(settings_.PasswordOn);
}

void PassSetFlow::SetBox(bool ticked) {
    ownChange_ = true;
    ckpas_.SetChecked(ticked);
    ownChange_ = false;
}

void PassSetFlow::BoxClicked() {
    // Between toggles the box always agrees with the switch, so a box that
    // agrees now was changed by the program, not by the user: that runs
    // nothing, even when it did not come through SetBox. While the setting
    // form is up the box already shows the tick being asked about.
    if (ownChange_ || asking_ || ckpas_.Checked() == settings_.PasswordOn) return;

    if (!ckpas_.Checked()) {
        // The stored hash stays: the file keeps it while the password is
        // off, and ticking the box again always asks for a new one.
        settings_.PasswordOn = false;
        epas_.SetEnabled(false);
        return;
    }

    if (std::string hash = Ask(); !hash.empty()) {
        settings_.PasswordHash = std::move(hash);
        settings_.PasswordOn = true;
        epas_.SetEnabled(true);
        return;
    }
    settings_.PasswordOn = false;
    epas_.SetEnabled(false);
    SetBox(false);
}

void PassSetFlow::ChangeClicked() {
    if (!settings_.PasswordOn) return;
    if (std::string hash = Ask(); !hash.empty()) settings_.PasswordHash = std::move(hash);
}

std::string PassSetFlow::Ask() {
    if (!source_ || asking_) return {};
    struct Asking {
        bool& flag;
        explicit Asking(bool& f) : flag(f) { flag = true; }
        ~Asking() { flag = false; }
    } asking{asking_};
    // An empty hash would store a password that nothing can match, so it
    // counts as a cancel.
    return source_->AskNewPassword().value_or(std::string());
}

}  // namespace qlx
