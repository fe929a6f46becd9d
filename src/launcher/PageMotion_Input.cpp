// Paging by hand: the scroll wheel (one page per wheel gesture), trackpad scrolls that drag the grid and page past
// the threshold, presses dragged over the grid's empty area or the background, and the two-finger swipe that
// decides from its distance and acceleration whether to change the page and how fast.

#include "launcher/PageMotion.h"

#include "launcher/SwipeSource.h"
#include "views/LaunchpadCollectionView.h"

#include <QGraphicsSceneWheelEvent>

#include <cmath>

namespace quill {

namespace {

// Qt's momentum phase maps to none here; scrollWheelEvent reports momentum separately in
// momentumPhase, so a phase of none with no momentum is what handleScrollWheel reads as a mouse
// wheel.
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
    // Momentum events get momentumPhase changed and never ended here, so the ends checks
    // downstream only fire on a ScrollEnd phase.
    scroll.momentumPhase = event.phase() == Qt::ScrollMomentum ? ScrollWheelEvent::changed : ScrollWheelEvent::none;
    // A pixel delta wins when present; otherwise the angle delta goes on the axis the orientation
    // names, so a delta of 120 becomes 15 points.
    if (!event.pixelDelta().isNull()) {
        scroll.scrollingDeltaX = event.pixelDelta().x();
        scroll.scrollingDeltaY = event.pixelDelta().y();
    } else if (event.orientation() == Qt::Horizontal) {
        scroll.scrollingDeltaX = event.delta() / 8.0;
    } else {
        scroll.scrollingDeltaY = event.delta() / 8.0;
    }
    // Qt stamps are milliseconds; MouseWheelGate compares seconds.
    scroll.timestamp = double(event.timestamp()) / 1000;
    return scroll;
}

} // namespace

// ---- Wheel and trackpad scrolls ----

bool PageMotion::scrollWheel(QGraphicsSceneWheelEvent* event)
{
    // True when paging took the event; false leaves it to the caller.
    return handleScrollWheel(scrollWheelEvent(*event));
}

bool PageMotion::handleScrollWheel(const ScrollWheelEvent& event)
{
    // Having any phase marks a trackpad gesture; a plain wheel has neither phase.
    const bool hasPhase = event.phase != ScrollWheelEvent::none || event.momentumPhase != ScrollWheelEvent::none;
    const bool ends = event.phase == ScrollWheelEvent::ended || event.momentumPhase == ScrollWheelEvent::ended;
    // While a transition settles every scroll is swallowed, but a trackpad gesture's end still
    // clears its distance and flags, unless the swipe detector owns the trackpad.
    if (m_pageTransitionState.isSettling()) {
        if (!m_isSwipeDetectorRunning && ends)
            endTrackpadScrollGesture();
        return true;
    }
    // Phaseless events whose vertical part dominates page as a wheel; a phaseless, mostly
    // horizontal event falls through to false.
    if (!hasPhase && std::abs(event.scrollingDeltaY) > std::abs(event.scrollingDeltaX)) {
        handleMouseWheelPaging(event);
        return true;
    }
    if (hasPhase) {
        // While the swipe detector runs, it pages the trackpad.
        if (!m_isSwipeDetectorRunning)
            handleTrackpadScroll(event);
        return true;
    }
    return false;
}

// The gate lets only the first event of a wheel gesture page, with start offset 0 since a wheel
// never drags the grid.
void PageMotion::handleMouseWheelPaging(const ScrollWheelEvent& event)
{
    if (m_pageTransitionState.isSettling() || event.scrollingDeltaY == 0)
        return;
    if (m_mouseWheelGate.consider(event.timestamp, event.scrollingDeltaY)) {
        if (const auto target = pageTargetForDelta(event.scrollingDeltaY))
            performPageChange(target->index, target->direction, 0, pageTransitionMaxDuration);
    }
    // Re-armed for every nonzero event, accepted or not, so the gesture ends resetDelay after its
    // last event.
    scheduleWorkItem(*this, m_mouseWheelResetWorkItem, MouseWheelGate::resetDelay,
                     [this] { m_mouseWheelGate.reset(); });
}

void PageMotion::handleTrackpadScroll(const ScrollWheelEvent& event)
{
    // The end is handled before anything accumulates, so an ending event adds no distance.
    if (event.phase == ScrollWheelEvent::ended || event.momentumPhase == ScrollWheelEvent::ended) {
        endTrackpadScrollGesture();
        return;
    }
    // Momentum after the fingers lift neither moves the grid nor pages.
    if (event.phase != ScrollWheelEvent::began && event.phase != ScrollWheelEvent::changed)
        return;
    // A new gesture clears what the previous one left; gestureBegan keeps a settling transition in
    // charge.
    if (event.phase == ScrollWheelEvent::began) {
        m_pageTransitionState = m_pageTransitionState.gestureBegan();
        m_hasTriggeredSwipeInGesture = false;
        m_accumulatedScrollDeltaX = 0;
        clearLiveOffset();
    }
    // After one page per gesture, the rest of the gesture's movement is ignored until it ends.
    if (m_hasTriggeredSwipeInGesture)
        return;
    // The live offset and the commit test both read the running total: +30 then +25 gives 55.
    m_accumulatedScrollDeltaX += event.scrollingDeltaX;
    updateLiveSwipeOffset(m_accumulatedScrollDeltaX);
    commitSwipeIfThresholdReached();
}

// The slide starts where the grid is drawn now, read before performPageChange runs. If there is no
// target or the change is refused, the grid springs back over the gesture's distance; a zero
// distance animates nothing.
bool PageMotion::changePageByGesture(std::optional<PageTarget> target, qreal springBackDistance, double duration)
{
    const qreal startOffset = currentInteractiveOffsetX();
    if (target && performPageChange(target->index, target->direction, startOffset, duration)) {
        clearLiveOffset();
        return true;
    }
    if (springBackDistance != 0)
        animateSwipeCancel(std::abs(springBackDistance));
    return false;
}

void PageMotion::commitSwipeIfThresholdReached()
{
    if (m_pageTransitionState.isSettling() || m_hasTriggeredSwipeInGesture)
        return;
    // At exactly the threshold this commits: with threshold 50, a total of -50 points at the next
    // page.
    if (!commitsDuringGesture(m_accumulatedScrollDeltaX, m_host.pageGestureThreshold()))
        return;
    const auto target = pageTargetForDelta(m_accumulatedScrollDeltaX);
    // Towards a missing page the rubber band keeps following.
    if (!target)
        return;
    // Set before the change, so the rest of the gesture stays ignored even if the change is
    // refused and springs back.
    m_hasTriggeredSwipeInGesture = true;
    changePageByGesture(target, m_accumulatedScrollDeltaX, pageTransitionMaxDuration);
    // The offset is now owned by the page change or the spring-back, not the hand.
    m_accumulatedScrollDeltaX = 0;
    clearLiveOffset();
}

// A gesture that already paged only clears its state; otherwise the end uses the strict test, so
// with threshold 50 a total of 50 springs back and 51 goes to changePageByGesture.
void PageMotion::endTrackpadScrollGesture()
{
    if (m_hasTriggeredSwipeInGesture) {
        resetLiveSwipe();
        m_accumulatedScrollDeltaX = 0;
        clearLiveOffset();
        m_hasTriggeredSwipeInGesture = false;
        // Run only after the offset and flag are cleared.
        settlePagingState();
        return;
    }
    // A gesture that ends short of the threshold, or towards a missing page, springs back.
    if (commitsAtGestureEnd(m_accumulatedScrollDeltaX, m_host.pageGestureThreshold()))
        changePageByGesture(pageTargetForDelta(m_accumulatedScrollDeltaX), m_accumulatedScrollDeltaX,
                            pageTransitionMaxDuration);
    else if (m_accumulatedScrollDeltaX != 0)
        animateSwipeCancel(std::abs(m_accumulatedScrollDeltaX));
    // A spring-back that started keeps writing its own offset.
    m_accumulatedScrollDeltaX = 0;
    clearLiveOffset();
    m_hasTriggeredSwipeInGesture = false;
    settlePagingState();
}

// ---- Empty-area and background drags ----

void PageMotion::emptyAreaDragBegan()
{
    // A drag that begins while a transition settles is not taken over.
    if (m_pageTransitionState.isSettling())
        return;
    m_pageTransitionState = m_pageTransitionState.gestureBegan();
    m_hasTriggeredEmptyAreaDrag = false;
}

// deltaX is read as the drag's whole distance since the press, the way the trackpad's running
// total is.
void PageMotion::emptyAreaDragChanged(qreal deltaX)
{
    if (m_pageTransitionState.isSettling() || m_hasTriggeredEmptyAreaDrag)
        return;
    updateLiveSwipeOffset(deltaX);
    // Towards a missing page no flag is set, so the rubber band keeps following and later moves
    // are still tested.
    if (!commitsDuringGesture(deltaX, m_host.pageGestureThreshold()))
        return;
    if (const auto target = pageTargetForDelta(deltaX)) {
        m_hasTriggeredEmptyAreaDrag = true;
        changePageByGesture(target, deltaX, pageTransitionMaxDuration);
    }
}

// The end uses the non-strict test as well: with threshold 50 a drag released at exactly 50 still
// pages. A drag that already paged, or one during settling, only resets the live offset; a zero
// drag (a plain press) resets it too.
void PageMotion::emptyAreaDragEnded(qreal deltaX)
{
    if (m_pageTransitionState.isSettling() || m_hasTriggeredEmptyAreaDrag)
        resetLiveSwipe();
    else if (commitsDuringGesture(deltaX, m_host.pageGestureThreshold()))
        changePageByGesture(pageTargetForDelta(deltaX), deltaX, pageTransitionMaxDuration);
    else if (deltaX != 0)
        animateSwipeCancel(std::abs(deltaX));
    else
        resetLiveSwipe();
    // Cleared and settled in every branch, so the next drag starts fresh.
    m_hasTriggeredEmptyAreaDrag = false;
    settlePagingState();
}

// ---- Two-finger swipe ----

void PageMotion::startSwipeDetector()
{
    // Starting twice is harmless; the source is made once and reused after a stop.
    if (m_isSwipeDetectorRunning)
        return;
    if (!m_swipeSource)
        m_swipeSource = makeTouchpadSwipeSource();
    // Updates that arrive after this object is destroyed are dropped instead of reaching a dead
    // object.
    QPointer<PageMotion> weak(this);
    // Running only if the source started; otherwise trackpad scrolls keep paging through
    // handleTrackpadScroll.
    m_isSwipeDetectorRunning = m_swipeSource->start([weak](const SwipeUpdate& update) {
        if (weak)
            weak->handleSwipeUpdate(update);
    });
}

void PageMotion::stopSwipeDetector()
{
    // The source is told to stop only when it was started.
    if (m_isSwipeDetectorRunning)
        m_swipeSource->stop();
    m_isSwipeDetectorRunning = false;
    // Dropped so a later swipe is never measured against this one's updates.
    m_swipeGestureStartUpdate.reset();
    m_swipeGestureLastChangedUpdate.reset();
    if (m_host.isViewLoaded())
        resetLiveSwipe();
}

qreal PageMotion::swipeTranslationToOffset(double translation)
{
    // Maps normalized touchpad units to points using the current grid's width, so a wider grid
    // turns the same swipe into more points.
    return quill::swipeTranslationToOffset(translation, m_host.pageGestureThreshold(),
                                           m_host.currentCollectionView()->size().width());
}

void PageMotion::handleSwipeUpdate(const SwipeUpdate& update)
{
    // Updates are ignored while the view is off screen or an item is being dragged.
    if (!m_isSwipeDetectorRunning || !m_host.isViewOnScreen() || m_host.isDraggingItem())
        return;
    switch (update.phase) {
    case SwipePhase::began:
        m_pageTransitionState = m_pageTransitionState.gestureBegan();
        m_swipeGestureStartUpdate = update;
        m_swipeGestureLastChangedUpdate.reset();
        break;
    case SwipePhase::changed:
        // While settling a move neither records itself nor moves the grid.
        if (m_pageTransitionState.isSettling())
            return;
        m_swipeGestureLastChangedUpdate = update;
        break;
    case SwipePhase::ended:
        handleSwipeEnded(update);
        return;
    }
    // Began and changed both redraw the live offset from the swipe's whole translation so far.
    updateLiveSwipeOffset(swipeTranslationToOffset(update.translation.dx));
}

void PageMotion::handleSwipeEnded(const SwipeUpdate& update)
{
    if (m_pageTransitionState.isSettling()) {
        resetLiveSwipe();
    } else {
        // The last move is the reference, falling back to the end update when no move arrived.
        const SwipeUpdate& reference =
            m_swipeGestureLastChangedUpdate ? *m_swipeGestureLastChangedUpdate : update;
        // Without a recorded start, measureSwipe counts from zero translation and velocity.
        const SwipeMeasure swipe = measureSwipe(m_swipeGestureStartUpdate, reference);
        const qreal offset = swipeTranslationToOffset(reference.translation.dx);
        const double width = m_host.currentCollectionView()->size().width();
        // Committing needs both enough distance, as a fraction of the touchpad, and enough
        // acceleration; the acceleration also sets how long the transition runs.
        if (swipeCommits(swipe, m_host.pageGestureThreshold(), width))
            changePageByGesture(pageTargetForDelta(swipe.change), offset, swipeTransitionDuration(swipe.acceleration));
        else if (offset != 0)
            animateSwipeCancel(std::abs(offset));
        else
            resetLiveSwipe();
    }
    // Settled and cleared on every path, including a settling end.
    settlePagingState();
    m_swipeGestureStartUpdate.reset();
    m_swipeGestureLastChangedUpdate.reset();
}

} // namespace quill
