#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/Services.h"
#include "platform/base/Types.h"
#include "platform/raster/Bitmap.h"

// Forms and their components as plain C++ objects, written against no
// toolkit. A form is built once with the names its handlers use (Image1,
// Timer1, ps3KeyPress); a backend gives each component a peer (a Qt widget,
// a QTimer, or a recorder in tests) that follows the component's state.
namespace qlx {

class TComponent;
class TControl;
class TWinControl;
class TForm;

using TShiftState = unsigned;
constexpr TShiftState ssShift = 1;
constexpr TShiftState ssAlt = 2;
constexpr TShiftState ssCtrl = 4;
constexpr TShiftState ssLeft = 8;
constexpr TShiftState ssRight = 16;
constexpr TShiftState ssMiddle = 32;

enum class TMouseButton { mbLeft, mbRight, mbMiddle };

// Virtual key codes, with the system's values.
constexpr std::uint16_t VK_BACK = 0x08;
constexpr std::uint16_t VK_TAB = 0x09;
constexpr std::uint16_t VK_RETURN = 0x0D;
constexpr std::uint16_t VK_SHIFT = 0x10;
constexpr std::uint16_t VK_CONTROL = 0x11;
constexpr std::uint16_t VK_MENU = 0x12;
constexpr std::uint16_t VK_ESCAPE = 0x1B;
constexpr std::uint16_t VK_SPACE = 0x20;

using TNotifyEvent = std::function<void(TComponent& sender)>;
using TMouseEvent =
    std::function<void(TComponent& sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(TComponent& sender, TShiftState shift, int x, int y)>;
using TKeyEvent = std::function<void(TComponent& sender, std::uint16_t& key, TShiftState shift)>;
using TKeyPressEvent = std::function<void(TComponent& sender, char& key)>;
using TCloseQueryEvent = std::function<void(TComponent& sender, bool& canClose)>;

// The backend's side of one component. The component calls Changed after
// any property change; the peer reads what it needs back from the component.
class TPeer {
public:
    virtual ~TPeer() = default;
    virtual void Changed() {}
    // Input focus, for windowed controls.
    virtual void SetFocus() {}
    virtual bool Focused() const { return false; }
    // Edits: mark the whole text.
    virtual void SelectAll() {}
};

class TComponent {
public:
    TComponent(TComponent* owner, std::string name);
    virtual ~TComponent();
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    const std::string& Name() const { return name_; }
    TComponent* Owner() const { return owner_; }
    // The components this one owns, in creation order.
    const std::vector<std::unique_ptr<TComponent>>& Components() const { return owned_; }

    TPeer* Peer() const { return peer_.get(); }
    void SetPeer(std::unique_ptr<TPeer> peer);

    // Creates a component owned by this one; the pointer stays valid as
    // long as this owner lives.
    template <class T, class... Args>
    T* Make(Args&&... args) {
        auto child = std::make_unique<T>(this, std::forward<Args>(args)...);
        T* raw = child.get();
        owned_.push_back(std::move(child));
        return raw;
    }

protected:
    void Changed();

private:
    TComponent* owner_;
    std::string name_;
    std::vector<std::unique_ptr<TComponent>> owned_;
    std::unique_ptr<TPeer> peer_;
};

struct TFont {
    std::string Name = "ＭＳ Ｐゴシック";
    int Height = -12;  // negative: character height in pixels
    TColor Color = 0x80000008;  // clWindowText
    bool Bold = false;
    bool Italic = false;
};

constexpr TColor clBtnFace = 0x8000000F;
constexpr TColor clWindow = 0x80000005;
constexpr TColor clWindowText = 0x80000008;

// Anything with a place on a form.
class TControl : public TComponent {
public:
    TControl(TComponent* owner, std::string name);
    ~TControl() override;

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int v);
    void SetTop(int v);
    virtual void SetWidth(int v);
    virtual void SetHeight(int v);
    void SetBounds(int left, int top, int width, int height);

    bool Visible() const { return visible_; }
    virtual void SetVisible(bool v);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v);

    const std::string& Caption() const { return caption_; }
    void SetCaption(std::string v);

    const TFont& Font() const { return font_; }
    void SetFont(TFont f);
    TColor Color() const { return color_; }
    void SetColor(TColor c);

    // The control it sits in (a form, a group box, a tab sheet).
    TWinControl* Parent() const { return parent_; }
    void SetParent(TWinControl* parent);

    TNotifyEvent OnClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;

    // Called by the backend when input arrives; coordinates are relative
    // to this control.
    virtual void Click();
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    void MouseMove(TShiftState shift, int x, int y);

private:
    friend class TWinControl;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool visible_ = true;
    bool enabled_ = true;
    std::string caption_;
    TFont font_;
    TColor color_ = clBtnFace;
    TWinControl* parent_ = nullptr;
};

// A control that can hold the keyboard focus and contain other controls.
class TWinControl : public TControl {
public:
    TWinControl(TComponent* owner, std::string name);
    ~TWinControl() override;

    int TabOrder() const { return tabOrder_; }
    void SetTabOrder(int v);
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool v);

    const std::vector<TControl*>& Controls() const { return controls_; }

    // The form this control sits on (itself for a form), or null.
    TForm* ParentForm();

    void SetFocus();
    bool Focused() const;
    // Visible and enabled up to its form, so it can take the focus.
    bool CanFocus() const;

    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;
    TNotifyEvent OnEnter;

    // Called by the backend; handlers may change or swallow (0) the key.
    void KeyDown(std::uint16_t& key, TShiftState shift);
    void KeyPress(char& key);

private:
    friend class TControl;
    int tabOrder_ = 0;
    bool tabStop_ = true;
    std::vector<TControl*> controls_;
};

// A picture on a form. Its canvas draws on its own bitmap; the backend
// copies what changed to the screen.
class TImage : public TControl {
public:
    TImage(TComponent* owner, std::string name);

    bool Stretch() const { return stretch_; }
    void SetStretch(bool v);

    // The image's bitmap; empty until it is drawn on or assigned.
    TBitmap& Picture() { return picture_; }
    const TBitmap& Picture() const { return picture_; }
    bool HasPicture() const { return !picture_.Empty(); }
    // The canvas of the picture. An image without a picture first gets a
    // new white bitmap of its own current size.
    TCanvas& Canvas();

private:
    TBitmap picture_;
    bool stretch_ = false;
};

// Calls OnTimer every Interval milliseconds while enabled; an interval of 0
// stops it.
class TTimer : public TComponent {
public:
    TTimer(TComponent* owner, std::string name);

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool v);
    unsigned Interval() const { return interval_; }
    void SetInterval(unsigned ms);
    bool Running() const { return enabled_ && interval_ > 0 && OnTimer != nullptr; }

    TNotifyEvent OnTimer;
    void Fire();  // called by the backend

private:
    bool enabled_ = true;
    unsigned interval_ = 1000;
};

class TLabel : public TControl {
public:
    TLabel(TComponent* owner, std::string name);
    bool AutoSize = true;
};

class TButton : public TWinControl {
public:
    TButton(TComponent* owner, std::string name);
    bool Default = false;
    bool Cancel = false;
    int ModalResult = mrNone;  // given to the form when clicked
    void Click() override;
};

class TEdit : public TWinControl {
public:
    TEdit(TComponent* owner, std::string name);

    const std::string& Text() const { return text_; }
    void SetText(std::string v);
    int MaxLength() const { return maxLength_; }  // characters; 0 is no limit
    void SetMaxLength(int v);
    char PasswordChar() const { return passwordChar_; }  // 0 shows the text
    void SetPasswordChar(char c);
    void SelectAll();
    bool ReadOnly = false;

    TNotifyEvent OnChange;
    // Called by the backend when the user edits the text.
    void TextEdited(std::string v);

private:
    std::string text_;
    int maxLength_ = 0;
    char passwordChar_ = 0;
};

class TCheckBox : public TWinControl {
public:
    TCheckBox(TComponent* owner, std::string name);
    bool Checked() const { return checked_; }
    void SetChecked(bool v);  // fires OnClick when it changes, as a click would
    void Click() override;    // toggles

private:
    bool checked_ = false;
};

// Checking one unchecks the other radio buttons of the same parent.
class TRadioButton : public TWinControl {
public:
    TRadioButton(TComponent* owner, std::string name);
    bool Checked() const { return checked_; }
    void SetChecked(bool v);
    void Click() override;  // checks

private:
    bool checked_ = false;
};

class TComboBox : public TWinControl {
public:
    TComboBox(TComponent* owner, std::string name);
    const std::vector<std::string>& Items() const { return items_; }
    void SetItems(std::vector<std::string> items);
    int ItemIndex() const { return itemIndex_; }
    void SetItemIndex(int i);
    std::string Text() const;
    TNotifyEvent OnChange;
    void SelectedByUser(int i);  // called by the backend; fires OnChange

private:
    std::vector<std::string> items_;
    int itemIndex_ = -1;
};

class TMemo : public TWinControl {
public:
    TMemo(TComponent* owner, std::string name);
    const std::vector<std::string>& Lines() const { return lines_; }
    void SetLines(std::vector<std::string> lines);
    bool ReadOnly = false;
    bool WordWrap = true;

private:
    std::vector<std::string> lines_;
};

class TGroupBox : public TWinControl {
public:
    TGroupBox(TComponent* owner, std::string name);
};

class TPageControl;

class TTabSheet : public TWinControl {
public:
    TTabSheet(TComponent* owner, std::string name);
    ~TTabSheet() override;
    TPageControl* PageControl() const { return pageControl_; }
    void SetPageControl(TPageControl* pc);
    int PageIndex() const;

private:
    TPageControl* pageControl_ = nullptr;
};

class TPageControl : public TWinControl {
public:
    TPageControl(TComponent* owner, std::string name);
    const std::vector<TTabSheet*>& Pages() const { return pages_; }
    TTabSheet* ActivePage() const { return activePage_; }
    void SetActivePage(TTabSheet* page);
    TNotifyEvent OnChange;
    void PageSelectedByUser(int index);  // called by the backend; fires OnChange

private:
    friend class TTabSheet;
    std::vector<TTabSheet*> pages_;
    TTabSheet* activePage_ = nullptr;
};

enum class TBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow };
enum class TFormStyle { fsNormal, fsStayOnTop };
enum class TWindowState { wsNormal, wsMinimized, wsMaximized };

// Window creation parameters a form may adjust before its window exists.
constexpr std::uint32_t WS_CHILD = 0x40000000;
constexpr std::uint32_t WS_VISIBLE = 0x10000000;
constexpr std::uint32_t WS_CLIPSIBLINGS = 0x04000000;
constexpr std::uint32_t WS_CLIPCHILDREN = 0x02000000;
constexpr std::uint32_t WS_POPUP = 0x80000000;
struct TCreateParams {
    std::uintptr_t WndParent = 0;  // a foreign window to live in (0: top level)
    std::uint32_t Style = WS_POPUP;
};

// The backend's side of a form: a top-level window and its loops.
class TFormPeer : public TPeer {
public:
    virtual void Show() = 0;
    virtual void Hide() = 0;
    // Runs a nested loop until the form's ModalResult is set or it hides.
    virtual void RunModal() = 0;
    // The window's size with the frame a window manager drew around it, or
    // 0 x 0 while the peer knows of no frame (none is drawn, or the window
    // is not on screen yet).
    virtual TSize OuterSize() const { return {}; }
};

class TForm : public TWinControl {
public:
    TForm(TComponent* owner, std::string name);
    ~TForm() override;

    TBorderStyle BorderStyle = TBorderStyle::bsSizeable;
    TFormStyle FormStyle = TFormStyle::fsNormal;
    TWindowState WindowState = TWindowState::wsNormal;
    bool KeyPreview = false;

    int ClientWidth() const { return Width(); }
    int ClientHeight() const { return Height(); }
    void SetClientSize(int w, int h) { SetWidth(w), SetHeight(h); }

    int ModalResult() const { return modalResult_; }
    void SetModalResult(int r);
    bool Modal() const { return modal_; }

    // The control that gets the focus when the form becomes active.
    TWinControl* ActiveControl = nullptr;
    TWinControl* FocusedControl() const;

    virtual void CreateParams(TCreateParams& params);

    // Visible(true) shows the form, Visible(false) hides it.
    void SetVisible(bool v) override;
    void Show();
    void Hide();
    // Runs the close query; hides the form (and ends the application when it
    // is the main form) when the query agrees.
    void Close();
    // Shows the form modally and returns its ModalResult.
    int ShowModal();

    TNotifyEvent OnCreate;
    TNotifyEvent OnActivate;
    TNotifyEvent OnShow;
    TNotifyEvent OnDestroy;
    TCloseQueryEvent OnCloseQuery;

    // The size of the whole window: the client area and the frame a window
    // manager drew around it; the client size while no frame is known.
    TSize OuterSize() const;
    // Fired when a window manager has framed the window, or its frame has
    // changed size: the outer size is known only once the window is on
    // screen.
    TNotifyEvent OnFrameChange;

    // Called by the backend.
    void Activate();
    void FrameChanged();
    bool CloseQuery();
    // The windowed controls that Tab visits, in order: by TabOrder within
    // each parent, depth first; only those that can take the focus.
    std::vector<TWinControl*> TabList();
    // Moves the focus to the next (or previous) control of the tab list.
    void SelectNext(bool forward = true);

protected:
    // Forms call this at the end of their constructor (fires OnCreate).
    void DoCreate();
    // Forms whose OnDestroy must run while their components still exist
    // call this first thing in their destructor.
    void DoDestroy();

private:
    friend class TWinControl;
    TFormPeer* FormPeer() const;
    int modalResult_ = mrNone;
    bool modal_ = false;
    bool created_ = false;
    bool destroyed_ = false;
    // Focus kept by the form itself while no peer tracks it.
    TWinControl* focus_ = nullptr;
};

// A message the application sees before it is dispatched; the backend turns
// window-manager requests into these.
constexpr std::uint32_t WM_SYSCOMMAND = 0x0112;
constexpr std::uintptr_t SC_CLOSE = 0xF060;
constexpr std::uintptr_t SC_SCREENSAVE = 0xF140;
struct TMsg {
    std::uint32_t message = 0;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
};
using TMessageEvent = std::function<void(TMsg& msg, bool& handled)>;

// What the application object needs from a toolkit.
class TAppBackend {
public:
    virtual ~TAppBackend() = default;
    // Gives the form and every component it owns their peers.
    virtual void Realize(TForm& form) = 0;
    virtual void Run() = 0;  // the message loop, until Terminate
    virtual void ProcessMessages() = 0;
    virtual void Terminate() = 0;
};

class TApplication {
public:
    void SetBackend(TAppBackend* backend) { backend_ = backend; }
    TAppBackend* Backend() const { return backend_; }

    void Initialize() {}
    std::string Title;

    // The first form created becomes the main form.
    template <class T>
    T* CreateForm() {
        auto form = std::make_unique<T>(nullptr);
        T* raw = form.get();
        Adopt(std::move(form));
        return raw;
    }
    TForm* MainForm() const { return mainForm_; }
    const std::vector<std::unique_ptr<TForm>>& Forms() const { return forms_; }

    // Run shows the main form first unless this is cleared.
    bool ShowMainForm = true;
    // Shows the main form and runs the message loop until it closes.
    void Run();
    void ProcessMessages();
    void Terminate();
    bool Terminated() const { return terminated_; }
    void ShowException(const std::exception& e);

    TMessageEvent OnMessage;

    // Frees every form, newest first (their OnDestroy runs).
    void DestroyForms();
    // Back to a fresh application object (for tests): forms freed, no main
    // form, not terminated, no OnMessage, empty title, no backend.
    void Reset();

private:
    void Adopt(std::unique_ptr<TForm> form);
    TAppBackend* backend_ = nullptr;
    std::vector<std::unique_ptr<TForm>> forms_;
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
};

TApplication& Application();

}  // namespace qlx
