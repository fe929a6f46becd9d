/*
 * Answers which applications have windows and which is in front by reading window properties over
 * an X connection of its own. `shared()` gives the instance installed with `setShared`, else one
 * X11 instance made on first use. That instance interns its atoms once, listens for property
 * changes on the root window, and lets a socket notifier drive `handleEvents`, which compares the
 * active window with `m_lastActiveWindow` and announces each activation. The queries read the
 * properties afresh on each call; when no connection could be made, `m_x` stays null and every
 * query answers none or false.
 */
#include "platform/ui/RunningApplications.h"

#include "platform/Bundle.h"
#include "platform/ui/XConnection.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace quill {

namespace {

// Set by `setShared`; while it is null, `shared()` falls back to the system instance.
RunningApplications* g_installed = nullptr;

// The class part of WM_CLASS: two NUL-terminated texts, instance then class.
QString windowClass(const QByteArray& value)
{
    // For example "xterm\0XTerm\0" splits into "xterm", "XTerm" and "", giving "XTerm"; an empty
    // class falls back to the instance part.
    const QList<QByteArray> parts = value.split('\0');
    if (parts.size() >= 2 && !parts.at(1).isEmpty())
        return QString::fromUtf8(parts.at(1));
    return parts.isEmpty() ? QString() : QString::fromUtf8(parts.at(0));
}

QString executableName(qint64 pid)
{
    // When the link cannot be read (the process is gone or belongs to another user), the target is
    // empty and so is the name.
    const QFileInfo exe(QStringLiteral("/proc/%1/exe").arg(pid));
    const QString target = exe.symLinkTarget();
    return target.isEmpty() ? QString() : QFileInfo(target).fileName();
}

// At most this many entries of _NET_CLIENT_LIST are read; windows beyond them are not seen.
constexpr uint32_t kMaximumClients = 4096;

} // namespace

RunningApplications& RunningApplications::shared()
{
    if (g_installed)
        return *g_installed;
    // Made on the first call that finds nothing installed and owned by the application object.
    // With no display it still exists, but it answers nothing.
    static auto* system = new X11RunningApplications(QByteArray(), QCoreApplication::instance());
    return *system;
}

void RunningApplications::setShared(RunningApplications* applications) { g_installed = applications; }

// Each atom is interned once in the constructor; an atom left as XCB_ATOM_NONE means the
// connection failed.
struct X11RunningApplications::Connection : XConnection {
    using XConnection::XConnection;
    xcb_atom_t activeWindow = XCB_ATOM_NONE;
    xcb_atom_t clientList = XCB_ATOM_NONE;
    xcb_atom_t pid = XCB_ATOM_NONE;
    xcb_atom_t clientLeader = XCB_ATOM_NONE;
    xcb_atom_t windowType = XCB_ATOM_NONE;
    xcb_atom_t desktopType = XCB_ATOM_NONE;
};

X11RunningApplications::X11RunningApplications(const QByteArray& displayName, QObject* parent)
{
    setParent(parent);
    // With neither a display name nor $DISPLAY, no connection is tried.
    if (displayName.isEmpty() && qEnvironmentVariableIsEmpty("DISPLAY"))
        return;
    auto x = std::make_unique<Connection>(displayName);
    if (!x->isValid())
        return;
    x->activeWindow = x->atom("_NET_ACTIVE_WINDOW");
    x->clientList = x->atom("_NET_CLIENT_LIST");
    x->pid = x->atom("_NET_WM_PID");
    x->clientLeader = x->atom("WM_CLIENT_LEADER");
    x->windowType = x->atom("_NET_WM_WINDOW_TYPE");
    x->desktopType = x->atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    // The window manager sets _NET_ACTIVE_WINDOW on the root, so these property events are the
    // only way `handleEvents` learns of an activation.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(x->get(), x->root(), XCB_CW_EVENT_MASK, &mask);
    xcb_flush(x->get());
    m_x = std::move(x);
    // `m_x` is moved in before the notifier exists, so `handleEvents` never runs against a missing
    // connection.
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_x->get()), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { handleEvents(); });
    // This seeds the comparison, so the window already in front at start is not announced as its
    // first change.
    const auto active = m_x->property32(m_x->root(), m_x->activeWindow, XCB_ATOM_WINDOW, 1);
    m_lastActiveWindow = active.empty() ? 0 : active.front();
}

X11RunningApplications::~X11RunningApplications() = default;

bool X11RunningApplications::isAvailable() const { return m_x != nullptr; }

std::optional<RunningApplication> X11RunningApplications::applicationForWindow(quint32 window)
{
    if (!m_x || window == 0)
        return std::nullopt;
    // Programs that set no _NET_WM_PID (Tk, some Java toolkits, windows of remote clients) are still known by
    // their WM_CLASS, or by that of their client leader, the window that stands for the whole program.
    const auto leaders = m_x->property32(window, m_x->clientLeader, XCB_ATOM_WINDOW, 1);
    // 0 when the window names no leader; `processOf` then answers 0 for it.
    const quint32 leader = leaders.empty() ? 0 : leaders.front();
    auto processOf = [this](quint32 w) -> qint64 {
        const auto pids = w ? m_x->property32(w, m_x->pid, XCB_ATOM_CARDINAL, 1) : std::vector<uint32_t>{};
        return pids.empty() ? 0 : pids.front();
    };
    RunningApplication application;
    application.window = window;
    // The window's own _NET_WM_PID comes first, then the leader's; when neither has one it stays
    // 0.
    application.processIdentifier = processOf(window);
    if (application.processIdentifier == 0)
        application.processIdentifier = processOf(leader);
    // For this program's own windows the main bundle's identifier is used, and WM_CLASS is not
    // read.
    if (application.processIdentifier == QCoreApplication::applicationPid()) {
        application.bundleIdentifier = Bundle::main().bundleIdentifier();
        return application;
    }
    // The window's class wins; the leader's is read only when the window gave none.
    for (const quint32 w : {window, leader}) {
        if (w && application.bundleIdentifier.isEmpty())
            application.bundleIdentifier = windowClass(m_x->property8(w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 1024));
    }
    if (application.bundleIdentifier.isEmpty() && application.processIdentifier != 0)
        application.bundleIdentifier = executableName(application.processIdentifier);
    // A window with neither a process nor any name is not taken as an application.
    if (application.bundleIdentifier.isEmpty() && application.processIdentifier == 0)
        return std::nullopt;
    return application;
}

std::optional<RunningApplication> X11RunningApplications::activeApplication()
{
    if (!m_x)
        return std::nullopt;
    const auto active = m_x->property32(m_x->root(), m_x->activeWindow, XCB_ATOM_WINDOW, 1);
    // A window of 0 also gives none, because `applicationForWindow` refuses it.
    return active.empty() ? std::nullopt : applicationForWindow(active.front());
}

std::vector<quint32> X11RunningApplications::clientList()
{
    if (!m_x)
        return {};
    const auto list = m_x->property32(m_x->root(), m_x->clientList, XCB_ATOM_WINDOW, kMaximumClients);
    return {list.begin(), list.end()};
}

std::optional<RunningApplication> X11RunningApplications::desktopApplication()
{
    if (!m_x)
        return std::nullopt;
    // The first client whose type list (up to 16 atoms) holds the desktop type and resolves to an
    // application is taken.
    for (const quint32 window : clientList()) {
        const auto types = m_x->property32(window, m_x->windowType, XCB_ATOM_ATOM, 16);
        if (std::find(types.begin(), types.end(), m_x->desktopType) != types.end())
            if (auto application = applicationForWindow(window))
                return application;
    }
    return std::nullopt;
}

bool X11RunningApplications::isTerminated(const RunningApplication& application)
{
    // Signal 0 only probes for the process. ESRCH means it no longer exists; any other failure,
    // such as EPERM for another user's process, counts as still running.
    if (application.processIdentifier > 0 && ::kill(pid_t(application.processIdentifier), 0) != 0 && errno == ESRCH)
        return true;
    // Without a process only the window tells whether the application is still there.
    if (application.window == 0 || !m_x)
        return application.processIdentifier <= 0;
    // With a window at hand, the application is terminated once that window has left the client
    // list.
    const auto clients = clientList();
    return std::find(clients.begin(), clients.end(), application.window) == clients.end();
}

bool X11RunningApplications::isThisProgramFocused()
{
    if (!m_x)
        return false;
    // The server's own input focus is used here, not the window manager's _NET_ACTIVE_WINDOW.
    const XReply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(m_x->get(), xcb_get_input_focus(m_x->get()), nullptr));
    // None and PointerRoot are no window of anyone's.
    if (!focus || focus->focus == XCB_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT)
        return false;
    // Only the focused window's own _NET_WM_PID counts, so a focused window without that property
    // reads as not this program.
    const auto pids = m_x->property32(focus->focus, m_x->pid, XCB_ATOM_CARDINAL, 1);
    return !pids.empty() && pids.front() == QCoreApplication::applicationPid();
}

bool X11RunningApplications::activate(const RunningApplication& application)
{
    if (!m_x || application.window == 0)
        return false;
    // Source indication 2: a request on the user's behalf, which window managers honour without focus-stealing
    // prevention.
    xcb_client_message_event_t event{};
    // An EWMH activation request goes to the root window with the substructure masks. The second
    // word is the timestamp, and the third is the requester's active window, given as none.
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = application.window;
    event.type = m_x->activeWindow;
    event.data.data32[0] = 2;
    event.data.data32[1] = XCB_CURRENT_TIME;
    event.data.data32[2] = 0;
    xcb_send_event(m_x->get(), 0, m_x->root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(m_x->get());
    // True means only that the request was sent; whether the window manager obeys it is not
    // checked.
    return true;
}

void X11RunningApplications::sync()
{
    if (!m_x)
        return;
    // The reply to this round trip arrives after every event the server sent before it, so all of
    // them are queued for `handleEvents`.
    XReply<xcb_get_input_focus_reply_t>(xcb_get_input_focus_reply(m_x->get(), xcb_get_input_focus(m_x->get()),
                                                                  nullptr));
    handleEvents();
}

void X11RunningApplications::handleEvents()
{
    if (!m_x)
        return;
    // Every queued event is drained, and only _NET_ACTIVE_WINDOW changes on the root are counted.
    int activeChanges = 0;
    while (XReply<xcb_generic_event_t> event{xcb_poll_for_event(m_x->get())}) {
        // Masking with 0x7f drops the bit that marks an event sent by another client.
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            continue;
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
        if (notify->window == m_x->root() && notify->atom == m_x->activeWindow)
            ++activeChanges;
    }
    if (activeChanges == 0)
        return;
    const auto active = m_x->property32(m_x->root(), m_x->activeWindow, XCB_ATOM_WINDOW, 1);
    const quint32 window = active.empty() ? 0 : active.front();
    // Only the value now can be read. Several changes read at once may have gone to another window and back (a
    // busy main thread saw the launcher take the focus and the previous window take it back in one batch): that is
    // an activation all the same. Which cannot be told from the window manager setting the same window twice; that
    // is announced too (an activation of the window in front, which the listeners take as such).
    if (window == m_lastActiveWindow && activeChanges == 1)
        return;
    // For example, with A last in front, one change to A is ignored, but two changes read together
    // that end on A are announced.
    m_lastActiveWindow = window;
    // A window that resolves to no application, such as 0, is still recorded as the last one, but
    // nothing is announced.
    if (const auto application = applicationForWindow(window))
        emit didActivateApplication(*application);
}

} // namespace quill
