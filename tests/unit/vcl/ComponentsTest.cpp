/*
 * Exercises the form and control layer against a headless backend that replays the user's part.
 * Each test gets a fresh HeadlessBackend; for as long as it lives, it is the dialog service and
 * the application's backend. Tests script the user through OnShowModal, Type, PressKey and
 * AdvanceTime, then check what the backend recorded: message boxes, exceptions, show counts and
 * termination. When the backend is destroyed it restores the earlier services and empties the
 * application, so forms made with CreateForm in one test are gone before the next test starts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/headless/HeadlessBackend.h"
#include "platform/raster/Canvas.h"
#include "platform/vcl/Components.h"

namespace qlx {
namespace {

// A small prompt shaped like the program's password dialogs: an entry, an
// OK button that accepts only "right", a Cancel button with a modal result.
class TPromptForm : public TForm {
public:
    // The tab order puts Edit1 first, so a shown prompt starts with the focus in the entry. A
    // MaxLength of 8 is the limit the typing test runs into. Button2's mrCancel ends a modal run
    // with Cancel without needing a handler.
    explicit TPromptForm(TComponent* owner) : TForm(owner, "PromptForm") {
        Edit1 = Make<TEdit>("Edit1");
        Edit1->SetParent(this);
        Edit1->SetMaxLength(8);
        Edit1->SetTabOrder(0);
        Button1 = Make<TButton>("Button1");
        Button1->SetParent(this);
        Button1->SetTabOrder(1);
        Button2 = Make<TButton>("Button2");
        Button2->SetParent(this);
        Button2->SetTabOrder(2);
        Button2->ModalResult = mrCancel;
        // Setting key to 0 swallows the Enter, so no carriage return ever reaches the entry's
        // text. Moving the focus to OK means a second Enter presses it.
        Edit1->OnKeyPress = [this](TComponent&, char& key) {
            if (key == '\r') {
                key = 0;
                Button1->SetFocus();
            }
        };
        // A wrong entry sets no modal result, so the prompt stays open and only the message box is
        // recorded.
        Button1->OnClick = [this](TComponent&) {
            if (Edit1->Text() == "right")
                SetModalResult(mrOk);
            else
                MessageDlg("wrong", TMsgDlgType::mtConfirmation, TMsgDlgBtn::mbYes, 0);
        };
        DoCreate();
    }
    TEdit* Edit1;
    TButton* Button1;
    TButton* Button2;
};

// The backend is a member, so it is built before each test body runs and torn down after it, which
// resets the application between tests.
class ComponentsTest : public ::testing::Test {
protected:
    HeadlessBackend hb;
};

TEST_F(ComponentsTest, ModalFormEndsWithTheResultOfWhatTheUserDid) {
    struct Case {
        const char* what;
        std::function<int(TPromptForm&)> user;
        int expected;
    };
    // The cases are built before the loop, and the Enter case reaches the fixture's backend
    // through this pointer.
    HeadlessBackend* b = &hb;
    // Each case's function runs inside ShowModal. Judging by the expected results, a nonzero
    // return becomes the result directly (mrRetry in the third case), while a zero return leaves
    // the result to the form's own modal result.
    const std::vector<Case> cases = {
        {"button with a modal result", [](TPromptForm& f) { f.Button2->Click(); return 0; },
         mrCancel},
        {"close box", [](TPromptForm& f) { f.Close(); return 0; }, mrCancel},
        {"handler's answer", [](TPromptForm&) { return mrRetry; }, mrRetry},
        {"Enter moves to OK, second Enter presses it",
         [b](TPromptForm&) {
             b->Type("right");
             b->PressKey(VK_RETURN);
             b->PressKey(VK_RETURN);
             return 0;
         },
         mrOk},
        // The close request gives way to a result already chosen.
        {"close after a result",
         [](TPromptForm& f) {
             f.SetModalResult(mrYes);
             f.Close();
             return 0;
         },
         mrYes},
    };
    // One form serves every case. Its text is cleared at the start of each pass, so "right" is
    // always typed into an empty entry.
    auto* form = Application().CreateForm<TPromptForm>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form->Edit1->SetText("");
        // These are captured inside the handler because once ShowModal returns, the form is
        // neither modal nor visible.
        bool wasModal = false, wasVisible = false;
        hb.OnShowModal = [&](TForm& f) {
            wasModal = f.Modal();
            wasVisible = f.Visible();
            return c.user(static_cast<TPromptForm&>(f));
        };
        EXPECT_EQ(form->ShowModal(), c.expected);
        EXPECT_TRUE(wasModal);
        EXPECT_TRUE(wasVisible);
        EXPECT_FALSE(form->Modal());
        EXPECT_FALSE(form->Visible());
        EXPECT_FALSE(hb.Terminated) << "a modal form is no reason to end the program";
    }
}

// The first Enter only moves the focus, and the second one clicks OK. With "wrong" in the entry,
// the click shows the box and leaves the result at mrNone. The handler then returns 0, so
// ShowModal also yields mrNone.
TEST_F(ComponentsTest, WrongEntryKeepsThePromptOpenAndRecordsTheBox) {
    auto* form = Application().CreateForm<TPromptForm>();
    hb.OnShowModal = [&](TForm&) {
        // The focus starts in the first control of the tab order.
        EXPECT_EQ(hb.FocusedControl(), form->Edit1);
        hb.Type("wrong");
        hb.PressKey(VK_RETURN);
        EXPECT_EQ(hb.FocusedControl(), form->Button1);
        hb.PressKey(VK_RETURN);
        EXPECT_EQ(form->ModalResult(), mrNone);
        return 0;
    };
    EXPECT_EQ(form->ShowModal(), mrNone);
    ASSERT_EQ(hb.Messages.size(), 1u);
    EXPECT_EQ(hb.Messages[0].text, "wrong");
    EXPECT_EQ(hb.Messages[0].type, TMsgDlgType::mtConfirmation);
    EXPECT_EQ(hb.Messages[0].button, TMsgDlgBtn::mbYes);
    EXPECT_EQ(hb.Messages[0].helpContext, 0);
    EXPECT_EQ(form->Edit1->Text(), "wrong");
}

// In the headless backend, a box with a single button answers with that button's result: mbYes
// gives mrYes, mbNo gives mrNo and mbOK gives mrOk.
TEST_F(ComponentsTest, MessageDlgAnswersWithItsOnlyButton) {
    EXPECT_EQ(MessageDlg("a", TMsgDlgType::mtConfirmation, TMsgDlgBtn::mbYes, 0), mrYes);
    EXPECT_EQ(MessageDlg("b", TMsgDlgType::mtConfirmation, TMsgDlgBtn::mbNo, 0), mrNo);
    EXPECT_EQ(MessageDlg("c", TMsgDlgType::mtInformation, TMsgDlgBtn::mbOK, 0), mrOk);
    ASSERT_EQ(hb.Messages.size(), 3u);
    EXPECT_EQ(hb.Messages[1].button, TMsgDlgBtn::mbNo);
    EXPECT_EQ(hb.Messages[2].type, TMsgDlgType::mtInformation);
}

// In the headless backend, ExitProcess throws HeadlessExit carrying the code instead of ending the
// process. FAIL is only reached if the call returns.
TEST_F(ComponentsTest, ExitProcessEndsTheTestWithTheCode) {
    try {
        ExitProcess(1);
        FAIL() << "ExitProcess returned";
    } catch (const HeadlessExit& e) {
        EXPECT_EQ(e.code, 1);
    }
}

// The first form created becomes the main form. The handler is asked three times. First, main is
// refused and stays up. Then other is allowed and hides without ending anything. Finally, main is
// allowed, and closing it terminates both the application and the backend.
TEST_F(ComponentsTest, CloseQueryDecidesWhetherTheFormGoes) {
    auto* main = Application().CreateForm<TPromptForm>();
    auto* other = Application().CreateForm<TPromptForm>();
    EXPECT_EQ(Application().MainForm(), main);
    bool allow = false;
    int asked = 0;
    for (TForm* f : {main, other})
        f->OnCloseQuery = [&](TComponent&, bool& canClose) {
            ++asked;
            EXPECT_TRUE(canClose);
            canClose = allow;
        };
    main->Show();
    other->Show();

    main->Close();
    EXPECT_TRUE(main->Visible());
    EXPECT_FALSE(Application().Terminated());

    allow = true;
    other->Close();
    EXPECT_FALSE(other->Visible());
    EXPECT_FALSE(Application().Terminated()) << "only the main form ends the program";

    main->Close();
    EXPECT_FALSE(main->Visible());
    EXPECT_TRUE(Application().Terminated());
    EXPECT_TRUE(hb.Terminated);
    EXPECT_EQ(asked, 3);
}

// Exclusion is per parent: checking rb01 unchecks rb00 in gb0 but leaves rb12 in gb1 checked.
// Clicking a button that is already checked fires no OnClick, so only three names are logged.
TEST_F(ComponentsTest, RadioButtonsAreExclusivePerParent) {
    TForm form(nullptr, "Form");
    TGroupBox* groups[2];
    TRadioButton* rb[2][3];
    std::vector<std::string> clicks;
    for (int g = 0; g < 2; ++g) {
        groups[g] = form.Make<TGroupBox>("gb" + std::to_string(g));
        groups[g]->SetParent(&form);
        for (int i = 0; i < 3; ++i) {
            rb[g][i] = form.Make<TRadioButton>("rb" + std::to_string(g) + std::to_string(i));
            rb[g][i]->SetParent(groups[g]);
            rb[g][i]->OnClick = [&clicks](TComponent& s) { clicks.push_back(s.Name()); };
        }
    }
    rb[0][0]->Click();
    rb[1][2]->Click();
    rb[0][1]->Click();
    rb[0][1]->Click();  // already checked: nothing changes, no click
    const bool expected[2][3] = {{false, true, false}, {false, false, true}};
    for (int g = 0; g < 2; ++g)
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(rb[g][i]->Checked(), expected[g][i]) << g << i;
    EXPECT_EQ(clicks, (std::vector<std::string>{"rb00", "rb12", "rb01"}));
}

// Click flips the box from unchecked to checked and reports it. SetChecked reports only real
// changes, so the three calls give two clicks.
TEST_F(ComponentsTest, CheckBoxTogglesAndReportsEveryChange) {
    TForm form(nullptr, "Form");
    auto* cb = form.Make<TCheckBox>("ckpas");
    int clicks = 0;
    cb->OnClick = [&](TComponent&) { ++clicks; };
    cb->Click();
    EXPECT_TRUE(cb->Checked());
    cb->SetChecked(true);  // no change, no click
    cb->SetChecked(false);
    EXPECT_FALSE(cb->Checked());
    EXPECT_EQ(clicks, 2);
}

// The limit counts characters, not bytes: ten Japanese characters cut to 8 keep "パスワードを入力", and a
// limit of 5 on the mixed text keeps "aパbスc". A limit of 0 means no limit.
TEST_F(ComponentsTest, EditMaxLengthCountsCharactersNotBytes) {
    struct Case {
        std::string text;
        int maxLength;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"abcdefghij", 8, "abcdefgh"},
        {"abc", 8, "abc"},
        {"パスワードを入力して", 8, "パスワードを入力"},
        {"aパbスcワdー", 5, "aパbスc"},
        {"abcdefghij", 0, "abcdefghij"},
    };
    TForm form(nullptr, "Form");
    auto* edit = form.Make<TEdit>("ps3");
    int changes = 0;
    edit->OnChange = [&](TComponent&) { ++changes; };
    for (const auto& c : cases) {
        // Clearing the text may fire OnChange itself, which is why the counter is reset after the
        // clear.
        edit->SetText("");
        edit->SetMaxLength(c.maxLength);
        changes = 0;
        // Both TextEdited and SetText truncate. SetText with the same long text then truncates to
        // the stored value, which is why no second change is reported.
        edit->TextEdited(c.text);
        EXPECT_EQ(edit->Text(), c.expected) << c.text;
        EXPECT_EQ(changes, 1);
        edit->SetText(c.text);
        EXPECT_EQ(edit->Text(), c.expected) << c.text;
        EXPECT_EQ(changes, 1) << "the same text again is no change";
    }
}

// Eleven keys stop at 8 characters, and Backspace leaves 7. Of the three kana, only the first
// fits, bringing the text back to 8.
TEST_F(ComponentsTest, TypingStopsAtMaxLengthAndReplacesAnAutoSelectedText) {
    auto* form = Application().CreateForm<TPromptForm>();
    form->Edit1->SetFocus();
    hb.Type("abcdefghijk");
    EXPECT_EQ(form->Edit1->Text(), "abcdefgh");
    hb.PressKey(VK_BACK);
    EXPECT_EQ(form->Edit1->Text(), "abcdefg");
    hb.Type("ぱすわ");
    EXPECT_EQ(form->Edit1->Text(), "abcdefgぱ");
    // Coming back into the entry marks its text; typing replaces it.
    form->Button1->SetFocus();
    form->Edit1->SetFocus();
    hb.Type("x");
    EXPECT_EQ(form->Edit1->Text(), "x");
}

// Without KeyPreview, only the entry sees "a" and "x". With it, the form sees each key first: "a"
// passes to the entry (FE), while "x" is swallowed (F). The entry therefore gains only "a", so
// "ax" becomes "axa".
TEST_F(ComponentsTest, KeyPreviewLetsTheFormSeeAndSwallowKeysFirst) {
    auto* form = Application().CreateForm<TPromptForm>();
    std::string seen;
    form->OnKeyPress = [&](TComponent&, char& key) {
        seen += 'F';
        if (key == 'x') key = 0;
    };
    form->Edit1->OnKeyPress = [&](TComponent&, char&) { seen += 'E'; };
    form->Edit1->SetFocus();
    hb.Type("ax");
    EXPECT_EQ(seen, "EE") << "without KeyPreview the form sees nothing";
    form->KeyPreview = true;
    seen.clear();
    hb.Type("ax");
    EXPECT_EQ(seen, "FEF");
    EXPECT_EQ(form->Edit1->Text(), "axa");
}

// The picture is made on the first Canvas call, at the bounds the image has then (7 by 5), and
// filled with white.
TEST_F(ComponentsTest, ImageCanvasStartsAsAWhiteBitmapOfTheImageSize) {
    TForm form(nullptr, "Form");
    auto* image = form.Make<TImage>("Image1");
    image->SetBounds(0, 0, 7, 5);
    EXPECT_FALSE(image->HasPicture());
    TCanvas& canvas = image->Canvas();
    ASSERT_TRUE(image->HasPicture());
    EXPECT_EQ(image->Picture().Width(), 7);
    EXPECT_EQ(image->Picture().Height(), 5);
    EXPECT_EQ(canvas.Pixel(0, 0), clWhite);
    EXPECT_EQ(canvas.Pixel(6, 4), clWhite);
    // Later size changes leave the picture as it is.
    canvas.SetPixel(1, 1, clRed);
    image->SetBounds(0, 0, 20, 20);
    EXPECT_EQ(image->Canvas().Pixel(1, 1), clRed);
    EXPECT_EQ(image->Picture().Width(), 7);
}

// Fast is created before Slow, at intervals of 30 and 50 ms, and this creation order sets the
// firing order for ties.
class TTimerForm : public TForm {
public:
    explicit TTimerForm(TComponent* owner) : TForm(owner, "TimerForm") {
        Fast = Make<TTimer>("Fast");
        Slow = Make<TTimer>("Slow");
        Fast->SetInterval(30);
        Slow->SetInterval(50);
    }
    TTimer* Fast;
    TTimer* Slow;
};

// Fast fires at 30, 60, 90 and 120; its fourth tick sets the interval to 0, which stops it. Slow
// fires at 50, 100 and 150, and splitting 150 into 149 plus 1 still reaches 150.
TEST_F(ComponentsTest, TimersFireInTimeOrderAndStopAtIntervalZero) {
    auto* form = Application().CreateForm<TTimerForm>();
    std::vector<std::string> log;
    int fastTicks = 0;
    form->Fast->OnTimer = [&](TComponent&) {
        log.push_back("F" + std::to_string(hb.Now()));
        if (++fastTicks == 4) form->Fast->SetInterval(0);
    };
    form->Slow->OnTimer = [&](TComponent&) { log.push_back("S" + std::to_string(hb.Now())); };
    hb.AdvanceTime(149);
    hb.AdvanceTime(1);  // the step boundary must not matter
    // At 150 both are due; the one created first fires first.
    const std::vector<std::string> expected = {"F30", "S50",  "F60",  "F90",
                                               "S100", "F120", "S150"};
    EXPECT_EQ(log, expected);
    EXPECT_EQ(fastTicks, 4);

    log.clear();
    // While Slow is disabled, time runs from 150 to 1150 with no ticks.
    form->Slow->SetEnabled(false);
    hb.AdvanceTime(1000);
    EXPECT_TRUE(log.empty());
    // A new interval counts from the moment it was set.
    form->Slow->SetEnabled(true);
    hb.AdvanceTime(20);
    // Enabled at 1150, advanced to 1170, and given a new interval of 100 there, Slow next fires at
    // 1270. Setting 100 again at 1330 keeps that count, so the next tick comes at 1370.
    form->Slow->SetInterval(100);
    hb.AdvanceTime(100);
    EXPECT_EQ(log, (std::vector<std::string>{"S1270"}));
    // The same interval again changes nothing: the count goes on.
    hb.AdvanceTime(60);
    form->Slow->SetInterval(100);
    hb.AdvanceTime(40);
    EXPECT_EQ(log, (std::vector<std::string>{"S1270", "S1370"}));
}

// The 90 ms that pass inside the modal run tick the main form's 30 ms timer at 30, 60 and 90.
// Close then ends the run with mrCancel.
TEST_F(ComponentsTest, TimerKeepsTickingWhileAModalFormIsOpen) {
    auto* main = Application().CreateForm<TTimerForm>();
    auto* prompt = Application().CreateForm<TPromptForm>();
    int ticks = 0;
    main->Fast->OnTimer = [&](TComponent&) { ++ticks; };
    hb.OnShowModal = [&](TForm& f) {
        hb.AdvanceTime(90);
        f.Close();
        return 0;
    };
    EXPECT_EQ(prompt->ShowModal(), mrCancel);
    EXPECT_EQ(ticks, 3);
}

// Adopted forms are realized: the backend holds their create params and their controls get a peer.
// DestroyForms frees b before a and clears the main form.
TEST_F(ComponentsTest, ApplicationOwnsFormsAndFreesThemNewestFirst) {
    std::vector<std::string> destroyed;
    auto* a = Application().CreateForm<TPromptForm>();
    auto* b = Application().CreateForm<TPromptForm>();
    a->OnDestroy = [&](TComponent&) { destroyed.push_back("a"); };
    b->OnDestroy = [&](TComponent&) { destroyed.push_back("b"); };
    EXPECT_EQ(Application().MainForm(), a);
    EXPECT_EQ(hb.CreateParams.count(a), 1u) << "every adopted form is realized";
    EXPECT_NE(a->Edit1->Peer(), nullptr);
    Application().DestroyForms();
    EXPECT_EQ(destroyed, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(Application().MainForm(), nullptr);
}

// Without a main form, Run returns before the backend's loop. Once a form exists, Run shows it
// exactly once and then enters the loop, where OnRun sees it visible.
TEST_F(ComponentsTest, RunShowsTheMainFormAndReturnsWithoutOne) {
    hb.OnRun = [&] { EXPECT_TRUE(Application().MainForm()->Visible()); };
    Application().Run();
    EXPECT_EQ(hb.RunCalls, 0) << "no main form, no message loop";
    auto* f = Application().CreateForm<TPromptForm>();
    EXPECT_FALSE(f->Visible());
    Application().Run();
    EXPECT_EQ(hb.RunCalls, 1);
    EXPECT_EQ(hb.ShowCount(*f), 1);
}

// The backend receives the title and the message as a pair.
TEST_F(ComponentsTest, ShowExceptionUsesTheApplicationTitle) {
    Application().Title = "QLX";
    Application().ShowException(Exception("broken"));
    ASSERT_EQ(hb.Exceptions.size(), 1u);
    EXPECT_EQ(hb.Exceptions[0].first, "QLX");
    EXPECT_EQ(hb.Exceptions[0].second, "broken");
}

// The snapshot of the services taken before the scope lets the test compare the dialog service
// afterwards. Inside the scope, the cursor counter steps from 0 to -1 and back to 0. Leaving the
// scope must restore the dialog service, detach the backend, empty the forms and clear OnMessage.
TEST(HeadlessBackendTest, RestoresTheServicesAndResetsTheApplication) {
    Services before = Platform();
    {
        HeadlessBackend hb;
        EXPECT_EQ(Platform().Dialogs, &hb);
        EXPECT_EQ(Application().Backend(), &hb);
        Application().CreateForm<TPromptForm>();
        Application().OnMessage = [](TMsg&, bool&) {};
        EXPECT_EQ(hb.ShowCursor(false), -1);
        EXPECT_EQ(hb.ShowCursor(true), 0);
    }
    EXPECT_EQ(Platform().Dialogs, before.Dialogs);
    EXPECT_EQ(Application().Backend(), nullptr);
    EXPECT_TRUE(Application().Forms().empty());
    EXPECT_FALSE(Application().OnMessage);
}

}  // namespace
}  // namespace qlx
