#pragma once

// The launcher's main view controller: it owns the view tree and its lifecycle, turns the layout store's pages into
// the icon grid fitted to the window, wires the settings and the store's notices, and routes what happens on the
// grids to the collaborators that own it (paging: PageMotion; icons: IconLoader; search: LauncherSearch; folders:
// FolderPresenter; drags: DragSession; keys: LauncherKeyboard; menus: LauncherMenus; deleting: AppDeletion; the
// store's notices: LayoutRefresh). The layout store is reached only through ShownLayout, which merges every edit
// into the store's current layout. The current grid is the folder grid while a folder is shown, else the main grid,
// decided anew by every operation. Everything runs on the main thread.

#include "launcher/AppDeletion.h"
#include "launcher/DragSession.h"
#include "launcher/FolderPresenter.h"
#include "launcher/IconLoader.h"
#include "launcher/LauncherEnvironment.h"
#include "launcher/LauncherKeyboard.h"
#include "launcher/LauncherMenus.h"
#include "launcher/LauncherSearch.h"
#include "launcher/LayoutRefresh.h"
#include "launcher/MainQueueWork.h"
#include "launcher/MainWindowControllerInterface.h"
#include "launcher/PageMotion.h"
#include "launcher/ShownLayout.h"
#include "launcher/ShownPages.h"
#include "model/LauchpadItem.h"
#include "platform/Dispatch.h"
#include "platform/Publisher.h"
#include "views/DraggableBackgroundView.h"
#include "views/LaunchpadCollectionView.h"
#include "views/WeakDelegate.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLineEdit;

namespace quill {

class ConfigurationManager;
class DesktopBackgroundView;
class FolderContainerViewController;
class LauchpadItemManager;
class PageIndicatorView;
class SaveFailureNoticeView;
class LaunchpadItemCell;
class SearchFieldContainerView;

class LaunchpadViewController
    : public QObject,
      // The grids' and the background's data source and delegates.
      public CollectionViewDataSource, public CollectionViewDelegate, public DraggableBackgroundViewDelegate,
      public LaunchpadCollectionViewDelegate, public LaunchpadCollectionViewItemClickDelegate,
      public LaunchpadEscapeKeyDelegate, public LaunchpadCollectionViewLongPressDelegate,
      public LaunchpadCollectionViewContextMenuDelegate, public LaunchpadCollectionViewEmptyAreaDragDelegate,
      public LaunchpadCollectionViewDragDestinationDelegate,
      // What the collaborators ask of the launcher.
      public PageMotionHost, public IconLoaderHost, public FolderPresenterHost, public DragSessionHost,
      public LayoutRefreshHost, public AppDeletionHost, public LauncherMenusHost, public LauncherKeyboardHost {
    Q_OBJECT

public:
    using Environment = LauncherEnvironment;

    LaunchpadViewController(LauchpadItemManager& itemManager, ConfigurationManager& configManager,
                            Environment environment = {}, QObject* parent = nullptr);
    // Stops every display link and pending work and deletes the view tree (taking it out of its scene). The
    // scene that shows the view must not be destroyed before the controller.
    ~LaunchpadViewController() override;

    // The owner of the launcher window, held weakly; none means launches open without closing anything.
    MainWindowControllerInterface* mainWindowController() const override { return m_mainWindowController.get(); }
    void setMainWindowController(MainWindowControllerInterface* controller) { m_mainWindowController = controller; }

    // ---- The window controller's side ----
    // The root of the launcher's items, loaded on first use (view tree, first page list, settings, notices).
    DraggableBackgroundView* view();
    bool isViewLoaded() const override { return m_view != nullptr; }
    // Sizes the view; the next layout pass places the chrome and fits the grid.
    void setViewSize(QSizeF size);
    // The layout pass: when the size changed since the last pass, places every item and runs viewDidLayout.
    void layoutSubtreeIfNeeded() override;
    void viewWillAppear();
    void viewDidAppear();
    void viewWillDisappear();
    // A full reload the first time and on a change of more than 5 %, else a refit; then the search field focuses.
    void viewDidLayout();
    // The view's size at the last full reload (zero before the first); the window controller sets it after its own.
    QSizeF lastViewSize() const { return m_lastViewSize; }
    void setLastViewSize(QSizeF size) { m_lastViewSize = size; }
    std::optional<QString> selectedItemID() const override;
    // Rebuilds the page list (from the store, or the open folder's), fits and reloads the current grid (after a drag).
    void reloadCollectionView();
    void reloadCollectionViewKeepingSelection(const std::optional<QString>& itemID) override;
    // With an id, selects that item again from the next turn of the main queue (after a reload of the grid).
    void selectItemLater(const std::optional<QString>& itemID);
    void selectItem(int index) override { m_keyboard->selectItem(index); }
    void updatePageControl();
    // The page commands: nothing during a search, at the ends, or while a page settles.
    void goToNextPage() { m_pageMotion->changePage(+1); }
    void goToPreviousPage() { m_pageMotion->changePage(-1); }

    // ---- Commands and state, for the views and the tests ----
    // Rebuilds the root pages from the store (not while a folder is shown), at the preferred or current index.
    void reloadPagesFromManager(std::optional<int> preferredPageIndex = std::nullopt) override;
    // Shows the search for `text` (an empty query shows the page the search started on).
    void applySearch(const QString& text);
    void focusSearchField();
    void launchAppItem(const LauchpadItem& item) override;
    void scheduleFolderOpen(const LauchpadItem& folder);
    // A press that no item took: outside the open folder's panel closes it; outside the chrome hides the launcher.
    void handleMouseDown(QPointF scenePos);
    // Shows `shown` from page `index` in the current grid (the folder presenter's pages, or a test's).
    void showPages(PageList shown, int index) override;
    // The pages shown (root pages, or the open folder's), the index shown and the items on screen.
    const PageList& pageList() const override { return m_shownPages.pages(); }
    int shownPageIndex() const override { return m_shownPages.pageIndex(); }
    const std::vector<LauchpadItem>& itemsShown() const override { return m_shownPages.items(); }
    // The pages paging works on (the search's while one runs) and the index shown among them.
    const PageList& currentPages() override;
    int currentPageIndexForMode() override;
    void setCurrentPageIndexForMode(int index) override;
    bool isSearchActive() override;
    bool isInteractionBusy() const override;
    GridSize settingsGridSize() const override;
    std::optional<GridSize> cachedFolderGridSize() const { return m_cachedFolderGridSize; }
    bool isWiggleActive() const { return m_wiggleActive; }
    QGraphicsObject* interactiveLayer() override;
    std::optional<LauchpadItem> findRootPageItem(const QString& id) const;
    std::optional<std::pair<LaunchpadCollectionView*, IndexPath>> locateCell(const CollectionViewCell* cell) override;
    QWidget* visibleLauncherWindow() const override;

    // ---- Views, built on first use ----
    SymbolImageView* searchIconView();
    QLineEdit* searchField() override;
    SearchFieldContainerView* searchFieldContainer() override;
    SearchFieldContainerView* menuButtonContainer() override;
    SymbolImageView* menuButton() override;
    LaunchpadCollectionView* mainCollectionView() override;
    QGraphicsObject* mainCollectionContainer() override;
    LaunchpadCollectionView* folderCollectionView() override;
    FolderContainerViewController* folderContainerViewController() override;
    FolderContainerViewController* loadedFolderContainerViewController() override;
    DesktopBackgroundView* wallpaperView();
    PageIndicatorView* pageControl() override;
    // Shown at the foot of the launcher while saves of the layout fail.
    SaveFailureNoticeView* saveFailureNotice();
    LaunchpadCollectionView* currentCollectionView() override;

    // ---- Collaborators ----
    PageMotion& pageMotion() { return *m_pageMotion; }
    const LauncherSearch& search() const { return *m_search; }
    IconLoader& iconLoader() { return *m_iconLoader; }
    FolderPresenter& folderPresenter() { return *m_folderPresenter; }
    LayoutRefresh& layoutRefresh() { return *m_layoutRefresh; }
    LauncherKeyboard& keyboard() { return *m_keyboard; }
    LauncherMenus& menus() { return *m_menus; }
    AppDeletion& appDeletion() { return *m_appDeletion; }
    bool isShowingFolder() const { return m_folderPresenter->isShowingFolder(); }
    bool isClosingFolderView() const { return m_folderPresenter->isClosingFolderView(); }
    const std::optional<LauchpadItem>& activeFolder() const { return m_folderPresenter->activeFolder(); }
    void openFolder(const LauchpadItem& folder, std::optional<QRectF> sourceFrame = std::nullopt);
    void closeFolder() { m_folderPresenter->closeFolder(); }
    void syncFolderPages(const LauchpadItem& folder, const std::optional<PageList>& folderPages = std::nullopt);

    // ---- The grids' data source and delegates ----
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

    // ---- Item drags ----
    // The drag session: every item drag from its start on a grid to its end, with the folders made, opened and
    // left under it. The grids' drag delegates route to it (LaunchpadViewController_Drag.cpp).
    DragSession& dragSession() { return *m_dragSession; }
    bool canDragItems(CollectionView& view, const QList<IndexPath>& indexPaths) override;
    void draggingSessionBegan(CollectionView& view, const IndexPath& indexPath, const QPointF& scenePos) override;
    void dragExited(LaunchpadCollectionView& grid) override;

private:
    // The view tree, lifecycle and wiring.
    void loadView();
    void ensureViewLoaded();
    void viewDidLoad();
    void bindConfiguration();
    void observeLayoutNotifications();
    void connectInputHandlers();
    LaunchpadCollectionView* makeCollectionView();
    void loadFolderOverlay();
    void connectGrid(LaunchpadCollectionView* grid);
    void placeChrome();
    void placeFolderOverlay();
    // The folder's grid, or null while the folder's overlay is not built.
    LaunchpadCollectionView* loadedFolderCollectionView() const;
    // Whether `grid` is the folder's grid (false while the folder's overlay is not built).
    bool isFolderGrid(const CollectionView* grid) const;
    void placePageControl() override;
    void placeSaveFailureNotice();
    // Shows what cannot be saved now, the layout and the settings, in the notice.
    void showSaveFailures();
    QGraphicsScene* launcherScene() const override;
    bool isViewOnScreen() const override;
    const QGraphicsItem* displayScaleItem() override { return m_view.data(); }
    void warmFolderPresentationLayoutOnce() override;
    void handleLayoutReset();
    void reloadPagesFromStore() override;
    void showLayoutAfterDeletion() override;
    void pageMotionMayHaveSettled() override { m_layoutRefresh->replayDeferredReloadsIfIdle(); }
    void printLine(const QString& line) const override;
    // Pages, pagination and the grid's fit.
    PageList normalizeRootPages(PageList pages) const;
    PageList paginateBySettings(const std::vector<LauchpadItem>& items) const;
    PageList paginateFolderItems(const std::vector<LauchpadItem>& items) override;
    PageList repaginateFolderPages(const PageList& folderPages) override;
    void updateGridLayout() override;
    CollectionViewFlowLayout fittedFlowLayout(LaunchpadCollectionView* grid) override;
    CollectionViewFlowLayout flowLayoutFitting(LaunchpadCollectionView* grid, QSizeF bounds) const;
    std::vector<LauchpadItem> visiblePageItems() override;
    int pageCountForMode() override;
    void takeUpCurrentPage() override;
    void takeUpItemsShown();
    double pageGestureThreshold() const override;
    void refreshVisibleCells() override;
    // Shows the item at `indexPath` of the page in use in `cell`: its icon, title, drag and edit state.
    void configureCell(LaunchpadItemCell& cell, CollectionView& view, const IndexPath& indexPath);
    void warmPageIcons(int index, bool highPriority) override { m_iconLoader->warmPageIcons(index, highPriority); }
    void pageControlChanged();
    // Launching, search and edit mode.
    void activateItem(int index, bool fromKeyboard) override;
    void hideAndLaunchApp(const LauchpadItem::AppInfo& app);
    void hideLauncherWindow() override;
    void cancelPendingFolderOpen() override { cancelWorkItem(pendingFolderOpenWorkItem); }
    void scheduleSearch(const QString& text) override;
    void makeSearchFieldFirstResponder() override;
    void startWiggle() override;
    void stopWiggle() override;
    void setVisibleCellsWiggling(bool wiggling);
    // What the folder presenter asks besides the above.
    ShownLayout& shownLayout() override { return m_shownLayout; }
    void prewarmFolderAssets(const LauchpadItem& folder) override { m_iconLoader->prewarmFolderAssets(folder); }
    void focusCollectionViewAsync(std::function<void()> completion = {}) override;
    bool isDraggingItem() const override;

    ConfigurationManager& m_configManager;
    Environment m_environment;
    ShownLayout m_shownLayout; // the controller's only way to the layout store
    WeakDelegate<MainWindowControllerInterface> m_mainWindowController;
    std::vector<Subscription> m_cancellables;
    std::optional<bool> m_lastShowHiddenAppsInSearch;

    ShownPages m_shownPages; // what the current grid shows; every change to it goes through its edits
    QSizeF m_lastViewSize{0, 0};
    // The folder grid's size and the bounds it was computed for.
    std::optional<GridSize> m_cachedFolderGridSize;
    QSizeF m_lastCollectionViewSize{0, 0};
    bool m_wiggleActive = false;
    bool m_reloadAfterDrag = false; // a reload asked for under a drag, made when it ends
    bool m_didWarmFolderPresentationLayout = false;
    DispatchWorkItemPtr pendingFolderOpenWorkItem;

    // The view tree. The root owns every item under it; the controller owns the root until a scene takes it.
    QPointer<DraggableBackgroundView> m_view;
    QSizeF m_viewSize{0, 0};
    std::optional<QSizeF> m_laidOutSize;
    // The views under the root, each built on first use (LaunchpadViewController.cpp).
    struct ChildViews;
    std::unique_ptr<ChildViews> m_views;

    std::unique_ptr<PageMotion> m_pageMotion;
    std::unique_ptr<LauncherSearch> m_search;
    std::unique_ptr<IconLoader> m_iconLoader;
    std::unique_ptr<FolderPresenter> m_folderPresenter;
    std::unique_ptr<LayoutRefresh> m_layoutRefresh;
    std::unique_ptr<AppDeletion> m_appDeletion;
    std::unique_ptr<LauncherMenus> m_menus;
    std::unique_ptr<LauncherKeyboard> m_keyboard;

    // ---- Item drags, the launcher's side ----
    // What the drag session asks besides the grids, pages and reloads; the last three route what the folder
    // presenter and page motion ask of a drag to the session.
    QGraphicsItem* dragLayerParent() override { return view(); }
    ShownPages& shownPages() override { return m_shownPages; }
    PageList repaginatePagesShown(const PageList& shown) override;
    void dragSessionDidEnd() override;
    void forgetDropMarkers() override { m_dragSession->forgetDropMarkers(); }
    void forgetDragForFolderClose() override { m_dragSession->forgetDragForFolderClose(); }
    void clearDragPlaceholders() override { m_dragSession->clearDragPlaceholders(); }
    std::unique_ptr<DragSession> m_dragSession;
};

} // namespace quill
