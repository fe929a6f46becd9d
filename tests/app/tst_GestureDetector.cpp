/*
 * Tests pinch recognition at two levels. First, PinchRecognizer is fed synthetic circles of
 * touches frame by frame, and its results are compared as compact strings of state, frame and
 * confidence. Second, GestureDetector is driven through its session queue, start and stop, finger
 * range, accessibility-trust poll and sleep/wake restart. Each test gets a fresh
 * VirtualTimeAndTrust. Its TestClock supplies virtual time and runs deferred work only when the
 * test calls advance or runPending. So detector tests wait for the session queue, then run the
 * clock, before checking what onGesture received.
 */
#include "FakeAccessibilityTrust.h"
#include "TestMain.h"
#include "TouchFrames.h"

#include "app/GestureDetector.h"
#include "platform/ui/SleepWakeNotifier.h"

#include <cmath>
#include <future>

using namespace quill;
using test::touchCircle;

namespace {


// A result together with the frame number that produced it. The frame after the last contact frame
// is the lift.
struct Seen {
    int frame;
    GestureResult result;
};

// Feeds contact frames 1..frames at 100 frames a second, then (optionally) the lift; collects the results.
std::vector<Seen> run(PinchRecognizer& recognizer, int frames, const std::function<std::vector<MTTouch>(int)>& at,
                      bool lift = true)
{
    std::vector<Seen> seen;
    // Loops to frames + 1 when lift is set. That extra frame carries no touches, which ends the
    // session. Timestamps are frame / 100 seconds, so frame 24 is 0.24 s, the endTime expected
    // below.
    for (int frame = 1; frame <= frames + (lift ? 1 : 0); ++frame) {
        const std::vector<MTTouch> touches = frame <= frames ? at(frame) : std::vector<MTTouch>{};
        if (auto result = recognizer.processFrame(touches, frame / 100.0))
            seen.push_back({frame, *result});
    }
    return seen;
}

// Formats each result as state@frame confidence, to three decimals, e.g. "pinchIn@24 1.848". A
// whole session then compares as one string, and an empty session as "".
QString describe(const std::vector<Seen>& seen)
{
    QStringList parts;
    for (const Seen& s : seen)
        parts << QStringLiteral("%1@%2 %3").arg(rawValue(s.result.state)).arg(s.frame).arg(s.result.confidence, 0, 'f', 3);
    return parts.join(QStringLiteral(", "));
}

} // namespace

class TestGestureDetector : public QObject {
    Q_OBJECT

    std::unique_ptr<test::VirtualTimeAndTrust> m_world;
    // Points into m_world, so it is valid only between init and cleanup.
    TestClock* m_clock = nullptr;

private slots:
    void init()
    {
        m_world = std::make_unique<test::VirtualTimeAndTrust>();
        m_clock = &m_world->clock;
    }

    void cleanup() { m_world.reset(); }

    void stateNamesRoundTrip()
    {
        for (const GestureState state : {GestureState::pinchIn, GestureState::pinchOut, GestureState::other})
            QCOMPARE(gestureStateFromRawValue(rawValue(state)), state);
        // Only exact raw names parse; "pinch" alone gives nullopt.
        QCOMPARE(gestureStateFromRawValue(QStringLiteral("pinch")), std::nullopt);
        // The expected spread is 0 for a single touch, and 0.2·√3 for three touches on a circle of
        // radius 0.2.
        QCOMPARE(spreadMetric(touchCircle(1, 0.2)), 0.0);
        QVERIFY(std::abs(spreadMetric(touchCircle(3, 0.2)) - 0.2 * std::sqrt(3.0)) < 1e-6);
    }

    void sessions_data()
    {
        QTest::addColumn<int>("frames");
        QTest::addColumn<std::function<std::vector<MTTouch>(int)>>("at");
        QTest::addColumn<QString>("results");
        using At = std::function<std::vector<MTTouch>(int)>;
        // Stable at frame 5, warm-up to frame 16, samples from 17: eight samples first at 24.
        QTest::newRow("a shrinking circle") << 40 << At([](int f) { return touchCircle(3, 0.3 - 0.002 * (f - 1)); })
                                            << "pinchIn@24 1.848, pinchIn@32 1.848, pinchIn@40 1.848";
        // The same slope outward gives pinchOut at frame 24 with the same confidence.
        QTest::newRow("a growing circle") << 24 << At([](int f) { return touchCircle(3, 0.1 + 0.002 * (f - 1)); })
                                          << "pinchOut@24 1.848";
        // Four fingers spread more slowly: no live result yet; the lift classifies the samples less the tail.
        QTest::newRow("four fingers lifted before the trend")
            << 24 << At([](int f) { return touchCircle(4, 0.1 + 0.002 * (f - 1)); }) << "pinchOut@25 1.073";
        // These two rows differ by one sample. Samples from 17 to 21 are five, from 17 to 20 are
        // four, and only the five-sample rest is classified as other at the lift.
        QTest::newRow("resting for 21 frames") << 21 << At([](int) { return touchCircle(3, 0.2); }) << "other@22 0.000";
        QTest::newRow("resting for 20 frames") << 20 << At([](int) { return touchCircle(3, 0.2); }) << "";
        // The third argument moves the circle's centre each frame while its radius stays fixed, so
        // the spread does not change and the lift reports other.
        QTest::newRow("sliding together without pinching")
            << 40 << At([](int f) { return touchCircle(3, 0.2, 0.3 + 0.004 * f); }) << "other@41 0.000";
        // Two and six fingers are outside the counts the default recogniser accepts, so neither
        // the frames nor the lift give any result.
        QTest::newRow("too few fingers") << 40 << At([](int f) { return touchCircle(2, 0.3 - 0.002 * f); }) << "";
        QTest::newRow("too many fingers") << 40 << At([](int f) { return touchCircle(6, 0.3 - 0.002 * f); }) << "";
        // Lifted after 20 samples: the live trend reported at 24; the rest, less its tail, once more.
        QTest::newRow("a pinch that slows to a stop")
            << 36 << At([](int f) { return touchCircle(3, 0.3 - 0.002 * std::min(f - 1, 30)); })
            << "pinchIn@24 1.848, pinchIn@32 1.617";
    }

    void sessions()
    {
        QFETCH(int, frames);
        QFETCH(std::function<std::vector<MTTouch>(int)>, at);
        QFETCH(QString, results);
        PinchRecognizer recognizer;
        QCOMPARE(describe(run(recognizer, frames, at)), results);
    }

    // Without the lift, exactly one live result arrives, at frame 24, and the session stays
    // active.
    void aLiveResultDescribesItsPhase()
    {
        PinchRecognizer recognizer;
        const auto seen = run(recognizer, 24, [](int f) { return touchCircle(3, 0.3 - 0.002 * (f - 1)); }, false);
        QCOMPARE(seen.size(), size_t(1));
        const GestureResult& r = seen[0].result;
        QCOMPARE(r.fingerCount, 3);
        QCOMPARE(r.frameCount, 20); // frames 5 to 24
        // startMetric is the spread at frame 16, where the warm-up ends (radius 0.3 − 0.002·15).
        // delta is the eight frames of shrinking up to frame 24, each 0.002·√3 for three touches.
        QVERIFY(std::abs(r.startMetric - (0.3 - 0.002 * 15) * std::sqrt(3.0)) < 1e-6);
        QVERIFY(std::abs(r.delta - -8 * 0.002 * std::sqrt(3.0)) < 1e-6);
        // Frame 5, where the touches became stable, at 100 frames a second.
        QCOMPARE(r.startTime, 0.05);
        QCOMPARE(r.endTime, 0.24);
        QVERIFY(recognizer.isSessionActive());
    }

    void noSessionBeginsWithinTheCooldown()
    {
        PinchRecognizer recognizer;
        const double pinchTime = 1.0;
        // The pinch and its lift all share one timestamp, so the cooldown counts from 1.0 s. Rests
        // at +0.005 start no session and one at +0.011 does, so the cooldown lies between 5 and 11
        // ms.
        for (int f = 1; f <= 24; ++f)
            recognizer.processFrame(touchCircle(3, 0.3 - 0.002 * (f - 1)), pinchTime);
        recognizer.processFrame({}, pinchTime);
        // However long the fingers rest, no session begins until the cooldown has passed.
        for (int f = 1; f <= 40; ++f)
            recognizer.processFrame(touchCircle(3, 0.2), pinchTime + 0.005);
        QVERIFY(!recognizer.isSessionActive());
        recognizer.processFrame(touchCircle(3, 0.2), pinchTime + 0.011);
        QVERIFY(recognizer.isSessionActive());
    }

    void aResultAfterStopIsDropped()
    {
        GestureDetector detector([](MultitouchService&) { return true; });
        QList<GestureResult> results;
        detector.onGesture = [&](const GestureResult& r) { results << r; };
        QVERIFY(detector.start());
        for (int f = 1; f <= 24; ++f)
            detector.handleTouchFrame(touchCircle(3, 0.3 - 0.002 * (f - 1)));
        detector.waitUntilProcessed();
        // The pinch has been recognised, but stop comes before the clock delivers it, so it must
        // never reach onGesture.
        detector.stop();
        m_clock->runPending();
        QVERIFY(results.isEmpty());

        m_clock->advance(1.0); // past the cooldown of the pinch that was dropped
        QVERIFY(detector.start());
        for (int f = 1; f <= 24; ++f)
            detector.handleTouchFrame(touchCircle(3, 0.3 - 0.002 * (f - 1)));
        detector.waitUntilProcessed();
        m_clock->runPending();
        QCOMPARE(results.size(), 1);
        QCOMPARE(results[0].state, GestureState::pinchIn);
    }

    void framesQueuedBeforeStopDeliverNothing()
    {
        GestureDetector detector([](MultitouchService&) { return true; });
        QList<GestureResult> results;
        detector.onGesture = [&](const GestureResult& r) { results << r; };
        QVERIFY(detector.start());
        // The session queue is held while a whole pinch is queued, so every frame is processed after `stop`.
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        detector.sessionQueue().async([released] { released.wait(); });
        for (int f = 1; f <= 40; ++f)
            detector.handleTouchFrame(touchCircle(3, 0.3 - 0.002 * (f - 1)));
        detector.stop();
        // Released only after stop, so all 40 frames reach the recogniser after the detector has
        // stopped, and none may produce a result.
        release.set_value();
        detector.waitUntilProcessed();
        m_clock->runPending();
        QVERIFY(results.isEmpty());
    }

    void theFingerRangeReachesTheRecogniser()
    {
        GestureDetector detector([](MultitouchService&) { return true; });
        QList<GestureResult> results;
        detector.onGesture = [&](const GestureResult& r) { results << r; };
        // With the range fixed at 4 to 4, the three-finger pinch is ignored and only the
        // four-finger one is reported.
        detector.setFingerRange(4, 4);
        QCOMPARE(detector.minFingers(), 4);
        for (int f = 1; f <= 24; ++f)
            detector.handleTouchFrame(touchCircle(3, 0.3 - 0.002 * (f - 1)));
        for (int f = 1; f <= 30; ++f)
            detector.handleTouchFrame(touchCircle(4, 0.3 - 0.002 * (f - 1)));
        detector.waitUntilProcessed();
        m_clock->runPending();
        QCOMPARE(results.size(), 1);
        QCOMPARE(results[0].fingerCount, 4);
    }

    void aServiceThatFailsToStartIsNotRunning()
    {
        int attempts = 0;
        // The first start fails and later ones succeed. A start while already running does not
        // call the service again, so attempts stops at 2.
        GestureDetector detector([&](MultitouchService&) { return ++attempts > 1; });
        QVERIFY(!detector.start());
        QVERIFY(!detector.isRunning());
        QVERIFY(detector.start());
        QVERIFY(detector.start());
        QCOMPARE(attempts, 2);
    }

    void thePollStartsAndStopsWithTheTrust()
    {
        GestureDetector detector([](MultitouchService&) { return true; });
        // Trust granted before the first tick still starts the detector.
        detector.lastAccessibilityTrusted = false;
        detector.startAccessibilityPoll();
        // The poll clears the remembered trust. The first tick, one second later, records true and
        // starts the detector.
        QCOMPARE(detector.lastAccessibilityTrusted, std::nullopt);
        m_clock->advance(1.0);
        QCOMPARE(detector.lastAccessibilityTrusted, true);
        QVERIFY(detector.isRunning());

        // Withdrawn trust stops the detector on the next tick, and it stays stopped while
        // untrusted. It restarts on the tick after trust returns.
        m_world->trust.trusted = false;
        m_clock->advance(1.0);
        QVERIFY(!detector.isRunning());
        m_clock->advance(1.0);
        QVERIFY(!detector.isRunning());
        m_world->trust.trusted = true;
        m_clock->advance(1.0);
        QVERIFY(detector.isRunning());

        // Once the poll is stopped, trust changes no longer stop the detector, and the remembered
        // value is cleared again.
        detector.stopAccessibilityPoll();
        m_world->trust.trusted = false;
        m_clock->advance(2.0);
        QVERIFY(detector.isRunning());
        QCOMPARE(detector.lastAccessibilityTrusted, std::nullopt);
    }

    void wakingRebuildsTheService()
    {
        bool canStart = true;
        int starts = 0;
        GestureDetector detector([&](MultitouchService&) {
            ++starts;
            return canStart;
        });
        QVERIFY(detector.start());
        // A sleep then a wake restarts the service after a delay. Nothing has restarted at 1.4 s,
        // and the second start has happened by 1.5 s.
        detector.sleepWakeNotifier()->prepareForSleep(true);
        detector.sleepWakeNotifier()->prepareForSleep(false);
        m_clock->advance(1.4);
        QCOMPARE(starts, 1);
        m_clock->advance(0.1);
        QCOMPARE(starts, 2);
        QVERIFY(detector.isRunning());

        // A restart that fails leaves the detector stopped, not pretending to run.
        canStart = false;
        detector.sleepWakeNotifier()->prepareForSleep(false);
        m_clock->advance(1.5);
        QCOMPARE(starts, 3);
        QVERIFY(!detector.isRunning());
        // After the failed restart the detector no longer holds a sleep/wake notifier.
        QCOMPARE(detector.sleepWakeNotifier(), nullptr);
    }
};

QUILLSPAN_TEST_MAIN(TestGestureDetector)
#include "tst_GestureDetector.moc"
