/*
 * Sends EWMH client messages to the window manager over Qt's xcb connection and reads the
 * manager's stacking list. The helpers intern an atom and find a window's root with one blocking
 * round trip each. requestWindowStates and requestWindowActivation post messages to that root and
 * flush. windowStacking reads _NET_CLIENT_LIST_STACKING, and WindowStackingMonitor filters Qt's
 * native events for changes to that property. translucentWindowsShowThrough opens a separate
 * XConnection to ask whether a compositor runs.
 */
#include "platform/ui/WindowManagerHints.h"

#include "platform/ui/XConnection.h"

#include <QCoreApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

namespace quill {

namespace {

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    // only_if_exists is 0, so the atom is created when missing. NONE is returned only when the
    // request fails.
    const auto cookie = xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    // free(nullptr) does nothing, so a failed reply needs no separate branch.
    free(reply);
    return result;
}

xcb_window_t rootOf(xcb_connection_t* connection, QWindow* window)
{
    // The window's own root: the screen it was made on.
    xcb_query_tree_reply_t* tree =
        xcb_query_tree_reply(connection, xcb_query_tree(connection, xcb_window_t(window->winId())), nullptr);
    const xcb_window_t root = tree ? tree->root : xcb_window_t(XCB_WINDOW_NONE);
    free(tree);
    return root;
}

// As EWMH requires, the message names the client window and is sent to its root with the
// substructure masks, which is where the window manager listens.
void sendToRoot(xcb_connection_t* connection, QWindow* window, xcb_atom_t type, uint32_t d0, uint32_t d1,
                uint32_t d2, uint32_t d3)
{
    const xcb_window_t root = rootOf(connection, window);
    if (root == XCB_WINDOW_NONE || type == XCB_ATOM_NONE)
        return;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = xcb_window_t(window->winId());
    event.type = type;
    event.data.data32[0] = d0;
    event.data.data32[1] = d1;
    event.data.data32[2] = d2;
    event.data.data32[3] = d3;
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

// The action values (remove, add) and the source indication for a pager, as defined by EWMH.
constexpr uint32_t kRemove = 0;
constexpr uint32_t kAdd = 1;
constexpr uint32_t kSourcePager = 2;

} // namespace

void requestWindowStates(QWindow* window, bool above, bool fullscreen)
{
    xcb_connection_t* connection = qtConnection();
    if (!connection || !window || !window->isVisible())
        return;
    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    // Two messages are needed because the first data field gives one action for both properties,
    // and above and fullscreen may differ.
    sendToRoot(connection, window, state, above ? kAdd : kRemove, atom(connection, "_NET_WM_STATE_ABOVE"), 0,
               kSourcePager);
    sendToRoot(connection, window, state, fullscreen ? kAdd : kRemove,
               atom(connection, "_NET_WM_STATE_FULLSCREEN"), 0, kSourcePager);
    xcb_flush(connection);
}

void requestWindowActivation(QWindow* window)
{
    xcb_connection_t* connection = qtConnection();
    if (!connection || !window || !window->isVisible())
        return;
    // The data fields are: source pager, timestamp CurrentTime, and no currently active window.
    sendToRoot(connection, window, atom(connection, "_NET_ACTIVE_WINDOW"), kSourcePager, XCB_CURRENT_TIME, 0, 0);
    xcb_flush(connection);
}

void showRestored(QWidget& window)
{
    window.show();
    // After the show: a hidden window's state is sent to the window manager as it is changed, which would map it.
    if (window.isMinimized())
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
}

std::vector<quint32> windowStacking(QWindow* window)
{
    xcb_connection_t* connection = qtConnection();
    if (!connection || !window)
        return {};
    const xcb_window_t root = rootOf(connection, window);
    const xcb_atom_t stacking = atom(connection, "_NET_CLIENT_LIST_STACKING");
    if (root == XCB_WINDOW_NONE || stacking == XCB_ATOM_NONE)
        return {};
    // As many windows as a desktop may hold; a longer list is cut at its top.
    constexpr uint32_t maximumWindows = 4096;
    const auto reply = xReply<xcb_get_property_reply_t>(
        connection, xcb_get_property(connection, 0, root, stacking, XCB_ATOM_WINDOW, 0, maximumWindows),
        xcb_get_property_reply);
    // When the property is missing, the reply type is NONE, which ends here as an empty list.
    if (!reply || reply->type != XCB_ATOM_WINDOW || reply->format != 32)
        return {};
    const auto* windows = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    // The value length is in bytes, so there are a quarter as many 32-bit window ids.
    return std::vector<quint32>(windows, windows + xcb_get_property_value_length(reply.get()) / 4);
}

WindowStackingMonitor::WindowStackingMonitor(std::function<void()> handler) : m_handler(std::move(handler))
{
    xcb_connection_t* connection = qtConnection();
    if (!connection)
        return;
    // Interned once here; each PropertyNotify's atom is then compared with it.
    m_stackingAtom = atom(connection, "_NET_CLIENT_LIST_STACKING");
    // Qt watches the properties of the root window already: their changes come through its connection.
    if (auto* app = QCoreApplication::instance())
        app->installNativeEventFilter(this);
}

WindowStackingMonitor::~WindowStackingMonitor()
{
    // At shutdown the application object may already be gone; then there is no filter left to
    // remove.
    if (auto* app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

bool WindowStackingMonitor::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || m_stackingAtom == XCB_ATOM_NONE)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit of response_type marks events sent with SendEvent; masking it lets those events
    // count too.
    if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
        static_cast<const xcb_property_notify_event_t*>(message)->atom == m_stackingAtom)
        m_handler();
    // Always false, so Qt still handles every event itself.
    return false;
}

bool translucentWindowsShowThrough()
{
    // Not on xcb: the answer for other platforms is yes.
    if (!qtConnection())
        return true;
    const XConnection x;
    return x.isValid() && x.hasCompositor();
}

} // namespace quill
