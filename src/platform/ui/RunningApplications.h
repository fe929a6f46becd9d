#pragma once

// The applications that have windows on the desktop and which one is in front, as the window manager tells them
// (EWMH: _NET_ACTIVE_WINDOW, _NET_CLIENT_LIST, _NET_WM_PID, WM_CLASS, WM_CLIENT_LEADER). An application is a
// program with at least one managed window; its bundle identifier is its WM_CLASS class (the window's, else its
// client leader's), else the name of its executable, and this program's own windows carry the main bundle's
// identifier. A window without _NET_WM_PID (its own or its leader's) belongs to an application without a process
// that is known by that class. `RunningApplications::shared()` is the system's
// (X11RunningApplications); tests install a fake of their own with `setShared`. Main thread only.

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

struct xcb_connection_t;
class QSocketNotifier;

namespace quill {

struct RunningApplication {
    // 0 when no window of it tells its process (then it is known by its window and WM_CLASS).
    qint64 processIdentifier = 0;
    // The window through which it came to the front (0 when unknown).
    quint32 window = 0;
    // Empty when neither WM_CLASS nor the executable tells one.
    QString bundleIdentifier;

    friend bool operator==(const RunningApplication&, const RunningApplication&) = default;
};

class RunningApplications : public QObject {
    Q_OBJECT

public:
    static RunningApplications& shared();
    // The caller keeps an installed one alive while it is installed; null restores the system's.
    static void setShared(RunningApplications* applications);

    // The application in front, this one included; none when no managed window has the focus.
    virtual std::optional<RunningApplication> activeApplication() = 0;
    // The application that draws the desktop (the process of a desktop-type window), if any: the file manager of
    // the session, where the focus goes when no other application is known.
    virtual std::optional<RunningApplication> desktopApplication() = 0;
    // The process has ended or the window the application came with is no longer managed (for an application
    // without a process, only the window counts).
    virtual bool isTerminated(const RunningApplication& application) = 0;
    // Whether the input focus is on a window of this program now, as the display server has it: ahead of what the
    // window manager announces, which it sets as it gets to it (a change it made for an earlier event may be
    // announced after this program's window took the focus).
    virtual bool isThisProgramFocused() = 0;
    // Brings the application's window to the front and gives it the focus, like a pager would (so the window
    // manager does not treat it as a focus-stealing attempt). False when there is nothing to activate.
    virtual bool activate(const RunningApplication& application) = 0;

signals:
    // Another window came to the front; `application` is its application.
    void didActivateApplication(const quill::RunningApplication& application);
};

// The X11 implementation: a connection of its own that follows _NET_ACTIVE_WINDOW on the root window. Without an
// X display (or an EWMH window manager) nothing is ever in front and nothing is announced.
class X11RunningApplications final : public RunningApplications {
    Q_OBJECT

public:
    // The display to follow (empty: $DISPLAY).
    explicit X11RunningApplications(const QByteArray& displayName = {}, QObject* parent = nullptr);
    ~X11RunningApplications() override;

    bool isAvailable() const;
    std::optional<RunningApplication> activeApplication() override;
    std::optional<RunningApplication> desktopApplication() override;
    bool isTerminated(const RunningApplication& application) override;
    bool isThisProgramFocused() override;
    bool activate(const RunningApplication& application) override;

    // The application of a window (its process and identifier); none when the window tells neither a process nor
    // a class.
    std::optional<RunningApplication> applicationForWindow(quint32 window);
    // Waits until the server has sent every event so far and handles them (tests).
    void sync();

private:
    void handleEvents();
    std::vector<quint32> clientList();

    struct Connection;
    std::unique_ptr<Connection> m_x;
    std::unique_ptr<QSocketNotifier> m_notifier;
    quint32 m_lastActiveWindow = 0;
};

} // namespace quill

Q_DECLARE_METATYPE(quill::RunningApplication)
