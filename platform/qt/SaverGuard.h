#pragma once

// What a screen saver holds while it covers the screen, on X11; internal to
// platform/qt. Without an X11 display (Qt's offscreen platform in tests)
// every call does nothing.

class QWidget;

namespace qlx::qt {

// From now until ReleaseSaverWindow: the keyboard and the pointer are
// grabbed on the saver's window, so that desktop shortcuts and other
// programs receive nothing; the saver's own dialogs still get their keys
// and clicks, as they are ours. A grab that another program holds is tried
// again for a while. The window is mapped again and raised whenever another
// program unmaps or covers it; the saver's own dialogs stay above it.
// Calling it again for the same window changes nothing.
void GuardSaverWindow(QWidget& saver);
// Gives the grabs back; the window is no longer watched.
void ReleaseSaverWindow(QWidget& saver);

// When the connection to the X server is lost, the text of every password
// entry is wiped, touching no toolkit object, and the process ends with
// exit code 1 at once: the toolkit's own way out would run our static
// destructors against the torn-down toolkit. Installed once, after the
// application object exists; DisplayGone() says the toolkit is being torn
// down normally from here on.
void EndOnDisplayLoss();
void DisplayGone();

}  // namespace qlx::qt
