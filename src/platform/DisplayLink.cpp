/*
 * Supplies the default threaded display link, the process-wide factory that decides what
 * createWithActiveDisplays returns, and the hand-ticked links used in tests. ThreadDisplayLink
 * makes a fresh thread for each start, and each thread owns a Run record; stop sets that record's
 * flag, wakes the thread, and then joins or detaches it. ManualDisplayLinks installs a factory
 * that makes ManualDisplayLink objects and lists them in a shared registry, and each link removes
 * itself from that registry when it is destroyed. Every link reports its time through mediaTime,
 * which reads the dispatch clock.
 */
#include "platform/DisplayLink.h"

#include "platform/Dispatch.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <system_error>
#include <thread>

namespace quill {

// Example: a period of 16'666'667 in a time scale of 1'000'000'000 gives about 0.016667 s, and a
// link that reports zeros gives 1/60.
double DisplayLinkOutputTime::frameDuration() const
{
    if (videoRefreshPeriod <= 0 || videoTimeScale <= 0)
        return 1.0 / 60.0;
    return double(videoRefreshPeriod) / double(videoTimeScale);
}

// Because this reads the dispatch clock, installing a TestClock also freezes the time stamps that
// links report.
double mediaTime() { return dispatchNow(); }

namespace {

// This is the time scale the threaded link reports, so its videoRefreshPeriod is the period in
// nanoseconds.
constexpr qint32 nanosecondsPerSecond = 1'000'000'000;

// Ticks on a thread of its own. Each start makes a new thread with its own stop flag, so a callback that stops
// (and even restarts) its own link never waits for itself: its thread is let go and ends after the callback.
class ThreadDisplayLink final : public DisplayLink {
public:
    // The period is rounded to whole nanoseconds and is never below 1: 60 fps gives 16'666'667 ns.
    explicit ThreadDisplayLink(double framesPerSecond)
        : m_period(std::chrono::nanoseconds(std::max<qint64>(1, std::llround(1e9 / framesPerSecond))))
    {
    }
    ~ThreadDisplayLink() override { stop(); }

    void setOutputCallback(OutputCallback callback) override
    {
        std::lock_guard lock(m_mutex);
        m_callback = std::move(callback);
    }

    bool start() override
    {
        std::lock_guard lock(m_mutex);
        if (m_run)
            return true;
        if (!m_callback)
            return false;
        auto run = std::make_shared<Run>();
        try {
            // The thread gets the Run, a copy of the callback and the period, but never `this`, so
            // the link can be stopped, restarted or destroyed while an old thread is still inside
            // a callback. A failed thread creation is returned as false, and m_run stays empty.
            m_thread = std::thread(&ThreadDisplayLink::loop, run, m_callback, m_period);
        } catch (const std::system_error&) {
            return false;
        }
        m_run = std::move(run);
        return true;
    }

    void stop() override
    {
        // The thread is moved out under the lock and joined only after the lock is released. If it
        // were joined under m_mutex, a callback that calls start or stop on this link would block
        // forever.
        std::thread thread;
        {
            std::lock_guard lock(m_mutex);
            if (!m_run)
                return;
            {
                std::lock_guard runLock(m_run->mutex);
                // The flag is set under the Run's mutex, so the loop's wait cannot miss it between
                // checking the predicate and going to sleep.
                m_run->stopping = true;
            }
            m_run->wake.notify_all();
            // Dropping m_run at once lets a later start, even one made from the old callback,
            // create a new Run and thread; the old thread keeps its own Run.
            m_run.reset();
            thread = std::move(m_thread);
        }
        // A thread cannot join itself (std::thread throws), so a stop made from inside the
        // callback needs this identity check.
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach(); // stopped from its own callback: the thread ends when the callback returns
        else
            thread.join();
    }

    bool isRunning() const override
    {
        std::lock_guard lock(m_mutex);
        return bool(m_run);
    }

private:
    // The stop signal for one start, shared by stop and one loop thread. The shared_ptr keeps it
    // alive for a detached thread after the link has dropped it.
    struct Run {
        std::mutex mutex;
        std::condition_variable wake;
        bool stopping = false;
    };

    // Touches only its own run state and its copy of the callback, never the link object.
    static void loop(std::shared_ptr<Run> run, OutputCallback callback, std::chrono::nanoseconds period)
    {
        using Clock = std::chrono::steady_clock;
        // Frames fall due at begin + period * frame, a fixed grid, so a slow callback does not
        // push the later frames back.
        const auto begin = Clock::now();
        std::int64_t frame = 0;
        std::unique_lock lock(run->mutex);
        for (;;) {
            ++frame;
            const auto due = begin + period * frame;
            // wait_until returns true only once stopping is set; returning false on timeout means
            // the frame is due.
            if (run->wake.wait_until(lock, due, [&] { return run->stopping; }))
                return;
            // Example: with a period of 16.67 ms, if frame 5 runs 40 ms late, late/period is 2 and
            // frame becomes 7. The next due time is then frame 8, after now, instead of two
            // callbacks in a row.
            const auto late = Clock::now() - due;
            if (late >= period)
                frame += late / period;
            // The Run's mutex is released around the callback, so stop on any thread can take it
            // without waiting for the callback to finish.
            lock.unlock();
            callback({mediaTime(), period.count(), nanosecondsPerSecond});
            lock.lock();
            if (run->stopping)
                return;
        }
    }

    const std::chrono::nanoseconds m_period;
    mutable std::mutex m_mutex;
    OutputCallback m_callback;
    std::shared_ptr<Run> m_run; // set while running
    std::thread m_thread;
};

// This guards g_factory. createWithActiveDisplays copies the factory under the lock and calls it
// outside, so a factory may itself call installFactory.
std::mutex g_factoryMutex;
DisplayLink::Factory g_factory;

} // namespace

std::unique_ptr<DisplayLink> DisplayLink::makeThreaded(double framesPerSecond)
{
    // The `!(x > 0)` test also catches NaN; zero, negative, NaN and infinite rates all become 60.
    if (!(framesPerSecond > 0) || !std::isfinite(framesPerSecond))
        framesPerSecond = 60;
    return std::make_unique<ThreadDisplayLink>(framesPerSecond);
}

std::unique_ptr<DisplayLink> DisplayLink::createWithActiveDisplays()
{
    Factory factory;
    {
        std::lock_guard lock(g_factoryMutex);
        factory = g_factory;
    }
    if (factory)
        return factory();
    return makeThreaded(60);
}

void DisplayLink::installFactory(Factory factory)
{
    std::lock_guard lock(g_factoryMutex);
    g_factory = std::move(factory);
}

ManualDisplayLink::ManualDisplayLink(bool canStart) : m_canStart(canStart) {}

// Only the factory of ManualDisplayLinks sets m_unregister; a link constructed directly has none.
ManualDisplayLink::~ManualDisplayLink()
{
    if (m_unregister)
        m_unregister();
}

void ManualDisplayLink::setOutputCallback(OutputCallback callback)
{
    std::lock_guard lock(m_mutex);
    m_callback = std::move(callback);
}

bool ManualDisplayLink::start()
{
    std::lock_guard lock(m_mutex);
    // Every attempt is counted, refused ones too, so tests can see a retry.
    ++m_startCount;
    if (!m_canStart || !m_callback)
        return false;
    m_running = true;
    return true;
}

void ManualDisplayLink::stop()
{
    std::lock_guard lock(m_mutex);
    m_running = false;
}

bool ManualDisplayLink::isRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

// The callback is copied under the lock and run outside it, so it may call stop, start or
// setOutputCallback on this link without deadlocking on the mutex.
bool ManualDisplayLink::tick()
{
    OutputCallback callback;
    {
        std::lock_guard lock(m_mutex);
        if (!m_running)
            return false;
        callback = m_callback;
    }
    // A period of 1 in a time scale of 60 makes frameDuration 1/60 s.
    callback({mediaTime(), 1, 60});
    return true;
}

int ManualDisplayLink::startCount() const
{
    std::lock_guard lock(m_mutex);
    return m_startCount;
}

// Shared by ManualDisplayLinks, its factory and each link's unregister closure. The factory and
// closures hold it only weakly, and links holds raw pointers that each link erases when it is
// destroyed.
struct ManualDisplayLinks::Registry {
    bool linksCanStart = true;
    std::vector<ManualDisplayLink*> links;
};

ManualDisplayLinks::ManualDisplayLinks(bool linksCanStart) : m_registry(std::make_shared<Registry>())
{
    m_registry->linksCanStart = linksCanStart;
    // A copy of this factory that is called after the registry is gone falls back to a threaded
    // link.
    DisplayLink::installFactory([weak = std::weak_ptr<Registry>(m_registry)]() -> std::unique_ptr<DisplayLink> {
        const auto registry = weak.lock();
        if (!registry)
            return DisplayLink::makeThreaded(60);
        auto link = std::make_unique<ManualDisplayLink>(registry->linksCanStart);
        registry->links.push_back(link.get());
        link->m_unregister = [weak, raw = link.get()] {
            if (const auto r = weak.lock())
                std::erase(r->links, raw);
        };
        return link;
    });
}

// Links that outlive this object hold the registry weakly and stop reporting to it.
ManualDisplayLinks::~ManualDisplayLinks() { DisplayLink::installFactory(nullptr); }

// Each link copies the value into its const m_canStart, so only links made later are affected.
void ManualDisplayLinks::setLinksCanStart(bool canStart) { m_registry->linksCanStart = canStart; }

std::vector<ManualDisplayLink*> ManualDisplayLinks::links() const { return m_registry->links; }

int ManualDisplayLinks::tickAll()
{
    int ticked = 0;
    // A tick may stop, start or destroy links; tick only those still alive, as they were before the round.
    const std::vector<ManualDisplayLink*> round = m_registry->links;
    for (ManualDisplayLink* link : round) {
        // A link destroyed by an earlier tick in this round has already erased itself, so its
        // stale pointer is skipped before it is used. Links made during the round wait for the
        // next round.
        if (std::find(m_registry->links.begin(), m_registry->links.end(), link) == m_registry->links.end())
            continue;
        if (link->tick())
            ++ticked;
    }
    return ticked;
}

int ManualDisplayLinks::runningCount() const
{
    return int(std::count_if(m_registry->links.begin(), m_registry->links.end(),
                             [](const ManualDisplayLink* link) { return link->isRunning(); }));
}

} // namespace quill
