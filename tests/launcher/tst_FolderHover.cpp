// Folders under a drag, driven through the launcher's scene in virtual time: a folder opened under the pointer
// (at once, without chrome fades, the dragged application off its root page), the exit after half a second
// outside the folder grid (one per stay), the root page that comes back, the cool-down after an exit, and the
// store after each.

#include "LauncherDragWorld.h"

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
    std::vector<LauchpadItem> pages = test::sampleRootPages({6, 4});
    auto first = *pages[0].children();
    first.push_back(folderOf("f", {"x0", "x1"}));
    pages[0] = samplePage("page0", first);
    auto second = *pages[1].children();
    second.push_back(folderOf("g", {"y0"}));
    pages[1] = samplePage("page1", second);
    return pages;
}

QList<QGraphicsObject*> rootChrome(LaunchpadViewController& c)
{
    return {c.searchFieldContainer(), c.menuButtonContainer(), c.mainCollectionContainer()};
}

} // namespace

class tst_FolderHover : public QObject {
    Q_OBJECT

private slots:
    // The folder shows at once: the chrome goes without a fade, the overlay shows the folder's stored pages, the
    // store's root pages lack the dragged application, and a drop puts it among the folder's items.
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
        std::vector<LauchpadItem> pages = test::sampleRootPages({6});
        auto first = *pages[0].children();
        first.push_back(folder);
        pages[0] = samplePage("page0", first);
        DragWorld world(std::move(pages));
        LaunchpadViewController& c = world.c();
        world.pickUp(2);
        c.springOpenFolder(*world.store->itemWithID("f"));

        QVERIFY(c.isShowingFolder);
        for (QGraphicsObject* view : rootChrome(c))
            QVERIFY(!view->isVisible());
        QCOMPARE(c.folderContainerViewController()->titleLabel()->text(), title);
        QCOMPARE(c.pages.size(), std::size_t(1));
        QCOMPARE(world.shown(), shown);
        QCOMPARE(*c.dragSourcePageIndex, -1);
        QVERIFY(c.dragFromMainView);
        QCOMPARE(storedPages(*world.store)[0], (QStringList{"p0a0", "p0a1", "p0a3", "p0a4", "p0a5", "f"}));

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
        QCOMPARE(c.currentPageIndex, 0);
        c.springOpenFolder(*world.store->itemWithID("f"));
        world.rest(0.5);

        for (const QString& step : path.split(", ")) {
            const QStringList parts = step.split(' ');
            world.moveTo(parts[0] == "out" ? world.offGrid() : world.after(0));
            world.rest(parts[1].toDouble());
        }
        QCOMPARE(c.isShowingFolder, !left);
        if (!left) {
            world.release(world.offGrid());
            return;
        }
        // The root page shown when the folder opened is back, its chrome whole.
        QCOMPARE(c.currentPageIndex, 0);
        QCOMPARE(world.shown(), storedPages(*world.store)[0]);
        for (QGraphicsObject* view : rootChrome(c)) {
            QVERIFY(view->isVisible());
            QCOMPARE(view->opacity(), 1.0);
        }
        QCOMPARE(*c.dragSourcePageIndex, -1);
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
        const int rootPage = c.currentPageIndex;
        c.openFolder(*world.store->itemWithID(folder));
        world.settle();
        world.pickUp(0);
        const QString dragged = c.draggedItem->id();
        world.moveTo(world.offGrid());
        world.rest(0.5);
        QVERIFY(!c.isShowingFolder);
        QCOMPARE(c.currentPageIndex, rootPage);
        QCOMPARE(storedFolder(*world.store, folder), folderAfter);
        QVERIFY(c.justExitedFolder);
        world.rest(0.7);
        QVERIFY(c.justExitedFolder);
        world.rest(0.15);
        QVERIFY(!c.justExitedFolder);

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
        QVERIFY(c.justExitedFolder && c.folderHoverCooldownTimer);
        world.release(world.offGrid());
        QVERIFY(!c.justExitedFolder);
        QVERIFY(!c.folderHoverCooldownTimer);
        QVERIFY(!c.folderExitTimer);
    }
};

QUILLSPAN_TEST_MAIN(tst_FolderHover)
#include "tst_FolderHover.moc"
