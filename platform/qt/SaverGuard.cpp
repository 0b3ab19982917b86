#include "platform/qt/SaverGuard.h"

#include <QtGui/qguiapplication_platform.h>

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "platform/vcl/Components.h"

// Included last: Xlib's macros (None, Bool, KeyPress, ...) collide with Qt's
// names and with our own.
#include <X11/Xlib.h>

namespace qlx::qt {

namespace {

// Qt's own connection: a grab belongs to the client that made it, and only
// on Qt's connection do the keys that a grab sends reach our widgets.
Display* QtDisplay() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

// How long a grab that another program holds at the start is asked for
// again before the user is told; asking goes on after that all the same.
constexpr auto GrabRetryTime = std::chrono::seconds(3);
constexpr int RetryInterval = 50;   // ms, while a grab is missing
constexpr int WatchInterval = 250;  // ms, once both are held

struct Guard {
    QPointer<QWidget> saver;
    Window window = 0;
    QPointer<QTimer> watch;  // owned by the saver widget, gone with it
    std::chrono::steady_clock::time_point started;
    bool keyboard = false;
    bool pointer = false;
    bool warned = false;
};

// Never destroyed: nothing of it may run after the toolkit is gone.
Guard& TheGuard() {
    static Guard* guard = new Guard;
    return *guard;
}

std::set<Window> OurWindows() {
    std::set<Window> ours;
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->handle()) ours.insert(static_cast<Window>(w->winId()));
    return ours;
}

bool Viewable(Display* d, Window w, bool* inputOnly = nullptr) {
    XWindowAttributes attrs{};
    if (!XGetWindowAttributes(d, w, &attrs)) return false;
    if (inputOnly) *inputOnly = attrs.c_class == InputOnly;
    return attrs.map_state == IsViewable;
}

int IgnoreErrors(Display*, XErrorEvent*) {
    return 0;
}

// Puts the saver back above every window of other programs, and our own
// windows that were above it (the prompt, a message box) back above it.
void KeepOnTop(Display* d, Guard& g) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return;
    const std::set<Window> ours = OurWindows();
    std::vector<Window> oursAbove;
    bool seen = false;
    bool covered = false;
    // Children come bottom first.
    for (unsigned i = 0; i < count; ++i) {
        const Window w = children[i];
        if (w == g.window) {
            seen = true;
            continue;
        }
        if (!seen) continue;
        if (ours.contains(w)) {
            oursAbove.push_back(w);
            continue;
        }
        bool inputOnly = false;
        if (Viewable(d, w, &inputOnly) && !inputOnly) covered = true;
    }
    if (children) XFree(children);
    if (!seen || !covered) return;
    XRaiseWindow(d, g.window);
    for (Window w : oursAbove) XRaiseWindow(d, w);
}

void Watch() {
    Guard& g = TheGuard();
    Display* d = QtDisplay();
    if (!d || !g.saver || !g.saver->isVisible()) return;
    // A window may vanish between the question and the answer.
    XSync(d, False);
    auto previous = XSetErrorHandler(IgnoreErrors);
    if (!Viewable(d, g.window)) {
        // Unmapping the window also ended our grabs on it.
        XMapRaised(d, g.window);
        XSync(d, False);
        g.keyboard = g.pointer = false;
    }
    KeepOnTop(d, g);
    if (!g.keyboard) {
        g.keyboard = XGrabKeyboard(d, g.window, True, GrabModeAsync, GrabModeAsync, CurrentTime) ==
                     GrabSuccess;
    }
    if (!g.pointer) {
        g.pointer =
            XGrabPointer(d, g.window, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                         GrabModeAsync, GrabModeAsync, 0, 0, CurrentTime) == GrabSuccess;
    }
    XSync(d, False);
    XSetErrorHandler(previous);

    const bool held = g.keyboard && g.pointer;
    if (!held && !g.warned && std::chrono::steady_clock::now() - g.started > GrabRetryTime) {
        g.warned = true;
        std::fputs(
            "qlx: another program holds the keyboard or the mouse; "
            "it may still see input while the saver runs\n",
            stderr);
    }
    if (g.watch) g.watch->setInterval(held ? WatchInterval : RetryInterval);
}

// ---- losing the display

bool displayAlive = false;

// The password entries' text, wiped in place: the component's own bytes,
// never through its peer or any other toolkit object.
void WipeEntries(TComponent& c) {
    if (auto* edit = dynamic_cast<TEdit*>(&c); edit && edit->PasswordChar() != 0) {
        auto& text = const_cast<std::string&>(edit->Text());
        explicit_bzero(text.data(), text.size());
    }
    for (const auto& child : c.Components()) WipeEntries(*child);
}

[[noreturn]] void EndNow() {
    for (const auto& form : Application().Forms()) WipeEntries(*form);
    std::fputs("qlx: the connection to the display was lost\n", stderr);
    std::fflush(nullptr);
    std::_Exit(1);
}

int OnIoError(Display*) {
    EndNow();
}

// The toolkit ends the program with exit() when its connection breaks;
// our own ends never call exit() while the display is alive.
void AtExit() {
    if (displayAlive) EndNow();
}

}  // namespace

void GuardSaverWindow(QWidget& saver) {
    Guard& g = TheGuard();
    if (!QtDisplay()) return;
    const auto window = static_cast<Window>(saver.winId());
    if (g.saver == &saver && g.window == window && g.watch) return;
    ReleaseSaverWindow(saver);
    g.saver = &saver;
    g.window = window;
    g.started = std::chrono::steady_clock::now();
    g.keyboard = g.pointer = g.warned = false;
    g.watch = new QTimer(&saver);
    QObject::connect(g.watch, &QTimer::timeout, [] { Watch(); });
    g.watch->start(RetryInterval);
    Watch();
}

void ReleaseSaverWindow(QWidget& saver) {
    Guard& g = TheGuard();
    if (g.saver != &saver) return;
    if (Display* d = QtDisplay()) {
        if (g.keyboard) XUngrabKeyboard(d, CurrentTime);
        if (g.pointer) XUngrabPointer(d, CurrentTime);
        XFlush(d);
    }
    delete g.watch.data();
    g = Guard{};
}

void EndOnDisplayLoss() {
    if (!QtDisplay()) return;
    static bool installed = false;
    if (!installed) {
        installed = true;
        XSetIOErrorHandler(OnIoError);
        std::atexit(AtExit);
    }
    displayAlive = true;
}

void DisplayGone() {
    displayAlive = false;
}

}  // namespace qlx::qt
