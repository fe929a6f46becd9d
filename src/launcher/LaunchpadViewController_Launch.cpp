// A click on an item: an application is opened 0.2 s after the launcher starts closing, a folder opens after a
// short delay; a click on nothing closes the folder or the launcher.

#include "launcher/LaunchpadViewController.h"

#include "launcher/Launching.h"
#include "platform/ui/Workspace.h"
#include "views/FolderContainerViewController.h"
#include "views/PageIndicatorView.h"
#include "views/SearchFieldContainerView.h"

namespace quill {

namespace {

constexpr double launchDelay = 0.2;
constexpr double folderTapOpenDelay = 0.12;

// Runs without the controller, which may be gone by then.
void openApplication(const LauchpadItem::AppInfo& app, const std::function<void(const QString&)>& print)
{
    Workspace& workspace = Workspace::shared();
    const auto location = applicationLocation(app, workspace);
    if (!location)
        return;
    if (const auto error = workspace.openApplication(*location))
        printDebugLine(print, QStringLiteral("Failed to launch app: ") + *error);
}

} // namespace

void LaunchpadViewController::printLine(const QString& line) const
{
    printDebugLine(m_environment.printLine, line);
}

void LaunchpadViewController::itemClicked(const IndexPath& indexPath)
{
    activateItem(indexPath.item, false);
}

// A click (or Return) on the item at `index` of the page shown: an application is launched; a folder opens, after a
// short delay when the mouse asked.
void LaunchpadViewController::activateItem(int index, bool fromKeyboard)
{
    if (index < 0 || std::size_t(index) >= m_shownPages.items().size())
        return;
    const LauchpadItem item = m_shownPages.items()[std::size_t(index)];
    cancelPendingFolderOpen();
    if (std::holds_alternative<LauchpadItem::Folder>(item.content())) {
        if (fromKeyboard)
            openFolder(item);
        else
            scheduleFolderOpen(item);
        return;
    }
    launchAppItem(item);
}

void LaunchpadViewController::launchAppItem(const LauchpadItem& item)
{
    const auto* app = item.appInfo();
    if (!app)
        return;
    printLine(launchLine(*app));
    hideAndLaunchApp(*app);
}

void LaunchpadViewController::hideAndLaunchApp(const LauchpadItem::AppInfo& app)
{
    // Launching from an open folder closes the launcher too.
    if (MainWindowControllerInterface* window = mainWindowController())
        window->closeWithAnimation();
    DispatchQueue::main().asyncAfter(launchDelay, [app, print = m_environment.printLine] { openApplication(app, print); });
}

// Closes the launcher with its animation, unless a folder is shown.
void LaunchpadViewController::hideLauncherWindow()
{
    if (isShowingFolder())
        return;
    if (MainWindowControllerInterface* window = mainWindowController())
        window->closeWithAnimation();
}

void LaunchpadViewController::emptyAreaClicked()
{
    // The background reports a short press as a click alone, without the end of the drag it began.
    m_pageMotion->resetLiveSwipe();
    m_pageMotion->settlePagingState();
    hideLauncherWindow();
}

// Opens the folder 0.12 s later unless something cancels it first.
void LaunchpadViewController::scheduleFolderOpen(const LauchpadItem& folder)
{
    m_iconLoader->prewarmFolderAssets(folder);
    scheduleWorkItem(*this, pendingFolderOpenWorkItem, folderTapOpenDelay,
                     [this, folder] { openFolder(folder); });
}

// The grid showing `cell` and the cell's index path there.
std::optional<std::pair<LaunchpadCollectionView*, IndexPath>>
LaunchpadViewController::locateCell(const CollectionViewCell* cell)
{
    for (LaunchpadCollectionView* grid : {mainCollectionView(), loadedFolderCollectionView()})
        if (const auto path = grid ? grid->indexPathForCell(cell) : std::nullopt)
            return std::pair{grid, *path};
    return std::nullopt;
}

void LaunchpadViewController::handleMouseDown(QPointF scenePos)
{
    if (isShowingFolder()) {
        const QGraphicsObject* panel = folderContainerViewController()->contentMaskView();
        if (!panel || !panel->sceneBoundingRect().contains(scenePos)) {
            closeFolder();
            return;
        }
        focusSearchField();
        return;
    }
    const auto contains = [&](const QGraphicsItem* item) { return item->sceneBoundingRect().contains(scenePos); };
    const bool onChrome = contains(searchFieldContainer()) || contains(menuButtonContainer()) ||
        (pageControl()->isVisible() && contains(pageControl())) || contains(mainCollectionContainer());
    if (!onChrome) {
        hideLauncherWindow();
        return;
    }
    focusSearchField();
}

} // namespace quill
