// Paging, the controller's side: what page motion asks of the launcher it moves, and the page commands, hand
// input and page dots routed to it.

#include "launcher/LaunchpadViewController.h"

#include "model/ConfigurationManager.h"
#include "views/LaunchpadItemCell.h"
#include "views/PageIndicatorView.h"

#include <QGraphicsScene>
#include <QGraphicsView>

#include <algorithm>

namespace quill {

// Page motion or an item drag holds the grid.
bool LaunchpadViewController::isInteractionBusy() const
{
    return m_pageMotion->isMoving() || isDraggingItem();
}

std::vector<LauchpadItem> LaunchpadViewController::visiblePageItems()
{
    return isSearchActive() ? quill::visiblePageItems(m_search->pages(), m_search->pageIndex())
                            : quill::visiblePageItems(m_shownPages.pages(), m_shownPages.pageIndex());
}

// ---- What page motion asks ----

// The page threshold setting, guarded.
double LaunchpadViewController::pageGestureThreshold() const
{
    return pageGestureThresholdFromSetting(m_configManager.pageGestureThreshold.value());
}

// The grid's hand-driven position: the folder grid while a folder is shown, else the main grid's container.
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
    takeUpItemsShown();
    updatePageControl();
}

// The items of the page shown (or of the results' page) become the grid's cells, without drawing the grid.
void LaunchpadViewController::takeUpItemsShown()
{
    const ShownPages::Source source = isSearchActive() ? ShownPages::Source::searchResults
        : isShowingFolder()                           ? ShownPages::Source::folderPage
                                                      : ShownPages::Source::rootPage;
    m_shownPages.showItems(visiblePageItems(), source);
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

// Configures the visible cells of the current grid again, in place: no cell is recycled or hidden, so the
// selection stays, and a cell whose item, icon and state are unchanged draws nothing new.
void LaunchpadViewController::refreshVisibleCells()
{
    LaunchpadCollectionView* grid = currentCollectionView();
    for (const IndexPath& path : grid->indexPathsForVisibleItems()) {
        if (auto* cell = qobject_cast<LaunchpadItemCell*>(grid->cellForItem(path)))
            configureCell(*cell, *grid, path);
    }
}

// ---- Page commands and hand input ----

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

// A click on a dot: one slide towards that page, or the dots show the current page again.
void LaunchpadViewController::pageControlChanged()
{
    PageIndicatorView* dots = pageControl();
    const int target = dots->currentPage;
    const int current = currentPageIndexForMode();
    if (target >= 0 && std::size_t(target) < currentPages().size() && target != current &&
        m_pageMotion->performPageChange(target, current < target ? +1 : -1, 0, PageMotion::pageTransitionMaxDuration))
        return;
    // Out of range, the page shown, or refused while a page settles: the dots show the page again.
    dots->currentPage = currentPageIndexForMode();
    dots->update();
}

} // namespace quill
