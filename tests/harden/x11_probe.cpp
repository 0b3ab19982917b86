// An X11 client that plays the other programs of the desktop against a
// running saver, for tests/harden:
//   x11_probe grab
//       tries to grab the keyboard and then the pointer, as a program that
//       wants the input would; prints "keyboard <status> pointer <status>"
//       (0 is success) and lets go again;
//   x11_probe hold <seconds>
//       holds both grabs for that long, then lets go; prints "held" once
//       they are held;
//   x11_probe hotkey <seconds>
//       grabs F12 on the root window, as a window manager binds a shortcut,
//       and prints "fired" for each press that reaches it in that time;
//   x11_probe unmap <window>
//       unmaps a window of another client;
//   x11_probe cover <seconds>
//       maps a window of its own over the whole screen, on top of the
//       stack, keeps it that long and prints "covered";
//   x11_probe root
//       prints the root window's id in decimal.

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

double Seconds(const char* text) {
    return text ? std::atof(text) : 1.0;
}

void Pause(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

int Grab(Display* d) {
    const Window root = DefaultRootWindow(d);
    const int keyboard = XGrabKeyboard(d, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    const int pointer = XGrabPointer(d, root, False, ButtonPressMask, GrabModeAsync, GrabModeAsync,
                                     None, None, CurrentTime);
    std::printf("keyboard %d pointer %d\n", keyboard, pointer);
    XUngrabKeyboard(d, CurrentTime);
    XUngrabPointer(d, CurrentTime);
    XSync(d, False);
    return 0;
}

int Hold(Display* d, double seconds) {
    const Window root = DefaultRootWindow(d);
    if (XGrabKeyboard(d, root, False, GrabModeAsync, GrabModeAsync, CurrentTime) != GrabSuccess ||
        XGrabPointer(d, root, False, ButtonPressMask, GrabModeAsync, GrabModeAsync, None, None,
                     CurrentTime) != GrabSuccess) {
        std::puts("busy");
        return 1;
    }
    XSync(d, False);
    std::puts("held");
    std::fflush(stdout);
    Pause(seconds);
    XUngrabKeyboard(d, CurrentTime);
    XUngrabPointer(d, CurrentTime);
    XSync(d, False);
    return 0;
}

int Hotkey(Display* d, double seconds) {
    const Window root = DefaultRootWindow(d);
    const KeyCode f12 = XKeysymToKeycode(d, XK_F12);
    XGrabKey(d, f12, AnyModifier, root, False, GrabModeAsync, GrabModeAsync);
    XSync(d, False);
    std::puts("ready");
    std::fflush(stdout);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == KeyPress) {
                std::puts("fired");
                std::fflush(stdout);
            }
        }
        Pause(0.02);
    }
    return 0;
}

int Cover(Display* d, double seconds) {
    const int screen = DefaultScreen(d);
    XSetWindowAttributes attrs{};
    attrs.override_redirect = True;
    attrs.background_pixel = WhitePixel(d, screen);
    const Window w = XCreateWindow(d, DefaultRootWindow(d), 0, 0, DisplayWidth(d, screen),
                                   DisplayHeight(d, screen), 0, CopyFromParent, InputOutput,
                                   CopyFromParent, CWOverrideRedirect | CWBackPixel, &attrs);
    XStoreName(d, w, "Cover");
    XMapRaised(d, w);
    XSync(d, False);
    std::puts("covered");
    std::fflush(stdout);
    Pause(seconds);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        std::fputs("x11_probe: no display\n", stderr);
        return 2;
    }
    const char* command = argv[1];
    const char* arg = argc > 2 ? argv[2] : nullptr;
    int rc = 2;
    if (!std::strcmp(command, "grab")) rc = Grab(d);
    if (!std::strcmp(command, "hold")) rc = Hold(d, Seconds(arg));
    if (!std::strcmp(command, "hotkey")) rc = Hotkey(d, Seconds(arg));
    if (!std::strcmp(command, "cover")) rc = Cover(d, Seconds(arg));
    if (!std::strcmp(command, "unmap") && arg) {
        XUnmapWindow(d, static_cast<Window>(std::strtoul(arg, nullptr, 0)));
        XSync(d, False);
        rc = 0;
    }
    if (!std::strcmp(command, "root")) {
        std::printf("%lu\n", static_cast<unsigned long>(DefaultRootWindow(d)));
        rc = 0;
    }
    XCloseDisplay(d);
    return rc;
}
