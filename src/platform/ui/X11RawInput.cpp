#include "platform/ui/X11RawInput.h"

#include "platform/Log.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>

namespace quill {

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

std::uint32_t selectionMask(unsigned kinds)
{
    std::uint32_t mask = 0;
    if (kinds & X11RawInput::keyPress)
        mask |= XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS;
    if (kinds & X11RawInput::keyRelease)
        mask |= XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE;
    if (kinds & X11RawInput::buttonPress)
        mask |= XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS;
    if (kinds & X11RawInput::buttonRelease)
        mask |= XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE;
    if (kinds & X11RawInput::motion)
        mask |= XCB_INPUT_XI_EVENT_MASK_RAW_MOTION;
    if (kinds & X11RawInput::rootMotion)
        mask |= XCB_INPUT_XI_EVENT_MASK_MOTION;
    return mask;
}

std::optional<X11RawInput::Kind> kindOf(std::uint16_t eventType)
{
    switch (eventType) {
    case XCB_INPUT_RAW_KEY_PRESS: return X11RawInput::keyPress;
    case XCB_INPUT_RAW_KEY_RELEASE: return X11RawInput::keyRelease;
    case XCB_INPUT_RAW_BUTTON_PRESS: return X11RawInput::buttonPress;
    case XCB_INPUT_RAW_BUTTON_RELEASE: return X11RawInput::buttonRelease;
    case XCB_INPUT_RAW_MOTION: return X11RawInput::motion;
    case XCB_INPUT_MOTION: return X11RawInput::rootMotion;
    default: return std::nullopt;
    }
}

} // namespace

X11RawInput::X11RawInput(unsigned kinds, BatchHandler handler, QObject* parent)
    : QObject(parent), m_handler(std::move(handler))
{
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    const auto fail = [&](const QString& why) {
        xcb_disconnect(connection);
        m_errorString = why;
    };
    if (xcb_connection_has_error(connection)) {
        fail(QStringLiteral("there is no X11 display."));
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_input_id);
    std::unique_ptr<xcb_input_xi_query_version_reply_t, FreeDeleter> version(
        extension && extension->present
            ? xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 2), nullptr)
            : nullptr);
    if (!screens.rem || !version || version->major_version < 2) {
        fail(QStringLiteral("the X11 display has no XInput 2."));
        return;
    }

    struct {
        xcb_input_event_mask_t head;
        std::uint32_t bits;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, selectionMask(kinds)};
    std::unique_ptr<xcb_generic_error_t, FreeDeleter> error(
        xcb_request_check(connection, xcb_input_xi_select_events_checked(connection, screens.data->root, 1, &mask.head)));
    if (error) {
        fail(QStringLiteral("the X11 display refused the raw input events."));
        return;
    }

    m_connection = connection;
    m_root = screens.data->root;
    m_extension = extension->major_opcode;
    m_batch.reserve(256);
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { handleEvents(); });
}

X11RawInput::~X11RawInput()
{
    if (!m_connection)
        return;
    m_notifier.reset();
    xcb_disconnect(m_connection);
}

std::optional<QPoint> X11RawInput::queryPointer() const
{
    if (!m_connection)
        return std::nullopt;
    std::unique_ptr<xcb_query_pointer_reply_t, FreeDeleter> reply(
        xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr));
    if (!reply || !reply->same_screen)
        return std::nullopt;
    return QPoint(reply->root_x, reply->root_y);
}

void X11RawInput::sync()
{
    if (!m_connection)
        return;
    // A reply comes after every event the server made before it handled the request.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    handleEvents();
}

void X11RawInput::handleEvents()
{
    m_batch.clear();
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        if ((event->response_type & 0x7f) == XCB_GE_GENERIC) {
            const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
            const auto* raw = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event);
            if (generic->extension == m_extension) {
                const std::optional<Kind> kind = kindOf(generic->event_type);
                if (kind == rootMotion) {
                    const auto* moved = reinterpret_cast<const xcb_input_motion_event_t*>(event);
                    // Root coordinates are 16.16 fixed point.
                    m_batch.push_back({rootMotion, 0, moved->time, QPoint(moved->root_x >> 16, moved->root_y >> 16)});
                } else if (kind) {
                    m_batch.push_back({*kind, *kind == motion ? 0 : raw->detail, raw->time, {}});
                }
            }
        }
        std::free(event);
    }
    // A lost connection keeps its socket readable forever; listening on would spin.
    if (xcb_connection_has_error(m_connection)) {
        m_notifier->setEnabled(false);
        debugLine(QStringLiteral("❌ System-wide input stopped: the connection to the X11 display was lost."));
    }
    if (!m_batch.empty() && m_handler)
        m_handler(m_batch);
}

} // namespace quill
