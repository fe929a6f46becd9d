// The end of an item drag: the drop a grid accepts, the end of the session, and putting things right after a drag
// that no grid accepted. Whatever way a drag ends, the dragged item ends on some page.

#include "launcher/DragSession.h"

#include "launcher/DragGeometry.h"
#include "launcher/FolderPresenter.h"
#include "launcher/ShownLayout.h"
#include "platform/ui/LocalEventMonitor.h"
#include "views/ItemDragLayer.h"
#include "views/LaunchpadCollectionView.h"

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

bool DragSession::acceptDropCommit(LaunchpadCollectionView& grid, QPointF point)
{
    const bool inFolder = m_folderPresenter.isShowingFolder();
    if (!inFolder && m_host.isSearchActive())
        return false;
    if (!m_draggedItem || !m_dragSourcePageIndex)
        return false;
    if (inFolder && std::holds_alternative<LauchpadItem::Folder>(m_draggedItem->content()))
        return false;

    invalidateTimer(m_pageScrollTimer);
    if (settleArmedFolderCreation(point))
        return true;
    resetFolderHover(std::nullopt);
    m_folderCreation->cancelFolderCreation();
    // Set after anything that cancels a folder creation has run: the cancel clears it, and every drop must
    // leave it set.
    m_folderCreation->suppressFolderOpenAfterCreation();
    m_isDragging = false;

    ShownPages& shown = m_host.shownPages();
    const int current = shown.pageIndex();
    const int source = *m_dragSourcePageIndex;
    const LauchpadItem item = *m_draggedItem;
    bool moved = false;
    if (source != current) {
        shown.removeFromPage(source, item.id());
        std::vector<LauchpadItem> items = shown.items();
        putInPlaceOfMarker(items, item, dropInsertionIndex(point), false);
        shown.replaceItems(std::move(items));
        moved = true;
    }
    shown.replaceItems(withoutPlaceholders(shown.items()));
    shown.storeItemsInPageShown();

    if (inFolder) {
        const std::size_t shownCount = shown.items().size();
        PageList repaginated = m_host.repaginatePagesShown(shown.pages());
        const int index = clampPageIndex(current, repaginated.size());
        m_host.showPages(std::move(repaginated), index);
        if (const auto& folder = m_folderPresenter.activeFolder())
            m_folderPresenter.syncFolderPages(*folder, shown.pages());
        m_dragFromMainView = false;
        if (shownCount != shown.items().size() || moved)
            grid.reloadData();
        else
            grid.reloadItems(grid.indexPathsForVisibleItems());
    } else {
        commitCurrentPages();
        if (source < 0)
            m_host.reloadPagesFromManager(current);
        grid.reloadData();
    }

    clearDraggedItemState();
    return true;
}

int DragSession::dropInsertionIndex(QPointF point)
{
    const std::vector<LauchpadItem>& shown = m_host.shownPages().items();
    const int count = int(shown.size());
    const int slot = dropSlotForLocation(point);
    if (slot >= 0)
        return std::min(count, slot);
    if (m_folderPresenter.isShowingFolder()) {
        LaunchpadCollectionView* grid = m_host.currentCollectionView();
        const auto hit = grid->indexPathForItemAt(point);
        const auto frame = hit ? grid->frameForItem(*hit) : std::nullopt;
        if (!hit || hit->item < 0 || hit->item >= count || !frame)
            return count;
        const LauchpadItem& under = shown[std::size_t(hit->item)];
        if (isPlaceholder(under) || (m_draggedItem && under.id() == m_draggedItem->id()))
            return count;
        return std::clamp(hit->item + (point.x() >= frame->center().x() ? 1 : 0), 0, count);
    }
    if (!m_dragSourcePageIndex)
        return 0;
    if (*m_dragSourcePageIndex < 0)
        return count;
    return m_currentHoverIndex >= 0 ? std::min(m_currentHoverIndex, count) : 0;
}

void DragSession::endDragSession(DragOperation operation, QPointF endScenePos)
{
    m_isDragging = false;
    m_isDragSessionActive = false;
    m_dragKeyMonitor.reset();
    dragLayer()->end();
    m_lastDragValidation = DragOperation::none;

    if (finishPendingFolderCreationAtDragEnd(endScenePos)) {
        m_host.dragSessionDidEnd();
        return;
    }
    resetFolderHover(std::nullopt);
    m_folderCreation->cancelFolderCreation();
    if (operation != DragOperation::none) {
        QPointer<DragSession> weak(this);
        DispatchQueue::main().asyncAfter(relayoutDelay, [weak] {
            if (weak)
                weak->relayoutAfterDragSession();
        });
    } else {
        finishDragWithoutDrop();
    }
    resetDragState();
    // Reloads held back while the drag ran may go now.
    m_host.dragSessionDidEnd();
}

void DragSession::endForQuit()
{
    if (!m_isDragSessionActive)
        return;
    m_isDragging = false;
    m_isDragSessionActive = false;
    m_dragKeyMonitor.reset();
    dragLayer()->end();
    m_lastDragValidation = DragOperation::none;
    resetFolderHover(std::nullopt);
    m_folderCreation->cancelFolderCreation();
    // Nothing is written: the pages shown were never committed with the item moved (a live reorder and edge
    // paging change only what is shown), and an item in hand is kept at its place of origin by the store.
    resetDragState();
}

void DragSession::relayoutAfterDragSession()
{
    LaunchpadCollectionView* grid = m_host.currentCollectionView();
    grid->invalidateLayout();
    grid->reloadData();
}

void DragSession::finishDragWithoutDrop()
{
    if (!m_draggedItem || !m_dragSourcePageIndex) {
        resetDragState();
        m_host.currentCollectionView()->reloadData();
        return;
    }
    const LauchpadItem item = *m_draggedItem;
    const int source = *m_dragSourcePageIndex;
    const auto dropMarkers = [this] { m_host.shownPages().removePlaceholders(); };
    const auto isShowingFolder = [this] { return m_folderPresenter.isShowingFolder(); };
    const auto& activeFolder = m_folderPresenter.activeFolder();

    if (isShowingFolder() && source < 0 && (m_dragFromMainView || !m_originalFolderId)) {
        // A folder opened under a drag that began on the root grid: the item already left its root page. The
        // folder closes unchanged, and the item goes to the end of the root page that comes back.
        dropMarkers();
        forgetDragForFolderClose();
        m_folderPresenter.closeFolderForDragEnd();
        if (isShowingFolder())
            m_folderPresenter.dismissFolderViewWhileDragging();
        placeDraggedItemOnCurrentPage(item, 0, true);
    } else if (source < 0) {
        if (isShowingFolder() && activeFolder && m_originalFolderId && activeFolder->id() == *m_originalFolderId) {
            dropMarkers();
            ShownPages& shown = m_host.shownPages();
            const std::size_t index = std::size_t(shown.pageIndex());
            std::vector<LauchpadItem> page = index < shown.pages().size() ? shown.pages()[index] : std::vector<LauchpadItem>{};
            if (indexOfItem(page, item.id()) < 0)
                page.push_back(item);
            shown.replacePage(index, std::move(page));
            m_folderPresenter.syncFolderPages(*activeFolder);
        } else if (isShowingFolder()) {
            m_folderPresenter.dismissFolderViewWhileDragging();
            // The folder the item came from may be gone (it went when its last item left it): the item then
            // goes to the end of the root page shown, as an item let go over the root pages does.
            if (!m_originalFolderId || !returnItemToOriginalFolder(item, *m_originalFolderId))
                placeDraggedItemOnCurrentPage(item, 0, true);
        } else {
            placeDraggedItemOnCurrentPage(item, 0, true);
        }
    } else if (source == m_host.shownPageIndex()) {
        // The live reorder changed only the list shown: dropping it puts the item back where it was.
        dropMarkers();
        m_host.takeUpCurrentPage();
        if (isShowingFolder() && activeFolder)
            m_folderPresenter.syncFolderPages(*activeFolder);
    } else {
        placeDraggedItemOnCurrentPage(item, source, false);
    }

    if (isShowingFolder()) {
        QPointer<DragSession> weak(this);
        DispatchQueue::main().async([weak] {
            if (weak)
                weak->refreshVisibleItemsAfterDrop();
        });
    } else {
        removePlaceholdersAndEmptyPages();
        m_host.mainCollectionView()->reloadData();
    }
}

bool DragSession::returnItemToOriginalFolder(const LauchpadItem& item, const QString& folderID)
{
    const bool returned = m_host.shownLayout().commit([&](const std::vector<LauchpadItem>& shown) {
        return rootPagesReturningToFolder(shown, item, folderID, m_makeItemID);
    });
    if (!returned)
        return false;
    m_host.reloadPagesFromManager(m_host.shownPageIndex());
    return true;
}

void DragSession::placeDraggedItemOnCurrentPage(const LauchpadItem& item, int sourcePage, bool alreadyRemoved)
{
    ShownPages& shown = m_host.shownPages();
    if (!alreadyRemoved)
        shown.removeFromPage(sourcePage, item.id());
    std::vector<LauchpadItem> items = shown.items();
    putInPlaceOfMarker(items, item, std::nullopt, true);
    shown.replaceItems(withoutPlaceholders(std::move(items)));
    shown.storeItemsInPageShown();
    commitCurrentPages();
}

void DragSession::forgetDraggedItem()
{
    m_draggedIndexPath.reset();
    m_draggedItem.reset();
    m_dragSourcePageIndex.reset();
    m_placeholderItem.reset();
    m_currentHoverIndex = -1;
}

void DragSession::clearDraggedItemState()
{
    m_host.shownLayout().setItemInHand(std::nullopt);
    forgetDraggedItem();
    m_dragFromMainView = false;
    invalidateTimer(m_reorderDelayTimer);
}

void DragSession::resetDragState()
{
    clearDraggedItemState();
    m_originalFolderId.reset();
    invalidateTimer(m_pageScrollTimer);
    invalidateTimer(m_folderExitTimer);
    cancelFolderHoverCooldown();
    m_host.mainCollectionView()->resetMouseTracking();
    m_host.folderCollectionView()->resetMouseTracking();
}

void DragSession::refreshVisibleItemsAfterDrop()
{
    m_host.takeUpCurrentPage();
    m_host.currentCollectionView()->reloadData();
}

} // namespace quill
