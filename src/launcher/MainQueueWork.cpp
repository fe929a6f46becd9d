/*
 * Runs work later on the main queue in two ways: a single cancellable work item per slot, which
 * each new request cancels and replaces, and an animation display link whose frames go through a
 * coalescer.
 */
#include "launcher/MainQueueWork.h"

#include <QPointer>

namespace quill {

void scheduleWorkItem(QObject& owner, DispatchWorkItemPtr& slot, double delay, std::function<void()> body)
{
    cancelWorkItem(slot);
    QPointer<QObject> weak(&owner);
    slot = makeWorkItem([weak, body = std::move(body)] {
        // A work item that fires after its owner is destroyed does nothing.
        if (weak)
            body();
    });
    DispatchQueue::main().asyncAfter(delay, slot);
}

void cancelWorkItem(DispatchWorkItemPtr& slot)
{
    if (slot) {
        slot->cancel();
        slot.reset();
    }
}

bool AnimationLink::start(std::function<void(const DisplayLinkOutputTime&)> tick)
{
    // A new start first stops the old link and clears its queued tick, so two links never feed the
    // same tick.
    stop();
    std::unique_ptr<DisplayLink> made = DisplayLink::createWithActiveDisplays();
    if (!made)
        return false;
    made->setOutputCallback(m_coalescer.outputCallback(std::move(tick)));
    if (!made->start())
        return false;
    m_link = std::move(made);
    return true;
}

void AnimationLink::stop()
{
    if (m_link) {
        m_link->stop();
        m_link.reset();
    }
    m_coalescer.clearQueuedTick();
}

} // namespace quill
