// Paging: the page commands, who moves the grid, and the reloads held back while it moves.

#include "launcher/LaunchpadViewController.h"

namespace quill {

bool LaunchpadViewController::isInteractionBusy() const
{
    return !pageTransitionState.isIdle() || isDragging || isDragSessionActive || activeSwipeCancelAnimationID ||
        liveSwipeDisplayLink.exists() || swipeCancelDisplayLink.exists() || pageTransitionDisplayLink.exists();
}

void LaunchpadViewController::settlePagingState()
{
    if (pageTransitionState.kind == PageTransitionState::dragging)
        pageTransitionState = {};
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

void LaunchpadViewController::resetLiveSwipe()
{
    stopLiveSwipeDisplayLink();
    stopSwipeCancelDisplayLink();
    activeSwipeCancelAnimationID.reset();
    liveSwipeTargetOffsetX = 0;
    liveSwipeOffsetX = 0;
    QGraphicsItem* interactive = isShowingFolder ? static_cast<QGraphicsItem*>(folderCollectionView())
                                                 : mainCollectionContainer();
    interactive->setTransform(QTransform());
    replayDeferredReloadsIfIdle();
}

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
    if (isSearchActive() || !pageTransitionState.isIdle())
        return;
    const int target = currentPageIndexForMode() + delta;
    if (target < 0 || std::size_t(target) >= currentPages().size() || target == currentPageIndexForMode())
        return;
    setCurrentPageIndexForMode(target);
    filteredItems = visiblePageItems();
    updatePageControl();
    currentCollectionView()->reloadData();
}

// ---- Dragging the grid by its empty area or the background ----

void LaunchpadViewController::emptyAreaDragBegan()
{
    if (pageTransitionState.kind != PageTransitionState::settling)
        pageTransitionState = PageTransitionState{PageTransitionState::dragging, 0};
}

void LaunchpadViewController::emptyAreaDragChanged(qreal)
{
}

void LaunchpadViewController::emptyAreaDragEnded(qreal)
{
    resetLiveSwipe();
    settlePagingState();
}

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
