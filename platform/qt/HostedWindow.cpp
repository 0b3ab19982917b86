/*
 * Looks up the root window of the default screen, and polls a host window's size every 250 ms. A
 * changed size is reported through onResize and stored in Impl, so each tick compares against the
 * last size reported; a size of zero ends the process.
 */
#include "platform/qt/HostedWindow.h"

#include <QTimer>
#include <cstdlib>

#include "platform/base/Services.h"
#include "platform/qt/QtBackend.h"

// Last: Xlib's macros collide with Qt's names.
#include <X11/Xlib.h>

namespace qlx {

// Opens its own connection for each call and closes it at once.
std::uintptr_t RootWindowId() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 0;
    const std::uintptr_t root = DefaultRootWindow(d);
    XCloseDisplay(d);
    return root;
}

struct HostWindowWatch::Impl {
    std::uintptr_t window = 0;
    TSize fitted;
    std::function<void(TSize)> onResize;
    QTimer timer;
};

HostWindowWatch::HostWindowWatch(std::uintptr_t window, TSize fitted,
                                 std::function<void(TSize)> onResize)
    : impl_(std::make_unique<Impl>()) {
    impl_->window = window;
    impl_->fitted = fitted;
    impl_->onResize = std::move(onResize);
    impl_->timer.setInterval(250);
    // The raw Impl pointer is safe to capture, because the timer lives inside Impl and is
    // destroyed with it.
    QObject::connect(&impl_->timer, &QTimer::timeout, [impl = impl_.get()] {
        const TSize size = ForeignWindowSize(impl->window);
        // The host destroyed its window: the daemon is done with us.
        if (size.cx == 0 && size.cy == 0) {
            if (auto* p = Platform().Process) p->Exit(0);
            // Covers a missing Process service, or an Exit that returns.
            std::_Exit(0);
        }
        if (size.cx == impl->fitted.cx && size.cy == impl->fitted.cy) return;
        impl->fitted = size;
        impl->onResize(size);
    });
    impl_->timer.start();
}

HostWindowWatch::~HostWindowWatch() = default;

}  // namespace qlx
