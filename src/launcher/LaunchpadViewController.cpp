/*
 * Implements the launcher controller's own share: building the view tree, its lifecycle hooks, the
 * settings and store subscriptions, and the data source both grids read. view() builds the tree
 * once through loadView, then viewDidLoad loads pages, binds settings, fits the grid and wires
 * input. Each building accessor first makes sure the tree exists, so the first call of any of them
 * builds the whole tree, all but the folder overlay. Both grids read the same ShownPages, and the
 * controller tells them apart with isFolderGrid. Deferred work goes through the main queue holding
 * a QPointer, so it does nothing once the controller is gone.
 */
#include "launcher/LaunchpadViewController.h"

#include "launcher/SearchText.h"
#include "model/ConfigurationManager.h"
#include "model/LauchpadItemManager.h"
#include "model/LocalizedStrings.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/LocalEventMonitor.h"
#include "views/DesktopBackgroundView.h"
#include "views/FolderContainerViewController.h"
#include "views/LaunchpadItemCell.h"
#include "views/PageIndicatorView.h"
#include "views/SaveFailureNoticeView.h"
#include "views/SearchFieldContainerView.h"
#include "views/SymbolImageView.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>

namespace quill {

// The views under the root. Each accessor builds its view on first use; the root owns every item but the folder
// container's controller.
struct LaunchpadViewController::ChildViews {
    QPointer<SymbolImageView> searchIconView;
    QPointer<QLineEdit> searchField;
    QPointer<QGraphicsProxyWidget> searchFieldProxy;
    QPointer<SearchFieldContainerView> searchFieldContainer;
    QPointer<SearchFieldContainerView> menuButtonContainer;
    QPointer<SymbolImageView> menuButton;
    QPointer<LaunchpadCollectionView> mainCollectionView;
    // Built as a FolderOverlayItem that clips its children; the main grid hangs under it.
    QPointer<QGraphicsObject> mainCollectionContainer;
    // Owned here rather than by the tree; the destructor resets it before deleting the root its
    // overlay is parented to.
    std::unique_ptr<FolderContainerViewController> folderContainerViewController;
    QPointer<DesktopBackgroundView> wallpaperView;
    QPointer<PageIndicatorView> pageControl;
    QPointer<SaveFailureNoticeView> saveFailureNotice;
};

// ---- Construction ----

LaunchpadViewController::LaunchpadViewController(LauchpadItemManager& itemManager,
                                                 ConfigurationManager& configManager, Environment environment,
                                                 QObject* parent)
    : QObject(parent), m_configManager(configManager), m_environment(std::move(environment)),
      m_shownLayout(itemManager, m_environment.printLine), m_views(std::make_unique<ChildViews>()),
      m_pageMotion(std::make_unique<PageMotion>(*this, m_environment.swipeSource)),
      m_search(std::make_unique<LauncherSearch>()), m_iconLoader(std::make_unique<IconLoader>(*this)),
      m_folderPresenter(std::make_unique<FolderPresenter>(*this)),
      m_layoutRefresh(std::make_unique<LayoutRefresh>(*this, m_shownLayout)),
      m_appDeletion(
          std::make_unique<AppDeletion>(*this, m_shownLayout, m_environment.alerts, m_environment.appRemoval)),
      m_menus(std::make_unique<LauncherMenus>(*this, *m_folderPresenter, *m_appDeletion, m_shownLayout)),
      m_keyboard(std::make_unique<LauncherKeyboard>(*this, *m_folderPresenter, *m_pageMotion)),
      m_dragSession(std::make_unique<DragSession>(*this, *m_pageMotion, *m_iconLoader, *m_folderPresenter))
{
}

LaunchpadViewController::~LaunchpadViewController()
{
    // The collaborators' timers, monitors and animations stop first, while the views and state
    // they reach still exist.
    m_pageMotion->stopSwipeDetector();
    m_folderPresenter->stopFolderChromeDisplayLink();
    m_dragSession->stopAnimations();
    // A folder open still waiting on the main queue is cancelled so it does not run after teardown
    // begins.
    cancelWorkItem(pendingFolderOpenWorkItem);
    m_layoutRefresh->stop();
    m_keyboard->stopMonitors();
    // Dropping the subscriptions ends the settings callbacks set up in bindConfiguration.
    m_cancellables.clear();

    // The grids hold their data source and delegate plainly; they may outlive the controller in a scene.
    for (LaunchpadCollectionView* grid : {m_views->mainCollectionView.data(), loadedFolderCollectionView()}) {
        if (grid) {
            grid->setDataSource(nullptr);
            grid->setDelegate(nullptr);
        }
    }
    // The folder controller goes before the root its overlay was parented to in loadFolderOverlay.
    m_views->folderContainerViewController.reset();
    // The QPointer reads null if the root is already gone, and deleting null does nothing;
    // deleting the root deletes every item under it.
    delete m_view.data();
}

// ---- Views built on first use ----
// Each accessor loads the view tree first, so every item is built once and owned by the tree; the tree's items are
// built in its order, but for the folder's overlay, built later and put in its place with stackBefore.

void LaunchpadViewController::ensureViewLoaded()
{
    // While the tree is being built the root exists already, so the accessors that build it do not recurse.
    if (!m_view)
        view();
}

SymbolImageView* LaunchpadViewController::searchIconView()
{
    // The same first step in each accessor: whichever is called first builds the whole tree, and
    // inside loadView this returns at once because the root already exists.
    ensureViewLoaded();
    if (!m_views->searchIconView)
        m_views->searchIconView = new SymbolImageView(QStringLiteral("magnifyingglass"), 18, QStringLiteral("Search"));
    return m_views->searchIconView;
}

QLineEdit* LaunchpadViewController::searchField()
{
    ensureViewLoaded();
    if (!m_views->searchField) {
        // The field lives in a proxy item so it can sit in the graphics scene; setWidget hands the
        // field to the proxy, which owns it from then on.
        auto* field = new QLineEdit;
        field->setPlaceholderText(QStringLiteral("Search"));
        field->setFrame(false);
        field->setAttribute(Qt::WA_TranslucentBackground);
        field->setAttribute(Qt::WA_MacShowFocusRect, false);
        field->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        QFont font = field->font();
        font.setPixelSize(18);
        field->setFont(font);
        // The stylesheet clears the field's own background so the container shows through; the
        // palette gives the placeholder white at partial alpha.
        field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: white; }"));
        QPalette palette = field->palette();
        palette.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 140));
        palette.setColor(QPalette::Text, Qt::white);
        field->setPalette(palette);
        // Only this accessor creates the proxy, so loadView calls searchField() before it parents
        // the proxy.
        m_views->searchFieldProxy = new QGraphicsProxyWidget;
        m_views->searchFieldProxy->setWidget(field);
        m_views->searchField = field;
    }
    return m_views->searchField;
}

SearchFieldContainerView* LaunchpadViewController::searchFieldContainer()
{
    ensureViewLoaded();
    if (!m_views->searchFieldContainer)
        m_views->searchFieldContainer = new SearchFieldContainerView(ChromeLayout::searchWidth, ChromeLayout::searchHeight,
                                                              ChromeLayout::searchCornerRadius);
    return m_views->searchFieldContainer;
}

SearchFieldContainerView* LaunchpadViewController::menuButtonContainer()
{
    ensureViewLoaded();
    if (!m_views->menuButtonContainer)
        m_views->menuButtonContainer = new SearchFieldContainerView(ChromeLayout::menuSide, ChromeLayout::menuSide,
                                                             ChromeLayout::menuCornerRadius);
    return m_views->menuButtonContainer;
}

SymbolImageView* LaunchpadViewController::menuButton()
{
    ensureViewLoaded();
    if (!m_views->menuButton)
        m_views->menuButton = new SymbolImageView(QStringLiteral("gear.circle"), 20, LocalizedStrings::settings());
    return m_views->menuButton;
}

LaunchpadCollectionView* LaunchpadViewController::makeCollectionView()
{
    // Shared by the main grid and the folder grid, so both get the same spacing, cell class and
    // the three delegates set here; connectGrid adds the rest. The grid is returned unparented and
    // the caller places it.
    auto* grid = new LaunchpadCollectionView;
    CollectionViewFlowLayout layout;
    layout.minimumInteritemSpacing = 28;
    layout.minimumLineSpacing = 32;
    layout.sectionInset = QMarginsF(80, 24, 80, 48);
    grid->setFlowLayout(layout);
    grid->setSelectable(true);
    grid->registerCellClass(LaunchpadItemCell::reuseIdentifierName(), [] { return new LaunchpadItemCell; });
    grid->setEmptyAreaClickDelegate(this);
    grid->setEscapeKeyDelegate(this);
    grid->setContextMenuDelegate(this);
    return grid;
}

LaunchpadCollectionView* LaunchpadViewController::mainCollectionView()
{
    ensureViewLoaded();
    if (!m_views->mainCollectionView)
        m_views->mainCollectionView = makeCollectionView();
    return m_views->mainCollectionView;
}

QGraphicsObject* LaunchpadViewController::mainCollectionContainer()
{
    ensureViewLoaded();
    if (!m_views->mainCollectionContainer) {
        auto* container = new FolderOverlayItem;
        // Page transitions move this item; what slides past its edges is cut off.
        container->setFlag(QGraphicsItem::ItemClipsChildrenToShape);
        m_views->mainCollectionContainer = container;
    }
    return m_views->mainCollectionContainer;
}

LaunchpadCollectionView* LaunchpadViewController::folderCollectionView()
{
    // Builds the folder overlay on first call; loadedFolderCollectionView asks without building
    // it.
    return folderContainerViewController()->collectionView();
}

FolderContainerViewController* LaunchpadViewController::folderContainerViewController()
{
    ensureViewLoaded();
    if (!m_views->folderContainerViewController)
        loadFolderOverlay();
    return m_views->folderContainerViewController.get();
}

FolderContainerViewController* LaunchpadViewController::loadedFolderContainerViewController()
{
    // Never builds anything: null until a folder overlay has been loaded.
    return m_views->folderContainerViewController.get();
}

LaunchpadCollectionView* LaunchpadViewController::loadedFolderCollectionView() const
{
    const FolderContainerViewController* folder = m_views->folderContainerViewController.get();
    return folder ? folder->collectionView() : nullptr;
}

bool LaunchpadViewController::isFolderGrid(const CollectionView* grid) const
{
    // With no overlay yet loadedFolderCollectionView is null, so a non-null grid compares unequal,
    // and a null grid is excluded by the first test.
    return grid && grid == loadedFolderCollectionView();
}

DesktopBackgroundView* LaunchpadViewController::wallpaperView()
{
    ensureViewLoaded();
    if (!m_views->wallpaperView)
        m_views->wallpaperView = new DesktopBackgroundView(m_environment.wallpaperSource);
    return m_views->wallpaperView;
}

PageIndicatorView* LaunchpadViewController::pageControl()
{
    ensureViewLoaded();
    if (!m_views->pageControl)
        m_views->pageControl = new PageIndicatorView;
    return m_views->pageControl;
}

SaveFailureNoticeView* LaunchpadViewController::saveFailureNotice()
{
    ensureViewLoaded();
    if (!m_views->saveFailureNotice)
        m_views->saveFailureNotice = new SaveFailureNoticeView;
    return m_views->saveFailureNotice;
}

LaunchpadCollectionView* LaunchpadViewController::currentCollectionView()
{
    // Chosen anew on every call; while a folder is shown this builds the overlay if it is missing.
    return isShowingFolder() ? folderCollectionView() : mainCollectionView();
}

// ---- View tree and lifecycle ----

DraggableBackgroundView* LaunchpadViewController::view()
{
    // loadView sets m_view before building children, so viewDidLoad runs only once the full tree
    // exists, and later calls return the same root.
    if (!m_view) {
        loadView();
        viewDidLoad();
    }
    return m_view;
}

void LaunchpadViewController::loadView()
{
    auto* root = new DraggableBackgroundView;
    root->setDragDelegate(this);
    root->setScrollWheelHandler([this](QGraphicsSceneWheelEvent* event) { return m_pageMotion->scrollWheel(event); });
    root->setSize(m_viewSize);
    // Set before any child is built: every accessor called below checks m_view through
    // ensureViewLoaded, and without it each would call view() again.
    m_view = root;

    // Back to front; the folder's overlay, built on first use, goes between the menu button and the main grid.
    wallpaperView()->setParentItem(root);
    searchFieldContainer()->setParentItem(root);
    menuButtonContainer()->setParentItem(root);
    mainCollectionContainer()->setParentItem(root);
    pageControl()->setParentItem(root);
    saveFailureNotice()->setParentItem(root);
    mainCollectionView()->setParentItem(mainCollectionContainer());
    searchIconView()->setParentItem(searchFieldContainer());
    searchField();
    m_views->searchFieldProxy->setParentItem(searchFieldContainer());
    menuButton()->setParentItem(menuButtonContainer());
    // Only the main grid is connected here; the folder grid is connected when its overlay is
    // built.
    connectGrid(mainCollectionView());
    placeChrome();
}

// The open folder's overlay (its panel, name field and grid) is not part of the first frame, nor of any frame
// until a folder opens: it is built on first use.
void LaunchpadViewController::loadFolderOverlay()
{
    LaunchpadCollectionView* grid = makeCollectionView();
    // Runs only from folderContainerViewController after ensureViewLoaded, so m_view exists to
    // parent the overlay to.
    m_views->folderContainerViewController = std::make_unique<FolderContainerViewController>(grid);
    FolderOverlayItem* overlay = m_views->folderContainerViewController->view();
    overlay->setParentItem(m_view);
    // stackBefore puts the overlay just below the main grid's container among the root's children,
    // although it was added last.
    overlay->stackBefore(mainCollectionContainer());
    connectGrid(grid);
    placeFolderOverlay();
    // The title field exists only once the overlay is built, so it is observed here rather than at
    // load.
    m_folderPresenter->observeFolderTitleField();
}

void LaunchpadViewController::connectGrid(LaunchpadCollectionView* grid)
{
    // Both grids get this same controller as data source and delegates; callbacks tell them apart
    // with isFolderGrid or act on currentCollectionView.
    grid->setDataSource(this);
    grid->setDelegate(this);
    grid->setItemClickDelegate(this);
    grid->setLongPressDelegate(this);
    grid->setEmptyAreaDragDelegate(this);
    grid->setDragDestinationDelegate(this);
}

void LaunchpadViewController::connectInputHandlers()
{
    // Presses the root passes on reach handleMouseDown at their scene position.
    view()->setPassOnHandler([this](QGraphicsSceneMouseEvent* event) { handleMouseDown(event->scenePos()); });
    // Only the user's edits search: text set by code (typing into an unfocused launcher, Escape) schedules its
    // own search.
    connect(searchField(), &QLineEdit::textEdited, this, [this](const QString& text) { scheduleSearch(text); });
    // Return re-runs the search on the field's current text, but not while a folder is shown.
    connect(searchField(), &QLineEdit::returnPressed, this, [this] {
        if (!isShowingFolder())
            scheduleSearch(searchField()->text());
    });
    menuButton()->setOnClicked([this] { m_menus->menuButtonClicked(); });
    connect(pageControl(), &PageIndicatorView::triggered, this, [this] { pageControlChanged(); });
}

QGraphicsScene* LaunchpadViewController::launcherScene() const
{
    // Null before the tree is built or while the root is in no scene.
    return m_view ? m_view->scene() : nullptr;
}

QWidget* LaunchpadViewController::visibleLauncherWindow() const
{
    if (!m_view || !m_view->scene())
        return nullptr;
    // A scene may have several views; the first whose window is visible wins, and none visible
    // gives null.
    for (QGraphicsView* view : m_view->scene()->views()) {
        if (view->window()->isVisible())
            return view->window();
    }
    return nullptr;
}

void LaunchpadViewController::viewDidLoad()
{
    // Pages first, so the grid fitted by updateGridLayout and the values the settings deliver on
    // subscription meet the loaded pages; input handlers last, once everything they call is in
    // place.
    reloadPagesFromManager();
    bindConfiguration();
    updateGridLayout();
    observeLayoutNotifications();
    connectInputHandlers();
}

void LaunchpadViewController::viewWillAppear()
{
    view();
    // A zero last size makes the next viewDidLayout treat the layout as the first and do a full
    // reload rather than a refit.
    m_lastViewSize = QSizeF(0, 0);
    m_layoutRefresh->scheduleInstalledAppsRefresh();
}

void LaunchpadViewController::viewDidAppear()
{
    // view() makes sure the tree exists before any collaborator starts.
    view();
    m_folderPresenter->restoreRootChrome(false);
    // The monitors, refresh timer and swipe detector started from here are stopped again in
    // viewWillDisappear.
    m_keyboard->startMonitors();
    focusSearchField();
    layoutSubtreeIfNeeded();
    m_iconLoader->schedulePriorityAssetWarmup();
    m_layoutRefresh->startPageRefreshTimer();
    m_pageMotion->startSwipeDetector();
}

void LaunchpadViewController::viewWillDisappear()
{
    // Hiding a launcher that was never loaded builds nothing.
    if (!m_view)
        return;
    // A drag does not outlive the launcher on screen: it ends as if let go nowhere.
    m_dragSession->cancelDragSession();
    // The background is prepared for the screen of the first view showing the scene, or the
    // primary screen when there is none.
    const QScreen* screen = nullptr;
    if (m_view->scene() && !m_view->scene()->views().isEmpty())
        screen = m_view->scene()->views().constFirst()->screen();
    wallpaperView()->prepareBackground(screen ? screen : QGuiApplication::primaryScreen(), true);

    // Undoes what viewDidAppear started, and leaves edit mode.
    m_keyboard->stopMonitors();
    stopWiggle();
    m_layoutRefresh->stop();
    m_pageMotion->stopForHiding();
    m_folderPresenter->stopFolderChromeDisplayLink();
    m_dragSession->stopAnimations();
    m_folderPresenter->restoreRootChrome(true);
}

// ---- Settings and notifications ----

void LaunchpadViewController::bindConfiguration()
{
    // Publishers deliver before they store, on the assigning thread: every value is handled again from the main
    // queue, where the setting already holds it. The values delivered as the subscriptions are made are those the
    // view has just been loaded with: they reload nothing.
    QPointer<LaunchpadViewController> weak(this);
    // False while the two subscriptions are made, so values delivered at once on subscribing are
    // skipped; shared so both copies of the lambda see it turn true.
    auto subscribed = std::make_shared<bool>(false);
    // The delivered row or column count itself is ignored.
    const auto reloadLater = [weak, subscribed](double) {
        if (!*subscribed)
            return;
        DispatchQueue::main().async([weak] {
            // The controller may be gone by the time the queued work runs.
            if (weak)
                weak->reloadCollectionView();
        });
    };
    m_cancellables.push_back(m_configManager.rows.subscribe(reloadLater));
    m_cancellables.push_back(m_configManager.columns.subscribe(reloadLater));
    *subscribed = true;

    // Seeded with the current value, so the delivery made on subscribing equals it and returns
    // early.
    m_lastShowHiddenAppsInSearch = m_configManager.showHiddenAppsInSearch.value();
    m_cancellables.push_back(m_configManager.showHiddenAppsInSearch.subscribe([weak](bool value) {
        // Repeated values are dropped here, before anything is queued.
        if (!weak || weak->m_lastShowHiddenAppsInSearch == value)
            return;
        weak->m_lastShowHiddenAppsInSearch = value;
        DispatchQueue::main().async([weak] {
            // Nothing to redo unless a search is showing; it then re-runs with the field's text.
            if (weak && weak->isSearchActive())
                weak->applySearch(weak->searchField()->text());
        });
    }));
}

void LaunchpadViewController::observeLayoutNotifications()
{
    auto& center = NotificationCenter::defaultCenter();
    // A layout reset goes back to the first page through handleLayoutReset.
    center.addObserver(LaunchpadLayoutDidReset, nullptr, this, [this](const Notification&) { handleLayoutReset(); });
    // Edits of the shown layout are handed to LayoutRefresh.
    m_shownLayout.observeChanges(this, [this] { m_layoutRefresh->handleRootPagesDidChange(); });
    // Told once when saving starts to fail, whichever save it was (of the layout or of the settings), and cleared
    // by the next save of it that succeeds.
    m_shownLayout.observeSaveStatus(this, [this] { showSaveFailures(); });
    // Settings save failures reach the same notice through the manager's signal.
    connect(&m_configManager, &ConfigurationManager::saveStatusDidChange, this, [this] { showSaveFailures(); });
    // Called once here so a failure from before the controller subscribed is shown at load.
    showSaveFailures();
}

void LaunchpadViewController::showSaveFailures()
{
    using Failure = SaveFailureNoticeView::Failure;
    // Each stays empty when its store reports no failure.
    std::optional<Failure> layout, settings;
    if (const auto& failure = m_shownLayout.saveFailure())
        layout = Failure{*failure, m_shownLayout.isRetryingSaves()};
    if (const auto failure = m_configManager.saveFailure())
        settings = Failure{*failure, m_configManager.isRetryingSaves(), m_configManager.isUnread()};
    saveFailureNotice()->setFailures(layout, settings, m_shownLayout.keptStateFile(),
                                     m_configManager.keptSettingsFile());
    // Placed again once its content has been set.
    placeSaveFailureNotice();
}

void LaunchpadViewController::handleLayoutReset()
{
    // The selection is read by id before the reload because the reset can move the item: one at
    // index 5 before may sit at index 2 after, and selectItemLater finds it by id.
    const auto selected = selectedItemID();
    // A reset always shows the first page.
    reloadPagesFromManager(0);
    reloadCollectionViewKeepingSelection(selected);
}

void LaunchpadViewController::reloadPagesFromStore()
{
    // With a folder open, the folder's pages refresh instead of the root's; otherwise the current
    // page index is kept.
    if (isShowingFolder())
        m_folderPresenter->refreshOpenFolder();
    else
        reloadPagesFromManager(m_shownPages.pageIndex());
}

void LaunchpadViewController::showLayoutAfterDeletion()
{
    // An open folder follows at once, even while a page settles (Escape would write the folder back as shown).
    if (isShowingFolder())
        m_folderPresenter->refreshOpenFolder();
    else
        m_layoutRefresh->reloadPagesAfterRootPagesChange();
}

// ---- Data source and delegate of both grids ----

int LaunchpadViewController::numberOfItems(CollectionView&, int)
{
    // Both grids answer from the same shown pages, since only the current grid shows them; the
    // section is ignored.
    return int(m_shownPages.items().size());
}

CollectionViewCell* LaunchpadViewController::cellForItem(CollectionView& view, const IndexPath& indexPath)
{
    CollectionViewCell* made = view.makeCell(LaunchpadItemCell::reuseIdentifierName(), indexPath);
    // A cell of another class is returned as made, without configuration.
    if (auto* cell = qobject_cast<LaunchpadItemCell*>(made))
        configureCell(*cell, view, indexPath);
    return made;
}

void LaunchpadViewController::configureCell(LaunchpadItemCell& cell, CollectionView& view, const IndexPath& indexPath)
{
    // An index outside the shown items leaves the cell as it was.
    if (indexPath.item < 0 || std::size_t(indexPath.item) >= m_shownPages.items().size())
        return;
    // The cell holds the controller weakly, so a tap after the controller is gone does nothing.
    cell.onMenuButtonTapped = [weak = QPointer(this)](LaunchpadItemCell& tapped) {
        if (weak)
            weak->m_menus->itemMenuButtonTapped(tapped);
    };
    const LauchpadItem& item = m_shownPages.items()[std::size_t(indexPath.item)];
    // An item picked up by the drag from this page is drawn in its dragged state.
    const bool isDragged = m_dragSession->isPickedUpFromPage(item, m_shownPages.pageIndex());
    // Both grids come from makeCollectionView, which makes LaunchpadCollectionViews.
    const QImage icon = m_iconLoader->iconForCell(item, indexPath, static_cast<LaunchpadCollectionView&>(view),
                                                  cellIconSize(view.flowLayout()));
    cell.setUsesFolderSelectionAppearance(isFolderGrid(&view));
    cell.updateSelectionAppearance();
    cell.configure(item, icon, isDragged);
    // Odd items wiggle in the other phase: item 3 passes true, item 4 false, the same rule
    // setVisibleCellsWiggling uses, so a cell configured later matches its neighbours.
    if (m_wiggleActive)
        cell.startWiggling(indexPath.item % 2 == 1);
    else
        cell.stopWiggling();
}

void LaunchpadViewController::didSelectItems(CollectionView& view, const QList<IndexPath>& indexPaths,
                                             SelectionCause cause)
{
    // A mouse click never leaves a selection behind; only the keyboard selects.
    if (m_keyboard->isKeyboardSelection() || cause == SelectionCause::Keyboard)
        return;
    view.deselectItems(indexPaths);
}

// The id of the item selected in the current grid, if any.
std::optional<QString> LaunchpadViewController::selectedItemID() const
{
    // Reads only loaded views, so asking never builds a grid or the overlay.
    auto* grid = isShowingFolder() ? loadedFolderCollectionView() : m_views->mainCollectionView.data();
    if (!grid)
        return std::nullopt;
    const QList<IndexPath> selected = grid->selectedIndexPaths();
    if (selected.isEmpty())
        return std::nullopt;
    // With several selected, only the first counts.
    const int index = selected.constFirst().item;
    // A selection beyond the shown items, as after the pages shrank, counts as none.
    if (index < 0 || std::size_t(index) >= m_shownPages.items().size())
        return std::nullopt;
    return m_shownPages.items()[std::size_t(index)].id();
}

// Reloads the current grid's data; with an id, selects that item again from the next turn of the main queue.
void LaunchpadViewController::reloadCollectionViewKeepingSelection(const std::optional<QString>& itemID)
{
    // Reloads whichever grid is current at this moment.
    currentCollectionView()->reloadData();
    selectItemLater(itemID);
}

void LaunchpadViewController::selectItemLater(const std::optional<QString>& itemID)
{
    if (!itemID)
        return;
    QPointer<LaunchpadViewController> weak(this);
    // The id is copied into the queued work; the item's index is looked up only when it runs,
    // after the reload.
    DispatchQueue::main().async([weak, id = *itemID] {
        if (!weak)
            return;
        // An id no longer among the shown items selects nothing.
        if (const int at = indexOfItem(weak->m_shownPages.items(), id); at >= 0)
            weak->selectItem(at);
    });
}

void LaunchpadViewController::itemLongPressed()
{
    startWiggle();
}

void LaunchpadViewController::escapeKeyPressed()
{
    m_keyboard->handleEscapeKey();
}

void LaunchpadViewController::showContextMenu(LaunchpadCollectionView& grid, const IndexPath& indexPath,
                                              const QGraphicsSceneMouseEvent& event)
{
    m_menus->showItemContextMenu(grid, indexPath, event.screenPos());
}

// ---- Edit mode and chrome ----

void LaunchpadViewController::startWiggle()
{
    // Repeated calls do nothing; the flag is also read by configureCell, so cells configured while
    // wiggling wiggle too.
    if (m_wiggleActive)
        return;
    m_wiggleActive = true;
    setVisibleCellsWiggling(true);
}

void LaunchpadViewController::stopWiggle()
{
    if (!m_wiggleActive)
        return;
    m_wiggleActive = false;
    setVisibleCellsWiggling(false);
}

void LaunchpadViewController::setVisibleCellsWiggling(bool wiggling)
{
    // Only the current grid's visible cells change here; the others take the state from
    // m_wiggleActive when configured.
    LaunchpadCollectionView* grid = currentCollectionView();
    for (CollectionViewCell* visible : grid->visibleCells()) {
        auto* cell = qobject_cast<LaunchpadItemCell*>(visible);
        if (!cell)
            continue;
        if (!wiggling) {
            cell->stopWiggling();
            continue;
        }
        const auto path = grid->indexPathForCell(cell);
        // A cell without an index path starts in the even phase.
        cell->startWiggling(path && path->item % 2 == 1);
    }
}

void LaunchpadViewController::warmFolderPresentationLayoutOnce()
{
    if (m_didWarmFolderPresentationLayout)
        return;
    // Set before the work, so even a nested call does it only once.
    m_didWarmFolderPresentationLayout = true;
    layoutSubtreeIfNeeded();
    // Builds the folder overlay if needed, then invalidates its grid's layout after the root's
    // layout pass.
    folderCollectionView()->invalidateLayout();
}

} // namespace quill
