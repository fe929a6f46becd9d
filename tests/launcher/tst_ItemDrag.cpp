// Dragging icons in the launcher, driven by mouse and key events on the launcher's scene in virtual time: the
// drag threshold, the image under the pointer, the live reorder, edge paging, the drop, the ways a drag ends
// without one, and a long run of random drags after each of which no application is lost or doubled.

#include "AppBundleFixture.h"
#include "LauncherDragWorld.h"

#include "launcher/DragGeometry.h"
#include "views/FolderContainerViewController.h"
#include "views/ItemDragLayer.h"
#include "views/LaunchpadItemCell.h"

#include <QFile>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QRandomGenerator>

#include <map>

using namespace quill;
using test::DragWorld;
using test::countApps;
using test::folderOf;
using test::ids;
using test::samplePage;
using test::storedPages;

namespace {

std::vector<LauchpadItem> twoPages()
{
    return test::sampleRootPages({8, 6});
}

// The first application item with this bundle identifier anywhere in `items`.
const LauchpadItem* findApp(const std::vector<LauchpadItem>& items, const QString& bundleID)
{
    for (const LauchpadItem& item : items) {
        if (const auto* app = item.appInfo(); app && app->bundleID == bundleID)
            return &item;
        if (const auto* children = item.children())
            if (const LauchpadItem* found = findApp(*children, bundleID))
                return found;
    }
    return nullptr;
}

// The ids of a layout's pages, folders and applications in order, a folder's pages in brackets (their ids change
// whenever the folder is written).
QString outline(const std::vector<LauchpadItem>& items, bool folderPages = false)
{
    QStringList parts;
    for (const LauchpadItem& item : items) {
        const auto* children = item.children();
        if (std::holds_alternative<LauchpadItem::Folder>(item.content()))
            parts << item.id() + " {" + outline(*children, true) + "}";
        else if (children)
            parts << (folderPages ? QString() : item.id()) + "[" + outline(*children) + "]";
        else
            parts << item.id();
    }
    return parts.join(' ');
}

// The id an application is known by in the tests: "com.example.<id>" is its bundle identifier.
QString appID(const LauchpadItem& item)
{
    return item.appInfo()->bundleID.mid(QStringLiteral("com.example.").size());
}

} // namespace

class tst_ItemDrag : public QObject {
    Q_OBJECT

private slots:
    void aDragStartsPastTheThresholdAndIsNoClick()
    {
        DragWorld world(twoPages());
        const QPointF start = world.center(2);
        world.press(start);
        world.moveTo(start + QPointF(1, 0));
        QVERIFY(!world.c().dragSession().isDragSessionActive());
        world.moveTo(start + QPointF(30, 10));
        QVERIFY(world.c().dragSession().isDragSessionActive());
        QCOMPARE(world.c().dragSession().draggedItem()->id(), QStringLiteral("p0a2"));

        // The image follows the pointer; the picked cell paints nothing.
        ItemDragLayer* layer = world.c().dragSession().dragLayer();
        QVERIFY(layer->isVisible());
        QVERIFY(!layer->image().isNull());
        QCOMPARE(layer->image().deviceIndependentSize(), QSizeF(72, 72));
        world.moveTo(start + QPointF(200, 40));
        QCOMPARE(layer->imageCenter(), start + QPointF(200, 40));
        QCOMPARE(world.grid()->cellForItem({0, 2})->opacity(), 0.0);

        world.release(start + QPointF(200, 40));
        QVERIFY(!world.c().dragSession().isDragSessionActive());
        QVERIFY(!layer->isVisible());
        world.settle();
        QVERIFY(world.workspace.openedApplications.isEmpty());
        QCOMPARE(world.window.closeCount, 0);
        QCOMPARE(world.grid()->cellForItem({0, 2})->opacity(), 1.0);
    }

    void noDragDuringASearchOnTheRootGrid_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("drags");
        QTest::newRow("blanks") << "  " << true;
        QTest::newRow("text") << "a" << false;
    }

    void noDragDuringASearchOnTheRootGrid()
    {
        QFETCH(QString, search);
        QFETCH(bool, drags);
        DragWorld world(twoPages());
        world.c().searchField()->setText(search);
        QCOMPARE(world.c().dragSession().canDragItems(), drags);
    }

    void reorderOnOnePage_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<QStringList>("page");
        // The slot after the fifth icon counts the dragged item itself: it lands at index 5.
        const QStringList moved{"p0a0", "p0a2", "p0a3", "p0a4", "p0a5", "p0a1", "p0a6", "p0a7"};
        const QStringList kept{"p0a0", "p0a1", "p0a2", "p0a3", "p0a4", "p0a5", "p0a6", "p0a7"};
        QTest::newRow("released over the grid") << "grid" << moved;
        QTest::newRow("released off the grid") << "off" << kept;
        QTest::newRow("escape") << "escape" << kept;
        QTest::newRow("launcher hidden") << "hide" << kept;
        QTest::newRow("mouse lost") << "lost" << kept;
    }

    void reorderOnOnePage()
    {
        QFETCH(QString, end);
        QFETCH(QStringList, page);
        DragWorld world(twoPages());
        world.pickUp(1);
        world.moveTo(world.after(4));
        world.rest(0.05);
        QCOMPARE(world.shown().indexOf("p0a1"), 1); // resting 0.05 s is not enough
        world.rest(0.1);
        QCOMPARE(world.shown().indexOf("p0a1"), 5);

        if (end == "grid") {
            world.release(world.after(4));
        } else if (end == "off") {
            world.moveTo(world.offGrid());
            world.release(world.offGrid());
        } else if (end == "escape") {
            test::pressKey(world.scene, Qt::Key_Escape);
            QVERIFY(!world.c().dragSession().isDragSessionActive());
            world.release(world.after(4));
        } else if (end == "hide") {
            world.c().viewWillDisappear();
        } else {
            world.scene.mouseGrabberItem()->ungrabMouse();
        }
        QVERIFY(!world.c().dragSession().isDragSessionActive());
        QVERIFY(!world.c().dragSession().draggedItem());
        world.settle();
        QCOMPARE(storedPages(*world.store).first(), page);
        QCOMPARE(world.shown(), page);
        QCOMPARE(world.window.closeCount, 0);
    }

    void acrossPagesByTheEdge_data()
    {
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("marker");
        QTest::addColumn<QStringList>("second");
        const QStringList atMarker{"p1a0", "p1a1", "p0a3", "p1a2", "p1a3", "p1a4", "p1a5"};
        const QStringList atEnd{"p1a0", "p1a1", "p1a2", "p1a3", "p1a4", "p1a5", "p0a3"};
        QTest::newRow("over the grid") << "grid" << true << atMarker;
        QTest::newRow("off the grid") << "off" << true << atMarker;
        QTest::newRow("escape") << "escape" << true << atMarker;
        QTest::newRow("off the grid, no marker") << "off" << false << atEnd;
    }

    void acrossPagesByTheEdge()
    {
        QFETCH(QString, end);
        QFETCH(bool, marker);
        QFETCH(QStringList, second);
        DragWorld world(twoPages());
        world.pickUp(3);
        world.moveTo(world.rightEdge());
        world.rest(0.25);
        QCOMPARE(world.c().shownPageIndex(), 0);
        world.moveTo(world.rightEdge() + QPointF(1, 0));
        world.rest(0.1);
        QCOMPARE(world.c().shownPageIndex(), 1);
        if (marker) {
            world.moveTo(world.after(1));
            world.rest(0.15);
            QCOMPARE(world.shown().indexOf(placeholderItemID), 2);
            QCOMPARE(world.grid()->cellForItem({0, 2})->opacity(), 0.0);
        } else {
            world.moveTo(world.offGrid());
        }
        if (end == "grid")
            world.release(world.after(1));
        else if (end == "off")
            world.release(world.offGrid());
        else
            test::pressKey(world.scene, Qt::Key_Escape);
        world.settle();
        const QList<QStringList> stored = storedPages(*world.store);
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored[0], (QStringList{"p0a0", "p0a1", "p0a2", "p0a4", "p0a5", "p0a6", "p0a7"}));
        QCOMPARE(stored[1], second);
        QCOMPARE(world.shown(), second);
    }

    void theLastPageGrowsAnEmptyOneThatOnlyADropKeeps()
    {
        DragWorld world(test::sampleRootPages({3, 2}));
        world.pickUp(0);
        world.moveTo(world.rightEdge());
        world.rest(0.35);
        QCOMPARE(world.c().shownPageIndex(), 1);
        // Still in the band: the next motion arms the turn again, which the slide still settling refuses...
        world.moveTo(world.rightEdge() + QPointF(1, 0));
        world.rest(0.35);
        QCOMPARE(world.c().pageList().size(), std::size_t(2));
        QVERIFY(!world.c().dragSession().pageScrollTimer());
        // ...and the next one after it turns past the last page.
        world.rest(0.2);
        world.moveTo(world.rightEdge());
        world.rest(0.35);
        QCOMPARE(world.c().pageList().size(), std::size_t(3));
        QCOMPARE(world.c().shownPageIndex(), 2);
        QVERIFY(world.c().itemsShown().empty());
        // Back to the second page: the empty one goes at the commit.
        world.rest(0.5);
        world.moveTo(world.leftEdge());
        world.rest(0.35);
        QCOMPARE(world.c().shownPageIndex(), 1);
        world.moveTo(world.after(0));
        world.rest(0.15);
        world.release(world.after(0));
        world.settle();
        QCOMPARE(storedPages(*world.store),
                 (QList<QStringList>{{"p0a1", "p0a2"}, {"p1a0", "p0a0", "p1a1"}}));

        // Dropped on the new page, the page stays.
        world.pickUp(0);
        world.moveTo(world.rightEdge());
        world.rest(0.35);
        QCOMPARE(world.c().shownPageIndex(), 2);
        world.moveTo(world.gridPoint(QPointF(300, 300)));
        world.rest(0.15);
        world.release(world.gridPoint(QPointF(300, 300)));
        world.settle();
        QCOMPARE(storedPages(*world.store), (QList<QStringList>{{"p0a1", "p0a2"}, {"p0a0", "p1a1"}, {"p1a0"}}));
        QCOMPARE(world.store->rootPages()[2].id(), QStringLiteral("page-2"));
    }

    void aFullPageSpillsOverAtTheDrop()
    {
        DragWorld world(test::sampleRootPages({3, 35}));
        world.pickUp(0);
        world.moveTo(world.rightEdge());
        world.rest(0.35);
        world.moveTo(world.after(0));
        world.rest(0.15);
        world.release(world.after(0));
        world.settle();
        const QList<QStringList> stored = storedPages(*world.store);
        QCOMPARE(stored.size(), 3);
        QCOMPARE(stored[1].size(), 35);
        QCOMPARE(stored[1][1], QStringLiteral("p0a0"));
        QCOMPARE(stored[2], QStringList{"p1a34"});
    }

    void aLateMotionAfterTheDropChangesNothing()
    {
        DragWorld world(twoPages());
        world.pickUp(1);
        world.moveTo(world.after(4));
        world.rest(0.15);
        LaunchpadCollectionView* grid = world.grid();
        const QPointF point = grid->mapFromScene(world.after(4));
        QVERIFY(world.c().dragSession().acceptDropCommit(*grid, point));
        QVERIFY(world.c().dragSession().folderCreation().isFolderOpenSuppressed());
        const QStringList after = world.shown();
        QCOMPARE(world.c().dragSession().validateDropUpdate(*grid, grid->mapFromScene(world.after(0))),
                 DragSession::DragOperation::none);
        world.rest(0.2);
        QCOMPARE(world.shown(), after);
        world.release(world.after(0));
        world.settle();
        QCOMPARE(storedPages(*world.store).first(), after);
    }

    void aGlideStartsFromWhereTheIconsAreDrawn()
    {
        DragWorld world(twoPages());
        world.pickUp(0);
        world.moveTo(world.after(5));
        world.rest(0.1);
        // The step moved p0a1 ... p0a6 one place back; they start drawn where they were.
        QCOMPARE(world.shown().indexOf("p0a0"), 6);
        CollectionViewCell* cell = world.grid()->cellForItem({0, 0});
        const qreal pitch = world.frame(1).left() - world.frame(0).left();
        QVERIFY(cell->translation().x() > pitch * 0.5);
        world.rest(0.25);
        QCOMPARE(cell->translation(), QPointF());
    }

    void aThrottledStepIsTriedAgain()
    {
        DragWorld world(twoPages());
        // The grid's own rest before a step is longer than the spacing between steps: with none, a step can come
        // right after the one before.
        world.c().dragSession().overrideReorderDelay(0);
        world.pickUp(1);
        world.moveTo(world.after(4));
        world.rest(0.1);
        // A step back to the item's own place, then at once one that comes too soon after it.
        world.moveTo(world.after(0));
        world.clock.advance(0.001);
        world.moveTo(world.after(4));
        world.clock.advance(0.001);
        QCOMPARE(world.shown().indexOf("p0a1"), 1);
        world.clock.advance(1.0 / 60);
        QCOMPARE(world.shown().indexOf("p0a1"), 5);
        world.release(world.offGrid());
    }

    void aDragInsideAFolderWritesTheFolder()
    {
        DragWorld world(test::withItemsOnPage(twoPages(), 0, {folderOf("f", {"x0", "x1", "x2", "x3"})}));
        world.c().openFolder(folderOf("f", {"x0", "x1", "x2", "x3"}));
        world.rest(1);
        QVERIFY(world.c().isShowingFolder());
        world.pickUp(0);
        world.moveTo(world.after(2));
        world.rest(0.1);
        world.release(world.after(2));
        world.settle();
        const LauchpadItem* folder = world.store->itemWithID("f");
        QVERIFY(folder);
        QStringList inFolder;
        for (const LauchpadItem& page : std::get<LauchpadItem::Folder>(folder->content()).pages)
            inFolder += ids(*page.children());
        QCOMPARE(inFolder, (QStringList{"x1", "x2", "x3", "x0"}));
    }

    // Closing the folder a drag runs in forgets where the dragged item was, with the rest of the drag.
    void closingTheFolderForgetsTheDraggedItem()
    {
        DragWorld world(test::withItemsOnPage(twoPages(), 0, {folderOf("f", {"x0", "x1", "x2"})}));
        LaunchpadViewController& c = world.c();
        const DragSession& drag = c.dragSession();
        c.openFolder(*world.store->itemWithID("f"));
        world.rest(1);
        world.pickUp(1);
        QVERIFY(drag.draggedIndexPath() && drag.draggedItem());
        c.closeFolder();
        QVERIFY(!drag.draggedIndexPath());
        QVERIFY(!drag.draggedItem() && !drag.dragSourcePageIndex() && !drag.isDragging());
        world.release(world.offGrid());
        world.settle();
        QCOMPARE(*test::storedFolder(*world.store, "f"), (QStringList{"x0", "x1", "x2"}));
    }

    // A drag that opened a folder under the pointer took the item off its root page; cancelled while that folder
    // is shown, the item goes to the end of the root page that comes back and the folder stays as it was.
    void aCancelledDragIntoAnOpenedFolderKeepsTheItem()
    {
        DragWorld world(test::withItemsOnPage(twoPages(), 0, {folderOf("f", {"x0", "x1"})}));
        world.pickUp(2);
        LaunchpadViewController& c = world.c();
        world.moveTo(world.center(8));
        world.rest(1);
        QVERIFY(c.isShowingFolder() && c.dragSession().isDragSessionActive());
        world.moveTo(world.after(0));
        world.rest(0.1);
        QCOMPARE(world.shown().indexOf(placeholderItemID), 1);

        test::pressKey(world.scene, Qt::Key_Escape);
        world.settle();
        QVERIFY(!c.isShowingFolder());
        const QList<QStringList> stored = storedPages(*world.store);
        QCOMPARE(stored[0].last(), QStringLiteral("p0a2"));
        QCOMPARE(stored[0].count("p0a2"), 1);
        QCOMPARE(*test::storedFolder(*world.store, "f"), (QStringList{"x0", "x1"}));
    }

    // An item taken out of a folder that then went away (its last item left it), cancelled while another folder
    // is shown: that folder's view goes at once and the item goes to the end of the root page shown.
    void anItemWhoseFolderIsGoneLandsOnTheRootPage()
    {
        DragWorld world(test::withItemsOnPage(twoPages(), 0, {folderOf("a", {"only"}), folderOf("b", {"y0", "y1"})}));
        LaunchpadViewController& c = world.c();
        c.openFolder(*world.store->itemWithID("a"));
        world.rest(1);
        world.pickUp(0);
        QCOMPARE(*c.dragSession().originalFolderId(), QStringLiteral("a"));
        // Out of folder "a", which goes with its last item, then folder "b" opening under the drag.
        world.moveTo(world.offGrid());
        world.rest(0.6);
        QVERIFY(!c.isShowingFolder());
        QVERIFY(!test::folderIDs(test::shownWithoutInHand(*world.store, "only"), "a"));
        world.rest(0.8);
        world.moveTo(world.center(int(world.shown().indexOf("b"))));
        world.rest(1);
        QCOMPARE(c.activeFolder()->id(), QStringLiteral("b"));
        QVERIFY(c.isShowingFolder() && c.dragSession().isDragSessionActive());

        world.moveTo(world.offGrid());
        world.release(world.offGrid());
        world.settle();
        QVERIFY(!c.isShowingFolder());
        QCOMPARE(storedPages(*world.store)[0].last(), QStringLiteral("only"));
        QCOMPARE(world.shown().last(), QStringLiteral("only"));
    }

    // A result picked up right after the query was erased (Backspace or Escape in the field), before the delayed
    // search shows the root page again, and dropped at once or on the next page: the drag acts on what the grid
    // shows, and the layout stored and saved keeps every item once, where it was.
    void aDragRightAfterTheQueryIsErased_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::addColumn<bool>("nextPage");
        QTest::newRow("backspace, dropped at once") << false << false;
        QTest::newRow("escape, dropped at once") << true << false;
        QTest::newRow("backspace, dropped on the next page") << false << true;
        QTest::newRow("escape, dropped on the next page") << true << true;
    }

    void aDragRightAfterTheQueryIsErased()
    {
        QFETCH(bool, escape);
        QFETCH(bool, nextPage);
        DragWorld world(test::withItemsOnPage(twoPages(), 0, {folderOf("f", {"f0", "f1"})}));
        LaunchpadViewController& c = world.c();
        world.store->saveCurrentState();
        const QList<QStringList> before = storedPages(*world.store);
        QLineEdit* field = c.searchField();
        field->setText(QStringLiteral("p1"));
        emit field->textEdited(field->text());
        world.rest(0.3);
        QCOMPARE(world.shown(), before[1]);
        if (escape) {
            c.escapeKeyPressed();
        } else {
            field->setText(QString());
            emit field->textEdited(QString());
        }
        QVERIFY(field->text().isEmpty());
        QCOMPARE(world.shown(), before[1]);
        world.pickUp(2);
        if (nextPage) {
            world.moveTo(world.rightEdge());
            world.rest(0.35);
            world.moveTo(world.after(0));
            world.rest(0.15);
            world.release(world.after(0));
        } else {
            world.moveTo(world.after(4));
            world.release(world.after(4));
        }
        world.settle();
        waitForGlobalQueues();
        QCOMPARE(storedPages(*world.store), before);
        QCOMPARE(*test::storedFolder(*world.store, "f"), (QStringList{"f0", "f1"}));
        QSet<QString> installed;
        for (const QStringList& page : before)
            for (const QString& id : page)
                installed << id;
        installed.remove("f");
        installed << "f0" << "f1";
        QCOMPARE(test::layoutFault(*world.store, installed, installed, true), QString());
    }

    // The application in hand when the launcher quits or is killed: it was taken off its page for a folder that
    // opened under it, or out of its folder, and the delayed save has run. The saved layout holds it where it was
    // picked up; a quit ends the drag so, before its last save.
    void theApplicationInHandIsSavedWhereItWasPickedUp_data()
    {
        QTest::addColumn<bool>("outOfFolder");
        QTest::addColumn<bool>("quit");
        QTest::newRow("into a folder, killed") << false << false;
        QTest::newRow("into a folder, quit") << false << true;
        QTest::newRow("out of its folder, killed") << true << false;
        QTest::newRow("out of its folder, quit") << true << true;
    }

    void theApplicationInHandIsSavedWhereItWasPickedUp()
    {
        QFETCH(bool, outOfFolder);
        QFETCH(bool, quit);
        DragWorld world(test::withItemsOnPage(twoPages(), 0, {folderOf("f", {"f0", "f1"})}));
        LaunchpadViewController& c = world.c();
        const std::vector<LauchpadItem> before = world.store->rootPages();
        if (outOfFolder) {
            c.openFolder(*world.store->itemWithID("f"));
            world.rest(1);
            world.pickUp(0);
            world.moveTo(world.offGrid());
            world.rest(0.6);
            QVERIFY(!c.isShowingFolder());
        } else {
            world.pickUp(2);
            world.moveTo(world.center(8));
            world.rest(0.6);
            QVERIFY(c.isShowingFolder());
        }
        QVERIFY(c.dragSession().isDragSessionActive());
        world.rest(0.6);
        if (quit) {
            c.dragSession().endForQuit();
            QVERIFY(!c.dragSession().isDragSessionActive());
            world.store->saveCurrentState();
        }
        waitForGlobalQueues();
        QFile file(world.store->storageDirectoryURL() + QStringLiteral("/launchpad_state.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(outline(LauchpadItemManager::decodeState(file.readAll()).rootPages), outline(before));
        if (quit)
            QCOMPARE(outline(world.store->rootPages()), outline(before));
    }

    // The columns change from 7 to 6 under a drag of the 33rd of 35 applications, which then turns to the next
    // page and drops there: every application stored once, the others in their order.
    void aGridSizeChangedUnderADragDoublesNothing()
    {
        DragWorld world(test::sampleRootPages({35}));
        world.pickUp(32);
        world.config.columns.assign(6);
        world.rest(0.1);
        world.moveTo(world.rightEdge());
        world.rest(0.35);
        QCOMPARE(world.c().shownPageIndex(), 1);
        world.rest(0.5);
        world.moveTo(world.after(0));
        world.rest(0.15);
        world.release(world.after(0));
        world.settle();
        waitForGlobalQueues();
        QSet<QString> installed;
        QStringList others;
        for (int i = 0; i < 35; ++i) {
            installed << QStringLiteral("p0a%1").arg(i);
            if (i != 32)
                others << QStringLiteral("p0a%1").arg(i);
        }
        QCOMPARE(test::layoutFault(*world.store, installed, installed, true), QString());
        QStringList stored;
        for (const QStringList& page : storedPages(*world.store))
            stored += page;
        stored.removeAll(QStringLiteral("p0a32"));
        QCOMPARE(stored, others);
        QCOMPARE(storedPages(*world.store)[0].size(), 30);
    }

    // Random drags within and across pages and inside folders, making folders by resting on icons, opening folders
    // under the pointer and leaving them, ended by a drop, a release off the grids, Escape, hiding the launcher or
    // a lost mouse, while the store changes under them: applications installed and removed (a scan lands),
    // hidden and shown again mid-drag, the grid's size changed; between drags an open folder is renamed or an
    // application in it deleted, a query typed and erased (the drag starts at any moment after), the grid's size
    // changed. Now and then the program quits or is killed mid-drag and starts again from its state file.
    // After each: every installed visible application stored once, none other; no gap marker, no empty page and no
    // empty folder stored; the applications the drag and the store's changes did not touch in their order; after a
    // restart the layout is the file's; and (every 25th drag, once the saves have run) the state file holds the
    // store's layout. The seed is printed on failure (QUILLSPAN_DRAG_SEED repeats a run; QUILLSPAN_DRAG_COUNT sets
    // the number of drags).
    void randomDragsLoseNothing()
    {
        const quint32 seed = qEnvironmentVariableIsSet("QUILLSPAN_DRAG_SEED")
            ? qgetenv("QUILLSPAN_DRAG_SEED").toUInt()
            : QRandomGenerator::global()->generate();
        const int drags = qEnvironmentVariableIsSet("QUILLSPAN_DRAG_COUNT")
            ? qEnvironmentVariableIntValue("QUILLSPAN_DRAG_COUNT")
            : 10000;
        QRandomGenerator random(seed);

        std::vector<LauchpadItem> layout = test::withItemsOnPage(
            test::withItemsOnPage(test::sampleRootPages({9, 6, 4}), 0, {folderOf("fa", {"a0", "a1", "a2"})}), 2,
            {folderOf("fb", {"b0"})});
        // Deleting only checks the bundle: the removal itself is a stand-in that always succeeds.
        const auto removalStandIn = [](LaunchpadViewController::Environment& services) {
            services.appRemoval.removeTree = [](const QString&) { return std::error_code(); };
            services.appRemoval.userMayRemoveTree = [](const QString&) { return true; };
        };
        DragWorld world(std::move(layout), removalStandIn);
        world.store->saveCurrentState();

        std::map<QString, int> initial;
        int markers = 0;
        countApps(world.store->rootPages(), initial, markers);
        QSet<QString> installed;
        for (const auto& [id, count] : initial)
            installed << id;
        QSet<QString> hidden;
        const QString bundles = test::isolatedDirectory() + QStringLiteral("/deletable-%1").arg(seed);
        int newApps = 0;
        // The store's own refresh keeps scanning nothing (a scan that finds nothing changes nothing): a scan it
        // started before a change of `installed` and merged in after would undo the change.
        const auto scanLands = [&] { world.store->applyDiscoveredApps(test::scanOf(installed)); };
        // A visible application other than the one dragged, if there is one.
        const auto anyVisible = [&]() -> std::optional<QString> {
            QStringList candidates;
            for (const QString& id : installed - hidden)
                if (const auto& dragged = world.c().dragSession().draggedItem();
                    !dragged || !dragged->appInfo() || appID(*dragged) != id)
                    candidates << id;
            if (candidates.isEmpty())
                return std::nullopt;
            candidates.sort();
            return candidates[int(random.bounded(int(candidates.size())))];
        };
        // A change of the store that lands while the drag runs.
        int installs = 0;
        int removals = 0;
        // The applications the store's changes moved since the drag began: their order is theirs.
        QSet<QString> touched;
        int hides = 0;
        int unhides = 0;
        const auto storeChanges = [&] {
            switch (random.bounded(4)) {
            case 0:
                installed << QStringLiteral("n%1").arg(newApps);
                touched << QStringLiteral("n%1").arg(newApps++);
                scanLands();
                ++installs;
                break;
            case 1:
                if (installed.size() > 12)
                    if (const auto id = anyVisible()) {
                        installed.remove(*id);
                        touched << *id;
                        scanLands();
                        ++removals;
                    }
                break;
            case 2:
                if (const auto id = anyVisible(); id && (installed - hidden).size() > 12) {
                    world.store->hideApp(*findApp(world.store->rootPages(), QStringLiteral("com.example.") + *id));
                    hidden << *id;
                    touched << *id;
                    ++hides;
                }
                break;
            default:
                if (!hidden.isEmpty()) {
                    QStringList all = hidden.values();
                    all.sort();
                    const QString id = all[int(random.bounded(int(all.size())))];
                    world.store->unhideApp(QStringLiteral("com.example.") + id);
                    hidden.remove(id);
                    touched << id;
                    ++unhides;
                }
                break;
            }
        };
        int renames = 0;
        int deletions = 0;
        int searches = 0;
        int resizes = 0;
        int restarts = 0;
        // A new columns or rows setting, as the Layout pane or a changed settings file gives it.
        const auto resizeGrid = [&] {
            if (random.bounded(2))
                world.config.columns.assign(5 + random.bounded(4));
            else
                world.config.rows.assign(4 + random.bounded(3));
            ++resizes;
        };
        // The program quits (the drag ends, the layout is saved) or is killed (what the saves wrote so far stays)
        // and starts again: the layout read back is the file's; the first scan then finds what is installed.
        const auto restart = [&](bool quit) -> QString {
            if (quit) {
                world.c().dragSession().endForQuit();
                world.store->saveCurrentState();
            }
            world.controller.reset();
            waitForGlobalQueues();
            QFile file(world.store->storageDirectoryURL() + QStringLiteral("/launchpad_state.json"));
            if (!file.open(QIODevice::ReadOnly))
                return QStringLiteral("no state file");
            const LauchpadItemManager::SavedState saved = LauchpadItemManager::decodeState(file.readAll());
            world.store = test::makeQuietStore(world.storage.path(), world.stateFileWrites, world.installedApps);
            const QSet<QString> savedHidden = LauchpadItemManager::hiddenBundleIDs(saved.hiddenApps);
            if (world.store->rootPages() != LauchpadItemManager::removingHiddenApps(savedHidden, saved.rootPages))
                return QStringLiteral("the layout read back is not the file's");
            world.makeController(removalStandIn);
            world.show();
            test::activateScene(world.scene);
            scanLands();
            world.settle();
            ++restarts;
            return {};
        };
        // The applications of a layout in order, by bundle identifier.
        const auto appOrder = [](const std::vector<LauchpadItem>& pages) {
            std::vector<LauchpadItem> apps = flattenItems(pages);
            QStringList order;
            for (const LauchpadItem& app : apps)
                order << appID(app);
            return order;
        };

        const auto randomGridPoint = [&] {
            const QSizeF size = world.grid()->size();
            return world.gridPoint(QPointF(random.bounded(size.width()), random.bounded(size.height())));
        };
        const auto storedFolders = [&] {
            int folders = 0;
            for (const LauchpadItem& page : world.store->rootPages())
                for (const LauchpadItem& item : page.children() ? *page.children() : std::vector<LauchpadItem>())
                    folders += std::holds_alternative<LauchpadItem::Folder>(item.content()) ? 1 : 0;
            return folders;
        };
        // How often a drag opened a folder under the pointer, left one and made one: the mix must hold them all.
        int opened = 0;
        int left = 0;
        int made = 0;
        for (int drag = 0; drag < drags; ++drag) {
            const QString where = QStringLiteral("seed %1, drag %2").arg(seed).arg(drag);
            LaunchpadViewController& c = world.c();
            touched.clear();
            // Now and then the open folder is renamed, or an application in it deleted.
            if (c.isShowingFolder() && !c.isClosingFolderView() && c.activeFolder() && random.bounded(6) == 0) {
                if (random.bounded(2)) {
                    const QString title = QStringLiteral("R%1").arg(drag);
                    c.folderPresenter().renameFolder(c.activeFolder()->id(), title);
                    QVERIFY2(world.store->itemWithID(c.activeFolder()->id())->title() == title, qPrintable(where));
                    ++renames;
                } else {
                    const auto victim = std::find_if(c.itemsShown().begin(), c.itemsShown().end(),
                                                     [](const LauchpadItem& item) { return item.appInfo(); });
                    if (victim != c.itemsShown().end() && (installed - hidden).size() > 12) {
                        const QString id = appID(*victim);
                        test::AppBundleFixture bundle;
                        bundle.fileName = id;
                        bundle.bundleIdentifier = QStringLiteral("com.example.") + id;
                        const QString path = QFileInfo::exists(bundles + "/" + id + ".app")
                            ? bundles + "/" + id + ".app"
                            : bundle.writeTo(bundles);
                        installed.remove(id);
                        touched << id;
                        // The deletion's own scan finds what is installed.
                        world.installedApps->set(test::scanOf(installed));
                        c.appDeletion().performDeleteApp(path, bundle.bundleIdentifier, id);
                        for (int i = 0; i < 1000 && c.appDeletion().isDeletingApp(); ++i) {
                            waitForGlobalQueues();
                            QCoreApplication::sendPostedEvents();
                            world.clock.runPending();
                        }
                        world.installedApps->set(DiscoveredApps{});
                        QVERIFY2(!c.appDeletion().isDeletingApp(), qPrintable(where));
                        const QString bundleID = QStringLiteral("com.example.") + id;
                        QVERIFY2(!c.isShowingFolder() || !findApp(c.itemsShown(), bundleID),
                                 qPrintable(where + ": the deleted application is still shown"));
                        ++deletions;
                    }
                }
            }
            // Now and then a folder opens or closes between drags.
            if (random.bounded(8) == 0) {
                if (c.isShowingFolder()) {
                    c.closeFolder();
                } else {
                    for (const LauchpadItem& item : c.itemsShown())
                        if (std::holds_alternative<LauchpadItem::Folder>(item.content())) {
                            c.openFolder(item);
                            break;
                        }
                }
                world.settle();
            }
            if (random.bounded(25) == 0)
                resizeGrid();
            // Now and then a query is typed (its results shown, or not yet) and erased by Backspace or Escape; the
            // drag starts at any moment after, also while the results still show.
            if (!c.isShowingFolder() && random.bounded(5) == 0) {
                static const QStringList queries{"p", "p1", "a", "n", "b0", "zz"};
                QLineEdit* field = c.searchField();
                field->setText(queries[int(random.bounded(int(queries.size())))]);
                emit field->textEdited(field->text());
                world.rest(random.bounded(2) ? 0.3 : random.bounded(0.3));
                if (random.bounded(2)) {
                    c.escapeKeyPressed();
                } else {
                    field->setText(QString());
                    emit field->textEdited(QString());
                }
                world.rest(random.bounded(2) ? 0 : random.bounded(0.4));
                ++searches;
            }
            if (c.itemsShown().empty() || c.isClosingFolderView())
                continue;
            const QStringList orderBefore = appOrder(world.store->rootPages());
            world.pickUp(int(random.bounded(int(c.itemsShown().size()))));
            if (!c.dragSession().isDragSessionActive()) {
                // Refused: the grid shows search results.
                QVERIFY2(c.isSearchActive(), qPrintable(where));
                world.release(world.offGrid());
                world.settle();
                QVERIFY2(appOrder(world.store->rootPages()) == orderBefore, qPrintable(where));
                continue;
            }
            const LauchpadItem dragged = *c.dragSession().draggedItem();
            const int foldersBefore = storedFolders();
            bool showing = c.isShowingFolder();
            bool restarted = false;
            const int steps = int(random.bounded(1, 7));
            for (int step = 0; step < steps && !restarted; ++step) {
                switch (random.bounded(5)) {
                case 0:
                    world.moveTo(random.bounded(2) ? world.rightEdge() : world.leftEdge());
                    world.rest(0.35);
                    break;
                case 1:
                    if (!c.itemsShown().empty())
                        world.moveTo(world.after(int(random.bounded(int(c.itemsShown().size())))));
                    world.rest(random.bounded(0.2));
                    break;
                case 2:
                    // Resting on an icon: now and then long enough for a folder to be made or to open.
                    if (!c.itemsShown().empty())
                        world.moveTo(world.center(int(random.bounded(int(c.itemsShown().size())))));
                    world.rest(random.bounded(2) ? random.bounded(0.2) : 0.4 + random.bounded(1.6));
                    break;
                case 3:
                    // Out of the grids: long enough, and a folder shown is left.
                    world.moveTo(world.offGrid());
                    world.rest(random.bounded(2) ? 0 : 0.3 + random.bounded(0.7));
                    break;
                default:
                    world.moveTo(randomGridPoint());
                    world.rest(random.bounded(0.15));
                    break;
                }
                if (random.bounded(6) == 0)
                    storeChanges();
                if (random.bounded(30) == 0)
                    resizeGrid();
                if (random.bounded(40) == 0) {
                    const bool quit = random.bounded(2);
                    const QString fault = restart(quit);
                    QVERIFY2(fault.isEmpty(), qPrintable(where + (quit ? ", quit: " : ", killed: ") + fault));
                    restarted = true;
                    break;
                }
                opened += !showing && c.isShowingFolder() ? 1 : 0;
                left += showing && !c.isShowingFolder() ? 1 : 0;
                showing = c.isShowingFolder();
            }
            switch (restarted ? -1 : int(random.bounded(10))) {
            case -1:
                break;
            case 0:
                test::pressKey(world.scene, Qt::Key_Escape);
                break;
            case 1:
                c.viewWillDisappear();
                world.show();
                break;
            case 2:
                world.scene.mouseGrabberItem()->ungrabMouse();
                break;
            case 3:
                world.release(world.offGrid());
                break;
            default: {
                const QPointF at = randomGridPoint();
                world.moveTo(at);
                world.rest(random.bounded(0.15));
                world.release(at);
                break;
            }
            }
            QVERIFY2(!world.c().dragSession().isDragSessionActive() && !world.c().dragSession().draggedItem(),
                     qPrintable(where));
            world.settle();
            // A drop during a page's slide leaves it sliding a little longer; the store's changes made during the
            // drag are shown once it rests (the reload waits for it). Until then a drag acts on the pages shown,
            // which may still hold an application where the store moved it meanwhile: the next drag starts from
            // the pages the store holds.
            for (int i = 0; i < 20 && world.c().pageMotion().isMoving(); ++i)
                world.rest(0.1);
            world.settle();

            std::map<QString, int> counts;
            markers = 0;
            countApps(world.store->rootPages(), counts, markers);
            made += storedFolders() > foldersBefore ? 1 : 0;
            QVERIFY2(markers == 0, qPrintable(where + ": a gap marker was stored"));
            for (const LauchpadItem& page : world.store->rootPages()) {
                QVERIFY2(page.children() && !page.children()->empty(), qPrintable(where + ": an empty page"));
                for (const LauchpadItem& item : *page.children())
                    QVERIFY2(!std::holds_alternative<LauchpadItem::Folder>(item.content()) ||
                                 !flattenItems({item}).empty(),
                             qPrintable(where + ": an empty folder"));
            }
            // A kill may lose the last edits before their save: the order is the file's then.
            if (!restarted) {
                for (const LauchpadItem& app : flattenItems({dragged}))
                    touched << appID(app);
                QStringList before = orderBefore;
                QStringList after = appOrder(world.store->rootPages());
                const auto untouched = [&](const QStringList& order, const QStringList& other) {
                    QStringList kept;
                    for (const QString& id : order)
                        if (!touched.contains(id) && other.contains(id))
                            kept << id;
                    return kept;
                };
                QVERIFY2(untouched(before, after) == untouched(after, before),
                         qPrintable(where + ": the untouched applications moved"));
            }
            // The saves run off the main thread; every so often (and at the end) they are waited for.
            const bool checkFile = drag % 25 == 0 || drag == drags - 1;
            if (checkFile) {
                // A save runs half a second after the commit it writes: past that, every save made so far has run.
                world.rest(1.0);
                waitForGlobalQueues();
            }
            const QString fault = test::layoutFault(*world.store, installed - hidden, installed, checkFile);
            QVERIFY2(fault.isEmpty(), qPrintable(where + ": " + fault));
        }
        if (drags >= 1000)
            QVERIFY2(opened > 0 && left > 0 && made > 0 && installs > 0 && removals > 0 && hides > 0 && unhides > 0 &&
                         renames > 0 && deletions > 0 && searches > 0 && resizes > 0 && restarts > 0,
                     qPrintable(QStringLiteral("seed %1: %2 folders opened, %3 left, %4 made under drags; %5 installs, "
                                               "%6 removals, %7 hides, %8 unhides mid-drag; %9 renames, %10 deletions; "
                                               "%11 searches, %12 grid sizes, %13 restarts")
                                    .arg(seed).arg(opened).arg(left).arg(made).arg(installs).arg(removals).arg(hides)
                                    .arg(unhides).arg(renames).arg(deletions).arg(searches).arg(resizes)
                                    .arg(restarts)));
    }
};

QUILLSPAN_TEST_MAIN(tst_ItemDrag)
#include "tst_ItemDrag.moc"
