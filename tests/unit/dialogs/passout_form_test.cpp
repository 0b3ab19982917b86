/*
 * Tests the password prompt form on the headless backend. It covers its layout and tab order,
 * where CentredDialogOrigin places it, and its keys: Enter moves from the entry to OK and then
 * accepts, while Esc does nothing. It also covers the message box for a wrong or empty entry, the
 * cancel result of every other way out, and loading the icon from an asset folder. MakeForm builds
 * a fresh form that checks against the shared hash of RightPassword. RunModal shows the form, runs
 * the given steps while it is up and returns the modal result.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/PassOut.h"
#include "platform/headless/HeadlessBackend.h"
#include "png/PNGImage.h"
#include "settings/Password.h"
#include "tests/unit/dialogs/form_support.h"
#include "tests/unit/dialogs/passout_support.h"

namespace qlx {
namespace {

using test::RightPassword;
using test::StoredRightHash;

class PassOutFormTest : public test::FormTest<TPassOutForm> {
  protected:
    // Each call creates a new form and repoints form at it, so every form checks input against
    // RightPassword.
    TPassOutForm& MakeForm() {
        form = Application().CreateForm<TPassOutForm>();
        form->StoredHash = StoredRightHash();
        return *form;
    }
};

TEST_F(PassOutFormTest, ControlsHaveTheirPlacesCaptionsAndTabOrder) {
    TPassOutForm& f = MakeForm();
    EXPECT_EQ(f.Caption(), "PassOutForm");
    EXPECT_EQ(f.BorderStyle, TBorderStyle::bsDialog);
    EXPECT_EQ(f.ClientWidth(), 390);
    EXPECT_EQ(f.ClientHeight(), 103);
    EXPECT_EQ(f.Font().Name, "ＭＳ Ｐゴシック");
    EXPECT_EQ(f.Font().Height, -12);

    // Each row gives a control, its expected bounds and its caption.
    const std::vector<test::ControlPlace> places = {
        {f.Label1, 56, 16, 146, 12, "パスワードを入力してください"},
        {f.Image1, 16, 16, 33, 33, ""},
        {f.ps3, 240, 16, 121, 20, ""},
        {f.Button1, 56, 56, 161, 33, "OK"},
        {f.Button2, 240, 56, 113, 33, "キャンセル"},
    };
    test::ExpectPlaces(f, places);

    // The entry takes at most 8 characters and shows '?' for each one typed.
    EXPECT_EQ(f.ps3->MaxLength(), 8);
    EXPECT_EQ(f.ps3->PasswordChar(), '?');
    // Tab visits the entry, OK and Cancel in that order.
    EXPECT_EQ(f.TabList(), (std::vector<TWinControl*>{f.ps3, f.Button1, f.Button2}));
    // Enter and Esc must not reach a dialog-wide button.
    for (TButton* b : {f.Button1, f.Button2}) {
        EXPECT_FALSE(b->Default) << b->Name();
        EXPECT_FALSE(b->Cancel) << b->Name();
        // With no ModalResult on either button, each closing goes through the form's own click
        // handling and not a built-in result.
        EXPECT_EQ(b->ModalResult, mrNone) << b->Name();
    }
}

// Worked example: for a 1024x768 screen and a 396x128 outer size, x is (1024-396)/2 = 314 and y is
// (768-128-40)/2 = 300. On a 300x100 screen, -69/2 gives -34, not -35, because division truncates
// toward zero.
TEST_F(PassOutFormTest, OriginIsCentredAcrossAndFortyPixelsShortOfCentreDown) {
    struct Case {
        TSize screen, outer;
        TPoint expected;
    };
    const std::vector<Case> cases = {
        {{1024, 768}, {396, 128}, {314, 300}},
        {{1025, 769}, {396, 128}, {314, 300}},  // halves drop their fraction
        {{1920, 1080}, {397, 129}, {761, 455}},
        {{300, 100}, {396, 128}, {-48, -34}},  // toward zero, not downward
        {{300, 100}, {397, 129}, {-48, -34}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen.cx << "x" << c.screen.cy);
        EXPECT_EQ(CentredDialogOrigin(c.screen, c.outer), c.expected);
    }

    // Over the saver no frame is drawn: the outer size is the client size.
    hb.Screen = {1024, 768};
    TPassOutForm& f = MakeForm();
    EXPECT_EQ(f.Left(), 317);
    EXPECT_EQ(f.Top(), 312);
    // Where a window manager frames it, it moves by the frame once shown.
    hb.Frame = {8, 30};
    RunModal([&] {
        EXPECT_EQ(f.Left(), (1024 - 398) / 2);
        EXPECT_EQ(f.Top(), (768 - 133 - 40) / 2);
        // Clicking Cancel ends RunModal so the test can finish.
        f.Button2->Click();
    });
}

// The first Enter only moves the focus to OK, and only the second Enter, on OK, accepts.
TEST_F(PassOutFormTest, EnterMovesToOkAndASecondEnterAccepts) {
    MakeForm();
    const int result = RunModal([&] {
        // The prompt opens with the focus in the entry.
        ASSERT_EQ(hb.FocusedControl(), form->ps3);
        hb.Type(RightPassword);
        hb.PressKey(VK_RETURN);
        EXPECT_EQ(hb.FocusedControl(), form->Button1);
        EXPECT_EQ(form->ps3->Text(), RightPassword);  // the Enter was swallowed
        EXPECT_EQ(form->ModalResult(), mrNone);       // and pressed nothing
        // Esc has no meaning for the dialog either.
        hb.PressKey(VK_ESCAPE);
        EXPECT_EQ(form->ModalResult(), mrNone);
        hb.PressKey(VK_RETURN);
    });
    EXPECT_EQ(result, mrOk);
    EXPECT_TRUE(hb.Messages.empty());
    // An accepted entry is emptied, so the next showing starts blank.
    EXPECT_EQ(form->ps3->Text(), "");
    EXPECT_FALSE(form->Showing());

    // Only Enter is taken; every other key reaches the entry unchanged.
    for (char key : {'\r', 'a', '?', '\b', '\x1b'}) {
        char k = key;
        // KeyPress takes the character by reference. Only '\r' is cleared to '\0', and every other
        // key comes back unchanged.
        form->ps3->KeyPress(k);
        EXPECT_EQ(k, key == '\r' ? '\0' : key) << int(key);
    }
}

TEST_F(PassOutFormTest, WrongPasswordAnswersWithTheBoxAndKeepsTheTextSelected) {
    MakeForm();
    // Where the focus and the text are while the box is up.
    bool entryEnabledDuringBox = false;
    // Records whether the entry and OK are still enabled while the box is up, since the check
    // cannot be seen from after it.
    hb.OnMessageDlg = [&](const RecordedMessageDlg&) {
        entryEnabledDuringBox = form->ps3->Enabled() && form->Button1->Enabled();
    };
    const int result = RunModal([&] {
        hb.Type("kero9");
        hb.MouseClick(*form->Button1);
        ASSERT_EQ(hb.Messages.size(), 1u);
        EXPECT_EQ(hb.Messages[0].text, "正しいパスワードを入力してください。");
        EXPECT_EQ(hb.Messages[0].type, TMsgDlgType::mtConfirmation);
        EXPECT_EQ(hb.Messages[0].button, TMsgDlgBtn::mbYes);
        EXPECT_EQ(hb.Messages[0].helpContext, 0);
        EXPECT_EQ(form->ModalResult(), mrNone);
        EXPECT_TRUE(form->Showing());
        EXPECT_EQ(hb.FocusedControl(), form->ps3);
        EXPECT_EQ(form->ps3->Text(), "kero9");
        // The wrong text is marked whole: the next attempt replaces it.
        hb.Type(RightPassword);
        EXPECT_EQ(form->ps3->Text(), RightPassword);
        hb.MouseClick(*form->Button1);
    });
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(hb.Messages.size(), 1u);
    EXPECT_TRUE(entryEnabledDuringBox);
    EXPECT_EQ(form->ps3->Text(), "");
    // The check ran while the message loop was still being served.
    EXPECT_GT(hb.ProcessMessagesCalls, 0);
}

// The loop runs twice, once with a stored hash of the empty text and once with no stored value, so
// an empty entry is never accepted. Clicking OK gives one box, Enter in the entry only moves the
// focus, and Enter on OK gives the second box, which is why two messages are expected.
TEST_F(PassOutFormTest, EmptyEntryIsNeverAccepted) {
    MakeForm();
    // Even a stored hash of the empty text, or no stored value at all.
    for (const std::string& stored : {HashPassword(""), std::string()}) {
        form->StoredHash = stored;
        hb.Messages.clear();
        const int result = RunModal([&] {
            hb.MouseClick(*form->Button1);
            hb.PressKey(*form->ps3, VK_RETURN);
            hb.PressKey(VK_RETURN);
            EXPECT_EQ(form->ModalResult(), mrNone);
            hb.MouseClick(*form->Button2);
        });
        EXPECT_EQ(result, mrCancel);
        ASSERT_EQ(hb.Messages.size(), 2u);
        EXPECT_EQ(hb.Messages[1].text, WrongPasswordText);
    }
}

// One form is shown again for each way out, which is how the check that each showing starts empty
// has meaning.
TEST_F(PassOutFormTest, EveryOtherWayOutIsCancelWithTheEntryEmptied) {
    MakeForm();
    struct Way {
        const char* what;
        std::function<void()> act;
    };
    const std::vector<Way> ways = {
        {"Cancel button", [&] { hb.MouseClick(*form->Button2); }},
        {"Cancel by Tab and Space",
         [&] {
             // By the tab order, two Tabs go from the entry through OK to Cancel, and Space
             // presses Cancel.
             hb.PressKey(VK_TAB);
             hb.PressKey(VK_TAB);
             hb.PressKey(VK_SPACE);
         }},
        {"close box", [&] { form->Close(); }},
        {"window gone without an answer", [&] { form->Hide(); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        hb.Messages.clear();
        const int result = RunModal([&] {
            EXPECT_EQ(form->ps3->Text(), "");  // each showing starts empty
            // Even the right password does not count until OK is pressed.
            hb.Type(RightPassword);
            way.act();
        });
        EXPECT_EQ(result, mrCancel);
        EXPECT_EQ(form->ps3->Text(), "");
        EXPECT_TRUE(hb.Messages.empty());
        EXPECT_FALSE(form->Showing());
    }
}

// Neither a wrong attempt nor Cancel may change the hash the caller gave the form.
TEST_F(PassOutFormTest, StoredHashIsLeftAsTheCallerSetIt) {
    MakeForm();
    RunModal([&] {
        hb.Type("wrong");
        hb.MouseClick(*form->Button1);
        hb.MouseClick(*form->Button2);
    });
    EXPECT_EQ(form->StoredHash, StoredRightHash());
}

class TempFolder {
  public:
    // mkdtemp fills in the XXXXXX in place, which is why it gets the string's writable buffer.
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qlx-passout-XXXXXX");
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempFolder() {
        // The error_code overload of remove_all does not throw, so a failed cleanup cannot escape
        // the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string Path() const { return path_.string(); }
    std::string File(const char* name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

// The good folder gets a real 32x32 PNG made from a bitmap. The damaged folder gets a few bytes
// that are not a whole image, and the empty folder gets nothing.
TEST_F(PassOutFormTest, IconComesFromTheAssetFolderAndIsNeverFatal) {
    TempFolder good, damaged, empty;
    {
        TBitmap face(32, 32, pf24bit);
        TPNGImage png;
        png.Assign(&face);
        png.SaveToFile(good.File("QLX_ICON.png"));
        std::ofstream(damaged.File("QLX_ICON.png"), std::ios::binary) << "\x89PNG\r\n\x1a\nnot";
    }
    struct Case {
        std::string folder;
        bool shown;
    };
    // A trailing slash must still find the icon, and "+" names a folder with no icon. Every case
    // without a picture must also raise no message.
    const std::vector<Case> cases = {
        {good.Path(), true},
        {good.Path() + "/", true},
        {damaged.Path(), false},
        {empty.Path(), false},
        {"+", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        TPassOutForm& f = MakeForm();
        f.LoadIcon(c.folder);
        EXPECT_EQ(f.Image1->HasPicture(), c.shown);
        if (c.shown) {
            EXPECT_EQ(f.Image1->Picture().Width(), 32);
            EXPECT_EQ(f.Image1->Picture().Height(), 32);
        }
    }
    EXPECT_TRUE(hb.Messages.empty());
}

}  // namespace
}  // namespace qlx
