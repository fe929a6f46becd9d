#pragma once

// The two ways the launcher's collaborators run work later on the main thread: a cancellable work item that a
// newer request replaces, and an animation's display link whose frames reach the main thread one at a time.

#include "platform/Dispatch.h"
#include "platform/DisplayLink.h"
#include "platform/DisplayLinkTickCoalescer.h"

#include <QObject>

#include <functional>
#include <memory>

namespace quill {

// Cancels the work item in `slot` and stores a new one that runs `body` after `delay` seconds on the main queue
// while `owner` still exists.
void scheduleWorkItem(QObject& owner, DispatchWorkItemPtr& slot, double delay, std::function<void()> body);
// Cancels and forgets the work item in `slot`, if any.
void cancelWorkItem(DispatchWorkItemPtr& slot);

// One animation's link and the rule that hands its frames to the main thread.
class AnimationLink {
public:
    explicit AnimationLink(QObject* owner) : m_coalescer(owner) {}
    bool exists() const { return m_link != nullptr; }
    // Stops the link, then runs `tick` on the main thread for each frame of a new one; false (and no link) when
    // none can be made or started.
    bool start(std::function<void(const DisplayLinkOutputTime&)> tick);
    // Stops and drops the link; a tick still queued finds nothing to do.
    void stop();

private:
    std::unique_ptr<DisplayLink> m_link;
    DisplayLinkTickCoalescer m_coalescer;
};

} // namespace quill
