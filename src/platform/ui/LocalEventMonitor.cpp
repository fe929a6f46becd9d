/*
 * Wraps an application-wide event filter: `add` builds a monitor only when an application object
 * exists, the constructor installs it on that object, the destructor takes it off, and the filter
 * hands the handler only the events whose type is listed.
 */
#include "platform/ui/LocalEventMonitor.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>

namespace quill {

std::unique_ptr<LocalEventMonitor> LocalEventMonitor::add(std::vector<int> types, Handler handler)
{
    if (!QCoreApplication::instance())
        return nullptr;
    return std::unique_ptr<LocalEventMonitor>(new LocalEventMonitor(types, std::move(handler)));
}

LocalEventMonitor::LocalEventMonitor(std::vector<int> types, Handler handler)
    : m_types(std::move(types)), m_handler(std::move(handler))
{
    QCoreApplication::instance()->installEventFilter(this);
}

LocalEventMonitor::~LocalEventMonitor()
{
    if (auto* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool LocalEventMonitor::eventFilter(QObject* watched, QEvent* event)
{
    // An unlisted type, or any event when the handler is empty, goes on to its receiver untouched.
    if (!m_handler || std::find(m_types.begin(), m_types.end(), int(event->type())) == m_types.end())
        return false;
    return m_handler(watched, event);
}

} // namespace quill
