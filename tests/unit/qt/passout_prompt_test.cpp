#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/PassOut.h"
#include "platform/qt/QtBackend.h"
#include "saver/Main.h"
#include "saver/toolkit/Toolkit.h"
#include "settings/Password.h"
#include "tests/unit/dialogs/passout_support.h"
#include "tests/unit/qt/dialog_support.h"
#include "tests/unit/settings/TestSupport.h"

// The prompt on Qt's offscreen platform, driven by real key events: what the
// widgets show, where the focus goes, and how the check keeps the loop alive.
namespace qlx {
namespace {

using test::RightPassword;
using test::StoredRightHash;

using test::AnswerBoxes;
using test::Key;
using test::SeenBox;
using test::TypeKeys;
using test::VisibleWindow;

// The control that holds the focus within the prompt's window. The offscreen
// platform does not always make a window active, so the application-wide
// focus is not what the keyboard would reach.
QWidget* PromptFocus() {
    QWidget* w = VisibleWindow(QStringLiteral("PassOutForm"));
    return w ? w->focusWidget() : nullptr;
}

void PressEnter() {
    Key(PromptFocus(), Qt::Key_Return, QStringLiteral("\r"));
}

class PassOutQtTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Application().Reset();
        backend = std::make_unique<QtBackend>(argc, argv);

        AnswerBoxes(boxWatch, boxes);

        // Watches the prompt while a check runs.
        checkWatch.setInterval(1);
        QObject::connect(&checkWatch, &QTimer::timeout, [this] {
            if (!form || !form->Checking()) return;
            ++ticksDuringCheck;
            if (QWidget* w = VisibleWindow("PassOutForm")) {
                for (QWidget* c : w->findChildren<QWidget*>())
                    if ((qobject_cast<QLineEdit*>(c) || qobject_cast<QPushButton*>(c)) &&
                        c->isEnabled())
                        enabledDuringCheck = true;
            }
            if (duringCheck) std::exchange(duringCheck, nullptr)();
        });
        checkWatch.start();

        // A prompt that never ends would hang the run; end it and say so.
        deadline.setSingleShot(true);
        deadline.setInterval(60000);
        QObject::connect(&deadline, &QTimer::timeout, [this] {
            ADD_FAILURE() << "the prompt did not end";
            if (QWidget* m = QApplication::activeModalWidget(); m && m != Prompt()) m->close();
            if (form) form->SetModalResult(mrCancel);
            Application().Terminate();
        });
        deadline.start();
    }

    void TearDown() override {
        boxWatch.stop();
        checkWatch.stop();
        deadline.stop();
        form = nullptr;
        backend.reset();
        Application().Reset();
    }

    TPassOutForm& MakeForm() {
        form = Application().CreateForm<TPassOutForm>();
        form->StoredHash = StoredRightHash();
        return *form;
    }

    // Runs the prompt; script acts from inside its modal loop.
    int RunPrompt(std::function<void()> script) {
        QTimer::singleShot(0, [script] { script(); });
        return form->ShowModal();
    }

    QWidget* Prompt() const { return VisibleWindow("PassOutForm"); }
    QLineEdit* Entry() const {
        QWidget* w = Prompt();
        return w ? w->findChild<QLineEdit*>() : nullptr;
    }
    QPushButton* ButtonNamed(const QString& text) const {
        if (QWidget* w = Prompt())
            for (auto* b : w->findChildren<QPushButton*>())
                if (b->text() == text) return b;
        return nullptr;
    }

    static inline int argc = 1;
    static inline char arg0[] = "test_qt";
    static inline char* argv[] = {arg0, nullptr};

    std::unique_ptr<QtBackend> backend;
    TPassOutForm* form = nullptr;
    QTimer boxWatch, checkWatch, deadline;
    std::vector<SeenBox> boxes;
    int ticksDuringCheck = 0;
    bool enabledDuringCheck = false;
    std::function<void()> duringCheck;
};

TEST_F(PassOutQtTest, EntryMasksWithQuestionMarksAndStopsAtEightCharacters) {
    MakeForm();
    std::string textSeen;
    QString shown;
    bool entryFocused = false;
    const int result = RunPrompt([&] {
        QLineEdit* entry = Entry();
        ASSERT_NE(entry, nullptr);
        entryFocused = PromptFocus() == entry;
        TypeKeys(entry, QStringLiteral("abcdefghijk"));
        textSeen = form->ps3->Text();
        shown = entry->displayText();
        ButtonNamed(QStringLiteral("キャンセル"))->click();
    });
    EXPECT_TRUE(entryFocused);
    EXPECT_EQ(textSeen, "abcdefgh");
    EXPECT_EQ(shown, QStringLiteral("????????"));
    EXPECT_EQ(result, mrCancel);
    EXPECT_EQ(form->ps3->Text(), "");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(PassOutQtTest, WrongThenRightPasswordWithTwoEntersEach) {
    MakeForm();
    QWidget* focusAfterFirstEnter = nullptr;
    QWidget* focusAfterBox = nullptr;
    QLineEdit* entry = nullptr;
    QString selectedAfterBox;
    std::string textAfterBox;
    QPushButton* ok = nullptr;
    const int result = RunPrompt([&] {
        entry = Entry();
        ok = ButtonNamed(QStringLiteral("OK"));
        ASSERT_NE(entry, nullptr);
        TypeKeys(entry, QStringLiteral("kero9"));
        PressEnter();
        focusAfterFirstEnter = PromptFocus();
        PressEnter();  // verifies, answers with the box, comes back
        focusAfterBox = PromptFocus();
        selectedAfterBox = entry->selectedText();
        textAfterBox = form->ps3->Text();
        // The marked wrong text gives way to what is typed next.
        TypeKeys(entry, QStringLiteral("kero8"));
        PressEnter();
        PressEnter();
    });
    EXPECT_EQ(focusAfterFirstEnter, ok);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, QStringLiteral("確認"));
    EXPECT_EQ(boxes[0].text, QStringLiteral("正しいパスワードを入力してください。"));
    EXPECT_EQ(boxes[0].buttons, QStringList{QStringLiteral("はい(&Y)")});
    EXPECT_EQ(focusAfterBox, entry);
    EXPECT_EQ(textAfterBox, "kero9");
    EXPECT_EQ(selectedAfterBox, QStringLiteral("kero9"));
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(form->ps3->Text(), "");
    // Both checks let the loop run, and nothing could be pressed meanwhile.
    EXPECT_GT(ticksDuringCheck, 0);
    EXPECT_FALSE(enabledDuringCheck);
}

TEST_F(PassOutQtTest, InterruptionsDuringTheCheck) {
    MakeForm();
    // The window's close box while the check runs: cancelled, and the late
    // answer is thrown away, so no box follows.
    duringCheck = [this] { form->Close(); };
    int result = RunPrompt([&] {
        TypeKeys(Entry(), QStringLiteral("kero9"));
        PressEnter();
        PressEnter();
    });
    EXPECT_EQ(result, mrCancel);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(form->ps3->Text(), "");

    // A click that was already queued when the check began starts no second
    // check: one wrong password, one box.
    duringCheck = [this] { form->Button1->Click(); };
    result = RunPrompt([&] {
        TypeKeys(Entry(), QStringLiteral("kero9"));
        ButtonNamed(QStringLiteral("OK"))->click();
        ButtonNamed(QStringLiteral("キャンセル"))->click();
    });
    EXPECT_EQ(result, mrCancel);
    EXPECT_EQ(boxes.size(), 1u);
}

// The saver window asks the real prompt when it is told to close.
class PassOutCloseQueryTest : public PassOutQtTest {
  protected:
    void SetUp() override {
        PassOutQtTest::SetUp();
        std::filesystem::create_directories(config.Path() / "qlx");
        test::WriteBytes(config / "qlx/QLX.ini", "[PATH]\nPT=" + assets.Path().string() +
                                                     "\n[MAIN_SEL]\nMSEL=1\n[SUB_SEL]\nSSEL1=1\n"
                                                     "[PASS]\nPS=YES\n[PASSW]\nPSW=" +
                                                     StoredRightHash() + "\n");
        ResetSharedSceneState();
        RunMode = TRunMode::Saver;
    }
    void TearDown() override {
        PassOutQtTest::TearDown();
        prompt.reset();
        RunMode = TRunMode::Configure;
        ResetSharedSceneState();
    }

    static bool CursorHidden() {
        const QCursor* c = QGuiApplication::overrideCursor();
        return c && c->shape() == Qt::BlankCursor;
    }

    test::TempDir config, assets;
    test::ScopedEnv env{"XDG_CONFIG_HOME", config.Path().string()};
    std::unique_ptr<ModalPasswordPrompt<TPassOutForm>> prompt;
};

TEST_F(PassOutCloseQueryTest, CancelKeepsTheSaverAndTheRightPasswordEndsIt) {
    TMainForm* saver = Application().CreateForm<TMainForm>();
    form = Application().CreateForm<TPassOutForm>();
    prompt = std::make_unique<ModalPasswordPrompt<TPassOutForm>>(*form);
    saver->SetPasswordPrompt(prompt.get());

    bool cursorShownInPrompt = false;
    bool secondRequestRefused = false;
    bool runningAfterCancel = false, hiddenAfterCancel = false;
    TPoint savedAfterCancel;
    // The scene goes on behind the prompt.
    int saverTicksInPrompt = 0;
    saver->Timer1->OnTimer = [&, tick = saver->Timer1->OnTimer](TComponent& s) {
        if (form->Showing()) ++saverTicksInPrompt;
        tick(s);
    };
    QTimer::singleShot(0, [&] {
        // First attempt: the right password typed, then Cancel.
        QTimer::singleShot(0, [&] {
            cursorShownInPrompt = !CursorHidden();
            TypeKeys(Entry(), QString::fromUtf8(RightPassword));
            // Input that reaches the saver while the prompt is up is refused.
            saver->Close();
            secondRequestRefused = form->Showing() && !Application().Terminated();
            QCursor::setPos(123, 45);
            ButtonNamed(QStringLiteral("キャンセル"))->click();
        });
        saver->Close();
        runningAfterCancel = saver->Visible() && !Application().Terminated();
        hiddenAfterCancel = CursorHidden();
        savedAfterCancel = saver->SavedCursorPos;

        // Second attempt: the right password and two Enters.
        QTimer::singleShot(0, [&] {
            TypeKeys(Entry(), QString::fromUtf8(RightPassword));
            PressEnter();
            PressEnter();
        });
        saver->Close();
    });
    Application().Run();

    EXPECT_TRUE(cursorShownInPrompt);
    EXPECT_TRUE(secondRequestRefused);
    EXPECT_TRUE(runningAfterCancel);
    EXPECT_TRUE(hiddenAfterCancel);
    EXPECT_EQ(savedAfterCancel, (TPoint{123, 45}));
    EXPECT_TRUE(Application().Terminated());
    EXPECT_FALSE(saver->Visible());
    EXPECT_FALSE(CursorHidden());
    EXPECT_EQ(form->ps3->Text(), "");
    EXPECT_TRUE(boxes.empty());
    EXPECT_GT(saverTicksInPrompt, 0);
}

}  // namespace
}  // namespace qlx
