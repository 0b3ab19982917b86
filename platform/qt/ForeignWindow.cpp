#include "platform/qt/QtBackend.h"

// Kept apart from the Qt sources and included last: Xlib's macros (None,
// Bool, KeyPress, ...) collide with Qt's names and with our own.
#include <X11/Xlib.h>

#include <mutex>

namespace qlx {

namespace {

// A connection of our own, so the query works whatever Qt platform plugin
// runs (offscreen in tests) and never disturbs Qt's own connection.
Display* OwnDisplay() {
    static Display* display = XOpenDisplay(nullptr);
    return display;
}

int windowErrors = 0;
int CountError(Display*, XErrorEvent*) {
    ++windowErrors;
    return 0;
}

}  // namespace

TSize ForeignWindowSize(std::uintptr_t wid) {
    static std::mutex lock;
    std::lock_guard guard(lock);
    Display* d = OwnDisplay();
    if (!d || wid == 0) return {};
    // A window that has gone answers BadWindow; that must be a result, not
    // the default handler's exit.
    XSync(d, False);
    windowErrors = 0;
    auto previous = XSetErrorHandler(CountError);
    XWindowAttributes attrs{};
    Status ok = XGetWindowAttributes(d, static_cast<Window>(wid), &attrs);
    XSync(d, False);
    XSetErrorHandler(previous);
    if (!ok || windowErrors) return {};
    return {attrs.width, attrs.height};
}

bool IsForeignPreviewHost(std::uintptr_t wid) {
    static std::mutex lock;
    std::lock_guard guard(lock);
    Display* d = OwnDisplay();
    if (!d || wid == 0) return false;
    XSync(d, False);
    windowErrors = 0;
    auto previous = XSetErrorHandler(CountError);
    XWindowAttributes attrs{};
    Status ok = XGetWindowAttributes(d, static_cast<Window>(wid), &attrs);
    XSync(d, False);
    XSetErrorHandler(previous);
    if (!ok || windowErrors || !attrs.screen) return false;
    const bool root = static_cast<Window>(wid) == attrs.root;
    const bool wholeScreen =
        attrs.width >= WidthOfScreen(attrs.screen) && attrs.height >= HeightOfScreen(attrs.screen);
    return !root && !wholeScreen && attrs.c_class == InputOutput && attrs.width > 0 &&
           attrs.height > 0;
}

void ShowForeignWindow(std::uintptr_t wid) {
    static std::mutex lock;
    std::lock_guard guard(lock);
    Display* d = OwnDisplay();
    if (!d || wid == 0) return;
    XSync(d, False);
    auto previous = XSetErrorHandler(CountError);
    XMapWindow(d, static_cast<Window>(wid));
    XSync(d, False);
    XSetErrorHandler(previous);
}

}  // namespace qlx
