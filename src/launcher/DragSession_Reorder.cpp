// While an icon is dragged: the page under the pointer rearranges itself after a short rest (the dragged item
// itself on its own page, a gap marker elsewhere), the icons that had to move glide to their new places, the page
// turns at the grid's edges, and edited pages are written back to the layout store with a delayed save.

#include "launcher/DragSession.h"

#include "launcher/DragGeometry.h"
#include "launcher/FolderPresenter.h"
#include "launcher/PageMotion.h"
#include "launcher/ShownLayout.h"
#include "platform/DisplayLink.h"
#include "views/LaunchpadCollectionView.h"

#include <cmath>

namespace quill {

// ---- Reorder timer ----

void DragSession::scheduleReorder(int target)
{
    // With no item in hand, nothing is scheduled and any timer already running is left alone.
    if (!m_draggedItem)
        return;
    // A negative target means no slot is under the pointer. It calls off the waiting reorder; the
    // pending index stays, but nothing fires it any more.
    if (target < 0) {
        invalidateTimer(m_reorderDelayTimer);
        return;
    }
    // A target that is already the hover index needs no step. The timer for another pending
    // target, if one runs, is kept.
    if (target == m_currentHoverIndex)
        return;
    // Each new slot restarts the wait, so a page rearranges only after the pointer has rested on
    // one slot for the whole delay. The override, when set, replaces the computed delay.
    invalidateTimer(m_reorderDelayTimer);
    m_pendingReorderIndex = target;
    const double delay = m_reorderDelayOverride.value_or(
        reorderDelayFor(m_folderPresenter.isShowingFolder(), m_dragSourcePageIndex, m_host.shownPageIndex()));
    m_reorderDelayTimer = scheduleStep(delay, [this] { reorderDelayTimerFired(); });
}

void DragSession::reorderDelayTimerFired()
{
    if (!m_draggedItem || !m_pendingReorderIndex)
        return;
    const double now = mediaTime();
    const double spacing = reorderSpacingFor(m_host.shownPages().items().size());
    // Clock readings a rounding error short of the spacing count as the spacing.
    const double remaining = m_lastDragUpdateTime ? spacing - (now - *m_lastDragUpdateTime) : 0;
    // For example, with a spacing of 0.1 s, a last step at 5.00 and now 5.04, remaining is 0.06
    // and the step is tried again 0.06 s later. With no earlier step, remaining is 0 and the step
    // runs at once.
    if (remaining > 1e-6) {
        // Too soon after the last step: tried again once the spacing has passed. A pointer resting on the slot
        // sends no further motion that would arm it again, and the page would stay half-reordered.
        m_reorderDelayTimer = scheduleStep(remaining, [this] { reorderDelayTimerFired(); });
        return;
    }
    // This is stamped before the equality check below, so a step that finds nothing to do still
    // counts for the spacing.
    m_lastDragUpdateTime = now;
    const int target = *m_pendingReorderIndex;
    if (target == m_currentHoverIndex)
        return;
    // On the page the drag began on, the dragged item itself moves. On any other page, a gap
    // marker stands in for it.
    if (m_dragSourcePageIndex && *m_dragSourcePageIndex == m_host.shownPageIndex())
        moveDraggedItemWithinPage(target, *m_draggedItem);
    else
        movePlaceholder(target);
}

// ---- Reorder steps ----

void DragSession::moveDraggedItemWithinPage(int target, const LauchpadItem& item)
{
    ShownPages& shown = m_host.shownPages();
    auto step = quill::moveDraggedItemWithinPage(shown.items(), item.id(), target);
    if (!step)
        return;
    // The landing index is recorded even when nothing moves, so the same slot is not tried again.
    m_currentHoverIndex = step->to;
    if (step->from == step->to)
        return;
    LaunchpadCollectionView* grid = m_host.currentCollectionView();
    // The frames are taken before the items and the grid change, so each icon can glide from where
    // it was drawn.
    const auto frames = captureVisibleItemFrames();
    shown.replaceItems(std::move(step->items));
    // Large pages let the grid move the item alone: no glide, and a glide already running is not
    // stopped.
    if (shown.items().size() >= largePageItemCount) {
        grid->moveItem({0, step->from}, {0, step->to});
        return;
    }
    m_reorderGlide->stopDragReorderDisplayLink(true);
    grid->moveItem({0, step->from}, {0, step->to});
    animateReorder(frames, {});
}

void DragSession::movePlaceholder(int target)
{
    using Update = PlaceholderMove::Update;
    LaunchpadCollectionView* grid = m_host.currentCollectionView();
    // The count is read from the grid before the items are replaced, so the helper sees the grid
    // as it still stands.
    const int count = grid->numberOfItems(0);
    const auto frames = captureVisibleItemFrames();
    // The gap marker is made once and kept until a page turn or a folder exit resets it.
    if (!m_placeholderItem)
        m_placeholderItem = makePlaceholderItem();
    ShownPages& shown = m_host.shownPages();
    PlaceholderMove step = quill::movePlaceholder(shown.items(), target, count, m_folderPresenter.isShowingFolder());
    shown.replaceItems(std::move(step.items));
    m_currentHoverIndex = step.hoverIndex;
    // `none` leaves the grid as is, `reload` rebuilds it, and `refresh` only redraws the visible
    // cells. `move` and `insert` go on to change the grid below.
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
    // When the grid animates the change itself, no glide is started and only the cells are
    // refreshed.
    if (step.byGrid) {
        applyToGrid();
        scheduleReorderCellRefresh();
        return;
    }
    m_reorderGlide->stopDragReorderDisplayLink(true);
    applyToGrid();
    QPointer<DragSession> weak(this);
    // Through the weak pointer, a glide that ends after the session is gone does nothing.
    animateReorder(frames, [weak] {
        if (weak)
            weak->scheduleReorderCellRefresh();
    });
}

// ---- The glide ----

// Calls `visit` with every visible cell of the grid in use that may glide (not the dragged item, not a gap
// marker) and its item.
template <class Visit>
void DragSession::forEachGlidingCell(Visit&& visit)
{
    LaunchpadCollectionView* grid = m_host.currentCollectionView();
    const std::vector<LauchpadItem>& shown = m_host.shownPages().items();
    for (CollectionViewCell* cell : grid->visibleCells()) {
        const auto path = grid->indexPathForCell(cell);
        // Cells whose index lies outside the shown items are skipped, for the grid and the items
        // can briefly disagree.
        if (!path || path->item < 0 || std::size_t(path->item) >= shown.size())
            continue;
        const LauchpadItem& item = shown[std::size_t(path->item)];
        if (!isPlaceholder(item) && !(m_draggedItem && item.id() == m_draggedItem->id()))
            visit(cell, item);
    }
}

QHash<QString, QRectF> DragSession::captureVisibleItemFrames()
{
    QHash<QString, QRectF> frames;
    // Where the icons are drawn now, mid-glide included.
    forEachGlidingCell([&](CollectionViewCell* cell, const LauchpadItem& item) {
        frames.insert(item.id(), QRectF(cell->pos() + cell->translation(), cell->size()));
    });
    return frames;
}

std::vector<ReorderGlide::DragReorderDisplayLinkItem> DragSession::makeDragReorderItems(
    const QHash<QString, QRectF>& frames)
{
    std::vector<ReorderGlide::DragReorderDisplayLinkItem> items;
    forEachGlidingCell([&](CollectionViewCell* cell, const LauchpadItem& item) {
        const auto captured = frames.constFind(item.id());
        if (captured == frames.constEnd())
            return;
        // The captured drawn position minus the new layout position is handed to the glide. For
        // example, an icon drawn at x 100 and now placed at x 200 gets a delta of -100. Offsets of
        // at most 0.1 on both axes are left out.
        const QPointF delta = captured->topLeft() - cell->pos();
        if (std::abs(delta.x()) > 0.1 || std::abs(delta.y()) > 0.1)
            items.push_back({cell, delta.x(), delta.y()});
    });
    return items;
}

void DragSession::animateReorder(const QHash<QString, QRectF>& frames, std::function<void()> completion)
{
    m_reorderGlide->animateReorder(makeDragReorderItems(frames), std::move(completion));
}

void DragSession::scheduleReorderCellRefresh()
{
    QPointer<DragSession> weak(this);
    // The refresh is posted to the main queue, so it runs after the grid update now in progress.
    DispatchQueue::main().async([weak] {
        if (weak)
            weak->m_host.refreshVisibleCells();
    });
}

// ---- Edge paging ----

void DragSession::updateEdgePaging(qreal x)
{
    const EdgePaging paging = edgePagingFor(x, m_host.currentCollectionView()->size().width(),
                                            m_host.shownPageIndex(), int(m_host.shownPages().pages().size()));
    if (paging.action == EdgePaging::Action::arm)
        startEdgePageScrollTimer(paging.delta, paging.mayAppend);
    else
        invalidateTimer(m_pageScrollTimer);
}

void DragSession::startEdgePageScrollTimer(int delta, bool mayAppend)
{
    // An armed turn is not restarted, so repeated motion at the edge does not keep pushing it
    // back.
    if (m_pageScrollTimer)
        return;
    m_pageScrollTimer = scheduleStep(pageScrollDelay, [this, delta, mayAppend] {
        flipPageWhileDragging(delta, mayAppend);
    });
}

void DragSession::flipPageWhileDragging(int delta, bool mayAppend)
{
    ShownPages& shown = m_host.shownPages();
    const PageList& pages = shown.pages();
    const int target = shown.pageIndex() + delta;
    // Past the last page, and only where appending is allowed, an empty page is added and shown.
    // This happens only if the page motion grants a transition; otherwise the drag stays on the
    // page it is on.
    if (mayAppend && target >= int(pages.size())) {
        if (const auto transitionID = m_pageMotion.beginPageTransition()) {
            clearDragPlaceholders();
            shown.appendPage();
            shown.setPageIndex(int(pages.size()) - 1);
            m_currentHoverIndex = -1;
            m_placeholderItem.reset();
            shown.replaceItems({});
            m_pageMotion.animatePageTransition(*transitionID, delta, 0, 0.4);
        }
    } else if (target >= 0 && std::size_t(target) < pages.size()) {
        // The hover index and the gap marker are cleared, so reordering starts afresh on the page
        // turned to.
        m_currentHoverIndex = -1;
        m_placeholderItem.reset();
        m_pageMotion.performPageChange(target, delta, 0, 0.8);
    }
    // The timer is cleared whether or not the page turned, so staying at the edge arms the next
    // turn on the next motion.
    invalidateTimer(m_pageScrollTimer);
}

// ---- Commit ----

void DragSession::commitCurrentPages()
{
    // Gap markers and empty pages go first, then the pages are repaginated and shown. After that,
    // a folder's pages are synced into the folder, and otherwise the root pages go to the store.
    removePlaceholdersAndEmptyPages();
    m_host.showPages(m_host.repaginatePagesShown(m_host.shownPages().pages()), m_host.shownPageIndex());
    if (m_folderPresenter.isShowingFolder()) {
        if (const auto& folder = m_folderPresenter.activeFolder())
            m_folderPresenter.syncFolderPages(*folder);
    } else {
        writeRootPages();
    }
}

void DragSession::removePlaceholdersAndEmptyPages()
{
    PageList pages = m_host.shownPages().pages();
    int index = m_host.shownPageIndex();
    quill::removePlaceholdersAndEmptyPages(pages, index);
    m_host.showPages(std::move(pages), index);
}

void DragSession::writeRootPages()
{
    // The store passes in the items it holds, and the pages shown are turned into the root pages
    // written back.
    m_host.shownLayout().commit(
        [this](const std::vector<LauchpadItem>& shown) { return makeRootPageItems(m_host.shownPages().pages(), shown); });
}

void DragSession::commitPagesToManager(const QString& folderID, const PageList& folderPages)
{
    // Inside the root pages the store holds, the folder with this id takes `folderPages` as its
    // contents; `m_makeItemID` supplies any new ids needed.
    m_host.shownLayout().commit([&](const std::vector<LauchpadItem>& shown) {
        return rootPagesWithFolderPages(shown, folderID, folderPages, m_makeItemID);
    });
}

} // namespace quill
