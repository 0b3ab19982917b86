/*
 * Exercises the Qt backend through real widgets on one QtBackend that a global environment creates
 * before any test and destroys after all of them. Each fixture test installs that backend into
 * Application and destroys its forms afterwards. Tests act as a user would, by sending key events
 * synchronously, clicking widgets or emitting their signals, and then check both the component's
 * state and the widget's state. Checks on modal boxes are queued with QTimer::singleShot, because
 * MessageDlg, ShowException and ShowModal block in their own event loop until a button ends them.
 * The last test checks how qt::SkipBusAutolaunch sets DBUS_SESSION_BUS_ADDRESS.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Exception.h"
#include "platform/qt/QtBackend.h"
#include "platform/qt/QtPeers.h"
#include "platform/raster/Canvas.h"
#include "tests/unit/settings/TestSupport.h"

namespace qlx {
namespace {

// Kept at namespace scope rather than as locals, so they stay valid for as long as the backend
// that receives them exists.
int argc = 1;
char arg0[] = "qlx";
char* argv[] = {arg0, nullptr};
// Shared by every test; the environment's SetUp creates it and its TearDown resets it.
std::unique_ptr<QtBackend> backend;

class QtEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        // Passing 0 as the overwrite flag keeps any platform the caller already chose; otherwise
        // offscreen lets the tests run without a display.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        backend = std::make_unique<QtBackend>(argc, argv);
    }
    void TearDown() override { backend.reset(); }
};
// The variable exists only so that registration runs during static initialization; gtest takes
// ownership of the environment object.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Null when the component has no peer, or when its peer is not a ControlPeer.
QWidget* WidgetOf(const TComponent& c) {
    auto* p = dynamic_cast<qt::ControlPeer*>(c.Peer());
    return p ? p->Widget() : nullptr;
}

template <class W>
W* WidgetAs(const TComponent& c) {
    // Null when the widget is missing or is of another Qt class, so ASSERT_NE on the result
    // catches a mismatched peer.
    return qobject_cast<W*>(WidgetOf(c));
}

// Runs the event loop for a while, or until done() holds.
void Spin(int ms, const std::function<bool()>& done = nullptr) {
    // Two timers race: the 1 ms poll quits as soon as done() holds, and the single shot quits
    // after ms. With no done, only the single shot ends the loop.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done && done()) loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(ms, &loop, [&] { loop.quit(); });
    loop.exec();
}

// Ends a modal form that a broken test would leave open; gone with its scope.
class Deadline {
  public:
    // Captures the form by reference, so the Deadline must not outlive it. It aborts only a form
    // that is still modal, and mrAbort then fails the test's result check instead of hanging it.
    Deadline(TForm& form, int ms) {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [&form] {
            if (form.Modal()) form.SetModalResult(mrAbort);
        });
        timer_.start(ms);
    }

  private:
    QTimer timer_;
};

// sendEvent delivers synchronously, so the effects of both press and release can be checked as
// soon as the call returns.
void SendKey(QWidget* w, int key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &release);
}

void TypeText(QWidget* w, const std::string& ascii) {
    for (char c : ascii) {
        // Qt codes letter keys by their uppercase ASCII value, so 'c' becomes Qt::Key_A + 2, which
        // is Qt::Key_C, while the text still carries the lowercase 'c'. Other characters pass
        // their own code as the key.
        const int key = (c >= 'a' && c <= 'z') ? Qt::Key_A + (c - 'a') : c;
        SendKey(w, key, QString(QChar(c)));
    }
}

// A prompt like the program's password forms.
class TPromptForm : public TForm {
  public:
    // Tab order 0 makes ps3 the control that starts focused. The mask is '?' with at most 8
    // characters. Button2 ends ShowModal with mrCancel. Button1 sets mrOk only when the text is
    // "right", so any other entry leaves the form open. DoCreate runs after every control exists.
    explicit TPromptForm(TComponent* owner) : TForm(owner, "PromptForm") {
        BorderStyle = TBorderStyle::bsDialog;
        SetBounds(100, 100, 390, 103);
        SetCaption("PromptForm");
        Label1 = Make<TLabel>("Label1");
        Label1->SetParent(this);
        Label1->SetBounds(56, 16, 146, 12);
        Label1->SetCaption("パスワードを入力してください");
        ps3 = Make<TEdit>("ps3");
        ps3->SetParent(this);
        ps3->SetBounds(240, 16, 121, 20);
        ps3->SetMaxLength(8);
        ps3->SetPasswordChar('?');
        ps3->SetTabOrder(0);
        Button1 = Make<TButton>("Button1");
        Button1->SetParent(this);
        Button1->SetBounds(56, 56, 161, 33);
        Button1->SetCaption("OK");
        Button1->SetTabOrder(1);
        Button2 = Make<TButton>("Button2");
        Button2->SetParent(this);
        Button2->SetBounds(240, 56, 113, 33);
        Button2->SetCaption("キャンセル");
        Button2->SetTabOrder(2);
        Button2->ModalResult = mrCancel;
        Timer1 = Make<TTimer>("Timer1");
        // Disabled here, so it ticks only in the tests that enable it.
        Timer1->SetEnabled(false);
        // Every key reaching ps3 is logged, so a test can see which events the entry received and
        // in what order.
        ps3->OnKeyDown = [this](TComponent&, std::uint16_t& key, TShiftState) {
            keys.push_back("down " + std::to_string(key));
        };
        ps3->OnKeyPress = [this](TComponent&, char& key) {
            keys.push_back("press " + std::to_string(int(key)));
            // Zeroing the key swallows Enter and moves focus to Button1; a second Enter then goes
            // to the button instead of the entry.
            if (key == '\r') {
                key = 0;
                Button1->SetFocus();
            }
        };
        Button1->OnClick = [this](TComponent&) {
            if (ps3->Text() == "right") SetModalResult(mrOk);
        };
        DoCreate();
    }
    TLabel* Label1;
    TEdit* ps3;
    TButton* Button1;
    TButton* Button2;
    TTimer* Timer1;
    std::vector<std::string> keys;
};

class QtBackendTest : public ::testing::Test {
  protected:
    // DestroyForms keeps one test's forms from reaching the next. OnMessage is cleared because a
    // handler captures locals of the test that set it.
    void SetUp() override { Application().SetBackend(backend.get()); }
    void TearDown() override {
        Application().DestroyForms();
        Application().OnMessage = nullptr;
    }
};

TEST_F(QtBackendTest, MessageDlgIsAOneButtonBoxWithTheSystemCaption) {
    struct Case {
        TMsgDlgType type;
        TMsgDlgBtn button;
        QString caption;
        QMessageBox::Icon icon;
        QString buttonText;
        int result;
    };
    const std::vector<Case> cases = {
        {TMsgDlgType::mtConfirmation, TMsgDlgBtn::mbYes, "確認", QMessageBox::Question, "はい(&Y)",
         mrYes},
        {TMsgDlgType::mtConfirmation, TMsgDlgBtn::mbNo, "確認", QMessageBox::Question, "いいえ(&N)",
         mrNo},
        {TMsgDlgType::mtInformation, TMsgDlgBtn::mbYes, "情報", QMessageBox::Information,
         "はい(&Y)", mrYes},
        {TMsgDlgType::mtInformation, TMsgDlgBtn::mbOK, "情報", QMessageBox::Information, "OK",
         mrOk},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.buttonText.toStdString());
        bool inspected = false;
        // Runs 50 ms later, inside MessageDlg's modal loop. An ASSERT in the lambda returns from
        // the lambda only, and the unset inspected flag then reports that failure.
        QTimer::singleShot(50, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->windowTitle(), c.caption);
            EXPECT_EQ(box->icon(), c.icon);
            EXPECT_EQ(box->text(), "一行目\n\n二行目");
            EXPECT_TRUE(box->windowFlags() & Qt::WindowStaysOnTopHint);
            const auto buttons = box->findChildren<QPushButton*>();
            ASSERT_EQ(buttons.size(), 1);
            EXPECT_EQ(buttons[0]->text(), c.buttonText);
            inspected = true;
            // Enter presses the one button.
            SendKey(box, Qt::Key_Return);
        });
        // The expected text shows the carriage returns removed, so the four characters between the
        // lines become two newlines.
        const int r = MessageDlg("一行目\n\r\n\r二行目", c.type, c.button, 0);
        EXPECT_TRUE(inspected);
        EXPECT_EQ(r, c.result);
    }
}

TEST_F(QtBackendTest, ShowExceptionShowsTheMessageUnderTheApplicationTitle) {
    Application().Title = "QLX";
    bool inspected = false;
    QTimer::singleShot(50, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), "QLX");
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_EQ(box->text(), "画像ﾌｫｰﾏｯﾄが不正です");
        const auto buttons = box->findChildren<QPushButton*>();
        ASSERT_EQ(buttons.size(), 1);
        EXPECT_EQ(buttons[0]->text(), "OK");
        inspected = true;
        buttons[0]->click();
    });
    Application().ShowException(Exception("画像ﾌｫｰﾏｯﾄが不正です"));
    // Cleared so that later tests do not inherit the title.
    Application().Title.clear();
    EXPECT_TRUE(inspected);
}

TEST_F(QtBackendTest, PasswordEntryMasksWithItsCharacterAndHoldsEightCharacters) {
    auto* form = Application().CreateForm<TPromptForm>();
    form->Show();
    auto* edit = WidgetAs<QLineEdit>(*form->ps3);
    ASSERT_NE(edit, nullptr);
    // Setting "abc" displays three mask characters. Typing ten letters keeps only "abcdefgh"
    // because of the maximum length of 8, and Backspace then leaves seven characters.
    form->ps3->SetText("abc");
    EXPECT_EQ(edit->displayText(), "???");
    form->ps3->SetText("");
    form->ps3->SetFocus();
    TypeText(edit, "abcdefghij");
    EXPECT_EQ(form->ps3->Text(), "abcdefgh");
    EXPECT_EQ(edit->displayText(), "????????");
    SendKey(edit, Qt::Key_Backspace);
    EXPECT_EQ(form->ps3->Text(), "abcdefg");
    // Another mask character for another entry.
    form->ps3->SetPasswordChar('#');
    EXPECT_EQ(edit->displayText(), "#######");
}

TEST_F(QtBackendTest, EnterInTheEntryIsCharacter13AndASecondEnterPressesTheButton) {
    auto* form = Application().CreateForm<TPromptForm>();
    int result = -1;
    // Queued so that it runs after ShowModal has started its loop. "right" followed by Enter moves
    // focus to Button1, and the second Enter clicks it, so ShowModal returns mrOk.
    QTimer::singleShot(50, [&] {
        auto* edit = WidgetAs<QLineEdit>(*form->ps3);
        EXPECT_TRUE(form->ps3->Focused()) << "the first control in tab order starts focused";
        TypeText(edit, "right");
        // Only this first Enter reaches ps3, so it leaves the last two log entries "down 13" and
        // "press 13" (13 being '\r'). The second Enter goes to the button and adds nothing to the
        // log.
        SendKey(edit, Qt::Key_Return);
        EXPECT_TRUE(form->Button1->Focused());
        // The focused button takes the next Enter.
        SendKey(
            QApplication::focusWidget() ? QApplication::focusWidget() : WidgetOf(*form->Button1),
            Qt::Key_Return);
    });
    Deadline deadline(*form, 2000);
    result = form->ShowModal();
    EXPECT_EQ(result, mrOk);
    ASSERT_GE(form->keys.size(), 2u);
    EXPECT_EQ(form->keys[form->keys.size() - 2], "down 13");
    EXPECT_EQ(form->keys.back(), "press 13");
    // Ending the modal loop also hides the form.
    EXPECT_FALSE(WidgetOf(*form)->isVisible());
}

TEST_F(QtBackendTest, ModalFormEndsOnItsButtonOrTheCloseBoxWhileTimersRun) {
    auto* form = Application().CreateForm<TPromptForm>();
    int ticks = 0;
    // Each tick is 10 ms and the user acts at 300 ms, so more than 3 ticks shows that the timer
    // kept running during ShowModal's loop.
    form->Timer1->OnTimer = [&](TComponent&) { ++ticks; };
    form->Timer1->SetInterval(10);
    form->Timer1->SetEnabled(true);

    struct Case {
        const char* what;
        std::function<void()> user;
        int expected;
    };
    const std::vector<Case> cases = {
        {"cancel button", [&] { WidgetAs<QPushButton>(*form->Button2)->click(); }, mrCancel},
        {"window manager's close box",
         [&] {
             // The close event goes to the QWindow, as a window manager's close would, and is
             // expected to end the form like Cancel.
             QCloseEvent close;
             QCoreApplication::sendEvent(WidgetOf(*form)->windowHandle(), &close);
         },
         mrCancel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ticks = 0;
        QTimer user;
        user.setSingleShot(true);
        QObject::connect(&user, &QTimer::timeout, [&] {
            EXPECT_GT(ticks, 3) << "the timer goes on behind a modal form";
            c.user();
        });
        user.start(300);
        Deadline deadline(*form, 3000);
        EXPECT_EQ(form->ShowModal(), c.expected);
    }
}

TEST_F(QtBackendTest, CloseRequestDroppedByOnMessageKeepsTheForm) {
    auto* form = Application().CreateForm<TPromptForm>();
    form->Show();
    int seen = 0;
    // A close request arrives here as WM_SYSCOMMAND with SC_CLOSE, and setting handled drops it.
    // The form must then stay visible and the application must not be terminated.
    Application().OnMessage = [&](TMsg& msg, bool& handled) {
        if (msg.message == WM_SYSCOMMAND && msg.wParam == SC_CLOSE) {
            ++seen;
            handled = true;
        }
    };
    QCloseEvent close;
    QCoreApplication::sendEvent(WidgetOf(*form)->windowHandle(), &close);
    EXPECT_EQ(seen, 1);
    EXPECT_TRUE(form->Visible());
    EXPECT_TRUE(WidgetOf(*form)->isVisible());
    EXPECT_FALSE(Application().Terminated());
}

TEST_F(QtBackendTest, TimerAtTenMillisecondsFiresRepeatedlyAndStopsAtZero) {
    auto* form = Application().CreateForm<TPromptForm>();
    int ticks = 0;
    form->Timer1->OnTimer = [&](TComponent&) {
        // Setting interval 0 on the fifth tick must stop the timer. Spin waits for the fifth tick
        // for up to 3 s, then waits another 100 ms to show that no sixth tick follows.
        if (++ticks == 5) form->Timer1->SetInterval(0);
    };
    form->Timer1->SetInterval(10);
    form->Timer1->SetEnabled(true);
    Spin(3000, [&] { return ticks >= 5; });
    EXPECT_EQ(ticks, 5);
    Spin(100);
    EXPECT_EQ(ticks, 5) << "interval 0 stops the timer";
}

TEST_F(QtBackendTest, ErrorsInHandlersAreShownOneBoxAtATimeAndTheLoopGoesOn) {
    class TTwoTimers : public TForm {
      public:
        explicit TTwoTimers(TComponent* owner) : TForm(owner, "TwoTimers") {
            for (TTimer*& t : timers) {
                t = Make<TTimer>("Timer");
                t->SetInterval(10);
                // Every tick of both timers throws, so both keep raising errors while the first
                // error box is open.
                t->OnTimer = [this](TComponent&) {
                    ++ticks;
                    throw Exception("tick failed");
                };
            }
        }
        TTimer* timers[2];
        int ticks = 0;
    };
    auto* form = Application().CreateForm<TTwoTimers>();
    // -1 marks that inspect has not run yet; Spin ends once it has.
    int boxes = -1;
    int ticksUnderBox = 0;
    QTimer inspect;
    inspect.setSingleShot(true);
    // At 300 ms this counts the visible boxes and records the ticks so far, then disables both
    // timers before dismissing the box, so that no further error can open another one.
    QObject::connect(&inspect, &QTimer::timeout, [&] {
        boxes = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w) && w->isVisible()) ++boxes;
        ticksUnderBox = form->ticks;
        for (TTimer* t : form->timers) t->SetEnabled(false);
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->findChildren<QPushButton*>().value(0)->click();
    });
    inspect.start(300);
    Spin(3000, [&] { return boxes >= 0; });
    // The other timer kept failing under the first box without a second one.
    EXPECT_EQ(boxes, 1);
    EXPECT_GT(ticksUnderBox, 3);
}

TEST_F(QtBackendTest, UserInputOnControlsReachesTheComponents) {
    class TChoiceForm : public TForm {
      public:
        explicit TChoiceForm(TComponent* owner) : TForm(owner, "ChoiceForm") {
            SetBounds(0, 0, 300, 200);
            for (int i = 0; i < 2; ++i) {
                rb[i] = Make<TRadioButton>("rb" + std::to_string(i));
                rb[i]->SetParent(this);
                rb[i]->SetBounds(10, 10 + 20 * i, 100, 16);
            }
            ck = Make<TCheckBox>("ck");
            ck->SetParent(this);
            ck->SetBounds(10, 60, 100, 16);
            cbx = Make<TComboBox>("cbx");
            cbx->SetParent(this);
            cbx->SetBounds(10, 90, 100, 20);
            cbx->SetItems({"少ない", "普通", "多い"});
            cbx->SetItemIndex(0);
        }
        TRadioButton* rb[2];
        TCheckBox* ck;
        TComboBox* cbx;
    };
    auto* form = Application().CreateForm<TChoiceForm>();
    form->Show();
    int changes = 0;
    form->cbx->OnChange = [&](TComponent&) { ++changes; };

    // Clicking rb1 unchecks rb0, and clicking rb1 again leaves it checked. Component and widget
    // are then compared so that both sides agree.
    WidgetAs<QRadioButton>(*form->rb[0])->click();
    WidgetAs<QRadioButton>(*form->rb[1])->click();
    WidgetAs<QRadioButton>(*form->rb[1])->click();  // a checked radio stays checked
    EXPECT_FALSE(form->rb[0]->Checked());
    EXPECT_TRUE(form->rb[1]->Checked());
    EXPECT_FALSE(WidgetAs<QRadioButton>(*form->rb[0])->isChecked());
    EXPECT_TRUE(WidgetAs<QRadioButton>(*form->rb[1])->isChecked());

    // The checkbox is checked in both directions: a click updates the component, and SetChecked
    // updates the widget.
    WidgetAs<QCheckBox>(*form->ck)->click();
    EXPECT_TRUE(form->ck->Checked());
    form->ck->SetChecked(false);
    EXPECT_FALSE(WidgetAs<QCheckBox>(*form->ck)->isChecked());

    auto* combo = WidgetAs<QComboBox>(*form->cbx);
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(1), "普通");
    // Emitting activated stands in for a user's choice. OnChange is attached after the
    // constructor's SetItemIndex(0), so only this choice is counted.
    emit combo->activated(2);
    EXPECT_EQ(form->cbx->ItemIndex(), 2);
    EXPECT_EQ(form->cbx->Text(), "多い");
    EXPECT_EQ(changes, 1);
}

TEST_F(QtBackendTest, FormFontIsTheJapaneseGothicAtTwelvePixels) {
    auto* form = Application().CreateForm<TPromptForm>();
    QWidget* label = WidgetOf(*form->Label1);
    ASSERT_NE(label, nullptr);
    // The font must also contain every character of the prompts and captions used above, so that
    // none of them is drawn from a fallback.
    EXPECT_EQ(label->font().pixelSize(), 12);
    EXPECT_EQ(QFontInfo(label->font()).family(), "IPAPGothic");
    QFontMetrics metrics(label->font());
    for (QChar ch : QStringLiteral("パスワードを入力してください確認情報はいいえ"))
        EXPECT_TRUE(metrics.inFont(ch)) << int(ch.unicode());
}

TEST_F(QtBackendTest, ImagePaintsItsBitmapScaledWithHardEdges) {
    class TImageForm : public TForm {
      public:
        explicit TImageForm(TComponent* owner) : TForm(owner, "ImageForm") {
            SetBounds(0, 0, 40, 40);
            Image1 = Make<TImage>("Image1");
            Image1->SetParent(this);
            Image1->SetBounds(0, 0, 8, 8);
            Image1->SetStretch(true);
        }
        TImage* Image1;
    };
    auto* form = Application().CreateForm<TImageForm>();
    // A 4 x 4 picture stretched into the 8 x 8 image scales by 2: source pixel (1, 2) covers x 2
    // to 3 and y 4 to 5, which is exactly where x / 2 == 1 and y / 2 == 2. Masking with 0xFFFFFF
    // ignores alpha.
    form->Image1->Picture().SetSize(4, 4);
    TCanvas& canvas = form->Image1->Picture().Canvas();
    canvas.Brush.Color = clBlack;
    canvas.FillRect(Rect(0, 0, 4, 4));
    canvas.SetPixel(1, 2, clRed);
    form->Show();
    QWidget* w = WidgetOf(*form->Image1);
    QImage shot = w->grab().toImage();
    ASSERT_EQ(shot.width(), 8);
    // Source pixel (1, 2) becomes the 2 x 2 block at (2, 4); nothing blends.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool red = x / 2 == 1 && y / 2 == 2;
            EXPECT_EQ(shot.pixel(x, y) & 0xFFFFFF, red ? 0xFF0000u : 0u) << x << "," << y;
        }
    // A later drawing shows after the next flush.
    canvas.SetPixel(3, 3, clLime);
    // Source pixel (3, 3) maps to x and y 6 to 7, so (7, 7) turns lime only once ProcessMessages
    // has flushed the drawing.
    backend->ProcessMessages();
    shot = w->grab().toImage();
    EXPECT_EQ(shot.pixel(7, 7) & 0xFFFFFF, 0x00FF00u);
}

TEST_F(QtBackendTest, CursorCountHidesBelowZero) {
    // The count starts at 0 and moves by one per call: -1, -2, -1, 0. A blank override cursor
    // stays while the count is below zero and is removed at 0.
    EXPECT_EQ(Platform().Screen->ShowCursor(false), -1);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);
    EXPECT_EQ(Platform().Screen->ShowCursor(false), -2);
    EXPECT_EQ(Platform().Screen->ShowCursor(true), -1);
    EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(Platform().Screen->ShowCursor(true), 0);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(QtBackendTest, FullScreenFormCoversThePrimaryScreenAndTakesKeys) {
    class TSaverForm : public TForm {
      public:
        // The bounds come from ScreenSize, and the test expects the resulting geometry to equal
        // the primary screen's geometry exactly.
        explicit TSaverForm(TComponent* owner) : TForm(owner, "MainForm") {
            BorderStyle = TBorderStyle::bsNone;
            FormStyle = TFormStyle::fsStayOnTop;
            WindowState = TWindowState::wsMaximized;
            const TSize screen = Platform().Screen->ScreenSize();
            SetBounds(0, 0, screen.cx, screen.cy);
            OnKeyDown = [this](TComponent&, std::uint16_t& key, TShiftState) { lastKey = key; };
        }
        int lastKey = 0;
    };
    auto* form = Application().CreateForm<TSaverForm>();
    form->Show();
    QWidget* w = WidgetOf(*form);
    EXPECT_EQ(w->geometry(), QGuiApplication::primaryScreen()->geometry());
    EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    // The grabs are the X server's (tests/harden checks them on Xvfb).
    SendKey(w, Qt::Key_Shift);
    EXPECT_EQ(form->lastKey, VK_SHIFT);

    // A message box over it gets the keyboard and is stacked above it.
    QTimer::singleShot(50, [&] {
        // A box opened over a stay-on-top form must bypass the window manager so that it stacks
        // above the form and takes the keyboard.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->windowFlags() & Qt::X11BypassWindowManagerHint);
        box->findChildren<QPushButton*>().value(0)->click();
    });
    MessageDlg("x", TMsgDlgType::mtConfirmation, TMsgDlgBtn::mbYes, 0);
    // Hidden so that the full-screen form does not stay over later tests.
    form->Hide();
}

}  // namespace
}  // namespace qlx

namespace qlx {
namespace {

// Without a bus to talk to, the toolkit must not be left to start one; a
// bus that is named, or that listens at the usual place, is used as it is.
TEST(SessionBus, AnUnreachableAddressOnlyWhenThereIsNoBus) {
    // The five cases: unset and empty both mean no bus, a regular file at the runtime bus path is
    // not a bus, a socket there is the user bus and leaves the variable unset, and a named address
    // is kept as given.
    struct Case {
        const char* name;
        const char* named;      // DBUS_SESSION_BUS_ADDRESS beforehand, null: unset
        const char* atRuntime;  // what XDG_RUNTIME_DIR/bus is: "socket", "file" or nothing
        const char* after;      // the address afterwards, null: still unset
    };
    const Case cases[] = {
        {"none anywhere", nullptr, nullptr, "disabled:"},
        {"empty counts as none", "", nullptr, "disabled:"},
        {"a file is no bus", nullptr, "file", "disabled:"},
        {"the user bus", nullptr, "socket", nullptr},
        {"a named bus", "unix:path=/run/some/bus", nullptr, "unix:path=/run/some/bus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir runtime;
        const std::string bus = runtime / "bus";
        int listener = -1;
        if (c.atRuntime && std::string(c.atRuntime) == "socket") {
            // The socket is only bound, never listened on, so the case expects a socket at that
            // path to count as a bus without any connection being accepted.
            listener = socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            // The path has to fit in sun_path; snprintf would otherwise cut it short and bind a
            // different path.
            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", bus.c_str());
            ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        } else if (c.atRuntime) {
            test::WriteBytes(bus, "");
        }
        test::ScopedEnv address("DBUS_SESSION_BUS_ADDRESS");
        // Set with a null value leaves the variable unset, which the "none anywhere" and "a file
        // is no bus" cases rely on.
        address.Set(c.named);
        test::ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.Path().string());
        // Called after both variables are in place, since it decides from them and from what
        // exists at the runtime bus path.
        qt::SkipBusAutolaunch();
        const char* now = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (c.after)
            EXPECT_STREQ(now, c.after);
        else
            EXPECT_EQ(now, nullptr);
        if (listener >= 0) close(listener);
    }
}

}  // namespace
}  // namespace qlx
