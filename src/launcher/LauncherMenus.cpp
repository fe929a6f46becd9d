#include "launcher/LauncherMenus.h"

#include "launcher/AppDeletion.h"
#include "launcher/AppRemoval.h"
#include "launcher/FolderPresenter.h"
#include "launcher/ItemContextMenu.h"
#include "launcher/Launching.h"
#include "launcher/MainWindowControllerInterface.h"
#include "launcher/ShownLayout.h"
#include "model/ApplicationDelegate.h"
#include "model/LocalizedStrings.h"
#include "platform/Dispatch.h"
#include "platform/ui/Workspace.h"
#include "views/LaunchpadCollectionView.h"
#include "views/LaunchpadItemCell.h"
#include "views/SymbolImageView.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMenu>
#include <QPointer>

#include <exception>

namespace quill {

namespace {

// Settings, Help and Check for Updates run this long after the launcher starts closing.
constexpr double commandDelayAfterHiding = 0.7;
constexpr double revealDelay = 0.2;

// A menu text shows every "&" it holds instead of taking it for a mnemonic.
QString menuText(QString text)
{
    return text.replace(u'&', QStringLiteral("&&"));
}

} // namespace

LauncherMenus::LauncherMenus(LauncherMenusHost& host, FolderPresenter& folders, AppDeletion& deletion,
                             ShownLayout& shownLayout)
    : m_host(host), m_folders(folders), m_deletion(deletion), m_shownLayout(shownLayout)
{
}

// ---- The gear's menu ----

QMenu* LauncherMenus::makeMainMenu()
{
    auto* menu = new QMenu;
    // Made for one click and kept by nothing: it goes when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(menuText(LocalizedStrings::settings()), this, [this] { openPreference(); })
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    menu->addSeparator();
    menu->addAction(menuText(LocalizedStrings::help()), this, [this] { helpCenter(); })
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    menu->addAction(menuText(LocalizedStrings::checkForUpdates()), this, [this] { check4updates(); });
    menu->addSeparator();
    menu->addAction(menuText(LocalizedStrings::quit()), this, [this] { quitApp(); })
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    return menu;
}

void LauncherMenus::menuButtonClicked()
{
    QMenu* menu = makeMainMenu();
    // Just below the gear, at its left edge.
    SymbolImageView* button = m_host.menuButton();
    const QPointF below = button->mapToScene(QPointF(0, button->boundingRect().height() + 5));
    QPoint global;
    if (QGraphicsScene* scene = button->scene(); scene && !scene->views().isEmpty()) {
        const QGraphicsView* window = scene->views().constFirst();
        global = window->viewport()->mapToGlobal(window->mapFromScene(below));
    }
    menu->popup(global);
}

// Starts the launcher's animated close (unless one runs), then runs `command` 0.7 s later in any case.
void LauncherMenus::performAfterHidingLauncher(std::function<void()> command)
{
    if (MainWindowControllerInterface* window = m_host.mainWindowController())
        window->closeWithAnimation();
    DispatchQueue::main().asyncAfter(commandDelayAfterHiding, std::move(command));
}

void LauncherMenus::openPreference()
{
    performAfterHidingLauncher([] {
        if (ApplicationDelegate* delegate = ApplicationDelegate::current())
            delegate->showSettingsWindow();
    });
}

void LauncherMenus::helpCenter()
{
    // Without a configured help site there is no address, and nothing opens.
    performAfterHidingLauncher([] {
        ApplicationDelegate* delegate = ApplicationDelegate::current();
        const QUrl address = delegate ? delegate->helpURL() : QUrl();
        if (!address.isEmpty())
            Workspace::shared().openUrl(address);
    });
}

void LauncherMenus::check4updates()
{
    performAfterHidingLauncher([] {
        if (ApplicationDelegate* delegate = ApplicationDelegate::current())
            delegate->checkForUpdates();
    });
}

// Closes the launcher and ends the application at once.
void LauncherMenus::quitApp()
{
    if (MainWindowControllerInterface* window = m_host.mainWindowController())
        window->closeWithAnimation();
    ApplicationDelegate::terminateApplication();
}

// ---- The item context menu ----

// Ends the edit mode and pops the item's menu up at `screenPos`; the menu goes when it closes.
QMenu* LauncherMenus::popUpItemContextMenu(const LauchpadItem& item, const QPoint& screenPos)
{
    m_host.stopWiggle();
    QMenu* menu = makeItemContextMenu(item);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(screenPos);
    return menu;
}

QMenu* LauncherMenus::showItemContextMenu(LaunchpadCollectionView& grid, const IndexPath& indexPath,
                                          const QPoint& screenPos)
{
    const std::vector<LauchpadItem>& items = m_host.itemsShown();
    if (&grid != m_host.currentCollectionView() || indexPath.item < 0 || std::size_t(indexPath.item) >= items.size())
        return nullptr;
    if (m_host.isDraggingItem())
        return nullptr;
    // A folder clicked just before does not open under the menu.
    m_host.cancelPendingFolderOpen();
    return popUpItemContextMenu(items[std::size_t(indexPath.item)], screenPos);
}

QMenu* LauncherMenus::makeItemContextMenu(const LauchpadItem& item)
{
    auto* menu = new QMenu;
    // The menu is a window of its own; it goes with the launcher's menus at the latest.
    connect(this, &QObject::destroyed, menu, &QObject::deleteLater);
    QPointer<LauncherMenus> weak(this);
    for (const ItemContextMenuEntry& entry : itemContextMenuEntries(item, canDeleteApp(item))) {
        if (entry.action == ItemContextMenuEntry::separator) {
            menu->addSeparator();
            continue;
        }
        // Menus read "&" as the mark of a shortcut letter; these texts show it as written.
        QAction* action = menu->addAction(menuText(entry.title));
        action->setEnabled(entry.enabled);
        connect(action, &QAction::triggered, this, [weak, item, kind = entry.action] {
            if (!weak)
                return;
            switch (kind) {
            case ItemContextMenuEntry::open: weak->openItemFromMenu(item); break;
            case ItemContextMenuEntry::hide: weak->hideAppFromMenu(item); break;
            case ItemContextMenuEntry::deleteItem: weak->m_deletion.confirmDeleteApp(item); break;
            case ItemContextMenuEntry::reveal: weak->revealInFinder(item); break;
            case ItemContextMenuEntry::separator: break;
            }
        });
    }
    return menu;
}

// Whether Delete is offered: the application is found where its bundle is verified, outside the system.
bool LauncherMenus::canDeleteApp(const LauchpadItem& item) const
{
    const auto* app = item.appInfo();
    return app && !deleteRefusal(applicationLocation(*app, Workspace::shared()), app->bundleID);
}

void LauncherMenus::openItemFromMenu(const LauchpadItem& item)
{
    if (std::holds_alternative<LauchpadItem::Folder>(item.content()))
        m_folders.openFolder(item);
    else if (item.appInfo())
        m_host.launchAppItem(item);
}

void LauncherMenus::hideAppFromMenu(const LauchpadItem& item)
{
    if (!item.appInfo())
        return;
    m_host.cancelPendingFolderOpen();
    try {
        m_shownLayout.hideApp(item);
    } catch (const std::exception& error) {
        m_host.printLine(QStringLiteral("Failed to hide app: ") + QString::fromUtf8(error.what()));
    }
}

void LauncherMenus::revealInFinder(const LauchpadItem& item)
{
    if (MainWindowControllerInterface* window = m_host.mainWindowController())
        window->closeWithAnimation();
    const auto* app = item.appInfo();
    if (!app)
        return;
    // Shown once the launcher is on its way out; the block needs nothing of the menus.
    DispatchQueue::main().asyncAfter(revealDelay, [app = *app] {
        if (const auto location = applicationLocation(app, Workspace::shared(), BookmarkCheck::asResolved))
            Workspace::shared().revealInFileManager({*location});
    });
}

QMenu* LauncherMenus::itemMenuButtonTapped(LaunchpadItemCell& cell)
{
    const auto located = m_host.locateCell(&cell);
    if (!located)
        return nullptr;
    const IndexPath indexPath = located->second;
    const std::vector<LauchpadItem>& items = m_host.itemsShown();
    if (indexPath.item < 0 || std::size_t(indexPath.item) >= items.size())
        return nullptr;
    // Just below the button, in screen coordinates when the scene is on screen.
    const QGraphicsObject* button = cell.menuButton();
    const QPointF below = button->mapToScene(button->boundingRect().bottomLeft());
    QPoint screenPos = below.toPoint();
    if (QGraphicsScene* scene = cell.scene(); scene && !scene->views().isEmpty()) {
        const QGraphicsView* view = scene->views().constFirst();
        screenPos = view->viewport()->mapToGlobal(view->mapFromScene(below));
    }
    return popUpItemContextMenu(items[std::size_t(indexPath.item)], screenPos);
}

} // namespace quill
