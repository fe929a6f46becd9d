// The paging rules as plain functions: who owns the grid, the page a movement points at, the slide of a page
// transition, the wheel gate over event time stamps, the live offset and its rubber band, the spring-back and the
// two-finger swipe.

#include "TestMain.h"

#include "launcher/PageTransition.h"
#include "launcher/PagingGestures.h"

#include <limits>

using namespace quill;

// Declaring these types as metatypes lets QTest keep them in data columns and hand them back
// through QFETCH.
Q_DECLARE_METATYPE(PageTransitionState)
Q_DECLARE_METATYPE(std::optional<PageTarget>)

namespace {

// A default-constructed state, which the rows treat as idle: a dragging state returns to exactly
// this value when its gesture ends.
const PageTransitionState idleState;
// The dragging state with second member 0; the rows expect exactly this value after a gesture
// begins from idle, and also while already dragging.
const PageTransitionState draggingState{PageTransitionState::dragging, 0};

} // namespace

// QTest runs each private slot as a test; a slot with a matching _data slot runs once per row
// added there, reading the row through QFETCH.
class tst_PagingMaths : public QObject {
    Q_OBJECT

private slots:
    void transitionState_data()
    {
        QTest::addColumn<PageTransitionState>("from");
        QTest::addColumn<QString>("event");
        QTest::addColumn<PageTransitionState>("to");
        // Settling carries the number of its transition: only a finish reported with that same
        // number, 3, returns it to idle, while a begun or ended gesture and the stale finish 2
        // leave it as it was, and dragging ignores finishes altogether.
        const auto settling3 = PageTransitionState::settlingWith(3);
        QTest::newRow("idle, a gesture begins") << idleState << "began" << draggingState;
        QTest::newRow("dragging, a gesture begins") << draggingState << "began" << draggingState;
        QTest::newRow("settling, a gesture begins") << settling3 << "began" << settling3;
        QTest::newRow("dragging, the gesture ends") << draggingState << "settled" << idleState;
        QTest::newRow("idle, a gesture ends") << idleState << "settled" << idleState;
        QTest::newRow("settling, a gesture ends") << settling3 << "settled" << settling3;
        QTest::newRow("settling 3, transition 3 ends") << settling3 << "finished 3" << idleState;
        QTest::newRow("settling 3, stale transition 2 ends") << settling3 << "finished 2" << settling3;
        QTest::newRow("dragging, transition 3 ends") << draggingState << "finished 3" << draggingState;
    }
    void transitionState()
    {
        QFETCH(PageTransitionState, from);
        QFETCH(QString, event);
        QFETCH(PageTransitionState, to);
        PageTransitionState after;
        // Each row names its event as text; for "finished N" the second space-separated section is
        // parsed, so "finished 3" calls transitionFinished(3).
        if (event == "began")
            after = from.gestureBegan();
        else if (event == "settled")
            after = from.settled();
        else
            after = from.transitionFinished(event.section(' ', 1).toInt());
        QCOMPARE(after, to);
    }

    void targetForDelta_data()
    {
        QTest::addColumn<double>("delta");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("count");
        QTest::addColumn<std::optional<PageTarget>>("target");
        // The target pairs a neighbouring page index with a sign: from page 1 of 3, a delta of +10
        // gives {0, -1} and -10 gives {2, +1}.
        QTest::newRow("hand right: previous page") << 10.0 << 1 << 3 << std::optional(PageTarget{0, -1});
        QTest::newRow("hand left: next page") << -10.0 << 1 << 3 << std::optional(PageTarget{2, +1});
        // Edges give no target: there is no page before 0 or after count - 1, and with a single
        // page neither direction exists.
        QTest::newRow("right on the first page") << 10.0 << 0 << 3 << std::optional<PageTarget>();
        QTest::newRow("left on the last page") << -10.0 << 2 << 3 << std::optional<PageTarget>();
        QTest::newRow("a single page") << -10.0 << 0 << 1 << std::optional<PageTarget>();
        // Zero and NaN both expect no target, so only a delta that is strictly positive or
        // strictly negative may page.
        QTest::newRow("no movement") << 0.0 << 1 << 3 << std::optional<PageTarget>();
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 1 << 3
                                      << std::optional<PageTarget>();
    }
    void targetForDelta()
    {
        QFETCH(double, delta);
        QFETCH(int, current);
        QFETCH(int, count);
        QFETCH(std::optional<PageTarget>, target);
        QCOMPARE(pageTargetForDelta(delta, current, count), target);
    }

    void slide_data()
    {
        QTest::addColumn<double>("direction");
        QTest::addColumn<double>("startOffset");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QList<double>>("expected"); // new start, new end, old start, old end
        // In these rows the new page starts at direction * width + offset and ends at 0, and the
        // old page runs from the offset to -direction * width: here -1 * 1000 + 40 = -960, and the
        // old end is 1000.
        QTest::newRow("back from a hand at 40 on 1000 at 2x")
            << -1.0 << 40.0 << 1000.0 << 2.0 << QList<double>{-960, 0, 40, 1000};
        QTest::newRow("forward from rest") << 1.0 << 0.0 << 1000.0 << 1.0 << QList<double>{1000, 0, 0, -1000};
        // Offsets and widths land on the 1/scale pixel grid with halves rounded away from zero: at
        // 2x, -10.25 becomes -10.5 and 100.25 becomes 100.5, so the new start is 100.5 - 10.5 = 90
        // and the old end -100.5.
        QTest::newRow("half pixels round away from zero")
            << 1.0 << -10.25 << 100.25 << 2.0 << QList<double>{90.0, 0, -10.5, -100.5};
        // A scale of 0 is treated as 2x: 0.3 rounds to 0.5, giving a new start of 10 + 0.5 = 10.5
        // and an old start of 0.5.
        QTest::newRow("no scale: 2x") << 1.0 << 0.3 << 10.0 << 0.0 << QList<double>{10.5, 0, 0.5, -10};
    }
    void slide()
    {
        QFETCH(double, direction);
        QFETCH(double, startOffset);
        QFETCH(double, width);
        QFETCH(double, scale);
        QFETCH(QList<double>, expected);
        const PageSlide s = pageSlide(direction, startOffset, width, scale);
        QCOMPARE((QList<double>{s.newPageStartX, s.newPageEndX, s.oldPageStartX, s.oldPageEndX}), expected);
    }

    void slideFrames()
    {
        // The slide of the first slide row: new page from -960 to 0, old page from 40 to 1000.
        const PageSlide s = pageSlide(-1, 40, 1000, 2);
        // Progress is elapsed time over duration, (10.4 - 10) / 0.8 = 0.5, and eased 0.5 stays
        // 0.5, so each page covers half of its 960-point run and the old page is half faded.
        const PageSlideFrame mid = pageSlideFrame(s, animationProgress(10.4, 10, 0.8));
        QCOMPARE(mid.newPageX, -480.0);
        QCOMPARE(mid.oldPageX, 520.0);
        QCOMPARE(mid.oldPageOpacity, 0.5);
        const PageSlideFrame quarter = pageSlideFrame(s, 0.25); // smoothstep: 0.15625
        // Opacity is one minus the eased progress: 1 - 0.15625 = 0.84375.
        QCOMPARE(quarter.oldPageOpacity, 0.84375);
        QCOMPARE(pageSlideFrame(s, animationProgress(9, 10, 0.8)).newPageX, -960.0); // before the start
        // Progress past the end is held at 1: (12 - 10) / 0.8 = 2.5 still leaves the old page
        // fully faded.
        QCOMPARE(pageSlideFrame(s, animationProgress(12, 10, 0.8)).oldPageOpacity, 0.0);
        // A zero duration yields full progress rather than a division by zero.
        QCOMPARE(animationProgress(10, 10, 0), 1.0);
    }

    // Wheel events arriving at `arrivals` (seconds on the main clock) with time stamps `stamps`; the owner's reset
    // timer runs 0.15 s after each event. 'P' marks the events that try to page.
    void wheelGate_data()
    {
        QTest::addColumn<QList<double>>("arrivals");
        QTest::addColumn<QList<double>>("stamps");
        QTest::addColumn<QList<int>>("wheel");
        QTest::addColumn<QString>("attempts");
        QList<double> burst;
        for (int i = 0; i <= 10; ++i)
            burst << i * 0.02;
        // Eleven events 0.02 s apart are expected to page only on the first.
        QTest::newRow("a burst pages once") << burst << burst << QList<int>(11, 1) << "P..........";
        QList<double> steady;
        for (int i = 0; i <= 20; ++i)
            steady << 1 + i * 0.1;
        // A steady stream 0.1 s apart is expected to page only once, however long it runs.
        QTest::newRow("0.1 s apart: one gesture however long")
            << steady << steady << QList<int>(21, 1) << ("P" + QString(20, '.'));
        const QList<double> reversal{1.0, 1.1, 1.2, 1.3};
        // A turn in wheel direction may page: here the turn comes at 1.3, 0.3 s after the page at
        // 1.0, and pages at once.
        QTest::newRow("turning after 0.25 s pages at once")
            << reversal << reversal << QList<int>{1, 1, 1, -1} << "P..P";
        // Turning at 1.1 does not page yet; the row expects the page at 1.3, the same moment as in
        // the row above, though the wheel has not turned again.
        QTest::newRow("turning sooner waits") << reversal << reversal << QList<int>{1, -1, -1, -1} << "P..P";
        const QList<double> spaced{0, 0.2, 0.4, 0.6, 0.8};
        // Spaced 0.2 s apart, the row expects every other event to page, so the gate holds back
        // the event right after a page.
        QTest::newRow("0.2 s apart: every other event") << spaced << spaced << QList<int>(5, 1) << "P.P.P";
        // The third stamp, 0.01, lies far below the previous 1000.05; the row expects it to page
        // rather than be read as a short interval.
        QTest::newRow("time stamps that go backwards are outside the interval")
            << QList<double>{0, 0.05, 0.3, 0.35} << QList<double>{1000, 1000.05, 0.01, 0.06} << QList<int>(4, 1)
            << "P.P.";
        // A new gate pages on its first event even when that event's stamp is as small as 0.1.
        QTest::newRow("a fresh server's first event near zero pages")
            << QList<double>{0.1} << QList<double>{0.1} << QList<int>{-1} << "P";
    }
    void wheelGate()
    {
        QFETCH(QList<double>, arrivals);
        QFETCH(QList<double>, stamps);
        QFETCH(QList<int>, wheel);
        QFETCH(QString, attempts);
        MouseWheelGate gate;
        QString seen;
        for (int i = 0; i < arrivals.size(); ++i) {
            // Arrival gaps of at least resetDelay reset the gate before the next event, as the
            // owner's timer does; i > 0 skips the first event, which has no earlier arrival.
            if (i > 0 && arrivals[i] - arrivals[i - 1] >= MouseWheelGate::resetDelay)
                gate.reset();
            // consider gets the event's own time stamp rather than its arrival, plus the wheel's
            // sign; true means the event tries to page.
            seen += gate.consider(stamps[i], wheel[i]) ? 'P' : '.';
        }
        QCOMPARE(seen, attempts);
    }

    // Both checks compare the magnitude with the threshold 150 but differ at the edge: during the
    // gesture exactly 150 commits and 149.9 does not, while at gesture end 150 does not and -150.1
    // does.
    void commitDistances()
    {
        QVERIFY(commitsDuringGesture(150, 150));
        QVERIFY(commitsDuringGesture(-150, 150));
        QVERIFY(!commitsDuringGesture(149.9, 150));
        QVERIFY(!commitsAtGestureEnd(150, 150));
        QVERIFY(commitsAtGestureEnd(-150.1, 150));
    }

    void liveOffset_data()
    {
        QTest::addColumn<double>("dx");
        QTest::addColumn<bool>("page");
        QTest::addColumn<double>("offset");
        // Towards a page the offset is 0.6 of the hand: -100 gives -60, and 300 would give 180 but
        // is held at the threshold 150.
        QTest::newRow("towards a page: 0.6 of the hand") << -100.0 << true << -60.0;
        QTest::newRow("towards a page: at most the threshold") << 300.0 << true << 150.0;
        // With no page to go to, the hand pulls a rubber band: 100 gives about 42.53, the sign
        // follows the hand, and 0 stays 0.
        QTest::newRow("rubber band") << 100.0 << false << 42.525773195876305;
        QTest::newRow("rubber band, backwards") << -100.0 << false << -42.525773195876305;
        QTest::newRow("no movement") << 0.0 << false << 0.0;
    }
    void liveOffset()
    {
        QFETCH(double, dx);
        QFETCH(bool, page);
        QFETCH(double, offset);
        QCOMPARE(liveSwipeTargetOffset(dx, 150, page), offset);
    }

    void rubberBandNeverPassesItsReach()
    {
        // For every hand distance tried the band stays under 187.5, which is 1.25 times the
        // threshold 150, and at 1e12 it is above 187.4, so it approaches that limit without
        // reaching it.
        for (double dx : {10.0, 1e3, 1e6, 1e12}) {
            QVERIFY(liveSwipeTargetOffset(dx, 150, false) < 187.5);
            QVERIFY(liveSwipeTargetOffset(dx, 0.1, false) < 1); // a reach of at least one point
        }
        QVERIFY(liveSwipeTargetOffset(1e12, 150, false) > 187.4);
    }

    void followFactor_data()
    {
        QTest::addColumn<double>("frameDuration");
        QTest::addColumn<double>("factor");
        // The rows fit 0.21 scaled by frame duration over 1/120 s, held between 0.21 and 0.42: 90
        // Hz gives 0.21 * 120 / 90 = 0.28, 60 Hz gives 0.42, and 144 Hz and 30 Hz are clamped.
        QTest::newRow("144 Hz") << 1.0 / 144 << 0.21;
        QTest::newRow("120 Hz") << 1.0 / 120 << 0.21;
        QTest::newRow("90 Hz") << 1.0 / 90 << 0.28;
        QTest::newRow("60 Hz") << 1.0 / 60 << 0.42;
        QTest::newRow("30 Hz") << 1.0 / 30 << 0.42;
    }
    void followFactor()
    {
        QFETCH(double, frameDuration);
        QFETCH(double, factor);
        QCOMPARE(liveSwipeFollowFactor(frameDuration), factor);
    }

    void springBack()
    {
        // Asked to spring back 200 points while drawn at 120: the drawn place sets the reach.
        const double reach = swipeCancelReach(200, 120, 150);
        QCOMPARE(reach, 120.0);
        // The duration grows linearly with the reach: 0.09 s plus 0.07 s times reach over 187.5,
        // the rubber band's limit for threshold 150, giving 0.09 at 0 and at most 0.16, as for
        // 1000.
        QCOMPARE(swipeCancelDuration(reach, 150), 0.09 + 0.07 * 120 / 187.5);
        QCOMPARE(swipeCancelReach(100, -20, 150), 60.0);
        QCOMPARE(swipeCancelReach(0, 0, 150), 0.0);
        QCOMPARE(swipeCancelDuration(0, 150), 0.09);
        QCOMPARE(swipeCancelDuration(1000, 150), 0.16);
        // At 0.5 the cubic ease-out gives 1 - 0.5^3 = 0.875.
        QCOMPARE(easeOutCubic(0.5), 0.875);
    }

    void swipeDistances()
    {
        // Threshold 150 on a 1000-point grid: 0.15 of the touchpad is the threshold, drawn at 0.6 of it.
        QCOMPARE(swipeRequiredFraction(150, 1000), 0.15);
        // The required fraction 0.15 maps onto the threshold, 150 points, and the live offset
        // towards a page draws 0.6 of it, 90.
        const double offset = swipeTranslationToOffset(0.15, 150, 1000);
        QCOMPARE(offset, 150.0);
        QCOMPARE(liveSwipeTargetOffset(offset, 150, true), 90.0);
        // The required fraction is threshold over width held between 0.1 and 0.22: 40 / 1000 rises
        // to 0.1, 400 / 1000 falls to 0.22, and a zero width gives the upper bound instead of a
        // division by zero.
        QCOMPARE(swipeRequiredFraction(40, 1000), 0.1);
        QCOMPARE(swipeRequiredFraction(400, 1000), 0.22);
        QCOMPARE(swipeRequiredFraction(150, 0), 0.22);
    }

    void swipeCommitRule_data()
    {
        QTest::addColumn<double>("change");
        QTest::addColumn<double>("acceleration");
        QTest::addColumn<bool>("commits");
        // A swipe commits when its change reaches the required fraction, 0.15 here, and its
        // acceleration reaches 0.2, both by magnitude: 0.149 is too short however fast, and 0.19
        // too slow however far.
        QTest::newRow("far and fast enough") << 0.15 << 0.2 << true;
        QTest::newRow("leftwards") << -0.3 << -5.0 << true;
        QTest::newRow("long but slow") << 0.5 << 0.19 << false;
        QTest::newRow("a fast flick too short") << 0.149 << 30.0 << false;
    }
    void swipeCommitRule()
    {
        QFETCH(double, change);
        QFETCH(double, acceleration);
        QFETCH(bool, commits);
        QCOMPARE(swipeCommits({change, acceleration}, 150, 1000), commits);
    }

    void swipeMeasures()
    {
        SwipeUpdate start;
        start.timestamp = 1.0;
        start.translation.dx = 0.02;
        start.velocity.dx = 0.1;
        SwipeUpdate last;
        last.timestamp = 1.1;
        last.translation.dx = 0.2;
        last.velocity.dx = 0.5;
        const SwipeMeasure measured = measureSwipe(start, last);
        // Change is the translation difference, 0.2 - 0.02 = 0.18; acceleration is the velocity
        // difference over the time between, (0.5 - 0.1) / 0.1 = 4.
        QCOMPARE(measured.change, 0.18);
        QCOMPARE(measured.acceleration, 4.0);
        // Without a start: from nothing, over the shortest time.
        const SwipeMeasure alone = measureSwipe(std::nullopt, last);
        QCOMPARE(alone.change, 0.2);
        // The velocity 0.5 over a 0.0001 s interval gives 5000.
        QCOMPARE(alone.acceleration, 5000.0);
    }

    void swipeDuration_data()
    {
        QTest::addColumn<double>("acceleration");
        QTest::addColumn<double>("duration");
        // Duration falls from 0.8 s at an acceleration of 0.2 or less to 0.15 s from 40 on; in
        // between, 1 gives about 0.756 and -5 about 0.500, so a negative acceleration shortens it
        // just as a positive one does.
        QTest::newRow("at rest") << 0.0 << 0.8;
        QTest::newRow("the least committing") << 0.2 << 0.8;
        QTest::newRow("1") << 1.0 << 0.7561935844483464;
        QTest::newRow("-5") << -5.0 << 0.5003421977632738;
        QTest::newRow("the reference") << 40.0 << 0.15;
        QTest::newRow("beyond") << 400.0 << 0.15;
    }
    void swipeDuration()
    {
        QFETCH(double, acceleration);
        QFETCH(double, duration);
        QCOMPARE(swipeTransitionDuration(acceleration), duration);
    }
};

QUILLSPAN_TEST_MAIN(tst_PagingMaths)
#include "tst_PagingMaths.moc"
