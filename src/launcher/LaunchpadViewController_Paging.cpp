// Paging: the page commands, the page change every paging source shares with its sliding transition, who moves
// the grid, and the reloads held back while it moves.

#include "launcher/LaunchpadViewController.h"

#include "launcher/PageSnapshot.h"
#include "model/ConfigurationManager.h"
#include "views/FolderIconView.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quill {

bool LaunchpadViewController::isInteractionBusy() const
{
    return !pageTransitionState.isIdle() || isDragging || isDragSessionActive || activeSwipeCancelAnimationID ||
        liveSwipeDisplayLink.exists() || swipeCancelDisplayLink.exists() || pageTransitionDisplayLink.exists();
}

void LaunchpadViewController::settlePagingState()
{
    pageTransitionState = pageTransitionState.settled();
    replayDeferredReloadsIfIdle();
}

void LaunchpadViewController::replayDeferredReloadsIfIdle()
{
    if (isInteractionBusy())
        return;
    if (pendingPagesReloadAfterPaging) {
        pendingPagesReloadAfterPaging = false;
        scheduleWorkItem(pagesReloadWorkItem, pagesReloadDebounceDelay, [this] { reloadPagesAfterRootPagesChange(); });
    }
    if (pendingInstalledAppsRefreshAfterPaging) {
        pendingInstalledAppsRefreshAfterPaging = false;
        scheduleWorkItem(pageRefreshWorkItem, pageRefreshDebounceDelay, [this] { refreshInstalledApps(); });
    }
}

std::vector<LauchpadItem> LaunchpadViewController::visiblePageItems()
{
    return isSearchActive() ? quill::visiblePageItems(searchPages, searchPageIndex)
                            : quill::visiblePageItems(pages, currentPageIndex);
}

double LaunchpadViewController::pageGestureThreshold() const
{
    return pageGestureThresholdFromSetting(m_configManager.pageGestureThreshold.value());
}

std::optional<PageTarget> LaunchpadViewController::pageTargetForDelta(qreal delta)
{
    return quill::pageTargetForDelta(delta, currentPageIndexForMode(), int(currentPages().size()));
}

// ---- Page commands ----

void LaunchpadViewController::goToNextPage()
{
    changePage(+1);
}

void LaunchpadViewController::goToPreviousPage()
{
    changePage(-1);
}

void LaunchpadViewController::changePage(int delta)
{
    if (isSearchActive())
        return;
    performPageChange(currentPageIndexForMode() + delta, delta, 0, pageTransitionMaxDuration);
}

// ---- The page change ----

bool LaunchpadViewController::performPageChange(int index, int direction, qreal startOffset, double duration)
{
    if (index < 0 || std::size_t(index) >= currentPages().size() || index == currentPageIndexForMode())
        return false;
    warmPageIcons(index, true);
    const std::optional<int> transitionID = beginPageTransition();
    if (!transitionID)
        return false;
    clearDragPlaceholders();
    setCurrentPageIndexForMode(index);
    animatePageTransition(*transitionID, direction, startOffset, duration);
    return true;
}

std::optional<int> LaunchpadViewController::beginPageTransition()
{
    // A change asked for while a transition settles is dropped.
    if (pageTransitionState.isSettling())
        return std::nullopt;
    stopLiveSwipeDisplayLink();
    stopSwipeCancelDisplayLink();
    stopPageTransitionDisplayLink();
    activeSwipeCancelAnimationID.reset();
    ++pageTransitionID;
    pageTransitionState = PageTransitionState::settlingWith(pageTransitionID);
    return pageTransitionID;
}

void LaunchpadViewController::animatePageTransition(int transitionID, int direction, qreal startOffset,
                                                    double duration)
{
    if (std::abs(startOffset) > std::numeric_limits<double>::epsilon()) {
        resetLiveSwipe();
        liveSwipeOffsetX = 0;
        liveSwipeTargetOffsetX = 0;
    }
    LaunchpadCollectionView* grid = currentCollectionView();
    const qreal scale = FolderIconView::displayScale(grid);
    const PageSlide slide = pageSlide(direction, startOffset, grid->size().width(), scale);
    // The old page as still pictures, while the grid still shows it.
    PageSnapshotView* snapshot = buildPageSnapshot(*grid, scale);
    if (!snapshot) {
        reloadPageWithoutTransition(transitionID);
        return;
    }
    translateHorizontally(grid, slide.newPageStartX);
    grid->setOpacity(1);

    filteredItems = visiblePageItems();
    updatePageControl();
    grid->reloadData();
    // Cells configured meanwhile (icons that arrived) are brought up to date on the next turn.
    QPointer<LaunchpadViewController> weak(this);
    DispatchQueue::main().async([weak] {
        if (weak)
            weak->refreshVisibleCells();
    });

    cacheVisibleCells(*grid, true);
    translateHorizontally(snapshot, slide.oldPageStartX);
    snapshot->setOpacity(1);
    const PageTransitionDisplayLinkAnimation record{transitionID, grid, snapshot, slide, duration, std::nullopt};
    if (!startPageTransitionDisplayLink(record))
        finishPageTransition(record);
}

bool LaunchpadViewController::startPageTransitionDisplayLink(const PageTransitionDisplayLinkAnimation& record)
{
    pageTransitionDisplayLinkAnimation = record;
    if (pageTransitionDisplayLink.start([this](const DisplayLinkOutputTime&) { pageTransitionDisplayLinkTick(); }))
        return true;
    pageTransitionDisplayLinkAnimation.reset();
    return false;
}

void LaunchpadViewController::pageTransitionDisplayLinkTick()
{
    if (!pageTransitionDisplayLink.exists() || !pageTransitionDisplayLinkAnimation)
        return;
    PageTransitionDisplayLinkAnimation record = *pageTransitionDisplayLinkAnimation;
    if (!pageTransitionState.isSettlingWith(record.transitionID)) {
        // A transition that no longer owns the grid only takes its pictures away.
        delete record.snapshotContainer.data();
        stopPageTransitionDisplayLink();
        return;
    }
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
    pageTransitionDisplayLinkAnimation = record;
    if (t >= 1)
        finishPageTransition(record);
}

void LaunchpadViewController::finishPageTransition(const PageTransitionDisplayLinkAnimation& record)
{
    stopPageTransitionDisplayLink();
    if (record.newPageLayer && record.snapshotContainer) {
        translateHorizontally(record.newPageLayer, record.slide.newPageEndX);
        record.newPageLayer->setOpacity(1);
        translateHorizontally(record.snapshotContainer, record.slide.oldPageEndX);
        record.snapshotContainer->setOpacity(0);
    }
    delete record.snapshotContainer.data();
    LaunchpadCollectionView* grid = currentCollectionView();
    grid->invalidateLayout();
    refreshVisibleCells();
    cacheVisibleCells(*grid, false);
    if (pageTransitionState.isSettlingWith(record.transitionID)) {
        pageTransitionState = {};
        replayDeferredReloadsIfIdle();
    }
}

void LaunchpadViewController::finishOrStopPageTransition()
{
    if (pageTransitionDisplayLinkAnimation)
        finishPageTransition(*pageTransitionDisplayLinkAnimation);
    else
        stopPageTransitionDisplayLink();
}

void LaunchpadViewController::reloadPageWithoutTransition(int transitionID)
{
    filteredItems = visiblePageItems();
    updatePageControl();
    LaunchpadCollectionView* grid = currentCollectionView();
    grid->invalidateLayout();
    grid->reloadData();
    pageTransitionState = pageTransitionState.transitionFinished(transitionID);
    replayDeferredReloadsIfIdle();
}

// ---- Page contents ----

void LaunchpadViewController::clearDragPlaceholders()
{
    if (!isDragging && !isDragSessionActive)
        return;
    const auto isPlaceholder = [](const LauchpadItem& item) { return item.id() == placeholderItemID; };
    if (std::none_of(filteredItems.begin(), filteredItems.end(), isPlaceholder))
        return;
    std::erase_if(filteredItems, isPlaceholder);
    currentHoverIndex = -1;
    placeholderItem.reset();
    LaunchpadCollectionView* grid = currentCollectionView();
    grid->invalidateLayout();
    grid->reloadData();
}

void LaunchpadViewController::refreshVisibleCells()
{
    LaunchpadCollectionView* grid = currentCollectionView();
    grid->reloadItems(grid->indexPathsForVisibleItems());
}

// ---- Dragging the grid by its empty area or the background ----

void LaunchpadViewController::backgroundDragBegan()
{
    emptyAreaDragBegan();
}

void LaunchpadViewController::backgroundDragChanged(qreal deltaX)
{
    emptyAreaDragChanged(deltaX);
}

void LaunchpadViewController::backgroundDragEnded(qreal deltaX)
{
    emptyAreaDragEnded(deltaX);
}

void LaunchpadViewController::backgroundClicked()
{
    emptyAreaClicked();
}

} // namespace quill
