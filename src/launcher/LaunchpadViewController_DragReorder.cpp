// While an icon is dragged: the page under the pointer rearranges itself after a short rest (the dragged item
// itself on its own page, a gap marker elsewhere), the icons that had to move glide to their new places, the page
// turns at the grid's edges, and edited pages are written back to the layout store with a delayed save.

#include "launcher/LaunchpadViewController.h"

#include "launcher/DragGeometry.h"
#include "model/LauchpadItemManager.h"

#include <cmath>

namespace quill {

// ---- Reorder timer ----

void LaunchpadViewController::scheduleReorder(int target)
{
    // Without a dragged item there is nothing to reorder, and an armed timer is left as it is.
    if (!draggedItem)
        return;
    // A negative target means no slot is under the pointer, so any armed reorder is dropped.
    if (target < 0) {
        invalidateTimer(reorderDelayTimer);
        return;
    }
    // The page already shows the item or marker at this slot, so nothing is rearmed.
    if (target == currentHoverIndex)
        return;
    // Each new slot restarts the wait, so only a slot the pointer stays on for the whole delay
    // rearranges the page; the delay depends on whether a folder is shown and whether the drag is
    // over its source page.
    invalidateTimer(reorderDelayTimer);
    pendingReorderIndex = target;
    QPointer<LaunchpadViewController> weak(this);
    reorderDelayTimer = Timer::scheduled(reorderDelayFor(isShowingFolder(), dragSourcePageIndex, currentPageIndex), false,
                                         [weak](Timer&) {
                                             if (weak)
                                                 weak->reorderDelayTimerFired();
                                         });
}

void LaunchpadViewController::reorderDelayTimerFired()
{
    if (!draggedItem || !pendingReorderIndex)
        return;
    // Steps are kept at least `spacing` apart; e.g. with spacing 0.1, last step at 9.96 and now
    // 10.00, remaining is 0.06 and the timer is armed again for 0.06 seconds.
    const double now = mediaTime();
    const double spacing = reorderSpacingFor(filteredItems.size());
    // Clock readings a rounding error short of the spacing count as the spacing.
    const double remaining = lastDragUpdateTime ? spacing - (now - *lastDragUpdateTime) : 0;
    if (remaining > 1e-6) {
        // Too soon after the last step: tried again once the spacing has passed. A pointer resting on the slot
        // sends no further motion that would arm it again, and the page would stay half-reordered.
        QPointer<LaunchpadViewController> weak(this);
        reorderDelayTimer = Timer::scheduled(remaining, false, [weak](Timer&) {
            if (weak)
                weak->reorderDelayTimerFired();
        });
        return;
    }
    // Stamped before the target check, so a step that turns out to change nothing still counts for
    // the spacing.
    lastDragUpdateTime = now;
    const int target = *pendingReorderIndex;
    if (target == currentHoverIndex)
        return;
    // On the page the drag began on, the item itself moves; on any other page a gap marker stands
    // in for it.
    if (dragSourcePageIndex && *dragSourcePageIndex == currentPageIndex)
        moveDraggedItemWithinPage(target, *draggedItem);
    else
        movePlaceholder(target);
}

// ---- Reorder steps ----

void LaunchpadViewController::moveDraggedItemWithinPage(int target, const LauchpadItem& item)
{
    // When the helper returns no step the page is left untouched; otherwise the hover index
    // follows the slot the item ended in, even if it did not move.
    auto step = quill::moveDraggedItemWithinPage(filteredItems, item.id(), target);
    if (!step)
        return;
    currentHoverIndex = step->to;
    if (step->from == step->to)
        return;
    LaunchpadCollectionView* grid = currentCollectionView();
    // Captured before the list changes so the glide can start each icon from where it was drawn.
    const auto frames = captureVisibleItemFrames();
    filteredItems = std::move(step->items);
    // Large pages move in the grid without a glide, and a glide already running is not stopped.
    if (filteredItems.size() >= largePageItemCount) {
        grid->moveItem({0, step->from}, {0, step->to});
        return;
    }
    m_reorderGlide->stopDragReorderDisplayLink(true);
    grid->moveItem({0, step->from}, {0, step->to});
    animateReorder(frames, {});
}

void LaunchpadViewController::movePlaceholder(int target)
{
    using Update = PlaceholderMove::Update;
    LaunchpadCollectionView* grid = currentCollectionView();
    // The count the grid shows before the change, which the helper needs to pick the kind of grid
    // update.
    const int shown = grid->numberOfItems(0);
    const auto frames = captureVisibleItemFrames();
    // The marker item is made on the first move onto a page other than the source.
    if (!placeholderItem)
        placeholderItem = makePlaceholderItem();
    PlaceholderMove step = quill::movePlaceholder(std::move(filteredItems), target, shown, isShowingFolder());
    filteredItems = std::move(step.items);
    currentHoverIndex = step.hoverIndex;
    // `none` changes nothing on screen; `reload` and `refresh` skip the glide and only queue a
    // cell refresh, after a full reload for `reload`.
    switch (step.update) {
    case Update::none:
        return;
    case Update::reload:
        grid->reloadData();
        scheduleReorderCellRefresh();
        return;
    case Update::refresh:
        scheduleReorderCellRefresh();
        return;
    case Update::move:
    case Update::insert:
        break;
    }
    const auto applyToGrid = [&] {
        if (step.update == Update::move)
            grid->moveItem({0, step.from}, {0, step.to});
        else
            grid->insertItems({{0, step.to}});
    };
    // When the grid animates the change itself, no glide is started and the cells are refreshed
    // afterwards.
    if (step.byGrid) {
        applyToGrid();
        scheduleReorderCellRefresh();
        return;
    }
    m_reorderGlide->stopDragReorderDisplayLink(true);
    applyToGrid();
    QPointer<LaunchpadViewController> weak(this);
    // The cell refresh waits for the glide to end.
    animateReorder(frames, [weak] {
        if (weak)
            weak->scheduleReorderCellRefresh();
    });
}

// ---- The glide ----

// Calls `visit` with every visible cell of the grid in use that may glide (not the dragged item, not a gap
// marker) and its item.
template <class Visit>
void LaunchpadViewController::forEachGlidingCell(Visit&& visit)
{
    // Only icons that stay in the list glide; the dragged item and gap markers are left out.
    LaunchpadCollectionView* grid = currentCollectionView();
    for (CollectionViewCell* cell : grid->visibleCells()) {
        const auto path = grid->indexPathForCell(cell);
        if (!path || path->item < 0 || std::size_t(path->item) >= filteredItems.size())
            continue;
        const LauchpadItem& item = filteredItems[std::size_t(path->item)];
        if (!isPlaceholder(item) && !(draggedItem && item.id() == draggedItem->id()))
            visit(cell, item);
    }
}

QHash<QString, QRectF> LaunchpadViewController::captureVisibleItemFrames()
{
    QHash<QString, QRectF> frames;
    // Where the icons are drawn now, mid-glide included.
    forEachGlidingCell([&](CollectionViewCell* cell, const LauchpadItem& item) {
        // Position plus translation is where the icon is drawn now, so a new glide starting
        // mid-glide begins without a jump.
        frames.insert(item.id(), QRectF(cell->pos() + cell->translation(), cell->size()));
    });
    return frames;
}

std::vector<ReorderGlide::DragReorderDisplayLinkItem> LaunchpadViewController::makeDragReorderItems(
    const QHash<QString, QRectF>& frames)
{
    std::vector<ReorderGlide::DragReorderDisplayLinkItem> items;
    forEachGlidingCell([&](CollectionViewCell* cell, const LauchpadItem& item) {
        const auto captured = frames.constFind(item.id());
        if (captured == frames.constEnd())
            return;
        // The offset the cell is drawn at before gliding home; e.g. captured at (100,0) with the
        // cell now at (180,0) gives (-80,0). Cells with no captured frame, or moved less than 0.1,
        // do not glide.
        const QPointF delta = captured->topLeft() - cell->pos();
        if (std::abs(delta.x()) > 0.1 || std::abs(delta.y()) > 0.1)
            items.push_back({cell, delta.x(), delta.y()});
    });
    return items;
}

void LaunchpadViewController::animateReorder(const QHash<QString, QRectF>& frames, std::function<void()> completion)
{
    m_reorderGlide->animateReorder(makeDragReorderItems(frames), std::move(completion));
}

void LaunchpadViewController::scheduleReorderCellRefresh()
{
    QPointer<LaunchpadViewController> weak(this);
    // Queued so the refresh runs after the grid has taken the current change.
    DispatchQueue::main().async([weak] {
        if (weak)
            weak->refreshVisibleCells();
    });
}

// ---- Edge paging ----

void LaunchpadViewController::updateEdgePaging(qreal x)
{
    const EdgePaging paging = edgePagingFor(x, currentCollectionView()->size().width(), currentPageIndex,
                                            int(pages.size()));
    // Outside the edge zones the page-turn timer is dropped, so leaving the edge before the delay
    // cancels the turn.
    if (paging.action == EdgePaging::Action::arm)
        startEdgePageScrollTimer(paging.delta, paging.mayAppend);
    else
        invalidateTimer(pageScrollTimer);
}

void LaunchpadViewController::startEdgePageScrollTimer(int delta, bool mayAppend)
{
    // An armed timer is not restarted, so a pointer held at the edge turns one page per delay.
    if (pageScrollTimer)
        return;
    QPointer<LaunchpadViewController> weak(this);
    pageScrollTimer = Timer::scheduled(pageScrollDelay, false, [weak, delta, mayAppend](Timer&) {
        if (weak)
            weak->flipPageWhileDragging(delta, mayAppend);
    });
}

void LaunchpadViewController::flipPageWhileDragging(int delta, bool mayAppend)
{
    const int target = currentPageIndex + delta;
    // Past the last page a new empty page is appended, but only when a page transition can begin.
    if (mayAppend && target >= int(pages.size())) {
        if (const auto transitionID = m_pageMotion->beginPageTransition()) {
            // Markers go before the new page exists so none stays behind on the page being left.
            clearDragPlaceholders();
            pages.emplace_back();
            currentPageIndex = int(pages.size()) - 1;
            // Hover and marker are reset so the first reorder on the new page starts afresh.
            currentHoverIndex = -1;
            placeholderItem.reset();
            filteredItems.clear();
            m_pageMotion->animatePageTransition(*transitionID, delta, 0, 0.4);
        }
    } else if (target >= 0 && std::size_t(target) < pages.size()) {
        currentHoverIndex = -1;
        placeholderItem.reset();
        m_pageMotion->performPageChange(target, delta, 0, 0.8);
    }
    // Cleared after the turn, so the next edge update can arm another one.
    invalidateTimer(pageScrollTimer);
}

// ---- Commit ----

void LaunchpadViewController::commitCurrentPages()
{
    // Markers and empty pages go before repagination, and the shown list is read from the result;
    // folder pages go back to the folder, root pages to the layout store.
    removePlaceholdersAndEmptyPages();
    pages = isShowingFolder() ? repaginateFolderPages(pages) : normalizeRootPages(pages);
    filteredItems = visiblePageItems();
    updatePageControl();
    if (isShowingFolder()) {
        if (activeFolder())
            syncFolderPages(*activeFolder());
    } else {
        writeRootPages();
    }
}

void LaunchpadViewController::removePlaceholdersAndEmptyPages()
{
    quill::removePlaceholdersAndEmptyPages(pages, currentPageIndex);
    filteredItems = visiblePageItems();
    updatePageControl();
}

void LaunchpadViewController::writeRootPages()
{
    // Root items are rebuilt from the edited pages and the items the store currently shows.
    m_shownLayout.commit([this](const std::vector<LauchpadItem>& shown) { return makeRootPageItems(pages, shown); });
}

void LaunchpadViewController::commitPagesToManager(const QString& folderID, const PageList& folderPages)
{
    m_shownLayout.commit([&](const std::vector<LauchpadItem>& shown) {
        return rootPagesWithFolderPages(shown, folderID, folderPages, makeItemID);
    });
}

} // namespace quill
