#pragma once

// The launcher's two menus. The gear's menu (Settings, Help, Check for Updates, Quit) closes the launcher before
// each command. The item context menu (a right press on an icon, or the menu button of a cell in edit mode) holds
// Open and, for applications, Hide, Delete and Reveal in Finder; each entry acts on the item as it was when the menu
// was made. Menus are made anew for each click and go when they close. The entries as plain values live in
// ItemContextMenu; the launcher answers through `LauncherMenusHost`.

#include "model/LauchpadItem.h"

#include <QObject>
#include <QPoint>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QMenu;

namespace quill {

class AppDeletion;
class CollectionViewCell;
class FolderPresenter;
class LaunchpadCollectionView;
class LaunchpadItemCell;
class MainWindowControllerInterface;
class ShownLayout;
class SymbolImageView;
struct IndexPath;

class LauncherMenusHost {
public:
    virtual ~LauncherMenusHost() = default;
    virtual MainWindowControllerInterface* mainWindowController() const = 0;
    virtual SymbolImageView* menuButton() = 0;
    // The grid in use and the items of its page shown, one per cell.
    virtual LaunchpadCollectionView* currentCollectionView() = 0;
    virtual const std::vector<LauchpadItem>& itemsShown() const = 0;
    // The grid showing `cell` and the cell's index path there.
    virtual std::optional<std::pair<LaunchpadCollectionView*, IndexPath>> locateCell(const CollectionViewCell* cell) = 0;
    virtual bool isDraggingItem() const = 0;
    // A folder clicked just before does not open under the menu.
    virtual void cancelPendingFolderOpen() = 0;
    // Ends the edit mode (the icons stop wiggling).
    virtual void stopWiggle() = 0;
    virtual void launchAppItem(const LauchpadItem& item) = 0;
    virtual void printLine(const QString& line) const = 0;
};

class LauncherMenus : public QObject {
    Q_OBJECT

public:
    LauncherMenus(LauncherMenusHost& host, FolderPresenter& folders, AppDeletion& deletion, ShownLayout& shownLayout);

    // ---- The gear's menu ----

    // The gear's menu, made anew for each click (it goes when it closes).
    QMenu* makeMainMenu();
    // Pops the gear's menu up just below the gear, at its left edge.
    void menuButtonClicked();

    // ---- The item context menu ----

    // A right press on an item of the grid in use, outside a drag: cancels a pending folder opening, ends the
    // edit mode and pops the item's menu up at `screenPos`. Returns the menu shown, or null.
    QMenu* showItemContextMenu(LaunchpadCollectionView& grid, const IndexPath& indexPath, const QPoint& screenPos);
    // The menu of `item` (the caller owns it); each entry acts on the item as it was when the menu was made.
    QMenu* makeItemContextMenu(const LauchpadItem& item);
    // The menu button of a cell in edit mode: ends the edit mode and pops the item's menu up below the button.
    QMenu* itemMenuButtonTapped(LaunchpadItemCell& cell);
    void hideAppFromMenu(const LauchpadItem& item);
    // Closes the launcher and, 0.2 s later, shows the application in the file manager.
    void revealInFinder(const LauchpadItem& item);

private:
    void performAfterHidingLauncher(std::function<void()> command);
    void openPreference();
    void helpCenter();
    void check4updates();
    void quitApp();
    QMenu* popUpItemContextMenu(const LauchpadItem& item, const QPoint& screenPos);
    bool canDeleteApp(const LauchpadItem& item) const;
    void openItemFromMenu(const LauchpadItem& item);

    LauncherMenusHost& m_host;
    FolderPresenter& m_folders;
    AppDeletion& m_deletion;
    ShownLayout& m_shownLayout;
};

} // namespace quill
