#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "dialogs/OptDlg.h"
#include "dialogs/PassSet.h"
#include "dialogs/PassSetFlow.h"
#include "settings/Password.h"
#include "tests/unit/dialogs/optdlg_support.h"
#include "tests/unit/dialogs/passout_support.h"

// The options dialog's password controls as wired into the dialog: what the
// user does to them, and what OK then leaves in the file.
namespace qlx {
namespace {

using test::OptDialogTest;
using test::ReadBytes;

// Answers each request for a new password from a script, counting them.
class ScriptedSource : public NewPasswordSource {
  public:
    std::optional<std::string> AskNewPassword() override {
        ++asked;
        return answer;
    }
    std::optional<std::string> answer;
    int asked = 0;
};

// The text of a key in a saved file, or "(none)" when the file lacks it.
std::string KeyText(const std::string& file, const std::string& key) {
    const std::string head = "\n" + key + "=";
    const std::size_t at = ("\n" + file).find(head);
    if (at == std::string::npos) return "(none)";
    const std::size_t from = at + head.size() - 1;
    return file.substr(from, file.find('\n', from) - from);
}

constexpr const char* NewHash = "$argon2id$v=19$m=8,t=1,p=1$bmV3c2FsdA$bmV3aGFzaA";

enum class Act { None, ClickBox, SpaceOnBox, RightClickBox, ClickChange };

struct Row {
    const char* what;
    bool startOn;
    Act act;
    std::optional<std::string> answer;  // the setting form: a hash, or cancelled
    int asked;
    bool on;          // afterwards: the switch, the box and the button agree
    const char* psw;  // written by OK; nullptr: the earlier password, kept
};

// Failures name the row, not its bytes.
void PrintTo(const Row& r, std::ostream* os) {
    *os << r.what;
}

const std::nullopt_t cancel = std::nullopt;
const Row Rows[] = {
    {"opening with the password off", false, Act::None, NewHash, 0, false, nullptr},
    {"opening with the password on", true, Act::None, NewHash, 0, true, nullptr},
    {"tick, set", false, Act::ClickBox, NewHash, 1, true, NewHash},
    {"tick by space, set", false, Act::SpaceOnBox, NewHash, 1, true, NewHash},
    {"tick, cancel", false, Act::ClickBox, cancel, 1, false, nullptr},
    {"untick keeps the earlier password in the file", true, Act::ClickBox, NewHash, 0, false,
     nullptr},
    {"right click runs nothing", false, Act::RightClickBox, NewHash, 0, false, nullptr},
    {"change, set", true, Act::ClickChange, NewHash, 1, true, NewHash},
    {"change, cancel", true, Act::ClickChange, cancel, 1, true, nullptr},
    {"change while off is disabled", false, Act::ClickChange, NewHash, 0, false, nullptr},
};

class OptDialogPasswordTest : public OptDialogTest {
  protected:
    // Opens the dialog on a file with an earlier password, switched on or
    // off, and lets the scripted source answer its password controls.
    TOptDialog& OpenWith(bool passwordOn) {
        WriteIni(std::string("[PASS]\nPS=") + (passwordOn ? "YES" : "NO") +
                 "\n[PASSW]\nPSW=" + test::StoredRightHash() + "\n");
        TOptDialog& d = Open();
        d.SetNewPasswordSource(&source);
        d.Show();
        return d;
    }

    ScriptedSource source;
};

class OptDialogPasswordTable : public OptDialogPasswordTest,
                               public ::testing::WithParamInterface<Row> {};

TEST_P(OptDialogPasswordTable, WhatTheUserDoesAndWhatOkWrites) {
    const Row& r = GetParam();
    TOptDialog& d = OpenWith(r.startOn);
    source.answer = r.answer;
    switch (r.act) {
        case Act::None:
            break;
        case Act::ClickBox:
            hb.MouseClick(*d.ckpas);
            break;
        case Act::SpaceOnBox:
            hb.PressKey(*d.ckpas, VK_SPACE);
            break;
        case Act::RightClickBox:
            hb.MouseClick(*d.ckpas, TMouseButton::mbRight);
            break;
        case Act::ClickChange:
            hb.MouseClick(*d.epas);
            break;
    }
    EXPECT_EQ(source.asked, r.asked);
    EXPECT_EQ(d.WorkingSettings.PasswordOn, r.on);
    EXPECT_EQ(d.ckpas->Checked(), r.on);
    EXPECT_EQ(d.epas->Enabled(), r.on);

    hb.MouseClick(*d.Button1);
    const std::string file = ReadBytes(IniPath()).value_or("(no file)");
    EXPECT_EQ(KeyText(file, "PS"), r.on ? "YES" : "NO");
    EXPECT_EQ(KeyText(file, "PSW"), r.psw ? r.psw : test::StoredRightHash());
    EXPECT_TRUE(hb.Messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, OptDialogPasswordTable, ::testing::ValuesIn(Rows),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             std::string name;
                             for (const char* c = info.param.what; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// The whole path through the real setting form: tick, type twice, two
// Enters, OK; the file holds the typed password's hash and never the text.
TEST_F(OptDialogPasswordTest, APasswordTypedIntoTheSettingFormReachesTheFile) {
    TOptDialog& d = Open();
    TPassSetForm* setForm = Application().CreateForm<TPassSetForm>();
    ModalNewPassword real(*setForm);
    d.SetNewPasswordSource(&real);
    d.Show();
    EXPECT_FALSE(d.ckpas->Checked());

    int showings = 0;
    hb.OnShowModal = [&](TForm& shown) {
        if (&shown != setForm) return mrNone;
        ++showings;
        hb.Type("frog2u");
        hb.PressKey(VK_RETURN);
        hb.Type("frog2u");
        hb.PressKey(VK_RETURN);
        hb.PressKey(VK_RETURN);
        return mrNone;
    };
    hb.MouseClick(*d.ckpas);
    EXPECT_EQ(showings, 1);
    EXPECT_TRUE(d.ckpas->Checked());
    EXPECT_TRUE(d.epas->Enabled());
    hb.MouseClick(*d.Button1);

    const std::string file = ReadBytes(IniPath()).value_or("(no file)");
    EXPECT_EQ(KeyText(file, "PS"), "YES");
    EXPECT_TRUE(CheckPassword("frog2u", KeyText(file, "PSW")));
    EXPECT_EQ(file.find("frog2u"), std::string::npos);
    EXPECT_TRUE(hb.Messages.empty());
}

}  // namespace
}  // namespace qlx
