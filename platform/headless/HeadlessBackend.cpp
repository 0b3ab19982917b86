/*
 * Implements the display-less backend. Every realized component gets a recording peer, and all
 * peers share one Registry holding the simulated clock, the focused control, the components with a
 * live peer and the timers in creation order. The backend itself plays every platform service,
 * recording boxes, sounds and cursor calls instead of performing them. Time moves only through
 * AdvanceTime or FireTimer, which run timer handlers synchronously. The input calls drive KeyDown,
 * KeyPress and Click in keyboard or mouse order, then apply the native control's default action.
 */
#include "platform/headless/HeadlessBackend.h"

#include <algorithm>
#include <set>

namespace qlx {

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx; every other byte begins a character. In 'é',
// encoded as 0xC3 0xA9, only 0xC3 starts one.
bool StartsCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// Counts characters, not bytes, so MaxLength limits what the user sees.
std::size_t CharacterCount(const std::string& s) {
    return static_cast<std::size_t>(std::count_if(s.begin(), s.end(), StartsCharacter));
}

// Pops continuation bytes and then their lead byte, removing one whole character; an empty string
// stays empty.
void DropLastCharacter(std::string& s) {
    while (!s.empty()) {
        char c = s.back();
        s.pop_back();
        if (StartsCharacter(c)) break;
    }
}

}  // namespace

class HeadlessTimerPeer;

// Shared by pointer with every peer, so a peer that outlives the backend still finds it; backend
// is set to null when the backend is destroyed.
struct HeadlessBackend::Registry {
    HeadlessBackend* backend = nullptr;
    unsigned long long now = 0;
    TWinControl* focused = nullptr;
    // Hide consults this set so that focus is never restored to a control that has already been
    // destroyed.
    std::set<const TComponent*> alive;  // windowed controls with a live peer
    std::vector<HeadlessTimerPeer*> timers;     // in creation order
};

namespace {

using Registry = HeadlessBackend::Registry;

// Every component with a RecordingPeer enters alive while its peer exists. The destructor also
// clears the focus if this component held it, so focused never points at a freed control.
template <class Base>
class RecordingPeer : public Base {
public:
    RecordingPeer(std::shared_ptr<Registry> registry, TComponent& component)
        : registry_(std::move(registry)), component_(component) {
        registry_->alive.insert(&component_);
    }
    ~RecordingPeer() override {
        registry_->alive.erase(&component_);
        if (registry_->focused == &component_) registry_->focused = nullptr;
    }
    void Changed() override { ++changed; }
    // Non-windowed components and a control that already has the focus are ignored, so OnEnter
    // runs once for each real move of the focus.
    void SetFocus() override {
        auto* w = dynamic_cast<TWinControl*>(&component_);
        if (!w || registry_->focused == w) return;
        registry_->focused = w;
        // Edits mark their whole text when the focus moves into them, so
        // typing replaces what was there.
        allSelected = dynamic_cast<TEdit*>(w) != nullptr;
        if (w->OnEnter) w->OnEnter(*w);
    }
    bool Focused() const override { return registry_->focused == &component_; }
    void SelectAll() override { allSelected = true; }

    int changed = 0;
    int shown = 0;
    bool allSelected = false;

protected:
    std::shared_ptr<Registry> registry_;
    TComponent& component_;
};

class EditPeer final : public RecordingPeer<TPeer> {
public:
    EditPeer(std::shared_ptr<Registry> registry, TEdit& edit)
        : RecordingPeer(std::move(registry), edit), text_(edit.Text()) {}
    // The whole-text mark survives a change notice only when the text is unchanged; any new text
    // unmarks it. text_ keeps the text from the last notice to compare against.
    void Changed() override {
        ++changed;
        auto& edit = static_cast<TEdit&>(component_);
        if (edit.Text() != text_) allSelected = false;
        text_ = edit.Text();
    }

private:
    std::string text_;
};

class FormPeer final : public RecordingPeer<TFormPeer> {
public:
    using RecordingPeer::RecordingPeer;
    // Remembers a focus held outside this form, for Hide to restore. FrameChanged is called only
    // when Frame differs from the frame this form last learned, so showing a form again with the
    // same frame does not notify it again.
    void Show() override {
        ++shown;
        TWinControl* f = registry_->focused;
        if (f && f->ParentForm() != &component_) savedFocus_ = f;
        // The window manager frames the window as it maps it.
        if (HeadlessBackend* b = registry_->backend; b && b->Frame != frame_) {
            frame_ = b->Frame;
            static_cast<TForm&>(component_).FrameChanged();
        }
    }
    // Without a known frame the outer size is 0 x 0; with a 10 x 30 frame, a 200 x 100 client
    // becomes 210 x 130.
    TSize OuterSize() const override {
        if (frame_ == TSize{}) return {};
        const auto& form = static_cast<const TForm&>(component_);
        return {form.ClientWidth() + frame_.cx, form.ClientHeight() + frame_.cy};
    }
    void Hide() override {
        // The focus goes back to where it was before this form appeared.
        TWinControl* f = registry_->focused;
        // The focus is moved back only when it lies inside this form; it returns to the saved
        // control only if that control is still alive, and otherwise no control is focused.
        if (f && f->ParentForm() == &component_) {
            registry_->focused =
                savedFocus_ && registry_->alive.count(savedFocus_) ? savedFocus_ : nullptr;
        }
        savedFocus_ = nullptr;
    }
    void RunModal() override {
        auto& form = static_cast<TForm&>(component_);
        HeadlessBackend* b = registry_->backend;
        if (!b || !b->OnShowModal) return;
        int r = b->OnShowModal(form);
        // A handler's result is applied only when it is non-zero and the form has not set a result
        // of its own.
        if (r != mrNone && form.ModalResult() == mrNone) form.SetModalResult(r);
    }

private:
    TWinControl* savedFocus_ = nullptr;
    TSize frame_{};
};

}  // namespace

// start_ is the moment the current interval began. A timer created at 100 ms with a 250 ms
// interval is due at 350 ms.
class HeadlessTimerPeer final : public TPeer {
public:
    HeadlessTimerPeer(std::shared_ptr<Registry> registry, TTimer& timer)
        : registry_(std::move(registry)), timer_(timer), start_(registry_->now) {
        registry_->timers.push_back(this);
    }
    // Leaving the list is what makes AdvanceTime skip a timer that a handler freed.
    ~HeadlessTimerPeer() override { std::erase(registry_->timers, this); }
    // Any change of interval or state starts the count anew.
    void Changed() override {
        start_ = registry_->now;
        ++changed;
    }
    bool Ticking() const { return timer_.Enabled() && timer_.Interval() > 0; }
    unsigned long long Due() const { return start_ + timer_.Interval(); }
    void Restart() { start_ = registry_->now; }
    TTimer& Timer() { return timer_; }
    int changed = 0;

private:
    std::shared_ptr<Registry> registry_;
    TTimer& timer_;
    unsigned long long start_;
};

// ------------------------------------------------------------------ set-up

HeadlessBackend::HeadlessBackend() : registry_(std::make_shared<Registry>()) {
    // Set before anything can realize a form, since FormPeer and RunModal reach the backend
    // through the registry.
    registry_->backend = this;
    Install();
    Application().SetBackend(this);
}

HeadlessBackend::~HeadlessBackend() {
    // Reset runs only when this backend is still the application's; afterwards a null backend
    // makes surviving form peers stop consulting it.
    if (Application().Backend() == this) Application().Reset();
    registry_->backend = nullptr;
    Uninstall();
}

void HeadlessBackend::Install() {
    if (installed_) return;
    // The guard keeps a second Install from overwriting previous_ with this backend's own
    // pointers. The whole record is saved, so Uninstall also restores PictureStore.
    previous_ = Platform();
    Platform().Dialogs = this;
    Platform().Process = this;
    Platform().Screen = this;
    Platform().Sound = this;
    installed_ = true;
}

void HeadlessBackend::Uninstall() {
    if (!installed_) return;
    Platform() = previous_;
    installed_ = false;
}

// ------------------------------------------------------------- TAppBackend

void HeadlessBackend::Realize(TForm& form) {
    TCreateParams params;
    form.CreateParams(params);
    // Keyed by the form's address; realizing the same form again overwrites its entry.
    CreateParams[&form] = params;
    RealizeComponent(form);
}

void HeadlessBackend::RealizeComponent(TComponent& c) {
    // Forms are tested first, then timers and edits; every other component gets a plain recording
    // peer. The recursion then realizes each owned component, depth first.
    if (auto* f = dynamic_cast<TForm*>(&c))
        c.SetPeer(std::make_unique<FormPeer>(registry_, *f));
    else if (auto* t = dynamic_cast<TTimer*>(&c))
        c.SetPeer(std::make_unique<HeadlessTimerPeer>(registry_, *t));
    else if (auto* e = dynamic_cast<TEdit*>(&c))
        c.SetPeer(std::make_unique<EditPeer>(registry_, *e));
    else
        c.SetPeer(std::make_unique<RecordingPeer<TPeer>>(registry_, c));
    for (const auto& child : c.Components()) RealizeComponent(*child);
}

void HeadlessBackend::Run() {
    ++RunCalls;
    if (OnRun) OnRun();
}

void HeadlessBackend::ProcessMessages() { ++ProcessMessagesCalls; }

void HeadlessBackend::Terminate() { Terminated = true; }

int HeadlessBackend::ChangedCount(const TComponent& c) const {
    // EditPeer derives from RecordingPeer<TPeer>, so the first cast covers edits as well. A
    // component without a peer counts 0.
    if (auto* p = dynamic_cast<RecordingPeer<TPeer>*>(c.Peer())) return p->changed;
    if (auto* p = dynamic_cast<RecordingPeer<TFormPeer>*>(c.Peer())) return p->changed;
    if (auto* p = dynamic_cast<HeadlessTimerPeer*>(c.Peer())) return p->changed;
    return 0;
}

int HeadlessBackend::ShowCount(const TForm& f) const {
    auto* p = dynamic_cast<RecordingPeer<TFormPeer>*>(f.Peer());
    return p ? p->shown : 0;
}

// ------------------------------------------------------------------ services

int HeadlessBackend::MessageDlg(const std::string& text, TMsgDlgType type, TMsgDlgBtn button,
                                int helpContext) {
    Messages.push_back({text, type, button, helpContext});
    // The box is recorded first, so the handler sees it as Messages.back().
    if (OnMessageDlg) OnMessageDlg(Messages.back());
    return ModalResultOf(button);
}

void HeadlessBackend::ShowException(const std::string& title, const std::string& message) {
    Exceptions.emplace_back(title, message);
}

// Throwing instead of ending the process lets a test catch the exit code.
void HeadlessBackend::Exit(int code) { throw HeadlessExit{code}; }

int HeadlessBackend::ShowCursor(bool show) {
    CursorCalls.push_back(show);
    // Starting from 0, a hide gives -1 and the next show gives 0 again.
    return show ? ++CursorCount : --CursorCount;
}

TSize HeadlessBackend::WindowSize(std::uintptr_t window) {
    auto it = ForeignWindows.find(window);
    return it == ForeignWindows.end() ? TSize{} : it->second;
}

void HeadlessBackend::PlaySound(const char* path, unsigned flags) {
    Sounds.push_back({path ? std::optional<std::string>(path) : std::nullopt, flags});
}

// -------------------------------------------------------------------- timers

unsigned long long HeadlessBackend::Now() const { return registry_->now; }

void HeadlessBackend::FireTimer(TTimer& timer) {
    // Restarting first means the next interval is measured from now, as it would be after a real
    // tick.
    if (auto* p = dynamic_cast<HeadlessTimerPeer*>(timer.Peer())) p->Restart();
    timer.Fire();
}

// Each pass finds the earliest due time among ticking timers; end + 1 means none is due within the
// window. With a 100 ms interval, advancing 250 ms from 0 fires at 100 and at 200, and then the
// clock stops at 250. Timers that are disabled or have a zero interval never tick.
void HeadlessBackend::AdvanceTime(unsigned ms) {
    const unsigned long long end = registry_->now + ms;
    for (;;) {
        unsigned long long next = end + 1;
        for (HeadlessTimerPeer* t : registry_->timers)
            if (t->Ticking()) next = std::min(next, t->Due());
        if (next > end) break;
        registry_->now = next;
        // A handler may change or free timers; each one due is looked up
        // again before it fires.
        std::vector<HeadlessTimerPeer*> due;
        for (HeadlessTimerPeer* t : registry_->timers)
            if (t->Ticking() && t->Due() == next) due.push_back(t);
        for (HeadlessTimerPeer* t : due) {
            auto& live = registry_->timers;
            // Skips a timer that an earlier handler in this pass freed.
            if (std::find(live.begin(), live.end(), t) == live.end()) continue;
            // Skips a timer that an earlier handler disabled, or restarted by changing it.
            if (!t->Ticking() || t->Due() != next) continue;
            t->Restart();
            t->Timer().Fire();
        }
    }
    // The clock always reaches end, even when nothing fired.
    registry_->now = end;
}

// --------------------------------------------------------------------- input

TWinControl* HeadlessBackend::FocusedControl() const { return registry_->focused; }

namespace {

// Searches depth first over the form and everything it owns, taking children from the back of the
// stack. When several buttons match, the last child is therefore visited first. Only a button that
// can take the focus counts.
TButton* FindButton(TForm& form, bool wantDefault) {
    std::vector<TComponent*> todo{&form};
    while (!todo.empty()) {
        TComponent* c = todo.back();
        todo.pop_back();
        if (auto* b = dynamic_cast<TButton*>(c)) {
            if ((wantDefault ? b->Default : b->Cancel) && b->CanFocus()) return b;
        }
        for (const auto& child : c->Components()) todo.push_back(child.get());
    }
    return nullptr;
}

// What the native control does with a character that its handlers let through.
void DefaultCharAction(TWinControl& target, char ch, bool& allSelected) {
    if (auto* e = dynamic_cast<TEdit*>(&target)) {
        if (e->ReadOnly) return;
        std::string text = allSelected ? std::string() : e->Text();
        if (ch == '\b') {
            if (!allSelected) DropLastCharacter(text);
        } else if (static_cast<unsigned char>(ch) >= 0x20) {
            if (e->MaxLength() > 0 &&
                CharacterCount(text) >= static_cast<std::size_t>(e->MaxLength()))
                return;
            text.push_back(ch);
        } else {
            return;
        }
        allSelected = false;
        e->TextEdited(std::move(text));
        return;
    }
    if (ch == ' ' && (dynamic_cast<TButton*>(&target) || dynamic_cast<TCheckBox*>(&target) ||
                      dynamic_cast<TRadioButton*>(&target)))
        target.Click();
}

// Controls whose peer is not a RecordingPeer<TPeer>, forms among them, share one dummy that is
// reset to false on every call, so no selection ever persists for them.
bool& SelectionFlag(TWinControl& target) {
    static bool none = false;
    if (auto* p = dynamic_cast<RecordingPeer<TPeer>*>(target.Peer())) return p->allSelected;
    none = false;
    return none;
}

}  // namespace

void HeadlessBackend::PressKey(TWinControl& target, std::uint16_t vk, TShiftState shift) {
    // A disabled target gets nothing: no KeyDown, character or default action.
    if (!target.Enabled()) return;
    std::uint16_t key = vk;
    target.KeyDown(key, shift);
    // A KeyDown handler that sets key to 0 swallows the key before any dialog handling.
    if (key == 0) return;
    TForm* form = target.ParentForm();
    // Keys the dialog handles before any character is made.
    if (key == VK_TAB && !(shift & (ssCtrl | ssAlt))) {
        if (form) form->SelectNext(!(shift & ssShift));
        return;
    }
    if (key == VK_RETURN) {
        // Enter on a focused button presses that button rather than the form's default button.
        if (auto* b = dynamic_cast<TButton*>(&target)) {
            b->Click();
            return;
        }
        if (TButton* d = form ? FindButton(*form, true) : nullptr) {
            d->Click();
            return;
        }
    }
    if (key == VK_ESCAPE) {
        if (TButton* c = form ? FindButton(*form, false) : nullptr) {
            c->Click();
            return;
        }
    }
    // Only Enter, Backspace, Escape, Space, digits and letters make characters. Letters are
    // lowercase unless Shift is held, while digits ignore Shift, so Shift+'1' still gives '1'.
    char ch = 0;
    switch (key) {
        case VK_RETURN: ch = '\r'; break;
        case VK_BACK: ch = '\b'; break;
        case VK_ESCAPE: ch = 27; break;
        case VK_SPACE: ch = ' '; break;
        default:
            if (key >= '0' && key <= '9') ch = static_cast<char>(key);
            if (key >= 'A' && key <= 'Z')
                ch = static_cast<char>((shift & ssShift) ? key : key - 'A' + 'a');
            break;
    }
    // With Ctrl or Alt held, no character is sent to the control.
    if (ch == 0 || (shift & (ssCtrl | ssAlt))) return;
    target.KeyPress(ch);
    // The default action runs only while ch is still non-zero after KeyPress.
    if (ch != 0) DefaultCharAction(target, ch, SelectionFlag(target));
}

void HeadlessBackend::PressKey(std::uint16_t vk, TShiftState shift) {
    if (TWinControl* f = FocusedControl()) PressKey(*f, vk, shift);
}

// Groups each lead byte with the continuation bytes that follow it. Single-byte characters pass
// through KeyPress and the default action. A multi-byte character skips KeyPress and is appended
// directly to a writable edit, within MaxLength; any other control ignores it.
void HeadlessBackend::Type(TWinControl& target, std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        std::size_t len = 1;
        while (i + len < text.size() && !StartsCharacter(text[i + len])) ++len;
        if (len == 1) {
            char ch = text[i];
            target.KeyPress(ch);
            if (ch != 0) DefaultCharAction(target, ch, SelectionFlag(target));
        } else if (auto* e = dynamic_cast<TEdit*>(&target); e && !e->ReadOnly) {
            bool& all = SelectionFlag(target);
            std::string t = all ? std::string() : e->Text();
            if (e->MaxLength() == 0 ||
                CharacterCount(t) < static_cast<std::size_t>(e->MaxLength())) {
                t.append(text.substr(i, len));
                all = false;
                e->TextEdited(std::move(t));
            }
        }
        i += len;
    }
}

void HeadlessBackend::Type(std::string_view text) {
    if (TWinControl* f = FocusedControl()) Type(*f, text);
}

void HeadlessBackend::MouseClick(TControl& target, TMouseButton button, int x, int y) {
    // A disabled or hidden control, or any such ancestor, swallows the whole click.
    for (const TControl* c = &target; c; c = c->Parent())
        if (!c->Enabled() || !c->Visible()) return;
    TShiftState state = button == TMouseButton::mbLeft    ? ssLeft
                        : button == TMouseButton::mbRight ? ssRight
                                                          : ssMiddle;
    auto* w = dynamic_cast<TWinControl*>(&target);
    // Only a left click moves the focus, only into a windowed tab stop, never onto a form, and
    // before MouseDown, as a real click does.
    if (w && button == TMouseButton::mbLeft && w->TabStop() && !dynamic_cast<TForm*>(w))
        w->SetFocus();
    target.MouseDown(button, state, x, y);
    if (button == TMouseButton::mbLeft) target.Click();
    // MouseUp gets an empty shift state, since the button is already released.
    target.MouseUp(button, 0, x, y);
}

}  // namespace qlx
