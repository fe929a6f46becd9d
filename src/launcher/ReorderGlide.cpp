// The glide of a live reorder on a display link: progress from the link's first frame, the icons' translations
// shrinking to nothing, the completion once they are in place.

#include "launcher/ReorderGlide.h"

#include "launcher/DragGeometry.h"
#include "platform/Dispatch.h"
#include "platform/ui/CollectionView.h"

#include <algorithm>

namespace quill {

ReorderGlide::ReorderGlide(QObject* parent) : QObject(parent) {}

ReorderGlide::~ReorderGlide() = default;

// An empty glide completes at once, synchronously.
void ReorderGlide::animateReorder(std::vector<DragReorderDisplayLinkItem> items, std::function<void()> completion)
{
    if (items.empty()) {
        if (completion)
            completion();
        return;
    }
    // Bumping the id makes any earlier glide's ticks stop without finishing.
    const int id = ++m_dragReorderAnimationID;
    // Cells start at their full offsets.
    applyDragReorderProgress(items, 0);
    if (startDragReorderDisplayLink({id, items, dragReorderAnimationDuration, std::nullopt, completion}))
        return;
    // No link: the icons go to their places at once.
    stopDragReorderDisplayLink(false);
    if (id != m_dragReorderAnimationID)
        return;
    // Only the newest glide snaps its cells and calls its completion.
    applyDragReorderProgress(items, 1);
    if (completion)
        completion();
}

bool ReorderGlide::startDragReorderDisplayLink(DragReorderDisplayLinkAnimation animation)
{
    // A glide still running is snapped to its end; its completion is not called.
    stopDragReorderDisplayLink(true);
    m_dragReorderDisplayLinkAnimation = std::move(animation);
    if (m_dragReorderDisplayLink.start([this](const DisplayLinkOutputTime&) { dragReorderDisplayLinkTick(); }))
        return true;
    // Nothing is left for a tick to find.
    m_dragReorderDisplayLinkAnimation.reset();
    return false;
}

void ReorderGlide::dragReorderDisplayLinkTick()
{
    if (!m_dragReorderDisplayLink.exists() || !m_dragReorderDisplayLinkAnimation)
        return;
    DragReorderDisplayLinkAnimation& animation = *m_dragReorderDisplayLinkAnimation;
    if (animation.animationID != m_dragReorderAnimationID) {
        stopDragReorderDisplayLink(true);
        return;
    }
    const double now = mediaTime();
    double progress = 1;
    if (animation.duration > 0) {
        // Progress counts from the link's first frame, not from animateReorder; a zero duration
        // ends on the first tick.
        if (!animation.startTime)
            animation.startTime = now;
        progress = std::clamp((now - *animation.startTime) / animation.duration, 0.0, 1.0);
    }
    applyDragReorderProgress(animation.items, progress);
    if (progress < 1)
        return;
    // Copied because stopping clears the optional that `animation` refers to.
    const DragReorderDisplayLinkAnimation finished = animation;
    stopDragReorderDisplayLink(false);
    if (finished.animationID != m_dragReorderAnimationID)
        return;
    applyDragReorderProgress(finished.items, 1);
    if (finished.completion)
        finished.completion();
}

void ReorderGlide::applyDragReorderProgress(const std::vector<DragReorderDisplayLinkItem>& items, double progress)
{
    // Translations shrink by a factor taken from the progress; cells that are gone are skipped.
    const double factor = glideRemainingFactor(progress);
    for (const DragReorderDisplayLinkItem& item : items)
        if (item.cell)
            item.cell->setTranslation(QPointF(item.startTranslationX * factor, item.startTranslationY * factor));
}

void ReorderGlide::stopDragReorderDisplayLink(bool finishing)
{
    // The animation is cleared before the link stops, so a late tick finds nothing.
    const auto animation = std::exchange(m_dragReorderDisplayLinkAnimation, std::nullopt);
    m_dragReorderDisplayLink.stop();
    if (finishing && animation)
        applyDragReorderProgress(animation->items, 1);
}

} // namespace quill
