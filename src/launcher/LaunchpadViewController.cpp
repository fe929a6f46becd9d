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
#include "views/SearchFieldContainerView.h"
#include "views/SymbolImageView.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>

namespace quill {

// ---- Construction ----

LaunchpadViewController::LaunchpadViewController(LauchpadItemManager& itemManager,
                                                 ConfigurationManager& configManager, Environment environment,
                                                 QObject* parent)
    : QObject(parent), m_configManager(configManager), m_environment(std::move(environment)),
      m_shownLayout(itemManager, m_environment.printLine),
      m_pageMotion(std::make_unique<PageMotion>(*this, m_environment.swipeSource)),
      m_search(std::make_unique<LauncherSearch>()), m_iconLoader(std::make_unique<IconLoader>(*this)),
      m_folderPresenter(std::make_unique<FolderPresenter>(*this)),
      m_folderCreation(std::make_unique<FolderCreation>(*this)), m_reorderGlide(std::make_unique<ReorderGlide>())
{
}

LaunchpadViewController::~LaunchpadViewController()
{
    m_pageMotion->stopSwipeDetector();
    m_folderPresenter->stopFolderChromeDisplayLink();
    m_reorderGlide->stopDragReorderDisplayLink(true);
    m_folderCreation->resetFolderCreationState();
    for (DispatchWorkItemPtr* item : {&pagesReloadWorkItem, &pageRefreshWorkItem, &pendingFolderOpenWorkItem})
        if (*item)
            (*item)->cancel();
    stopPageRefresh();
    modifierEventMonitor.reset();
    keyDownEventMonitor.reset();
    m_cancellables.clear();

    // The grids hold their data source and delegate plainly; they may outlive the controller in a scene.
    for (LaunchpadCollectionView* grid : {m_mainCollectionView.data(), m_folderCollectionView.data()}) {
        if (grid) {
            grid->setDataSource(nullptr);
            grid->setDelegate(nullptr);
        }
    }
    m_folderContainerViewController.reset();
    delete m_view.data();
}

// ---- Views built on first use ----
// Each accessor loads the view tree first, so every item is built once, in the tree's order, and owned by it.

void LaunchpadViewController::ensureViewLoaded()
{
    // While the tree is being built the root exists already, so the accessors that build it do not recurse.
    if (!m_view)
        view();
}

SymbolImageView* LaunchpadViewController::searchIconView()
{
    ensureViewLoaded();
    if (!m_searchIconView)
        m_searchIconView = new SymbolImageView(QStringLiteral("magnifyingglass"), 18, QStringLiteral("Search"));
    return m_searchIconView;
}

QLineEdit* LaunchpadViewController::searchField()
{
    ensureViewLoaded();
    if (!m_searchField) {
        auto* field = new QLineEdit;
        field->setPlaceholderText(QStringLiteral("Search"));
        field->setFrame(false);
        field->setAttribute(Qt::WA_TranslucentBackground);
        field->setAttribute(Qt::WA_MacShowFocusRect, false);
        field->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        QFont font = field->font();
        font.setPixelSize(18);
        field->setFont(font);
        field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: white; }"));
        QPalette palette = field->palette();
        palette.setColor(QPalette::PlaceholderText, QColor(255, 255, 255, 140));
        palette.setColor(QPalette::Text, Qt::white);
        field->setPalette(palette);
        m_searchFieldProxy = new QGraphicsProxyWidget;
        m_searchFieldProxy->setWidget(field);
        m_searchField = field;
    }
    return m_searchField;
}

SearchFieldContainerView* LaunchpadViewController::searchFieldContainer()
{
    ensureViewLoaded();
    if (!m_searchFieldContainer)
        m_searchFieldContainer = new SearchFieldContainerView(ChromeLayout::searchWidth, ChromeLayout::searchHeight,
                                                              ChromeLayout::searchCornerRadius);
    return m_searchFieldContainer;
}

SearchFieldContainerView* LaunchpadViewController::menuButtonContainer()
{
    ensureViewLoaded();
    if (!m_menuButtonContainer)
        m_menuButtonContainer = new SearchFieldContainerView(ChromeLayout::menuSide, ChromeLayout::menuSide,
                                                             ChromeLayout::menuCornerRadius);
    return m_menuButtonContainer;
}

SymbolImageView* LaunchpadViewController::menuButton()
{
    ensureViewLoaded();
    if (!m_menuButton)
        m_menuButton = new SymbolImageView(QStringLiteral("gear.circle"), 20, LocalizedStrings::settings());
    return m_menuButton;
}

LaunchpadCollectionView* LaunchpadViewController::makeCollectionView()
{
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
    if (!m_mainCollectionView)
        m_mainCollectionView = makeCollectionView();
    return m_mainCollectionView;
}

QGraphicsObject* LaunchpadViewController::mainCollectionContainer()
{
    ensureViewLoaded();
    if (!m_mainCollectionContainer) {
        auto* container = new FolderOverlayItem;
        // Page transitions move this item; what slides past its edges is cut off.
        container->setFlag(QGraphicsItem::ItemClipsChildrenToShape);
        m_mainCollectionContainer = container;
    }
    return m_mainCollectionContainer;
}

LaunchpadCollectionView* LaunchpadViewController::folderCollectionView()
{
    ensureViewLoaded();
    if (!m_folderCollectionView)
        m_folderCollectionView = makeCollectionView();
    return m_folderCollectionView;
}

FolderContainerViewController* LaunchpadViewController::folderContainerViewController()
{
    ensureViewLoaded();
    if (!m_folderContainerViewController)
        m_folderContainerViewController = std::make_unique<FolderContainerViewController>(folderCollectionView());
    return m_folderContainerViewController.get();
}

DesktopBackgroundView* LaunchpadViewController::wallpaperView()
{
    ensureViewLoaded();
    if (!m_wallpaperView)
        m_wallpaperView = new DesktopBackgroundView(m_environment.wallpaperSource);
    return m_wallpaperView;
}

PageIndicatorView* LaunchpadViewController::pageControl()
{
    ensureViewLoaded();
    if (!m_pageControl)
        m_pageControl = new PageIndicatorView;
    return m_pageControl;
}

LaunchpadCollectionView* LaunchpadViewController::currentCollectionView()
{
    return isShowingFolder() ? folderCollectionView() : mainCollectionView();
}

// ---- View tree and lifecycle ----

DraggableBackgroundView* LaunchpadViewController::view()
{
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
    m_view = root;

    // Back to front.
    wallpaperView()->setParentItem(root);
    searchFieldContainer()->setParentItem(root);
    menuButtonContainer()->setParentItem(root);
    folderContainerViewController()->view()->setParentItem(root);
    mainCollectionContainer()->setParentItem(root);
    pageControl()->setParentItem(root);
    mainCollectionView()->setParentItem(mainCollectionContainer());
    searchIconView()->setParentItem(searchFieldContainer());
    searchField();
    m_searchFieldProxy->setParentItem(searchFieldContainer());
    menuButton()->setParentItem(menuButtonContainer());

    for (LaunchpadCollectionView* grid : {mainCollectionView(), folderCollectionView()}) {
        grid->setDataSource(this);
        grid->setDelegate(this);
        grid->setItemClickDelegate(this);
        grid->setLongPressDelegate(this);
        grid->setEmptyAreaDragDelegate(this);
        grid->setDragDestinationDelegate(this);
    }
    placeChrome();
}

void LaunchpadViewController::viewDidLoad()
{
    reloadPagesFromManager();
    bindConfiguration();
    updateGridLayout();
    observeLayoutNotifications();
    m_folderPresenter->observeFolderTitleField();
    connectInputHandlers();
}

void LaunchpadViewController::viewWillAppear()
{
    view();
    lastViewSize = QSizeF(0, 0);
    scheduleWorkItem(pageRefreshWorkItem, pageRefreshDebounceDelay, [this] { refreshInstalledApps(); });
}

void LaunchpadViewController::viewDidAppear()
{
    view();
    m_folderPresenter->restoreRootChrome(false);
    if (!modifierEventMonitor) {
        QPointer<LaunchpadViewController> weak(this);
        modifierEventMonitor =
            LocalEventMonitor::add({QEvent::KeyPress, QEvent::KeyRelease}, [weak](QObject*, QEvent* event) {
                const auto* key = static_cast<QKeyEvent*>(event);
                const bool modifierKey = key->key() == Qt::Key_Alt || key->key() == Qt::Key_Shift ||
                    key->key() == Qt::Key_Control || key->key() == Qt::Key_Meta;
                if (weak && modifierKey)
                    weak->handleModifierFlags(static_cast<QKeyEvent*>(event));
                return false;
            });
    }
    if (!keyDownEventMonitor) {
        QPointer<LaunchpadViewController> weak(this);
        keyDownEventMonitor = LocalEventMonitor::add({QEvent::KeyPress}, [weak](QObject* receiver, QEvent* event) {
            return weak && weak->handleKeyDown(receiver, static_cast<QKeyEvent*>(event));
        });
    }
    focusSearchField();
    layoutSubtreeIfNeeded();
    warmFolderPresentationLayoutOnce();
    m_iconLoader->schedulePriorityAssetWarmup();
    startPageRefreshTimer();
    m_pageMotion->startSwipeDetector();
}

void LaunchpadViewController::viewWillDisappear()
{
    if (!m_view)
        return;
    // A drag does not outlive the launcher on screen: it ends as if let go nowhere.
    cancelDragSession();
    const QScreen* screen = nullptr;
    if (m_view->scene() && !m_view->scene()->views().isEmpty())
        screen = m_view->scene()->views().constFirst()->screen();
    wallpaperView()->prepareBackground(screen ? screen : QGuiApplication::primaryScreen(), true);

    modifierEventMonitor.reset();
    keyDownEventMonitor.reset();
    if (isWiggleActive) {
        isWiggleActive = false;
        setVisibleCellsWiggling(false);
    }
    stopPageRefresh();
    if (pagesReloadWorkItem) {
        pagesReloadWorkItem->cancel();
        pagesReloadWorkItem.reset();
    }
    pendingPagesReloadAfterPaging = false;
    pendingInstalledAppsRefreshAfterPaging = false;
    m_pageMotion->stopForHiding();
    m_folderPresenter->stopFolderChromeDisplayLink();
    m_reorderGlide->stopDragReorderDisplayLink(true);
    m_folderCreation->resetFolderCreationState();
    m_folderPresenter->restoreRootChrome(true);
}

// ---- Settings and notifications ----

void LaunchpadViewController::bindConfiguration()
{
    // Publishers deliver before they store, on the assigning thread: every value is handled again from the main
    // queue, where the setting already holds it.
    QPointer<LaunchpadViewController> weak(this);
    const auto reloadLater = [weak](double) {
        DispatchQueue::main().async([weak] {
            if (weak)
                weak->reloadCollectionView();
        });
    };
    m_cancellables.push_back(m_configManager.rows.subscribe(reloadLater));
    m_cancellables.push_back(m_configManager.columns.subscribe(reloadLater));

    m_lastShowHiddenAppsInSearch = m_configManager.showHiddenAppsInSearch.value();
    m_cancellables.push_back(m_configManager.showHiddenAppsInSearch.subscribe([weak](bool value) {
        if (!weak || weak->m_lastShowHiddenAppsInSearch == value)
            return;
        weak->m_lastShowHiddenAppsInSearch = value;
        DispatchQueue::main().async([weak] {
            if (weak && weak->isSearchActive())
                weak->applySearch(weak->searchField()->text());
        });
    }));
}

void LaunchpadViewController::observeLayoutNotifications()
{
    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(LaunchpadLayoutDidReset, nullptr, this, [this](const Notification&) { handleLayoutReset(); });
    m_shownLayout.observeChanges(this, [this] { handleRootPagesDidChange(); });
}

void LaunchpadViewController::handleLayoutReset()
{
    const auto selected = selectedItemID();
    reloadPagesFromManager(0);
    reloadCollectionViewKeepingSelection(selected);
}

void LaunchpadViewController::handleRootPagesDidChange()
{
    scheduleWorkItem(pagesReloadWorkItem, pagesReloadDebounceDelay, [this] { reloadPagesAfterRootPagesChange(); });
}

void LaunchpadViewController::reloadPagesAfterRootPagesChange()
{
    // The store announces every refresh, changed or not; reloading the same layout would reset the search page,
    // the selection and a folder title being typed.
    if (!m_shownLayout.isStale())
        return;
    if (isInteractionBusy()) {
        pendingPagesReloadAfterPaging = true;
        return;
    }
    if (isShowingFolder())
        refreshOpenFolder();
    else
        reloadPagesFromManager(currentPageIndex);
}

// ---- Deferred work ----

void LaunchpadViewController::scheduleWorkItem(DispatchWorkItemPtr& slot, double delay, std::function<void()> body)
{
    quill::scheduleWorkItem(*this, slot, delay, std::move(body));
}

void LaunchpadViewController::refreshInstalledApps()
{
    if (isInteractionBusy()) {
        pendingInstalledAppsRefreshAfterPaging = true;
        return;
    }
    m_shownLayout.requestInstalledAppsRefresh();
}

void LaunchpadViewController::startPageRefreshTimer()
{
    if (pageRefreshTimer)
        return;
    QPointer<LaunchpadViewController> weak(this);
    pageRefreshTimer = Timer::scheduled(pageRefreshInterval, true, [weak](Timer&) {
        if (weak)
            weak->scheduleWorkItem(weak->pageRefreshWorkItem, weak->pageRefreshDebounceDelay,
                                   [controller = weak.data()] { controller->refreshInstalledApps(); });
    });
}

void LaunchpadViewController::stopPageRefresh()
{
    invalidateTimer(pageRefreshTimer);
    if (pageRefreshWorkItem) {
        pageRefreshWorkItem->cancel();
        pageRefreshWorkItem.reset();
    }
}

// ---- Data source and delegate of both grids ----

int LaunchpadViewController::numberOfItems(CollectionView&, int)
{
    return int(filteredItems.size());
}

CollectionViewCell* LaunchpadViewController::cellForItem(CollectionView& view, const IndexPath& indexPath)
{
    CollectionViewCell* made = view.makeCell(LaunchpadItemCell::reuseIdentifierName(), indexPath);
    auto* cell = qobject_cast<LaunchpadItemCell*>(made);
    if (!cell || indexPath.item < 0 || std::size_t(indexPath.item) >= filteredItems.size())
        return made;
    cell->onMenuButtonTapped = [weak = QPointer(this)](LaunchpadItemCell& tapped) {
        if (weak)
            weak->itemMenuButtonTapped(tapped);
    };
    const LauchpadItem& item = filteredItems[std::size_t(indexPath.item)];
    const bool isDragged = isDragging && draggedItem && draggedItem->id() == item.id() && dragSourcePageIndex &&
        *dragSourcePageIndex == currentPageIndex;
    const QImage icon = m_iconLoader->iconForCell(item, indexPath, static_cast<LaunchpadCollectionView&>(view),
                                                  cellIconSize(view.flowLayout()));
    cell->setUsesFolderSelectionAppearance(&view == m_folderCollectionView.data());
    cell->updateSelectionAppearance();
    cell->configure(item, icon, isDragged);
    if (isWiggleActive)
        cell->startWiggling(indexPath.item % 2 == 1);
    else
        cell->stopWiggling();
    return cell;
}

void LaunchpadViewController::didSelectItems(CollectionView& view, const QList<IndexPath>& indexPaths,
                                             SelectionCause cause)
{
    // A mouse click never leaves a selection behind; only the keyboard selects.
    if (isKeyboardSelection || cause == SelectionCause::Keyboard)
        return;
    view.deselectItems(indexPaths);
}

std::optional<QString> LaunchpadViewController::selectedItemID() const
{
    auto* grid = isShowingFolder() ? m_folderCollectionView.data() : m_mainCollectionView.data();
    if (!grid)
        return std::nullopt;
    const QList<IndexPath> selected = grid->selectedIndexPaths();
    if (selected.isEmpty())
        return std::nullopt;
    const int index = selected.constFirst().item;
    if (index < 0 || std::size_t(index) >= filteredItems.size())
        return std::nullopt;
    return filteredItems[std::size_t(index)].id();
}

void LaunchpadViewController::reloadCollectionViewKeepingSelection(const std::optional<QString>& itemID)
{
    currentCollectionView()->reloadData();
    selectItemLater(itemID);
}

void LaunchpadViewController::selectItemLater(const std::optional<QString>& itemID)
{
    if (!itemID)
        return;
    QPointer<LaunchpadViewController> weak(this);
    DispatchQueue::main().async([weak, id = *itemID] {
        if (!weak)
            return;
        if (const int at = indexOfItem(weak->filteredItems, id); at >= 0)
            weak->selectItem(at);
    });
}

void LaunchpadViewController::itemLongPressed()
{
    startWiggle();
}

// ---- Edit mode and chrome ----

void LaunchpadViewController::startWiggle()
{
    if (isWiggleActive)
        return;
    isWiggleActive = true;
    setVisibleCellsWiggling(true);
}

void LaunchpadViewController::setVisibleCellsWiggling(bool wiggling)
{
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
        cell->startWiggling(path && path->item % 2 == 1);
    }
}

void LaunchpadViewController::warmFolderPresentationLayoutOnce()
{
    if (didWarmFolderPresentationLayout)
        return;
    didWarmFolderPresentationLayout = true;
    layoutSubtreeIfNeeded();
    folderContainerViewController()->view()->setSize(m_viewSize);
    folderCollectionView()->invalidateLayout();
}

} // namespace quill
