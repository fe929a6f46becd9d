// The launcher's view controller over a real layout store and settings store, in virtual time: its view tree,
// its lifecycle, the reloads it makes and holds back, and what a click on an item does.

#include "AppBundleFixture.h"
#include "HostileFiles.h"
#include "LauncherControllerFixture.h"
#include "SceneEvents.h"

#include "platform/Bookmark.h"
#include "platform/ui/Workspace.h"

#include "platform/NotificationCenter.h"
#include "views/DesktopBackgroundView.h"
#include "views/FolderContainerViewController.h"
#include "views/LaunchpadItemCell.h"
#include "views/PageIndicatorView.h"
#include "views/SaveFailureNoticeView.h"
#include "views/SearchFieldContainerView.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSignalSpy>
#include <QThread>

using namespace quill;
using test::LauncherControllerFixture;
using test::ids;
using test::sampleRootPages;

namespace {

// A world whose store shows `counts` applications per page (ids "p<i>a<j>"), reloaded.
void useLayout(LauncherControllerFixture& world, std::initializer_list<int> counts)
{
    world.setLayout(sampleRootPages(counts));
    world.clock.advance(0.2);
}

// Counts reloads of the grid's cells: every cell of an application asks the workspace where it is, on the main
// thread (the icon warm-ups ask on worker queues).
struct CellReloadCounter {
    explicit CellReloadCounter(LauncherControllerFixture& world)
    {
        waitForGlobalQueues(); // icon workers already running read the fake workspace
        world.workspace.locate = [this](const QString&) {
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                ++lookups;
            return QString();
        };
    }
    int lookups = 0;
};

LauchpadItem folderOf(const QString& id, std::initializer_list<const char*> apps)
{
    std::vector<LauchpadItem> items;
    for (const char* app : apps)
        items.push_back(test::sampleApp(QString::fromLatin1(app)));
    return LauchpadItem(id, id, LauchpadItem::Folder{{test::samplePage(id + "-page-0", std::move(items))}});
}

// A script that writes its argument vector, one per line, into `out`.
QByteArray recordingScript(const QString& out)
{
    return QByteArrayLiteral("#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '") + QFile::encodeName(out) +
        QByteArrayLiteral("'\n");
}

QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Moves virtual time on by `seconds`, lets the saves made meanwhile on the workers end and what they tell land.
void runSaves(LauncherControllerFixture& world, double seconds)
{
    world.clock.advance(seconds);
    waitForGlobalQueues();
    world.clock.runPending();
}

// Whether the notice of saves that fail stands above the page dots, within the screen.
bool noticeStandsAboveTheDots(LauncherControllerFixture& world)
{
    const QRectF frame = world.controller->saveFailureNotice()->sceneBoundingRect();
    return world.scene.sceneRect().contains(frame)
        && frame.top() > world.controller->pageControl()->sceneBoundingRect().bottom();
}

} // namespace

class tst_LaunchpadViewController : public QObject {
    Q_OBJECT

private slots:
    void viewTreeShowsTheShippedLayout()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        QVERIFY(!controller.pageList().empty());
        QVERIFY(!controller.itemsShown().empty());
        QCOMPARE(controller.shownPageIndex(), 0);
        // The folder overlay is built on first use, in its place in the tree: back to front under the root,
        // backdrop, search capsule, gear capsule, folder overlay, grid, dots, save-failure notice.
        QVERIFY(!controller.loadedFolderContainerViewController());
        QCOMPARE(controller.view()->childItems().size(), 6);
        controller.folderContainerViewController();
        const QList<QGraphicsItem*> children = controller.view()->childItems();
        QCOMPARE(children.size(), 7);
        QCOMPARE(children[0], static_cast<QGraphicsItem*>(controller.wallpaperView()));
        QCOMPARE(children[1], static_cast<QGraphicsItem*>(controller.searchFieldContainer()));
        QCOMPARE(children[3], static_cast<QGraphicsItem*>(controller.folderContainerViewController()->view()));
        QCOMPARE(children[4], static_cast<QGraphicsItem*>(controller.mainCollectionContainer()));
        QCOMPARE(children[5], static_cast<QGraphicsItem*>(controller.pageControl()));
        QCOMPARE(children[6], static_cast<QGraphicsItem*>(controller.saveFailureNotice()));
        QVERIFY(!controller.saveFailureNotice()->isVisible());
        QCOMPARE(controller.mainCollectionView()->visibleCells().size(), int(controller.itemsShown().size()));
        QVERIFY(!controller.folderContainerViewController()->view()->isVisible());
    }

    void hideAndShowKeepOneMonitorOfEachKindAndOneTimer()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        world.show();
        const LauncherKeyboard& keys = controller.keyboard();
        const LayoutRefresh& refresh = controller.layoutRefresh();
        const LocalEventMonitor* modifier = keys.modifierEventMonitor();
        const LocalEventMonitor* keyDown = keys.keyDownEventMonitor();
        const TimerPtr timer = refresh.pageRefreshTimer();
        QVERIFY(modifier && keyDown && timer);
        controller.viewDidAppear();
        QCOMPARE(keys.modifierEventMonitor(), modifier);
        QCOMPARE(keys.keyDownEventMonitor(), keyDown);
        QCOMPARE(refresh.pageRefreshTimer(), timer);

        // Hiding drops every pending reload and refresh, also those held back.
        controller.backgroundDragBegan();
        controller.layoutRefresh().refreshInstalledApps();
        QVERIFY(refresh.pendingInstalledAppsRefreshAfterPaging());
        world.setLayout(sampleRootPages({2}));
        const DispatchWorkItemPtr reload = refresh.pagesReloadWorkItem();
        controller.viewWillDisappear();
        QVERIFY(!keys.modifierEventMonitor() && !keys.keyDownEventMonitor() && !refresh.pageRefreshTimer());
        QVERIFY(!timer->isValid());
        QVERIFY(reload && reload->isCancelled());
        QVERIFY(!refresh.pendingInstalledAppsRefreshAfterPaging() && !refresh.pageRefreshWorkItem());
        world.show();
        QVERIFY(keys.modifierEventMonitor() && keys.keyDownEventMonitor());
        QVERIFY(refresh.pageRefreshTimer() && refresh.pageRefreshTimer()->isValid());
    }

    void rootPageNotificationsAreDebounced()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        const QStringList shipped = ids(controller.itemsShown());
        world.setLayout(sampleRootPages({1}));
        world.clock.advance(0.1);
        world.setLayout(sampleRootPages({2}));
        world.clock.advance(0.1);
        world.setLayout(sampleRootPages({3}));
        world.clock.advance(0.19);
        QCOMPARE(ids(controller.itemsShown()), shipped);
        world.clock.advance(0.01);
        QCOMPARE(ids(controller.itemsShown()), (QStringList{"p0a0", "p0a1", "p0a2"}));
    }

    void reloadIsHeldBackWhileTheGridMoves_data()
    {
        QTest::addColumn<double>("movingFor"); // seconds after the notification
        QTest::addColumn<double>("reloadedAt"); // seconds after the notification
        QTest::newRow("transition outlasts the delay: 0.2 s after it ends") << 0.5 << 0.7;
        QTest::newRow("transition ends first: at the delay") << 0.1 << 0.2;
    }
    void reloadIsHeldBackWhileTheGridMoves()
    {
        QFETCH(double, movingFor);
        QFETCH(double, reloadedAt);
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        controller.pageMotion().setPageTransitionStateForTesting(PageTransitionState::settlingWith(1));
        world.setLayout(sampleRootPages({2}));
        world.clock.advance(movingFor);
        controller.pageMotion().setPageTransitionStateForTesting({});
        controller.layoutRefresh().replayDeferredReloadsIfIdle();
        world.clock.advance(reloadedAt - movingFor - 0.01);
        QVERIFY(ids(controller.itemsShown()) != (QStringList{"p0a0", "p0a1"}));
        world.clock.advance(0.01);
        QCOMPARE(ids(controller.itemsShown()), (QStringList{"p0a0", "p0a1"}));
        QVERIFY(!controller.layoutRefresh().pendingPagesReloadAfterPaging());
    }

    void notificationsOfAnotherStoreAreIgnored()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        const int otherStore = 0;
        NotificationCenter::defaultCenter().post(LaunchpadRootPagesDidChange, &otherStore);
        QVERIFY(!controller.layoutRefresh().pagesReloadWorkItem());
        NotificationCenter::defaultCenter().post(LaunchpadRootPagesDidChange, world.store.get());
        QVERIFY(controller.layoutRefresh().pagesReloadWorkItem());
    }

    void anUnchangedLayoutDoesNotReload()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        useLayout(world, {35, 5});
        controller.searchField()->setText("p");
        controller.applySearch("p");
        QCOMPARE(controller.search().pages().size(), std::size_t(2));
        controller.setCurrentPageIndexForMode(1);
        // The periodic refresh announces the same layout: the search stays on its second page.
        world.setLayout(world.store->rootPages());
        world.clock.advance(0.3);
        QCOMPARE(controller.search().pageIndex(), 1);
        // A real change reloads, and the search starts again on its first page.
        world.setLayout(sampleRootPages({35, 6}));
        world.clock.advance(0.3);
        QCOMPARE(controller.search().pageIndex(), 0);
        QCOMPARE(controller.search().pages()[1].size(), std::size_t(6));
    }

    void layoutResetShowsTheFirstPageKeepingTheSelection()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        useLayout(world, {3, 2});
        controller.selectItem(2);
        // The index alone moves, as the folder presenter moves it; the selection stays on the grid.
        static_cast<FolderPresenterHost&>(controller).shownPages().setPageIndex(1);
        world.store->updateRootPages(sampleRootPages({3, 2}));
        NotificationCenter::defaultCenter().post(LaunchpadLayoutDidReset);
        QCOMPARE(controller.shownPageIndex(), 0);
        world.clock.runPending();
        QCOMPARE(controller.selectedItemID(), std::optional<QString>("p0a2"));
    }

    void oneReloadPerPublishedSettingValue()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        useLayout(world, {3});
        CellReloadCounter counter(world);
        controller.reloadCollectionView();
        const int perReload = counter.lookups;
        QVERIFY(perReload > 0);
        counter.lookups = 0;
        world.config.rows.assign(6);
        QCOMPARE(counter.lookups, 0); // from the main queue, not while the setting is being assigned
        world.clock.runPending();
        QCOMPARE(counter.lookups, perReload);
        // An assignment out of range is published twice: as assigned, then corrected.
        world.config.columns.assign(40);
        world.clock.runPending();
        QCOMPARE(counter.lookups, 3 * perReload);
        QCOMPARE(controller.settingsGridSize(), (GridSize{6, 9}));

        // The hidden-apps setting only re-runs an active search, and its current value changes nothing.
        counter.lookups = 0;
        world.config.showHiddenAppsInSearch.assign(world.config.showHiddenAppsInSearch.value());
        world.config.showHiddenAppsInSearch.assign(!world.config.showHiddenAppsInSearch.value());
        world.clock.runPending();
        QCOMPARE(counter.lookups, 0);
        controller.searchField()->setText("p0a");
        controller.applySearch(controller.searchField()->text());
        const int perSearch = counter.lookups;
        QVERIFY(perSearch > 0);
        world.config.showHiddenAppsInSearch.assign(world.config.showHiddenAppsInSearch.value());
        world.clock.runPending();
        QCOMPARE(counter.lookups, perSearch);
        world.config.showHiddenAppsInSearch.assign(!world.config.showHiddenAppsInSearch.value());
        world.clock.runPending();
        QCOMPARE(counter.lookups, 2 * perSearch);
    }

    void preferredPageIsClampedAndDotsFollow_data()
    {
        QTest::addColumn<int>("preferred");
        QTest::addColumn<int>("shown");
        QTest::newRow("past the end: the last page") << 10 << 2;
        QTest::newRow("negative: the first page") << -1 << 0;
        QTest::newRow("within") << 1 << 1;
    }
    void preferredPageIsClampedAndDotsFollow()
    {
        QFETCH(int, preferred);
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        // An empty page between full ones is not shown.
        std::vector<LauchpadItem> layout = sampleRootPages({2, 0, 3, 1});
        world.setLayout(layout);
        world.clock.advance(0.2);
        controller.reloadPagesFromManager(preferred);
        QTEST(controller.shownPageIndex(), "shown");
        QCOMPARE(controller.pageList().size(), std::size_t(3));
        QCOMPARE(controller.pageControl()->numberOfPages, 3);
        QCOMPARE(controller.pageControl()->currentPage, controller.shownPageIndex());
        QVERIFY(controller.pageControl()->isVisible());
        useLayout(world, {2});
        QVERIFY(!controller.pageControl()->isVisible());
    }

    // More dots than the screen is wide (229 pages need about 4,100 px): the row stays on the screen and the
    // current page's dot shows wherever the user goes.
    void theDotsOfManyPagesStayOnTheScreen()
    {
        LauncherControllerFixture world(QSizeF(1920, 1080));
        LaunchpadViewController& controller = *world.controller;
        world.setLayout(sampleRootPages(std::vector<int>(229, 1)));
        world.clock.advance(0.2);
        PageIndicatorView* dots = controller.pageControl();
        for (const int page : {0, 1, 114, 227, 228}) {
            controller.reloadPagesFromManager(page);
            QCOMPARE(dots->numberOfPages, 229);
            QCOMPARE(dots->currentPage, page);
            const QRectF row = dots->sceneBoundingRect();
            QVERIFY2(row.left() >= 0 && row.right() <= 1920, qPrintable(QString::number(row.left())));
            const PageIndicatorRun run = dots->shownRun();
            QVERIFY(run.first <= page && page < run.first + run.count);
        }
    }

    void pageCommands()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        useLayout(world, {3, 2});
        controller.goToPreviousPage();
        QCOMPARE(controller.shownPageIndex(), 0);
        controller.goToNextPage();
        QCOMPARE(controller.shownPageIndex(), 1);
        QCOMPARE(ids(controller.itemsShown()), (QStringList{"p1a0", "p1a1"}));
        controller.goToNextPage(); // no wrap-around
        QCOMPARE(controller.shownPageIndex(), 1);
        controller.pageMotion().setPageTransitionStateForTesting(PageTransitionState::settlingWith(3));
        controller.goToPreviousPage();
        QCOMPARE(controller.shownPageIndex(), 1);
        controller.pageMotion().setPageTransitionStateForTesting({});
        controller.searchField()->setText("p");
        controller.applySearch("p");
        controller.goToPreviousPage(); // nothing during a search
        QCOMPARE(controller.shownPageIndex(), 1);
        QCOMPARE(controller.search().pageIndex(), 0);
    }

    void sizeChangesOverFivePercentReload()
    {
        LauncherControllerFixture world(QSizeF(1000, 800));
        LaunchpadViewController& controller = *world.controller;
        QCOMPARE(controller.lastViewSize(), QSizeF(1000, 800));
        const qreal itemWidth = controller.mainCollectionView()->flowLayout().itemSize.width();
        controller.setViewSize(QSizeF(1040, 800));
        controller.layoutSubtreeIfNeeded();
        QCOMPARE(controller.lastViewSize(), QSizeF(1000, 800));
        QCOMPARE(controller.mainCollectionView()->size().width(), 1040.0); // refitted
        QVERIFY(controller.mainCollectionView()->flowLayout().itemSize.width() >= itemWidth);
        controller.setViewSize(QSizeF(1060, 800));
        controller.layoutSubtreeIfNeeded();
        QCOMPARE(controller.lastViewSize(), QSizeF(1060, 800));
    }

    void aMouseSelectionIsUndone()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        useLayout(world, {3});
        LaunchpadCollectionView* grid = controller.mainCollectionView();
        controller.didSelectItems(*grid, {{0, 1}}, SelectionCause::Keyboard);
        grid->selectItem({0, 1});
        controller.didSelectItems(*grid, {{0, 1}}, SelectionCause::Keyboard);
        QCOMPARE(controller.selectedItemID(), std::optional<QString>("p0a1"));
        controller.didSelectItems(*grid, {{0, 1}}, SelectionCause::Mouse);
        QCOMPARE(controller.selectedItemID(), std::nullopt);
    }

    void clickOnAnApplicationClosesAndLaunchesLater()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        useLayout(world, {3});
        waitForGlobalQueues(); // icon workers read the fake workspace
        world.workspace.locate = [](const QString& id) { return "/Applications/" + id + ".app"; };
        // A real click in the scene, on the second cell.
        const QRectF cell = *controller.mainCollectionView()->sceneFrameForItem({0, 1});
        test::pressMouse(world.scene, cell.center());
        test::releaseMouse(world.scene, cell.center());
        QCOMPARE(world.printed.size(), 1);
        QVERIFY(world.printed[0].startsWith("Launch app: AppInfo(bundleID: \"com.example.p0a1\""));
        QCOMPARE(world.window.closeCount, 1);
        world.clock.advance(0.19);
        QVERIFY(world.workspace.openedApplications.isEmpty());
        // A second launch during the close opens that application too, without a second close.
        controller.itemClicked({0, 2});
        world.clock.advance(0.01);
        QCOMPARE(world.workspace.openedApplications, QStringList{"/Applications/com.example.p0a1.app"});
        world.clock.advance(0.2);
        QCOMPARE(world.workspace.openedApplications.size(), 2);
        QCOMPARE(world.window.closeCount, 1);
        // Without a window controller the application still opens.
        controller.setMainWindowController(nullptr);
        controller.itemClicked({0, 0});
        world.clock.advance(0.2);
        QCOMPARE(world.workspace.openedApplications.size(), 3);
        // An application found nowhere opens nothing and says nothing more.
        waitForGlobalQueues(); // icon workers read the fake workspace
        world.workspace.locate = {};
        world.printed.clear();
        controller.itemClicked({0, 0});
        world.clock.advance(0.2);
        QCOMPARE(world.workspace.openedApplications.size(), 3);
        QCOMPARE(world.printed.size(), 1);
    }

    void emptyAreaClicksHideUnlessAFolderIsShown()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        world.setLayout({test::samplePage("p", {test::sampleApp("a"), folderOf("F", {"x", "y"})})});
        world.clock.advance(0.2);
        controller.openFolder(controller.itemsShown()[1]);
        QVERIFY(controller.isShowingFolder());
        controller.emptyAreaClicked();
        QCOMPARE(world.window.closeCount, 0);
        // Launching from inside the folder closes the launcher.
        waitForGlobalQueues(); // icon workers read the fake workspace
        world.workspace.locate = [](const QString& id) { return "/Applications/" + id + ".app"; };
        controller.itemClicked({0, 0});
        QCOMPARE(world.window.closeCount, 1);
        world.clock.advance(0.2);
        QCOMPARE(world.workspace.openedApplications, QStringList{"/Applications/com.example.x.app"});
        world.window.finishClose();
        controller.closeFolder();
        world.links.tickAll();
        controller.emptyAreaClicked();
        QCOMPARE(world.window.closeCount, 2);
        controller.emptyAreaClicked(); // during the close: nothing more
        QCOMPARE(world.window.closeCount, 2);
    }

    void aBackgroundClickSettlesPaging()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        // The background begins a drag at every press; a short press ends with the click alone.
        controller.backgroundDragBegan();
        QVERIFY(controller.isInteractionBusy());
        world.setLayout(sampleRootPages({2}));
        world.clock.advance(0.2);
        QVERIFY(controller.layoutRefresh().pendingPagesReloadAfterPaging());
        controller.backgroundClicked();
        QCOMPARE(controller.pageMotion().pageTransitionState(), PageTransitionState{});
        QCOMPARE(world.window.closeCount, 1);
        world.clock.advance(0.2);
        QCOMPARE(ids(controller.itemsShown()), (QStringList{"p0a0", "p0a1"}));
    }

    void aSecondFolderClickReplacesThePendingOpening()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        world.setLayout({test::samplePage("p", {folderOf("F1", {"a"}), folderOf("F2", {"b", "c"})})});
        world.clock.advance(0.2);
        controller.itemClicked({0, 0});
        world.clock.advance(0.1);
        controller.itemClicked({0, 1});
        world.clock.advance(0.11);
        QVERIFY(!controller.isShowingFolder());
        world.clock.advance(0.01);
        QVERIFY(controller.isShowingFolder());
        QCOMPARE(controller.activeFolder()->id(), QStringLiteral("F2"));
        QCOMPARE(ids(controller.itemsShown()), (QStringList{"b", "c"}));
        // The folder grid's cells belong to the folder grid; a cell of neither grid to none.
        const auto located = controller.locateCell(controller.folderCollectionView()->cellForItem({0, 1}));
        QVERIFY(located);
        QCOMPARE(located->first, controller.folderCollectionView());
        QCOMPARE(located->second, (IndexPath{0, 1}));
        LaunchpadItemCell stray;
        QCOMPARE(controller.locateCell(&stray), std::nullopt);
    }

    void aFolderKeepsItsPaginationWhenRowsChange()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        world.setLayout({test::samplePage("p", {folderOf("F", {"a", "b", "c"})})});
        world.clock.advance(0.2);
        controller.openFolder(controller.itemsShown()[0]);
        const auto cached = controller.cachedFolderGridSize();
        QVERIFY(cached);
        world.config.rows.assign(9);
        world.clock.runPending();
        QCOMPARE(controller.cachedFolderGridSize(), cached);
        QCOMPARE(ids(controller.itemsShown()), (QStringList{"a", "b", "c"}));
    }

    // Saves that keep failing (the data folder was replaced by a file, so the file system refuses them) are told
    // once, at the foot of the launcher, with the system's reason, however often they are tried again and whichever
    // edit saved (the launcher's, or the settings window's straight through the store); the notice goes by itself
    // when the folder is back and a retry writes, and the retries stop. A hide or a show is kept as the rename is; a
    // reset whose save failed changed nothing, so its retry has nothing new to write: the notice goes at once.
    void aFailingSaveIsToldOnceUntilOneIsWritten_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::newRow("folder renamed: its delayed save") << "rename";
        QTest::newRow("application hidden: its save at once") << "hide";
        QTest::newRow("application shown in the settings: the store's save") << "unhide";
        QTest::newRow("layout reset in the settings: the store's save") << "reset";
    }
    void aFailingSaveIsToldOnceUntilOneIsWritten()
    {
        QFETCH(QString, edit);
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        world.setLayout({test::samplePage("r0", {test::sampleApp("a"), test::sampleApp("b"), test::folderOf("f", {"c"})})});
        world.show();
        if (edit == "unhide")
            world.store->hideApp(test::sampleApp("b"));
        // A layout of the user's on disk, which the reset's import replaces.
        if (edit == "reset") {
            world.store->updateRootPages(
                {test::samplePage("r0", {test::folderOf("f", {"c"}), test::sampleApp("b"), test::sampleApp("a")})});
            world.store->saveCurrentState();
        }
        world.clock.advance(0.3);
        SaveFailureNoticeView* notice = controller.saveFailureNotice();
        QVERIFY(!notice->isVisible());
        QSignalSpy visibility(notice, &QGraphicsObject::visibleChanged);

        test::FolderTakenByFile dataFolder(world.storage.path());
        QVERIFY(dataFolder.isTaken());
        if (edit == "rename")
            controller.folderPresenter().renameFolder("f", "Work");
        else if (edit == "hide")
            controller.menus().hideAppFromMenu(test::sampleApp("a"));
        else if (edit == "unhide")
            world.store->unhideApp("com.example.b");
        else
            QVERIFY_THROWS_EXCEPTION(LauchpadItemManager::StateFileError, world.store->importLayout());
        runSaves(world, 0.5);
        const int tried = world.stateFileWrites->load();
        QVERIFY(tried >= 1);
        QVERIFY(notice->isVisible());
        if (edit == "reset") {
            // The store changed nothing when its save failed: the retry finds nothing new to write, and nothing fails.
            runSaves(world, 5);
            QCOMPARE(world.stateFileWrites->load(), tried);
            QVERIFY(!notice->isVisible());
            return;
        }
        for (int retry = 0; retry < 3; ++retry)
            runSaves(world, 5);
        QVERIFY(world.stateFileWrites->load() >= tried + 3);
        QVERIFY(notice->isVisible());
        QCOMPARE(visibility.count(), 1);
        const QString shown = notice->detailLines().join(QLatin1Char(' '));
        QVERIFY2(shown.contains(QStringLiteral("Not a directory")), qPrintable(shown));
        QVERIFY(noticeStandsAboveTheDots(world));

        QVERIFY(dataFolder.restore());
        runSaves(world, 5);
        QVERIFY(!notice->isVisible());
        QCOMPARE(visibility.count(), 2);
        QFile file(world.storage.path() + QStringLiteral("/launchpad_state.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(LauchpadItemManager::decodeState(file.readAll()).rootPages, world.store->rootPages());
        const int written = world.stateFileWrites->load();
        runSaves(world, 60);
        QCOMPARE(world.stateFileWrites->load(), written);
    }

    // A state file that does not decode, on a disk too full for a copy of it (a process that may write no file past
    // 1 MiB, a state file of 2 MiB): the launcher shows the layout built instead and tells, as it tells a save that
    // fails, why the layout is not saved yet (the file holds no layout that can be read) and that it keeps trying; nothing writes
    // over the file meanwhile. The retry finds it held still, moves it aside whole and saves, and the notice tells
    // where it was kept.
    void anUnreadableStateFileThatCannotBeKeptIsToldAndTriedAgain()
    {
        LauncherControllerFixture world;
        const QString statePath = world.storage.path() + QStringLiteral("/launchpad_state.json");
        const auto fileAt = [](const QString& path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray damaged = "{damaged" + QByteArray(2 << 20, ' ');
        {
            QFile file(statePath);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(damaged) == damaged.size());
        }
        const auto run = [&world](double seconds) {
            world.clock.advance(seconds);
            waitForGlobalQueues();
            world.clock.runPending();
        };
        const auto failedSaves = [&world] {
            return world.printed.filter(QStringLiteral("❌ Failed to save data: Could not keep a copy")).size();
        };

        test::FileSizeLimit fullDisk(1 << 20);
        QVERIFY(fullDisk.isSet());
        world.controller.reset();
        world.stateFileWrites->store(0);
        world.installedApps->set(test::scanOf({"a", "b"}));
        world.store = test::makeQuietStore(world.storage.path(), world.stateFileWrites, world.installedApps);
        world.makeController();
        world.show();
        run(0.3);
        QVERIFY(world.store->loadedFrom() != LauchpadItemManager::Source::savedState);
        QVERIFY(!world.controller->itemsShown().empty());
        SaveFailureNoticeView* notice = world.controller->saveFailureNotice();
        QVERIFY(notice->isVisible());
        const QString shown = notice->detailLines().join(QLatin1Char(' '));
        QVERIFY2(shown.contains(QStringLiteral("holds no layout that can be read")) && shown.contains(QStringLiteral("keeps trying")),
                 qPrintable(shown));
        QCOMPARE(fileAt(statePath), damaged);
        QCOMPARE(QDir(world.storage.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"launchpad_state.json"});
        QCOMPARE(world.stateFileWrites->load(), 0);
        QCOMPARE(failedSaves(), 0);

        // The retry finds it held still: it is moved aside, which takes no room.
        run(5);
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->title(), QStringLiteral("Layout Not Read"));
        QCOMPARE(notice->toolTip(), QStringLiteral("Layout Not Read\nThe saved layout could not be read and was kept as \"%1\".")
                                        .arg(statePath + QStringLiteral(".unreadable")));
        QCOMPARE(fileAt(statePath + QStringLiteral(".unreadable")), damaged);
        QCOMPARE(LauchpadItemManager::decodeState(fileAt(statePath)).rootPages, world.store->rootPages());
        run(60);
        QCOMPARE(world.stateFileWrites->load(), 1);
    }

    // Settings that cannot be written (their folder is a file) are told in the same notice, once, with their file and
    // the system's reason, and tried again until the folder is back: then the notice goes and the file holds the
    // change. When the layout cannot be saved either, the notice says both.
    void settingsThatCannotBeSavedAreToldInTheNotice_data()
    {
        QTest::addColumn<bool>("layoutToo");
        QTest::newRow("settings") << false;
        QTest::newRow("layout and settings") << true;
    }
    void settingsThatCannotBeSavedAreToldInTheNotice()
    {
        QFETCH(bool, layoutToo);
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        world.setLayout({test::samplePage("r0", {test::sampleApp("a"), test::folderOf("f", {"c"})})});
        world.show();
        world.clock.advance(0.3);
        SaveFailureNoticeView* notice = controller.saveFailureNotice();
        QVERIFY(!notice->isVisible());
        QSignalSpy visibility(notice, &QGraphicsObject::visibleChanged);

        test::FolderTakenByFile settingsFolder(world.settingsFolder());
        QVERIFY(settingsFolder.isTaken());
        std::optional<test::FolderTakenByFile> dataFolder;
        if (layoutToo) {
            dataFolder.emplace(world.storage.path());
            controller.folderPresenter().renameFolder("f", "Work");
        }
        world.config.isLaunchpadFullscreen.assign(true);
        runSaves(world, 0.5);
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->title(), layoutToo ? QStringLiteral("Layout and Settings Not Saved")
                                            : QStringLiteral("Settings Not Saved"));
        const QString shown = notice->detailLines().join(QLatin1Char(' '));
        QVERIFY2(shown.contains(QStringLiteral("com.zentrova.Quillspan.plist\": Not a directory")), qPrintable(shown));
        QCOMPARE(shown.contains(QStringLiteral("launchpad_state.json\": Not a directory")), layoutToo);
        QCOMPARE(notice->detailLines().last(), QStringLiteral("Quillspan keeps trying to save your changes."));
        QVERIFY(noticeStandsAboveTheDots(world));
        for (int retry = 0; retry < 3; ++retry)
            runSaves(world, UserDefaults::saveRetryDelay);
        QVERIFY(notice->isVisible());
        QCOMPARE(visibility.count(), 1);

        QVERIFY(settingsFolder.restore());
        if (dataFolder)
            QVERIFY(dataFolder->restore());
        runSaves(world, UserDefaults::saveRetryDelay);
        QVERIFY(!notice->isVisible());
        QCOMPARE(visibility.count(), 2);
        QVERIFY(UserDefaults(world.settingsFile()).boolForKey(QStringLiteral("launchpad.fullscreen")));
    }

    // A layout that cannot be encoded (in use, one over the state file's cap; here a date that has no JSON number)
    // is told with the encoder's reason, but not as a save that is tried again: no retry can help, and none is
    // made. The file on disk stays as it was.
    void aLayoutThatCannotBeEncodedIsToldWithoutRetries()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        const LauchpadItem undated("x", "x", LauchpadItem::AppInfo{"com.example.x", qQNaN(), {}});
        world.setLayout({test::samplePage("r0", {test::sampleApp("a"), test::folderOf("f", {"c"})})});
        world.store->saveCurrentState();
        QFile file(world.storage.path() + QStringLiteral("/launchpad_state.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        world.setLayout({test::samplePage("r0", {test::sampleApp("a"), test::folderOf("f", {"c"}), undated})});
        world.show();
        world.clock.advance(0.3);
        SaveFailureNoticeView* notice = controller.saveFailureNotice();
        const auto failedSaves = [&world] {
            return world.printed.filter(QStringLiteral("❌ Failed to save data: ")).size();
        };

        controller.folderPresenter().renameFolder("f", "Work");
        runSaves(world, 0.5);
        QCOMPARE(failedSaves(), 1);
        QVERIFY(notice->isVisible());
        const QString shown = notice->detailLines().join(QLatin1Char(' '));
        QVERIFY2(shown.startsWith(QStringLiteral("The modification date is not a finite number.")), qPrintable(shown));
        QVERIFY2(!shown.contains(QStringLiteral("keeps trying")), qPrintable(shown));
        runSaves(world, 60);
        QCOMPARE(failedSaves(), 1);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }

    void launchesOnlyVerifiedBundlesVerbatim()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        SystemWorkspace system(QDBusConnection(QStringLiteral("no bus"))); // nothing here is revealed
        Workspace::setShared(&system);
        const QString out = test::isolatedDirectory() + "/launched";
        const QString applications = test::systemRoot() + "/Applications";
        const auto install = [&](const QString& name, const QString& id, const QString& executable,
                                 const QString& record) {
            test::AppBundleFixture bundle;
            bundle.fileName = name;
            bundle.bundleIdentifier = id;
            bundle.executable = executable;
            bundle.script = recordingScript(out + "-" + record);
            return bundle.writeTo(applications);
        };
        const QString odd = install("Odd 'name' \"q\" $(touch pwned) x", "com.example.odd", "run", "odd");
        const QString evil = install("Evil", "com.example.evil", "run", "evil");
        install("Dots", "com.example.dots", "../x", "dots");
        QVERIFY(!odd.isEmpty() && !evil.isEmpty());
        const auto launch = [&](const QString& id, const QByteArray& bookmark) {
            controller.launchAppItem(LauchpadItem(id, id, LauchpadItem::AppInfo{id, 0, bookmark}));
            world.clock.advance(0.2);
        };

        // Found by its identifier; the odd path reaches the program as it is, with no shell in between.
        launch("com.example.odd", {});
        QTRY_COMPARE(readAll(out + "-odd"), odd + "/Contents/MacOS/run\n");
        QVERIFY(!QFile::exists(QDir::currentPath() + "/pwned"));

        // A bookmark doctored to point at another application opens the item's own one.
        QFile::remove(out + "-odd");
        launch("com.example.odd", Bookmark::create(evil).value());
        QTRY_VERIFY(QFile::exists(out + "-odd"));
        QVERIFY(!QFile::exists(out + "-evil"));

        // An executable named outside its folder is refused and reported.
        world.printed.clear();
        launch("com.example.dots", {});
        QCOMPARE(world.printed.size(), 2);
        QVERIFY2(world.printed[1].startsWith("Failed to launch app: "), qPrintable(world.printed[1]));
        QVERIFY(!QFile::exists(out + "-dots"));
        // Icon loads on the worker queues may still be asking this workspace.
        Workspace::setShared(&world.workspace);
        waitForGlobalQueues();
    }
};

QUILLSPAN_TEST_MAIN(tst_LaunchpadViewController)
#include "tst_LaunchpadViewController.moc"
