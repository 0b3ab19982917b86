#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/PassSet.h"
#include "dialogs/PassSetFlow.h"
#include "dialogs/PasswordDialog.h"
#include "platform/headless/HeadlessBackend.h"
#include "settings/Password.h"
#include "settings/Settings.h"

// The options dialog's password check box and change button, on the
// headless backend, with the setting form behind a stand-in.
namespace qlx {
namespace {

// The two password controls on a form of their own, wired as the options
// dialog wires them.
class SwitchForm : public TForm {
  public:
    explicit SwitchForm(TComponent* owner) : TForm(owner, "OptDialog") {
        SetClientSize(300, 100);
        ckpas = PlaceControl<TCheckBox>(*this, "ckpas", 8, 8, 100, 17);
        ckpas->SetCaption("パスワード");
        ckpas->SetTabOrder(0);
        epas = PlaceControl<TButton>(*this, "epas", 120, 8, 120, 25);
        epas->SetCaption("パスワード変更");
        epas->SetTabOrder(1);
        flow = std::make_unique<PassSetFlow>(*ckpas, *epas, Settings);
        ckpas->OnClick = [this](TComponent&) { flow->BoxClicked(); };
        epas->OnClick = [this](TComponent&) { flow->ChangeClicked(); };
        DoCreate();
    }

    SaverSettings Settings;
    TCheckBox* ckpas = nullptr;
    TButton* epas = nullptr;
    std::unique_ptr<PassSetFlow> flow;
};

// Answers each request for a new password from a script, counting them.
class ScriptedSource : public NewPasswordSource {
  public:
    std::optional<std::string> AskNewPassword() override {
        ++asked;
        boxTickedWhileAsked = form && form->ckpas->Checked();
        return answer;
    }
    SwitchForm* form = nullptr;
    std::optional<std::string> answer;
    int asked = 0;
    bool boxTickedWhileAsked = false;
};

constexpr const char* OldHash = "$argon2id$old";
constexpr const char* NewHash = "$argon2id$new";

class PassSetFlowTest : public ::testing::Test {
  protected:
    // A dialog opened on settings with the password on or off.
    SwitchForm& Open(bool passwordOn) {
        f = Application().CreateForm<SwitchForm>();
        source.form = f;
        f->Settings.PasswordOn = passwordOn;
        f->Settings.PasswordHash = OldHash;
        f->flow->SetSource(&source);
        f->flow->ShowState();
        f->Show();
        return *f;
    }

    HeadlessBackend hb;
    SwitchForm* f = nullptr;
    ScriptedSource source;
};

TEST_F(PassSetFlowTest, UserTogglesAndChangesAsATable) {
    enum class Act { ClickBox, SpaceOnBox, RightClickBox, ClickChange, SpaceOnChange };
    struct Row {
        const char* what;
        bool startOn;
        Act act;
        std::optional<std::string> answer;  // the setting form: a hash, or cancelled
        int asked;
        bool on;  // afterwards: the switch, the box and the button agree
        const char* hash;
    };
    const std::nullopt_t cancel = std::nullopt;
    const std::vector<Row> rows = {
        {"tick, set", false, Act::ClickBox, NewHash, 1, true, NewHash},
        {"tick, cancel", false, Act::ClickBox, cancel, 1, false, OldHash},
        {"tick by space, set", false, Act::SpaceOnBox, NewHash, 1, true, NewHash},
        {"tick by space, cancel", false, Act::SpaceOnBox, cancel, 1, false, OldHash},
        {"untick keeps the stored hash", true, Act::ClickBox, NewHash, 0, false, OldHash},
        {"untick by space", true, Act::SpaceOnBox, NewHash, 0, false, OldHash},
        {"change, set", true, Act::ClickChange, NewHash, 1, true, NewHash},
        {"change by space, set", true, Act::SpaceOnChange, NewHash, 1, true, NewHash},
        {"change, cancel", true, Act::ClickChange, cancel, 1, true, OldHash},
        {"right click on an unticked box", false, Act::RightClickBox, NewHash, 0, false, OldHash},
        {"right click on a ticked box", true, Act::RightClickBox, NewHash, 0, true, OldHash},
        {"change while off is disabled", false, Act::ClickChange, NewHash, 0, false, OldHash},
        {"a hash that is empty counts as cancel", false, Act::ClickBox, "", 1, false, OldHash},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        source = ScriptedSource{};
        Open(r.startOn);
        source.answer = r.answer;
        switch (r.act) {
            case Act::ClickBox:
                hb.MouseClick(*f->ckpas);
                break;
            case Act::SpaceOnBox:
                hb.PressKey(*f->ckpas, VK_SPACE);
                break;
            case Act::RightClickBox:
                hb.MouseClick(*f->ckpas, TMouseButton::mbRight);
                break;
            case Act::ClickChange:
                hb.MouseClick(*f->epas);
                break;
            case Act::SpaceOnChange:
                hb.PressKey(*f->epas, VK_SPACE);
                break;
        }
        EXPECT_EQ(source.asked, r.asked);
        // While the form is up the box shows the tick being asked about.
        if (r.asked && r.act != Act::ClickChange && r.act != Act::SpaceOnChange) {
            EXPECT_TRUE(source.boxTickedWhileAsked);
        }
        EXPECT_EQ(f->Settings.PasswordOn, r.on);
        EXPECT_EQ(f->ckpas->Checked(), r.on);
        EXPECT_EQ(f->epas->Enabled(), r.on);
        EXPECT_EQ(f->Settings.PasswordHash, r.hash);
    }
}

TEST_F(PassSetFlowTest, TheDialogsOwnChangesRunNothing) {
    struct Row {
        const char* what;
        bool startOn;
        std::function<void()> change;
        bool on;
    };
    const std::vector<Row> rows = {
        // At opening the box takes the switch from the settings.
        {"opening with the password on", true, [] {}, true},
        {"opening with the password off", false, [] {}, false},
        {"settings shown again after being read as on", false,
         [&] {
             f->Settings.PasswordOn = true;
             f->flow->ShowState();
         },
         true},
        {"settings shown again after being read as off", true,
         [&] {
             f->Settings.PasswordOn = false;
             f->flow->ShowState();
         },
         false},
        // A box set to agree with the switch, past the flow.
        {"box ticked to match", false,
         [&] {
             f->Settings.PasswordOn = true;
             f->ckpas->SetChecked(true);
             f->epas->SetEnabled(true);
         },
         true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        source = ScriptedSource{};
        source.answer = NewHash;
        Open(r.startOn);
        r.change();
        EXPECT_EQ(source.asked, 0);
        EXPECT_EQ(f->Settings.PasswordOn, r.on);
        EXPECT_EQ(f->ckpas->Checked(), r.on);
        EXPECT_EQ(f->epas->Enabled(), r.on);
        EXPECT_EQ(f->Settings.PasswordHash, OldHash);
    }

    // The untick after a cancel is the dialog's own: one request, no more,
    // and a second toggle asks again.
    source = ScriptedSource{};
    Open(false);
    hb.MouseClick(*f->ckpas);
    EXPECT_EQ(source.asked, 1);
    EXPECT_FALSE(f->ckpas->Checked());
    source.answer = NewHash;
    hb.MouseClick(*f->ckpas);
    EXPECT_EQ(source.asked, 2);
    EXPECT_TRUE(f->ckpas->Checked());
}

// The flow with the real setting form behind it: tick, type twice, two
// Enters; the hash that lands in the settings is the typed password's.
TEST_F(PassSetFlowTest, TickingWithTheRealFormStoresTheNewPasswordsHash) {
    SwitchForm& d = Open(false);
    TPassSetForm* setForm = Application().CreateForm<TPassSetForm>();
    ModalNewPassword real(*setForm);
    d.flow->SetSource(&real);

    int showings = 0;
    hb.OnShowModal = [&](TForm& shown) {
        if (&shown != setForm) return mrNone;
        ++showings;
        if (showings == 1) {
            hb.Type("kero8");
            hb.PressKey(VK_RETURN);
            hb.Type("kero8");
            hb.PressKey(VK_RETURN);
            hb.PressKey(VK_RETURN);
        } else {
            // The change button, then Cancel: the old password stays.
            hb.Type("other");
            hb.MouseClick(*setForm->Button2);
        }
        return mrNone;
    };
    hb.MouseClick(*d.ckpas);
    EXPECT_TRUE(d.Settings.PasswordOn);
    EXPECT_TRUE(d.ckpas->Checked());
    EXPECT_TRUE(d.epas->Enabled());
    EXPECT_TRUE(CheckPassword("kero8", d.Settings.PasswordHash));
    const std::string set = d.Settings.PasswordHash;

    hb.MouseClick(*d.epas);
    EXPECT_EQ(showings, 2);
    EXPECT_EQ(d.Settings.PasswordHash, set);
    EXPECT_TRUE(d.Settings.PasswordOn);
    EXPECT_TRUE(hb.Messages.empty());
}

}  // namespace
}  // namespace qlx
