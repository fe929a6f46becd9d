/*
 * Tests how two-finger touch frames become horizontal swipe updates. Each frame goes through
 * SwipeTracker::process, and the tests check which phase comes out on which frame, along with the
 * translation, velocity and acceleration derived from positions and timestamps. A swipe ends when
 * the finger count changes or when stop() is called, after which the tracker is idle again.
 * SwipeDetector runs the same tracking behind handleTouchFrame and delivers updates through
 * onSwipe on the application thread.
 */
#include "TestMain.h"

#include "platform/SwipeDetector.h"

using namespace quill;

namespace {

// Two touching contacts whose centre is (x, y), 0.2 apart.
std::vector<MTTouch> twoFingers(double x, double y)
{
    MTTouch left;
    left.state = 4;
    left.normalizedX = float(x - 0.1);
    left.normalizedY = float(y);
    // The copy keeps state and normalizedY, so only x differs and the midpoint of the two contacts
    // stays at (x, y).
    MTTouch right = left;
    right.normalizedX = float(x + 0.1);
    return {left, right};
}

// All contacts sit at the pad's centre, so only their count matters; used to show the tracker a
// finger count other than two.
std::vector<MTTouch> fingers(int count)
{
    std::vector<MTTouch> touches(static_cast<size_t>(count));
    for (MTTouch& t : touches) {
        t.state = 4;
        t.normalizedX = 0.5f;
        t.normalizedY = 0.5f;
    }
    return touches;
}

// One frame: the two-finger centre in normalized pad units, and its timestamp in seconds.
struct Step {
    double x;
    double y;
    double time;
};

// Runs two-finger frames 1, 2, ... through a fresh tracker; returns each frame's update as "phase@frame".
QStringList run(SwipeTracker& tracker, const QList<Step>& steps, std::vector<SwipeUpdate>* updates = nullptr)
{
    QStringList seen;
    qint32 frame = 0;
    for (const Step& s : steps) {
        // Frames are numbered from 1 because of the pre-increment; process returns an empty
        // optional for frames that yield no update.
        if (auto update = tracker.process(twoFingers(s.x, s.y), s.time, ++frame)) {
            seen << rawValue(update->phase) + QLatin1Char('@') + QString::number(update->frame);
            if (updates)
                updates->push_back(*update);
        }
    }
    return seen;
}

// Contact positions are single precision, so values agree to a few parts in a million.
bool near(double actual, double expected)
{
    // Relative tolerance with a floor of 1: an expected 5.0 allows 5e-5, while any expected value
    // below 1 allows 1e-5.
    return qAbs(actual - expected) <= 1e-5 * qMax(1.0, qAbs(expected));
}

void compareVector(SwipeVector actual, SwipeVector expected)
{
    QVERIFY2(near(actual.dx, expected.dx) && near(actual.dy, expected.dy),
             qPrintable(QStringLiteral("(%1, %2) != (%3, %4)")
                            .arg(actual.dx).arg(actual.dy).arg(expected.dx).arg(expected.dy)));
}

} // namespace

class TestSwipeDetector : public QObject {
    Q_OBJECT

private slots:
    void whenASwipeBegins_data()
    {
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<QStringList>("updates");
        QTest::newRow("resting fingers")
            << QList<Step>{{0.5, 0.5, 0.00}, {0.5, 0.5, 0.01}, {0.5, 0.5, 0.02}} << QStringList{};
        // Displacements of 0.011 and 0.0119 do not begin, and 0.013 in the next row does, so the
        // start distance lies between those two.
        QTest::newRow("just under the start distance")
            << QList<Step>{{0.5, 0.5, 0.00}, {0.511, 0.5, 0.01}, {0.5119, 0.5, 0.02}} << QStringList{};
        QTest::newRow("the earliest begin is the second frame")
            << QList<Step>{{0.5, 0.5, 0.00}, {0.513, 0.5, 0.01}, {0.53, 0.5, 0.02}}
            << QStringList{"began@2", "changed@3"};
        // At frame 3, dx is 0.05 but dy is 0.4, so the move is still vertical.
        QTest::newRow("a vertical move never begins, however far")
            << QList<Step>{{0.5, 0.5, 0.00}, {0.5, 0.6, 0.01}, {0.55, 0.9, 0.02}} << QStringList{};
        // dx equals dy (0.02 each) and nothing begins: horizontal needs dx strictly larger.
        QTest::newRow("diagonal counts as vertical")
            << QList<Step>{{0.5, 0.5, 0.00}, {0.52, 0.52, 0.01}} << QStringList{};
        // Frame 3 is measured from the first touch, not from frame 2: dx 0.05 > dy 0.03 begins.
        QTest::newRow("vertical, then horizontal from the first touch")
            << QList<Step>{{0.5, 0.5, 0.00}, {0.5, 0.53, 0.01}, {0.55, 0.53, 0.02}}
            << QStringList{"began@3"};
        QTest::newRow("leftwards")
            << QList<Step>{{0.5, 0.5, 0.00}, {0.48, 0.5, 0.01}} << QStringList{"began@2"};
    }

    void whenASwipeBegins()
    {
        QFETCH(QList<Step>, steps);
        QFETCH(QStringList, updates);
        SwipeTracker tracker;
        QCOMPARE(run(tracker, steps), updates);
    }

    // The begin at 1.03 is measured back to 1.00, so elapsed is 0.03. Velocity is 0.05/0.03 ≈
    // 1.667 by 0.03/0.03 = 1.0, and acceleration is that velocity over 0.03 because the swipe
    // starts from rest.
    void theBeginMeasuresFromTheLastNotedFrameAndFromRest()
    {
        // The vertical frame noted nothing, so the delta and velocity run from the first touch.
        SwipeTracker tracker;
        std::vector<SwipeUpdate> updates;
        run(tracker, {{0.5, 0.5, 1.00}, {0.5, 0.53, 1.01}, {0.55, 0.53, 1.03}, {0.60, 0.53, 1.04}}, &updates);
        QCOMPARE(updates.size(), size_t(2));
        const SwipeUpdate& began = updates[0];
        QCOMPARE(began.axis, SwipeAxis::horizontal);
        QCOMPARE(began.direction, SwipeDirection::right);
        QCOMPARE(began.timestamp, 1.03);
        QVERIFY(near(began.elapsed, 0.03));
        compareVector(began.translation, {0.05, 0.03});
        compareVector(began.deltaTranslation, {0.05, 0.03});
        compareVector(began.velocity, {0.05 / 0.03, 0.03 / 0.03});
        QVERIFY(near(began.speed, began.velocity.length()));
        compareVector(began.acceleration, {began.velocity.dx / 0.03, began.velocity.dy / 0.03});
        QVERIFY(near(began.speedChangeRate, began.speed / 0.03));

        const SwipeUpdate& changed = updates[1];
        QCOMPARE(changed.phase, SwipePhase::changed);
        compareVector(changed.translation, {0.10, 0.03});
        compareVector(changed.deltaTranslation, {0.05, 0.0});
        // The changed frame moves 0.05 in 0.01 s, giving a velocity of 5.0 with no vertical part.
        compareVector(changed.velocity, {5.0, 0.0});
        compareVector(changed.acceleration, {(5.0 - began.velocity.dx) / 0.01, -began.velocity.dy / 0.01});
    }

    // The intervals are 0.001 s and 0 s, and both are counted as 1/240 s. Velocities are therefore
    // 0.02 × 240 = 4.8 and 0.01 × 240 = 2.4.
    void framesCloserThanTheShortestIntervalCountAsItApart()
    {
        SwipeTracker tracker;
        std::vector<SwipeUpdate> updates;
        run(tracker, {{0.5, 0.5, 2.0}, {0.52, 0.5, 2.001}, {0.53, 0.5, 2.001}}, &updates);
        QCOMPARE(updates.size(), size_t(2));
        compareVector(updates[0].velocity, {0.02 * 240, 0});
        compareVector(updates[1].velocity, {0.01 * 240, 0});
    }

    void anotherFingerCountEndsTheSwipe_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("a third finger") << 3;
        QTest::newRow("one finger lifted") << 1;
        QTest::newRow("all lifted") << 0;
    }

    // Each finger count other than two ends the swipe at the frame and time given. Translation is
    // −0.10 from the first touch (0.5 to 0.40), velocity and speed are carried from the last
    // update, and the per-frame delta and acceleration are zero.
    void anotherFingerCountEndsTheSwipe()
    {
        QFETCH(int, count);
        SwipeTracker tracker;
        std::vector<SwipeUpdate> updates;
        run(tracker, {{0.5, 0.5, 0.0}, {0.45, 0.5, 0.01}, {0.40, 0.5, 0.02}}, &updates);
        const std::optional<SwipeUpdate> ended = tracker.process(fingers(count), 0.05, 9);
        QVERIFY(ended);
        QCOMPARE(ended->phase, SwipePhase::ended);
        QCOMPARE(ended->frame, 9);
        QCOMPARE(ended->timestamp, 0.05);
        QCOMPARE(ended->direction, SwipeDirection::left);
        QVERIFY(near(ended->elapsed, 0.05));
        compareVector(ended->translation, {-0.10, 0});
        compareVector(ended->velocity, updates.back().velocity);
        QCOMPARE(ended->speed, updates.back().speed);
        compareVector(ended->deltaTranslation, {});
        compareVector(ended->acceleration, {});
        QCOMPARE(ended->accelerationMagnitude, 0.0);
        QCOMPARE(ended->speedChangeRate, 0.0);
        QVERIFY(!tracker.isSwiping());
        // Idle again: no second end, and two fingers start over from rest.
        QVERIFY(!tracker.process(fingers(count), 0.06, 10));
        QVERIFY(!tracker.process(twoFingers(0.3, 0.5), 0.07, 11));
    }

    // stop() returns nothing when idle, and nothing after resting frames that never began. After a
    // swipe that began, it reports the last processed frame (3) and its time (3.02).
    void stopEndsOnlyARunningSwipe()
    {
        SwipeTracker tracker;
        QVERIFY(!tracker.stop());
        run(tracker, {{0.5, 0.5, 0.0}, {0.5, 0.5, 0.01}});
        QVERIFY(!tracker.stop());
        // The same tracker is reused, and run restarts the frame count, so this swipe's frames are
        // again 1 to 3.
        run(tracker, {{0.5, 0.5, 3.0}, {0.6, 0.5, 3.01}, {0.7, 0.5, 3.02}});
        const std::optional<SwipeUpdate> ended = tracker.stop();
        QVERIFY(ended);
        QCOMPARE(ended->frame, 3);
        QCOMPARE(ended->timestamp, 3.02);
        QVERIFY(!tracker.isSwiping());
    }

    // The contact with state 1 is not counted as a finger, so the first frame still holds two
    // fingers and the swipe begins on frame 2. A second stop() delivers nothing because the
    // tracker is already idle.
    void theDetectorDeliversOnItsCallbackQueueAndEndsOnStop()
    {
        SwipeDetector detector(nullptr);
        QStringList seen;
        detector.onSwipe = [&](const SwipeUpdate& update) {
            QVERIFY(QThread::currentThread() == qApp->thread());
            seen << rawValue(update.phase) + QLatin1Char(' ') + rawValue(update.direction);
        };
        std::vector<MTTouch> resting = twoFingers(0.5, 0.5);
        MTTouch hovering;
        hovering.state = 1; // near the pad, not touching: not a finger
        resting.push_back(hovering);
        detector.handleTouchFrame(resting, 0.0, 1);
        detector.handleTouchFrame(twoFingers(0.6, 0.5), 0.01, 2);
        detector.handleTouchFrame(twoFingers(0.7, 0.5), 0.02, 3);
        detector.waitUntilProcessed();
        QTRY_COMPARE(seen, (QStringList{"began right", "changed right"}));
        detector.stop();
        // The ended update arrives through the event loop, so QTRY_COMPARE lets that loop run
        // until it appears.
        QTRY_COMPARE(seen.size(), 3);
        QCOMPARE(seen.last(), QStringLiteral("ended right"));
        detector.stop();
        QCoreApplication::processEvents();
        QCOMPARE(seen.size(), 3);
    }

    // Updates from the frames may still be queued when the detector is destroyed; processEvents
    // then runs them, and none may reach the callback.
    void updatesForAGoneDetectorAreDropped()
    {
        int calls = 0;
        {
            SwipeDetector detector(nullptr);
            detector.onSwipe = [&](const SwipeUpdate&) { ++calls; };
            detector.handleTouchFrame(twoFingers(0.5, 0.5), 0.0, 1);
            detector.handleTouchFrame(twoFingers(0.6, 0.5), 0.01, 2);
            detector.waitUntilProcessed();
        }
        QCoreApplication::processEvents();
        QCOMPARE(calls, 0);
    }
};

QUILLSPAN_TEST_MAIN(TestSwipeDetector)
#include "tst_SwipeDetector.moc"
