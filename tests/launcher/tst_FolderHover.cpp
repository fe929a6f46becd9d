// Folders under a drag, driven through the launcher's scene in virtual time: which resting pointer starts a hover,
// the drop while the creation square shows (on the target, off it, too early), the folder made when the square
// has run its course, a folder opened under the pointer (at once, without chrome fades, the dragged application
// off its root page), the exit after half a second outside the folder grid (one per stay), the root page that
// comes back, the cool-down after an exit, and the store after each.

#include "LauncherDragWorld.h"

#include "launcher/FolderNaming.h"
#include "launcher/FolderPages.h"
#include "views/FolderContainerViewController.h"
#include "views/PageIndicatorView.h"
#include "views/SearchFieldContainerView.h"

#include <QLineEdit>

using namespace quill;
using test::DragWorld;
using test::folderOf;
using test::ids;
using test::sampleApp;
using test::samplePage;
using test::storedFolder;
using test::storedPages;

namespace {

// Page 0: p0a0 ... p0a5 and folder "f" [x0, x1]; page 1: p1a0 ... p1a3 and folder "g" [y0].
std::vector<LauchpadItem> pagesWithFolders()
{
    return test::withItemsOnPage(
        test::withItemsOnPage(test::sampleRootPages({6, 4}), 0, {folderOf("f", {"x0", "x1"})}), 1,
        {folderOf("g", {"y0"})});
}

const QStringList firstPage{"p0a0", "p0a1", "p0a2", "p0a3", "p0a4", "p0a5", "f"};

// New ids "ID-1", "ID-2", ... in the order they are asked for.
void countIDs(LaunchpadViewController& c)
{
    c.dragSession().setItemIDMaker([n = 0]() mutable { return QStringLiteral("ID-%1").arg(++n); });
}

QList<QGraphicsObject*> rootChrome(LaunchpadViewController& c)
{
    return {c.searchFieldContainer(), c.menuButtonContainer(), c.mainCollectionContainer()};
}

} // namespace

// What a hover started: "nothing", "square" (the creation square behind the target) or "folder open".
void checkStarted(DragWorld& world, const QString& started)
{
    LaunchpadViewController& c = world.c();
    QCOMPARE(c.isShowingFolder(), started == "folder open");
    QCOMPARE(bool(c.dragSession().folderCreation().folderCreationAnimationView()), started == "square");
    if (started == "square")
        QCOMPARE(c.dragSession().folderCreation().pendingFolderCreationTarget()->id(), QStringLiteral("p0a3"));
    if (started == "folder open")
        QCOMPARE(c.activeFolder()->id(), QStringLiteral("f"));
    world.release(world.offGrid());
}

class tst_FolderHover : public QObject {
    Q_OBJECT

private slots:
    // What a pointer resting still for 0.6 s starts, by what lies under it.
    void hoverRules_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("started");
        QTest::newRow("a gap between icons") << "gap" << "nothing";
        QTest::newRow("the cool-down after leaving a folder") << "cool-down" << "nothing";
        QTest::newRow("a motion after the cool-down") << "cool-down over" << "square";
        QTest::newRow("a dragged folder") << "folder dragged" << "nothing";
        QTest::newRow("travel beyond 10 points") << "travel 11" << "nothing";
        QTest::newRow("travel within 10 points") << "travel 10" << "square";
        QTest::newRow("the dragged item's own cell") << "self" << "nothing";
        QTest::newRow("the gap marker") << "marker" << "nothing";
        QTest::newRow("an application") << "application" << "square";
        QTest::newRow("a folder") << "folder" << "folder open";
    }

    void hoverRules()
    {
        QFETCH(QString, situation);
        QFETCH(QString, started);
        DragWorld world(pagesWithFolders());
        LaunchpadViewController& c = world.c();
        if (situation == "marker") {
            // p1a0 carried to page 0, its gap marker standing after p0a1.
            c.goToNextPage();
            world.settle();
            world.pickUp(0);
            world.moveTo(world.leftEdge());
            world.rest(1);
            world.moveTo(world.after(1));
            world.rest(0.15);
            QCOMPARE(world.shown().indexOf(placeholderItemID), 2);
            world.moveTo(world.center(2));
            world.rest(0.1);
            world.moveTo(world.center(2) + QPointF(1, 0));
        } else {
            world.pickUp(situation == "folder dragged" ? 6 : 0);
            if (situation == "gap") {
                world.moveTo(world.after(2));
            } else if (situation == "self") {
                world.moveTo(world.center(0));
            } else if (situation == "folder") {
                world.moveTo(world.center(6));
            } else {
                if (situation.startsWith("cool-down")) {
                    c.dragSession().startFolderHoverCooldown();
                }
                const QPointF onIcon = world.center(3);
                world.moveTo(onIcon);
                if (situation == "cool-down over") {
                    world.rest(0.85);
                    world.moveTo(onIcon + QPointF(1, 0));
                }
                if (situation.startsWith("travel")) {
                    // The anchor is where the second motion over the icon finds the pointer.
                    world.moveTo(onIcon + QPointF(1, 0));
                    world.rest(0.3);
                    world.moveTo(onIcon + QPointF(1 + situation.section(' ', 1).toDouble(), 0));
                    world.rest(0.3);
                    return checkStarted(world, started);
                }
            }
        }
        world.rest(0.6);
        checkStarted(world, started);
    }

    // A drop while the square shows makes a folder of both applications in the target's place only where it
    // lands on the target; a drop before the square visibly shows is an ordinary drop. Either way no folder is
    // made later.
    void dropsWhileTheSquareShows_data()
    {
        QTest::addColumn<double>("hold");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QStringList>("page");
        const QStringList folded{"p0a1", "p0a2", "ID-2", "p0a4", "p0a5", "f"};
        QTest::newRow("released on the target") << 0.8 << "release" << folded;
        // Escape calls the drag off, folder creation included, even on the target.
        QTest::newRow("escape on the target") << 0.8 << "escape" << firstPage;
        // Off the grids the drag ends as without a drop: nothing is made, the item is back in its place.
        QTest::newRow("released off the grids") << 0.8 << "off" << firstPage;
        // The square has only just started (opacity 0.05 or less): an ordinary drop.
        QTest::newRow("released as the square starts") << 0.5 << "release" << firstPage;
        // Leaving the target fades the square out; nothing is made.
        QTest::newRow("left the target") << 0.8 << "leave" << firstPage;
    }

    void dropsWhileTheSquareShows()
    {
        QFETCH(double, hold);
        QFETCH(QString, end);
        QFETCH(QStringList, page);
        DragWorld world(pagesWithFolders());
        LaunchpadViewController& c = world.c();
        countIDs(c);
        world.pickUp(0);
        const QPointF target = world.center(3);
        world.moveTo(target);
        world.rest(hold);
        QCOMPARE(c.dragSession().folderCreation().isFolderCreationArmed(), hold > 0.6);
        if (end == "release") {
            world.release(target);
        } else if (end == "escape") {
            test::pressKey(world.scene, Qt::Key_Escape);
        } else if (end == "off") {
            world.moveTo(world.offGrid());
            world.release(world.offGrid());
        } else {
            world.moveTo(world.after(3));
            world.rest(0.2);
            QVERIFY(!c.dragSession().folderCreation().folderCreationAnimationView());
            world.moveTo(world.offGrid());
            world.release(world.offGrid());
        }
        QVERIFY(!c.dragSession().isDragSessionActive());
        world.rest(2);
        QVERIFY(!c.isShowingFolder());
        QCOMPARE(storedPages(*world.store)[0], page);
        QCOMPARE(world.shown(), page);
        if (page.contains("ID-2")) {
            const LauchpadItem* folder = world.store->itemWithID("ID-2");
            QCOMPARE(folder->title(), std::optional<QString>(defaultFolderName({sampleApp("p0a3")})));
            const auto& entries = std::get<LauchpadItem::Folder>(folder->content()).pages;
            QCOMPARE(entries.size(), std::size_t(1));
            QCOMPARE(entries[0].id(), QStringLiteral("ID-1"));
            QCOMPARE(entries[0].title(), std::nullopt);
            QCOMPARE(*storedFolder(*world.store, "ID-2"), (QStringList{"p0a3", "p0a0"}));
        }
    }

    // Holding on until the square has gone makes a folder of the target alone, in its place, and opens it under
    // the drag; the dragged application is on no page shown (the store keeps it where it was picked up until then),
    // and a drop puts it into the folder.
    void holdingOnOpensTheNewFolder()
    {
        DragWorld world(pagesWithFolders());
        LaunchpadViewController& c = world.c();
        countIDs(c);
        world.pickUp(0);
        world.moveTo(world.center(3));
        world.rest(1.9);
        QVERIFY(c.isShowingFolder());
        QCOMPARE(c.activeFolder()->id(), QStringLiteral("ID-2"));
        QVERIFY(c.dragSession().dragFromMainView());
        for (QGraphicsObject* view : rootChrome(c))
            QVERIFY(!view->isVisible());
        QCOMPARE(c.folderContainerViewController()->titleLabel()->text(), defaultFolderName({sampleApp("p0a3")}));
        QCOMPARE(test::pageIDs(test::shownWithoutInHand(*world.store, "p0a0"))[0],
                 (QStringList{"p0a1", "p0a2", "ID-2", "p0a4", "p0a5", "f"}));
        QCOMPARE(storedPages(*world.store)[0], (QStringList{"p0a0", "p0a1", "p0a2", "ID-2", "p0a4", "p0a5", "f"}));
        QCOMPARE(*storedFolder(*world.store, "ID-2"), QStringList{"p0a3"});
        QCOMPARE(world.shown(), QStringList{"p0a3"});

        world.moveTo(world.after(0));
        world.rest(0.1);
        world.release(world.after(0));
        world.settle();
        QCOMPARE(*storedFolder(*world.store, "ID-2"), (QStringList{"p0a3", "p0a0"}));
        QCOMPARE(storedPages(*world.store)[0], (QStringList{"p0a1", "p0a2", "ID-2", "p0a4", "p0a5", "f"}));
    }

    // A drag that ended while the square showed leaves nothing of its hover behind: the next drag resting on the
    // same icon starts a square again.
    void aNewDragHoversAfresh()
    {
        DragWorld world(pagesWithFolders());
        LaunchpadViewController& c = world.c();
        for (int drag = 0; drag < 2; ++drag) {
            world.pickUp(0);
            world.moveTo(world.center(3));
            world.rest(0.8);
            QVERIFY2(c.dragSession().folderCreation().isFolderCreationArmed(),
                     qPrintable(QStringLiteral("drag %1").arg(drag)));
            world.moveTo(world.offGrid());
            world.release(world.offGrid());
            world.settle();
        }
        QCOMPARE(storedPages(*world.store)[0], firstPage);
    }

    // A square run to its end for a target that is no longer on the page shown (the page turned under the resting
    // pointer) makes nothing: a folder there would hold a second copy of the target.
    void aTargetGoneFromThePageShownMakesNoFolder()
    {
        DragWorld world(pagesWithFolders());
        LaunchpadViewController& c = world.c();
        world.pickUp(0);
        c.dragSession().commitFolderCreation(sampleApp("p1a0"), sampleApp("p0a0"));
        QVERIFY(!c.isShowingFolder());
        world.release(world.offGrid());
        world.settle();
        QCOMPARE(storedPages(*world.store)[0], firstPage);
        QCOMPARE(storedPages(*world.store)[1], (QStringList{"p1a0", "p1a1", "p1a2", "p1a3", "g"}));
    }

    // The folder shows at once: the chrome goes without a fade, the overlay shows the folder's stored pages, the
    // root pages shown lack the dragged application (the store keeps it where it was picked up), and a drop puts it
    // among the folder's items.
    void aFolderOpensUnderTheDrag_data()
    {
        QTest::addColumn<LauchpadItem>("folder");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("afterDrop");
        QTest::newRow("titled") << folderOf("f", {"x0", "x1"}) << "f" << QStringList{"x0", "x1"}
                                << QStringList{"x0", "p0a2", "x1"};
        QTest::newRow("untitled") << LauchpadItem("f", std::nullopt, std::get<LauchpadItem::Folder>(
                                                                        folderOf("f", {"x0", "x1"}).content()))
                                  << "Folder" << QStringList{"x0", "x1"} << QStringList{"x0", "p0a2", "x1"};
        QTest::newRow("no pages") << LauchpadItem("f", QStringLiteral("f"), LauchpadItem::Folder{})
                                  << "f" << QStringList{} << QStringList{"p0a2"};
    }

    void aFolderOpensUnderTheDrag()
    {
        QFETCH(LauchpadItem, folder);
        QFETCH(QString, title);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, afterDrop);
        DragWorld world(test::withItemsOnPage(test::sampleRootPages({6}), 0, {folder}));
        LaunchpadViewController& c = world.c();
        world.pickUp(2);
        c.dragSession().springOpenFolder(*world.store->itemWithID("f"));

        QVERIFY(c.isShowingFolder());
        for (QGraphicsObject* view : rootChrome(c))
            QVERIFY(!view->isVisible());
        QCOMPARE(c.folderContainerViewController()->titleLabel()->text(), title);
        QCOMPARE(c.pageList().size(), std::size_t(1));
        QCOMPARE(world.shown(), shown);
        QCOMPARE(*c.dragSession().dragSourcePageIndex(), -1);
        QVERIFY(c.dragSession().dragFromMainView());
        // On no root page shown; the store keeps it where it was picked up.
        QVERIFY(!c.findRootPageItem("p0a2"));
        QCOMPARE(storedPages(*world.store)[0], (QStringList{"p0a0", "p0a1", "p0a2", "p0a3", "p0a4", "p0a5", "f"}));

        world.rest(0.5);
        const QPointF drop = shown.isEmpty() ? world.gridPoint(QPointF(100, 60)) : world.after(0);
        world.moveTo(drop);
        world.rest(0.1);
        world.release(drop);
        world.settle();
        QCOMPARE(*storedFolder(*world.store, "f"), afterDrop);
        QCOMPARE(storedPages(*world.store)[0], (QStringList{"p0a0", "p0a1", "p0a3", "p0a4", "p0a5", "f"}));
    }

    void aFolderIsLeftAfterHalfASecondOutside_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("left");
        // Out and back within 0.5 s: the stay outside ended, its timer with it.
        QTest::newRow("out and back in") << "out 0.3, in 0.1, out 0.3" << false;
        QTest::newRow("out half a second") << "out 0.3, in 0.1, out 0.5" << true;
        // Motions outside the folder grid count only once the pointer has been over it.
        QTest::newRow("never over the grid") << "out 0.8" << false;
    }

    void aFolderIsLeftAfterHalfASecondOutside()
    {
        QFETCH(QString, path);
        QFETCH(bool, left);
        DragWorld world(pagesWithFolders());
        LaunchpadViewController& c = world.c();
        // From page 1, by the edge to page 0, where folder "f" opens under the drag.
        c.goToNextPage();
        world.settle();
        world.pickUp(1);
        world.moveTo(world.leftEdge());
        world.rest(1);
        QCOMPARE(c.shownPageIndex(), 0);
        c.dragSession().springOpenFolder(*world.store->itemWithID("f"));
        world.rest(0.5);

        for (const QString& step : path.split(", ")) {
            const QStringList parts = step.split(' ');
            world.moveTo(parts[0] == "out" ? world.offGrid() : world.after(0));
            world.rest(parts[1].toDouble());
        }
        QCOMPARE(c.isShowingFolder(), !left);
        if (!left) {
            world.release(world.offGrid());
            return;
        }
        // The root page shown when the folder opened is back, its chrome whole.
        QCOMPARE(c.shownPageIndex(), 0);
        QCOMPARE(world.shown(), storedPages(*world.store)[0]);
        for (QGraphicsObject* view : rootChrome(c)) {
            QVERIFY(view->isVisible());
            QCOMPARE(view->opacity(), 1.0);
        }
        QCOMPARE(*c.dragSession().dragSourcePageIndex(), -1);
        QCOMPARE(*storedFolder(*world.store, "f"), (QStringList{"x0", "x1"}));
        // The drag goes on over the root pages: a drop puts the item at the gap marker.
        world.rest(0.8);
        world.moveTo(world.after(0));
        world.rest(0.15);
        world.release(world.after(0));
        world.settle();
        QCOMPARE(storedPages(*world.store)[0], (QStringList{"p0a0", "p1a1", "p0a1", "p0a2", "p0a3", "p0a4", "p0a5", "f"}));
        QCOMPARE(storedPages(*world.store)[1], (QStringList{"p1a0", "p1a2", "p1a3", "g"}));
    }

    // The item leaves the folder it was dragged from; the last item out takes the folder with it, and for 0.8 s
    // after the exit no hover starts.
    void leavingTheFolderTheDragBeganIn_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<std::optional<QStringList>>("folderAfter");
        QTest::newRow("one of two") << "f" << std::optional<QStringList>(QStringList{"x1"});
        QTest::newRow("the last item") << "g" << std::optional<QStringList>();
    }

    void leavingTheFolderTheDragBeganIn()
    {
        QFETCH(QString, folder);
        QFETCH(std::optional<QStringList>, folderAfter);
        DragWorld world(pagesWithFolders());
        LaunchpadViewController& c = world.c();
        if (folder == "g") {
            c.goToNextPage();
            world.settle();
        }
        const int rootPage = c.shownPageIndex();
        c.openFolder(*world.store->itemWithID(folder));
        world.settle();
        world.pickUp(0);
        const QString dragged = c.dragSession().draggedItem()->id();
        world.moveTo(world.offGrid());
        world.rest(0.5);
        QVERIFY(!c.isShowingFolder());
        QCOMPARE(c.shownPageIndex(), rootPage);
        QCOMPARE(test::folderIDs(test::shownWithoutInHand(*world.store, dragged), folder), folderAfter);
        QCOMPARE(storedFolder(*world.store, folder)->first(), dragged);
        QVERIFY(c.dragSession().justExitedFolder());
        world.rest(0.7);
        QVERIFY(c.dragSession().justExitedFolder());
        world.rest(0.15);
        QVERIFY(!c.dragSession().justExitedFolder());

        // Let go off the grids: the item goes to the end of the root page shown.
        world.release(world.offGrid());
        world.settle();
        QCOMPARE(storedPages(*world.store)[rootPage].last(), dragged);
    }

    void theEndOfTheDragEndsTheCooldown()
    {
        DragWorld world(pagesWithFolders());
        LaunchpadViewController& c = world.c();
        c.openFolder(*world.store->itemWithID("f"));
        world.settle();
        world.pickUp(0);
        world.moveTo(world.offGrid());
        world.rest(0.5);
        QVERIFY(c.dragSession().justExitedFolder() && c.dragSession().folderHoverCooldownTimer());
        world.release(world.offGrid());
        QVERIFY(!c.dragSession().justExitedFolder());
        QVERIFY(!c.dragSession().folderHoverCooldownTimer());
        QVERIFY(!c.dragSession().folderExitTimer());
    }
};

QUILLSPAN_TEST_MAIN(tst_FolderHover)
#include "tst_FolderHover.moc"
