#pragma once

// Tells when the keyboard comes back to a window of the program: the X server gave one of its windows the focus,
// or a grab that held the keyboard meanwhile ended (a global shortcut's while its key was down, another
// program's). Keys pressed or let go in between reached none of the program's windows, so what it believes is held
// may be stale. A short grab changes nothing that Qt reports, hence the watch on the server's own focus events.
// Watching ends when the monitor is destroyed. Main thread only; on a platform other than X11 it tells nothing.

#include <QAbstractNativeEventFilter>

#include <functional>

namespace quill {

class KeyboardReturnMonitor final : public QAbstractNativeEventFilter {
public:
    explicit KeyboardReturnMonitor(std::function<void()> handler);
    ~KeyboardReturnMonitor() override;
    KeyboardReturnMonitor(const KeyboardReturnMonitor&) = delete;
    KeyboardReturnMonitor& operator=(const KeyboardReturnMonitor&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::function<void()> m_handler;
};

} // namespace quill
