#include "TestMain.h"

#include "platform/Dispatch.h"

#include <QProcess>
#include <QSemaphore>
#include <QThread>

#include <atomic>

using namespace quill;

class TestDispatch : public QObject {
    Q_OBJECT

private:
    TestClock* clock = nullptr;

private slots:
    void init()
    {
        clock = new TestClock;
        installDispatchClock(clock);
    }
    void cleanup()
    {
        delete clock;
        clock = nullptr;
    }

    void delayedBlocksRunInDueOrderOnlyWhenTimeReachesThem()
    {
        QStringList ran;
        auto& main = DispatchQueue::main();
        main.asyncAfter(0.3, [&] { ran << "c"; });
        main.asyncAfter(0.1, [&] { ran << "a1"; });
        main.asyncAfter(0.2, [&] { ran << "b"; });
        main.asyncAfter(0.1, [&] { ran << "a2"; });
        main.async([&] { ran << "now"; });

        clock->advance(0.0);
        QCOMPARE(ran, QStringList{"now"});
        clock->advance(0.15);
        QCOMPARE(ran, (QStringList{"now", "a1", "a2"}));
        QCOMPARE(dispatchNow(), 0.15);
        clock->advance(1.0);
        QCOMPARE(ran, (QStringList{"now", "a1", "a2", "b", "c"}));
        QCOMPARE(clock->pendingCount(), std::size_t(0));
    }

    void blocksScheduledWhileAdvancingRunWhenTheyFallDue()
    {
        QList<double> times;
        DispatchQueue::main().asyncAfter(0.1, [&] {
            times << dispatchNow();
            DispatchQueue::main().asyncAfter(0.1, [&] { times << dispatchNow(); });
        });
        clock->advance(0.5);
        QCOMPARE(times, (QList<double>{0.1, 0.2}));
    }

    void cancelledWorkItemsNeverRun()
    {
        int runs = 0;
        auto delayed = makeWorkItem([&] { ++runs; });
        auto queued = makeWorkItem([&] { ++runs; });
        DispatchQueue::main().asyncAfter(0.2, delayed);
        DispatchQueue::main().async(queued);
        delayed->cancel();
        queued->cancel();
        clock->advance(1.0);
        QCOMPARE(runs, 0);
        QVERIFY(delayed->isCancelled());

        // Replacing a pending item, the way debounced work is scheduled: only the last one runs.
        DispatchWorkItemPtr pending;
        for (int i = 0; i < 3; ++i) {
            if (pending)
                pending->cancel();
            pending = makeWorkItem([&] { ++runs; });
            DispatchQueue::main().asyncAfter(0.2, pending);
            clock->advance(0.1);
        }
        clock->advance(1.0);
        QCOMPARE(runs, 1);
    }

    void globalQueueBlocksRunOffTheMainThreadAfterTheirDelay()
    {
        std::atomic<bool> ran{false};
        std::atomic<bool> onMain{true};
        DispatchQueue::global(QualityOfService::Utility).asyncAfter(0.5, [&] {
            onMain = QThread::currentThread() == qApp->thread();
            ran = true;
        });
        clock->advance(0.4);
        waitForGlobalQueues();
        QVERIFY(!ran);
        clock->advance(0.1);
        waitForGlobalQueues();
        QVERIFY(ran);
        QVERIFY(!onMain);
    }

    void serialQueuesKeepOrderAndSyncWaits()
    {
        auto queue = DispatchQueue::makeSerial("test.serial");
        std::vector<int> order;
        for (int i = 0; i < 100; ++i)
            queue->async([&order, i] { order.push_back(i); });
        bool inside = false;
        queue->sync([&] { inside = queue->isCurrent(); });
        QVERIFY(inside);
        QCOMPARE(order.size(), std::size_t(100));
        QVERIFY(std::is_sorted(order.begin(), order.end()));
        // sync from the queue itself runs inline instead of waiting for itself.
        int nested = 0;
        queue->sync([&] { queue->sync([&] { nested = 1; }); });
        QCOMPARE(nested, 1);
    }

    // A process started while the queues' threads run (QProcess's child borrows the parent's memory until it runs
    // its program) leaves their hand-offs as they were: what the starting thread wrote before the start and hands
    // to a serial queue after it is the queue's, and the start still tells the child's exit and a program that is
    // not there. Under ThreadSanitizer a hand-off it lost shows as a race, and a report fails the program.
    void handOffsAfterAProcessStartStayOrdered()
    {
        auto queue = DispatchQueue::makeSerial("test.process");
        std::vector<int> written{1};
        queue->sync([] {});
        QProcess exiting;
        exiting.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exit 3")});
        QVERIFY(exiting.waitForFinished());
        QCOMPARE(exiting.exitCode(), 3);
        QProcess missing;
        missing.start(QStringLiteral("/nonexistent/program"), {});
        QVERIFY(!missing.waitForStarted());
        QCOMPARE(missing.error(), QProcess::FailedToStart);
        queue->sync([&] { written.push_back(written.front() + 1); });
        QCOMPARE(written, (std::vector<int>{1, 2}));
    }

    void aSerialQueueReleasedByItsOwnBlockFinishesWhatIsQueued()
    {
        QSemaphore release, finished;
        std::atomic<int> after{0};
        {
            auto queue = DispatchQueue::makeSerial("test.self-release");
            // The block holds the last reference once the test lets go of its own.
            auto last = std::make_shared<std::shared_ptr<DispatchQueue>>(queue);
            queue->async([last, &release] {
                release.acquire();
                last->reset();
            });
            for (int i = 0; i < 3; ++i)
                queue->async([&after, &finished] {
                    ++after;
                    finished.release();
                });
        }
        release.release();
        QVERIFY(finished.tryAcquire(3, 10000));
        QCOMPARE(after.load(), 3);
    }

    // The queue is released by a block that runs while `async` is still returning on another thread: `async` must
    // not reach the queue after queueing (a use after free under the address sanitizer).
    void aSerialQueueReleasedByItsOwnBlockWhileQueueingIsNotTouchedAgain()
    {
        for (int round = 0; round < 500; ++round) {
            QSemaphore busy, go, done;
            auto queue = DispatchQueue::makeSerial("test.release-race");
            DispatchQueue* raw = queue.get();
            // Keeps the queue's thread running blocks, so the next block is taken as soon as it is queued.
            raw->async([&] {
                busy.release();
                go.acquire();
            });
            busy.acquire();
            go.release();
            raw->async([owner = std::move(queue), &done]() mutable {
                owner.reset();
                done.release();
            });
            QVERIFY(done.tryAcquire(1, 10000));
        }
    }

    // A block that owns main-thread objects is destroyed on the main thread, however the posting thread and the
    // main thread interleave.
    void mainQueueBlocksAreDestroyedOnTheMainThread()
    {
        struct Owned {
            Owned(std::atomic<int>* destroyed, std::atomic<int>* offMain) : destroyed(destroyed), offMain(offMain) {}
            Owned(const Owned&) = delete;
            std::atomic<int>* destroyed;
            std::atomic<int>* offMain;
            ~Owned()
            {
                if (QThread::currentThread() != QCoreApplication::instance()->thread())
                    ++*offMain;
                ++*destroyed;
            }
        };
        constexpr int count = 20000;
        std::atomic<int> destroyed{0}, offMain{0};
        std::unique_ptr<QThread> poster(QThread::create([&] {
            for (int i = 0; i < count; ++i)
                DispatchQueue::main().async([owned = std::make_shared<Owned>(&destroyed, &offMain)] {});
        }));
        poster->start();
        while (destroyed.load() < count)
            QCoreApplication::processEvents();
        QVERIFY(poster->wait(10000));
        QCOMPARE(offMain.load(), 0);
    }

    void timersRepeatUntilInvalidated()
    {
        int fires = 0;
        auto timer = Timer::scheduled(0.1, true, [&](Timer& t) {
            if (++fires == 3)
                t.invalidate();
        });
        clock->advance(0.25);
        QCOMPARE(fires, 2);
        clock->advance(1.0);
        QCOMPARE(fires, 3);
        QVERIFY(!timer->isValid());

        int once = 0;
        auto oneShot = Timer::scheduled(0.5, false, [&](Timer&) { ++once; });
        auto stopped = Timer::scheduled(0.5, false, [&](Timer&) { ++once; });
        stopped->invalidate();
        clock->advance(2.0);
        QCOMPARE(once, 1);
        QVERIFY(!oneShot->isValid());
    }

    void realClockRunsDelayedBlocks()
    {
        installDispatchClock(nullptr);
        bool ran = false;
        DispatchQueue::main().asyncAfter(0.01, [&] { ran = true; });
        QTRY_VERIFY(ran);
    }

    // The end of the program: running blocks are waited for (and see that they should end), queued ones and later
    // ones never run. Stopping is for good, so this comes last.
    void stoppingTheGlobalQueuesWaitsForRunningBlocksAndDropsTheRest()
    {
        const int count = 4 * QThread::idealThreadCount() + 8; // more than both pools run at once
        std::atomic<int> started{0}, finished{0};
        for (int i = 0; i < count; ++i) {
            DispatchQueue::global(i % 2 ? QualityOfService::Utility : QualityOfService::UserInitiated).async([&] {
                ++started;
                while (!globalQueuesEnding())
                    QThread::msleep(1);
                QThread::msleep(20); // still running when the stop has cleared the queues
                ++finished;
            });
        }
        QTRY_VERIFY(started.load() > 0);
        stopGlobalQueues();
        QCOMPARE(finished.load(), started.load());
        QVERIFY(started.load() < count);
        bool ranLater = false;
        DispatchQueue::global(QualityOfService::UserInitiated).async([&] { ranLater = true; });
        waitForGlobalQueues();
        QVERIFY(!ranLater);
        QCOMPARE(started.load(), finished.load());
    }
};

QUILLSPAN_TEST_MAIN(TestDispatch)
#include "tst_Dispatch.moc"
