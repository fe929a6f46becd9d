// Folders under a drag: the hover that a pointer resting on another icon of the root grid starts, the two ways a
// folder is made of two applications (a drop while the creation square shows; the square run to its end, after
// which the new folder opens under the drag), a folder opened under the pointer (the dragged application leaves
// its root page and can be dropped among the folder's items), the folder left again when the drag stays outside
// its grid for a moment (the item leaves the folder, the root pages come back), and the short cool-down after such
// an exit in which no hover starts, so the folder just left does not open again at once.
//
// Openings and closings here skip the chrome fades of a clicked folder: the root chrome is hidden or shown at
// once and only the overlay animates, so the drag never waits on a fade.

#include "launcher/DragSession.h"

#include "launcher/DragGeometry.h"
#include "launcher/FolderNaming.h"
#include "launcher/FolderPresenter.h"
#include "launcher/IconLoader.h"
#include "launcher/ShownLayout.h"
#include "views/LaunchpadCollectionView.h"
#include "views/SearchFieldContainerView.h"

#include <QLineF>

namespace quill {

namespace {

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

void DragSession::updateFolderHover(int proposedIndex, QPointF point)
{
    if (proposedIndex >= 0) {
        resetFolderHover(false);
        return;
    }
    // During the cool-down after leaving a folder, and for a dragged folder, nothing starts.
    if (m_justExitedFolder || !m_draggedItem || isFolder(*m_draggedItem)) {
        resetFolderHover(isPointInsidePendingCreationTarget(point));
        return;
    }
    if (m_folderCreation->isFolderCreationAnimating()) {
        if (!isPointInsidePendingCreationTarget(point))
            resetFolderHover(false);
        return;
    }
    const LauchpadItem* under = itemUnder(*m_host.currentCollectionView(), point);
    if (!under) {
        resetFolderHover(isPointInsidePendingCreationTarget(point));
        return;
    }
    const LauchpadItem target = *under;
    if (!m_folderHoverAnchorPoint || !m_hoveringFolderItem || m_hoveringFolderItem->id() != target.id())
        m_folderHoverAnchorPoint = point;
    if (QLineF(*m_folderHoverAnchorPoint, point).length() > folderHoverMoveThreshold) {
        resetFolderHover(false);
        return;
    }
    if (target.id() == m_draggedItem->id() || isPlaceholder(target) || (!isApplication(target) && !isFolder(target))) {
        resetFolderHover(isPointInsidePendingCreationTarget(point));
        return;
    }
    if (m_hoveringFolderItem && m_hoveringFolderItem->id() == target.id())
        return;
    // Nothing animates here: this clears every hover field, the anchor included, and calls off any creation. The
    // anchor of the new hover is taken at the next motion.
    resetFolderHover(std::nullopt);
    m_hoveringFolderItem = target;
    const bool folder = isFolder(target);
    if (folder)
        m_iconLoader.prewarmFolderAssets(target);
    m_folderHoverTimer = scheduleStep(folderOpenDelay, [this, folder] {
        if (folder)
            folderSpringOpenTimerFired();
        else
            folderHoverTimerFired();
    });
}

void DragSession::resetFolderHover(std::optional<bool> keep)
{
    invalidateTimer(m_folderHoverTimer);
    if (m_folderCreation->isFolderCreationAnimating()) {
        if (!keep || *keep)
            return;
        m_hoveringFolderItem.reset();
    } else {
        m_hoveringFolderItem.reset();
        m_folderHoverAnchorPoint.reset();
    }
    m_folderCreation->cancelFolderCreation();
}

bool DragSession::isPointInsidePendingCreationTarget(QPointF point)
{
    if (m_folderCreation->pendingFolderCreationTarget())
        if (const LauchpadItem* under = itemUnder(*m_host.currentCollectionView(), point))
            return under->id() == m_folderCreation->pendingFolderCreationTarget()->id();
    return m_folderCreation->isPointInPendingTargetFrame(point);
}

// ---- Making a folder of two applications ----

void DragSession::folderHoverTimerFired()
{
    if (!m_hoveringFolderItem || !m_draggedItem || !isApplication(*m_hoveringFolderItem) ||
        !isApplication(*m_draggedItem)) {
        resetFolderHover(std::nullopt);
        return;
    }
    const LauchpadItem target = *m_hoveringFolderItem;
    const LauchpadItem dragged = *m_draggedItem;
    QPointer<DragSession> weak(this);
    startFolderCreation(target, dragged, [weak, target, dragged] {
        if (weak && !weak->m_folderCreation->isFolderOpenSuppressed())
            weak->commitFolderCreation(target, dragged);
    });
}

void DragSession::startFolderCreation(const LauchpadItem& target, const LauchpadItem& dragged,
                                      std::function<void()> completion)
{
    m_hoveringFolderItem = target;
    m_folderCreation->startFolderCreation(target, dragged, std::move(completion));
}

bool DragSession::isPointOnPendingCreationTarget(QPointF point)
{
    // Only where the drop lands counts. (The hovered item is always the pending target while a creation is armed,
    // so comparing the two would make a drop anywhere land on the target.)
    const LauchpadItem* under = itemUnder(*m_host.currentCollectionView(), point);
    const auto& target = m_folderCreation->pendingFolderCreationTarget();
    if (target && under && under->id() == target->id())
        return true;
    return m_folderCreation->isPointInPendingTargetFrame(point);
}

const LauchpadItem* DragSession::itemUnder(LaunchpadCollectionView& grid, QPointF point)
{
    const std::vector<LauchpadItem>& shown = m_host.shownPages().items();
    const auto hit = grid.indexPathForItemAt(point);
    return hit && hit->item >= 0 && std::size_t(hit->item) < shown.size() ? &shown[std::size_t(hit->item)] : nullptr;
}

void DragSession::takeOffSourcePage(const QString& id)
{
    if (m_dragSourcePageIndex)
        m_host.shownPages().removeFromPage(*m_dragSourcePageIndex, id);
}

LauchpadItem DragSession::makeNewFolder(const std::vector<LauchpadItem>& items, const QString& title)
{
    const QString pageID = m_makeItemID();
    const QString folderID = m_makeItemID();
    return LauchpadItem(folderID, title,
                        LauchpadItem::Folder{{LauchpadItem(pageID, std::nullopt, LauchpadItem::Page{items})}});
}

void DragSession::createFolderFromDrop(const LauchpadItem& target, const LauchpadItem& dragged)
{
    m_folderCreation->forgetPendingTarget();
    if (!isApplication(target) || !isApplication(dragged))
        return;
    takeOffSourcePage(dragged.id());

    // The target's place: on the page shown first, else on the first page that holds it; a target on no page
    // gets the end of the page shown.
    ShownPages& shown = m_host.shownPages();
    const PageList& pages = shown.pages();
    std::size_t pageIndex = std::size_t(std::max(shown.pageIndex(), 0));
    int at = -1;
    if (pageIndex < pages.size())
        at = indexOfItem(pages[pageIndex], target.id());
    for (std::size_t i = 0; at < 0 && i < pages.size(); ++i)
        if ((at = indexOfItem(pages[i], target.id())) >= 0)
            pageIndex = i;
    if (pageIndex >= pages.size())
        return;
    std::vector<LauchpadItem> page = pages[pageIndex];
    if (at >= 0)
        page.erase(page.begin() + at);
    else
        at = int(page.size());
    const LauchpadItem folder = makeNewFolder({target, dragged}, defaultFolderName({target, dragged}));
    page.insert(page.begin() + std::min<std::size_t>(std::size_t(at), page.size()), folder);
    page = withoutPlaceholders(std::move(page));
    shown.replacePage(pageIndex, page);
    shown.replaceItems(std::move(page));
    shown.setPageIndex(int(pageIndex));
    commitCurrentPages();
    m_host.currentCollectionView()->reloadData();
}

void DragSession::commitFolderCreation(const LauchpadItem& target, const LauchpadItem& dragged)
{
    m_folderCreation->forgetPendingTarget();
    ShownPages& shownPages = m_host.shownPages();
    const PageList& pages = shownPages.pages();
    const std::size_t shown = std::size_t(std::max(shownPages.pageIndex(), 0));
    // A target no longer on the page shown (the page turned under a resting pointer) makes no folder: putting
    // one there would hold a second copy of the target.
    if (!isApplication(target) || !isApplication(dragged) || m_folderPresenter.isShowingFolder() ||
        shown >= pages.size() || indexOfItem(pages[shown], target.id()) < 0) {
        resetFolderHover(std::nullopt);
        return;
    }
    takeOffSourcePage(dragged.id());
    std::vector<LauchpadItem> page = pages[shown];
    const int at = indexOfItem(page, target.id());
    page.erase(page.begin() + at);
    const LauchpadItem folder = makeNewFolder({target}, defaultFolderName({target, dragged}));
    page.insert(page.begin() + std::min<std::size_t>(std::size_t(at), page.size()), folder);
    shownPages.replacePage(shown, page);
    shownPages.replaceItems(std::move(page));
    // The store holds the folder in the target's place; the dragged application is on no page until dropped, and
    // the store keeps it where it was picked up.
    m_host.shownLayout().setItemInHand(dragged);
    commitCurrentPages();
    m_dragFromMainView = true;
    openFolderUnderDrag(folder);
}

// ---- Opening under the drag ----

void DragSession::folderSpringOpenTimerFired()
{
    if (!m_hoveringFolderItem || !m_draggedItem || !isFolder(*m_hoveringFolderItem)) {
        resetFolderHover(std::nullopt);
        return;
    }
    springOpenFolder(*m_hoveringFolderItem);
}

void DragSession::springOpenFolder(LauchpadItem folder)
{
    if (!m_draggedItem || m_folderPresenter.isShowingFolder() || !isFolder(folder))
        return;
    m_host.warmFolderPresentationLayoutOnce();
    m_iconLoader.prewarmFolderAssets(folder);
    // Folders do not go into folders.
    if (isFolder(*m_draggedItem)) {
        resetFolderHover(std::nullopt);
        return;
    }
    takeOffSourcePage(m_draggedItem->id());
    // The dragged application is on no page until it is dropped; the store keeps it where it was picked up.
    m_host.shownLayout().setItemInHand(m_draggedItem);
    commitCurrentPages();
    if (!m_originalFolderId)
        m_dragFromMainView = true;
    openFolderUnderDrag(folder);
}

void DragSession::openFolderUnderDrag(const LauchpadItem& folder)
{
    m_host.warmFolderPresentationLayoutOnce();
    for (QGraphicsObject* view : {static_cast<QGraphicsObject*>(m_host.searchFieldContainer()),
                                  static_cast<QGraphicsObject*>(m_host.menuButtonContainer()),
                                  m_host.mainCollectionContainer()})
        view->hide();
    // The overlay grows out of the folder's icon as the main grid now places it.
    m_host.mainCollectionView()->reloadData();
    m_folderPresenter.presentFolder(folder, std::nullopt, true);
    m_dragSourcePageIndex = -1;
    m_host.shownLayout().setItemInHand(m_draggedItem);
    resetFolderHover(std::nullopt);
    // As with any grid that appears under a drag, the pointer counts as over the folder grid only once a motion
    // finds it there: leaving it before that arms no exit.
    m_dragInsideGrid = false;
}

// ---- Leaving the folder under the drag ----

void DragSession::startFolderExitTimer()
{
    // The fired timer stays until the pointer is back over the folder grid: one exit per stay outside it.
    if (m_folderExitTimer)
        return;
    m_folderExitTimer = scheduleStep(folderExitDelay, [this] { folderExitTimerFired(); });
}

void DragSession::folderExitTimerFired()
{
    leaveFolderWhileDragging();
    resetFolderHover(std::nullopt);
}

void DragSession::leaveFolderWhileDragging()
{
    if (!m_folderPresenter.isShowingFolder() || !m_draggedItem)
        return;
    takeOffSourcePage(m_draggedItem->id());
    // On no page from now on: the root pages read below leave out any copy the store found meanwhile.
    m_host.shownLayout().setItemInHand(m_draggedItem);
    startFolderHoverCooldown();

    const std::optional<LauchpadItem> folder = m_folderPresenter.activeFolder();
    const PageList folderPages = m_host.shownPages().pages();
    m_placeholderItem.reset();
    m_currentHoverIndex = -1;
    invalidateTimer(m_pageScrollTimer);
    // The store's folder loses the dragged item; a folder left without items goes.
    if (folder)
        commitPagesToManager(folder->id(), folderPages);
    // The root page shown before the folder opened comes back.
    m_folderPresenter.dismissFolderViewWhileDragging();
    m_dragSourcePageIndex = -1;

    m_host.layoutSubtreeIfNeeded();
    m_host.updateGridLayout();
    LaunchpadCollectionView* grid = m_host.mainCollectionView();
    grid->invalidateLayout();
    grid->reloadData();
}

// ---- The end of a drag while the square shows ----

bool DragSession::finishPendingFolderCreationAtDragEnd(QPointF endScenePos)
{
    LaunchpadCollectionView* grid = m_host.currentCollectionView();
    return settleArmedFolderCreation(grid->scene() ? std::optional(grid->mapFromScene(endScenePos)) : std::nullopt);
}

bool DragSession::settleArmedFolderCreation(std::optional<QPointF> point)
{
    // A drop or drag end while the creation square shows makes the folder when it lands on the target; elsewhere
    // the drag ends as if nothing had been dropped.
    if (!m_folderCreation->isFolderCreationArmed() || !m_folderCreation->pendingFolderCreationTarget() ||
        !m_draggedItem)
        return false;
    const LauchpadItem target = *m_folderCreation->pendingFolderCreationTarget();
    const LauchpadItem dragged = *m_draggedItem;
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

void DragSession::startFolderHoverCooldown()
{
    m_justExitedFolder = true;
    invalidateTimer(m_folderHoverCooldownTimer);
    m_folderHoverCooldownTimer = scheduleStep(folderHoverCooldown, [this] { folderHoverCooldownEnded(); });
}

void DragSession::folderHoverCooldownEnded()
{
    m_justExitedFolder = false;
    m_folderHoverCooldownTimer.reset();
}

void DragSession::cancelFolderHoverCooldown()
{
    invalidateTimer(m_folderHoverCooldownTimer);
    m_justExitedFolder = false;
}

} // namespace quill
