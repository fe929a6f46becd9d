// Paging by hand: the scroll wheel (one page per wheel gesture), trackpad scrolls that drag the grid and page
// past the threshold, and presses dragged over the grid's empty area or the background.

#include "launcher/LaunchpadViewController.h"

#include <QGraphicsSceneWheelEvent>

#include <cmath>

namespace quill {

namespace {

// Qt's begin, update and end become the event's phase; momentum and no phase both give none here,
// and momentum is reported in momentumPhase instead.
ScrollWheelEvent::Phase phaseOf(Qt::ScrollPhase phase)
{
    switch (phase) {
    case Qt::ScrollBegin:
        return ScrollWheelEvent::began;
    case Qt::ScrollUpdate:
        return ScrollWheelEvent::changed;
    case Qt::ScrollEnd:
        return ScrollWheelEvent::ended;
    case Qt::NoScrollPhase:
    case Qt::ScrollMomentum:
        break;
    }
    return ScrollWheelEvent::none;
}

// Touchpads that report pixels give points; a wheel gives eighths of a degree, read as points.
ScrollWheelEvent scrollWheelEvent(const QGraphicsSceneWheelEvent& event)
{
    ScrollWheelEvent scroll;
    scroll.phase = phaseOf(event.phase());
    scroll.momentumPhase = event.phase() == Qt::ScrollMomentum ? ScrollWheelEvent::changed : ScrollWheelEvent::none;
    // A pixel delta is taken when present; otherwise the angle delta goes on one axis only, e.g.
    // one wheel notch of 120 eighths becomes 15 points of scrollingDeltaY.
    if (!event.pixelDelta().isNull()) {
        scroll.scrollingDeltaX = event.pixelDelta().x();
        scroll.scrollingDeltaY = event.pixelDelta().y();
    } else if (event.orientation() == Qt::Horizontal) {
        scroll.scrollingDeltaX = event.delta() / 8.0;
    } else {
        scroll.scrollingDeltaY = event.delta() / 8.0;
    }
    // Milliseconds become seconds, e.g. 2500 gives 2.5, the unit the wheel gate's timing is
    // compared in.
    scroll.timestamp = double(event.timestamp()) / 1000;
    return scroll;
}

} // namespace

bool LaunchpadViewController::scrollWheel(QGraphicsSceneWheelEvent* event)
{
    return handleScrollWheel(scrollWheelEvent(*event));
}

// Returns true when the event is consumed; only a phaseless, mostly horizontal event returns false
// and goes on to other handlers.
bool LaunchpadViewController::handleScrollWheel(const ScrollWheelEvent& event)
{
    const bool hasPhase = event.phase != ScrollWheelEvent::none || event.momentumPhase != ScrollWheelEvent::none;
    const bool ends = event.phase == ScrollWheelEvent::ended || event.momentumPhase == ScrollWheelEvent::ended;
    // While a page settles every event is swallowed, but an ending one still closes the trackpad
    // gesture so its accumulated offset and flags do not carry into the next one.
    if (pageTransitionState.isSettling()) {
        if (!isSwipeDetectorRunning && ends)
            endTrackpadScrollGesture();
        return true;
    }
    // No phase and a mostly vertical delta is taken for a mouse wheel, e.g. deltaY -15 with deltaX
    // 0 pages by wheel.
    if (!hasPhase && std::abs(event.scrollingDeltaY) > std::abs(event.scrollingDeltaX)) {
        handleMouseWheelPaging(event);
        return true;
    }
    if (hasPhase) {
        // While the swipe detector runs, it pages the trackpad.
        if (!isSwipeDetectorRunning)
            handleTrackpadScroll(event);
        return true;
    }
    return false;
}

void LaunchpadViewController::handleMouseWheelPaging(const ScrollWheelEvent& event)
{
    if (pageTransitionState.isSettling() || event.scrollingDeltaY == 0)
        return;
    // The gate decides whether this delta starts a new page change, giving one page per wheel
    // gesture.
    if (mouseWheelGate.consider(event.timestamp, event.scrollingDeltaY)) {
        if (const auto target = pageTargetForDelta(event.scrollingDeltaY))
            performPageChange(target->index, target->direction, 0, pageTransitionMaxDuration);
    }
    // Scheduled after each nonzero wheel event, whether or not it paged, so the gate is cleared
    // through the delayed work item.
    scheduleWorkItem(mouseWheelResetWorkItem, MouseWheelGate::resetDelay, [this] { mouseWheelGate.reset(); });
}

void LaunchpadViewController::handleTrackpadScroll(const ScrollWheelEvent& event)
{
    if (event.phase == ScrollWheelEvent::ended || event.momentumPhase == ScrollWheelEvent::ended) {
        endTrackpadScrollGesture();
        return;
    }
    // Momentum after the fingers lift neither moves the grid nor pages.
    if (event.phase != ScrollWheelEvent::began && event.phase != ScrollWheelEvent::changed)
        return;
    // A new gesture clears the running sum and the live offsets, and marks the gesture begun in
    // the transition state.
    if (event.phase == ScrollWheelEvent::began) {
        pageTransitionState = pageTransitionState.gestureBegan();
        hasTriggeredSwipeInGesture = false;
        accumulatedScrollDeltaX = 0;
        liveSwipeOffsetX = 0;
        liveSwipeTargetOffsetX = 0;
    }
    // After a commit, the rest of the gesture is ignored until it ends, so one gesture pages once.
    if (hasTriggeredSwipeInGesture)
        return;
    // The running sum, not the single event's delta, drives both the rubber band and the threshold
    // test.
    accumulatedScrollDeltaX += event.scrollingDeltaX;
    updateLiveSwipeOffset(accumulatedScrollDeltaX);
    commitSwipeIfThresholdReached();
}

bool LaunchpadViewController::changePageByGesture(std::optional<PageTarget> target, qreal springBackDistance,
                                                  double duration)
{
    // The page change starts from the grid's current dragged offset, so the slide continues from
    // where the hand left it.
    const qreal startOffset = currentInteractiveOffsetX();
    if (target && performPageChange(target->index, target->direction, startOffset, duration)) {
        liveSwipeOffsetX = 0;
        liveSwipeTargetOffsetX = 0;
        return true;
    }
    // With no target or a refused change, the grid springs back over the dragged distance; zero
    // distance animates nothing.
    if (springBackDistance != 0)
        animateSwipeCancel(std::abs(springBackDistance));
    return false;
}

void LaunchpadViewController::commitSwipeIfThresholdReached()
{
    if (pageTransitionState.isSettling() || hasTriggeredSwipeInGesture)
        return;
    if (!commitsDuringGesture(accumulatedScrollDeltaX, pageGestureThreshold()))
        return;
    const auto target = pageTargetForDelta(accumulatedScrollDeltaX);
    // Towards a missing page the rubber band keeps following.
    if (!target)
        return;
    // Set before the change is asked for, so it stays set even when the change is refused and the
    // grid springs back instead.
    hasTriggeredSwipeInGesture = true;
    changePageByGesture(target, accumulatedScrollDeltaX, pageTransitionMaxDuration);
    accumulatedScrollDeltaX = 0;
    liveSwipeOffsetX = 0;
    liveSwipeTargetOffsetX = 0;
}

void LaunchpadViewController::endTrackpadScrollGesture()
{
    // A gesture that already paged only drops its live offset and clears its state.
    if (hasTriggeredSwipeInGesture) {
        resetLiveSwipe();
        accumulatedScrollDeltaX = 0;
        liveSwipeOffsetX = 0;
        liveSwipeTargetOffsetX = 0;
        hasTriggeredSwipeInGesture = false;
        settlePagingState();
        return;
    }
    // A gesture that ends short of the threshold, or towards a missing page, springs back.
    if (commitsAtGestureEnd(accumulatedScrollDeltaX, pageGestureThreshold()))
        changePageByGesture(pageTargetForDelta(accumulatedScrollDeltaX), accumulatedScrollDeltaX,
                            pageTransitionMaxDuration);
    else if (accumulatedScrollDeltaX != 0)
        animateSwipeCancel(std::abs(accumulatedScrollDeltaX));
    // A spring-back that started keeps writing its own offset.
    accumulatedScrollDeltaX = 0;
    liveSwipeOffsetX = 0;
    liveSwipeTargetOffsetX = 0;
    hasTriggeredSwipeInGesture = false;
    // Every end, committed or not, ends with the paging state settled.
    settlePagingState();
}

// ---- Empty-area and background drags ----

void LaunchpadViewController::emptyAreaDragBegan()
{
    // A press made while a page settles starts no gesture, and its later drag events are ignored
    // by the same check.
    if (pageTransitionState.isSettling())
        return;
    pageTransitionState = pageTransitionState.gestureBegan();
    hasTriggeredEmptyAreaDrag = false;
}

void LaunchpadViewController::emptyAreaDragChanged(qreal deltaX)
{
    if (pageTransitionState.isSettling() || hasTriggeredEmptyAreaDrag)
        return;
    // deltaX is used as the whole drag's offset, the way the trackpad path uses its running sum.
    updateLiveSwipeOffset(deltaX);
    if (!commitsDuringGesture(deltaX, pageGestureThreshold()))
        return;
    // Towards a missing page nothing commits and the rubber band keeps following the drag.
    if (const auto target = pageTargetForDelta(deltaX)) {
        hasTriggeredEmptyAreaDrag = true;
        changePageByGesture(target, deltaX, pageTransitionMaxDuration);
    }
}

void LaunchpadViewController::emptyAreaDragEnded(qreal deltaX)
{
    // A drag that crossed the threshold without committing had no page that way, so
    // changePageByGesture gets no target and springs back over deltaX.
    if (pageTransitionState.isSettling() || hasTriggeredEmptyAreaDrag)
        resetLiveSwipe();
    else if (commitsDuringGesture(deltaX, pageGestureThreshold()))
        changePageByGesture(pageTargetForDelta(deltaX), deltaX, pageTransitionMaxDuration);
    else if (deltaX != 0)
        animateSwipeCancel(std::abs(deltaX));
    else
        resetLiveSwipe();
    // Cleared for the next press, whichever branch ran.
    hasTriggeredEmptyAreaDrag = false;
    settlePagingState();
}

} // namespace quill
