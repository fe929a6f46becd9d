// The end of an item drag: the drop a grid accepts, the end of the session, and putting things right after a drag
// that no grid accepted. Whatever way a drag ends, the dragged item ends on some page.

#include "launcher/LaunchpadViewController.h"

#include "launcher/DragGeometry.h"
#include "model/LauchpadItemManager.h"
#include "platform/ui/LocalEventMonitor.h"
#include "views/FolderContainerViewController.h"
#include "views/ItemDragLayer.h"
#include "views/PageIndicatorView.h"
#include "views/SearchFieldContainerView.h"

namespace quill {

namespace {

constexpr double relayoutDelay = 0.5;

// The first gap marker becomes `item`; without one, `item` goes to `fallbackIndex` (clamped), or to the end
// when that is none, unless `keepUnique` finds it there already.
void putInPlaceOfMarker(std::vector<LauchpadItem>& items, const LauchpadItem& item, std::optional<int> fallbackIndex,
                        bool keepUnique)
{
    const auto marker = std::find_if(items.begin(), items.end(), isPlaceholder);
    if (marker != items.end()) {
        *marker = item;
        return;
    }
    if (keepUnique && indexOfItem(items, item.id()) >= 0)
        return;
    const int at = fallbackIndex ? std::clamp(*fallbackIndex, 0, int(items.size())) : int(items.size());
    items.insert(items.begin() + at, item);
}

} // namespace

bool LaunchpadViewController::acceptDropCommit(LaunchpadCollectionView& grid, QPointF point)
{
    if (!isShowingFolder() && isSearchActive())
        return false;
    if (!draggedItem || !dragSourcePageIndex)
        return false;
    if (isShowingFolder() && std::holds_alternative<LauchpadItem::Folder>(draggedItem->content()))
        return false;

    invalidateTimer(pageScrollTimer);
    if (settleArmedFolderCreation(point))
        return true;
    resetFolderHover(std::nullopt);
    m_folderCreation->cancelFolderCreation();
    // Set after anything that cancels a folder creation has run: the cancel clears it, and every drop must
    // leave it set.
    m_folderCreation->suppressFolderOpenAfterCreation();
    isDragging = false;

    const int current = currentPageIndex;
    const int source = *dragSourcePageIndex;
    const LauchpadItem item = *draggedItem;
    bool moved = false;
    if (source != current) {
        if (source >= 0 && std::size_t(source) < pages.size()) {
            auto& page = pages[std::size_t(source)];
            const int at = indexOfItem(page, item.id());
            if (at >= 0)
                page.erase(page.begin() + at);
        }
        putInPlaceOfMarker(filteredItems, item, dropInsertionIndex(point), false);
        moved = true;
    }
    filteredItems = withoutPlaceholders(std::move(filteredItems));
    if (std::size_t(current) >= pages.size())
        pages.resize(std::size_t(current) + 1);
    pages[std::size_t(current)] = filteredItems;

    if (isShowingFolder()) {
        pages = repaginateFolderPages(pages);
        currentPageIndex = clampPageIndex(currentPageIndex, pages.size());
        const std::size_t shownCount = filteredItems.size();
        filteredItems = visiblePageItems();
        updatePageControl();
        if (activeFolder())
            syncFolderPages(*activeFolder(), pages);
        dragFromMainView = false;
        if (shownCount != filteredItems.size() || moved)
            grid.reloadData();
        else
            grid.reloadItems(grid.indexPathsForVisibleItems());
    } else {
        commitCurrentPages();
        if (source < 0)
            reloadPagesFromManager(current);
        grid.reloadData();
    }

    clearDraggedItemState();
    return true;
}

int LaunchpadViewController::dropInsertionIndex(QPointF point)
{
    const int count = int(filteredItems.size());
    const int slot = dropSlotForLocation(point);
    if (slot >= 0)
        return std::min(count, slot);
    if (isShowingFolder()) {
        LaunchpadCollectionView* grid = currentCollectionView();
        const auto hit = grid->indexPathForItemAt(point);
        const auto frame = hit ? grid->frameForItem(*hit) : std::nullopt;
        if (!hit || hit->item < 0 || hit->item >= count || !frame)
            return count;
        const LauchpadItem& under = filteredItems[std::size_t(hit->item)];
        if (isPlaceholder(under) || (draggedItem && under.id() == draggedItem->id()))
            return count;
        return std::clamp(hit->item + (point.x() >= frame->center().x() ? 1 : 0), 0, count);
    }
    if (!dragSourcePageIndex)
        return 0;
    if (*dragSourcePageIndex < 0)
        return count;
    return currentHoverIndex >= 0 ? std::min(currentHoverIndex, count) : 0;
}

void LaunchpadViewController::endDragSession(DragOperation operation, QPointF endScenePos)
{
    isDragging = false;
    isDragSessionActive = false;
    m_dragKeyMonitor.reset();
    dragLayer()->end();
    m_lastDragValidation = DragOperation::none;

    if (finishPendingFolderCreationAtDragEnd(endScenePos)) {
        replayDeferredReloadsIfIdle();
        return;
    }
    resetFolderHover(std::nullopt);
    m_folderCreation->cancelFolderCreation();
    if (operation != DragOperation::none) {
        QPointer<LaunchpadViewController> weak(this);
        DispatchQueue::main().asyncAfter(relayoutDelay, [weak] {
            if (weak)
                weak->relayoutAfterDragSession();
        });
    } else {
        finishDragWithoutDrop();
    }
    resetDragState();
    // Reloads held back while the drag ran may go now.
    replayDeferredReloadsIfIdle();
}

void LaunchpadViewController::relayoutAfterDragSession()
{
    LaunchpadCollectionView* grid = currentCollectionView();
    grid->invalidateLayout();
    grid->reloadData();
}

void LaunchpadViewController::finishDragWithoutDrop()
{
    if (!draggedItem || !dragSourcePageIndex) {
        resetDragState();
        currentCollectionView()->reloadData();
        return;
    }
    const LauchpadItem item = *draggedItem;
    const int source = *dragSourcePageIndex;
    const auto dropMarkers = [this] {
        for (auto& page : pages)
            page = withoutPlaceholders(std::move(page));
        filteredItems = withoutPlaceholders(std::move(filteredItems));
    };

    if (isShowingFolder() && source < 0 && (dragFromMainView || !originalFolderId)) {
        // A folder opened under a drag that began on the root grid: the item already left its root page. The
        // folder closes unchanged, and the item goes to the end of the root page that comes back.
        dropMarkers();
        closeFolder();
        if (isShowingFolder())
            dismissFolderViewWhileDragging();
        placeDraggedItemOnCurrentPage(item, 0, true);
    } else if (source < 0) {
        if (isShowingFolder() && activeFolder() && originalFolderId && activeFolder()->id() == *originalFolderId) {
            dropMarkers();
            const std::size_t shown = std::size_t(currentPageIndex);
            if (shown >= pages.size())
                pages.resize(shown + 1);
            if (indexOfItem(pages[shown], item.id()) < 0)
                pages[shown].push_back(item);
            syncFolderPages(*activeFolder());
        } else if (isShowingFolder()) {
            dismissFolderViewWhileDragging();
            // The folder the item came from may be gone (it went when its last item left it): the item then
            // goes to the end of the root page shown, as an item let go over the root pages does.
            if (!originalFolderId || !returnItemToOriginalFolder(item, *originalFolderId))
                placeDraggedItemOnCurrentPage(item, 0, true);
        } else {
            placeDraggedItemOnCurrentPage(item, 0, true);
        }
    } else if (source == currentPageIndex) {
        // The live reorder changed only the list shown: dropping it puts the item back where it was.
        dropMarkers();
        filteredItems = visiblePageItems();
        if (isShowingFolder() && activeFolder())
            syncFolderPages(*activeFolder());
    } else {
        placeDraggedItemOnCurrentPage(item, source, false);
    }

    if (isShowingFolder()) {
        QPointer<LaunchpadViewController> weak(this);
        DispatchQueue::main().async([weak] {
            if (weak)
                weak->refreshVisibleItemsAfterDrop();
        });
    } else {
        removePlaceholdersAndEmptyPages();
        mainCollectionView()->reloadData();
    }
}

bool LaunchpadViewController::returnItemToOriginalFolder(const LauchpadItem& item, const QString& folderID)
{
    const bool returned = m_shownLayout.commit([&](const std::vector<LauchpadItem>& shown) {
        return rootPagesReturningToFolder(shown, item, folderID, makeItemID);
    });
    if (!returned)
        return false;
    reloadPagesFromManager(currentPageIndex);
    return true;
}

void LaunchpadViewController::placeDraggedItemOnCurrentPage(const LauchpadItem& item, int sourcePage,
                                                            bool alreadyRemoved)
{
    if (!alreadyRemoved && sourcePage >= 0 && std::size_t(sourcePage) < pages.size())
        std::erase_if(pages[std::size_t(sourcePage)], [&](const LauchpadItem& i) { return i.id() == item.id(); });
    putInPlaceOfMarker(filteredItems, item, std::nullopt, true);
    filteredItems = withoutPlaceholders(std::move(filteredItems));
    const std::size_t shown = std::size_t(std::max(currentPageIndex, 0));
    if (shown >= pages.size())
        pages.resize(shown + 1);
    pages[shown] = filteredItems;
    commitCurrentPages();
}

void LaunchpadViewController::clearDraggedItemState()
{
    m_shownLayout.setItemInHand(std::nullopt);
    draggedIndexPath.reset();
    draggedItem.reset();
    dragSourcePageIndex.reset();
    placeholderItem.reset();
    currentHoverIndex = -1;
    dragFromMainView = false;
    invalidateTimer(reorderDelayTimer);
}

void LaunchpadViewController::resetDragState()
{
    clearDraggedItemState();
    originalFolderId.reset();
    invalidateTimer(pageScrollTimer);
    invalidateTimer(folderExitTimer);
    cancelFolderHoverCooldown();
    mainCollectionView()->resetMouseTracking();
    folderCollectionView()->resetMouseTracking();
}

void LaunchpadViewController::refreshVisibleItemsAfterDrop()
{
    filteredItems = visiblePageItems();
    currentCollectionView()->reloadData();
}

} // namespace quill
