#pragma once

// A connection of our own to the X server, for the pieces that talk to it beside Qt (the wallpaper capture, the
// window manager messages, the frontmost-application watch). Every reply is checked: the windows and properties
// read belong to other programs and may vanish or have any shape.

#include <QByteArray>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace quill {

struct XFreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using XReply = std::unique_ptr<T, XFreeDeleter>;

// A reply, or nothing when the request failed (the error is consumed).
template <typename T, typename Cookie, typename Fetch>
XReply<T> xReply(xcb_connection_t* connection, Cookie cookie, Fetch fetch)
{
    xcb_generic_error_t* error = nullptr;
    XReply<T> result(fetch(connection, cookie, &error));
    if (error) {
        std::free(error);
        return nullptr;
    }
    return result;
}

// Qt's own connection to the X server, or null when Qt runs on another platform (offscreen, say). Requests sent on
// it keep their order with Qt's own drawing and window requests.
xcb_connection_t* qtConnection();

class XConnection {
public:
    // The display to connect to (empty: $DISPLAY).
    explicit XConnection(const QByteArray& displayName = {});
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    bool isValid() const;
    xcb_connection_t* get() const { return m_connection; }
    const xcb_screen_t* screen() const { return m_screen; }
    xcb_window_t root() const { return m_screen ? m_screen->root : xcb_window_t(XCB_WINDOW_NONE); }
    int screenNumber() const { return m_screenNumber; }

    // The atom of a name, or XCB_ATOM_NONE when the server does not know it.
    xcb_atom_t atom(const QByteArray& name) const;
    // Up to `maxItems` 32-bit values of a property of that type; empty when it is missing or of another shape.
    std::vector<uint32_t> property32(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                     uint32_t maxItems) const;
    std::vector<uint32_t> values(xcb_get_property_cookie_t cookie, xcb_atom_t type) const;
    // The bytes of an 8-bit property of that type (up to `maxBytes`).
    QByteArray property8(xcb_window_t window, xcb_atom_t property, xcb_atom_t type, uint32_t maxBytes) const;
    // Whether a compositing manager runs on this screen (owns its _NET_WM_CM_Sn selection).
    bool hasCompositor() const;

private:
    xcb_connection_t* m_connection = nullptr;
    const xcb_screen_t* m_screen = nullptr;
    int m_screenNumber = 0;
};

} // namespace quill
