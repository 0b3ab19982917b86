#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/PassSetFlow.h"
#include "platform/vcl/Components.h"
#include "settings/Settings.h"

// The configuration window: the user picks a scene group and scene (or
// random mode and the scenes it may pick), each scene's options and the
// password, and OK saves everything. The dialog works on a copy of the
// settings; nothing reaches the file before OK.
namespace qlx {

// The boxes the dialog opens itself.
inline constexpr const char* SetMeUpText = "設定してね♪";
inline constexpr const char* UncheckablePasswordText =
    "保存されているパスワードを確認できません。\r\n"
    "パスワードを設定し直してください。";
// The maker's contact block (every name and number in it is made up).
std::string ContactText();

class TOptDialog : public TForm {
  public:
    explicit TOptDialog(TComponent* owner);
    ~TOptDialog() override;

    TPageControl* pc = nullptr;
    TTabSheet* ts1 = nullptr;
    TTabSheet* ts2 = nullptr;
    TTabSheet* ts3 = nullptr;
    TTabSheet* ts4 = nullptr;
    TTabSheet* ts5 = nullptr;

    TGroupBox* gb1 = nullptr;
    TGroupBox* gb2 = nullptr;
    TGroupBox* gb3 = nullptr;
    TGroupBox* gb4 = nullptr;
    TGroupBox* gb5 = nullptr;
    TGroupBox* gb6 = nullptr;
    TGroupBox* gb7 = nullptr;
    TGroupBox* gb8 = nullptr;
    TLabel* Label4 = nullptr;
    TLabel* Label5 = nullptr;
    TLabel* Label6 = nullptr;
    TLabel* Label7 = nullptr;
    TRadioButton* rb11 = nullptr;
    TRadioButton* rb12 = nullptr;
    TRadioButton* rb21 = nullptr;
    TRadioButton* rb22 = nullptr;
    TRadioButton* rb31 = nullptr;
    TRadioButton* rb32 = nullptr;
    TRadioButton* rb41 = nullptr;
    TRadioButton* rb42 = nullptr;
    TLabel* lb1 = nullptr;
    TLabel* lb2 = nullptr;
    TLabel* lb3 = nullptr;
    TLabel* lb4 = nullptr;
    TLabel* lb5 = nullptr;
    TLabel* lb6 = nullptr;
    TLabel* lb7 = nullptr;
    TLabel* lb8 = nullptr;
    TComboBox* cbx11 = nullptr;
    TComboBox* cbx12 = nullptr;
    TComboBox* cbx21 = nullptr;
    TComboBox* cbx22 = nullptr;
    TComboBox* cbx31 = nullptr;
    TComboBox* cbx32 = nullptr;
    TComboBox* cbx41 = nullptr;
    TComboBox* cbx42 = nullptr;

    TGroupBox* GroupBox1 = nullptr;
    TCheckBox* CheckBox1 = nullptr;
    TCheckBox* CheckBox2 = nullptr;
    TCheckBox* CheckBox3 = nullptr;
    TCheckBox* CheckBox4 = nullptr;
    TCheckBox* CheckBox5 = nullptr;
    TCheckBox* CheckBox6 = nullptr;
    TCheckBox* CheckBox7 = nullptr;
    TCheckBox* CheckBox8 = nullptr;

    TMemo* Memo1 = nullptr;
    TCheckBox* ckpas = nullptr;
    TButton* epas = nullptr;
    TImage* Image1 = nullptr;
    TLabel* Label1 = nullptr;
    TButton* Button1 = nullptr;
    TTimer* Timer1 = nullptr;

    // The settings as the user has made them so far; read from QLX.ini
    // when the dialog is built, written back by OK.
    SaverSettings WorkingSettings;

    // Shows the program's icon ("QLX_ICON.png" of the asset folder) in
    // Image1. A missing or unreadable icon leaves Image1 empty.
    void LoadIcon(const std::string& assetDirectory);

    // Where the password controls get a new password from (the setting
    // form). Until one is given, ticking the box or pressing the change
    // button counts as cancelled.
    void SetNewPasswordSource(NewPasswordSource* source);

    // Fills the help memo and sets the controls for the current choice.
    void ShowChoice();

    void FormCreate(TComponent& sender);
    void FormShow(TComponent& sender);
    void pcChange(TComponent& sender);
    void rb11Click(TComponent& sender);
    void rb12Click(TComponent& sender);
    void rb21Click(TComponent& sender);
    void rb22Click(TComponent& sender);
    void rb31Click(TComponent& sender);
    void rb32Click(TComponent& sender);
    void rb41Click(TComponent& sender);
    void rb42Click(TComponent& sender);
    void cbx11Change(TComponent& sender);
    void cbx12Change(TComponent& sender);
    void cbx21Change(TComponent& sender);
    void cbx22Change(TComponent& sender);
    void cbx31Change(TComponent& sender);
    void cbx32Change(TComponent& sender);
    void cbx41Change(TComponent& sender);
    void cbx42Change(TComponent& sender);
    void CheckBox1Click(TComponent& sender);
    void CheckBox2Click(TComponent& sender);
    void CheckBox3Click(TComponent& sender);
    void CheckBox4Click(TComponent& sender);
    void CheckBox5Click(TComponent& sender);
    void CheckBox6Click(TComponent& sender);
    void CheckBox7Click(TComponent& sender);
    void CheckBox8Click(TComponent& sender);
    void Timer1Timer(TComponent& sender);
    void Image1Click(TComponent& sender);
    void Label1Click(TComponent& sender);
    // Saves the working settings and closes the dialog (OptDlgSave.cpp).
    void Button1Click(TComponent& sender);
    // The password controls (OptDlgPassword.cpp).
    void ckpasClick(TComponent& sender);
    void ckpasMouseUp(TComponent& sender, TMouseButton button, TShiftState shift, int x, int y);
    void epasClick(TComponent& sender);

  private:
    // The scene radio handlers: the group's sub-selection, then its options.
    void SceneChosen(int group, int sub);
    // The option labels and combo items of a scene (group 1..4, sub 1..2).
    void ShowSceneOptions(int group, int sub);
    // Stores a combo box's choice (which: 1 first box, 2 second box).
    void ComboChanged(int group, int which, TComboBox& combo);
    void TickClicked(std::size_t index, TCheckBox& box);
    std::vector<std::string> RandomHelpLines() const;

    // The controls of the group tabs by group, then first and second.
    std::array<std::array<TRadioButton*, 2>, 4> radios_{};
    std::array<std::array<TLabel*, 2>, 4> labels_{};
    std::array<std::array<TComboBox*, 2>, 4> combos_{};
    // CheckBox1 .. CheckBox8.
    std::array<TCheckBox*, 8> ticks_{};

    // The password check box and change button; made before FormCreate,
    // which shows the stored switch through it.
    std::unique_ptr<PassSetFlow> passwordFlow_;
    // Where the company label is in its colour cycle.
    int labelColorStep_ = -1;
    bool passwordWarned_ = false;
};

}  // namespace qlx
