// The grid following the hand: the live offset with its rubber band, the spring-back to rest, and the two-finger
// swipe that decides from its distance and acceleration whether to change the page and how fast.

#include "launcher/LaunchpadViewController.h"

#include "launcher/PageSnapshot.h"
#include "launcher/SwipeSource.h"

#include <QGraphicsScene>
#include <QGraphicsView>

#include <algorithm>
#include <cmath>

namespace quill {

QGraphicsObject* LaunchpadViewController::interactiveLayer()
{
    return isShowingFolder ? static_cast<QGraphicsObject*>(folderCollectionView()) : mainCollectionContainer();
}

qreal LaunchpadViewController::currentInteractiveOffsetX()
{
    // The drawn offset is the layer's transform translation, so it shows wherever the last tick
    // left it.
    return interactiveLayer()->transform().dx();
}

// ---- Live offset ----

void LaunchpadViewController::updateLiveSwipeOffset(qreal dx)
{
    // While a page change settles, hand input moves nothing.
    if (pageTransitionState.isSettling())
        return;
    // A running spring-back is stopped, and its drawn position becomes both the live and the
    // target offset, so the grid doesn't jump.
    if (activeSwipeCancelAnimationID) {
        // The hand takes the grid over where the spring-back has drawn it.
        const qreal drawn = currentInteractiveOffsetX();
        stopSwipeCancelDisplayLink();
        activeSwipeCancelAnimationID.reset();
        liveSwipeOffsetX = drawn;
        liveSwipeTargetOffsetX = drawn;
        translateHorizontally(interactiveLayer(), drawn);
    }
    // The target follows the hand, and is computed from the gesture threshold and whether a page
    // exists in dx's direction.
    liveSwipeTargetOffsetX =
        liveSwipeTargetOffset(dx, pageGestureThreshold(), pageTargetForDelta(dx).has_value());
    // With no display link, the layer jumps straight to the target.
    if (!startLiveSwipeDisplayLink()) {
        liveSwipeOffsetX = liveSwipeTargetOffsetX;
        translateHorizontally(interactiveLayer(), liveSwipeOffsetX);
    }
}

bool LaunchpadViewController::startLiveSwipeDisplayLink()
{
    // Already running: the next tick picks up the new target.
    if (liveSwipeDisplayLink.exists())
        return true;
    return liveSwipeDisplayLink.start(
        [this](const DisplayLinkOutputTime& time) { liveSwipeDisplayLinkTick(time.frameDuration()); });
}

void LaunchpadViewController::liveSwipeDisplayLinkTick(double frameDuration)
{
    if (!liveSwipeDisplayLink.exists())
        return;
    if (!isViewLoaded()) {
        stopLiveSwipeDisplayLink();
        return;
    }
    // Each tick closes a fraction of the remaining gap that depends on frame duration. For
    // example, a factor of 0.3 on a 100-point gap moves 30. Within the stop epsilon the layer
    // snaps to the target, the link stops, and deferred reloads are replayed.
    const qreal remaining = liveSwipeTargetOffsetX - liveSwipeOffsetX;
    if (std::abs(remaining) < liveSwipeDisplayLinkStopEpsilon) {
        liveSwipeOffsetX = liveSwipeTargetOffsetX;
        translateHorizontally(interactiveLayer(), liveSwipeOffsetX);
        stopLiveSwipeDisplayLink();
        replayDeferredReloadsIfIdle();
        return;
    }
    liveSwipeOffsetX += remaining * liveSwipeFollowFactor(frameDuration);
    translateHorizontally(interactiveLayer(), liveSwipeOffsetX);
}

void LaunchpadViewController::resetLiveSwipe()
{
    stopLiveSwipeDisplayLink();
    stopSwipeCancelDisplayLink();
    activeSwipeCancelAnimationID.reset();
    liveSwipeTargetOffsetX = 0;
    liveSwipeOffsetX = 0;
    // An identity transform, not a zero translation, so any other transform on the layer is
    // dropped too.
    interactiveLayer()->setTransform(QTransform());
    replayDeferredReloadsIfIdle();
}

// ---- Spring-back ----

void LaunchpadViewController::animateSwipeCancel(qreal distance)
{
    if (pageTransitionState.isSettling())
        return;
    stopLiveSwipeDisplayLink();
    stopSwipeCancelDisplayLink();
    liveSwipeTargetOffsetX = 0;
    QGraphicsObject* layer = interactiveLayer();
    const qreal drawn = currentInteractiveOffsetX();
    const double reach = swipeCancelReach(distance, drawn, pageGestureThreshold());
    // A reach that is not positive, NaN included, leaves nothing to animate, so the grid is reset
    // at once.
    if (!(reach > 0)) {
        resetLiveSwipe();
        return;
    }
    // Each spring-back gets a new id. A tick or finish carrying an older id does nothing, so a
    // newer spring-back or the hand taking over cancels the old one.
    activeSwipeCancelAnimationID = ++swipeCancelAnimationID;
    liveSwipeOffsetX = drawn;
    translateHorizontally(layer, drawn);
    // Runs from the drawn x to 0 over a duration derived from the reach. The start time is left
    // empty for the first tick to stamp.
    const SwipeCancelDisplayLinkAnimation record{swipeCancelAnimationID, layer, drawn, 0,
                                                 swipeCancelDuration(reach, pageGestureThreshold()), std::nullopt};
    // If no display link starts, the animation finishes at once, snapping to 0.
    if (!startSwipeCancelDisplayLink(record))
        finishSwipeCancel(record);
}

bool LaunchpadViewController::startSwipeCancelDisplayLink(const SwipeCancelDisplayLinkAnimation& record)
{
    swipeCancelDisplayLinkAnimation = record;
    if (swipeCancelDisplayLink.start([this](const DisplayLinkOutputTime&) { swipeCancelDisplayLinkTick(); }))
        return true;
    // Cleared on failure, so no tick finds a record that never ran.
    swipeCancelDisplayLinkAnimation.reset();
    return false;
}

void LaunchpadViewController::swipeCancelDisplayLinkTick()
{
    if (!swipeCancelDisplayLink.exists() || !swipeCancelDisplayLinkAnimation)
        return;
    // Works on a copy and writes it back below, so the start time stamped on the first tick
    // persists.
    SwipeCancelDisplayLinkAnimation record = *swipeCancelDisplayLinkAnimation;
    if (activeSwipeCancelAnimationID != record.animationID) {
        stopSwipeCancelDisplayLink();
        return;
    }
    // With no layer left, the animation finishes without drawing.
    if (!record.layer) {
        finishSwipeCancel(record);
        return;
    }
    const double now = mediaTime();
    if (!record.startTime)
        record.startTime = now;
    const double t = animationProgress(now, *record.startTime, record.duration);
    const qreal x = record.startX + (record.endX - record.startX) * easeOutCubic(t);
    translateHorizontally(record.layer, x);
    liveSwipeOffsetX = x;
    swipeCancelDisplayLinkAnimation = record;
    if (t >= 1)
        finishSwipeCancel(record);
}

void LaunchpadViewController::finishSwipeCancel(const SwipeCancelDisplayLinkAnimation& record)
{
    stopSwipeCancelDisplayLink();
    // A stale record stops the link but leaves the newer animation's state alone.
    if (activeSwipeCancelAnimationID != record.animationID)
        return;
    activeSwipeCancelAnimationID.reset();
    liveSwipeOffsetX = 0;
    liveSwipeTargetOffsetX = 0;
    // Snaps the recorded layer to 0, or the current interactive layer if the recorded one is gone.
    translateHorizontally(record.layer ? record.layer.data() : interactiveLayer(), 0);
    replayDeferredReloadsIfIdle();
}

// ---- Two-finger swipe ----

bool LaunchpadViewController::isViewOnScreen() const
{
    if (!m_view || !m_view->scene())
        return false;
    const auto views = m_view->scene()->views();
    // On screen means at least one view of the scene is visible.
    return std::any_of(views.begin(), views.end(), [](const QGraphicsView* view) { return view->isVisible(); });
}

void LaunchpadViewController::startSwipeDetector()
{
    if (isSwipeDetectorRunning)
        return;
    // Created once, from the environment's source when it gives one, else the touchpad source. The
    // same source is reused across later starts.
    if (!m_swipeSource)
        m_swipeSource = m_environment.swipeSource ? m_environment.swipeSource : makeTouchpadSwipeSource();
    QPointer<LaunchpadViewController> weak(this);
    // Counts as running only if start succeeds. The callback holds a weak pointer, so updates
    // after destruction are dropped.
    isSwipeDetectorRunning = m_swipeSource->start([weak](const SwipeUpdate& update) {
        if (weak)
            weak->handleSwipeUpdate(update);
    });
}

void LaunchpadViewController::stopSwipeDetector()
{
    if (isSwipeDetectorRunning)
        m_swipeSource->stop();
    isSwipeDetectorRunning = false;
    // The gesture records are cleared on every stop. The layer is reset only while the view is
    // loaded.
    swipeGestureStartUpdate.reset();
    swipeGestureLastChangedUpdate.reset();
    if (isViewLoaded())
        resetLiveSwipe();
}

qreal LaunchpadViewController::swipeTranslationToOffset(double translation)
{
    return quill::swipeTranslationToOffset(translation, pageGestureThreshold(), currentCollectionView()->size().width());
}

void LaunchpadViewController::handleSwipeUpdate(const SwipeUpdate& update)
{
    // Updates are ignored while stopped, off screen, or during an item drag or drag session.
    if (!isSwipeDetectorRunning || !isViewOnScreen() || isDragging || isDragSessionActive)
        return;
    switch (update.phase) {
    case SwipePhase::began:
        // A new gesture begins the transition state and forgets the previous gesture's last
        // change.
        pageTransitionState = pageTransitionState.gestureBegan();
        swipeGestureStartUpdate = update;
        swipeGestureLastChangedUpdate.reset();
        break;
    case SwipePhase::changed:
        // Changes during settling are dropped and don't move the grid.
        if (pageTransitionState.isSettling())
            return;
        swipeGestureLastChangedUpdate = update;
        break;
    case SwipePhase::ended:
        handleSwipeEnded(update);
        return;
    }
    // Both began and changed updates move the live offset to the current translation.
    updateLiveSwipeOffset(swipeTranslationToOffset(update.translation.dx));
}

void LaunchpadViewController::handleSwipeEnded(const SwipeUpdate& update)
{
    if (pageTransitionState.isSettling()) {
        resetLiveSwipe();
    } else {
        // Measured against the last changed update when there was one, else against the ended
        // update itself.
        const SwipeUpdate& reference = swipeGestureLastChangedUpdate ? *swipeGestureLastChangedUpdate : update;
        const SwipeMeasure swipe = measureSwipe(swipeGestureStartUpdate, reference);
        const qreal offset = swipeTranslationToOffset(reference.translation.dx);
        const double width = currentCollectionView()->size().width();
        // A committing swipe changes the page from the current offset, with a duration from its
        // acceleration. Otherwise a nonzero offset springs back over its distance, and a zero
        // offset just resets.
        if (swipeCommits(swipe, pageGestureThreshold(), width))
            changePageByGesture(pageTargetForDelta(swipe.change), offset, swipeTransitionDuration(swipe.acceleration));
        else if (offset != 0)
            animateSwipeCancel(std::abs(offset));
        else
            resetLiveSwipe();
    }
    // Paging state is settled and the gesture records are cleared on every end, settling or not.
    settlePagingState();
    swipeGestureStartUpdate.reset();
    swipeGestureLastChangedUpdate.reset();
}

} // namespace quill
