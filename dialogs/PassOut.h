#pragma once

#include <string>

#include "dialogs/DialogPlacement.h"
#include "dialogs/PasswordDialog.h"
#include "platform/base/Types.h"
#include "platform/vcl/Components.h"

// The password prompt of a running saver: the user types the saver's
// password before the saver lets itself close.
namespace qlx {

// The text of the box that answers a wrong or empty entry.
inline constexpr const char* WrongPasswordText = "正しいパスワードを入力してください。";

class TPassOutForm : public TForm {
  public:
    explicit TPassOutForm(TComponent* owner);
    ~TPassOutForm() override;

    TLabel* Label1 = nullptr;
    TImage* Image1 = nullptr;
    TEdit* ps3 = nullptr;
    TButton* Button1 = nullptr;
    TButton* Button2 = nullptr;

    // The stored password value the entry is checked against; the caller
    // sets it before each showing and the prompt never changes it.
    std::string StoredHash;

    // Shows the program's icon ("QLX_ICON.png" of the asset folder) in
    // Image1. A missing or unreadable icon leaves Image1 empty.
    void LoadIcon(const std::string& assetDirectory);

    // Runs the prompt: mrOk when the password was accepted, mrCancel in
    // every other case. The entry is empty again whenever this returns.
    int ShowModal();
    // True while the prompt is open.
    bool Showing() const { return Visible(); }
    // True while a typed password is being verified.
    bool Checking() const { return work_.Busy(); }

    void FormCreate(TComponent& sender);
    void FormActivate(TComponent& sender);
    void FormCloseQuery(TComponent& sender, bool& canClose);
    void ps3KeyPress(TComponent& sender, char& key);
    void Button1Click(TComponent& sender);
    void Button2Click(TComponent& sender);

  private:
    void ClearEntry();

    PasswordWork work_;
};

}  // namespace qlx
