/*
 * Starts Xvfb on a display number that has no lock file and waits until an xcb connection to it
 * succeeds. It can then start openbox with DISPLAY pointed at that display and wait for openbox's
 * EWMH check window. A failure is kept as a problem text, not thrown. ProgramDisplay registers the
 * running display in programDisplay() and sets DISPLAY and QT_QPA_PLATFORM before the application
 * object is made. The other free functions act as another X client or as the user: they make and
 * map foreign windows, inject XTest input, send ICCCM state requests, read the focus and grab
 * keys. XErrorFreeTest counts the XCB errors Qt logs during each test function.
 */
#include "VirtualDisplay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <functional>
#include <iterator>

namespace quill::test {

namespace {

bool canConnect(const QByteArray& name)
{
    // xcb_connect returns a connection object even when it fails, so the error flag is what tells
    // whether the server answers; the connection is closed either way.
    xcb_connection_t* connection = xcb_connect(name.constData(), nullptr);
    const bool ok = !xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    return ok;
}

// Whether an EWMH window manager announces itself on the root window.
bool hasWindowManager(const QByteArray& name)
{
    xcb_connection_t* connection = xcb_connect(name.constData(), nullptr);
    bool found = false;
    if (!xcb_connection_has_error(connection)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        const char atomName[] = "_NET_SUPPORTING_WM_CHECK";
        // only_if_exists is 1, so until a window manager has created the atom the reply holds
        // XCB_ATOM_NONE, and the check fails without creating the atom itself.
        auto* atom = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof atomName - 1, atomName),
                                           nullptr);
        if (atom && atom->atom != XCB_ATOM_NONE) {
            // Reads one 32-bit item of the root window's property; a window manager that set it
            // yields exactly 4 bytes, one window id.
            auto* property = xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, screen->root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
            found = property && xcb_get_property_value_length(property) == 4;
            // xcb replies are allocated with malloc and released with free, and free(nullptr) does
            // nothing when a request failed.
            std::free(property);
        }
        std::free(atom);
    }
    xcb_disconnect(connection);
    return found;
}

// Polls every 20 ms. It gives up early once the watched process has exited, because a dead server
// or window manager can never meet the condition. After the timeout it checks once more, which
// catches a condition that came true during the last sleep.
bool waitFor(const std::function<bool()>& condition, QProcess& process, int milliseconds)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < milliseconds) {
        if (condition())
            return true;
        if (process.state() == QProcess::NotRunning)
            return false;
        QThread::msleep(20);
    }
    return condition();
}

void stop(std::unique_ptr<QProcess>& process)
{
    // A missing or already ended process needs nothing, so this may also run after a failed start.
    if (!process || process->state() == QProcess::NotRunning)
        return;
    // SIGTERM first and SIGKILL after 3 s, so a stuck Xvfb or openbox cannot hang teardown.
    process->terminate();
    if (!process->waitForFinished(3000)) {
        process->kill();
        process->waitForFinished(3000);
    }
}

} // namespace

VirtualDisplay::VirtualDisplay(QSize size, bool withWindowManager)
{
    // A failure leaves m_problem set and skips the window manager; callers look at problem().
    if (!startServer(size))
        return;
    if (withWindowManager && !startWindowManager())
        return;
}

VirtualDisplay::~VirtualDisplay()
{
    // The window manager is stopped while its server still runs, then the server.
    stop(m_windowManager);
    stop(m_server);
}

bool VirtualDisplay::startServer(QSize size)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        m_problem = QStringLiteral("Xvfb is not installed");
        return false;
    }
    // A free number: one without a lock file; Xvfb itself refuses a taken one, and then the next is tried.
    for (int number = 40 + int(QCoreApplication::applicationPid() % 200); number < 600; ++number) {
        // The first number tried is 40 plus the process id modulo 200, so test programs started
        // together tend to pick different numbers; for example, pid 1234 starts at 40 + 34 = 74.
        if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
            continue;
        const QByteArray name = ':' + QByteArray::number(number);
        m_server = std::make_unique<QProcess>();
        m_server->setStandardOutputFile(QProcess::nullDevice());
        m_server->setStandardErrorFile(QProcess::nullDevice());
        // The screen spec is width x height x depth, e.g. 1920x1080x24. -nolisten tcp keeps the
        // display off the network. -noreset keeps Xvfb from resetting when its last client
        // disconnects, such as canConnect's probes.
        m_server->start(xvfb, {QString::fromLatin1(name), QStringLiteral("-screen"), QStringLiteral("0"),
                               QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()),
                               QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
        // A process that does not even start is skipped and the next number is tried.
        if (!m_server->waitForStarted(5000))
            continue;
        // When Xvfb refuses a taken number it exits, which waitFor sees as NotRunning, so the wait
        // ends early.
        if (waitFor([&] { return canConnect(name); }, *m_server, 10000)) {
            m_name = name;
            return true;
        }
        // A server that never accepted a connection is stopped before the next number is tried.
        stop(m_server);
    }
    m_problem = QStringLiteral("no virtual X display could be started");
    return false;
}

bool VirtualDisplay::startWindowManager()
{
    const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (openbox.isEmpty()) {
        m_problem = QStringLiteral("openbox is not installed (scripts/setup installs it)");
        return false;
    }
    m_windowManager = std::make_unique<QProcess>();
    // openbox gets this display through its own environment, because the program's DISPLAY is not
    // yet set to it at this point.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_name));
    m_windowManager->setProcessEnvironment(environment);
    m_windowManager->setStandardOutputFile(QProcess::nullDevice());
    m_windowManager->setStandardErrorFile(QProcess::nullDevice());
    // --sm-disable keeps openbox from trying to join a session manager.
    m_windowManager->start(openbox, {QStringLiteral("--sm-disable")});
    // Starting is not enough: the wait lasts until openbox has published _NET_SUPPORTING_WM_CHECK
    // on the root, so tests only begin once windows are managed.
    if (!m_windowManager->waitForStarted(5000) ||
        !waitFor([&] { return hasWindowManager(m_name); }, *m_windowManager, 10000)) {
        m_problem = QStringLiteral("openbox did not start");
        return false;
    }
    return true;
}

void waitForQtRequests()
{
    // A round trip on the connection qtConnection() returns: the GetInputFocus reply comes only
    // after the server has handled every earlier request, so any errors those requests caused have
    // been sent back by then.
    xcb_connection_t* connection = qtConnection();
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    // Qt's reader thread hands on what it read: events, errors.
    QTest::qWait(50);
}

ProgramDisplay::ProgramDisplay(bool withWindowManager) : m_display(QSize(1920, 1080), withWindowManager)
{
    // Without a display nothing is registered and the environment stays as it was, so ready() can
    // report the problem.
    if (!m_display.problem().isEmpty())
        return;
    // Set before the application object exists, since Qt chooses its platform and display when it
    // starts.
    programDisplay() = &m_display;
    qputenv("DISPLAY", m_display.name());
    qputenv("QT_QPA_PLATFORM", "xcb");
}

ProgramDisplay::~ProgramDisplay() { programDisplay() = nullptr; }

bool ProgramDisplay::ready() const
{
    if (m_display.problem().isEmpty())
        return true;
    std::fprintf(stderr, "no X display of the program's own: %s\n", qPrintable(m_display.problem()));
    return false;
}

namespace {

// Plain globals shared by the message handler and the test slots, because a Qt message handler is
// a bare function pointer.
int qtXErrorCount = 0;
QtMessageHandler nextHandler = nullptr;

// Counts every message that contains "XCB error", then passes it to the handler that was installed
// before, so normal logging goes on.
void countXErrors(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("XCB error")))
        ++qtXErrorCount;
    if (nextHandler)
        nextHandler(type, context, message);
}

} // namespace

void XErrorFreeTest::init()
{
    qtXErrorCount = 0;
    // Qt reports the X errors it reads only as debug messages, so the xcb debug category is
    // switched on for each test function.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.qpa.xcb.debug=true"));
    nextHandler = qInstallMessageHandler(countXErrors);
}

void XErrorFreeTest::cleanup()
{
    // The round trip comes first, so errors from the test's last requests are read and counted
    // before the handler is removed.
    waitForQtRequests();
    qInstallMessageHandler(nextHandler);
    QLoggingCategory::setFilterRules({});
    // A nonzero count fails the test function that has just run.
    QCOMPARE(qtXErrorCount, 0);
}

double serverCpuMilliseconds(const VirtualDisplay& display)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(display.serverProcessId()));
    if (display.serverProcessId() == 0 || !file.open(QIODevice::ReadOnly))
        return 0;
    // The command name is in parentheses and may hold spaces: the fields are counted after it (utime is the 14th
    // field of the line, stime the 15th).
    const QByteArray line = file.readAll();
    // After ")" and the space that follows it, index 0 is field 3, so utime (field 14) is index 11
    // and stime (field 15) is index 12; at least 13 parts are needed to read both.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    const double ticks = fields[11].toDouble() + fields[12].toDouble();
    // Ticks become milliseconds; e.g. 250 ticks at 100 ticks per second give 2500 ms.
    return ticks * 1000 / double(sysconf(_SC_CLK_TCK));
}

quint32 makeClientWindow(const XConnection& x, qint64 pid, const QByteArray& wmClass, quint32 leader)
{
    // The window is created on the given connection, not on Qt's, so to the program it belongs to
    // another client; value mask 0 takes the defaults.
    const xcb_window_t window = xcb_generate_id(x.get());
    xcb_create_window(x.get(), XCB_COPY_FROM_PARENT, window, x.root(), 50, 50, 400, 300, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    if (pid != 0) {
        const uint32_t pid32 = uint32_t(pid);
        xcb_change_property(x.get(), XCB_PROP_MODE_REPLACE, window, x.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                            &pid32);
    }
    if (!wmClass.isEmpty()) {
        // WM_CLASS holds two NUL-terminated strings, instance then class: "Foo" becomes
        // "foo\0Foo\0".
        const QByteArray value = wmClass.toLower() + '\0' + wmClass + '\0';
        xcb_change_property(x.get(), XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            uint32_t(value.size()), value.constData());
    }
    if (leader != 0)
        xcb_change_property(x.get(), XCB_PROP_MODE_REPLACE, window, x.atom("WM_CLIENT_LEADER"), XCB_ATOM_WINDOW, 32,
                            1, &leader);
    // Flushed so the server has the window, and a window manager can see it, before the id is
    // returned.
    xcb_flush(x.get());
    return window;
}

quint32 mapClientWindow(const XConnection& x, qint64 pid, const QByteArray& wmClass, bool desktop, quint32 leader)
{
    const xcb_window_t window = makeClientWindow(x, pid, wmClass, leader);
    if (desktop) {
        // The type is set before mapping, so the window already counts as a desktop window when it
        // is first mapped.
        const xcb_atom_t type = x.atom("_NET_WM_WINDOW_TYPE_DESKTOP");
        xcb_change_property(x.get(), XCB_PROP_MODE_REPLACE, window, x.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32,
                            1, &type);
    }
    xcb_map_window(x.get(), window);
    xcb_flush(x.get());
    return window;
}

void fakeMotion(const XConnection& x, QPoint point)
{
    // With detail 0, XTest motion is absolute: the pointer goes to this point of the root window.
    xcb_test_fake_input(x.get(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, x.root(), int16_t(point.x()),
                        int16_t(point.y()), 0);
    xcb_flush(x.get());
}

void fakeClick(const XConnection& x, QPoint point, std::uint8_t button)
{
    fakeMotion(x, point);
    // Button events need no window or position; they act where the pointer now is, which is the
    // point just moved to.
    xcb_test_fake_input(x.get(), XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(x.get(), XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_flush(x.get());
}

void fakeKey(const XConnection& x, std::uint32_t keysym, bool press)
{
    // The keysym is looked up in this server's keyboard mapping; an unknown keysym gives keycode
    // 0.
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(x.get());
    std::unique_ptr<xcb_keycode_t, decltype(&std::free)> codes(xcb_key_symbols_get_keycode(symbols, keysym),
                                                                &std::free);
    xcb_key_symbols_free(symbols);
    const xcb_keycode_t code = codes ? *codes : 0;
    xcb_test_fake_input(x.get(), press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                        0);
    xcb_flush(x.get());
}

void fakeKeyTap(const XConnection& x, std::uint32_t keysym, std::initializer_list<std::uint32_t> modifiers)
{
    // Modifiers go down first and come up in reverse: Control and Shift with A give Control down,
    // Shift down, A down, A up, Shift up, Control up.
    for (const std::uint32_t modifier : modifiers)
        fakeKey(x, modifier, true);
    fakeKey(x, keysym, true);
    fakeKey(x, keysym, false);
    for (auto modifier = std::rbegin(modifiers); modifier != std::rend(modifiers); ++modifier)
        fakeKey(x, *modifier, false);
}

// ICCCM's IconicState, in WM_CHANGE_STATE and WM_STATE.
constexpr uint32_t iconicState = 3;

void minimiseWindow(const XConnection& x, quint32 window)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = x.atom("WM_CHANGE_STATE");
    event.data.data32[0] = iconicState;
    // Sent to the root with the substructure masks, as ICCCM asks, so the client that redirects
    // the root's substructure, the window manager, receives it; with no window manager nothing
    // acts on it.
    xcb_send_event(x.get(), 0, x.root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(x.get());
}

bool isMinimised(const XConnection& x, quint32 window)
{
    const xcb_atom_t wmState = x.atom("WM_STATE");
    // The type of WM_STATE is the WM_STATE atom itself; only its first 32-bit item, the state, is
    // read.
    const std::vector<uint32_t> state = x.property32(window, wmState, wmState, 1);
    // A window without WM_STATE, one the window manager does not manage, counts as not minimised.
    return !state.empty() && state.front() == iconicState;
}

quint32 inputFocus(const XConnection& x)
{
    const std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> focus(
        xcb_get_input_focus_reply(x.get(), xcb_get_input_focus(x.get()), nullptr), &std::free);
    // 0 when the request failed.
    return focus ? focus->focus : 0;
}

bool grabKeyOnRoot(const XConnection& client, std::uint16_t modifiers, std::uint32_t keysym)
{
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(client.get());
    std::unique_ptr<xcb_keycode_t, decltype(&std::free)> keycodes(xcb_key_symbols_get_keycode(symbols, keysym),
                                                                  &std::free);
    xcb_key_symbols_free(symbols);
    // XCB_NO_SYMBOL means no key on this server produces the keysym, so there is nothing to grab.
    if (!keycodes || *keycodes == XCB_NO_SYMBOL)
        return false;
    // A checked request: a refusal, such as BadAccess when another client already holds the same
    // grab, comes back here and is not lost among events.
    const std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
        xcb_request_check(client.get(), xcb_grab_key_checked(client.get(), 0, client.root(), modifiers, *keycodes,
                                                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)),
        &std::free);
    return !error;
}

} // namespace quill::test
