// The folder-creation square in the launcher's real scene, in virtual time with hand-ticked display links: where it
// stands, its frames while it grows, holds and fades, the completion after it, the cancel's fade from wherever it
// stood, the retry for a cell that is not loaded, and a creation called off for good by a cancel.

#include "LauncherControllerFixture.h"

#include "launcher/FolderCreationAnimation.h"
#include "views/FolderCreationSquare.h"
#include "views/LaunchpadItemCell.h"

using namespace quill;
using test::LauncherControllerFixture;

namespace {

// The launcher over two pages of applications, shown; a creation is started by hand on one of its icons, as the
// hover timer does once the pointer has rested there.
struct CreationWorld : LauncherControllerFixture {
    int completions = 0;

    CreationWorld()
    {
        setLayout(test::sampleRootPages({8, 6}));
        clock.advance(0.2);
        show();
    }

    LaunchpadViewController& c() { return *controller; }
    FolderCreation& creation() { return controller->dragSession().folderCreation(); }
    LaunchpadCollectionView* grid() { return controller->currentCollectionView(); }
    LaunchpadItemCell* cell(int index)
    {
        return dynamic_cast<LaunchpadItemCell*>(grid()->cellForItem({0, index}));
    }
    FolderCreationSquare* square()
    {
        return qobject_cast<FolderCreationSquare*>(creation().folderCreationAnimationView());
    }

    void start(int target)
    {
        const LauchpadItem item = c().itemsShown().at(std::size_t(target));
        c().dragSession().startFolderCreation(item, c().itemsShown().at(1), [this] { ++completions; });
    }
    // Frames from the start to `seconds` after it, with one on the grow's end and one on the hold's end, so
    // that every step starts on time.
    void playUntil(double seconds)
    {
        double now = 0;
        frameAfter(0);
        for (double boundary : {0.5, 1.0})
            if (seconds > boundary) {
                frameAfter(boundary - now);
                now = boundary;
            }
        frameAfter(seconds - now);
    }
    // Moves time on by `seconds`, then one frame of every running link. A nanosecond more keeps sums of steps
    // from falling short of a due time by a rounding error.
    void frameAfter(double seconds)
    {
        clock.advance(seconds + 1e-9);
        links.tickAll();
        clock.runPending();
    }
};

bool near(qreal a, qreal b)
{
    return std::abs(a - b) < 1e-6;
}

} // namespace

class tst_FolderCreation : public QObject {
    Q_OBJECT

private slots:
    void appearanceAlongAStep_data()
    {
        QTest::addColumn<double>("progress");
        QTest::addColumn<qreal>("alpha");
        QTest::addColumn<qreal>("scale");
        // The grow: alpha 0 to 1, scale 0.5 to 1, eased out (1 - (1 - t) cubed).
        QTest::newRow("before the start") << -0.2 << 0.0 << 0.5;
        QTest::newRow("start") << 0.0 << 0.0 << 0.5;
        QTest::newRow("half") << 0.5 << 0.875 << 0.9375;
        QTest::newRow("end") << 1.0 << 1.0 << 1.0;
        QTest::newRow("past the end") << 1.3 << 1.0 << 1.0;
        QTest::newRow("not a number") << std::nan("") << 0.0 << 0.5;
    }

    void appearanceAlongAStep()
    {
        QFETCH(double, progress);
        QFETCH(qreal, alpha);
        QFETCH(qreal, scale);
        FolderCreationDisplayLinkAnimation grow;
        grow.startAlpha = 0;
        grow.endAlpha = 1;
        grow.startScale = 0.5;
        grow.endScale = 1;
        const FolderCreationAppearance shown = folderCreationAppearance(grow, progress);
        QVERIFY2(near(shown.alpha, alpha), qPrintable(QString::number(shown.alpha)));
        QVERIFY2(near(shown.scale, scale), qPrintable(QString::number(shown.scale)));
    }

    void appearanceStaysInItsBounds()
    {
        FolderCreationDisplayLinkAnimation odd;
        odd.startAlpha = -0.5;
        odd.endAlpha = 3;
        odd.startScale = 0.001;
        odd.endScale = -2;
        QCOMPARE(folderCreationAppearance(odd, 0).alpha, 0.0);
        QCOMPARE(folderCreationAppearance(odd, 0).scale, 0.01);
        QCOMPARE(folderCreationAppearance(odd, 1).alpha, 1.0);
        QCOMPARE(folderCreationAppearance(odd, 1).scale, 0.01);
        QCOMPARE(clampedCreationAlpha(std::nan("")), 1.0);
        QCOMPARE(clampedCreationAlpha(-1), 0.0);
    }

    void theSquareStandsBehindTheTargetIcon()
    {
        CreationWorld world;
        LaunchpadItemCell* target = world.cell(3);
        QVERIFY(target);
        world.start(3);
        FolderCreationSquare* square = world.square();
        QVERIFY(square);
        QCOMPARE(square->parentItem(), target);
        // Below the icon, the title and everything else the cell shows.
        QCOMPARE(target->childItems().first(), square);
        QVERIFY(square->zValue() <= target->iconContainer()->zValue());
        const QRectF icon = target->iconContainer()->mapRectToParent(target->iconContainer()->bounds());
        QCOMPARE(QRectF(square->pos(), square->size()), icon);
        QCOMPARE(*world.creation().pendingFolderCreationTargetFrame(),
                 target->mapRectToItem(world.grid(), icon));
        QCOMPARE(world.creation().pendingFolderCreationTarget()->id(), QStringLiteral("p0a3"));
        QVERIFY(world.creation().isFolderCreationAnimating());
        QVERIFY(world.creation().folderHoverDelaySatisfied());
        // It takes no clicks: the grid still finds the icon under it.
        QCOMPARE(square->acceptedMouseButtons(), Qt::NoButton);
        const QPointF middle = world.grid()->mapFromScene(square->mapToScene(square->boundingRect().center()));
        QCOMPARE(world.grid()->indexPathForItemAt(middle)->item, 3);
    }

    void growHoldFadeThenTheCompletion()
    {
        CreationWorld world;
        world.start(3);
        QPointer<FolderCreationSquare> square = world.square();
        QVERIFY(square);
        struct Checkpoint {
            double after; // seconds since the last checkpoint, then one frame
            qreal alpha;
            qreal scale;
            int completions;
        };
        // The first frame starts the grow's clock; 0.5 s grow, 0.5 s hold, 0.2 s fade.
        const Checkpoint timeline[] = {
            {0.0, 0.0, 0.5, 0},    {0.25, 0.875, 0.9375, 0}, {0.25, 1.0, 1.0, 0},
            {0.25, 1.0, 1.0, 0},   {0.25, 1.0, 1.0, 0},      {0.1, 0.125, 1.0, 0},
        };
        double elapsed = 0;
        for (const Checkpoint& point : timeline) {
            world.frameAfter(point.after);
            elapsed += point.after;
            const QString at = QStringLiteral("at %1 s").arg(elapsed);
            QVERIFY2(square, qPrintable(at));
            QVERIFY2(near(square->opacity(), point.alpha), qPrintable(at + " " + QString::number(square->opacity())));
            QVERIFY2(near(square->contentScale(), point.scale), qPrintable(at));
            QCOMPARE(world.completions, point.completions);
            QVERIFY(world.creation().isFolderCreationAnimating());
        }
        // 1.2 s after the start the square has gone and the completion has run, once.
        world.frameAfter(0.1);
        QVERIFY(!square);
        QCOMPARE(world.completions, 1);
        QVERIFY(!world.creation().isFolderCreationAnimating());
        QVERIFY(!world.creation().folderCreationAnimationView());
        test::runFrames(world.clock, world.links, 2);
        QCOMPARE(world.completions, 1);
    }

    void aCancelFadesFromWhereTheSquareStands_data()
    {
        QTest::addColumn<double>("cancelAt");
        QTest::addColumn<qreal>("alpha");
        QTest::addColumn<qreal>("scale");
        QTest::newRow("right after the start") << 0.0 << 0.0 << 0.5;
        QTest::newRow("half grown") << 0.25 << 0.875 << 0.9375;
        QTest::newRow("holding") << 0.75 << 1.0 << 1.0;
        QTest::newRow("fading out") << 1.1 << 0.125 << 1.0;
    }

    void aCancelFadesFromWhereTheSquareStands()
    {
        QFETCH(double, cancelAt);
        QFETCH(qreal, alpha);
        QFETCH(qreal, scale);
        CreationWorld world;
        world.start(3);
        QPointer<FolderCreationSquare> square = world.square();
        world.playUntil(cancelAt);
        QVERIFY(square);
        QVERIFY(near(square->opacity(), alpha));

        world.creation().cancelFolderCreation();
        QVERIFY(!world.creation().isFolderCreationAnimating());
        QVERIFY(!world.creation().folderCreationAnimationView());
        QVERIFY(!world.creation().pendingFolderCreationTarget());
        QVERIFY(!world.creation().pendingFolderCreationTargetFrame());
        QVERIFY(!world.creation().folderHoverDelaySatisfied());
        QVERIFY(!world.creation().isFolderOpenSuppressed());
        // 0.1 s from its current opacity to none, at the size it had.
        world.frameAfter(0);
        QVERIFY(square);
        QVERIFY2(near(square->opacity(), alpha), qPrintable(QString::number(square->opacity())));
        world.frameAfter(0.05);
        QVERIFY(square);
        QVERIFY(near(square->opacity(), alpha * 0.125));
        QVERIFY(near(square->contentScale(), scale));
        world.frameAfter(0.05);
        QVERIFY(!square);
        test::runFrames(world.clock, world.links, 3);
        QCOMPARE(world.completions, 0);
    }

    void aNewCreationRemovesASquareStillFading()
    {
        CreationWorld world;
        world.start(3);
        world.frameAfter(0);
        world.frameAfter(0.25);
        QPointer<FolderCreationSquare> first = world.square();
        world.creation().cancelFolderCreation();
        world.frameAfter(0);
        world.frameAfter(0.02);
        QVERIFY(first);
        world.start(5);
        QVERIFY(!first);
        QCOMPARE(world.square()->parentItem(), world.cell(5));
        test::runFrames(world.clock, world.links, 1.3);
        QCOMPARE(world.completions, 1);
    }

    void aCellNotLoadedIsTriedAgain_data()
    {
        QTest::addColumn<bool>("loadedInTime");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<bool>("squareShown");
        QTest::addColumn<int>("completions");
        QTest::newRow("loaded by the retry") << true << false << true << 1;
        QTest::newRow("still missing") << false << false << false << 1;
        // The creation was called off while the retry waited: it stays off.
        QTest::newRow("cancelled, then loaded") << true << true << false << 0;
        QTest::newRow("cancelled, still missing") << false << true << false << 0;
    }

    void aCellNotLoadedIsTriedAgain()
    {
        QFETCH(bool, loadedInTime);
        QFETCH(bool, cancelled);
        QFETCH(bool, squareShown);
        QFETCH(int, completions);
        CreationWorld world;
        const QSizeF size = world.grid()->size();
        // A grid without room has no cells.
        world.grid()->setSize(QSizeF(0, 0));
        QVERIFY(!world.cell(3));
        world.start(3);
        QVERIFY(!world.creation().folderCreationAnimationView());
        QCOMPARE(world.completions, 0);
        if (cancelled)
            world.creation().cancelFolderCreation();
        if (loadedInTime)
            world.grid()->setSize(size);
        world.clock.advance(0.1);
        QCOMPARE(bool(world.creation().folderCreationAnimationView()), squareShown);
        if (squareShown)
            QCOMPARE(world.square()->parentItem(), world.cell(3));
        test::runFrames(world.clock, world.links, 1.5);
        QCOMPARE(world.completions, completions);
        QVERIFY(!world.creation().isFolderCreationAnimating());
    }

    void noHoveredItemCompletesAtOnce()
    {
        CreationWorld world;
        // Nothing is hovered: no drag rests on an icon.
        world.creation().startFolderCreation(world.c().itemsShown().at(3), world.c().itemsShown().at(1),
                                             [&] { ++world.completions; });
        QCOMPARE(world.completions, 1);
        QVERIFY(!world.creation().pendingFolderCreationTarget());
        QVERIFY(!world.creation().folderCreationAnimationView());
    }

    void withoutADisplayLinkEachStepJumpsToItsEnd()
    {
        CreationWorld world;
        world.links.setLinksCanStart(false);
        world.start(3);
        QPointer<FolderCreationSquare> square = world.square();
        QVERIFY(square);
        QCOMPARE(square->opacity(), 1.0);
        QCOMPARE(square->contentScale(), 1.0);
        world.clock.advance(0.49);
        QCOMPARE(world.completions, 0);
        world.clock.advance(0.01);
        QVERIFY(!square);
        QCOMPARE(world.completions, 1);
    }

    void theLauncherGoingAwayRemovesTheSquareAtOnce()
    {
        CreationWorld world;
        world.start(3);
        world.frameAfter(0);
        world.frameAfter(0.3);
        QPointer<FolderCreationSquare> square = world.square();
        world.c().viewWillDisappear();
        QVERIFY(!square);
        QVERIFY(!world.creation().isFolderCreationAnimating());
        QVERIFY(!world.creation().pendingFolderCreationTarget());
        QCOMPARE(world.links.runningCount(), 0);
        test::runFrames(world.clock, world.links, 2);
        QCOMPARE(world.completions, 0);
    }
};

QUILLSPAN_TEST_MAIN(tst_FolderCreation)
#include "tst_FolderCreation.moc"
