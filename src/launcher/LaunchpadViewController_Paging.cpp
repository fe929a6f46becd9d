// Paging, the controller's side: what page motion asks of the launcher it moves, the page commands and hand
// input routed to it, and the reloads held back while anything moves the grid.

#include "launcher/LaunchpadViewController.h"

#include "model/ConfigurationManager.h"

#include <QGraphicsScene>
#include <QGraphicsView>

#include <algorithm>

namespace quill {

bool LaunchpadViewController::isInteractionBusy() const
{
    return m_pageMotion->isMoving() || isDraggingItem();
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
    return isSearchActive() ? quill::visiblePageItems(m_search->pages(), m_search->pageIndex())
                            : quill::visiblePageItems(pages, currentPageIndex);
}

// ---- What page motion asks ----

double LaunchpadViewController::pageGestureThreshold() const
{
    return pageGestureThresholdFromSetting(m_configManager.pageGestureThreshold.value());
}

QGraphicsObject* LaunchpadViewController::interactiveLayer()
{
    return isShowingFolder() ? static_cast<QGraphicsObject*>(folderCollectionView()) : mainCollectionContainer();
}

int LaunchpadViewController::pageCountForMode()
{
    return int(currentPages().size());
}

void LaunchpadViewController::takeUpCurrentPage()
{
    filteredItems = visiblePageItems();
    updatePageControl();
}

bool LaunchpadViewController::isDraggingItem() const
{
    return m_dragSession->isDraggingItem();
}

bool LaunchpadViewController::isViewOnScreen() const
{
    if (!m_view || !m_view->scene())
        return false;
    const auto views = m_view->scene()->views();
    return std::any_of(views.begin(), views.end(), [](const QGraphicsView* view) { return view->isVisible(); });
}

void LaunchpadViewController::pageMotionMayHaveSettled()
{
    replayDeferredReloadsIfIdle();
}

void LaunchpadViewController::refreshVisibleCells()
{
    LaunchpadCollectionView* grid = currentCollectionView();
    grid->reloadItems(grid->indexPathsForVisibleItems());
}

// ---- Page commands and hand input ----

void LaunchpadViewController::goToNextPage()
{
    m_pageMotion->changePage(+1);
}

void LaunchpadViewController::goToPreviousPage()
{
    m_pageMotion->changePage(-1);
}

void LaunchpadViewController::emptyAreaDragBegan()
{
    m_pageMotion->emptyAreaDragBegan();
}

void LaunchpadViewController::emptyAreaDragChanged(qreal deltaX)
{
    m_pageMotion->emptyAreaDragChanged(deltaX);
}

void LaunchpadViewController::emptyAreaDragEnded(qreal deltaX)
{
    m_pageMotion->emptyAreaDragEnded(deltaX);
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
