/*
 * Tests the folder animation maths. It samples the easing curves through easingValue and checks
 * folderTrackProgress, which turns elapsed time into eased progress for a track with a delay and a
 * duration. It checks the frames folderAnimationFrame derives from animations built by
 * makeFolderOpenAnimation and makeFolderCloseAnimation. It also checks folderIconPlacement, which
 * finds where the panel starts at the folder icon and how small it is there. Each test builds
 * inputs, samples at chosen times and compares against worked values: opening runs 0.27 s from the
 * icon to the panel centre, and closing runs 0.24 s from the shown state back to the icon.
 */
#include "TestMain.h"

#include "views/FolderAnimation.h"

#include <cmath>
#include <limits>

using namespace quill;

// Registers the easing enum so it can be a column in the data-driven tests.
Q_DECLARE_METATYPE(quill::FolderAnimationEasing)

class TestFolderAnimation : public QObject {
    Q_OBJECT

private slots:
    void easingAtSamplePoints_data()
    {
        QTest::addColumn<FolderAnimationEasing>("easing");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("expected");
        QTest::addColumn<double>("tolerance");
        using E = FolderAnimationEasing;
        // openSpring starts at exactly 0, with no tolerance.
        QTest::newRow("start is exactly 0") << E::openSpring << 0.0 << 0.0 << 0.0;
        QTest::newRow("below 0 clamps to 0") << E::easeInOut << -0.5 << 0.0 << 0.0;
        // A NaN input gives 0, like the start, instead of spreading NaN into frames.
        QTest::newRow("NaN counts as the start") << E::easeOut << std::numeric_limits<double>::quiet_NaN() << 0.0
                                                 << 0.0;
        // The bisection stops at t = 1 - 2^-10, so the end lands a few millionths short of 1.
        QTest::newRow("easeIn end") << E::easeIn << 1.0 << 1 - 2.86e-6 << 0.01e-6;
        QTest::newRow("easeOut end") << E::easeOut << 1.0 << 1 - 2.86e-6 << 0.01e-6;
        QTest::newRow("easeInOut end") << E::easeInOut << 1.0 << 1 - 2.86e-6 << 0.01e-6;
        QTest::newRow("above 1 clamps to the end") << E::easeInOut << 7.0 << 1 - 2.86e-6 << 0.01e-6;
        // Unlike the standard curves, openSpring ends slightly above 1.
        QTest::newRow("openSpring end overshoots a hair") << E::openSpring << 1.0 << 1 + 1.6e-6 << 0.1e-6;
        // easeInOut sits close to, but not exactly at, 0.5 at its midpoint.
        QTest::newRow("easeInOut middle") << E::easeInOut << 0.5 << 0.49927 << 0.000005;
    }
    void easingAtSamplePoints()
    {
        QFETCH(FolderAnimationEasing, easing);
        QFETCH(double, x);
        QFETCH(double, expected);
        QFETCH(double, tolerance);
        const double value = easingValue(easing, x);
        QVERIFY2(std::abs(value - expected) <= tolerance,
                 qPrintable(QString::number(value, 'g', 12) + " vs " + QString::number(expected, 'g', 12)));
    }

    void openSpringOvershootsAndSettles()
    {
        // Samples 1001 points from 0 to 1, keeping the highest value and where it occurs.
        double peak = 0;
        double peakX = 0;
        for (int i = 0; i <= 1000; ++i) {
            const double x = i / 1000.0;
            const double v = easingValue(FolderAnimationEasing::openSpring, x);
            if (v > peak) {
                peak = v;
                peakX = x;
            }
        }
        // A peak of about 1.0978 is an overshoot near 10 %, reached somewhere between 30 % and 90
        // % of the way.
        QVERIFY2(std::abs(peak - 1.0978) < 0.0005, qPrintable(QString::number(peak, 'g', 8)));
        QVERIFY(peakX > 0.3 && peakX < 0.9);
    }

    void standardCurvesAreMonotonicAndStayInRange()
    {
        for (auto easing : {FolderAnimationEasing::easeIn, FolderAnimationEasing::easeOut,
                            FolderAnimationEasing::easeInOut}) {
            double previous = 0;
            for (int i = 0; i <= 200; ++i) {
                const double v = easingValue(easing, i / 200.0);
                // Allows 1e-12 of numerical noise in the non-decreasing check.
                QVERIFY(v >= previous - 1e-12);
                QVERIFY(v >= 0 && v <= 1);
                previous = v;
            }
        }
    }

    void trackProgressHonoursDelayAndZeroDuration_data()
    {
        QTest::addColumn<double>("elapsed");
        QTest::addColumn<double>("delay");
        QTest::addColumn<double>("duration");
        QTest::addColumn<double>("expected");
        QTest::newRow("before the delay") << 0.05 << 0.09 << 0.18 << 0.0;
        // Exactly at the delay, progress is still 0: a track only starts once elapsed passes its
        // delay.
        QTest::newRow("exactly at the delay") << 0.09 << 0.09 << 0.18 << 0.0;
        // A zero duration jumps straight to 1 once the delay has passed, rather than dividing by
        // zero.
        QTest::newRow("no duration, past the delay") << 0.1 << 0.09 << 0.0 << 1.0;
        QTest::newRow("no duration, at the delay") << 0.09 << 0.09 << 0.0 << 0.0;
        // Long after the end the result is the curve's own end value, which falls just short of 1,
        // so the expectation reuses easingValue at 1.
        QTest::newRow("long past the end") << 5.0 << 0.0 << 0.24 << easingValue(FolderAnimationEasing::easeOut, 1);
    }
    void trackProgressHonoursDelayAndZeroDuration()
    {
        QFETCH(double, elapsed);
        QFETCH(double, delay);
        QFETCH(double, duration);
        QFETCH(double, expected);
        QCOMPARE(folderTrackProgress(elapsed, delay, duration, FolderAnimationEasing::easeOut), expected);
    }

    void openFramesAtChosenTimes()
    {
        // The icon at (100, 700) is drawn at a tenth of full size; the panel opens around (960,
        // 600).
        const FolderIconPlacement icon{QPointF(100, 700), 0.1};
        const QPointF centre(960, 600);
        const auto open = makeFolderOpenAnimation(3, icon, centre);
        QCOMPARE(open.totalDuration, 0.27);
        // The token given to the builder is kept on the animation.
        QCOMPARE(open.token, 3);

        const auto start = folderAnimationFrame(open, 0);
        QCOMPARE(start.backgroundPosition, icon.position);
        QCOMPARE(start.backgroundScale, 0.1);
        QCOMPARE(start.backgroundOpacity, 0.0);
        QCOMPARE(start.headerOpacity, 0.0);
        // The header starts lowered by kFolderHeaderDrop as well as transparent.
        QCOMPARE(start.headerTranslationY, kFolderHeaderDrop);
        QCOMPARE(start.collectionOpacity, 0.0);

        // Before their delays the header stays transparent and lowered, the grid transparent.
        const auto early = folderAnimationFrame(open, 0.085);
        QCOMPARE(early.headerOpacity, 0.0);
        QCOMPARE(early.headerTranslationY, kFolderHeaderDrop);
        QCOMPARE(early.collectionOpacity, 0.0);
        // By 0.085 s the background has started fading in while the header and grid still wait.
        QVERIFY(early.backgroundOpacity > 0);
        // By 0.12 s the header has begun but the grid has not.
        const auto beforeGrid = folderAnimationFrame(open, 0.12);
        QVERIFY(beforeGrid.headerOpacity > 0);
        QVERIFY(beforeGrid.headerTranslationY < kFolderHeaderDrop);
        QCOMPARE(beforeGrid.collectionOpacity, 0.0);

        // The panel grows past its full size while its opacity never passes 1.
        double largest = 0;
        // Samples every millisecond from 0 to 0.27 s.
        for (int i = 0; i <= 270; ++i) {
            const auto f = folderAnimationFrame(open, i / 1000.0);
            largest = std::max(largest, f.backgroundScale);
            QVERIFY(f.backgroundOpacity <= 1 && f.headerOpacity <= 1 && f.collectionOpacity <= 1);
        }
        // From 0.1 towards 1, the curve's peak of about 1.0978 gives 0.1 + 0.9 x 1.0978.
        QVERIFY2(std::abs(largest - (0.1 + 0.9 * 1.0978)) < 0.001, qPrintable(QString::number(largest)));

        // At the end the panel sits at the centre at full size; the tolerances absorb the curves'
        // ends falling a hair off 1.
        const auto end = folderAnimationFrame(open, 0.27);
        QVERIFY(std::abs(end.backgroundScale - 1) < 1e-5);
        QVERIFY(std::abs(end.backgroundPosition.x() - centre.x()) < 0.01);
        QVERIFY(std::abs(end.backgroundPosition.y() - centre.y()) < 0.01);
        QVERIFY(end.backgroundOpacity > 0.99999);
        QVERIFY(std::abs(end.headerTranslationY) < 1e-3);
    }

    void closeStartsFromWhatIsShownAndEndsAtTheIcon()
    {
        FolderPresentedState shown;
        shown.backgroundPosition = QPointF(500, 420);
        shown.backgroundScale = 0.8;
        shown.backgroundOpacity = 0.7;
        shown.headerOpacity = 0.4;
        shown.headerTranslationY = 9;
        shown.collectionOpacity = 0.2;
        bool completed = false;
        // Closes to an icon at (80, 90) at scale 0.05; the lambda records whether the completion
        // is run.
        const auto close = makeFolderCloseAnimation(4, shown, {QPointF(80, 90), 0.05}, [&] { completed = true; });
        QCOMPARE(close.totalDuration, 0.24);

        const auto start = folderAnimationFrame(close, 0);
        QCOMPARE(start.backgroundPosition, shown.backgroundPosition);
        QCOMPARE(start.backgroundScale, shown.backgroundScale);
        QCOMPARE(start.backgroundOpacity, shown.backgroundOpacity);
        QCOMPARE(start.headerOpacity, shown.headerOpacity);
        QCOMPARE(start.headerTranslationY, shown.headerTranslationY);
        QCOMPARE(start.collectionOpacity, shown.collectionOpacity);

        // The panel waits 0.06 s; the grid is gone after 0.09 s.
        const auto mid = folderAnimationFrame(close, 0.06);
        // At exactly 0.06 s the panel's scale has not moved yet.
        QCOMPARE(mid.backgroundScale, shown.backgroundScale);
        QVERIFY(mid.collectionOpacity < shown.collectionOpacity);
        QVERIFY(folderAnimationFrame(close, 0.1).collectionOpacity < 1e-5);

        const auto end = folderAnimationFrame(close, 0.24);
        QVERIFY(std::abs(end.backgroundPosition.x() - 80) < 0.01);
        QVERIFY(std::abs(end.backgroundScale - 0.05) < 1e-5);
        QVERIFY(end.backgroundOpacity < 1e-5);
        // The header ends lowered by kFolderHeaderDrop again.
        QVERIFY(std::abs(end.headerTranslationY - kFolderHeaderDrop) < 1e-3);
        // The completion is stored on the animation; calling it runs the lambda given to
        // makeFolderCloseAnimation.
        QVERIFY(close.completion);
        close.completion();
        QVERIFY(completed);
    }

    void iconPlacement_data()
    {
        QTest::addColumn<bool>("hasFrame");
        QTest::addColumn<QRectF>("frame");
        QTest::addColumn<QPointF>("position");
        QTest::addColumn<double>("scale");
        // Without a frame the panel starts at its own centre at scale 0.1.
        QTest::newRow("no frame: panel centre at 0.1") << false << QRectF() << QPointF(960, 600) << 0.1;
        // A 172 x 86 frame against a 1536 x 860 panel gives ratios 0.112 and 0.1; the smaller one
        // wins. The position is the frame's centre, (100 + 86, 200 + 43) = (186, 243).
        QTest::newRow("smaller ratio wins") << true << QRectF(100, 200, 172, 86) << QPointF(186, 243)
                                            << 86.0 / 860;
        // A zero-size frame gives a ratio of 0, raised to the 0.01 floor; its centre is its
        // corner.
        QTest::newRow("zero size: the floor") << true << QRectF(40, 50, 0, 0) << QPointF(40, 50) << 0.01;
    }
    void iconPlacement()
    {
        QFETCH(bool, hasFrame);
        QFETCH(QRectF, frame);
        QFETCH(QPointF, position);
        QFETCH(double, scale);
        // Every row uses a 1536 x 860 panel centred at (960, 600).
        const auto placement = folderIconPlacement(hasFrame ? std::optional(frame) : std::nullopt,
                                                   QPointF(960, 600), QSizeF(1536, 860));
        QCOMPARE(placement.position, position);
        QCOMPARE(placement.scale, scale);
    }

    void degeneratePanelSizeDoesNotDivideByZero()
    {
        const auto placement = folderIconPlacement(QRectF(0, 0, 72, 72), QPointF(), QSizeF(0, 0));
        // A 0 x 0 panel yields a scale of 72, the frame's side, rather than an infinite or NaN
        // ratio.
        QCOMPARE(placement.scale, 72.0);
    }
};

QUILLSPAN_TEST_MAIN(TestFolderAnimation)
#include "tst_FolderAnimation.moc"
