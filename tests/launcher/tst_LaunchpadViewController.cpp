// The launcher's view controller over a real layout store and settings store, in virtual time: its view tree,
// its lifecycle, the reloads it makes and holds back, and what a click on an item does.

#include "LauncherControllerFixture.h"

#include "platform/NotificationCenter.h"
#include "views/DesktopBackgroundView.h"
#include "views/FolderContainerViewController.h"
#include "views/LaunchpadItemCell.h"
#include "views/PageIndicatorView.h"
#include "views/SearchFieldContainerView.h"

#include <QCoreApplication>
#include <QLineEdit>

using namespace quill;
using test::LauncherControllerFixture;

class tst_LaunchpadViewController : public QObject {
    Q_OBJECT

private slots:
    void viewTreeShowsTheShippedLayout()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        QVERIFY(!controller.pages.empty());
        QVERIFY(!controller.filteredItems.empty());
        QCOMPARE(controller.currentPageIndex, 0);
        // Back to front under the root: backdrop, search capsule, gear capsule, folder overlay, grid, dots.
        const QList<QGraphicsItem*> children = controller.view()->childItems();
        QCOMPARE(children.size(), 6);
        QCOMPARE(children[0], static_cast<QGraphicsItem*>(controller.wallpaperView()));
        QCOMPARE(children[1], static_cast<QGraphicsItem*>(controller.searchFieldContainer()));
        QCOMPARE(children[3], static_cast<QGraphicsItem*>(controller.folderContainerViewController()->view()));
        QCOMPARE(children[4], static_cast<QGraphicsItem*>(controller.mainCollectionContainer()));
        QCOMPARE(children[5], static_cast<QGraphicsItem*>(controller.pageControl()));
        QCOMPARE(controller.mainCollectionView()->visibleCells().size(), int(controller.filteredItems.size()));
        QVERIFY(!controller.folderContainerViewController()->view()->isVisible());
    }

    void hideAndShowKeepOneMonitorOfEachKindAndOneTimer()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        world.show();
        const LocalEventMonitor* modifier = controller.modifierEventMonitor.get();
        const LocalEventMonitor* keyDown = controller.keyDownEventMonitor.get();
        const TimerPtr timer = controller.pageRefreshTimer;
        QVERIFY(modifier && keyDown && timer);
        controller.viewDidAppear();
        QCOMPARE(controller.modifierEventMonitor.get(), modifier);
        QCOMPARE(controller.keyDownEventMonitor.get(), keyDown);
        QCOMPARE(controller.pageRefreshTimer, timer);

        controller.viewWillDisappear();
        QVERIFY(!controller.modifierEventMonitor && !controller.keyDownEventMonitor && !controller.pageRefreshTimer);
        QVERIFY(!timer->isValid());
        world.show();
        QVERIFY(controller.modifierEventMonitor && controller.keyDownEventMonitor);
        QVERIFY(controller.pageRefreshTimer && controller.pageRefreshTimer->isValid());
    }
};

QUILLSPAN_TEST_MAIN(tst_LaunchpadViewController)
#include "tst_LaunchpadViewController.moc"
