#pragma once

// What this program asks of an EWMH window manager about its own windows: to keep a window above the others or
// full-screen (above panels and docks), and to give a window the focus. These go as messages to the window
// manager over Qt's own connection, after Qt's requests for the same window, so a window shown a moment ago is
// already managed when they arrive. Changing Qt's window flags instead would re-create a shown window.
// Without X11 (another platform plug-in) they do nothing. Main thread only.

class QWindow;

namespace quill {

// Adds or removes _NET_WM_STATE_ABOVE and _NET_WM_STATE_FULLSCREEN. A window that is not shown keeps no such
// request: Qt writes the window's state from its own flags when it maps it, so call this again after each show.
void requestWindowStates(QWindow* window, bool above, bool fullscreen);
// _NET_ACTIVE_WINDOW with the source of a pager (the user's own request).
void requestWindowActivation(QWindow* window);

} // namespace quill
