#include "platform/ui/EventMonitor.h"

#include "platform/ui/LocalEventMonitor.h"

#include <QEvent>
#include <QGuiApplication>

namespace quill {

namespace {

std::vector<int> eventTypes(EventMonitor::Mask mask)
{
    std::vector<int> types;
    if (mask & X11RawInput::keyPress)
        types.push_back(QEvent::KeyPress);
    if (mask & X11RawInput::keyRelease)
        types.push_back(QEvent::KeyRelease);
    if (mask & X11RawInput::buttonPress)
        types.insert(types.end(), {QEvent::MouseButtonPress, QEvent::MouseButtonDblClick});
    if (mask & X11RawInput::buttonRelease)
        types.push_back(QEvent::MouseButtonRelease);
    if (mask & X11RawInput::motion)
        types.push_back(QEvent::MouseMove);
    return types;
}

} // namespace

std::unique_ptr<EventMonitor> EventMonitor::local(Mask mask, LocalHandler handler)
{
    return std::unique_ptr<EventMonitor>(new EventMonitor(mask, std::move(handler), nullptr));
}

std::unique_ptr<EventMonitor> EventMonitor::global(Mask mask, GlobalHandler handler)
{
    return std::unique_ptr<EventMonitor>(new EventMonitor(mask, nullptr, std::move(handler)));
}

EventMonitor::EventMonitor(Mask mask, LocalHandler local, GlobalHandler global)
    : m_mask(mask), m_localHandler(std::move(local)), m_globalHandler(std::move(global))
{
}

EventMonitor::~EventMonitor()
{
    stop();
}

void EventMonitor::start()
{
    // One installation at a time: a second start replaces the first rather than leaking it.
    stop();
    if (m_globalHandler) {
        m_global = std::make_unique<X11RawInput>(m_mask, [this](const std::vector<X11RawInput::Event>& batch) {
            if (QGuiApplication::applicationState() == Qt::ApplicationActive)
                return;
            for (const X11RawInput::Event& event : batch)
                m_globalHandler(event);
        });
        if (!m_global->isAvailable())
            m_global.reset();
        return;
    }
    // Events reach a window first and the widget inside it after: only the window's delivery counts.
    m_local = LocalEventMonitor::add(eventTypes(m_mask), [this](QObject* receiver, QEvent* event) {
        return receiver->isWindowType() && m_localHandler(event) == nullptr;
    });
}

void EventMonitor::stop()
{
    m_local.reset();
    m_global.reset();
}

void EventMonitor::sync()
{
    if (m_global)
        m_global->sync();
}

} // namespace quill
