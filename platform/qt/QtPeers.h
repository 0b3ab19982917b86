#pragma once

// The Qt side of the components; internal to platform/qt.

#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "platform/vcl/Components.h"

class QWindow;

namespace qlx::qt {

class ControlPeer;
class FormPeer;
class ImagePeer;

// What the peers share: the backend's state that crosses forms.
struct Core {
    std::set<ImagePeer*> images;
    std::set<FormPeer*> forms;
    std::vector<QEventLoop*> loops;  // the modal loops, innermost last
    int modalDepth = 0;
    int cursorCount = 0;
    bool terminated = false;
    bool showingError = false;

    // Copies what changed in every visible picture to the screen.
    void FlushImages();
    // Runs component code from a Qt callback. An error that escapes a
    // handler is shown with the application's error box and the loop goes
    // on, as the class library's message loop does; exceptions must never
    // unwind through Qt's frames.
    void Guard(const std::function<void()>& f);

    // The full-screen saver form being shown, if any.
    FormPeer* FullScreenForm() const;
    // A modal window (form or message box) opens or closes; the saver form
    // keeps its grabs meanwhile.
    void ModalStarted();
    void ModalEnded();
    // Window flags for a modal window on top of whatever is showing.
    Qt::WindowFlags ModalFlags(Qt::WindowFlags base) const;
};

// A Qt widget class with its events routed through a peer first.
template <class W>
class Hooked : public W {
public:
    using W::W;
    std::function<bool(QEvent*, const std::function<bool()>&)> hook;

protected:
    bool event(QEvent* e) override {
        if (hook) return hook(e, [this, e] { return W::event(e); });
        return W::event(e);
    }
};

// Peers of controls: the common properties and the input routing.
class ControlPeer : public TFormPeer {
public:
    ControlPeer(Core& core, TControl& control);
    ~ControlPeer() override;

    void Changed() override;
    void SetFocus() override;
    bool Focused() const override;
    void SelectAll() override {}
    // Controls are not forms; these are for FormPeer.
    void Show() override {}
    void Hide() override {}
    void RunModal() override {}

    QWidget* Widget() const { return widget_; }
    // The widget children are placed in (a tab sheet's page, a form's
    // client area).
    virtual QWidget* Container() const { return widget_; }
    TControl& Control() const { return control_; }

    // Routes one event of the widget; base runs the widget's own handling.
    bool Event(QEvent* e, const std::function<bool()>& base);

protected:
    template <class W>
    W* Adopt(W* widget) {
        widget->hook = [this](QEvent* e, const std::function<bool()>& base) {
            return Event(e, base);
        };
        widget_ = widget;
        return widget;
    }
    // Parent, geometry, visibility, enabled, font; then the kind's own.
    virtual void ApplyCommon();
    virtual void Apply() {}
    // Where the widget goes: the parent's container, or the owner form's.
    QWidget* ParentWidget() const;
    bool KeyEvent(QEvent* e, const std::function<bool()>& base);
    bool MouseEvent(QEvent* e, const std::function<bool()>& base);
    virtual bool CloseEvent(QEvent*, const std::function<bool()>& base) { return base(); }
    // The widget was shown, moved, resized or activated.
    virtual bool GeometryEvent(QEvent*, const std::function<bool()>& base) { return base(); }
    // Deletes the widget now (peers whose members the widget uses call it
    // first in their destructor).
    void DestroyWidget();

    Core& core_;
    TControl& control_;
    QPointer<QWidget> widget_;
    bool applying_ = false;  // signals caused by our own updates are not input
};

class FormPeer final : public ControlPeer {
public:
    FormPeer(Core& core, TForm& form, const TCreateParams& params);
    ~FormPeer() override;

    void Changed() override;
    void Show() override;
    void Hide() override;
    void RunModal() override;

    TForm& Form() const { return static_cast<TForm&>(control_); }
    bool FullScreen() const;
    // A child window lives in another program's window and is never the
    // full-screen saver, even when that window does not exist.
    bool Embedded() const { return (params_.Style & WS_CHILD) != 0; }
    // The keyboard and pointer grabs of the full-screen form, and its
    // watch against being unmapped or covered (held until it hides).
    void Grab();
    void Ungrab();
    // Puts Qt's tab chain in the order of the form's tab list.
    void SyncTabOrder();
    // Input on a cover window of another screen, as input on this form.
    bool ForwardedEvent(QWidget* cover, QEvent* e);
    // The close box or Alt+F4: true when the form let itself be closed.
    bool RequestClose();
    TSize OuterSize() const override;

private:
    void ApplyCommon() override;
    void ApplyWindowFlags();
    void PlaceWindow();
    void CoverOtherScreens();
    void EmbedInForeignParent();
    void FollowForeignParent();
    bool CloseEvent(QEvent* e, const std::function<bool()>& base) override;
    bool GeometryEvent(QEvent* e, const std::function<bool()>& base) override;

    TCreateParams params_;
    std::unique_ptr<QWindow> foreign_;  // declared before the widget it holds
    std::unique_ptr<QWidget> top_;
    std::vector<std::unique_ptr<QWidget>> covers_;
    std::unique_ptr<QTimer> parentWatch_;
    QEventLoop* loop_ = nullptr;
    QRect placed_;  // the bounds last given to the window
    TSize reportedOuter_{};  // the outer size the form was last told of
};

class ImagePeer final : public ControlPeer {
public:
    ImagePeer(Core& core, TImage& image);
    ~ImagePeer() override;
    // Repaints the part of the widget that shows the picture's dirty area.
    void Flush();
    void Paint(QWidget& w, const QRect& exposed);

private:
    void Apply() override;
    // Shows the picture from shared memory when wanted and possible, from
    // Qt's copy otherwise.
    void UseSharedMemory(bool wanted);
    bool SharedMemoryFits() const;
    bool GeometryEvent(QEvent* e, const std::function<bool()>& base) override;
    TImage& Image() const { return static_cast<TImage&>(control_); }
    int lastWidth_ = -1, lastHeight_ = -1;
    const void* lastBits_ = nullptr;
    bool shmFailed_ = false;
};

class TimerPeer final : public TPeer {
public:
    TimerPeer(Core& core, TTimer& timer);
    void Changed() override;

private:
    Core& core_;
    TTimer& timer_;
    QTimer qtimer_;
};

// Gives the component and everything it owns its peers.
void RealizeTree(Core& core, TComponent& c);

// Qt's text of a UTF-8 string and back.
QString Text(const std::string& s);
std::string Utf8(const QString& s);

}  // namespace qlx::qt
