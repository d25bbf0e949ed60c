#pragma once

#include <QString>

class QWindow;

// The desktop's side of a small window that floats above every other window:
// frameless, on top, on every virtual desktop, and owned by no other window
// (a window the desktop sees as another's transient is minimised with it).
//
// On X11 (also XWayland) the window manager is asked through the EWMH
// properties. A native Wayland compositor decides itself: it may ignore
// keep-above, and the application can neither place the window nor learn where
// it is; the window still opens, works and closes.
namespace FloatingWindow {
enum class Session { X11, Wayland, Other };

// From the Qt platform plugin in use.
Session session();
// The application sets and reads global window positions (X11; also the
// offscreen platform of the tests).
bool placesWindows();
// One line that says what the session gives up, or nothing where it gives up nothing.
QString limitationNote();

// Before the first show: a frameless tool window that stays on top, without a
// transient parent.
void prepare(QWindow *window);
// After every show: on X11 asks for every desktop (_NET_WM_STATE_STICKY and
// _NET_WM_DESKTOP 0xFFFFFFFF) and removes the WM_TRANSIENT_FOR that Qt gives a
// tool window without a parent (the group leader). The window manager drops
// its state when the window is hidden, so this is repeated at each show.
void applyAfterShow(QWindow *window);
} // namespace FloatingWindow
