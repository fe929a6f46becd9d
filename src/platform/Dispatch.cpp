#include "platform/Dispatch.h"

#include "platform/ThreadSanitizer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <cmath>
#include <condition_variable>
#include <deque>
#include <map>
#include <thread>

namespace quill {

DispatchWorkItem::DispatchWorkItem(Block block) : m_block(std::move(block)) {}

void DispatchWorkItem::perform()
{
    if (!m_cancelled.load() && m_block)
        m_block();
}

void DispatchWorkItem::cancel() { m_cancelled.store(true); }
bool DispatchWorkItem::isCancelled() const { return m_cancelled.load(); }

DispatchWorkItemPtr makeWorkItem(Block block) { return std::make_shared<DispatchWorkItem>(std::move(block)); }

namespace {

// Blocks posted to the main queue and not yet run; the test clock drains the main queue by this count.
std::atomic<int> g_mainPending{0};

// Blocks reach the main thread through Qt's posted events and the workers through QThreadPool, which
// ThreadSanitizer does not see through: each hand-off is declared (ThreadSanitizer.h). What the sender did before
// handing a block over (the block made ready to post included) happens before the block runs, and what a pool's
// block did happens before its pool is found done.
char g_mainHandOff;
char g_poolHandOff;

// A call posted to the main thread through Qt, with its hand-off declared. Qt moves the call into the copy it
// posts: every move declares the hand-off, the last one once Qt's copy holds everything the call carries, and the
// main thread takes it over before it runs the call, or destroys it unrun (a call still queued as the application
// goes).
template <typename Call>
class MainThreadCall {
public:
    explicit MainThreadCall(Call call) : m_call(std::move(call)) {}
    MainThreadCall(MainThreadCall&& other) noexcept : m_call(std::move(other.m_call)) { handedOver(&g_mainHandOff); }
    MainThreadCall(const MainThreadCall&) = delete;
    MainThreadCall& operator=(const MainThreadCall&) = delete;
    MainThreadCall& operator=(MainThreadCall&&) = delete;
    ~MainThreadCall() { takenOver(&g_mainHandOff); }
    void operator()()
    {
        takenOver(&g_mainHandOff);
        m_call();
    }

private:
    Call m_call;
};

template <typename Call>
void postToMainThread(Call call)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), MainThreadCall<Call>(std::move(call)),
                              Qt::QueuedConnection);
}

class RealClock : public DispatchClock {
public:
    RealClock() { m_timer.start(); }
    double now() const override { return double(m_timer.nsecsElapsed()) / 1e9; }
    void scheduleOnMain(double due, Block block) override
    {
        auto arm = [this, due, block = std::move(block)]() mutable {
            const double delay = std::max(0.0, due - now());
            QTimer::singleShot(std::chrono::milliseconds(qint64(std::ceil(delay * 1000.0))), Qt::PreciseTimer,
                               QCoreApplication::instance(), std::move(block));
        };
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
            arm();
            return;
        }
        postToMainThread(std::move(arm));
    }

private:
    QElapsedTimer m_timer;
};

RealClock& realClock()
{
    static RealClock clock;
    return clock;
}

std::atomic<DispatchClock*> g_clock{nullptr};

DispatchClock& clock()
{
    DispatchClock* installed = g_clock.load();
    return installed ? *installed : realClock();
}

class MainQueue final : public DispatchQueue {
public:
    void async(Block block) override
    {
        ++g_mainPending;
        // Qt may drop its last reference to the posted call on the posting thread, after the main thread has run
        // it; a block that owns main-thread objects must not be destroyed there. The block is therefore moved out
        // and destroyed on the main thread as it runs; what is left behind is empty.
        postToMainThread([block = std::move(block)]() mutable {
            Block running;
            std::swap(running, block);
            --g_mainPending;
            running();
        });
    }
    bool isCurrent() const override
    {
        return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
    }
};

// Set for good by stopGlobalQueues.
std::atomic<bool> g_globalQueuesStopped{false};
// Set for good by askGlobalQueuesToEnd and stopGlobalQueues: the long blocks end early. Set from a signal handler,
// so it must be lock-free.
std::atomic<bool> g_globalQueuesEnding{false};
static_assert(std::atomic<bool>::is_always_lock_free);

class GlobalQueue final : public DispatchQueue {
public:
    explicit GlobalQueue(QThread::Priority priority, int threads)
    {
        m_pool.setMaxThreadCount(threads);
        m_pool.setThreadPriority(priority);
    }
    void async(Block block) override
    {
        if (g_globalQueuesStopped.load())
            return;
        // The hand-off is taken over before anything of the runnable is read.
        QRunnable* run = QRunnable::create([this, block = std::move(block)] {
            takenOver(&g_poolHandOff);
            block();
            handedOver(&m_pool);
        });
        handedOver(&g_poolHandOff);
        m_pool.start(run);
    }
    bool isCurrent() const override { return false; }
    void waitForDone()
    {
        m_pool.waitForDone();
        takenOver(&m_pool);
    }
    void clear() { m_pool.clear(); }

private:
    QThreadPool m_pool;
};

GlobalQueue& userInitiatedQueue()
{
    // Deliberately never destroyed: worker threads may still finish blocks while the process exits.
    static auto* queue = new GlobalQueue(QThread::NormalPriority, std::max(2, QThread::idealThreadCount()));
    return *queue;
}

GlobalQueue& utilityQueue()
{
    static auto* queue = new GlobalQueue(QThread::LowPriority, std::max(2, QThread::idealThreadCount() / 2));
    return *queue;
}

class SerialQueue final : public DispatchQueue {
public:
    explicit SerialQueue(std::string label)
        : m_label(std::move(label)), m_state(std::make_shared<State>()), m_thread([state = m_state] { run(*state); })
    {
    }
    ~SerialQueue() override
    {
        {
            std::lock_guard lock(m_state->mutex);
            m_state->stopping = true;
        }
        m_state->wake.notify_all();
        // Released by one of its own blocks: the thread finishes what is queued on its own, on state it shares.
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
    void async(Block block) override
    {
        // Once the block is queued it may run and release the queue before this returns: only a local owner of
        // the state is touched after the lock is let go.
        const std::shared_ptr<State> state = m_state;
        {
            std::lock_guard lock(state->mutex);
            state->blocks.push_back(std::move(block));
        }
        state->wake.notify_one();
    }
    bool isCurrent() const override { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    // What the thread touches; it holds its own reference, so the queue object may go first.
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<Block> blocks;
        bool stopping = false;
    };

    static void run(State& state)
    {
        for (;;) {
            Block next;
            {
                std::unique_lock lock(state.mutex);
                state.wake.wait(lock, [&] { return state.stopping || !state.blocks.empty(); });
                if (state.blocks.empty())
                    return; // stopping, and everything queued has run
                next = std::move(state.blocks.front());
                state.blocks.pop_front();
            }
            next();
        }
    }

    std::string m_label;
    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

} // namespace

DispatchQueue& DispatchQueue::main()
{
    static MainQueue queue;
    return queue;
}

DispatchQueue& DispatchQueue::global(QualityOfService qos)
{
    return qos == QualityOfService::UserInitiated ? static_cast<DispatchQueue&>(userInitiatedQueue())
                                                  : static_cast<DispatchQueue&>(utilityQueue());
}

std::shared_ptr<DispatchQueue> DispatchQueue::makeSerial(const std::string& label)
{
    return std::make_shared<SerialQueue>(label);
}

void DispatchQueue::async(const DispatchWorkItemPtr& item)
{
    async([item] { item->perform(); });
}

void DispatchQueue::asyncAfter(double seconds, Block block)
{
    DispatchClock& c = clock();
    if (this == &main()) {
        c.scheduleOnMain(c.now() + seconds, std::move(block));
        return;
    }
    // Main, global and serial queues are all reached through stable references or shared ownership held by the
    // caller; a serial queue must outlive the delayed blocks queued on it.
    c.scheduleOnMain(c.now() + seconds, [this, block = std::move(block)]() mutable { async(std::move(block)); });
}

void DispatchQueue::asyncAfter(double seconds, const DispatchWorkItemPtr& item)
{
    asyncAfter(seconds, [item] { item->perform(); });
}

void DispatchQueue::sync(const Block& block)
{
    if (isCurrent()) {
        block();
        return;
    }
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    async([&] {
        block();
        std::lock_guard lock(mutex);
        finished = true;
        done.notify_one();
    });
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return finished; });
}

double dispatchNow() { return clock().now(); }

void installDispatchClock(DispatchClock* c) { g_clock.store(c); }

void waitForGlobalQueues()
{
    userInitiatedQueue().waitForDone();
    utilityQueue().waitForDone();
}

void askGlobalQueuesToEnd() { g_globalQueuesEnding.store(true); }

void stopGlobalQueues()
{
    g_globalQueuesEnding.store(true);
    g_globalQueuesStopped.store(true);
    userInitiatedQueue().clear();
    utilityQueue().clear();
    waitForGlobalQueues();
}

bool globalQueuesEnding() { return g_globalQueuesEnding.load(); }

Timer::Timer(double interval, bool repeats, std::function<void(Timer&)> fire)
    : m_interval(interval), m_repeats(repeats), m_fire(std::move(fire))
{
}

std::shared_ptr<Timer> Timer::scheduled(double interval, bool repeats, std::function<void(Timer&)> fire)
{
    std::shared_ptr<Timer> timer(new Timer(interval, repeats, std::move(fire)));
    timer->arm(timer);
    return timer;
}

void Timer::arm(const std::shared_ptr<Timer>& self)
{
    // The pending block keeps the timer alive, as a run loop keeps its timers, until it fires or is invalidated.
    clock().scheduleOnMain(dispatchNow() + m_interval, [self] {
        if (!self->isValid())
            return;
        self->m_fire(*self);
        if (self->m_repeats && self->isValid())
            self->arm(self);
        else
            self->m_valid.store(false);
    });
}

void Timer::invalidate() { m_valid.store(false); }
bool Timer::isValid() const { return m_valid.load(); }

struct TestClock::State {
    mutable std::mutex mutex;
    double now = 0;
    std::uint64_t sequence = 0;
    std::map<std::pair<double, std::uint64_t>, Block> due;
};

TestClock::TestClock() : d(std::make_unique<State>()) {}

TestClock::~TestClock()
{
    if (g_clock.load() == this)
        installDispatchClock(nullptr);
}

double TestClock::now() const
{
    std::lock_guard lock(d->mutex);
    return d->now;
}

void TestClock::scheduleOnMain(double due, Block block)
{
    std::lock_guard lock(d->mutex);
    d->due.emplace(std::make_pair(due, d->sequence++), std::move(block));
}

void TestClock::runPending()
{
    // Posted blocks may post more; stop once the main queue is empty (bounded against a block that re-posts
    // itself forever).
    for (int round = 0; round < 10000; ++round) {
        QCoreApplication::sendPostedEvents();
        if (g_mainPending.load() <= 0)
            break;
    }
    QCoreApplication::processEvents();
}

void TestClock::advance(double seconds)
{
    const double target = now() + seconds;
    for (;;) {
        runPending();
        Block next;
        {
            std::lock_guard lock(d->mutex);
            auto first = d->due.begin();
            if (first == d->due.end() || first->first.first > target)
                break;
            d->now = std::max(d->now, first->first.first);
            next = std::move(first->second);
            d->due.erase(first);
        }
        next();
    }
    {
        std::lock_guard lock(d->mutex);
        d->now = target;
    }
    runPending();
}

std::size_t TestClock::pendingCount() const
{
    std::lock_guard lock(d->mutex);
    return d->due.size();
}

} // namespace quill
