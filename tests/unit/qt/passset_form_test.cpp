/*
 * Drives the password-setting form and the password prompt on Qt's offscreen platform by sending
 * key and mouse events straight to their widgets, then checks masking, length limits, focus order,
 * refusal boxes, hashing and every way of cancelling. A fixture builds a fresh backend per test,
 * answers message boxes through a polling timer, watches the form while it hashes, and keeps a
 * one-minute deadline that forces a stuck dialog to end. Each test queues its script with Run so
 * the script acts inside the dialog's modal loop; results are read after ShowModal returns. The
 * last test builds a small form of its own to check which mouse and key input counts as toggling
 * the password box.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/PassOut.h"
#include "dialogs/PassSet.h"
#include "dialogs/PassSetFlow.h"
#include "dialogs/PasswordDialog.h"
#include "platform/qt/QtBackend.h"
#include "settings/Password.h"
#include "tests/unit/dialogs/passout_support.h"
#include "tests/unit/qt/dialog_support.h"

// The password-setting form on Qt's offscreen platform, driven by real key
// events; and the ways out of both password dialogs that the window itself
// offers (its close request, Alt+F4).
namespace qlx {
namespace {

using test::AnswerBoxes;
using test::Key;
using test::SeenBox;
using test::TypeKeys;
using test::VisibleWindow;

// Shares one backend, the box watcher, the hash watcher and the deadline among tests; form and
// prompt are the dialogs the timers look at and stop.
class PassSetQtTest : public ::testing::Test {
  protected:
    // The application is reset before the backend is made, so each test starts with no forms left
    // by the last one.
    void SetUp() override {
        Application().Reset();
        backend = std::make_unique<QtBackend>(argc, argv);

        // Every message box is clicked away by its first button and recorded in boxes, so refusals
        // show up there instead of blocking the script.
        AnswerBoxes(boxWatch, boxes);

        // Watches the form while the new password is hashed.
        hashWatch.setInterval(1);
        // Polls every millisecond while Hashing() is true; a tick counted here proves the event
        // loop kept running during the hash.
        QObject::connect(&hashWatch, &QTimer::timeout, [this] {
            if (!form || !form->Hashing()) return;
            ++ticksWhileHashing;
            if (QWidget* w = Window())
                for (QWidget* c : w->findChildren<QWidget*>())
                    if ((qobject_cast<QLineEdit*>(c) || qobject_cast<QPushButton*>(c)) &&
                        c->isEnabled())
                        enabledWhileHashing = true;
            // std::exchange clears whileHashing before calling it, so the action runs on one tick
            // only and an emptied whileHashing shows that it did run mid-hash.
            if (whileHashing) std::exchange(whileHashing, nullptr)();
        });
        hashWatch.start();

        // A form that never ends would hang the run; end it and say so.
        deadline.setSingleShot(true);
        deadline.setInterval(60000);
        QObject::connect(&deadline, &QTimer::timeout, [this] {
            ADD_FAILURE() << "the form did not end";
            // A modal widget is closed only when neither dialog window is visible, so a leftover
            // box or other modal cannot keep ShowModal from returning; the dialogs themselves are
            // ended through their modal results.
            if (QWidget* m = QApplication::activeModalWidget(); m && !Window()) m->close();
            if (form) form->SetModalResult(mrCancel);
            if (prompt) prompt->SetModalResult(mrCancel);
        });
        deadline.start();
    }

    // The timers stop first so that none of their lambdas, which read form and prompt, fire while
    // the pointers are cleared and the backend is destroyed.
    void TearDown() override {
        boxWatch.stop();
        hashWatch.stop();
        deadline.stop();
        form = nullptr;
        prompt = nullptr;
        backend.reset();
        Application().Reset();
    }

    // Runs a modal form; script acts from inside its modal loop.
    template <class TDialog>
    int Run(TDialog& dialog, std::function<void()> script) {
        // Queued with a zero delay, the script runs only once ShowModal has shown the dialog and
        // entered its loop; called directly it would run before the dialog existed on screen.
        QTimer::singleShot(0, [script] { script(); });
        return dialog.ShowModal();
    }

    // The set form is preferred when both are visible; otherwise the prompt, or null when neither
    // is shown.
    static QWidget* Window() {
        if (QWidget* w = VisibleWindow(QStringLiteral("PassSetForm"))) return w;
        return VisibleWindow(QStringLiteral("PassOutForm"));
    }
    // The control that holds the focus within the dialog's window (the
    // offscreen platform does not always make a window active).
    static QWidget* Focus() {
        QWidget* w = Window();
        return w ? w->focusWidget() : nullptr;
    }
    static void PressEnter() { Key(Focus(), Qt::Key_Return, QStringLiteral("\r")); }
    // Index 0 is the topmost entry; findChildren gives no layout order, so the entries are sorted
    // by their y position.
    static QLineEdit* Entry(int index) {
        QWidget* w = Window();
        if (!w) return nullptr;
        // The entries in their order on the form, top to bottom.
        QList<QLineEdit*> entries = w->findChildren<QLineEdit*>();
        std::sort(entries.begin(), entries.end(),
                  [](QLineEdit* a, QLineEdit* b) { return a->y() < b->y(); });
        // An index past the last entry gives null, which the tests check with ASSERT_NE.
        return index < entries.size() ? entries[index] : nullptr;
    }
    static QPushButton* ButtonNamed(const QString& text) {
        if (QWidget* w = Window())
            for (auto* b : w->findChildren<QPushButton*>())
                if (b->text() == text) return b;
        return nullptr;
    }

    // Static so the argument count and strings outlive the backend that is built from them in
    // every test.
    static inline int argc = 1;
    static inline char arg0[] = "test_qt";
    static inline char* argv[] = {arg0, nullptr};

    std::unique_ptr<QtBackend> backend;
    TPassSetForm* form = nullptr;
    TPassOutForm* prompt = nullptr;
    QTimer boxWatch, hashWatch, deadline;
    std::vector<SeenBox> boxes;
    int ticksWhileHashing = 0;
    bool enabledWhileHashing = false;
    // Set by a test to act once in the middle of a hash; left empty, the watcher only counts and
    // checks.
    std::function<void()> whileHashing;
};

// Typing eleven letters keeps eight: "abcdefghijk" becomes "abcdefgh", shown as eight '#' in the
// first entry and eight '*' in the second.
TEST_F(PassSetQtTest, EntriesMaskTheirOwnWayStopAtEightAndEnterWalksToSet) {
    form = Application().CreateForm<TPassSetForm>();
    QWidget *first = nullptr, *second = nullptr, *set = nullptr, *cancel = nullptr;
    QWidget *focusAtOpen = nullptr, *afterFirstEnter = nullptr, *afterSecondEnter = nullptr;
    QString shownFirst, shownSecond;
    std::string typedFirst, typedSecond;
    std::vector<QWidget*> tabWalk;
    const int result = Run(*form, [&] {
        first = Entry(0);
        second = Entry(1);
        set = ButtonNamed(QStringLiteral("設定"));
        cancel = ButtonNamed(QStringLiteral("キャンセル"));
        focusAtOpen = Focus();
        // Tab visits the entries, Cancel, Set, and comes round again.
        for (int i = 0; i < 4; ++i) {
            // From the first entry, four Tabs give second, Cancel, Set and then the first entry
            // again, which is the order checked below.
            Key(Focus(), Qt::Key_Tab);
            tabWalk.push_back(Focus());
        }
        TypeKeys(Focus(), QStringLiteral("abcdefghijk"));
        typedFirst = form->ps1->Text();
        shownFirst = first ? static_cast<QLineEdit*>(first)->displayText() : QString();
        PressEnter();
        afterFirstEnter = Focus();
        TypeKeys(Focus(), QStringLiteral("abcdefghijk"));
        typedSecond = form->ps2->Text();
        shownSecond = second ? static_cast<QLineEdit*>(second)->displayText() : QString();
        PressEnter();
        afterSecondEnter = Focus();
        // Cancel ends the loop; afterwards both entries are empty and no hash was made, though
        // eight characters had been typed into each.
        if (cancel) static_cast<QPushButton*>(cancel)->click();
    });
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(set, nullptr);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(focusAtOpen, first);
    EXPECT_EQ(tabWalk, (std::vector<QWidget*>{second, cancel, set, first}));
    EXPECT_EQ(typedFirst, "abcdefgh");
    EXPECT_EQ(typedSecond, "abcdefgh");
    EXPECT_EQ(shownFirst, QStringLiteral("########"));
    EXPECT_EQ(shownSecond, QStringLiteral("********"));
    EXPECT_EQ(afterFirstEnter, second);
    EXPECT_EQ(afterSecondEnter, set);
    EXPECT_EQ(result, mrCancel);
    EXPECT_EQ(form->NewHash, "");
    EXPECT_EQ(form->ps1->Text(), "");
    EXPECT_EQ(form->ps2->Text(), "");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(PassSetQtTest, RefusalsThenASetByKeyboardOnly) {
    form = Application().CreateForm<TPassSetForm>();
    QWidget *first = nullptr, *second = nullptr;
    QWidget *focusAfterMismatch = nullptr, *focusAfterEmpty = nullptr;
    std::string firstAfterMismatch, secondAfterMismatch;
    const int result = Run(*form, [&] {
        first = Entry(0);
        second = Entry(1);
        // Both empty: the empty-password box.
        ButtonNamed(QStringLiteral("設定"))->click();
        // After the empty-password box the focus is back in the first entry, so the next keys type
        // into it.
        focusAfterEmpty = Focus();
        // Different texts: the mismatch box; the confirmation starts over.
        TypeKeys(Focus(), QStringLiteral("kero8"));
        // Enter moves from the first entry to the second, the Enter after "kero9" moves to Set,
        // and the Enter after that presses Set and brings the mismatch box.
        PressEnter();
        TypeKeys(Focus(), QStringLiteral("kero9"));
        PressEnter();
        PressEnter();
        // After the mismatch the first entry keeps "kero8" and the second is emptied with the
        // focus in it, so only the confirmation is retyped.
        focusAfterMismatch = Focus();
        firstAfterMismatch = form->ps1->Text();
        secondAfterMismatch = form->ps2->Text();
        TypeKeys(Focus(), QStringLiteral("kero8"));
        PressEnter();
        PressEnter();  // hashes, keeping the loop alive, and closes
    });
    ASSERT_EQ(boxes.size(), 2u);
    for (const SeenBox& b : boxes) {
        EXPECT_EQ(b.title, QStringLiteral("確認"));
        EXPECT_EQ(b.buttons, QStringList{QStringLiteral("はい(&Y)")});
    }
    EXPECT_EQ(boxes[0].text, QStringLiteral("パスワードを設定してください。"));
    EXPECT_EQ(boxes[1].text, QStringLiteral("正しいパスワードではありません。"));
    EXPECT_EQ(focusAfterEmpty, first);
    EXPECT_EQ(focusAfterMismatch, second);
    EXPECT_EQ(firstAfterMismatch, "kero8");
    EXPECT_EQ(secondAfterMismatch, "");
    EXPECT_EQ(result, mrOk);
    // NewHash is checked against the password rather than compared to a fixed text.
    EXPECT_TRUE(CheckPassword("kero8", form->NewHash));
    EXPECT_EQ(form->ps1->Text(), "");
    EXPECT_EQ(form->ps2->Text(), "");
    EXPECT_GT(ticksWhileHashing, 0);
    EXPECT_FALSE(enabledWhileHashing);
}

// Cancel, the close request and Alt+F4 end either password dialog as
// Cancel, whatever was typed; the close also drops a hash still being made.
TEST_F(PassSetQtTest, EveryWayOutOfBothDialogsIsCancel) {
    // The same two dialogs are shown again and again below, so each run also checks that a dialog
    // cancelled once can be opened afresh.
    form = Application().CreateForm<TPassSetForm>();
    prompt = Application().CreateForm<TPassOutForm>();
    prompt->StoredHash = test::StoredRightHash();

    struct Way {
        const char* what;
        std::function<void()> act;
    };
    const std::vector<Way> ways = {
        {"Cancel", [] { ButtonNamed(QStringLiteral("キャンセル"))->click(); }},
        {"close request", [] { Window()->close(); }},
        {"Alt+F4 in an entry", [] { Key(Focus(), Qt::Key_F4, {}, Qt::AltModifier); }},
        {"Alt+F4 on a button",
         [] {
             // In the set form the focus is in the second entry here; two Tabs take it to Cancel
             // and then Set, as the first test's walk shows, so Alt+F4 reaches a button.
             Key(Focus(), Qt::Key_Tab);
             Key(Focus(), Qt::Key_Tab);
             Key(Focus(), Qt::Key_F4, {}, Qt::AltModifier);
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        // Boxes are cleared for each way so that a box from one way cannot hide or cause a failure
        // in another; SCOPED_TRACE names the way in any failure.
        boxes.clear();
        bool shown = false;
        int result = Run(*form, [&] {
            shown = Window() != nullptr;
            TypeKeys(Focus(), QStringLiteral("kero8"));
            PressEnter();
            TypeKeys(Focus(), QStringLiteral("kero8"));
            way.act();
        });
        EXPECT_TRUE(shown);
        EXPECT_EQ(result, mrCancel);
        EXPECT_EQ(form->NewHash, "");
        EXPECT_EQ(form->ps1->Text(), "");
        EXPECT_EQ(form->ps2->Text(), "");
        EXPECT_FALSE(form->Visible());

        // The prompt gets the right password before each way out, so a Cancel result shows the
        // typed text was ignored rather than checked.
        result = Run(*prompt, [&] {
            TypeKeys(Focus(), QString::fromUtf8(test::RightPassword));
            way.act();
        });
        EXPECT_EQ(result, mrCancel);
        EXPECT_EQ(prompt->ps3->Text(), "");
        EXPECT_FALSE(prompt->Visible());
        EXPECT_TRUE(boxes.empty());
    }

    // Alt+F4 while the new password is being hashed, when nothing in the
    // form can take the focus: cancelled, and the late hash is dropped.
    whileHashing = [] {
        // The key goes to the window itself when no control has the focus, since during the hash
        // nothing in the form takes it.
        if (QWidget* w = Window())
            Key(w->focusWidget() ? w->focusWidget() : w, Qt::Key_F4, {}, Qt::AltModifier);
    };
    const int result = Run(*form, [&] {
        TypeKeys(Focus(), QStringLiteral("kero8"));
        PressEnter();
        TypeKeys(Focus(), QStringLiteral("kero8"));
        PressEnter();
        PressEnter();
    });
    EXPECT_GT(ticksWhileHashing, 0);
    EXPECT_FALSE(whileHashing);  // the close was really tried mid-hash
    EXPECT_EQ(result, mrCancel);
    EXPECT_EQ(form->NewHash, "");
    EXPECT_EQ(form->ps1->Text(), "");
    EXPECT_TRUE(boxes.empty());
}

// The box's steps run for a left click released on the box and for the
// space key, never for the right button or a press released elsewhere.
TEST_F(PassSetQtTest, OnlyARealToggleOfTheBoxAsksForAPassword) {
    // A bare form that links the check box and button to a PassSetFlow holding its own settings;
    // the box's OnClick is the only way the flow is asked.
    struct Switch : TForm {
        explicit Switch(TComponent* owner) : TForm(owner, "Switch") {
            SetCaption("Switch");
            SetClientSize(300, 100);
            ckpas = PlaceControl<TCheckBox>(*this, "ckpas", 8, 8, 100, 17);
            ckpas->SetCaption("パスワード");
            epas = PlaceControl<TButton>(*this, "epas", 120, 8, 120, 25);
            flow = std::make_unique<PassSetFlow>(*ckpas, *epas, Settings);
            ckpas->OnClick = [this](TComponent&) { flow->BoxClicked(); };
            DoCreate();
        }
        SaverSettings Settings;
        TCheckBox* ckpas = nullptr;
        TButton* epas = nullptr;
        std::unique_ptr<PassSetFlow> flow;
    };
    // Counts each request for a new password and answers with no value, as a cancelled dialog
    // would, so the flow must leave the box unticked.
    struct Counting : NewPasswordSource {
        int asked = 0;
        std::optional<std::string> AskNewPassword() override {
            ++asked;
            return std::nullopt;
        }
    } source;

    // The source is set before ShowState, and the form is shown non-modally so the events below
    // are delivered without a modal loop.
    Switch* f = Application().CreateForm<Switch>();
    f->flow->SetSource(&source);
    f->flow->ShowState();
    f->Show();
    QWidget* window = VisibleWindow(QStringLiteral("Switch"));
    ASSERT_NE(window, nullptr);
    auto* box = window->findChild<QCheckBox*>();
    ASSERT_NE(box, nullptr);
    auto mouse = [box](QEvent::Type type, Qt::MouseButton button, QPoint at) {
        // Buttons held are the pressed button on a press and none on a release, matching what a
        // real mouse reports.
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? button : Qt::NoButton;
        QMouseEvent e(type, QPointF(at), box->mapToGlobal(QPointF(at)), button, held,
                      Qt::NoModifier);
        QApplication::sendEvent(box, &e);
    };
    // Five pixels in from the left edge, half way down the box.
    const QPoint inside(5, box->height() / 2);

    mouse(QEvent::MouseButtonPress, Qt::RightButton, inside);
    mouse(QEvent::MouseButtonRelease, Qt::RightButton, inside);
    mouse(QEvent::MouseButtonPress, Qt::LeftButton, inside);
    // The left press is released at (400, 300), outside the box, which Qt does not treat as a
    // click, so nothing is asked.
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(400, 300));
    EXPECT_EQ(source.asked, 0);
    EXPECT_FALSE(f->ckpas->Checked());

    // A real click asks once; the cancel unticks the box without asking again.
    mouse(QEvent::MouseButtonPress, Qt::LeftButton, inside);
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton, inside);
    EXPECT_EQ(source.asked, 1);
    box->setFocus();
    // The space key toggles a focused check box, so it asks a second time; each refusal leaves the
    // box unticked and the button disabled.
    Key(box, Qt::Key_Space, QStringLiteral(" "));
    EXPECT_EQ(source.asked, 2);
    EXPECT_FALSE(f->ckpas->Checked());
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(f->epas->Enabled());
}

}  // namespace
}  // namespace qlx
