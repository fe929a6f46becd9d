#include "platform/ui/KeyboardReturnMonitor.h"

#include <QCoreApplication>

#include <xcb/xcb.h>

namespace quill {

KeyboardReturnMonitor::KeyboardReturnMonitor(std::function<void()> handler) : m_handler(std::move(handler))
{
    if (auto* app = QCoreApplication::instance())
        app->installNativeEventFilter(this);
}

KeyboardReturnMonitor::~KeyboardReturnMonitor()
{
    if (auto* app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

bool KeyboardReturnMonitor::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_FOCUS_IN)
        return false;
    // A focus that only follows the pointer over the window is not the keyboard's (Qt ignores it too).
    if (static_cast<const xcb_focus_in_event_t*>(message)->detail != XCB_NOTIFY_DETAIL_POINTER)
        m_handler();
    return false;
}

} // namespace quill
