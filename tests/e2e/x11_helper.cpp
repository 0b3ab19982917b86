// A small X11 tool for the end-to-end tests, which have no X library of
// their own in Python:
//   x11_helper window <width> <height> <rrggbb>
//       makes a top-level window of that size and background, prints its id
//       in decimal and keeps it until the process is killed or the window
//       is destroyed (the preview host a control panel would be);
//   x11_helper cursor
//       prints how many pixels of the cursor the server shows now are not
//       fully transparent (0: the cursor is hidden).

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

int HostWindow(Display* display, int width, int height, unsigned long background) {
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(
        display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(width),
        static_cast<unsigned>(height), 0, BlackPixel(display, screen), background);
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify) break;
    }
    std::printf("%lu\n", static_cast<unsigned long>(window));
    std::fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == DestroyNotify && event.xdestroywindow.window == window) return 0;
    }
}

int CursorPixels(Display* display) {
    int eventBase = 0, errorBase = 0;
    if (!XFixesQueryExtension(display, &eventBase, &errorBase)) {
        std::fputs("x11_helper: no XFIXES extension\n", stderr);
        return 2;
    }
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    if (!image) return 2;
    long opaque = 0;
    for (long i = 0; i < static_cast<long>(image->width) * image->height; ++i) {
        // Pixels are ARGB in an unsigned long each.
        if ((image->pixels[i] >> 24) & 0xFF) ++opaque;
    }
    XFree(image);
    std::printf("%ld\n", opaque);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    DisplayPtr display(XOpenDisplay(nullptr));
    if (!display) {
        std::fputs("x11_helper: cannot open the display\n", stderr);
        return 2;
    }
    if (argc == 5 && std::strcmp(argv[1], "window") == 0) {
        return HostWindow(display.get(), std::atoi(argv[2]), std::atoi(argv[3]),
                          std::strtoul(argv[4], nullptr, 16));
    }
    if (argc == 2 && std::strcmp(argv[1], "cursor") == 0) return CursorPixels(display.get());
    std::fputs("usage: x11_helper window <w> <h> <rrggbb> | cursor\n", stderr);
    return 2;
}
