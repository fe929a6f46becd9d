#pragma once

// The one rule by which a display link hands its frames to the main thread: at most one tick per link waits on
// the main queue; frames that arrive meanwhile are dropped. Animations take their progress from the media clock,
// so a dropped frame skips a redraw and never slows an animation down.
//
// One coalescer per link: a lock and a "tick queued" flag. The link's callback calls `scheduleTick` on the link's
// thread; the tick runs on the main thread, and only while the owner still exists. Stopping the link calls
// `clearQueuedTick`, so that a tick still queued for the old link cannot block the first tick of the next one
// (that stale tick still runs and must find nothing to do).

#include "platform/DisplayLink.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace quill {

class DisplayLinkTickCoalescer {
public:
    // Made on the main thread. The owner is held weakly: once it is gone, queued ticks do nothing.
    explicit DisplayLinkTickCoalescer(QObject* owner);
    DisplayLinkTickCoalescer(const DisplayLinkTickCoalescer&) = delete;
    DisplayLinkTickCoalescer& operator=(const DisplayLinkTickCoalescer&) = delete;

    // Any thread (normally the link's). Queues `tick` on the main queue unless a tick is queued already; true
    // when it was queued. The flag is cleared just before the tick runs, so a frame that arrives during the tick
    // queues the next one.
    bool scheduleTick(std::function<void()> tick) const;
    // A link callback that hands every frame to `tick` through this coalescer. It keeps the coalescer's state
    // alive on its own, so the link may outlive the coalescer.
    DisplayLink::OutputCallback outputCallback(std::function<void(const DisplayLinkOutputTime&)> tick) const;
    // For the stop of a link, under the lock.
    void clearQueuedTick() const;
    bool isTickQueued() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace quill
