/*
 * Turns display-link frames into at most one pending block on the main queue, using a shared State
 * that holds a mutex, a queued flag and a QPointer to the owner. scheduleTick and the callbacks
 * from outputCallback both go through State::schedule. schedule sets the flag under the lock and
 * posts a block, and the block clears the flag just before it runs the tick. clearQueuedTick
 * resets the flag from outside.
 */
#include "platform/DisplayLinkTickCoalescer.h"

#include "platform/Dispatch.h"

#include <mutex>

namespace quill {

// Shared with the queued blocks and link callbacks. The owner pointer is set on the main thread and read only
// there (in the queued block), never on the link's thread.
struct DisplayLinkTickCoalescer::State {
    explicit State(QObject* owner) : owner(owner) {}

    bool schedule(const std::shared_ptr<State>& self, std::function<void()> tick)
    {
        {
            std::lock_guard guard(lock);
            // The frame is dropped, and false is returned.
            if (queued)
                return false;
            queued = true;
        }
        DispatchQueue::main().async([self, tick = std::move(tick)] {
            // Once the owner is gone, the block returns without clearing queued, so every later
            // frame is refused.
            if (!self->owner)
                return;
            {
                std::lock_guard guard(self->lock);
                self->queued = false;
            }
            tick();
        });
        return true;
    }

    const QPointer<QObject> owner;
    std::mutex lock;
    bool queued = false;
};

DisplayLinkTickCoalescer::DisplayLinkTickCoalescer(QObject* owner) : m_state(std::make_shared<State>(owner)) {}

bool DisplayLinkTickCoalescer::scheduleTick(std::function<void()> tick) const
{
    return m_state->schedule(m_state, std::move(tick));
}

DisplayLink::OutputCallback
DisplayLinkTickCoalescer::outputCallback(std::function<void(const DisplayLinkOutputTime&)> tick) const
{
    return [state = m_state, tick = std::move(tick)](const DisplayLinkOutputTime& time) {
        // Each frame's time is captured by value in its own block.
        state->schedule(state, [tick, time] { tick(time); });
    };
}

void DisplayLinkTickCoalescer::clearQueuedTick() const
{
    std::lock_guard guard(m_state->lock);
    m_state->queued = false;
}

bool DisplayLinkTickCoalescer::isTickQueued() const
{
    std::lock_guard guard(m_state->lock);
    return m_state->queued;
}

} // namespace quill
