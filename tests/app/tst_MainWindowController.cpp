// The launcher window: show and close with the zoom, the hand-back of the focus, hiding when another application
// comes to the front, and the close asked of the window from outside. Virtual time, hand-ticked links.

#include "FakeRunningApplications.h"
#include "MainWindowFixture.h"
#include "TestMain.h"

#include "app/ActiveApplicationMonitor.h"
#include "app/MainWindowController.h"
#include "model/ConfigurationManager.h"
#include "model/LauchpadItemManager.h"
#include "platform/Dispatch.h"
#include "platform/DisplayLink.h"
#include "platform/UserDefaults.h"
#include "views/LaunchpadWindow.h"

#include <QTemporaryDir>
#include <QThread>

using namespace quill;
using quill::test::FakeRunningApplications;

namespace {

const RunningApplication kEditor = FakeRunningApplications::application(101, "Editor");
const RunningApplication kBrowser = FakeRunningApplications::application(102, "Browser");
const RunningApplication kDesktop = FakeRunningApplications::application(103, "Desktop");

using Fixture = quill::test::MainWindowFixture;

} // namespace

class MainWindowControllerTest : public QObject {
    Q_OBJECT

    FakeRunningApplications apps;

private slots:
    void initTestCase()
    {
        // The monitor follows the fake for the whole program; the editor was in front before the launcher.
        ActiveApplicationMonitor::shared();
        apps.bringToFront(kEditor);
    }

    void init()
    {
        apps.activated.clear();
        apps.desktop = kDesktop;
        apps.terminatedProcesses.clear();
        apps.bringToFront(kEditor);
    }

    void showCoversTheScreenAndZoomsIn()
    {
        Fixture f;
        f.controller->showWindow();
        QVERIFY(f.controller->isWindowVisible());
        QCOMPARE(f.controller->window()->geometry(), QGuiApplication::primaryScreen()->geometry());
        QGraphicsObject* content = f.controller->viewController().view();
        QCOMPARE(content->scale(), 1.18);
        QCOMPARE(content->opacity(), 0.0);
        QCOMPARE(f.controller->viewController().lastViewSize(), QSizeF(f.controller->window()->size()));
        f.run(0.4);
        QCOMPARE(content->scale(), 1.0);
        QCOMPARE(content->opacity(), 1.0);

        // The full-screen setting changes nothing but the level.
        const QRect frame = f.controller->window()->geometry();
        f.config.isLaunchpadFullscreen.assign(true);
        QCOMPARE(f.controller->window()->geometry(), frame);
        QVERIFY(f.controller->isWindowVisible());
    }

    void theAnimatedCloseHandsTheFocusBack()
    {
        Fixture f;
        f.showFully();
        QVERIFY(f.controller->closeWithAnimation());
        QVERIFY(!f.controller->closeWithAnimation()); // a second request during the close does nothing
        f.run(0.3);
        QVERIFY(!f.controller->isWindowVisible());
        QVERIFY(!f.controller->isClosingWithAnimation());
        QVERIFY(!f.controller->isProgrammaticClose());
        QCOMPARE(apps.activated, QList<RunningApplication>{kEditor});

        // A later close asked of the window from outside still zooms out and hands the focus back.
        apps.activated.clear();
        f.showFully();
        QVERIFY(!f.controller->window()->close());
        QVERIFY(f.controller->isWindowVisible());
        QVERIFY(f.controller->isClosingWithAnimation());
        f.run(0.3);
        QVERIFY(!f.controller->isWindowVisible());
        QCOMPARE(apps.activated, QList<RunningApplication>{kEditor});
    }

    void showDuringACloseDropsIt()
    {
        Fixture f;
        f.showFully();
        QVERIFY(f.controller->closeWithAnimation());
        f.run(0.1);
        f.controller->showWindow();
        QVERIFY(!f.controller->isClosingWithAnimation());
        f.run(0.5);
        QVERIFY(f.controller->isWindowVisible());
        QCOMPARE(f.controller->viewController().view()->scale(), 1.0);
        QVERIFY(apps.activated.isEmpty());
    }

    // A show fits the grid to the window and reloads it once: a show again through the resize that shows the
    // window at a new size, or itself when the window kept its size; a first show after its layout pass has filled
    // the grid it sized.
    void aShowReloadsTheGridOnce_data()
    {
        QTest::addColumn<bool>("shownBefore");
        QTest::addColumn<bool>("resizedWhileHidden");
        QTest::addColumn<int>("fills"); // of the grid at the show, in reloads
        QTest::newRow("first show") << false << false << 2;
        QTest::newRow("resized while hidden") << true << true << 1;
        QTest::newRow("at the same size") << true << false << 1;
    }
    void aShowReloadsTheGridOnce()
    {
        QFETCH(bool, shownBefore);
        QFETCH(bool, resizedWhileHidden);
        QFETCH(int, fills);
        int lookups = 0; // outlives the fixture, whose end waits for the worker queues
        Fixture f;
        f.store->updateRootPages(quill::test::sampleRootPages({3}));
        f.clock.advance(0.2);
        if (shownBefore) {
            f.showFully();
            QVERIFY(f.controller->closeWithAnimation());
            f.run(0.3);
            QVERIFY(!f.controller->isWindowVisible());
            if (resizedWhileHidden)
                f.controller->window()->resize(f.controller->window()->size() / 2);
        }
        // Every application's cell asks the workspace where it is, on the main thread, as the grid reloads (the
        // icon warm-ups ask on worker queues).
        waitForGlobalQueues();
        f.workspace.locate = [&lookups](const QString&) {
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                ++lookups;
            return QString();
        };
        f.showFully();
        const int atShow = lookups;
        lookups = 0;
        f.controller->viewController().reloadCollectionView();
        QVERIFY(lookups > 0);
        QCOMPARE(atShow, fills * lookups);
    }

    // The application in front when the launcher shows gets the focus back, also when its coming to the front was
    // never announced (read in one batch with the launcher's own, only the last change is).
    void theApplicationInFrontAtTheShowGetsTheFocusBack()
    {
        Fixture f;
        apps.active = kBrowser;
        f.showFully();
        QVERIFY(f.controller->closeWithAnimation());
        f.run(0.3);
        QVERIFY(!f.controller->isWindowVisible());
        QCOMPARE(apps.activated, QList<RunningApplication>{kBrowser});
    }

    void aCloseBeforeTheZoomInStartsWins()
    {
        // A second toggle right after the first, before the zoom-in had its turn of the main queue.
        Fixture f;
        f.controller->showWindow();
        QVERIFY(f.controller->closeWithAnimation());
        f.run(0.4);
        QVERIFY(!f.controller->isWindowVisible());
        QVERIFY(!f.controller->isClosingWithAnimation());
        QCOMPARE(apps.activated, QList<RunningApplication>{kEditor});
    }

    void anotherApplicationInFrontHidesTheLauncherOnlyAtCountZero()
    {
        Fixture f;
        f.showFully();
        f.controller->raiseDeactivationSuppression();
        apps.bringToFront(kBrowser);
        f.run(0.3);
        QVERIFY(f.controller->isWindowVisible());

        // Two releases for one raise: the count goes back to 0 half a second later, never below.
        f.controller->releaseDeactivationSuppression();
        f.controller->releaseDeactivationSuppression();
        f.clock.advance(0.49);
        QCOMPARE(f.controller->hideWhenAppDeactivatesSuppressionCount(), 1);
        f.clock.advance(0.02);
        QCOMPARE(f.controller->hideWhenAppDeactivatesSuppressionCount(), 0);

        // Our own windows coming to the front change nothing.
        apps.bringToFront(FakeRunningApplications::application(QCoreApplication::applicationPid(), "Self"));
        f.run(0.3);
        QVERIFY(f.controller->isWindowVisible());

        apps.bringToFront(kBrowser);
        f.run(0.3);
        QVERIFY(!f.controller->isWindowVisible());
        QVERIFY(apps.activated.isEmpty()); // the other application is in front already
    }

    // The window manager announces late a change it made before it gave the launcher the focus (here: the browser
    // in front while the focus is on the launcher already): no hide. Once the browser has the focus, it hides.
    void aLateAnnouncementWhileTheLauncherHasTheFocusChangesNothing()
    {
        Fixture f;
        f.showFully();
        apps.active = FakeRunningApplications::application(QCoreApplication::applicationPid(), "Self");
        emit apps.didActivateApplication(kBrowser);
        f.run(0.3);
        QVERIFY(f.controller->isWindowVisible());

        apps.bringToFront(kBrowser);
        f.run(0.3);
        QVERIFY(!f.controller->isWindowVisible());
    }

    void anotherApplicationDuringACloseChangesNothing()
    {
        Fixture f;
        f.showFully();
        apps.activated.clear();
        QVERIFY(f.controller->closeWithAnimation());
        f.run(0.05);
        apps.bringToFront(kBrowser);
        f.run(0.3);
        QVERIFY(!f.controller->isWindowVisible());
        QVERIFY(!f.controller->isClosingWithAnimation());
        // The close's own completion ran: the focus went back to the browser, now the last other application.
        QCOMPARE(apps.activated, QList<RunningApplication>{kBrowser});
    }

    void handBack_data()
    {
        QTest::addColumn<int>("previousPid");
        QTest::addColumn<bool>("previousEnded");
        QTest::addColumn<bool>("withDesktop");
        QTest::addColumn<QString>("expected");
        QTest::newRow("the previous application") << 101 << false << true << "Editor";
        QTest::newRow("it ended: the desktop") << 101 << true << true << "Desktop";
        QTest::newRow("it ended, no desktop: nobody") << 101 << true << false << "";
        QTest::newRow("it is this process: the desktop") << int(QCoreApplication::applicationPid()) << false << true
                                                       << "Desktop";
    }
    void handBack()
    {
        QFETCH(int, previousPid);
        QFETCH(bool, previousEnded);
        QFETCH(bool, withDesktop);
        QFETCH(QString, expected);
        apps.bringToFront(FakeRunningApplications::application(previousPid, "Editor"));
        if (previousEnded)
            apps.terminatedProcesses << previousPid;
        if (!withDesktop)
            apps.desktop.reset();
        apps.activated.clear();
        restorePreviousApplicationFocus();
        QCOMPARE(apps.activated.isEmpty() ? QString() : apps.activated.first().bundleIdentifier, expected);
    }

    void noHandBackWhileAWindowOfOursHasTheFocus()
    {
        QWidget other;
        other.show();
        other.activateWindow();
        QTRY_VERIFY(QGuiApplication::focusWindow());
        apps.activated.clear();
        restorePreviousApplicationFocus();
        QVERIFY(apps.activated.isEmpty());
    }
};

QUILLSPAN_TEST_MAIN(MainWindowControllerTest)
#include "tst_MainWindowController.moc"
