#pragma once

// The launcher's main view controller: it owns every item of the launcher window's scene, turns the layout
// store's pages into the icon grid, fits the grid to the window and receives every user action on it. One class,
// split over files by concern:
//   LaunchpadViewController.cpp          construction, view tree, lifecycle, settings and notifications,
//                                        deferred reloads, the grids' data source and delegate, edit mode
//   LaunchpadViewController_Pages.cpp    page list from the store, pagination, reloads, page dots
//   LaunchpadViewController_Layout.cpp   grid metrics, chrome placement, size changes
//   LaunchpadViewController_Launch.cpp   launching applications, hiding the launcher, delayed folder opening
//   LaunchpadViewController_Paging.cpp   what page motion asks of the launcher, page commands and hand input
//                                        routed to it, deferred-reload replay
//   LaunchpadViewController_Search.cpp   search state, the delayed search
//   LaunchpadViewController_Keyboard.cpp keys, clicks that no item took, the keyboard selection
//   LaunchpadViewController_Menu.cpp     the gear menu's commands and the page dots
//   LaunchpadViewController_Folders.cpp  what the folder presenter asks of the launcher
//   LaunchpadViewController_Delete.cpp   deleting applications: refusals, confirmation, removal, rescan
//   LaunchpadViewController_ContextMenu.cpp  the item context menu: open, hide, delete, reveal
//   LaunchpadViewController_Drag.cpp     the grids' drag delegates, routed to the drag session
// Collaborators own their state: PageMotion moves the grid between pages, LauncherSearch holds the search's
// pages, IconLoader draws and caches the application icons, FolderPresenter opens, closes, writes back and renames
// folders, DragSession runs item drags (with FolderCreation, the folder-creation square, and ReorderGlide, the
// glide of the icons a reorder moved).
// The pure rules live beside it (PageModel, GridMetrics, SearchText, Launching, FolderPages, FolderChromeFade,
// PageTransition, PagingGestures, KeyboardNavigation, IconKeys, AppRemoval, ItemContextMenu, DragGeometry,
// FolderCreationAnimation, FolderNaming) so tests call them with plain values. The layout store is reached only
// through ShownLayout, which owns the layout shown and merges every edit into the store's current layout.
//
// The current grid is the folder grid while a folder is shown and the main grid otherwise; every operation that
// works on "the grid" decides this anew when it runs. Everything runs on the main thread.

#include "launcher/AppRemoval.h"
#include "launcher/DragSession.h"
#include "launcher/FolderNaming.h"
#include "launcher/FolderPresenter.h"
#include "launcher/GridMetrics.h"
#include "launcher/IconLoader.h"
#include "launcher/KeyboardNavigation.h"
#include "launcher/LauncherSearch.h"
#include "launcher/MainWindowControllerInterface.h"
#include "launcher/MainQueueWork.h"
#include "launcher/PageModel.h"
#include "launcher/PageMotion.h"
#include "launcher/ShownLayout.h"

#include "model/LauchpadItem.h"
#include "platform/Dispatch.h"
#include "platform/Publisher.h"
#include "platform/ui/Alert.h"
#include "views/DraggableBackgroundView.h"
#include "views/LaunchpadCollectionView.h"
#include "views/WeakDelegate.h"

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QEvent;
class QGraphicsProxyWidget;
class QGraphicsSceneWheelEvent;
class QKeyEvent;
class QLineEdit;
class QMenu;
class QWidget;

namespace quill {

class ConfigurationManager;
class DesktopBackgroundView;
class FolderContainerViewController;
class LauchpadItemManager;
class LaunchpadItemCell;
class LocalEventMonitor;
class PageIndicatorView;
class SearchFieldContainerView;
class SymbolImageView;
class WallpaperSource;

class LaunchpadViewController : public QObject,
                                public CollectionViewDataSource,
                                public CollectionViewDelegate,
                                public DraggableBackgroundViewDelegate,
                                public LaunchpadCollectionViewDelegate,
                                public LaunchpadCollectionViewItemClickDelegate,
                                public LaunchpadEscapeKeyDelegate,
                                public LaunchpadCollectionViewLongPressDelegate,
                                public LaunchpadCollectionViewContextMenuDelegate,
                                public LaunchpadCollectionViewEmptyAreaDragDelegate,
                                public LaunchpadCollectionViewDragDestinationDelegate,
                                public PageMotionHost,
                                public IconLoaderHost,
                                public FolderPresenterHost,
                                public DragSessionHost {
    Q_OBJECT

public:
    // What the controller reaches outside the layout and settings stores.
    struct Environment {
        // The source of the desktop picture behind the launcher (null: the session's).
        std::shared_ptr<WallpaperSource> wallpaperSource;
        // Debug lines ("Launch app: ...", "Failed to launch app: ..."); standard output when empty. A failed
        // save reports from a background thread.
        std::function<void(const QString& line)> printLine;
        // Where two-finger swipes come from (null: the touchpad's swipe detector).
        std::shared_ptr<SwipeSource> swipeSource;
        // Where alerts are shown (null: dialogs).
        std::shared_ptr<AlertPresenter> alerts;
        // How application bundles are removed.
        AppRemovalTools appRemoval;
    };

    LaunchpadViewController(LauchpadItemManager& itemManager, ConfigurationManager& configManager,
                            Environment environment = {}, QObject* parent = nullptr);
    // Stops every display link and pending work and deletes the view tree (taking it out of its scene). The
    // scene that shows the view must not be destroyed before the controller.
    ~LaunchpadViewController() override;

    ConfigurationManager& configManager() const { return m_configManager; }

    // The owner of the launcher window, held weakly; none means launches open without closing anything.
    MainWindowControllerInterface* mainWindowController() const { return m_mainWindowController.get(); }
    void setMainWindowController(MainWindowControllerInterface* controller) { m_mainWindowController = controller; }

    // ---- View and lifecycle ----

    // The root of the launcher's items, loaded on first use (view tree, then the first page list, the settings
    // bindings and the notifications). The window controller puts it into the launcher window's scene.
    DraggableBackgroundView* view();
    bool isViewLoaded() const override { return m_view != nullptr; }
    // Sizes the view (the window's content size); the next layout pass places the chrome and fits the grid.
    void setViewSize(QSizeF size);
    // The layout pass: when the size changed since the last pass (or nothing was placed yet), places every item
    // and runs viewDidLayout.
    void layoutSubtreeIfNeeded() override;

    void viewWillAppear();
    void viewDidAppear();
    void viewWillDisappear();
    // After a layout pass: a full reload the first time and on a change of more than 5 %, else a refit; then the
    // search field takes the keyboard.
    void viewDidLayout();

    // ---- Entry points for the window controller and the shortcuts ----

    // The id of the item selected in the current grid, if any.
    std::optional<QString> selectedItemID() const override;
    // Rebuilds the page list (from the store, or the open folder's), fits and reloads the current grid.
    void reloadCollectionView();
    // Reloads the current grid's data; with an id, selects that item again from the next turn of the main queue.
    void reloadCollectionViewKeepingSelection(const std::optional<QString>& itemID) override;
    // With an id, selects that item again from the next turn of the main queue (after a reload of the grid).
    void selectItemLater(const std::optional<QString>& itemID);
    void updatePageControl();
    // The view's size at the last full reload; zero before the first. The window controller stores the size
    // after each reload it starts.
    QSizeF lastViewSize{0, 0};

    // The next- and previous-page commands: nothing during a search, at the ends, or while a page settles.
    void goToNextPage();
    void goToPreviousPage();

    // ---- Views, built on first use ----

    SymbolImageView* searchIconView();
    QLineEdit* searchField();
    SearchFieldContainerView* searchFieldContainer() override;
    SearchFieldContainerView* menuButtonContainer() override;
    SymbolImageView* menuButton();
    LaunchpadCollectionView* mainCollectionView() override;
    QGraphicsObject* mainCollectionContainer() override;
    LaunchpadCollectionView* folderCollectionView() override;
    FolderContainerViewController* folderContainerViewController() override;
    DesktopBackgroundView* wallpaperView();
    PageIndicatorView* pageControl() override;
    // The folder grid while a folder is shown, else the main grid.
    LaunchpadCollectionView* currentCollectionView() override;

    // ---- Page model and metrics ----

    // Rebuilds `pages` from the store's root pages (nothing while a folder is shown), keeping the preferred
    // index or the current one within range, then shows the page.
    void reloadPagesFromManager(std::optional<int> preferredPageIndex = std::nullopt) override;
    PageList normalizeRootPages(PageList pages) const;
    PageList paginateBySettings(const std::vector<LauchpadItem>& items) const;
    // Pages of the folder grid's size (cached by the grid's bounds).
    PageList paginateFolderItems(const std::vector<LauchpadItem>& items) override;
    PageList repaginateFolderPages(const PageList& folderPages) override;
    // The settings' grid size, guarded (see gridSizeFromSettings).
    GridSize settingsGridSize() const;
    // Fits the current grid's flow layout to its bounds.
    void updateGridLayout() override;
    // The flow layout that fits `grid` (main or folder) to its bounds now.
    CollectionViewFlowLayout fittedFlowLayout(LaunchpadCollectionView* grid) override;

    // ---- Search state ----

    const LauncherSearch& search() const { return *m_search; }
    // True when no folder is shown and the search field's trimmed text is not empty.
    bool isSearchActive() override;
    int currentPageIndexForMode() override;
    void setCurrentPageIndexForMode(int index) override;
    const PageList& currentPages() override;
    // Applies the search for `text` 0.2 s later, unless a newer text comes first.
    void scheduleSearch(const QString& text);
    // Shows the search for `text` (an empty query shows the page the search started on).
    void applySearch(const QString& text);
    void focusSearchField();

    // ---- Paging ----

    // Page motion: who moves the grid, page transitions, the live offset, hand paging.
    PageMotion& pageMotion() { return *m_pageMotion; }
    // Page motion or an item drag holds the grid.
    bool isInteractionBusy() const;
    // Once nothing moves the grid, schedules the reloads that were held back while it moved.
    void replayDeferredReloadsIfIdle();
    std::vector<LauchpadItem> visiblePageItems();
    // The page threshold setting, guarded.
    double pageGestureThreshold() const override;
    // Configures the visible cells of the current grid again, keeping the selection.
    void refreshVisibleCells() override;
    // The grid's hand-driven position: the folder grid while a folder is shown, else the main grid's container.
    QGraphicsObject* interactiveLayer() override;

    // ---- Launching ----

    // A click (or Return) on the item at `index` of the page shown: an application is launched; a folder opens,
    // after a short delay when the mouse asked.
    void activateItem(int index, bool fromKeyboard);
    void launchAppItem(const LauchpadItem& item);
    void hideAndLaunchApp(const LauchpadItem::AppInfo& app);
    // Closes the launcher with its animation, unless a folder is shown.
    void hideLauncherWindow();
    // Opens the folder 0.12 s later unless something cancels it first.
    void scheduleFolderOpen(const LauchpadItem& folder);
    // The grid showing `cell` and the cell's index path there.
    std::optional<std::pair<LaunchpadCollectionView*, IndexPath>> locateCell(const CollectionViewCell* cell);

    // ---- Launcher menu and page dots ----

    // The gear's menu (Settings, Help, Check for Updates, Quit), made anew for each click.
    QMenu* makeMainMenu();
    void menuButtonClicked();
    // Starts the launcher's animated close (unless one runs), then runs `command` 0.7 s later in any case.
    void performAfterHidingLauncher(std::function<void()> command);
    void openPreference();
    void helpCenter();
    void check4updates();
    // Closes the launcher and ends the application at once.
    void quitApp();
    // A click on a dot: one slide towards that page, or the dots show the current page again.
    void pageControlChanged();

    // ---- Application icons ----

    // The icon loader: the icon cache, cell loads, warm-ups and tile images.
    IconLoader& iconLoader() { return *m_iconLoader; }

    // ---- Edit mode and chrome ----

    void startWiggle();
    void setVisibleCellsWiggling(bool wiggling);
    void warmFolderPresentationLayoutOnce() override;

    // ---- Item context menu ----

    // A right press on an item of the grid in use, outside a drag: cancels a pending folder opening, ends the
    // edit mode and pops the item's menu up at `screenPos`. Returns the menu shown, or null.
    QMenu* showItemContextMenu(LaunchpadCollectionView& grid, const IndexPath& indexPath, const QPoint& screenPos);
    // The menu of `item` (the caller owns it); each entry acts on the item as it was when the menu was made.
    QMenu* makeItemContextMenu(const LauchpadItem& item);
    // Whether Delete is offered: the application is found where its bundle is verified, outside the system.
    bool canDeleteApp(const LauchpadItem& item) const;
    void openItemFromMenu(const LauchpadItem& item);
    void hideAppFromMenu(const LauchpadItem& item);
    // Closes the launcher and, 0.2 s later, shows the application in the file manager.
    void revealInFinder(const LauchpadItem& item);
    // The menu button of a cell in edit mode: ends the edit mode and pops the item's menu up below the button.
    QMenu* itemMenuButtonTapped(LaunchpadItemCell& cell);

    // ---- Folders ----

    // The folder presenter: opening, closing, writing back and renaming folders, and the chrome's fades.
    FolderPresenter& folderPresenter() { return *m_folderPresenter; }
    bool isShowingFolder() const { return m_folderPresenter->isShowingFolder(); }
    bool isClosingFolderView() const { return m_folderPresenter->isClosingFolderView(); }
    const std::optional<LauchpadItem>& activeFolder() const { return m_folderPresenter->activeFolder(); }
    void openFolder(const LauchpadItem& folder, std::optional<QRectF> sourceFrame = std::nullopt)
    {
        m_folderPresenter->openFolder(folder, sourceFrame);
    }
    void closeFolder() { m_folderPresenter->closeFolder(); }
    void refreshOpenFolder() { m_folderPresenter->refreshOpenFolder(); }
    void syncFolderPages(const LauchpadItem& folder, const std::optional<PageList>& folderPages = std::nullopt)
    {
        m_folderPresenter->syncFolderPages(folder, folderPages);
    }
    // The first item with `id` among the items of the root pages shown (folders are not entered).
    std::optional<LauchpadItem> findRootPageItem(const QString& id) const;
    // On a later turn of the main queue, while the grid in use now is still in use and in a scene, gives it the
    // keyboard focus and then runs `completion`.
    void focusCollectionViewAsync(std::function<void()> completion = {}) override;

    // ---- Deleting applications ----

    // Delete in an application's context menu: refuses, with one alert, an application that is not found, not
    // verified or in a system location; else asks for confirmation (a sheet on the visible launcher window, else
    // a modal alert) and deletes when the user agrees. Nothing for a folder.
    void confirmDeleteApp(const LauchpadItem& item);
    // Checks the bundle at `bundlePath` again, removes it (as the administrator when the user may not), then
    // scans, merges and saves; launcher input is ignored until that is done. One alert per failure; a cancelled
    // password prompt ends silently.
    void performDeleteApp(const QString& bundlePath, const QString& bundleID, const QString& name);
    // True from the removal's start until the layout is updated and saved.
    bool isDeletingApp() const { return m_deleteInputBlocker != nullptr; }
    // The launcher window when it is shown: the host of the deletion's sheets.
    QWidget* visibleLauncherWindow() const;
    // An alert with one "Ok" button, as a sheet on the visible launcher window, else modal.
    void showInfoAlert(const QString& title, const QString& message, Alert::Style style);

    // ---- Item drags ----

    // The drag session: every item drag from its start on a grid to its end, with the folders made, opened and
    // left under it. The grids' drag delegates route to it (LaunchpadViewController_Drag.cpp).
    DragSession& dragSession() { return *m_dragSession; }
    bool canDragItems(CollectionView& view, const QList<IndexPath>& indexPaths) override;
    void draggingSessionBegan(CollectionView& view, const IndexPath& indexPath, const QPointF& scenePos) override;
    void dragExited(LaunchpadCollectionView& grid) override;

    // ---- Deferred work ----

    // Cancels the work item in `slot`, stores a new one that runs `body` after `delay` seconds on the main queue
    // while the controller still exists.
    void scheduleWorkItem(DispatchWorkItemPtr& slot, double delay, std::function<void()> body);
    void handleLayoutReset();
    void handleRootPagesDidChange();
    void refreshInstalledApps();
    void startPageRefreshTimer();
    void stopPageRefresh();

    // ---- Data source and delegates ----

    int numberOfItems(CollectionView& view, int section) override;
    CollectionViewCell* cellForItem(CollectionView& view, const IndexPath& indexPath) override;
    void didSelectItems(CollectionView& view, const QList<IndexPath>& indexPaths, SelectionCause cause) override;

    void backgroundDragBegan() override;
    void backgroundDragChanged(qreal deltaX) override;
    void backgroundDragEnded(qreal deltaX) override;
    void backgroundClicked() override;
    void emptyAreaClicked() override;
    void itemClicked(const IndexPath& indexPath) override;
    void escapeKeyPressed() override;
    void itemLongPressed() override;
    void showContextMenu(LaunchpadCollectionView& grid, const IndexPath& indexPath,
                         const QGraphicsSceneMouseEvent& event) override;
    void emptyAreaDragBegan() override;
    void emptyAreaDragChanged(qreal deltaX) override;
    void emptyAreaDragEnded(qreal deltaX) override;

    // ---- Keys, clicks and the keyboard selection ----

    // Option switches the edit mode; returns whether the event is consumed.
    bool handleModifierFlags(QKeyEvent* event);
    // The key-down monitor: navigation, then Escape and type-to-search, for keys delivered to the launcher's
    // view; returns whether the event is consumed.
    bool handleKeyDown(QObject* receiver, QKeyEvent* event);
    // Arrows and Return on the grid (also while the search field is being edited).
    bool handleNavigationKey(QKeyEvent* event);
    bool shouldHandleNavigationKey(QKeyEvent* event);
    // Escape: closes the folder, else clears the search, else hides the launcher.
    void handleEscapeKey();
    int navigationColumnCount();
    void moveSelection(NavigationDirection direction);
    // Turns one page and selects its first (or last) item.
    void changePageAndSelect(int delta, bool selectFirst);
    // Selects the item at `index` of the page shown in the current grid, as the keyboard does.
    void selectItem(int index) override;
    // On a later turn of the main queue, gives the grid the keyboard while it is still the current one.
    void focusCollectionViewAsync(LaunchpadCollectionView* grid, std::function<void()> completion = {});
    // A press that no item took, at a scene point: outside the open folder's panel closes it; outside the chrome
    // and the grid hides the launcher.
    void handleMouseDown(QPointF scenePos);

    // ---- State ----

    // The pages shown (root pages, or the open folder's pages) and the items of the page on screen.
    PageList pages;
    std::vector<LauchpadItem> filteredItems;
    int currentPageIndex = 0;

    std::unique_ptr<LocalEventMonitor> modifierEventMonitor;
    std::unique_ptr<LocalEventMonitor> keyDownEventMonitor;
    bool isWiggleActive = false;
    bool isKeyboardSelection = false;

    TimerPtr pageRefreshTimer;
    DispatchWorkItemPtr pageRefreshWorkItem;
    DispatchWorkItemPtr pagesReloadWorkItem;
    bool pendingPagesReloadAfterPaging = false;
    bool pendingInstalledAppsRefreshAfterPaging = false;
    const double pageRefreshInterval = 10.0;
    const double pageRefreshDebounceDelay = 1.0;
    const double pagesReloadDebounceDelay = 0.2;

    // A clicked folder's opening, delayed.
    DispatchWorkItemPtr pendingFolderOpenWorkItem;
    const double folderTapOpenDelay = 0.12;

    // The folder grid's size and the bounds it was computed for.
    std::optional<GridSize> cachedFolderGridSize;
    QSizeF lastCollectionViewSize{0, 0};

    bool didWarmFolderPresentationLayout = false;

private:
    void loadView();
    void ensureViewLoaded();
    void viewDidLoad();
    void bindConfiguration();
    void observeLayoutNotifications();
    void reloadPagesAfterRootPagesChange();
    void placeChrome();
    void placePageControl() override;
    LaunchpadCollectionView* makeCollectionView();
    void printLine(const QString& line) const;
    void changePage(int delta);
    // What page motion asks besides the views.
    int pageCountForMode() override;
    void takeUpCurrentPage() override;
    bool isDraggingItem() const override;
    bool isViewOnScreen() const override;
    void pageMotionMayHaveSettled() override;
    void warmPageIcons(int index, bool highPriority) override { m_iconLoader->warmPageIcons(index, highPriority); }
    // What the icon loader and the folder-creation square ask besides the grids and pages.
    const std::vector<LauchpadItem>& itemsShown() override { return filteredItems; }
    const PageList& pageList() override { return pages; }
    const QGraphicsItem* displayScaleItem() override { return m_view.data(); }
    // What the folder presenter asks besides the views, pages and reloads.
    int shownPageIndex() override { return currentPageIndex; }
    void setShownPageIndex(int index) override { currentPageIndex = index; }
    void showPages(PageList shown, int index) override;
    ShownLayout& shownLayout() override { return m_shownLayout; }
    void prewarmFolderAssets(const LauchpadItem& folder) override { m_iconLoader->prewarmFolderAssets(folder); }
    void connectInputHandlers();
    bool isLauncherKeyReceiver(const QObject* receiver) const;
    bool handleTypedKey(QKeyEvent* event);
    bool isEditingFolderTitle();
    void activateSelectedItem();
    void makeSearchFieldFirstResponder();
    AlertPresenter& alerts();
    void handleDeleteConfirmation(int answer, const QString& bundlePath, const QString& bundleID,
                                  const QString& name);
    void removeAppBundle(const QString& bundlePath, std::function<void(std::optional<DeleteAppError>)> completion);
    void deleteWithAdministratorPrivileges(const QString& bundlePath,
                                           std::function<void(std::optional<DeleteAppError>)> completion);
    void finishDeleteApp(const std::optional<DeleteAppError>& error, const QString& name);
    void endDeleteInputBlock();

    ConfigurationManager& m_configManager;
    Environment m_environment;
    // The controller's only way to the layout store.
    ShownLayout m_shownLayout;
    WeakDelegate<MainWindowControllerInterface> m_mainWindowController;

    std::vector<Subscription> m_cancellables;
    std::optional<bool> m_lastShowHiddenAppsInSearch;

    // The view tree. The root owns every item under it; the controller owns the root until a scene takes it.
    QPointer<DraggableBackgroundView> m_view;
    QSizeF m_viewSize{0, 0};
    std::optional<QSizeF> m_laidOutSize;
    QPointer<SymbolImageView> m_searchIconView;
    QPointer<QLineEdit> m_searchField;
    QPointer<QGraphicsProxyWidget> m_searchFieldProxy;
    QPointer<SearchFieldContainerView> m_searchFieldContainer;
    QPointer<SearchFieldContainerView> m_menuButtonContainer;
    QPointer<SymbolImageView> m_menuButton;
    QPointer<LaunchpadCollectionView> m_mainCollectionView;
    QPointer<QGraphicsObject> m_mainCollectionContainer;
    QPointer<LaunchpadCollectionView> m_folderCollectionView;
    std::unique_ptr<FolderContainerViewController> m_folderContainerViewController;
    QPointer<DesktopBackgroundView> m_wallpaperView;
    QPointer<PageIndicatorView> m_pageControl;

    std::unique_ptr<PageMotion> m_pageMotion;
    std::unique_ptr<LauncherSearch> m_search;
    std::unique_ptr<IconLoader> m_iconLoader;
    std::unique_ptr<FolderPresenter> m_folderPresenter;
    // Swallows launcher input while an application is being deleted.
    std::unique_ptr<LocalEventMonitor> m_deleteInputBlocker;

    // ---- Item drags, the launcher's side ----
    // What the drag session asks besides the grids, pages and reloads; the last three route what the folder
    // presenter and page motion ask of a drag to the session.
    QGraphicsItem* dragLayerParent() override { return view(); }
    PageList& editablePages() override { return pages; }
    std::vector<LauchpadItem>& editableItemsShown() override { return filteredItems; }
    PageList repaginatePagesShown(const PageList& shown) override
    {
        return isShowingFolder() ? repaginateFolderPages(shown) : normalizeRootPages(shown);
    }
    void cancelPendingFolderOpen() override { cancelWorkItem(pendingFolderOpenWorkItem); }
    void dragSessionDidEnd() override { replayDeferredReloadsIfIdle(); }
    void forgetDropMarkers() override { m_dragSession->forgetDropMarkers(); }
    void forgetDragForFolderClose() override { m_dragSession->forgetDragForFolderClose(); }
    void clearDragPlaceholders() override { m_dragSession->clearDragPlaceholders(); }
    std::unique_ptr<DragSession> m_dragSession;
};

} // namespace quill
