// Folders in the launcher's view controller, in virtual time with hand-ticked display links: opening and closing
// with their fades and tokens, following the store while open, writing back, renaming from the title field, and
// the one delayed save after many edits.

#include "LauncherControllerFixture.h"
#include "SceneEvents.h"

#include "launcher/FolderPages.h"
#include "platform/NotificationCenter.h"
#include "views/FolderContainerViewController.h"
#include "views/PageIndicatorView.h"
#include "views/SearchFieldContainerView.h"

#include <QFile>
#include <QGraphicsProxyWidget>

using namespace quill;
using test::LauncherControllerFixture;
using test::ids;
using test::runFrames;
using test::sampleApp;
using test::samplePage;

namespace {

// Builds a folder with one page, id + "-page-0", holding the sample apps in the given order. The
// title is absent unless one is given.
LauchpadItem folderOf(const QString& id, QStringList apps, std::optional<QString> title = std::nullopt)
{
    std::vector<LauchpadItem> items;
    for (const QString& app : apps)
        items.push_back(sampleApp(app));
    return LauchpadItem(id, title, LauchpadItem::Folder{{samplePage(id + "-page-0", std::move(items))}});
}

// Three root pages; the folder "F" (x, y) is the second item of the second page, which is shown.
void useFolderLayout(LauncherControllerFixture& world)
{
    world.setLayout({samplePage("r0", {sampleApp("a0"), sampleApp("a1")}),
                     samplePage("r1", {sampleApp("b0"), folderOf("F", {"x", "y"}, "Work"), sampleApp("b1")}),
                     samplePage("r2", {sampleApp("c0")})});
    // Every setLayout in these tests is followed by a 0.2 s step of the virtual clock before the
    // controller is used.
    world.clock.advance(0.2);
    // Reloads with root page 1 shown, the page that holds F.
    world.controller->reloadPagesFromManager(1);
    test::activateScene(world.scene);
}

// The root views that fade: the search capsule, the gear capsule, the grid and the dots.
QList<QGraphicsObject*> chrome(LaunchpadViewController& controller)
{
    return {controller.searchFieldContainer(), controller.menuButtonContainer(), controller.mainCollectionContainer(),
            controller.pageControl()};
}

// The dots show only with two pages or more.
void verifyRootChromeAtRest(LaunchpadViewController& controller)
{
    // The page control may be hidden, so it is exempt from the visibility check. Its opacity must
    // still be 1.
    for (QGraphicsObject* view : chrome(controller)) {
        QVERIFY(view->isVisible() || view == controller.pageControl());
        QCOMPARE(view->opacity(), 1.0);
    }
    // Its visibility must match whether there is more than one root page.
    QCOMPARE(controller.pageControl()->isVisible(), controller.pageList().size() > 1);
    QVERIFY(!controller.isShowingFolder());
    QVERIFY(!controller.isClosingFolderView());
    // At rest, no folder is open, none is closing, and the folder overlay is hidden.
    QVERIFY(!controller.folderContainerViewController()->view()->isVisible());
}

QList<IndexPath> selection(LaunchpadCollectionView* grid)
{
    return grid->selectedIndexPaths();
}

} // namespace

class tst_Folders : public QObject {
    Q_OBJECT

private slots:
    void openAndCloseRunTheirSteps()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        useFolderLayout(world);
        QCOMPARE(controller.shownPageIndex(), 1);

        // itemsShown()[1] is folder F on page r1.
        controller.openFolder(controller.itemsShown()[1]);
        // The state changes at once; the chrome fades.
        QVERIFY(controller.isShowingFolder());
        QCOMPARE(controller.activeFolder()->id(), QStringLiteral("F"));
        // Opening stores root page 1 to come back to, and shows the folder's single page, index 0.
        QCOMPARE(controller.folderPresenter().rootPageIndexBackup(), 1);
        QCOMPARE(controller.shownPageIndex(), 0);
        QCOMPARE(ids(controller.itemsShown()), (QStringList{"x", "y"}));
        QCOMPARE(controller.folderContainerViewController()->titleLabel()->text(), QStringLiteral("Work"));
        // The presentation token is kept so that the ignored calls below can be shown to start
        // nothing new.
        const int token = controller.folderPresenter().folderPresentationToken();
        // Ignored while shown: another opening, an application.
        controller.openFolder(folderOf("G", {"z"}));
        controller.openFolder(sampleApp("b0"));
        QCOMPARE(controller.folderPresenter().folderPresentationToken(), token);
        // At 0.15 s the search capsule is still visible but partly faded. After 0.45 s in all, the
        // root views are hidden.
        runFrames(world.clock, world.links, 0.15);
        QVERIFY(controller.searchFieldContainer()->isVisible());
        QVERIFY(controller.searchFieldContainer()->opacity() < 1);
        runFrames(world.clock, world.links, 0.3);
        QVERIFY(!controller.searchFieldContainer()->isVisible());
        QVERIFY(!controller.menuButtonContainer()->isVisible());
        QVERIFY(!controller.mainCollectionContainer()->isVisible());
        // The folder grid's first item, index path {0, 0}, is selected once the fade ends.
        QCOMPARE(selection(controller.folderCollectionView()), (QList<IndexPath>{{0, 0}}));

        // Hiding the launcher leaves the folder open.
        controller.viewWillDisappear();
        QVERIFY(controller.isShowingFolder());
        QVERIFY(controller.folderContainerViewController()->view()->isVisible());

        // Closing changes the state at once: root page 1 and its items are back while the closing
        // fade still runs.
        controller.closeFolder();
        QVERIFY(!controller.isShowingFolder());
        QVERIFY(controller.isClosingFolderView());
        QCOMPARE(controller.shownPageIndex(), 1);
        QCOMPARE(ids(controller.itemsShown()), (QStringList{"b0", "F", "b1"}));
        // Ignored while closing: a second close, an opening.
        const int closing = controller.folderPresenter().folderPresentationToken();
        controller.closeFolder();
        controller.openFolder(controller.itemsShown()[1]);
        QCOMPARE(controller.folderPresenter().folderPresentationToken(), closing);
        // A full second of frames lets the closing fade finish.
        runFrames(world.clock, world.links, 1.0);
        verifyRootChromeAtRest(controller);
        // The overlay went back into the folder's icon, which is selected.
        QCOMPARE(selection(controller.mainCollectionView()), (QList<IndexPath>{{0, 1}}));
        // A close with no folder open leaves the token as it is.
        controller.closeFolder();
        QCOMPARE(controller.folderPresenter().folderPresentationToken(), closing);
    }

    void aCloseDuringTheOpeningFadeEndsWithTheChromeShown()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        useFolderLayout(world);
        controller.openFolder(controller.itemsShown()[1]);
        // 0.1 s into the opening fade, before its end would hide the root views.
        runFrames(world.clock, world.links, 0.1);
        controller.closeFolder();
        // The opening fade's end (which hides the root views) never comes.
        for (int frame = 0; frame < 60; ++frame) {
            // 60 frames of 0.02 s, 1.2 s in all, with the root views checked visible after every
            // frame.
            runFrames(world.clock, world.links, 0.02);
            QVERIFY(controller.searchFieldContainer()->isVisible());
            QVERIFY(controller.mainCollectionContainer()->isVisible());
        }
        verifyRootChromeAtRest(controller);
    }

    void withoutADisplayLinkEveryStepEndsAtOnce()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        useFolderLayout(world);
        // With display links unable to start, no fade runs, so each step must finish at once. The
        // root views are hidden straight after opening.
        world.links.setLinksCanStart(false);
        controller.openFolder(controller.itemsShown()[1]);
        QVERIFY(!controller.searchFieldContainer()->isVisible());
        controller.closeFolder();
        // Only the clock's pending work is run, with no time passing, and the chrome must already
        // be at rest.
        world.clock.runPending();
        verifyRootChromeAtRest(controller);
    }

    void theOpenFolderFollowsTheStore()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        useFolderLayout(world);
        controller.openFolder(controller.itemsShown()[1]);
        runFrames(world.clock, world.links, 0.5);

        // Moved to another page with new contents and a new title: still open, showing them.
        world.setLayout({samplePage("r0", {sampleApp("a0")}), samplePage("r1", {sampleApp("b0"), sampleApp("b1")}),
                         samplePage("r2", {sampleApp("c0"), folderOf("F", {"x", "y", "z"})})});
        world.clock.advance(0.2);
        QVERIFY(controller.isShowingFolder());
        // The folder is followed by its id to page r2, where it now has three items.
        QCOMPARE(ids(controller.itemsShown()), (QStringList{"x", "y", "z"}));
        // The folder in the new layout has no title, so the label shows "Folder".
        QCOMPARE(controller.folderContainerViewController()->titleLabel()->text(), QStringLiteral("Folder"));

        // Closing goes back to the page shown before; the folder is not on it: no target, nothing selected.
        controller.closeFolder();
        runFrames(world.clock, world.links, 1.0);
        verifyRootChromeAtRest(controller);
        // The backup index 1 is restored, even though F now sits on page 2.
        QCOMPARE(controller.shownPageIndex(), 1);
        QVERIFY(selection(controller.mainCollectionView()).isEmpty());
    }

    void aFolderGoneFromTheStoreCloses_data()
    {
        QTest::addColumn<bool>("becomesApplication");
        QTest::newRow("removed") << false;
        QTest::newRow("now an application with its id") << true;
    }

    void aFolderGoneFromTheStoreCloses()
    {
        QFETCH(bool, becomesApplication);
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        useFolderLayout(world);
        controller.openFolder(controller.itemsShown()[1]);
        // Page r1, and F with it, is gone. In the other row, r1 holds an application with id F,
        // which is not taken for the folder.
        std::vector<LauchpadItem> changed{samplePage("r0", {sampleApp("a0")})};
        if (becomesApplication)
            changed.push_back(samplePage("r1", {sampleApp("F")}));
        world.setLayout(changed);
        // The controller closes the folder by itself once the store change is seen; closeFolder is
        // never called.
        world.clock.advance(0.2);
        runFrames(world.clock, world.links, 1.0);
        verifyRootChromeAtRest(controller);
        // The closing wrote nothing over what the store holds.
        QCOMPARE(world.store->rootPages(), changed);
    }

    void closingWritesTheFolderBack()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        useFolderLayout(world);
        controller.openFolder(controller.itemsShown()[1]);
        // The open folder's page is replaced with y and x swapped, so there is a change to write
        // back.
        controller.showPages({{sampleApp("y"), sampleApp("x")}}, 0);
        // The write-back happens inside closeFolder: the store is read before any frame runs.
        controller.closeFolder();
        const auto written = controller.findRootPageItem("F");
        QVERIFY(written);
        // Written back as a single page with id "F-page-0" and title "Page 1", under the stored
        // title "Work".
        QCOMPARE(*written, LauchpadItem("F", "Work", LauchpadItem::Folder{{LauchpadItem(
                                                          "F-page-0", "Page 1",
                                                          LauchpadItem::Page{{sampleApp("y"), sampleApp("x")}})}}));
        runFrames(world.clock, world.links, 1.0);

        // The last item taken out: the folder goes, its root page stays.
        controller.openFolder(*written);
        // A single empty page: the folder has no items left.
        controller.showPages({{}}, 0);
        controller.closeFolder();
        QVERIFY(!controller.findRootPageItem("F"));
        // Page r1 keeps b0 and b1, now without F.
        QCOMPARE(world.store->rootPages()[1], samplePage("r1", {sampleApp("b0"), sampleApp("b1")}));
    }

    void theTitleFieldRenames()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        world.setLayout({samplePage("r0", {folderOf("F", {"x"})})});
        world.clock.advance(0.2);
        test::activateScene(world.scene);
        controller.openFolder(controller.itemsShown()[0]);
        runFrames(world.clock, world.links, 0.5);
        FolderTitleField* field = controller.folderContainerViewController()->titleLabel();
        // An untitled folder shows "Folder" in the field.
        QCOMPARE(field->text(), QStringLiteral("Folder"));
        int changes = 0;
        // Counts the store's root-page change notifications; the observer is registered with this
        // test object as its owner.
        NotificationCenter::defaultCenter().addObserver(LaunchpadRootPagesDidChange, world.store.get(), this,
                                                        [&changes](const Notification&) { ++changes; });
        // Each edit focuses the field, sets the text, presses the key and lets 0.2 s pass. Focus
        // must then have moved from the field to the folder grid.
        const auto edit = [&](const QString& text, int key) {
            field->setFocus(Qt::MouseFocusReason);
            QVERIFY(field->hasFocus());
            field->setText(text);
            test::pressKey(world.scene, key);
            world.clock.advance(0.2);
            QVERIFY(!field->hasFocus());
            QVERIFY(controller.folderCollectionView()->hasFocus());
        };

        // Escape on an untitled folder shows "Folder" again, and ending the edit stores it.
        edit("Typed", Qt::Key_Escape);
        QVERIFY(controller.isShowingFolder());
        QCOMPARE(field->text(), QStringLiteral("Folder"));
        QCOMPARE(controller.findRootPageItem("F")->title(), std::optional<QString>("Folder"));
        // One store change so far, from the Escape edit.
        QCOMPARE(changes, 1);

        // Return commits once, trimmed.
        edit("  Work  ", Qt::Key_Return);
        QCOMPARE(controller.findRootPageItem("F")->title(), std::optional<QString>("Work"));
        QCOMPARE(field->text(), QStringLiteral("Work"));
        QCOMPARE(changes, 2);

        // A blank title brings the old one back and changes nothing.
        edit("   ", Qt::Key_Return);
        QCOMPARE(field->text(), QStringLiteral("Work"));
        // The count stays at 2, so the blank edit wrote nothing.
        QCOMPARE(changes, 2);
        QVERIFY(controller.isShowingFolder());
    }

    void manyEditsWithinTheSaveDelayWriteOnce()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        world.setLayout({samplePage("r0", {folderOf("F", {"x"})})});
        world.clock.advance(0.2);
        // Queued work is drained before each read of the write count, so that the count is taken
        // in a settled state.
        waitForGlobalQueues();
        const int before = world.stateFileWrites->load();
        // Twenty renames, 0.02 s apart: the last is at 0.38 s and the clock ends at 0.40 s.
        for (int i = 0; i < 20; ++i) {
            controller.folderPresenter().renameFolder("F", QStringLiteral("T%1").arg(i));
            world.clock.advance(0.02);
        }
        world.clock.advance(0.45);
        waitForGlobalQueues();
        // At 0.85 s, which is 0.47 s after the last rename, nothing has been written yet. The
        // delay therefore counts from the last edit, not the first.
        QCOMPARE(world.stateFileWrites->load(), before);
        world.clock.advance(0.05);
        waitForGlobalQueues();
        // At 0.90 s, 0.52 s after the last rename, exactly one write has happened.
        QCOMPARE(world.stateFileWrites->load(), before + 1);
        QFile state(world.storage.path() + "/launchpad_state.json");
        QVERIFY(state.open(QIODevice::ReadOnly));
        const QByteArray saved = state.readAll();
        // The single write holds only the last title, and no earlier one.
        QVERIFY(saved.contains("\"T19\""));
        QVERIFY(!saved.contains("\"T18\""));
    }
};

QUILLSPAN_TEST_MAIN(tst_Folders)
#include "tst_Folders.moc"
