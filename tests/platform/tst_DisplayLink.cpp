/*
 * Tests display links and the tick coalescer with a TestClock installed as the dispatch clock for
 * each test, so delayed main-queue work runs only when the test advances or drains the clock.
 * Threaded links tick on their own thread, manual links tick only when the test calls tick, and
 * while a ManualDisplayLinks registry is alive createWithActiveDisplays hands out manual links.
 * The coalescer turns link callbacks from any thread into at most one queued main-thread tick at a
 * time, and drops that tick once its owner is gone.
 */
#include "TestMain.h"

#include "platform/Dispatch.h"
#include "platform/DisplayLink.h"
#include "platform/DisplayLinkTickCoalescer.h"

#include <QSemaphore>

#include <atomic>
#include <memory>
#include <thread>

using namespace quill;

class TestDisplayLink : public QObject {
    Q_OBJECT

private:
    // Replaced in init before each test and deleted in cleanup.
    TestClock* clock = nullptr;

private slots:
    void init()
    {
        clock = new TestClock;
        installDispatchClock(clock);
    }
    void cleanup()
    {
        // Runs whatever this test left queued before its clock is deleted.
        clock->runPending();
        delete clock;
        clock = nullptr;
    }

    void frameDurationComesFromTheRefreshPeriod_data()
    {
        QTest::addColumn<qint64>("period");
        QTest::addColumn<qint32>("timeScale");
        QTest::addColumn<double>("expected");
        // 1000 / 120000 s gives 1/120 s per frame.
        QTest::newRow("120 Hz") << qint64(1000) << qint32(120000) << 1.0 / 120.0;
        // 16 666 667 ns on a nanosecond scale is about 1/60 s.
        QTest::newRow("60 Hz in nanoseconds") << qint64(16'666'667) << qint32(1'000'000'000) << 0.016666667;
        // A zero or negative period, or a zero time scale, falls back to 1/60 s.
        QTest::newRow("no period") << qint64(0) << qint32(600) << 1.0 / 60.0;
        QTest::newRow("no time scale") << qint64(10) << qint32(0) << 1.0 / 60.0;
        QTest::newRow("negative period") << qint64(-10) << qint32(600) << 1.0 / 60.0;
    }
    void frameDurationComesFromTheRefreshPeriod()
    {
        QFETCH(qint64, period);
        QFETCH(qint32, timeScale);
        QFETCH(double, expected);
        // The three fields are given here as media time, period and time scale; {0, 1, 2} would
        // give 0.5 s.
        QCOMPARE(DisplayLinkOutputTime({0, period, timeScale}).frameDuration(), expected);
    }

    void mediaTimeIsTheDispatchClock()
    {
        const double before = mediaTime();
        clock->advance(0.25);
        // Media time moves exactly as far as the installed clock is advanced.
        QCOMPARE(mediaTime(), before + 0.25);
    }

    void threadedLinkNeedsACallbackAndTicksOnItsOwnThread()
    {
        auto link = DisplayLink::makeThreaded(500);
        // Without a callback, start fails and the link stays stopped.
        QVERIFY(!link->start());
        QVERIFY(!link->isRunning());

        QSemaphore frames;
        std::atomic<bool> onMainThread{false};
        const auto mainThread = std::this_thread::get_id();
        link->setOutputCallback([&](const DisplayLinkOutputTime& time) {
            // The callback must never run on the test's own thread.
            if (std::this_thread::get_id() == mainThread)
                onMainThread = true;
            if (time.frameDuration() > 0)
                frames.release();
        });
        QVERIFY(link->start());
        QVERIFY(link->start()); // harmless while running
        QVERIFY(link->isRunning());
        // Waits for three frames with a positive duration before stopping.
        frames.acquire(3);
        link->stop();
        QVERIFY(!link->isRunning());
        QVERIFY(!onMainThread);
        link->stop(); // stopping twice does nothing
    }

    void callbackMayStopAndTheLinkStartsAgain()
    {
        auto link = DisplayLink::makeThreaded(500);
        DisplayLink* raw = link.get();
        QSemaphore stoppedItself;
        std::atomic<int> calls{0};
        link->setOutputCallback([&](const DisplayLinkOutputTime&) {
            ++calls;
            raw->stop(); // from its own thread: must neither wait for itself nor crash
            stoppedItself.release();
        });
        QVERIFY(link->start());
        stoppedItself.acquire();
        // The stop from inside the callback took effect before the callback signalled.
        QVERIFY(!link->isRunning());
        QVERIFY(link->start());
        stoppedItself.acquire();
        link.reset();
        // Each start gave at least one callback before the link was destroyed.
        QVERIFY(calls.load() >= 2);
    }

    void manualLinksTickOnlyWhileRunning()
    {
        ManualDisplayLink link;
        int ticks = 0;
        link.setOutputCallback([&](const DisplayLinkOutputTime& time) {
            ++ticks;
            QCOMPARE(time.frameDuration(), 1.0 / 60.0);
            QCOMPARE(time.mediaTime, mediaTime());
        });
        // tick reports whether the callback ran: false before start and after stop.
        QVERIFY(!link.tick());
        QVERIFY(link.start());
        QVERIFY(link.tick());
        link.stop();
        QVERIFY(!link.tick());
        QCOMPARE(ticks, 1);

        // Built with false, the link refuses to start; startCount still records the attempt and
        // tick calls nothing.
        ManualDisplayLink failing(false);
        failing.setOutputCallback([&](const DisplayLinkOutputTime&) { ++ticks; });
        QVERIFY(!failing.start());
        QVERIFY(!failing.isRunning());
        QVERIFY(!failing.tick());
        QCOMPARE(failing.startCount(), 1);
        QCOMPARE(ticks, 1);
    }

    void installedManualLinksReplaceTheThreadedOnes()
    {
        // While the registry exists, created links are manual and tracked by it; destroying one
        // removes it from links().
        auto links = std::make_unique<ManualDisplayLinks>();
        auto first = DisplayLink::createWithActiveDisplays();
        auto second = DisplayLink::createWithActiveDisplays();
        QCOMPARE(links->links().size(), std::size_t(2));
        int ticks = 0;
        first->setOutputCallback([&](const DisplayLinkOutputTime&) { ++ticks; });
        second->setOutputCallback([&](const DisplayLinkOutputTime&) { ++ticks; });
        QVERIFY(first->start());
        QCOMPARE(links->runningCount(), 1);
        // tickAll ticks only running links and returns how many it ticked.
        QCOMPARE(links->tickAll(), 1);
        second.reset();
        QCOMPARE(links->links().size(), std::size_t(1));

        links->setLinksCanStart(false);
        auto failing = DisplayLink::createWithActiveDisplays();
        failing->setOutputCallback([&](const DisplayLinkOutputTime&) { ++ticks; });
        QVERIFY(!failing->start());
        QCOMPARE(links->tickAll(), 1);
        QCOMPARE(ticks, 2);

        links.reset(); // links may outlive the registry
        first.reset();
        // With the registry gone, newly created links are no longer manual.
        QVERIFY(dynamic_cast<ManualDisplayLink*>(DisplayLink::createWithActiveDisplays().get()) == nullptr);
    }

    // The coalescer.

    void aFastLinkWhileTheMainThreadIsBusyDeliversExactlyOneTick()
    {
        QObject owner;
        DisplayLinkTickCoalescer coalescer(&owner);
        int ticks = 0;
        QSemaphore frames;
        auto link = DisplayLink::makeThreaded(1000);
        // The coalescer's callback is wrapped so each raw frame is also counted by the semaphore.
        link->setOutputCallback([&, inner = coalescer.outputCallback([&](const DisplayLinkOutputTime&) { ++ticks; })](
                                    const DisplayLinkOutputTime& time) {
            inner(time);
            frames.release();
        });
        QVERIFY(link->start());
        frames.acquire(20); // the main thread handles no events meanwhile
        link->stop();
        // Twenty frames arrived, yet only one tick waits, because the main queue was never drained
        // meanwhile.
        QVERIFY(coalescer.isTickQueued());
        clock->runPending();
        QCOMPARE(ticks, 1);
        QVERIFY(!coalescer.isTickQueued());
    }

    void progressFollowsTheClockWithoutCatchingUp()
    {
        QObject owner;
        DisplayLinkTickCoalescer coalescer(&owner);
        ManualDisplayLink link;
        const double duration = 0.25;
        double start = -1;
        QList<double> progress;
        link.setOutputCallback(coalescer.outputCallback([&](const DisplayLinkOutputTime&) {
            if (start < 0)
                start = mediaTime();
            progress << (mediaTime() - start) / duration;
        }));
        QVERIFY(link.start());
        link.tick();
        // The first tick runs at once and sets start, so its progress is 0.
        clock->runPending();
        // The main thread is busy for 100 ms, and the link keeps ticking on its own thread meanwhile.
        DispatchQueue::main().asyncAfter(0.1, [&] {
            std::thread([&] {
                for (int i = 0; i < 6; ++i)
                    link.tick();
            }).join();
        });
        clock->advance(0.1);
        QCOMPARE(progress.size(), 2);
        QCOMPARE(progress.at(0), 0.0);
        QCOMPARE(progress.at(1), 0.4);
    }

    void twoLinksEachHaveOneTickInFlight()
    {
        QObject owner;
        DisplayLinkTickCoalescer chrome(&owner), glide(&owner);
        QStringList ran;
        // Each coalescer has its own slot: both first calls queue, and the second calls are
        // refused while their own ticks wait.
        QVERIFY(chrome.scheduleTick([&] { ran << "chrome"; }));
        QVERIFY(glide.scheduleTick([&] { ran << "glide"; }));
        QVERIFY(!chrome.scheduleTick([&] { ran << "chrome again"; }));
        QVERIFY(!glide.scheduleTick([&] { ran << "glide again"; }));
        clock->runPending();
        QCOMPARE(ran, (QStringList{"chrome", "glide"}));
    }

    void aFrameDuringTheTickQueuesTheNext()
    {
        QObject owner;
        DisplayLinkTickCoalescer coalescer(&owner);
        int ticks = 0;
        std::function<void()> tick = [&] {
            ++ticks;
            if (ticks == 1)
                QVERIFY(coalescer.scheduleTick(tick));
        };
        QVERIFY(coalescer.scheduleTick(tick));
        clock->runPending();
        QCOMPARE(ticks, 2);
    }

    void aStoppedLinkWithATickQueuedLetsTheNextLinkQueue()
    {
        QObject owner;
        DisplayLinkTickCoalescer coalescer(&owner);
        QStringList ran;
        QVERIFY(coalescer.scheduleTick([&] { ran << "old link"; }));
        // Clearing frees the slot but leaves the queued block in place, so both blocks run, the
        // old one first.
        coalescer.clearQueuedTick(); // the stop of the old link
        QVERIFY(!coalescer.isTickQueued());
        QVERIFY(coalescer.scheduleTick([&] { ran << "new link"; }));
        clock->runPending();
        QCOMPARE(ran, (QStringList{"old link", "new link"}));
    }

    void noTickRunsOnceTheOwnerIsGone()
    {
        auto owner = std::make_unique<QObject>();
        DisplayLinkTickCoalescer coalescer(owner.get());
        int ticks = 0;
        QVERIFY(coalescer.scheduleTick([&] { ++ticks; }));
        // Destroying the owner before the queue runs drops the waiting tick.
        owner.reset();
        clock->runPending();
        QCOMPARE(ticks, 0);
    }

    void theOutputCallbackOutlivesTheCoalescer()
    {
        QObject owner;
        int ticks = 0;
        DisplayLink::OutputCallback callback;
        {
            DisplayLinkTickCoalescer coalescer(&owner);
            callback = coalescer.outputCallback([&](const DisplayLinkOutputTime& time) {
                QCOMPARE(time.frameDuration(), 0.5);
                ++ticks;
            });
        }
        // The callback still delivers after the coalescer is gone, as long as the owner lives; {0,
        // 1, 2} gives the 0.5 s checked above.
        callback({0, 1, 2});
        clock->runPending();
        QCOMPARE(ticks, 1);
    }
};

QUILLSPAN_TEST_MAIN(TestDisplayLink)
#include "tst_DisplayLink.moc"
