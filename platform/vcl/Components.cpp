/*
 * Forms are modelled as plain objects that a toolkit backend mirrors through peers. Components own
 * their children through unique_ptr vectors and destroy them newest first. Controls also sit in a
 * parent's raw `controls_` list, which `SetParent` and the destructors keep in step from both
 * sides. Every property setter skips unchanged values and then calls `Changed` so the peer can
 * re-read state. Backend-called input methods dispatch to std::function handlers. `TForm` adds
 * focus, tab order and the modal loop, and the `Application()` singleton owns the forms and asks
 * the backend to realize them.
 */
#include "platform/vcl/Components.h"

#include <algorithm>

#include "platform/raster/Canvas.h"

namespace qlx {

namespace {

// Characters, not bytes: every byte that does not continue a UTF-8
// sequence starts a new character.
bool StartsCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// A `maxChars` of 0 or less means no limit, which matches `TEdit`'s `MaxLength` of 0. Otherwise
// the string is cut just before the first byte of character number `maxChars + 1`, so a multi-byte
// character is never split.
std::string TruncateCharacters(std::string text, int maxChars) {
    if (maxChars <= 0) return text;
    int count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only start bytes are counted. For example, "héllo" with `maxChars` 2 counts h=1 and
        // 0xC3=2, skips 0xA9 as a continuation byte, and reaches l=3 at index 3. The text becomes
        // "hé".
        if (StartsCharacter(text[i]) && ++count > maxChars) {
            text.resize(i);
            break;
        }
    }
    return text;
}

// Walks the owner chain from `c` itself upward and returns the nearest form, or null if no owner
// is a form.
TForm* FormOf(TComponent* c) {
    for (; c; c = c->Owner())
        if (auto* f = dynamic_cast<TForm*>(c)) return f;
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- TComponent

TComponent::TComponent(TComponent* owner, std::string name)
    : owner_(owner), name_(std::move(name)) {}

TComponent::~TComponent() {
    // Children go first, newest first, while this component and its peer
    // still exist: a child's peer may live inside this one's widget.
    while (!owned_.empty()) {
        // The child leaves `owned_` before its destructor runs, so anything that walks
        // `Components()` meanwhile sees only live children.
        auto last = std::move(owned_.back());
        owned_.pop_back();
        last.reset();
    }
    // The peer goes last, after every child's peer is gone.
    peer_.reset();
}

// Notifying at once lets a newly attached peer read the component's current state.
void TComponent::SetPeer(std::unique_ptr<TPeer> peer) {
    peer_ = std::move(peer);
    Changed();
}

// Without a peer this does nothing, so components work headless (as in tests).
void TComponent::Changed() {
    if (peer_) peer_->Changed();
}

// ------------------------------------------------------------------ TControl

TControl::TControl(TComponent* owner, std::string name) : TComponent(owner, std::move(name)) {}

TControl::~TControl() {
    // Keeps the parent from holding a dangling pointer. The reverse link is cleared by
    // `~TWinControl`.
    if (parent_) std::erase(parent_->controls_, this);
}

// All four single-field setters go through `SetBounds`, so the change check and the clamping live
// in one place.
void TControl::SetLeft(int v) { SetBounds(v, top_, width_, height_); }
void TControl::SetTop(int v) { SetBounds(left_, v, width_, height_); }
void TControl::SetWidth(int v) { SetBounds(left_, top_, v, height_); }
void TControl::SetHeight(int v) { SetBounds(left_, top_, width_, v); }

void TControl::SetBounds(int left, int top, int width, int height) {
    if (left == left_ && top == top_ && width == width_ && height == height_) return;
    left_ = left;
    top_ = top;
    // Negative sizes are stored as 0. For example, `SetWidth(-5)` gives a width of 0.
    width_ = std::max(width, 0);
    height_ = std::max(height, 0);
    Changed();
}

void TControl::SetVisible(bool v) {
    if (visible_ == v) return;
    visible_ = v;
    Changed();
}

void TControl::SetEnabled(bool v) {
    if (enabled_ == v) return;
    enabled_ = v;
    Changed();
}

void TControl::SetCaption(std::string v) {
    if (caption_ == v) return;
    caption_ = std::move(v);
    Changed();
}

// `TFont` has no comparison here, so every call notifies the peer.
void TControl::SetFont(TFont f) {
    font_ = std::move(f);
    Changed();
}

void TControl::SetColor(TColor c) {
    if (color_ == c) return;
    color_ = c;
    Changed();
}

// Both sides of the link change together. Appending to the end makes `Controls()` follow attach
// order, which `TabList`'s stable sort keeps for equal `TabOrder` values.
void TControl::SetParent(TWinControl* parent) {
    if (parent_ == parent) return;
    if (parent_) std::erase(parent_->controls_, this);
    parent_ = parent;
    if (parent_) parent_->controls_.push_back(this);
    Changed();
}

void TControl::Click() {
    if (OnClick) OnClick(*this);
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseDown) OnMouseDown(*this, button, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseUp) OnMouseUp(*this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y) {
    if (OnMouseMove) OnMouseMove(*this, shift, x, y);
}

// --------------------------------------------------------------- TWinControl

TWinControl::TWinControl(TComponent* owner, std::string name)
    : TControl(owner, std::move(name)) {}

TWinControl::~TWinControl() {
    // Children that outlive their parent must not reach back into it.
    for (TControl* c : controls_) c->parent_ = nullptr;
    controls_.clear();
    // The form is found through the owner chain; it drops its fallback focus record if that record
    // points at this control.
    if (TForm* f = FormOf(Owner()); f && f->focus_ == this) f->focus_ = nullptr;
}

void TWinControl::SetTabOrder(int v) {
    if (tabOrder_ == v) return;
    tabOrder_ = v;
    Changed();
}

void TWinControl::SetTabStop(bool v) {
    if (tabStop_ == v) return;
    tabStop_ = v;
    Changed();
}

// Climbs the parent chain to its top. If the top is not a form, the owner chain decides, so a
// control not yet parented still finds the form that made it.
TForm* TWinControl::ParentForm() {
    TWinControl* w = this;
    while (w->Parent()) w = w->Parent();
    if (auto* f = dynamic_cast<TForm*>(w)) return f;
    return FormOf(this);
}

void TWinControl::SetFocus() {
    // The form's record is set even when a peer exists; `Focused` only consults it when there is
    // no peer.
    if (TForm* f = ParentForm()) f->focus_ = this;
    if (auto* p = Peer()) p->SetFocus();
}

// The peer's answer wins. Only a peerless control falls back to the form's record.
bool TWinControl::Focused() const {
    if (auto* p = Peer()) return p->Focused();
    TForm* f = const_cast<TWinControl*>(this)->ParentForm();
    return f && f->focus_ == this;
}

// A hidden or disabled ancestor blocks every control below it. Forms start hidden, so nothing on a
// form can take focus until it is shown; `ShowModal` calls `Show` before `Activate`.
bool TWinControl::CanFocus() const {
    for (const TControl* c = this; c; c = c->Parent())
        if (!c->Visible() || !c->Enabled()) return false;
    return true;
}

void TWinControl::KeyDown(std::uint16_t& key, TShiftState shift) {
    TForm* f = ParentForm();
    // With `KeyPreview`, the form's handler runs first, and a key it sets to 0 never reaches this
    // control. The `f != this` check stops a form's own handler from running twice.
    if (f && f != this && f->KeyPreview && f->OnKeyDown) {
        f->OnKeyDown(*f, key, shift);
        if (key == 0) return;
    }
    if (OnKeyDown) OnKeyDown(*this, key, shift);
}

void TWinControl::KeyPress(char& key) {
    TForm* f = ParentForm();
    if (f && f != this && f->KeyPreview && f->OnKeyPress) {
        f->OnKeyPress(*f, key);
        if (key == 0) return;
    }
    if (OnKeyPress) OnKeyPress(*this, key);
}

// -------------------------------------------------------------------- TImage

TImage::TImage(TComponent* owner, std::string name) : TControl(owner, std::move(name)) {
    // Chosen while the picture is still empty, so its pixels never move.
    picture_.SetStoreProvider(Platform().PictureStore);
}

void TImage::SetStretch(bool v) {
    if (stretch_ == v) return;
    stretch_ = v;
    Changed();
}

// The picture is sized only once, when it is first needed. Later changes to the control's size do
// not resize an existing picture.
TCanvas& TImage::Canvas() {
    if (picture_.Empty()) picture_.SetSize(Width(), Height());
    return picture_.Canvas();
}

// -------------------------------------------------------------------- TTimer

TTimer::TTimer(TComponent* owner, std::string name) : TComponent(owner, std::move(name)) {}

void TTimer::SetEnabled(bool v) {
    if (enabled_ == v) return;
    enabled_ = v;
    Changed();
}

void TTimer::SetInterval(unsigned ms) {
    // The same interval again changes nothing: a tick that sets its own
    // interval every time must not stretch its period by its run time.
    if (interval_ == ms) return;
    interval_ = ms;
    Changed();
}

// The checks are repeated here, so a tick delivered after the timer was disabled, or its interval
// set to 0, does nothing.
void TTimer::Fire() {
    if (enabled_ && interval_ > 0 && OnTimer) OnTimer(*this);
}

// ---------------------------------------------------------- simple controls

TLabel::TLabel(TComponent* owner, std::string name) : TControl(owner, std::move(name)) {}

TButton::TButton(TComponent* owner, std::string name) : TWinControl(owner, std::move(name)) {}

void TButton::Click() {
    // The form learns the result before OnClick runs, so a handler can
    // take it back (a wrong password keeps the prompt open).
    if (ModalResult != mrNone)
        if (TForm* f = ParentForm()) f->SetModalResult(ModalResult);
    // The base `Click` runs `OnClick` after the modal result was passed on.
    TWinControl::Click();
}

TEdit::TEdit(TComponent* owner, std::string name) : TWinControl(owner, std::move(name)) {}

void TEdit::SetText(std::string v) {
    // Truncation happens before the comparison, so text that only differs beyond the limit changes
    // nothing.
    v = TruncateCharacters(std::move(v), maxLength_);
    if (v == text_) return;
    // A password entry's old text must not linger in freed memory.
    if (passwordChar_ != 0) {
        // Writing through volatile keeps the zeroing from being dropped even though `text_` is
        // replaced on the next line.
        volatile char* old = text_.data();
        for (std::size_t i = 0; i < text_.size(); ++i) old[i] = 0;
    }
    text_ = std::move(v);
    Changed();
    // `OnChange` fires after the peer was told, both for program changes and user edits.
    if (OnChange) OnChange(*this);
}

// User edits take the same path, so the length limit, wiping and `OnChange` all apply to them.
void TEdit::TextEdited(std::string v) { SetText(std::move(v)); }

void TEdit::SetMaxLength(int v) {
    if (maxLength_ == v) return;
    // Negative values become 0, meaning no limit. Existing text is not shortened until the next
    // `SetText`.
    maxLength_ = std::max(v, 0);
    Changed();
}

void TEdit::SetPasswordChar(char c) {
    if (passwordChar_ == c) return;
    passwordChar_ = c;
    Changed();
}

void TEdit::SelectAll() {
    if (auto* p = Peer()) p->SelectAll();
}

TCheckBox::TCheckBox(TComponent* owner, std::string name) : TWinControl(owner, std::move(name)) {}

void TCheckBox::SetChecked(bool v) {
    if (checked_ == v) return;
    checked_ = v;
    Changed();
    // This calls the base `Click`, which only runs `OnClick`. Calling this class's own `Click`
    // would toggle the box again.
    TWinControl::Click();
}

// Toggles through `SetChecked`, which fires `OnClick` only because the state changed.
void TCheckBox::Click() { SetChecked(!checked_); }

TRadioButton::TRadioButton(TComponent* owner, std::string name)
    : TWinControl(owner, std::move(name)) {}

void TRadioButton::SetChecked(bool v) {
    if (checked_ == v) return;
    checked_ = v;
    Changed();
    // Unchecking neither touches the siblings nor fires `OnClick`.
    if (!v) return;
    if (TWinControl* p = Parent()) {
        for (TControl* c : p->Controls()) {
            auto* rb = dynamic_cast<TRadioButton*>(c);
            // Siblings are unchecked through their fields, not through `SetChecked`, so they fire
            // no `OnClick` and do not recurse back here. A button without a parent forms no group.
            if (rb && rb != this && rb->checked_) {
                rb->checked_ = false;
                rb->Changed();
            }
        }
    }
    TWinControl::Click();
}

// Clicking an already checked button returns early in `SetChecked` and fires nothing.
void TRadioButton::Click() { SetChecked(true); }

TComboBox::TComboBox(TComponent* owner, std::string name) : TWinControl(owner, std::move(name)) {}

void TComboBox::SetItems(std::vector<std::string> items) {
    items_ = std::move(items);
    // The selection survives if it is still in range. For example, index 3 with two new items
    // becomes -1.
    if (itemIndex_ >= static_cast<int>(items_.size())) itemIndex_ = -1;
    Changed();
}

void TComboBox::SetItemIndex(int i) {
    // Any index outside -1 to size-1 means no selection. For example, 5 with three items becomes
    // -1.
    if (i < -1 || i >= static_cast<int>(items_.size())) i = -1;
    if (i == itemIndex_) return;
    itemIndex_ = i;
    Changed();
}

std::string TComboBox::Text() const {
    return itemIndex_ >= 0 ? items_[static_cast<std::size_t>(itemIndex_)] : std::string();
}

void TComboBox::SelectedByUser(int i) {
    SetItemIndex(i);
    // `OnChange` fires even when the index did not change, because `SetItemIndex`'s early return
    // does not stop this call.
    if (OnChange) OnChange(*this);
}

TMemo::TMemo(TComponent* owner, std::string name) : TWinControl(owner, std::move(name)) {
    // A memo is white like an entry unless its form says otherwise.
    SetColor(clWindow);
}

void TMemo::SetLines(std::vector<std::string> lines) {
    lines_ = std::move(lines);
    Changed();
}

TGroupBox::TGroupBox(TComponent* owner, std::string name) : TWinControl(owner, std::move(name)) {}

// ------------------------------------------------------------ tabs and pages

TTabSheet::TTabSheet(TComponent* owner, std::string name) : TWinControl(owner, std::move(name)) {}

TTabSheet::~TTabSheet() {
    // The page control lets go of the sheet while its page still exists, so
    // the page's going is no change of page that the form would hear of.
    SetPageControl(nullptr);
}

void TTabSheet::SetPageControl(TPageControl* pc) {
    if (pageControl_ == pc) return;
    // When detaching, the old control's active page falls back to its first remaining page, or to
    // null when none remain.
    if (pageControl_) {
        TPageControl* old = pageControl_;
        std::erase(old->pages_, this);
        if (old->activePage_ == this)
            old->activePage_ = old->pages_.empty() ? nullptr : old->pages_.front();
        old->Changed();
    }
    pageControl_ = pc;
    if (pc) {
        pc->pages_.push_back(this);
        // The first page added to an empty page control becomes its active page.
        if (!pc->activePage_) pc->activePage_ = this;
    }
    // Reparenting also puts the sheet into the page control's `Controls()`, which `TabList` walks.
    SetParent(pc);
    if (pc) pc->Changed();
}

int TTabSheet::PageIndex() const {
    if (!pageControl_) return -1;
    const auto& pages = pageControl_->Pages();
    auto it = std::find(pages.begin(), pages.end(), this);
    // Gives -1 for a sheet that belongs to no page control.
    return it == pages.end() ? -1 : static_cast<int>(it - pages.begin());
}

TPageControl::TPageControl(TComponent* owner, std::string name)
    : TWinControl(owner, std::move(name)) {}

void TPageControl::SetActivePage(TTabSheet* page) {
    // A page of another page control is ignored; null clears the active page.
    if (page && page->PageControl() != this) return;
    if (activePage_ == page) return;
    activePage_ = page;
    Changed();
}

void TPageControl::PageSelectedByUser(int index) {
    // An out-of-range index is ignored without `OnChange`. A valid one fires `OnChange` even if
    // that page was already active.
    if (index < 0 || index >= static_cast<int>(pages_.size())) return;
    SetActivePage(pages_[static_cast<std::size_t>(index)]);
    if (OnChange) OnChange(*this);
}

// --------------------------------------------------------------------- TForm

TForm::TForm(TComponent* owner, std::string name) : TWinControl(owner, std::move(name)) {
    // A form is hidden until it is shown.
    TControl::SetVisible(false);
}

// `destroyed_` keeps `OnDestroy` to a single run when a derived form already called `DoDestroy`
// itself.
TForm::~TForm() { DoDestroy(); }

// Null when there is no peer, or when the peer is not a `TFormPeer`.
TFormPeer* TForm::FormPeer() const { return dynamic_cast<TFormPeer*>(Peer()); }

// The peer is notified even for an equal value, so a running modal loop sees the result being set.
void TForm::SetModalResult(int r) {
    modalResult_ = r;
    Changed();
}

// Searches the ownership tree (`Components`, not `Controls`) with an explicit stack and returns
// the first windowed control other than the form that reports focus.
TWinControl* TForm::FocusedControl() const {
    std::vector<const TComponent*> todo{this};
    while (!todo.empty()) {
        const TComponent* c = todo.back();
        todo.pop_back();
        if (auto* w = dynamic_cast<const TWinControl*>(c); w && w != this && w->Focused())
            return const_cast<TWinControl*>(w);
        for (const auto& child : c->Components()) todo.push_back(child.get());
    }
    return nullptr;
}

void TForm::CreateParams(TCreateParams&) {}

// Routing the property through `Show` and `Hide` keeps the peer and `OnShow` in step with
// `Visible`.
void TForm::SetVisible(bool v) {
    if (v)
        Show();
    else
        Hide();
}

void TForm::Show() {
    bool was = Visible();
    // This names `TControl::SetVisible` explicitly, because this class's override would call
    // `Show` again.
    TControl::SetVisible(true);
    if (auto* p = FormPeer()) p->Show();
    // `OnShow` fires only on a change from hidden to visible.
    if (!was && OnShow) OnShow(*this);
}

void TForm::Hide() {
    TControl::SetVisible(false);
    if (auto* p = FormPeer()) p->Hide();
}

bool TForm::CloseQuery() {
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(*this, canClose);
    return canClose;
}

void TForm::Close() {
    if (!CloseQuery()) return;
    // A modal form is not hidden here. Setting `mrCancel` when no result exists ends the peer's
    // loop, and `ShowModal`'s guard hides the form.
    if (modal_) {
        if (modalResult_ == mrNone) SetModalResult(mrCancel);
        return;
    }
    Hide();
    if (Application().MainForm() == this) Application().Terminate();
}

int TForm::ShowModal() {
    modalResult_ = mrNone;
    modal_ = true;
    // The guard hides the form and clears `modal_` even if a handler throws.
    struct ModalGuard {
        TForm& form;
        ~ModalGuard() {
            form.Hide();
            form.modal_ = false;
        }
    } guard{*this};
    Show();
    Activate();
    // A result already set by `OnShow` or `OnActivate` skips the loop. Without a peer the call
    // returns at once with the current result.
    if (auto* p = FormPeer(); p && modalResult_ == mrNone) p->RunModal();
    return modalResult_;
}

std::vector<TWinControl*> TForm::TabList() {
    std::vector<TWinControl*> out;
    auto walk = [&](auto& self, TWinControl& parent) -> void {
        std::vector<TWinControl*> kids;
        for (TControl* c : parent.Controls())
            if (auto* w = dynamic_cast<TWinControl*>(c)) kids.push_back(w);
        // The sort is stable, so controls with equal `TabOrder` keep attach order. For example, an
        // edit with order 1 and a group box with order 0 holding a button give the list button,
        // then edit.
        std::stable_sort(kids.begin(), kids.end(), [](TWinControl* a, TWinControl* b) {
            return a->TabOrder() < b->TabOrder();
        });
        for (TWinControl* w : kids) {
            // Skipping a hidden or disabled control also skips everything inside it.
            if (!w->Visible() || !w->Enabled()) continue;
            // Containers hand the focus to their children; only leaves take it.
            bool container = dynamic_cast<TGroupBox*>(w) || dynamic_cast<TTabSheet*>(w);
            // A page control is itself a stop when `TabStop` is set, followed only by its active
            // page's controls.
            if (auto* pc = dynamic_cast<TPageControl*>(w)) {
                if (pc->TabStop()) out.push_back(pc);
                if (TTabSheet* page = pc->ActivePage()) self(self, *page);
                continue;
            }
            if (container) {
                self(self, *w);
                continue;
            }
            if (w->TabStop()) out.push_back(w);
            // Other windowed controls that hold children are still walked.
            if (!w->Controls().empty()) self(self, *w);
        }
    };
    walk(walk, *this);
    return out;
}

void TForm::SelectNext(bool forward) {
    auto list = TabList();
    if (list.empty()) return;
    auto it = std::find(list.begin(), list.end(), FocusedControl());
    std::size_t n = list.size();
    std::size_t i;
    if (it == list.end())
        i = forward ? 0 : n - 1;
    else {
        std::size_t cur = static_cast<std::size_t>(it - list.begin());
        // The index wraps around. For example, with n=3, forward from 2 gives 0 and backward from
        // 0 gives 2. Focus outside the list starts at the first control going forward and the last
        // going back.
        i = forward ? (cur + 1) % n : (cur + n - 1) % n;
    }
    list[i]->SetFocus();
}

void TForm::Activate() {
    // Without a chosen control the focus starts at the first one in tab
    // order, so a dialog opens ready for typing in its first entry.
    TWinControl* target = ActiveControl;
    // `ActiveControl` is passed over when it is null or cannot take focus.
    if (!target || !target->CanFocus()) {
        auto list = TabList();
        target = list.empty() ? nullptr : list.front();
    }
    if (target) target->SetFocus();
    if (OnActivate) OnActivate(*this);
}

TSize TForm::OuterSize() const {
    if (TFormPeer* p = FormPeer()) {
        const TSize outer = p->OuterSize();
        // A zero or negative dimension means the frame is not known yet.
        if (outer.cx > 0 && outer.cy > 0) return outer;
    }
    return {ClientWidth(), ClientHeight()};
}

void TForm::FrameChanged() {
    if (OnFrameChange) OnFrameChange(*this);
}

void TForm::DoCreate() {
    // `created_` keeps `OnCreate` to a single run.
    if (created_) return;
    created_ = true;
    if (OnCreate) OnCreate(*this);
}

void TForm::DoDestroy() {
    if (destroyed_) return;
    destroyed_ = true;
    if (OnDestroy) OnDestroy(*this);
}

// -------------------------------------------------------------- TApplication

TApplication& Application() {
    // The object is built on first use and lives until the program exits.
    static TApplication app;
    return app;
}

void TApplication::Adopt(std::unique_ptr<TForm> form) {
    TForm* raw = form.get();
    forms_.push_back(std::move(form));
    // The first form adopted becomes the main form.
    if (!mainForm_) mainForm_ = raw;
    if (backend_) {
        // `Realize` gives the form its peers before `Show`, so `Show` can reach the window.
        backend_->Realize(*raw);
        // A form that asked to be visible while it was being built appears
        // now that it has a window.
        if (raw->Visible()) raw->Show();
    }
}

void TApplication::Run() {
    // Without a main form, `Run` does nothing.
    if (!mainForm_) return;
    if (ShowMainForm) mainForm_->Show();
    // A `Terminate` that already happened, for example from `OnShow`, skips the loop.
    if (backend_ && !terminated_) backend_->Run();
}

void TApplication::ProcessMessages() {
    if (backend_) backend_->ProcessMessages();
}

void TApplication::Terminate() {
    // The flag is set even without a backend.
    terminated_ = true;
    if (backend_) backend_->Terminate();
}

void TApplication::ShowException(const std::exception& e) {
    // Without a platform dialog service the exception is not shown.
    if (auto* d = Platform().Dialogs) d->ShowException(Title, e.what());
}

void TApplication::DestroyForms() {
    while (!forms_.empty()) {
        std::unique_ptr<TForm> last = std::move(forms_.back());
        forms_.pop_back();
        // `mainForm_` is cleared before the form's destructor runs, so it never names a dying
        // form.
        if (last.get() == mainForm_) mainForm_ = nullptr;
        last.reset();
    }
    mainForm_ = nullptr;
}

void TApplication::Reset() {
    DestroyForms();
    terminated_ = false;
    OnMessage = nullptr;
    Title.clear();
    ShowMainForm = true;
    // Only the pointer is dropped; the backend object is left to whoever owns it.
    backend_ = nullptr;
}

}  // namespace qlx
