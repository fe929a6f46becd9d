// The layout store changes while the launcher edits: applications are installed and removed (the store merges a
// scan in), hidden and deleted while a drag runs or a folder is open. Whatever the edit and however it ends, the
// store keeps every installed visible application once and none that went, and the state file follows; an open
// folder follows a deletion before input comes back, and a notification that changes nothing leaves an open
// folder (and a title being typed) alone.

#include "AppBundleFixture.h"
#include "LauncherDragWorld.h"

#include "views/FolderContainerViewController.h"

using namespace quill;
using test::DragWorld;
using test::folderOf;
using test::samplePage;

namespace {

// Page 0: p0a0 ... p0a7 and the folder "f" (x0, x1); page 1: p1a0 ... p1a5.
std::vector<LauchpadItem> editLayout()
{
    return test::withItemsOnPage(test::sampleRootPages({8, 6}), 0, {folderOf("f", {"x0", "x1"})});
}

QSet<QString> editLayoutApps()
{
    QSet<QString> apps{"x0", "x1"};
    for (int i = 0; i < 8; ++i)
        apps << QStringLiteral("p0a%1").arg(i);
    for (int i = 0; i < 6; ++i)
        apps << QStringLiteral("p1a%1").arg(i);
    return apps;
}

// The launcher over editLayout(), with `installed` the applications installed.
struct EditWorld : DragWorld {
    QSet<QString> installed = editLayoutApps();

    EditWorld() : DragWorld(editLayout()) { store->saveCurrentState(); }

    // A scan lands: the store merges the installed applications in.
    void scanLands() { store->applyDiscoveredApps(test::scanOf(installed)); }
    int indexShown(const QString& id) { return int(shown().indexOf(id)); }
    // Lets the end's reloads and the delayed save run.
    void finish()
    {
        settle();
        rest(0.6);
        waitForGlobalQueues();
        clock.runPending();
    }
};

} // namespace

class tst_StoreChangesUnderEdits : public QObject {
    Q_OBJECT

private slots:
    void aDragEndsWholeWhateverTheStoreDid_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("change");
        for (const char* where : {"root page", "across pages", "spring-opened folder", "creation square run out",
                                  "dragged out of a folder"})
            for (const char* end : {"drop", "release off the grids", "escape", "launcher hidden", "mouse lost"})
                for (const char* change : {"installed", "removed", "nothing"})
                    QTest::addRow("%s, %s, %s", where, end, change) << where << end << change;
    }

    void aDragEndsWholeWhateverTheStoreDid()
    {
        QFETCH(QString, where);
        QFETCH(QString, end);
        QFETCH(QString, change);
        EditWorld world;
        LaunchpadViewController& c = world.c();

        // Where the drag stands when the store changes, and where a drop goes.
        if (where == "root page") {
            world.pickUp(1);
            world.moveTo(world.after(4));
            world.rest(0.15);
        } else if (where == "across pages") {
            world.pickUp(3);
            world.moveTo(world.rightEdge());
            world.rest(0.35);
            QCOMPARE(c.shownPageIndex(), 1);
            world.moveTo(world.after(1));
            world.rest(0.15);
        } else if (where == "spring-opened folder") {
            world.pickUp(2);
            world.moveTo(world.center(world.indexShown("f")));
            world.rest(1);
            QVERIFY(c.isShowingFolder());
            world.moveTo(world.after(0));
            world.rest(0.1);
        } else if (where == "creation square run out") {
            world.pickUp(2);
            world.moveTo(world.center(world.indexShown("p0a5")));
            world.rest(2);
            QVERIFY(c.isShowingFolder());
            world.moveTo(world.after(0));
            world.rest(0.1);
        } else {
            c.openFolder(c.itemsShown()[std::size_t(world.indexShown("f"))]);
            world.rest(1);
            world.pickUp(0);
            world.moveTo(world.offGrid());
            world.rest(0.6);
            QVERIFY(!c.isShowingFolder());
            world.moveTo(world.after(2));
            world.rest(0.15);
        }
        QVERIFY(c.dragSession().isDragSessionActive());

        if (change == "installed")
            world.installed << "new";
        else if (change == "removed")
            world.installed.remove("p1a5");
        if (change != "nothing")
            world.scanLands();
        world.rest(0.3);

        const QPointF at = c.isShowingFolder() ? world.after(0) : world.after(1);
        if (end == "drop") {
            world.moveTo(at);
            world.rest(0.1);
            world.release(at);
        } else if (end == "release off the grids") {
            world.moveTo(world.offGrid());
            world.release(world.offGrid());
        } else if (end == "escape") {
            test::pressKey(world.scene, Qt::Key_Escape);
        } else if (end == "launcher hidden") {
            c.viewWillDisappear();
            world.show();
        } else {
            world.scene.mouseGrabberItem()->ungrabMouse();
        }
        QVERIFY(!c.dragSession().isDragSessionActive());
        world.finish();

        const QString fault = test::layoutFault(*world.store, world.installed, world.installed, true);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        // What the launcher shows once idle is what the store holds.
        if (c.isShowingFolder())
            c.closeFolder();
        world.finish();
        QVERIFY2(test::layoutFault(*world.store, world.installed, world.installed, true).isEmpty(), "after closing");
        std::map<QString, int> shownCounts;
        for (const auto& page : c.pageList())
            test::countBundles(page, shownCounts);
        std::map<QString, int> storedCounts;
        test::countBundles(world.store->rootPages(), storedCounts);
        QVERIFY(shownCounts == storedCounts);
    }

    // Deleting an application shown in an open folder: by the time input comes back the folder shows it no more,
    // and an Escape at once closes the folder without writing it back.
    void aDeletionFromAnOpenFolderThenEscape()
    {
        const QString folder = test::isolatedDirectory() + QStringLiteral("/deletable");
        test::AppBundleFixture bundle;
        bundle.fileName = QStringLiteral("x0");
        bundle.bundleIdentifier = QStringLiteral("com.example.x0");
        const QString path = bundle.writeTo(folder);
        EditWorld world;
        LaunchpadViewController& c = world.c();
        c.openFolder(c.itemsShown()[std::size_t(world.indexShown("f"))]);
        world.rest(1);
        QCOMPARE(world.shown(), (QStringList{"x0", "x1"}));

        world.installed.remove("x0");
        world.installedApps->set(test::scanOf(world.installed));
        c.appDeletion().performDeleteApp(path, QStringLiteral("com.example.x0"), QStringLiteral("x0"));
        for (int i = 0; i < 1000 && c.appDeletion().isDeletingApp(); ++i) {
            QTest::qWait(2);
            waitForGlobalQueues();
            QCoreApplication::sendPostedEvents();
            world.clock.runPending();
        }
        QVERIFY(!c.appDeletion().isDeletingApp());
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(world.shown(), QStringList{"x1"});

        test::pressKey(world.scene, Qt::Key_Escape);
        QVERIFY(!c.isShowingFolder());
        world.finish();
        QCOMPARE(*test::storedFolder(*world.store, "f"), QStringList{"x1"});
        const QString fault = test::layoutFault(*world.store, world.installed, world.installed, true);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // After a rename, the store's refreshes that change nothing (one every few seconds) leave the folder grid and
    // the title field alone: a title being typed stays.
    void typingAFolderTitleAcrossRescansAfterARename()
    {
        EditWorld world;
        LaunchpadViewController& c = world.c();
        test::activateScene(world.scene);
        c.openFolder(c.itemsShown()[std::size_t(world.indexShown("f"))]);
        world.rest(1);
        c.folderPresenter().renameFolder("f", "Work");
        world.rest(0.5);
        QCOMPARE(*world.store->itemWithID("f")->title(), QStringLiteral("Work"));

        FolderTitleField* field = c.folderContainerViewController()->titleLabel();
        field->setFocus(Qt::MouseFocusReason);
        QVERIFY(field->hasFocus());
        field->setText("Wor");
        // Setting the text again would put the cursor at the end.
        field->setCursorPosition(1);
        for (int scan = 0; scan < 2; ++scan) {
            world.scanLands();
            world.rest(0.5);
        }
        QCOMPARE(field->text(), QStringLiteral("Wor"));
        QCOMPARE(field->cursorPosition(), 1);
        QVERIFY(field->hasFocus());
        QVERIFY(c.isShowingFolder());
        QCOMPARE(world.shown(), (QStringList{"x0", "x1"}));
    }
};

QUILLSPAN_TEST_MAIN(tst_StoreChangesUnderEdits)
#include "tst_StoreChangesUnderEdits.moc"
