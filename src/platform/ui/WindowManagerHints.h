#pragma once

// What this program asks of an EWMH window manager about its own windows: to keep a window above the others or
// full-screen (above panels and docks), to give a window the focus and to restore a window it holds minimised; and
// whether a translucent window shows what lies behind it. These go as messages to the window
// manager over Qt's own connection, after Qt's requests for the same window, so a window shown a moment ago is
// already managed when they arrive. Changing Qt's window flags instead would re-create a shown window.
// Without X11 (another platform plug-in) they do nothing. Main thread only.

class QWidget;
class QWindow;

namespace quill {

// Adds or removes _NET_WM_STATE_ABOVE and _NET_WM_STATE_FULLSCREEN. A window that is not shown keeps no such
// request: Qt writes the window's state from its own flags when it maps it, so call this again after each show.
void requestWindowStates(QWindow* window, bool above, bool fullscreen);
// _NET_ACTIVE_WINDOW with the source of a pager (the user's own request).
void requestWindowActivation(QWindow* window);
// Shows a top-level widget's window, restored when the window manager holds it minimised: raising or activating a
// minimised window leaves it minimised, and one hidden while minimised is shown minimised again.
void showRestored(QWidget& window);
// Whether what a translucent window leaves clear shows the windows behind it. On X11 only while a compositing
// manager runs: without one the server shows a window's own pixels, and a clear one is black. Elsewhere yes.
bool translucentWindowsShowThrough();

} // namespace quill
