// The page list: built from the store's root pages (or the open folder's items), cut to the grid's size, shown
// in the current grid, with the page dots in step.

#include "launcher/LaunchpadViewController.h"

#include "model/LauchpadItemManager.h"
#include "views/PageIndicatorView.h"

#include <QLineEdit>

namespace quill {

void LaunchpadViewController::reloadPagesFromManager(std::optional<int> preferredPageIndex)
{
    if (isShowingFolder())
        return;
    PageList pages = normalizeRootPages(rootPageItems(m_shownLayout.read()));
    const int index = clampPageIndex(preferredPageIndex.value_or(m_shownPages.pageIndex()), pages.size());
    m_shownPages.replacePages(std::move(pages), index);
    updatePageControl();
    applySearch(searchField()->text());
    m_iconLoader->updatePreloadSignature();
    m_iconLoader->schedulePriorityAssetWarmup();
}

PageList LaunchpadViewController::normalizeRootPages(PageList rootPages) const
{
    const GridSize size = settingsGridSize();
    return quill::normalizeRootPages(std::move(rootPages), size.columns * size.rows);
}

PageList LaunchpadViewController::paginateBySettings(const std::vector<LauchpadItem>& items) const
{
    const GridSize size = settingsGridSize();
    return paginateItems(items, size.columns, size.rows);
}

// Pages of the folder grid's size (cached by the grid's bounds).
PageList LaunchpadViewController::paginateFolderItems(const std::vector<LauchpadItem>& items)
{
    LaunchpadCollectionView* grid = currentCollectionView();
    QSizeF bounds = grid->size();
    if (bounds.width() <= 0 || bounds.height() <= 0) {
        layoutSubtreeIfNeeded();
        bounds = currentCollectionView()->size();
        if (bounds.width() <= 0 || bounds.height() <= 0)
            return paginateBySettings(items);
    }
    // Keyed by the grid's size alone: a change of the settings while the folder keeps its size keeps its pages.
    if (!m_cachedFolderGridSize || m_lastCollectionViewSize != bounds) {
        m_cachedFolderGridSize = folderGridSize(folderIconEstimate(bounds, settingsGridSize()), bounds);
        m_lastCollectionViewSize = bounds;
    }
    return paginateItems(items, m_cachedFolderGridSize->columns, m_cachedFolderGridSize->rows);
}

PageList LaunchpadViewController::repaginateFolderPages(const PageList& folderPages)
{
    return paginateFolderItems(flattenPages(folderPages));
}

PageList LaunchpadViewController::repaginatePagesShown(const PageList& shown)
{
    return isShowingFolder() ? repaginateFolderPages(shown) : normalizeRootPages(shown);
}

void LaunchpadViewController::reloadCollectionView()
{
    // A grid of another size reflows the pages, which would move items under the drag's indexes.
    if (isDraggingItem()) {
        m_reloadAfterDrag = true;
        return;
    }
    if (isShowingFolder()) {
        PageList pages = repaginateFolderPages(m_shownPages.pages());
        const int index = clampPageIndex(m_shownPages.pageIndex(), pages.size());
        showPages(std::move(pages), index);
        if (activeFolder())
            syncFolderPages(*activeFolder());
        updateGridLayout();
        currentCollectionView()->reloadData();
    } else {
        // The pages' reload ends with the grid reloaded (the page or the search shown): fitted first, it is the
        // only fill of the grid.
        updateGridLayout();
        reloadPagesFromManager(m_shownPages.pageIndex());
    }
    m_iconLoader->schedulePriorityAssetWarmup();
}

void LaunchpadViewController::updatePageControl()
{
    const bool searching = isSearchActive();
    const PageList& shown = searching ? m_search->pages() : m_shownPages.pages();
    PageIndicatorView* dots = pageControl();
    dots->numberOfPages = int(shown.size());
    dots->currentPage = searching ? m_search->pageIndex() : m_shownPages.pageIndex();
    dots->update();
    dots->setVisible(shown.size() >= 2);
    placePageControl();
}

} // namespace quill
