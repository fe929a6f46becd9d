#pragma once

// Queues, delayed work and timers. The main queue is the Qt event loop of the main thread; global queues are
// thread pools by quality of service; serial queues run one block at a time in order. Every delay and timer goes
// through the installed clock, so tests can swap the real clock for a virtual one and advance time by hand.

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace quill {

using Block = std::function<void()>;

// A block that can be cancelled before it runs. Cancelling a running block does not stop it.
class DispatchWorkItem {
public:
    explicit DispatchWorkItem(Block block);
    void perform();
    void cancel();
    bool isCancelled() const;

private:
    Block m_block;
    std::atomic<bool> m_cancelled{false};
};
using DispatchWorkItemPtr = std::shared_ptr<DispatchWorkItem>;
DispatchWorkItemPtr makeWorkItem(Block block);

enum class QualityOfService { UserInitiated, Utility };

class DispatchQueue {
public:
    virtual ~DispatchQueue() = default;

    static DispatchQueue& main();
    static DispatchQueue& global(QualityOfService qos);
    // A queue that runs its blocks one at a time, in the order they were queued, on a thread of its own.
    static std::shared_ptr<DispatchQueue> makeSerial(const std::string& label);

    virtual void async(Block block) = 0;
    void async(const DispatchWorkItemPtr& item);
    // Runs the block after `seconds` of the installed clock's time.
    void asyncAfter(double seconds, Block block);
    void asyncAfter(double seconds, const DispatchWorkItemPtr& item);
    // Runs the block on the queue and waits for it. On the queue's own thread it runs at once.
    void sync(const Block& block);
    virtual bool isCurrent() const = 0;
};

// Seconds on the installed clock (monotonic; virtual in tests).
double dispatchNow();

// A timer on the main run loop. Invalidate stops it; destroying the handle does not.
class Timer {
public:
    static std::shared_ptr<Timer> scheduled(double interval, bool repeats, std::function<void(Timer&)> fire);
    void invalidate();
    bool isValid() const;
    double interval() const { return m_interval; }

private:
    Timer(double interval, bool repeats, std::function<void(Timer&)> fire);
    void arm(const std::shared_ptr<Timer>& self);
    double m_interval;
    bool m_repeats;
    std::function<void(Timer&)> m_fire;
    std::atomic<bool> m_valid{true};
};
using TimerPtr = std::shared_ptr<Timer>;

// Stops the timer in `slot`, if any, and empties the slot.
inline void invalidateTimer(TimerPtr& slot)
{
    if (auto running = std::exchange(slot, nullptr))
        running->invalidate();
}

// The source of time for delays and timers. The real clock runs delayed blocks with Qt timers on the main
// thread; a test clock keeps them until the test advances time.
class DispatchClock {
public:
    virtual ~DispatchClock() = default;
    virtual double now() const = 0;
    // Runs `block` on the main thread when `now()` reaches `due`.
    virtual void scheduleOnMain(double due, Block block) = 0;
};

// Virtual time for tests. While installed, every delayed block and timer waits until `advance` reaches its due
// time; blocks then run on the main thread in order of due time (ties in the order they were scheduled).
class TestClock : public DispatchClock {
public:
    TestClock();
    ~TestClock() override;
    double now() const override;
    void scheduleOnMain(double due, Block block) override;
    // Moves time forward by `seconds`, running everything that falls due, with the main queue's posted blocks
    // (and Qt's posted events) run between them. Must be called on the main thread.
    void advance(double seconds);
    // Runs what is posted to the main queue without moving time.
    void runPending();
    std::size_t pendingCount() const;

private:
    struct State;
    std::unique_ptr<State> d;
};

// Installs a clock (null restores the real one). The caller keeps the clock alive while it is installed.
void installDispatchClock(DispatchClock* clock);

// Blocks until every block queued so far on the global queues has run (for tests and orderly shutdown).
void waitForGlobalQueues();

// Ends the global queues' work for good, at the end of the program and before the application object goes: the
// workers paint with Qt (fonts, image scaling) that its destructor takes down. Blocks not yet started are dropped,
// and so is every block queued later; the running ones are waited for. Main thread.
void stopGlobalQueues();
// True once the global queues are stopped, or asked to end: a long block (an icon preload of the whole layout, a
// scan of the installed applications) checks it between its steps and ends early.
bool globalQueuesEnding();
// The first step of the program's end, for good: the long blocks end early from now on (globalQueuesEnding), while
// blocks are still queued and run until stopGlobalQueues. A quitting signal takes it at once, since the main thread
// may be waiting for a worker before it gets to the quit. Async-signal-safe.
void askGlobalQueuesToEnd();

} // namespace quill
