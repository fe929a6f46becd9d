// Folders under a drag: a folder opened under the pointer (the dragged application leaves its root page and can
// be dropped among the folder's items), the folder left again when the drag stays outside its grid for a moment
// (the item leaves the folder, the root pages come back), and the short cool-down after such an exit in which no
// hover starts, so the folder just left does not open again at once.
//
// Openings and closings here skip the chrome fades of a clicked folder: the root chrome is hidden or shown at
// once and only the overlay animates, so the drag never waits on a fade.

#include "launcher/LaunchpadViewController.h"

#include "views/SearchFieldContainerView.h"

namespace quill {

namespace {

void removeFirstWithID(std::vector<LauchpadItem>& items, const QString& id)
{
    const auto found = std::find_if(items.begin(), items.end(), [&](const LauchpadItem& i) { return i.id() == id; });
    if (found != items.end())
        items.erase(found);
}

} // namespace

// ---- Opening under the drag ----

void LaunchpadViewController::springOpenFolder(LauchpadItem folder)
{
    if (!draggedItem || isShowingFolder || !std::holds_alternative<LauchpadItem::Folder>(folder.content()))
        return;
    warmFolderPresentationLayoutOnce();
    prewarmFolderAssets(folder);
    // Folders do not go into folders.
    if (std::holds_alternative<LauchpadItem::Folder>(draggedItem->content()))
        return;
    if (dragSourcePageIndex && *dragSourcePageIndex >= 0 && std::size_t(*dragSourcePageIndex) < pages.size())
        removeFirstWithID(pages[std::size_t(*dragSourcePageIndex)], draggedItem->id());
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
    presentFolder(folder, std::nullopt, true);
    dragSourcePageIndex = -1;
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
}

void LaunchpadViewController::leaveFolderWhileDragging()
{
    if (!isShowingFolder || !draggedItem)
        return;
    if (dragSourcePageIndex && *dragSourcePageIndex >= 0 && std::size_t(*dragSourcePageIndex) < pages.size())
        removeFirstWithID(pages[std::size_t(*dragSourcePageIndex)], draggedItem->id());
    justExitedFolder = true;
    startFolderHoverCooldown();

    const std::optional<LauchpadItem> folder = activeFolder;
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
