#pragma once

// What this program asks of an EWMH window manager about its own windows: to keep a window above the others or
// full-screen (above panels and docks), to give a window the focus and to restore a window it holds minimised; and
// whether a translucent window shows what lies behind it. These go as messages to the window
// manager over Qt's own connection, after Qt's requests for the same window, so a window shown a moment ago is
// already managed when they arrive. Changing Qt's window flags instead would re-create a shown window.
// Without X11 (another platform plug-in) they do nothing. Main thread only.

#include <QAbstractNativeEventFilter>
#include <QtGlobal>

#include <functional>
#include <vector>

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
// The managed windows of the screen that `window` is on, as the window manager stacks them, bottom first
// (_NET_CLIENT_LIST_STACKING); empty without an EWMH window manager.
std::vector<quint32> windowStacking(QWindow* window);
// Calls its handler each time the window manager restacks the windows (its stacking list changes: a window raised
// by a click, on its title bar too, or brought up otherwise), as Qt takes in the news, while it lives.
class WindowStackingMonitor final : public QAbstractNativeEventFilter {
public:
    explicit WindowStackingMonitor(std::function<void()> handler);
    ~WindowStackingMonitor() override;
    WindowStackingMonitor(const WindowStackingMonitor&) = delete;
    WindowStackingMonitor& operator=(const WindowStackingMonitor&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::function<void()> m_handler;
    quint32 m_stackingAtom = 0;
};
// Whether what a translucent window leaves clear shows the windows behind it. On X11 only while a compositing
// manager runs: without one the server shows a window's own pixels, and a clear one is black. Elsewhere yes.
bool translucentWindowsShowThrough();

} // namespace quill
