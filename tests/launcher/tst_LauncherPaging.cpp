// Paging the launcher controller in virtual time: the sliding page change and its pictures, the wheel, trackpad
// scrolls, empty-area drags and two-finger swipes, the live offset, the spring-back, and what hiding does to them.

#include "LauncherControllerFixture.h"
#include "SceneEvents.h"

#include "launcher/PageSnapshot.h"
#include "views/DesktopBackgroundView.h"
#include "views/LaunchpadItemCell.h"

#include <QGraphicsView>
#include <QLineEdit>
#include <QPainter>
#include <QWheelEvent>

using namespace quill;
using test::LauncherControllerFixture;

namespace {

// Sets the sample pages, then lets 0.2 s of virtual time pass, as every test here does before it
// acts.
void useLayout(LauncherControllerFixture& world, std::initializer_list<int> counts)
{
    world.setLayout(test::sampleRootPages(counts));
    world.clock.advance(0.2);
}

// The old page's pictures, when a transition shows them.
PageSnapshotView* snapshotOf(LaunchpadViewController& controller)
{
    // Only the first snapshot child counts; null means no transition pictures are shown.
    for (QGraphicsItem* child : controller.mainCollectionContainer()->childItems())
        if (auto* snapshot = dynamic_cast<PageSnapshotView*>(child))
            return snapshot;
    return nullptr;
}

// The grid's visible cells by their index paths (null where a cell is not an item cell).
QHash<IndexPath, LaunchpadItemCell*> itemCellsOf(const LaunchpadCollectionView& grid)
{
    QHash<IndexPath, LaunchpadItemCell*> cells;
    // Keyed by index path, so comparing two such hashes checks cell identity: equal hashes mean
    // the very same cell objects at the same paths.
    for (const IndexPath& path : grid.indexPathsForVisibleItems())
        cells.insert(path, qobject_cast<LaunchpadItemCell*>(grid.cellForItem(path)));
    return cells;
}

qreal gridOffset(LaunchpadViewController& controller)
{
    // The main grid's horizontal translation, which the slide and the live drag move; 0 means the
    // grid is at rest.
    return controller.mainCollectionView()->transform().dx();
}

// Builds a trackpad scroll with only a horizontal delta. Momentum defaults to none, so each event
// is either a finger phase or a momentum phase.
ScrollWheelEvent trackpad(ScrollWheelEvent::Phase phase, double dx, ScrollWheelEvent::Phase momentum = ScrollWheelEvent::none)
{
    ScrollWheelEvent event;
    event.phase = phase;
    event.momentumPhase = momentum;
    event.scrollingDeltaX = dx;
    return event;
}

// Builds a horizontal swipe update; only the x parts of translation and velocity are set.
SwipeUpdate swipe(SwipePhase phase, double timestamp, double translation, double velocity)
{
    SwipeUpdate update;
    update.phase = phase;
    update.timestamp = timestamp;
    update.translation.dx = translation;
    update.velocity.dx = velocity;
    return update;
}

// The launcher on screen: a shown window over the scene, the controller's show path run.
struct ShownLauncher {
    // Shows a 1920 by 1080 view over the scene before running the controller's show path. Tests
    // that need real wheel events or the swipe detector create one.
    explicit ShownLauncher(LauncherControllerFixture& world) : window(&world.scene)
    {
        window.resize(1920, 1080);
        window.show();
        world.show();
    }
    QGraphicsView window;
};

} // namespace

class tst_LauncherPaging : public QObject {
    Q_OBJECT

private slots:
    void aPageChangeSlidesOnceAndSettles()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        useLayout(world, {3, 2, 1});
        controller.goToNextPage();
        QCOMPARE(controller.shownPageIndex(), 1);
        QCOMPARE(controller.itemsShown().size(), std::size_t(2));
        // The new page is already the shown one while the slide still runs; settlingWith(1) names
        // the page being settled on.
        QCOMPARE(controller.pageMotion().pageTransitionState(), PageTransitionState::settlingWith(1));
        QVERIFY(snapshotOf(controller));
        // One picture per cell of the old page, each just where that cell stood and no larger: nothing else.
        const QList<QGraphicsItem*> pictures = snapshotOf(controller)->childItems();
        // The old page had 3 items, so there are 3 pictures, each at its cell's frame in the flow
        // layout.
        QCOMPARE(pictures.size(), 3);
        const LaunchpadCollectionView& grid = *controller.mainCollectionView();
        for (int i = 0; i < 3; ++i)
            QCOMPARE(pictures[i]->mapRectToParent(pictures[i]->boundingRect()),
                     grid.flowLayout().frameForItem(i, grid.size().width()));
        // Asked again while the page settles: dropped, in either direction.
        controller.goToNextPage();
        // Neither call changes the page, because the transition to page 1 is still settling.
        controller.goToPreviousPage();
        QCOMPARE(controller.shownPageIndex(), 1);
        // 0.82 s of frames lets the slide finish: the state clears, the pictures go and the grid
        // returns to offset 0.
        test::runFrames(world.clock, world.links, 0.82);
        QCOMPARE(controller.pageMotion().pageTransitionState(), PageTransitionState{});
        QVERIFY(!snapshotOf(controller));
        QCOMPARE(gridOffset(controller), 0.0);
        QVERIFY(!controller.isInteractionBusy());
        // Once idle, the controller takes a page request again.
        controller.goToNextPage();
        QCOMPARE(controller.shownPageIndex(), 2);
    }

    // The end of a slide configures the new page's cells where they stand: the same cells at the same places,
    // each showing its item with the picture it already had, so the frame that ends the slide draws no cell anew.
    void theEndOfASlideKeepsTheNewPagesCells()
    {
        LauncherControllerFixture world;
        useLayout(world, {3, 4});
        world.controller->goToNextPage();
        const LaunchpadCollectionView& grid = *world.controller->mainCollectionView();
        // 0.2 s in, the slide still runs and the new page's 4 cells are already visible.
        test::runFrames(world.clock, world.links, 0.2);
        QVERIFY(world.controller->pageMotion().pageTransitionState().isSettling());
        const QHash<IndexPath, LaunchpadItemCell*> sliding = itemCellsOf(grid);
        QCOMPARE(sliding.size(), 4);
        // Keeps each cell's icon cache key, so after the slide the test can tell the same picture
        // from a redrawn one.
        QHash<IndexPath, qint64> pictures;
        for (auto it = sliding.cbegin(); it != sliding.cend(); ++it)
            pictures.insert(it.key(), it.value()->iconContainer()->image().cacheKey());

        // Another 0.7 s ends the slide.
        test::runFrames(world.clock, world.links, 0.7);
        QCOMPARE(world.controller->pageMotion().pageTransitionState(), PageTransitionState{});
        // The same keys and the same cell pointers: no cell was replaced.
        QCOMPARE(itemCellsOf(grid), sliding);
        for (auto it = sliding.cbegin(); it != sliding.cend(); ++it) {
            const LaunchpadItemCell& cell = *it.value();
            QVERIFY(cell.isVisible());
            QCOMPARE(cell.pos(), grid.flowLayout().frameForItem(it.key().item, grid.size().width()).topLeft());
            const LauchpadItem& item = world.controller->itemsShown()[std::size_t(it.key().item)];
            QCOMPARE(cell.titleLabel()->text(), item.title().value());
            QCOMPARE(cell.iconContainer()->image().cacheKey(), pictures.value(it.key()));
        }
    }

    void aLinkThatCannotStartFinishesAtOnce()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        useLayout(world, {3, 2});
        // With frame links unable to start, the page change cannot animate, so it completes within
        // the call: no settling state, no pictures and no offset.
        world.links.setLinksCanStart(false);
        controller.goToNextPage();
        QCOMPARE(controller.shownPageIndex(), 1);
        QCOMPARE(controller.pageMotion().pageTransitionState(), PageTransitionState{});
        QVERIFY(!snapshotOf(controller));
        QCOMPARE(gridOffset(controller), 0.0);
        QVERIFY(!controller.isInteractionBusy());
    }

    void aStaleTransitionOnlyRemovesItsPictures()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        useLayout(world, {3, 2});
        controller.goToNextPage();
        test::runFrames(world.clock, world.links, 0.2);
        // 0.2 s into the slide, the grid lies strictly between rest and a full 1920 page.
        const qreal drawn = gridOffset(controller);
        QVERIFY(drawn > 0 && drawn < 1920);
        // Marks the running transition as settling on page 7, which is not the page it slides to.
        // The next frame then only removes the pictures and stops the link, keeping the state it
        // was given and the grid where it was drawn.
        controller.pageMotion().setPageTransitionStateForTesting(PageTransitionState::settlingWith(7));
        test::runFrames(world.clock, world.links, 0.02);
        QVERIFY(!snapshotOf(controller));
        QVERIFY(!controller.pageMotion().isPageTransitionLinkRunning());
        QCOMPARE(controller.pageMotion().pageTransitionState(), PageTransitionState::settlingWith(7));
        QCOMPARE(gridOffset(controller), drawn);
    }

    // Halfway through, both pages show: the old one half gone to the left at half opacity, the new one half
    // come in from the right, fully opaque. Only cells are pictured, never the backdrop.
    void bothPagesShowHalfwayWithTheOldOneHalfFaded()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        // Every app resolves to a path, and every icon is a solid colour: red for ids with .p0a,
        // which are first-page items, and blue for the rest. That lets pixels tell the two pages
        // apart.
        world.workspace.locate = [](const QString& id) { return "/Applications/" + id + ".app"; };
        world.workspace.icon = [](const QString& path, int pixels) {
            QImage icon(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
            icon.fill(path.contains(".p0a") ? Qt::red : Qt::blue);
            return icon;
        };
        // The 14 items of the first page reach a second row; the second page holds one item.
        useLayout(world, {14, 1});
        // Icons are drawn on worker queues; the cells show them once those are back.
        waitForGlobalQueues();
        world.clock.runPending();
        // Hides the wallpaper, so the black fill shows wherever no cell is pictured.
        controller.wallpaperView()->hide();
        const qreal width = controller.mainCollectionView()->size().width();
        const auto iconCentre = [&](int item) {
            auto* cell = qobject_cast<LaunchpadItemCell*>(controller.mainCollectionView()->cellForItem({0, item}));
            return cell->iconContainer()->sceneBoundingRect().center();
        };
        // An old cell on the right half, in the second row; the new page's only cell, top left.
        const QPointF oldCentre = iconCentre(13);
        const QPointF newCentre = iconCentre(0);
        QVERIFY(oldCentre.x() > width / 2 && newCentre.x() < width / 2 && oldCentre.y() > newCentre.y() + 50);

        controller.goToNextPage();
        world.links.tickAll(); // the first frame starts the clock
        world.clock.runPending();
        // 0.4 s after that first frame the slide is halfway, so the offset is half the grid's
        // rounded width.
        world.clock.advance(0.4);
        world.links.tickAll();
        world.clock.runPending();
        QCOMPARE(gridOffset(controller), std::round(width) / 2);

        // Renders the scene onto black, so a red icon drawn at half opacity reads as red near 128
        // with green and blue at 0.
        QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
        frame.fill(Qt::black);
        QPainter painter(&frame);
        world.scene.render(&painter, QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1080));
        painter.end();
        // The old cell has moved half a width to the left; the new cell sits half a width to the
        // right of its final place.
        const QColor old = frame.pixelColor((oldCentre - QPointF(width / 2, 0)).toPoint());
        QVERIFY2(qAbs(old.red() - 128) <= 2 && old.green() == 0 && old.blue() == 0, qPrintable(old.name()));
        QCOMPARE(frame.pixelColor((newCentre + QPointF(width / 2, 0)).toPoint()), QColor(Qt::blue));
        // Where the old page's picture has no cell, nothing is drawn over the black.
        QCOMPARE(frame.pixelColor(QPointF(oldCentre.x() - width / 2, oldCentre.y() + 400).toPoint()), QColor(Qt::black));
    }

    void hidingFinishesARunningTransition()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        useLayout(world, {3, 2});
        controller.goToNextPage();
        test::runFrames(world.clock, world.links, 0.2);
        // Hiding mid-slide finishes the slide: the state clears, the pictures go and the offset
        // returns to 0.
        controller.viewWillDisappear();
        QCOMPARE(controller.pageMotion().pageTransitionState(), PageTransitionState{});
        QVERIFY(!snapshotOf(controller));
        QCOMPARE(gridOffset(controller), 0.0);
        // Shown again, the launcher takes a page change at once, so no transition was left
        // blocking it.
        world.show();
        controller.goToPreviousPage();
        QCOMPARE(controller.shownPageIndex(), 0);
    }

    // Inside a folder the folder grid pages, and its own item is what the hand and the slide move.
    void aFolderPagesItsOwnGrid()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        std::vector<LauchpadItem> apps;
        // 80 apps on one folder page are more than the folder grid shows at once, which gives at
        // least two folder pages.
        for (int i = 0; i < 80; ++i)
            apps.push_back(test::sampleApp(QStringLiteral("f%1").arg(i)));
        const LauchpadItem folder("F", "F", LauchpadItem::Folder{{test::samplePage("F-page-0", std::move(apps))}});
        world.setLayout({test::samplePage("p", {folder}), test::samplePage("q", {test::sampleApp("a")})});
        world.clock.advance(0.2);
        controller.openFolder(controller.itemsShown()[0]);
        // A second of frames lets the folder finish opening.
        test::runFrames(world.clock, world.links, 1.0);
        QVERIFY(controller.isShowingFolder() && controller.pageList().size() >= 2);
        LaunchpadCollectionView* folderGrid = controller.folderCollectionView();
        // With the folder open, the folder grid is the layer that gestures and slides move.
        QCOMPARE(controller.interactiveLayer(), folderGrid);
        controller.goToNextPage();
        QCOMPARE(controller.shownPageIndex(), 1);
        // The positive offset shows that the folder grid slides, not the main grid.
        QVERIFY(folderGrid->transform().dx() > 0);
        test::runFrames(world.clock, world.links, 1.0);
        QCOMPARE(folderGrid->transform().dx(), 0.0);
        QCOMPARE(controller.pageMotion().pageTransitionState(), PageTransitionState{});
    }

    void aSearchPagesItsOwnPages()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        // Searching "p" over two pages of 30 items each yields at least two result pages.
        useLayout(world, {30, 30});
        controller.searchField()->setText("p");
        controller.applySearch("p");
        QVERIFY(controller.search().pages().size() >= 2);
        ScrollWheelEvent wheel;
        // A single downward wheel step with a timestamp is taken. It turns the search to its
        // second page, while the layout's shown page stays 0.
        wheel.scrollingDeltaY = -1;
        wheel.timestamp = 5;
        QVERIFY(controller.pageMotion().handleScrollWheel(wheel));
        QCOMPARE(controller.search().pageIndex(), 1);
        QCOMPARE(controller.shownPageIndex(), 0);
    }

    // Real wheel events at the window: one page per wheel gesture, a positive delta going back.
    void theWheelTurnsOnePagePerGesture()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        useLayout(world, {3, 2, 1});
        ShownLauncher shown(world);
        // Wheel timestamps in milliseconds, 20 apart within a gesture; adding 1000 later makes a
        // pause that ends the gesture.
        quint64 stamp = 1000;
        const auto turn = [&](int angle, int events) {
            for (int i = 0; i < events; ++i) {
                const QPointF at(960, 500);
                // A wheel event with only a vertical angle delta and no scroll phase, as a plain
                // mouse wheel sends.
                QWheelEvent event(at, shown.window.mapToGlobal(at.toPoint()), QPoint(), QPoint(0, angle), Qt::NoButton,
                                  Qt::NoModifier, Qt::NoScrollPhase, false);
                event.setTimestamp(stamp);
                QApplication::sendEvent(shown.window.viewport(), &event);
                stamp += 20;
                // 20 ms of frames per event keeps virtual time in step with the timestamps.
                test::runFrames(world.clock, world.links, 0.02);
            }
        };
        // Ten notches down in one gesture turn a single page.
        turn(-120, 10);
        QCOMPARE(controller.shownPageIndex(), 1);
        test::runFrames(world.clock, world.links, 1.0); // the slide ends; the pause ends the gesture
        stamp += 1000;
        turn(-120, 3);
        QCOMPARE(controller.shownPageIndex(), 2);
        test::runFrames(world.clock, world.links, 1.0);
        stamp += 1000;
        // A positive angle turns back one page.
        turn(120, 3);
        QCOMPARE(controller.shownPageIndex(), 1);
    }

    void mostlyHorizontalScrollsWithoutPhasesAreNotTaken()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        useLayout(world, {3, 2});
        // There are no phases, and the horizontal -30 outweighs the vertical -10, so the
        // controller does not take the event and nothing pages.
        ScrollWheelEvent scroll;
        scroll.scrollingDeltaX = -30;
        scroll.scrollingDeltaY = -10;
        QVERIFY(!controller.pageMotion().handleScrollWheel(scroll));
        QCOMPARE(controller.shownPageIndex(), 0);
        QCOMPARE(controller.pageMotion().pageTransitionState(), PageTransitionState{});
    }

    void trackpadThresholds_data()
    {
        QTest::addColumn<double>("thresholdDuring");
        QTest::addColumn<double>("thresholdAtEnd");
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("springsBack");
        // The began -100 and changed -50 give 150 of travel. With a threshold of 150 during the
        // gesture, it pages. At the end, 150 against 150 springs back while 150 against 149 pages,
        // so the end check needs the travel to pass the threshold strictly.
        QTest::newRow("exactly the threshold during the gesture pages") << 150.0 << 150.0 << 1 << false;
        QTest::newRow("exactly the threshold at the end springs back") << 160.0 << 150.0 << 0 << true;
        QTest::newRow("past the threshold at the end pages") << 160.0 << 149.0 << 1 << false;
        QTest::newRow("short of it springs back") << 160.0 << 160.0 << 0 << true;
    }
    void trackpadThresholds()
    {
        QFETCH(double, thresholdDuring);
        QFETCH(double, thresholdAtEnd);
        QFETCH(int, page);
        QFETCH(bool, springsBack);
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        useLayout(world, {3, 2});
        // The threshold changes between the moves and the end, so the two checks are tested apart.
        world.config.pageGestureThreshold.assign(thresholdDuring);
        controller.pageMotion().handleScrollWheel(trackpad(ScrollWheelEvent::began, -100));
        QCOMPARE(controller.pageMotion().pageTransitionState().kind, PageTransitionState::dragging);
        controller.pageMotion().handleScrollWheel(trackpad(ScrollWheelEvent::changed, -50));
        test::runFrames(world.clock, world.links, 0.1);
        world.config.pageGestureThreshold.assign(thresholdAtEnd);
        controller.pageMotion().handleScrollWheel(trackpad(ScrollWheelEvent::ended, 0));
        QCOMPARE(controller.shownPageIndex(), page);
        QCOMPARE(controller.pageMotion().isSpringingBack(), springsBack);
        // Whatever was decided, a second of frames must leave no transition, no offset and nothing
        // busy.
        test::runFrames(world.clock, world.links, 1.0);
        QCOMPARE(controller.pageMotion().pageTransitionState(), PageTransitionState{});
        QCOMPARE(controller.pageMotion().currentInteractiveOffsetX(), 0.0);
        QVERIFY(!controller.isInteractionBusy());
    }

    void momentumNeitherMovesNorPagesButEndsTheGesture()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        useLayout(world, {3, 2});
        // The finger moved -20. The momentum event's -400 is added neither to the travel nor to
        // the target. The target stays at -12, the same 0.6 of the travel that turns a -100 drag
        // into -60.
        controller.pageMotion().handleScrollWheel(trackpad(ScrollWheelEvent::began, -20));
        controller.pageMotion().handleScrollWheel(trackpad(ScrollWheelEvent::none, -400, ScrollWheelEvent::changed));
        QCOMPARE(controller.pageMotion().accumulatedScrollDeltaX(), -20.0);
        QCOMPARE(controller.pageMotion().liveSwipeTargetOffsetX(), -12.0);
        // The momentum end still ends the gesture, and the gesture springs back rather than
        // paging.
        controller.pageMotion().handleScrollWheel(trackpad(ScrollWheelEvent::none, 0, ScrollWheelEvent::ended));
        QCOMPARE(controller.shownPageIndex(), 0);
        QCOMPARE(controller.pageMotion().pageTransitionState(), PageTransitionState{});
        QVERIFY(controller.pageMotion().isSpringingBack());
    }

    void theRubberBandOnTheFirstPageSpringsBack()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        useLayout(world, {3, 2});
        controller.emptyAreaDragBegan();
        // Drags 1000 to the right on the first page, where no previous page exists. The offset
        // stretches but stays well short of the travel, between 100 and 187.5.
        controller.emptyAreaDragChanged(1000);
        test::runFrames(world.clock, world.links, 1.0);
        const qreal stretched = controller.pageMotion().currentInteractiveOffsetX();
        QVERIFY(stretched > 100 && stretched < 187.5);
        // Releasing springs back to 0 within 0.2 s, and the page stays.
        controller.emptyAreaDragEnded(1000);
        QCOMPARE(controller.shownPageIndex(), 0);
        test::runFrames(world.clock, world.links, 0.2);
        QCOMPARE(controller.pageMotion().currentInteractiveOffsetX(), 0.0);
        QVERIFY(!controller.isInteractionBusy());
    }

    // On bare background, 4 points of travel are a click that hides the launcher; 5 are a drag that springs back.
    void aShortPressIsAClickAndALongerOneADrag()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        useLayout(world, {3, 2});
        // A point near the bottom-left corner that no item covers.
        const QPointF bare(30, 1070);
        QVERIFY(!controller.view()->hitItemInFront(bare));
        test::pressMouse(world.scene, bare);
        // 4 points of travel stay a click: the window closes and no drag begins.
        test::moveMouse(world.scene, bare + QPointF(4, 0));
        test::releaseMouse(world.scene, bare + QPointF(4, 0));
        QCOMPARE(world.window.closeCount, 1);
        QCOMPARE(controller.pageMotion().pageTransitionState(), PageTransitionState{});
        // Completes the close before the next press.
        world.window.finishClose();

        test::pressMouse(world.scene, bare);
        // 5 points start a drag: releasing springs back, and the window is not closed again.
        test::moveMouse(world.scene, bare + QPointF(5, 0));
        test::runFrames(world.clock, world.links, 0.1);
        test::releaseMouse(world.scene, bare + QPointF(5, 0));
        QCOMPARE(world.window.closeCount, 1);
        QVERIFY(controller.pageMotion().isSpringingBack());
        test::runFrames(world.clock, world.links, 0.2);
        QCOMPARE(controller.pageMotion().currentInteractiveOffsetX(), 0.0);
        QCOMPARE(controller.pageMotion().pageTransitionState(), PageTransitionState{});
    }

    void aNewGestureCatchesTheSpringBackWhereItIsDrawn()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        useLayout(world, {3, 2});
        controller.emptyAreaDragBegan();
        controller.emptyAreaDragChanged(-100);
        // A -100 drag settles at an offset of -60 after a second of frames.
        test::runFrames(world.clock, world.links, 1.0);
        QCOMPARE(controller.pageMotion().currentInteractiveOffsetX(), -60.0);
        controller.emptyAreaDragEnded(-100);
        // 0.04 s into the spring-back, the offset lies partway between -60 and 0.
        test::runFrames(world.clock, world.links, 0.04);
        const qreal drawn = controller.pageMotion().currentInteractiveOffsetX();
        QVERIFY(drawn < -1 && drawn > -59);
        // A new drag stops the spring-back and starts from where it was drawn. Its -10 sets a
        // target of -6, with no jump in the drawn offset.
        controller.emptyAreaDragBegan();
        controller.emptyAreaDragChanged(-10);
        QVERIFY(!controller.pageMotion().isSpringingBack());
        QCOMPARE(controller.pageMotion().liveSwipeOffsetX(), drawn);
        QCOMPARE(controller.pageMotion().currentInteractiveOffsetX(), drawn);
        QCOMPARE(controller.pageMotion().liveSwipeTargetOffsetX(), -6.0);
    }

    void aSpringBackFromRestIsAReset()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        // Springing back from offset 0 starts nothing: no spring-back state and no running link.
        controller.pageMotion().animateSwipeCancel(0);
        QVERIFY(!controller.pageMotion().isSpringingBack());
        QVERIFY(!controller.pageMotion().isSwipeCancelLinkRunning());
    }

    void swipes_data()
    {
        QTest::addColumn<double>("velocity"); // of the last movement; the swipe begins at rest
        QTest::addColumn<double>("translation");
        QTest::addColumn<int>("page");
        QTest::addColumn<double>("duration");
        // The last movement comes 0.25 s after the start: the acceleration is four times the velocity.
        QTest::newRow("a fast flick far enough: the shortest slide") << -10.0 << -0.2 << 1 << 0.15;
        // -0.05 still pages, with the longest slide of 0.8 s. -0.045 springs back even over -0.5
        // of travel, and -0.1 of travel springs back even for a fast flick.
        QTest::newRow("just fast enough: the longest slide") << -0.05 << -0.2 << 1 << 0.8;
        QTest::newRow("long but slow: springs back") << -0.045 << -0.5 << 0 << 0.0;
        QTest::newRow("fast but short: springs back") << -10.0 << -0.1 << 0 << 0.0;
        // A rightward swipe on the first page has no page to go to.
        QTest::newRow("towards no page: springs back") << 10.0 << 0.3 << 0 << 0.0;
    }
    void swipes()
    {
        QFETCH(double, velocity);
        QFETCH(double, translation);
        QFETCH(int, page);
        QFETCH(double, duration);
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        useLayout(world, {3, 2});
        ShownLauncher shown(world);
        // The swipe detector runs once the launcher is shown.
        QVERIFY(controller.pageMotion().isSwipeDetectorRunning());
        // The swipe begins at rest at time 10 and already puts paging into dragging.
        world.swipes->send(swipe(SwipePhase::began, 10.0, -0.013, 0));
        QCOMPARE(controller.pageMotion().pageTransitionState().kind, PageTransitionState::dragging);
        // The last movement comes 0.25 s after the start; the end at 10.3 then decides between a
        // page turn and a spring-back.
        world.swipes->send(swipe(SwipePhase::changed, 10.25, translation, velocity));
        world.swipes->send(swipe(SwipePhase::ended, 10.3, translation, velocity));
        QCOMPARE(controller.shownPageIndex(), page);
        // A page turn reports its slide duration; otherwise a spring-back must be running.
        if (page == 1)
            QCOMPARE(*controller.pageMotion().runningTransitionDuration(), duration);
        else
            QVERIFY(controller.pageMotion().isSpringingBack());
        test::runFrames(world.clock, world.links, 1.0);
        QCOMPARE(controller.pageMotion().pageTransitionState(), PageTransitionState{});
        QCOMPARE(controller.pageMotion().currentInteractiveOffsetX(), 0.0);
    }

    void swipesAreIgnoredWhileAnItemIsDragged()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        useLayout(world, {3, 2});
        ShownLauncher shown(world);
        LaunchpadCollectionView& main = *controller.mainCollectionView();
        // Starts dragging the second item of the first page from its centre, so a drag session is
        // active.
        controller.draggingSessionBegan(main, {0, 1}, main.mapToScene(main.frameForItem({0, 1})->center()));
        QVERIFY(controller.dragSession().isDragSessionActive());
        world.swipes->send(swipe(SwipePhase::began, 1, -0.05, 0));
        world.swipes->send(swipe(SwipePhase::ended, 1.1, -0.3, -3));
        QCOMPARE(controller.pageMotion().pageTransitionState(), PageTransitionState{});
        QCOMPARE(controller.shownPageIndex(), 0);
        // Ends the drag session opened above.
        controller.dragSession().cancelDragSession();
    }

    void aSwipeEndingWhileAPageSettlesLeavesTheTransitionRunning()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        useLayout(world, {3, 2, 1});
        ShownLauncher shown(world);
        // A page change is settling when the swipe arrives. The swipe's end adds neither a second
        // page turn nor a spring-back offset.
        controller.goToNextPage();
        world.swipes->send(swipe(SwipePhase::began, 1, -0.05, 0));
        world.swipes->send(swipe(SwipePhase::changed, 1.05, -0.3, -3));
        world.swipes->send(swipe(SwipePhase::ended, 1.06, -0.3, -3));
        QCOMPARE(controller.pageMotion().pageTransitionState(), PageTransitionState::settlingWith(1));
        QCOMPARE(controller.shownPageIndex(), 1);
        QVERIFY(controller.pageMotion().isPageTransitionLinkRunning());
        QCOMPARE(controller.pageMotion().currentInteractiveOffsetX(), 0.0);
    }

    // Without a touchpad the phased trackpad scrolls page; with one, the swipe detector does and scrolls do not.
    void trackpadScrollsPageOnlyWithoutTheSwipeDetector()
    {
        // Each case builds its own world, and canStart decides whether the swipe detector can run.
        for (bool touchpad : {true, false}) {
            LauncherControllerFixture world;
            LaunchpadViewController& controller = *world.controller;
            useLayout(world, {3, 2});
            world.swipes->canStart = touchpad;
            world.show();
            QCOMPARE(controller.pageMotion().isSwipeDetectorRunning(), touchpad);
            // A -200 phased scroll turns the page only when no swipe detector runs.
            controller.pageMotion().handleScrollWheel(trackpad(ScrollWheelEvent::began, -200));
            QCOMPARE(controller.shownPageIndex(), touchpad ? 0 : 1);
            // In both cases, hiding stops swipe tracking and the detector.
            controller.viewWillDisappear();
            QVERIFY(!world.swipes->isTracking());
            QVERIFY(!controller.pageMotion().isSwipeDetectorRunning());
        }
    }
};

QUILLSPAN_TEST_MAIN(tst_LauncherPaging)
#include "tst_LauncherPaging.moc"
