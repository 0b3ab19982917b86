#include <gtest/gtest.h>

#include "platform/qt/QtBackend.h"

// After our own headers: Xlib's macros would clash with their names.
#include <X11/Xlib.h>

namespace qlx {
namespace {

// The preview window belongs to another program; its size comes from the X
// server, and its disappearance must read as "no window", not as an X error
// that ends the process.
TEST(ForeignWindowTest, SizeOfAnotherProgramsWindowAndNothingOnceItIsGone) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) GTEST_SKIP() << "no X display";
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 10, 20, 152, 112, 0, 0, 0);
    XSync(d, False);
    EXPECT_EQ(ForeignWindowSize(w), (TSize{152, 112}));
    XResizeWindow(d, w, 200, 150);
    XSync(d, False);
    EXPECT_EQ(ForeignWindowSize(w), (TSize{200, 150}));
    XDestroyWindow(d, w);
    XSync(d, False);
    EXPECT_EQ(ForeignWindowSize(w), (TSize{}));
    EXPECT_EQ(ForeignWindowSize(0), (TSize{}));
    XCloseDisplay(d);
}

}  // namespace
}  // namespace qlx
