#pragma once

// An X display of a test's own: a virtual X server (Xvfb) on a free display number, optionally with an EWMH window
// manager (openbox) on it, so that tests of window management and focus neither disturb nor are disturbed by
// other tests on the shared display. Both are stopped when it goes away.

#include "TestMain.h"

#include "platform/ui/XConnection.h"

#include <QByteArray>
#include <QPoint>
#include <QProcess>
#include <QSize>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>

namespace quill::test {

class VirtualDisplay {
public:
    explicit VirtualDisplay(QSize size = QSize(1920, 1080), bool withWindowManager = true);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Why it could not be made (no Xvfb, no openbox, ...); empty when it runs.
    QString problem() const { return m_problem; }
    // ":N"
    QByteArray name() const { return m_name; }
    // The window manager's process (0 without one), for a test that holds it up (SIGSTOP) to see what a late
    // window manager does.
    qint64 windowManagerProcessId() const { return m_windowManager ? m_windowManager->processId() : 0; }
    // The X server's process, for a benchmark that reads the server's share of the work.
    qint64 serverProcessId() const { return m_server ? m_server->processId() : 0; }

private:
    bool startServer(QSize size);
    bool startWindowManager();

    std::unique_ptr<QProcess> m_server;
    std::unique_ptr<QProcess> m_windowManager;
    QByteArray m_name;
    QString m_problem;
};

// Makes (without mapping) a top-level window of 400 x 300 that another program would own: its _NET_WM_PID is
// `pid` and its WM_CLASS class `wmClass` (neither set when 0 or empty), its WM_CLIENT_LEADER `leader` (when not 0).
quint32 makeClientWindow(const XConnection& x, qint64 pid, const QByteArray& wmClass, quint32 leader = 0);
// Makes and maps such a window; with `desktop`, a desktop-type window.
quint32 mapClientWindow(const XConnection& x, qint64 pid, const QByteArray& wmClass, bool desktop = false,
                        quint32 leader = 0);

// The user through the X server (XTest): the pointer moved to a point of the screen, a click at a point of the
// screen (button 1 the left one, 3 the right one),
// a press or a release of a key, a press and release of a key (while the modifier keys are held, pressed in their
// order and let go in the reverse).
void fakeMotion(const XConnection& x, QPoint point);
void fakeClick(const XConnection& x, QPoint point, std::uint8_t button = 1);
void fakeKey(const XConnection& x, std::uint32_t keysym, bool press);
void fakeKeyTap(const XConnection& x, std::uint32_t keysym, std::initializer_list<std::uint32_t> modifiers = {});

// The window manager's own minimise of a top-level window, as its title bar's button asks for it (an ICCCM
// WM_CHANGE_STATE request for IconicState); whether the window manager holds the window minimised (its WM_STATE is
// IconicState).
void minimiseWindow(const XConnection& x, quint32 window);
bool isMinimised(const XConnection& x, quint32 window);
// The window that has the X server's input focus: where a key typed now goes.
quint32 inputFocus(const XConnection& x);

// Grabs a key with these modifiers (xcb modifier masks) on the root window for the client, as another program
// holding a global shortcut does (held until the client disconnects); false when the server refused.
bool grabKeyOnRoot(const XConnection& client, std::uint16_t modifiers, std::uint32_t keysym);

// The display the program runs on (QUILLSPAN_DISPLAY_TEST_MAIN, QUILLSPAN_WINDOW_BENCH_MAIN); null without one.
inline VirtualDisplay*& programDisplay()
{
    static VirtualDisplay* display = nullptr;
    return display;
}

// For a main(): the program's isolated environment and an X display of its own, made before the application object,
// with DISPLAY and Qt's platform pointed at it.
class ProgramDisplay {
public:
    explicit ProgramDisplay(bool withWindowManager);
    ~ProgramDisplay();
    ProgramDisplay(const ProgramDisplay&) = delete;
    ProgramDisplay& operator=(const ProgramDisplay&) = delete;

    // False, after saying why, when the display could not be made.
    bool ready() const;

private:
    IsolatedEnvironment m_environment;
    VirtualDisplay m_display;
};

// Waits until the X server has handled every request sent so far on Qt's own connection, and a little more for Qt
// to read what came back.
void waitForQtRequests();

// A test object whose every test function must leave no X error on Qt's own connection: Qt only logs the errors it
// reads (as debug messages), so they are counted from init() and checked in cleanup().
class XErrorFreeTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
};

// The X server's CPU time so far (user and system), in milliseconds; 0 when it cannot be read. /proc counts it in
// clock ticks, so it is read over many frames.
double serverCpuMilliseconds(const VirtualDisplay& display);

} // namespace quill::test

// main() for tests of real windows: the program runs on an X display of its own without a window manager, so its
// windows neither meet another test's nor outlive it; the display stops when the program ends. Without Xvfb it
// says why and fails.
#define QUILLSPAN_DISPLAY_TEST_MAIN(TestObject)                                                                   \
    int main(int argc, char** argv)                                                                               \
    {                                                                                                             \
        quill::test::ProgramDisplay display(false);                                                               \
        if (!display.ready())                                                                                     \
            return 1;                                                                                             \
        QUILLSPAN_RUN_TESTS(TestObject)                                                                           \
    }
