// The page change every paging source shares, with its sliding transition; the live offset that follows a hand,
// and the spring-back to rest.

#include "launcher/PageMotion.h"

#include "launcher/PageSnapshot.h"
#include "launcher/SwipeSource.h"
#include "views/FolderIconView.h"
#include "views/LaunchpadCollectionView.h"

#include <cmath>
#include <limits>

namespace quill {

PageMotion::PageMotion(PageMotionHost& host, std::shared_ptr<SwipeSource> swipeSource, QObject* parent)
    : QObject(parent), m_host(host), m_swipeSource(std::move(swipeSource))
{
}

PageMotion::~PageMotion()
{
    // The host may be half gone: nothing here asks it anything.
    if (m_isSwipeDetectorRunning)
        m_swipeSource->stop();
    // Stopping each link also clears its coalescer's queued tick.
    m_liveSwipeLink.stop();
    m_swipeCancelLink.stop();
    m_pageTransitionLink.stop();
    cancelWorkItem(m_mouseWheelResetWorkItem);
}

bool PageMotion::isMoving() const
{
    // The grid counts as moving when any of these hold: the transition state is not idle (a
    // settling transition or a hand's drag), a spring-back still owns the offset, or any of the
    // three links is alive.
    return !m_pageTransitionState.isIdle() || m_activeSwipeCancelAnimationID || m_liveSwipeLink.exists() ||
        m_swipeCancelLink.exists() || m_pageTransitionLink.exists();
}

void PageMotion::settlePagingState()
{
    // The host is told only after the state changes, so it sees the new state when it checks
    // whether the grid is at rest.
    m_pageTransitionState = m_pageTransitionState.settled();
    m_host.pageMotionMayHaveSettled();
}

void PageMotion::stopForHiding()
{
    stopSwipeDetector();
    // When a transition record exists, finishing it deletes the old page's pictures and clears a
    // settling state that this transition owns. Otherwise only its link is stopped.
    finishOrStopPageTransition();
    stopSwipeCancelDisplayLink();
    // A drag of the grid whose end never came must not hold back the reloads of the next show.
    if (m_pageTransitionState.kind == PageTransitionState::dragging)
        m_pageTransitionState = {};
    // This comes last because it also resets the layer's transform and tells the host the grid may
    // be at rest.
    resetLiveSwipe();
}

std::optional<PageTarget> PageMotion::pageTargetForDelta(qreal delta)
{
    return quill::pageTargetForDelta(delta, m_host.currentPageIndexForMode(), m_host.pageCountForMode());
}

// ---- The page change ----

void PageMotion::changePage(int delta)
{
    if (m_host.isSearchActive())
        return;
    // This starts from a grid at rest (offset 0) and runs for the full maximum duration. For
    // example, delta 1 on page 2 of 5 asks for page 3, while delta 1 on the last page is refused
    // by performPageChange.
    performPageChange(m_host.currentPageIndexForMode() + delta, delta, 0, pageTransitionMaxDuration);
}

bool PageMotion::performPageChange(int index, int direction, qreal startOffset, double duration)
{
    if (index < 0 || index >= m_host.pageCountForMode() || index == m_host.currentPageIndexForMode())
        return false;
    // Icons are warmed before the grid is claimed, so this happens even when a settling transition
    // then refuses the change.
    m_host.warmPageIcons(index, true);
    const std::optional<int> transitionID = beginPageTransition();
    if (!transitionID)
        return false;
    m_host.clearDragPlaceholders();
    // The index changes before the animation, which takes the new page up itself. The grid keeps
    // drawing the old page until its reloadData, so the pictures taken first are still of the old
    // page.
    m_host.setCurrentPageIndexForMode(index);
    animatePageTransition(*transitionID, direction, startOffset, duration);
    return true;
}

std::optional<int> PageMotion::beginPageTransition()
{
    // A change asked for while a transition settles is dropped.
    if (m_pageTransitionState.isSettling())
        return std::nullopt;
    m_liveSwipeLink.stop();
    stopSwipeCancelDisplayLink();
    stopPageTransitionDisplayLink();
    m_activeSwipeCancelAnimationID.reset();
    // Each transition gets a fresh id. Ticks and finishes compare against it, so an older record
    // never clears a newer transition's state.
    ++m_pageTransitionID;
    m_pageTransitionState = PageTransitionState::settlingWith(m_pageTransitionID);
    return m_pageTransitionID;
}

void PageMotion::animatePageTransition(int transitionID, int direction, qreal startOffset, double duration)
{
    // Only a gesture that left the grid off rest needs the hand's offset dropped. Comparing
    // against epsilon treats tiny floating-point leftovers as zero.
    if (std::abs(startOffset) > std::numeric_limits<double>::epsilon()) {
        resetLiveSwipe();
        clearLiveOffset();
    }
    LaunchpadCollectionView* grid = m_host.currentCollectionView();
    const qreal scale = FolderIconView::displayScale(grid);
    const PageSlide slide = pageSlide(direction, startOffset, grid->size().width(), scale);
    // The old page as still pictures, while the grid still shows it.
    PageSnapshotView* snapshot = buildPageSnapshot(*grid, scale);
    // With no pictures there is nothing to slide out, so the new page is shown at once.
    if (!snapshot) {
        reloadPageWithoutTransition(transitionID);
        return;
    }
    // The grid is placed where the new page starts before it reloads, so its first frame with the
    // new items is already at the slide's start.
    translateHorizontally(grid, slide.newPageStartX);
    grid->setOpacity(1);

    m_host.takeUpCurrentPage();
    grid->reloadData();
    // Cells configured meanwhile (icons that arrived) are brought up to date on the next turn.
    QPointer<PageMotion> weak(this);
    DispatchQueue::main().async([weak] {
        if (weak)
            weak->m_host.refreshVisibleCells();
    });

    translateHorizontally(snapshot, slide.oldPageStartX);
    snapshot->setOpacity(1);
    // The start time stays empty until the first tick, so the clock starts with the first frame
    // rather than when the link was requested.
    const PageTransitionAnimation record{transitionID, grid, snapshot, slide, duration, std::nullopt};
    // When no link can run, the slide jumps straight to its end positions.
    if (!startPageTransitionDisplayLink(record))
        finishPageTransition(record);
}

std::optional<double> PageMotion::runningTransitionDuration() const
{
    if (!m_pageTransitionAnimation)
        return std::nullopt;
    return m_pageTransitionAnimation->duration;
}

bool PageMotion::startPageTransitionDisplayLink(const PageTransitionAnimation& record)
{
    // The record is stored before the link starts so that the first tick finds it. It is dropped
    // again if the link fails, which leaves runningTransitionDuration empty.
    m_pageTransitionAnimation = record;
    if (m_pageTransitionLink.start([this](const DisplayLinkOutputTime&) { pageTransitionDisplayLinkTick(); }))
        return true;
    m_pageTransitionAnimation.reset();
    return false;
}

void PageMotion::pageTransitionDisplayLinkTick()
{
    if (!m_pageTransitionLink.exists() || !m_pageTransitionAnimation)
        return;
    // The tick works on a copy because finishing resets the stored record while the copy is still
    // in use.
    PageTransitionAnimation record = *m_pageTransitionAnimation;
    if (!m_pageTransitionState.isSettlingWith(record.transitionID)) {
        // A transition that no longer owns the grid only takes its pictures away.
        delete record.snapshotContainer.data();
        stopPageTransitionDisplayLink();
        return;
    }
    // If either layer is gone (its QPointer cleared), the transition ends at once.
    if (!record.newPageLayer || !record.snapshotContainer) {
        finishPageTransition(record);
        return;
    }
    const double now = mediaTime();
    if (!record.startTime)
        record.startTime = now;
    const double t = animationProgress(now, *record.startTime, record.duration);
    const PageSlideFrame frame = pageSlideFrame(record.slide, t);
    translateHorizontally(record.newPageLayer, frame.newPageX);
    record.newPageLayer->setOpacity(1);
    translateHorizontally(record.snapshotContainer, frame.oldPageX);
    record.snapshotContainer->setOpacity(frame.oldPageOpacity);
    // The record is written back so that the start time set on the first tick holds for later
    // frames.
    m_pageTransitionAnimation = record;
    // When t reaches 1, the final frame has already been drawn above, and the finish then sets the
    // exact end positions.
    if (t >= 1)
        finishPageTransition(record);
}

void PageMotion::finishPageTransition(const PageTransitionAnimation& record)
{
    stopPageTransitionDisplayLink();
    // End positions are set even though the pictures are deleted next, so the new page's layer
    // rests exactly at its end x.
    if (record.newPageLayer && record.snapshotContainer) {
        translateHorizontally(record.newPageLayer, record.slide.newPageEndX);
        record.newPageLayer->setOpacity(1);
        translateHorizontally(record.snapshotContainer, record.slide.oldPageEndX);
        record.snapshotContainer->setOpacity(0);
    }
    delete record.snapshotContainer.data();
    LaunchpadCollectionView* grid = m_host.currentCollectionView();
    grid->invalidateLayout();
    m_host.refreshVisibleCells();
    // Only the transition that still owns the grid clears the state, so finishing an older one
    // leaves a newer one settling.
    if (m_pageTransitionState.isSettlingWith(record.transitionID)) {
        m_pageTransitionState = {};
        m_host.pageMotionMayHaveSettled();
    }
}

void PageMotion::finishOrStopPageTransition()
{
    if (m_pageTransitionAnimation)
        finishPageTransition(*m_pageTransitionAnimation);
    else
        stopPageTransitionDisplayLink();
}

void PageMotion::stopPageTransitionDisplayLink()
{
    m_pageTransitionLink.stop();
    m_pageTransitionAnimation.reset();
}

void PageMotion::reloadPageWithoutTransition(int transitionID)
{
    m_host.takeUpCurrentPage();
    LaunchpadCollectionView* grid = m_host.currentCollectionView();
    grid->invalidateLayout();
    grid->reloadData();
    m_pageTransitionState = m_pageTransitionState.transitionFinished(transitionID);
    m_host.pageMotionMayHaveSettled();
}

// ---- Live offset ----

qreal PageMotion::currentInteractiveOffsetX()
{
    // This is the offset actually drawn on the layer, which can differ from m_liveSwipeOffsetX
    // while a spring-back runs.
    return m_host.interactiveLayer()->transform().dx();
}

void PageMotion::clearLiveOffset()
{
    m_liveSwipeOffsetX = 0;
    m_liveSwipeTargetOffsetX = 0;
}

void PageMotion::updateLiveSwipeOffset(qreal dx)
{
    // While a page settles, hand movement is ignored.
    if (m_pageTransitionState.isSettling())
        return;
    if (m_activeSwipeCancelAnimationID) {
        // The hand takes the grid over where the spring-back has drawn it.
        const qreal drawn = currentInteractiveOffsetX();
        stopSwipeCancelDisplayLink();
        m_activeSwipeCancelAnimationID.reset();
        m_liveSwipeOffsetX = drawn;
        m_liveSwipeTargetOffsetX = drawn;
        translateHorizontally(m_host.interactiveLayer(), drawn);
    }
    // The target comes from the hand's dx, the threshold, and whether a page exists in that
    // direction.
    m_liveSwipeTargetOffsetX =
        liveSwipeTargetOffset(dx, m_host.pageGestureThreshold(), pageTargetForDelta(dx).has_value());
    // Without a link, the grid jumps straight to the target.
    if (!startLiveSwipeDisplayLink()) {
        m_liveSwipeOffsetX = m_liveSwipeTargetOffsetX;
        translateHorizontally(m_host.interactiveLayer(), m_liveSwipeOffsetX);
    }
}

bool PageMotion::startLiveSwipeDisplayLink()
{
    // A running link keeps chasing the newest target, so repeated updates do not restart it.
    if (m_liveSwipeLink.exists())
        return true;
    return m_liveSwipeLink.start(
        [this](const DisplayLinkOutputTime& time) { liveSwipeDisplayLinkTick(time.frameDuration()); });
}

void PageMotion::liveSwipeDisplayLinkTick(double frameDuration)
{
    if (!m_liveSwipeLink.exists())
        return;
    // Once the view is unloaded, the link stops without moving anything.
    if (!m_host.isViewLoaded()) {
        m_liveSwipeLink.stop();
        return;
    }
    const qreal remaining = m_liveSwipeTargetOffsetX - m_liveSwipeOffsetX;
    // Within 0.1 points of the target, the offset snaps onto it and the link stops.
    if (std::abs(remaining) < liveSwipeDisplayLinkStopEpsilon) {
        m_liveSwipeOffsetX = m_liveSwipeTargetOffsetX;
        translateHorizontally(m_host.interactiveLayer(), m_liveSwipeOffsetX);
        m_liveSwipeLink.stop();
        m_host.pageMotionMayHaveSettled();
        return;
    }
    // The offset closes a share of the remaining gap each frame, and the share comes from the
    // frame's duration. For example, with a target 20 points away and a factor of 0.25, the offset
    // moves 5 points this frame and 15 remain.
    m_liveSwipeOffsetX += remaining * liveSwipeFollowFactor(frameDuration);
    translateHorizontally(m_host.interactiveLayer(), m_liveSwipeOffsetX);
}

void PageMotion::resetLiveSwipe()
{
    m_liveSwipeLink.stop();
    stopSwipeCancelDisplayLink();
    m_activeSwipeCancelAnimationID.reset();
    clearLiveOffset();
    // An identity transform drops every part of the layer's transform, not only the horizontal
    // shift.
    m_host.interactiveLayer()->setTransform(QTransform());
    m_host.pageMotionMayHaveSettled();
}

// ---- Spring-back ----

void PageMotion::animateSwipeCancel(qreal distance)
{
    if (m_pageTransitionState.isSettling())
        return;
    m_liveSwipeLink.stop();
    stopSwipeCancelDisplayLink();
    // The target is set to 0 so that the offset being chased is rest, even before the spring-back
    // starts.
    m_liveSwipeTargetOffsetX = 0;
    QGraphicsObject* layer = m_host.interactiveLayer();
    const qreal drawn = currentInteractiveOffsetX();
    const double threshold = m_host.pageGestureThreshold();
    const double reach = swipeCancelReach(distance, drawn, threshold);
    // The negated test also sends a NaN reach to the immediate reset, along with zero or negative
    // reach.
    if (!(reach > 0)) {
        resetLiveSwipe();
        return;
    }
    // The new id marks this spring-back as the active one. A hand update or a new transition
    // clears it, and the ticks then notice.
    m_activeSwipeCancelAnimationID = ++m_swipeCancelAnimationID;
    m_liveSwipeOffsetX = drawn;
    translateHorizontally(layer, drawn);
    const SwipeCancelAnimation record{m_swipeCancelAnimationID, layer, drawn, 0,
                                      swipeCancelDuration(reach, threshold), std::nullopt};
    if (!startSwipeCancelDisplayLink(record))
        finishSwipeCancel(record);
}

bool PageMotion::startSwipeCancelDisplayLink(const SwipeCancelAnimation& record)
{
    m_swipeCancelAnimation = record;
    if (m_swipeCancelLink.start([this](const DisplayLinkOutputTime&) { swipeCancelDisplayLinkTick(); }))
        return true;
    m_swipeCancelAnimation.reset();
    return false;
}

void PageMotion::swipeCancelDisplayLinkTick()
{
    if (!m_swipeCancelLink.exists() || !m_swipeCancelAnimation)
        return;
    SwipeCancelAnimation record = *m_swipeCancelAnimation;
    // A spring-back that was replaced only stops its link and leaves the offset alone.
    if (m_activeSwipeCancelAnimationID != record.animationID) {
        stopSwipeCancelDisplayLink();
        return;
    }
    if (!record.layer) {
        finishSwipeCancel(record);
        return;
    }
    const double now = mediaTime();
    if (!record.startTime)
        record.startTime = now;
    const double t = animationProgress(now, *record.startTime, record.duration);
    // This eases from the drawn offset to 0. For example, starting 40 points out, x is 40 × (1 −
    // easeOutCubic(t)).
    const qreal x = record.startX + (record.endX - record.startX) * easeOutCubic(t);
    translateHorizontally(record.layer, x);
    // The live offset is kept equal to the drawn position.
    m_liveSwipeOffsetX = x;
    m_swipeCancelAnimation = record;
    if (t >= 1)
        finishSwipeCancel(record);
}

void PageMotion::finishSwipeCancel(const SwipeCancelAnimation& record)
{
    stopSwipeCancelDisplayLink();
    // Finishing a replaced spring-back only stops its link.
    if (m_activeSwipeCancelAnimationID != record.animationID)
        return;
    m_activeSwipeCancelAnimationID.reset();
    clearLiveOffset();
    // If the recorded layer is gone, the host's current interactive layer is put at rest instead.
    translateHorizontally(record.layer ? record.layer.data() : m_host.interactiveLayer(), 0);
    m_host.pageMotionMayHaveSettled();
}

void PageMotion::stopSwipeCancelDisplayLink()
{
    m_swipeCancelLink.stop();
    m_swipeCancelAnimation.reset();
}

} // namespace quill
