#pragma once

#include <optional>
#include <string>

#include "platform/vcl/Components.h"
#include "settings/Settings.h"

// The options dialog's password controls: the check box that switches the
// password on and off and the button that changes it. Kept apart from the
// dialog so that their steps can be tried without one.
namespace qlx {

// Where the password controls get a new password from: the setting form
// shown modally, or a stand-in in tests.
class NewPasswordSource {
  public:
    virtual ~NewPasswordSource() = default;
    // Asks the user for a new password: its hash in the stored text form
    // when one was set, nothing when the user cancelled.
    virtual std::optional<std::string> AskNewPassword() = 0;
};

// Keeps the box ticked and the change button enabled exactly while the
// password is on, in the dialog's working settings. The box's OnClick fires
// for the user's toggles and for the box's own changes alike; only a toggle
// by the user runs the steps.
class PassSetFlow {
  public:
    // The controls and the settings must outlive the flow. Without a source
    // every request for a new password counts as cancelled.
    PassSetFlow(TCheckBox& ckpas, TButton& epas, SaverSettings& settings,
                NewPasswordSource* source = nullptr);

    void SetSource(NewPasswordSource* source) { source_ = source; }

    // Shows the working settings' switch in the box and the button (when
    // the dialog opens); a change of the box made here runs no steps.
    void ShowState();
    // The box's OnClick. A user's tick asks for a new password and keeps
    // the box ticked only when one was set; a user's untick switches the
    // password off, keeping the stored hash for the file.
    void BoxClicked();
    // The change button's OnClick: a new password replaces the old one; a
    // cancel changes nothing.
    void ChangeClicked();

  private:
    // Ticks or unticks the box without that counting as the user's toggle.
    void SetBox(bool ticked);
    // The source's answer; empty for a cancel, and for a second request
    // while one is open.
    std::string Ask();

    TCheckBox& ckpas_;
    TButton& epas_;
    SaverSettings& settings_;
    NewPasswordSource* source_;
    bool ownChange_ = false;
    bool asking_ = false;
};

}  // namespace qlx
