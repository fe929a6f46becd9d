// Folders under a drag: the hover that a pointer resting on another icon of the root grid starts, the two ways a
// folder is made of two applications (a drop while the creation square shows; the square run to its end, after
// which the new folder opens under the drag), a folder opened under the pointer (the dragged application leaves
// its root page and can be dropped among the folder's items), the folder left again when the drag stays outside
// its grid for a moment (the item leaves the folder, the root pages come back), and the short cool-down after such
// an exit in which no hover starts, so the folder just left does not open again at once.
//
// Openings and closings here skip the chrome fades of a clicked folder: the root chrome is hidden or shown at
// once and only the overlay animates, so the drag never waits on a fade.

#include "launcher/LaunchpadViewController.h"

#include "launcher/DragGeometry.h"
#include "launcher/FolderNaming.h"
#include "views/SearchFieldContainerView.h"

#include <QLineF>

namespace quill {

namespace {

void removeFirstWithID(std::vector<LauchpadItem>& items, const QString& id)
{
    if (const int at = indexOfItem(items, id); at >= 0)
        items.erase(items.begin() + at);
}

bool isApplication(const LauchpadItem& item)
{
    return std::holds_alternative<LauchpadItem::AppInfo>(item.content());
}

bool isFolder(const LauchpadItem& item)
{
    return std::holds_alternative<LauchpadItem::Folder>(item.content());
}

} // namespace

// ---- Hovering ----

void LaunchpadViewController::updateFolderHover(int proposedIndex, QPointF point)
{
    if (proposedIndex >= 0) {
        resetFolderHover(false);
        return;
    }
    // During the cool-down after leaving a folder, and for a dragged folder, nothing starts.
    if (justExitedFolder || !draggedItem || isFolder(*draggedItem)) {
        resetFolderHover(isPointInsidePendingCreationTarget(point));
        return;
    }
    if (m_folderCreation->isFolderCreationAnimating()) {
        if (!isPointInsidePendingCreationTarget(point))
            resetFolderHover(false);
        return;
    }
    const LauchpadItem* under = itemUnder(*currentCollectionView(), point);
    if (!under) {
        resetFolderHover(isPointInsidePendingCreationTarget(point));
        return;
    }
    const LauchpadItem target = *under;
    if (!folderHoverAnchorPoint || !hoveringFolderItem || hoveringFolderItem->id() != target.id())
        folderHoverAnchorPoint = point;
    if (QLineF(*folderHoverAnchorPoint, point).length() > folderHoverMoveThreshold) {
        resetFolderHover(false);
        return;
    }
    if (target.id() == draggedItem->id() || isPlaceholder(target) || (!isApplication(target) && !isFolder(target))) {
        resetFolderHover(isPointInsidePendingCreationTarget(point));
        return;
    }
    if (hoveringFolderItem && hoveringFolderItem->id() == target.id())
        return;
    // Nothing animates here: this clears every hover field, the anchor included, and calls off any creation. The
    // anchor of the new hover is taken at the next motion.
    resetFolderHover(std::nullopt);
    hoveringFolderItem = target;
    if (isFolder(target))
        m_iconLoader->prewarmFolderAssets(target);
    QPointer<LaunchpadViewController> weak(this);
    const bool folder = isFolder(target);
    folderHoverTimer = Timer::scheduled(folderOpenDelay, false, [weak, folder](Timer&) {
        if (!weak)
            return;
        if (folder)
            weak->folderSpringOpenTimerFired();
        else
            weak->folderHoverTimerFired();
    });
}

void LaunchpadViewController::resetFolderHover(std::optional<bool> keep)
{
    invalidateTimer(folderHoverTimer);
    if (m_folderCreation->isFolderCreationAnimating()) {
        if (!keep || *keep)
            return;
        hoveringFolderItem.reset();
    } else {
        hoveringFolderItem.reset();
        folderHoverAnchorPoint.reset();
    }
    m_folderCreation->cancelFolderCreation();
}

bool LaunchpadViewController::isPointInsidePendingCreationTarget(QPointF point)
{
    if (m_folderCreation->pendingFolderCreationTarget())
        if (const LauchpadItem* under = itemUnder(*currentCollectionView(), point))
            return under->id() == m_folderCreation->pendingFolderCreationTarget()->id();
    return m_folderCreation->isPointInPendingTargetFrame(point);
}

// ---- Making a folder of two applications ----

void LaunchpadViewController::folderHoverTimerFired()
{
    if (!hoveringFolderItem || !draggedItem || !isApplication(*hoveringFolderItem) || !isApplication(*draggedItem)) {
        resetFolderHover(std::nullopt);
        return;
    }
    const LauchpadItem target = *hoveringFolderItem;
    const LauchpadItem dragged = *draggedItem;
    QPointer<LaunchpadViewController> weak(this);
    m_folderCreation->startFolderCreation(target, dragged, [weak, target, dragged] {
        if (weak && !weak->m_folderCreation->isFolderOpenSuppressed())
            weak->commitFolderCreation(target, dragged);
    });
}

bool LaunchpadViewController::isPointOnPendingCreationTarget(QPointF point)
{
    // Only where the drop lands counts. (The hovered item is always the pending target while a creation is armed,
    // so comparing the two would make a drop anywhere land on the target.)
    const LauchpadItem* under = itemUnder(*currentCollectionView(), point);
    const auto& target = m_folderCreation->pendingFolderCreationTarget();
    if (target && under && under->id() == target->id())
        return true;
    return m_folderCreation->isPointInPendingTargetFrame(point);
}

const LauchpadItem* LaunchpadViewController::itemUnder(LaunchpadCollectionView& grid, QPointF point)
{
    const auto hit = grid.indexPathForItemAt(point);
    return hit && hit->item >= 0 && std::size_t(hit->item) < filteredItems.size()
        ? &filteredItems[std::size_t(hit->item)]
        : nullptr;
}

std::vector<LauchpadItem>* LaunchpadViewController::dragSourcePage()
{
    if (!dragSourcePageIndex || *dragSourcePageIndex < 0 || std::size_t(*dragSourcePageIndex) >= pages.size())
        return nullptr;
    return &pages[std::size_t(*dragSourcePageIndex)];
}

LauchpadItem LaunchpadViewController::makeNewFolder(const std::vector<LauchpadItem>& items, const QString& title)
{
    const QString pageID = makeItemID();
    const QString folderID = makeItemID();
    return LauchpadItem(folderID, title,
                        LauchpadItem::Folder{{LauchpadItem(pageID, std::nullopt, LauchpadItem::Page{items})}});
}

void LaunchpadViewController::createFolderFromDrop(const LauchpadItem& target, const LauchpadItem& dragged)
{
    m_folderCreation->forgetPendingTarget();
    if (!isApplication(target) || !isApplication(dragged))
        return;
    if (auto* source = dragSourcePage())
        std::erase_if(*source, [&](const LauchpadItem& i) { return i.id() == dragged.id(); });

    // The target's place: on the page shown first, else on the first page that holds it; a target on no page
    // gets the end of the page shown.
    std::size_t pageIndex = std::size_t(std::max(currentPageIndex, 0));
    int at = -1;
    if (pageIndex < pages.size())
        at = indexOfItem(pages[pageIndex], target.id());
    for (std::size_t i = 0; at < 0 && i < pages.size(); ++i)
        if ((at = indexOfItem(pages[i], target.id())) >= 0)
            pageIndex = i;
    if (pageIndex >= pages.size())
        return;
    auto& page = pages[pageIndex];
    if (at >= 0)
        page.erase(page.begin() + at);
    else
        at = int(page.size());
    const LauchpadItem folder = makeNewFolder({target, dragged}, defaultFolderName({target, dragged}));
    page.insert(page.begin() + std::min<std::size_t>(std::size_t(at), page.size()), folder);
    page = withoutPlaceholders(std::move(page));
    filteredItems = page;
    currentPageIndex = int(pageIndex);
    commitCurrentPages();
    currentCollectionView()->reloadData();
}

void LaunchpadViewController::commitFolderCreation(const LauchpadItem& target, const LauchpadItem& dragged)
{
    m_folderCreation->forgetPendingTarget();
    const std::size_t shown = std::size_t(std::max(currentPageIndex, 0));
    // A target no longer on the page shown (the page turned under a resting pointer) makes no folder: putting
    // one there would hold a second copy of the target.
    if (!isApplication(target) || !isApplication(dragged) || isShowingFolder() || shown >= pages.size()
        || indexOfItem(pages[shown], target.id()) < 0) {
        resetFolderHover(std::nullopt);
        return;
    }
    if (auto* source = dragSourcePage())
        removeFirstWithID(*source, dragged.id());
    auto& page = pages[shown];
    const int at = indexOfItem(page, target.id());
    page.erase(page.begin() + at);
    const LauchpadItem folder = makeNewFolder({target}, defaultFolderName({target, dragged}));
    page.insert(page.begin() + std::min<std::size_t>(std::size_t(at), page.size()), folder);
    filteredItems = page;
    // The store holds the folder in the target's place; the dragged application is on no page until dropped.
    commitCurrentPages();
    dragFromMainView = true;
    openFolderUnderDrag(folder);
}

// ---- Opening under the drag ----

void LaunchpadViewController::folderSpringOpenTimerFired()
{
    if (!hoveringFolderItem || !draggedItem || !isFolder(*hoveringFolderItem)) {
        resetFolderHover(std::nullopt);
        return;
    }
    springOpenFolder(*hoveringFolderItem);
}

void LaunchpadViewController::springOpenFolder(LauchpadItem folder)
{
    if (!draggedItem || isShowingFolder() || !isFolder(folder))
        return;
    warmFolderPresentationLayoutOnce();
    m_iconLoader->prewarmFolderAssets(folder);
    // Folders do not go into folders.
    if (isFolder(*draggedItem)) {
        resetFolderHover(std::nullopt);
        return;
    }
    if (auto* source = dragSourcePage())
        removeFirstWithID(*source, draggedItem->id());
    // The store's root pages no longer hold the dragged application until it is dropped.
    commitCurrentPages();
    if (!originalFolderId)
        dragFromMainView = true;
    openFolderUnderDrag(folder);
}

void LaunchpadViewController::openFolderUnderDrag(const LauchpadItem& folder)
{
    warmFolderPresentationLayoutOnce();
    for (QGraphicsObject* view : {static_cast<QGraphicsObject*>(searchFieldContainer()),
                                  static_cast<QGraphicsObject*>(menuButtonContainer()), mainCollectionContainer()})
        view->hide();
    // The overlay grows out of the folder's icon as the main grid now places it.
    mainCollectionView()->reloadData();
    m_folderPresenter->presentFolder(folder, std::nullopt, true);
    dragSourcePageIndex = -1;
    m_shownLayout.setItemInHand(draggedItem);
    resetFolderHover(std::nullopt);
    // As with any grid that appears under a drag, the pointer counts as over the folder grid only once a motion
    // finds it there: leaving it before that arms no exit.
    m_dragInsideGrid = false;
}

// ---- Leaving the folder under the drag ----

void LaunchpadViewController::dragExited(LaunchpadCollectionView&)
{
    startFolderExitTimer();
}

void LaunchpadViewController::startFolderExitTimer()
{
    // The fired timer stays until the pointer is back over the folder grid: one exit per stay outside it.
    if (folderExitTimer)
        return;
    QPointer<LaunchpadViewController> weak(this);
    folderExitTimer = Timer::scheduled(folderExitDelay, false, [weak](Timer&) {
        if (weak)
            weak->folderExitTimerFired();
    });
}

void LaunchpadViewController::folderExitTimerFired()
{
    leaveFolderWhileDragging();
    resetFolderHover(std::nullopt);
}

void LaunchpadViewController::leaveFolderWhileDragging()
{
    if (!isShowingFolder() || !draggedItem)
        return;
    if (auto* source = dragSourcePage())
        removeFirstWithID(*source, draggedItem->id());
    // On no page from now on: the root pages read below leave out any copy the store found meanwhile.
    m_shownLayout.setItemInHand(draggedItem);
    justExitedFolder = true;
    startFolderHoverCooldown();

    const std::optional<LauchpadItem> folder = activeFolder();
    const PageList folderPages = pages;
    placeholderItem.reset();
    currentHoverIndex = -1;
    invalidateTimer(pageScrollTimer);
    // The store's folder loses the dragged item; a folder left without items goes.
    if (folder)
        commitPagesToManager(folder->id(), folderPages);
    // The root page shown before the folder opened comes back.
    dismissFolderViewWhileDragging();
    dragSourcePageIndex = -1;

    layoutSubtreeIfNeeded();
    updateGridLayout();
    mainCollectionView()->invalidateLayout();
    mainCollectionView()->reloadData();
}

// ---- The end of a drag while the square shows ----

bool LaunchpadViewController::finishPendingFolderCreationAtDragEnd(QPointF endScenePos)
{
    LaunchpadCollectionView* grid = currentCollectionView();
    return settleArmedFolderCreation(grid->scene() ? std::optional(grid->mapFromScene(endScenePos)) : std::nullopt);
}

bool LaunchpadViewController::settleArmedFolderCreation(std::optional<QPointF> point)
{
    // A drop or drag end while the creation square shows makes the folder when it lands on the target; elsewhere
    // the drag ends as if nothing had been dropped.
    if (!m_folderCreation->isFolderCreationArmed() || !m_folderCreation->pendingFolderCreationTarget() || !draggedItem)
        return false;
    const LauchpadItem target = *m_folderCreation->pendingFolderCreationTarget();
    const LauchpadItem dragged = *draggedItem;
    const bool onTarget = point && isPointOnPendingCreationTarget(*point);
    resetFolderHover(std::nullopt);
    m_folderCreation->cancelFolderCreation();
    // After the cancel, which clears it: no completion of this creation may make a folder any more.
    m_folderCreation->suppressFolderOpenAfterCreation();
    if (onTarget)
        createFolderFromDrop(target, dragged);
    else
        finishDragWithoutDrop();
    resetDragState();
    return true;
}

// ---- Cool-down ----

void LaunchpadViewController::startFolderHoverCooldown()
{
    invalidateTimer(folderHoverCooldownTimer);
    QPointer<LaunchpadViewController> weak(this);
    folderHoverCooldownTimer = Timer::scheduled(folderHoverCooldown, false, [weak](Timer&) {
        if (weak)
            weak->folderHoverCooldownEnded();
    });
}

void LaunchpadViewController::folderHoverCooldownEnded()
{
    justExitedFolder = false;
    folderHoverCooldownTimer.reset();
}

void LaunchpadViewController::cancelFolderHoverCooldown()
{
    invalidateTimer(folderHoverCooldownTimer);
    justExitedFolder = false;
}

} // namespace quill
