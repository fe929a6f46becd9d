// The item context menu: a right press on an icon (or the menu button of a cell in edit mode) pops up Open, and for
// applications Hide, Delete and Reveal in Finder.

#include "launcher/LaunchpadViewController.h"

#include "launcher/AppRemoval.h"
#include "launcher/ItemContextMenu.h"
#include "launcher/Launching.h"
#include "model/LauchpadItemManager.h"
#include "platform/ui/Workspace.h"

#include "views/LaunchpadItemCell.h"

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QMenu>

namespace quill {

namespace {

constexpr double revealDelay = 0.2;

// Ends the edit mode and pops the item's menu up at `screenPos`; the menu goes when it closes.
QMenu* popUpItemContextMenu(LaunchpadViewController& controller, const LauchpadItem& item, const QPoint& screenPos)
{
    if (controller.isWiggleActive) {
        controller.isWiggleActive = false;
        controller.setVisibleCellsWiggling(false);
    }
    QMenu* menu = controller.makeItemContextMenu(item);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(screenPos);
    return menu;
}

} // namespace

void LaunchpadViewController::showContextMenu(LaunchpadCollectionView& grid, const IndexPath& indexPath,
                                              const QGraphicsSceneMouseEvent& event)
{
    showItemContextMenu(grid, indexPath, event.screenPos());
}

QMenu* LaunchpadViewController::showItemContextMenu(LaunchpadCollectionView& grid, const IndexPath& indexPath,
                                                    const QPoint& screenPos)
{
    if (&grid != currentCollectionView() || indexPath.item < 0 || std::size_t(indexPath.item) >= filteredItems.size())
        return nullptr;
    if (m_dragSession->isDragSessionActive())
        return nullptr;
    // A folder clicked just before does not open under the menu.
    if (pendingFolderOpenWorkItem) {
        pendingFolderOpenWorkItem->cancel();
        pendingFolderOpenWorkItem.reset();
    }
    return popUpItemContextMenu(*this, filteredItems[std::size_t(indexPath.item)], screenPos);
}

QMenu* LaunchpadViewController::makeItemContextMenu(const LauchpadItem& item)
{
    auto* menu = new QMenu;
    // The menu is a window of its own; it goes with the controller at the latest.
    connect(this, &QObject::destroyed, menu, &QObject::deleteLater);
    QPointer<LaunchpadViewController> weak(this);
    for (const ItemContextMenuEntry& entry : itemContextMenuEntries(item, canDeleteApp(item))) {
        if (entry.action == ItemContextMenuEntry::separator) {
            menu->addSeparator();
            continue;
        }
        // Menus read "&" as the mark of a shortcut letter; these texts show it as written.
        QAction* action = menu->addAction(QString(entry.title).replace(QLatin1Char('&'), QLatin1String("&&")));
        action->setEnabled(entry.enabled);
        connect(action, &QAction::triggered, this, [weak, item, kind = entry.action] {
            if (!weak)
                return;
            switch (kind) {
            case ItemContextMenuEntry::open: weak->openItemFromMenu(item); break;
            case ItemContextMenuEntry::hide: weak->hideAppFromMenu(item); break;
            case ItemContextMenuEntry::deleteItem: weak->confirmDeleteApp(item); break;
            case ItemContextMenuEntry::reveal: weak->revealInFinder(item); break;
            case ItemContextMenuEntry::separator: break;
            }
        });
    }
    return menu;
}

bool LaunchpadViewController::canDeleteApp(const LauchpadItem& item) const
{
    const auto* app = item.appInfo();
    return app && !deleteRefusal(applicationLocation(*app, Workspace::shared()), app->bundleID);
}

void LaunchpadViewController::openItemFromMenu(const LauchpadItem& item)
{
    if (std::holds_alternative<LauchpadItem::Folder>(item.content()))
        openFolder(item);
    else if (item.appInfo())
        launchAppItem(item);
}

void LaunchpadViewController::hideAppFromMenu(const LauchpadItem& item)
{
    if (!item.appInfo())
        return;
    if (pendingFolderOpenWorkItem) {
        pendingFolderOpenWorkItem->cancel();
        pendingFolderOpenWorkItem.reset();
    }
    try {
        m_shownLayout.hideApp(item);
    } catch (const std::exception& error) {
        printLine(QStringLiteral("Failed to hide app: ") + QString::fromUtf8(error.what()));
    }
}

void LaunchpadViewController::revealInFinder(const LauchpadItem& item)
{
    if (MainWindowControllerInterface* window = mainWindowController())
        window->closeWithAnimation();
    const auto* app = item.appInfo();
    if (!app)
        return;
    // Shown once the launcher is on its way out; the block needs nothing of the controller.
    DispatchQueue::main().asyncAfter(revealDelay, [app = *app] {
        if (const auto location = applicationLocation(app, Workspace::shared(), BookmarkCheck::asResolved))
            Workspace::shared().revealInFileManager({*location});
    });
}

QMenu* LaunchpadViewController::itemMenuButtonTapped(LaunchpadItemCell& cell)
{
    const auto located = locateCell(&cell);
    if (!located)
        return nullptr;
    const auto [grid, indexPath] = *located;
    if (indexPath.item < 0 || std::size_t(indexPath.item) >= filteredItems.size())
        return nullptr;
    // Just below the button, in screen coordinates when the scene is on screen.
    const QGraphicsObject* button = cell.menuButton();
    const QPointF below = button->mapToScene(button->boundingRect().bottomLeft());
    QPoint screenPos = below.toPoint();
    if (QGraphicsScene* scene = cell.scene(); scene && !scene->views().isEmpty()) {
        const QGraphicsView* view = scene->views().constFirst();
        screenPos = view->viewport()->mapToGlobal(view->mapFromScene(below));
    }
    return popUpItemContextMenu(*this, filteredItems[std::size_t(indexPath.item)], screenPos);
}

} // namespace quill
