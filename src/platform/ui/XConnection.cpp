#include "platform/ui/XConnection.h"

#include <QGuiApplication>

#include <algorithm>

namespace quill {

xcb_connection_t* qtConnection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

XConnection::XConnection(const QByteArray& displayName)
{
    int screenNumber = 0;
    m_connection = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
    if (xcb_connection_has_error(m_connection))
        return;
    auto it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; it.rem && i < screenNumber; ++i)
        xcb_screen_next(&it);
    if (it.rem) {
        m_screen = it.data;
        m_screenNumber = screenNumber;
    }
}

XConnection::~XConnection()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool XConnection::isValid() const { return m_connection && !xcb_connection_has_error(m_connection) && m_screen; }

xcb_atom_t XConnection::atom(const QByteArray& name) const
{
    const auto r = xReply<xcb_intern_atom_reply_t>(
        m_connection, xcb_intern_atom(m_connection, 1, uint16_t(name.size()), name.constData()),
        xcb_intern_atom_reply);
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::vector<uint32_t> XConnection::property32(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                              uint32_t maxItems) const
{
    if (property == XCB_ATOM_NONE)
        return {};
    return values(xcb_get_property(m_connection, 0, window, property, type, 0, maxItems), type);
}

std::vector<uint32_t> XConnection::values(xcb_get_property_cookie_t cookie, xcb_atom_t type) const
{
    const auto r = xReply<xcb_get_property_reply_t>(m_connection, cookie, xcb_get_property_reply);
    if (!r || r->type != type || r->format != 32)
        return {};
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
    const int count = xcb_get_property_value_length(r.get()) / 4;
    return std::vector<uint32_t>(data, data + std::max(count, 0));
}

QByteArray XConnection::property8(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                  uint32_t maxBytes) const
{
    if (property == XCB_ATOM_NONE)
        return {};
    const auto r = xReply<xcb_get_property_reply_t>(
        m_connection, xcb_get_property(m_connection, 0, window, property, type, 0, (maxBytes + 3) / 4),
        xcb_get_property_reply);
    if (!r || r->type != type || r->format != 8)
        return {};
    const int length = std::min<int>(xcb_get_property_value_length(r.get()), int(maxBytes));
    return QByteArray(static_cast<const char*>(xcb_get_property_value(r.get())), std::max(length, 0));
}

bool XConnection::hasCompositor() const
{
    const xcb_atom_t selection = atom("_NET_WM_CM_S" + QByteArray::number(m_screenNumber));
    if (selection == XCB_ATOM_NONE)
        return false;
    const auto owner = xReply<xcb_get_selection_owner_reply_t>(
        m_connection, xcb_get_selection_owner(m_connection, selection), xcb_get_selection_owner_reply);
    return owner && owner->owner != XCB_WINDOW_NONE;
}

} // namespace quill
