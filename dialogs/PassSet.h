#pragma once

#include <optional>
#include <string>

#include "dialogs/PassSetFlow.h"
#include "dialogs/PasswordDialog.h"
#include "platform/vcl/Components.h"

// The form in which the user types a new password twice. Only the hash of
// the password leaves it; the typed text is wiped when the form closes.
namespace qlx {

// The texts of the two boxes that refuse an entry.
inline constexpr const char* PasswordMismatchText = "正しいパスワードではありません。";
inline constexpr const char* PasswordMissingText = "パスワードを設定してください。";

class TPassSetForm : public TForm {
  public:
    explicit TPassSetForm(TComponent* owner);
    ~TPassSetForm() override;

    TLabel* Label1 = nullptr;
    TLabel* Label2 = nullptr;
    TEdit* ps1 = nullptr;
    TEdit* ps2 = nullptr;
    TButton* Button1 = nullptr;
    TButton* Button2 = nullptr;

    // After a showing that returned mrOk, the stored text of the new
    // password's hash; empty otherwise.
    std::string NewHash;

    // Runs the form with both entries empty: mrOk when a new password was
    // set (NewHash holds its hash), mrCancel in every other case. Both
    // entries are empty again whenever this returns.
    int ShowModal();
    // True while the new password is being hashed.
    bool Hashing() const { return work_.Busy(); }

    void FormCreate(TComponent& sender);
    void FormCloseQuery(TComponent& sender, bool& canClose);
    void ps1KeyPress(TComponent& sender, char& key);
    void ps2KeyPress(TComponent& sender, char& key);
    void Button1Click(TComponent& sender);
    void Button2Click(TComponent& sender);

  private:
    PasswordWork work_;
};

// The setting form as the options dialog's source of new passwords.
class ModalNewPassword final : public NewPasswordSource {
  public:
    explicit ModalNewPassword(TPassSetForm& form) : form_(form) {}
    std::optional<std::string> AskNewPassword() override;

  private:
    TPassSetForm& form_;
};

}  // namespace qlx
