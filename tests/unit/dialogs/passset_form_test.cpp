#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dialogs/PassSet.h"
#include "platform/headless/HeadlessBackend.h"
#include "settings/Password.h"
#include "tests/unit/dialogs/form_support.h"

namespace qlx {
namespace {

class PassSetFormTest : public test::FormTest<TPassSetForm> {
  protected:
    TPassSetForm& MakeForm() {
        form = Application().CreateForm<TPassSetForm>();
        return *form;
    }
};

TEST_F(PassSetFormTest, ControlsHaveTheirPlacesCaptionsMasksAndTabOrder) {
    hb.Screen = {1280, 1024};
    TPassSetForm& f = MakeForm();
    EXPECT_EQ(f.Caption(), "PassSetForm");
    EXPECT_EQ(f.BorderStyle, TBorderStyle::bsDialog);
    EXPECT_EQ(f.ClientWidth(), 336);
    EXPECT_EQ(f.ClientHeight(), 168);
    EXPECT_EQ(f.Color(), TColor(0x00FFFF00));
    EXPECT_EQ(f.Font().Name, "ＭＳ Ｐゴシック");
    EXPECT_EQ(f.Font().Height, -12);

    const std::vector<test::ControlPlace> places = {
        {f.Label1, 40, 24, 54, 12, "パスワード"},
        {f.Label2, 40, 72, 48, 12, "確認入力"},
        {f.ps1, 128, 24, 121, 20, ""},
        {f.ps2, 128, 72, 121, 20, ""},
        {f.Button1, 32, 120, 113, 33, "設定"},
        {f.Button2, 184, 120, 113, 33, "キャンセル"},
    };
    test::ExpectPlaces(f, places);
    EXPECT_EQ(f.ps1->PasswordChar(), '#');
    EXPECT_EQ(f.ps2->PasswordChar(), '*');
    EXPECT_EQ(f.ps1->MaxLength(), 8);
    EXPECT_EQ(f.ps2->MaxLength(), 8);
    // Tab runs from the entries to Cancel before Set.
    EXPECT_EQ(f.TabList(), (std::vector<TWinControl*>{f.ps1, f.ps2, f.Button2, f.Button1}));
    for (TButton* b : {f.Button1, f.Button2}) {
        EXPECT_FALSE(b->Default) << b->Name();
        EXPECT_FALSE(b->Cancel) << b->Name();
        EXPECT_EQ(b->ModalResult, mrNone) << b->Name();
    }
    // Placed like the other dialogs: with no frame drawn, by its client size,
    // 20 pixels above the centre.
    EXPECT_EQ(f.Left(), (1280 - 336) / 2);
    EXPECT_EQ(f.Top(), (1024 - 168 - 40) / 2);
}

TEST_F(PassSetFormTest, EnterWalksToSetAndASecondEnterSetsTheHashedPassword) {
    MakeForm();
    const int result = RunModal([&] {
        ASSERT_EQ(hb.FocusedControl(), form->ps1);
        hb.Type("Kero8");
        hb.PressKey(VK_RETURN);
        EXPECT_EQ(hb.FocusedControl(), form->ps2);
        hb.Type("Kero8");
        hb.PressKey(VK_RETURN);
        EXPECT_EQ(hb.FocusedControl(), form->Button1);
        // Both Enters were swallowed and pressed nothing.
        EXPECT_EQ(form->ps1->Text(), "Kero8");
        EXPECT_EQ(form->ps2->Text(), "Kero8");
        EXPECT_EQ(form->ModalResult(), mrNone);
        EXPECT_TRUE(hb.Messages.empty());
        hb.PressKey(VK_RETURN);
    });
    EXPECT_EQ(result, mrOk);
    EXPECT_TRUE(hb.Messages.empty());
    // Only the hash leaves the form, and it is the one the saver checks.
    EXPECT_TRUE(form->NewHash.starts_with("$argon2id$"));
    EXPECT_TRUE(CheckPassword("Kero8", form->NewHash));
    EXPECT_FALSE(CheckPassword("kero8", form->NewHash));
    EXPECT_EQ(form->ps1->Text(), "");
    EXPECT_EQ(form->ps2->Text(), "");
    EXPECT_FALSE(form->Visible());
    // The hashing let the message loop run.
    EXPECT_GT(hb.ProcessMessagesCalls, 0);

    // Only Enter is taken by either entry; every other key reaches it.
    for (TEdit* e : {form->ps1, form->ps2}) {
        for (char key : {'\r', 'a', '#', '*', '\b', '\x1b'}) {
            char k = key;
            e->KeyPress(k);
            EXPECT_EQ(k, key == '\r' ? '\0' : key) << e->Name() << " " << int(key);
        }
    }
}

TEST_F(PassSetFormTest, RefusedEntriesAnswerWithTheirBoxAndKeepTheFormOpen) {
    MakeForm();
    struct Case {
        const char* first;
        const char* second;
        const char* text;
        TEdit* TPassSetForm::*focus;
    };
    // The mismatch is checked first, so the empty-password box comes only
    // when both entries are empty.
    const std::vector<Case> cases = {
        {"kero8", "kero9", PasswordMismatchText, &TPassSetForm::ps2},
        {"kero8", "Kero8", PasswordMismatchText, &TPassSetForm::ps2},
        {"", "kero8", PasswordMismatchText, &TPassSetForm::ps2},
        {"kero8", "", PasswordMismatchText, &TPassSetForm::ps2},
        {"", "", PasswordMissingText, &TPassSetForm::ps1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.first << "' '" << c.second << "'");
        hb.Messages.clear();
        const int result = RunModal([&] {
            hb.Type(*form->ps1, c.first);
            hb.Type(*form->ps2, c.second);
            hb.MouseClick(*form->Button1);
            ASSERT_EQ(hb.Messages.size(), 1u);
            EXPECT_EQ(hb.Messages[0].text, c.text);
            EXPECT_EQ(hb.Messages[0].type, TMsgDlgType::mtConfirmation);
            EXPECT_EQ(hb.Messages[0].button, TMsgDlgBtn::mbYes);
            EXPECT_EQ(hb.Messages[0].helpContext, 0);
            EXPECT_EQ(form->ModalResult(), mrNone);
            EXPECT_TRUE(form->Visible());
            EXPECT_EQ(hb.FocusedControl(), form->*c.focus);
            // The first entry keeps its text; the confirmation starts over.
            EXPECT_EQ(form->ps1->Text(), c.first);
            EXPECT_EQ(form->ps2->Text(), "");
            hb.MouseClick(*form->Button2);
        });
        EXPECT_EQ(result, mrCancel);
        EXPECT_EQ(form->NewHash, "");
    }

    // After a mismatch the user retypes only the confirmation.
    hb.Messages.clear();
    const int result = RunModal([&] {
        hb.Type(*form->ps1, "kero8");
        hb.Type(*form->ps2, "kero");
        hb.MouseClick(*form->Button1);
        hb.Type("kero8");
        hb.PressKey(VK_RETURN);
        hb.PressKey(VK_RETURN);
    });
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(hb.Messages.size(), 1u);
    EXPECT_TRUE(CheckPassword("kero8", form->NewHash));
}

TEST_F(PassSetFormTest, EveryWayOutButSetIsCancelWithTheEntriesEmptied) {
    MakeForm();
    // A successful showing first: its hash must not survive a cancelled one.
    RunModal([&] {
        hb.Type(*form->ps1, "kero8");
        hb.Type(*form->ps2, "kero8");
        hb.MouseClick(*form->Button1);
    });
    ASSERT_FALSE(form->NewHash.empty());

    struct Way {
        const char* what;
        std::function<void()> act;
    };
    const std::vector<Way> ways = {
        {"Cancel button", [&] { hb.MouseClick(*form->Button2); }},
        {"Cancel by Tab and Space",
         [&] {
             hb.PressKey(*form->ps1, VK_TAB);
             hb.PressKey(VK_TAB);
             ASSERT_EQ(hb.FocusedControl(), form->Button2);
             hb.PressKey(VK_SPACE);
         }},
        {"close box", [&] { form->Close(); }},
        {"window gone without an answer", [&] { form->Hide(); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        const int result = RunModal([&] {
            // Each showing starts empty, in the first entry.
            EXPECT_EQ(form->ps1->Text(), "");
            EXPECT_EQ(form->ps2->Text(), "");
            EXPECT_EQ(hb.FocusedControl(), form->ps1);
            // Even a complete, matching pair counts for nothing until Set.
            hb.Type(*form->ps1, "kero8");
            hb.Type(*form->ps2, "kero8");
            way.act();
        });
        EXPECT_EQ(result, mrCancel);
        EXPECT_EQ(form->NewHash, "");
        EXPECT_EQ(form->ps1->Text(), "");
        EXPECT_EQ(form->ps2->Text(), "");
        EXPECT_FALSE(form->Visible());
        EXPECT_TRUE(hb.Messages.empty());
    }
}

}  // namespace
}  // namespace qlx
