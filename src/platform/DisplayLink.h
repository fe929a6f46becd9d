#pragma once

// The frame clock of animations: a link to the active displays whose output callback runs once per display
// refresh on the link's own thread. Animation state lives on the main thread, so callbacks only hand ticks over
// (DisplayLinkTickCoalescer) and the ticks compute their progress from `mediaTime()`, which makes a dropped frame
// skip a redraw without slowing the animation down.
//
// Tests install a factory of hand-ticked links (ManualDisplayLinks), optionally ones that fail to start.

#include <QtGlobal>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace quill {

// What a link tells its callback about the frame it is producing.
struct DisplayLinkOutputTime {
    double mediaTime = 0;          // the media clock at the callback
    qint64 videoRefreshPeriod = 0; // one refresh, in units of the time scale
    qint32 videoTimeScale = 0;     // units per second

    // Seconds per frame: the refresh period over the time scale, or 1/60 s when either is not positive.
    double frameDuration() const;
};

class DisplayLink {
public:
    using OutputCallback = std::function<void(const DisplayLinkOutputTime&)>;
    using Factory = std::function<std::unique_ptr<DisplayLink>()>;

    virtual ~DisplayLink() = default;

    // A link for the active displays, made by the installed factory: by default a thread ticking 60 times a
    // second. The application installs one at its screen's refresh rate; tests one they tick by hand.
    static std::unique_ptr<DisplayLink> createWithActiveDisplays();
    // Null restores the default.
    static void installFactory(Factory factory);
    // A link whose callback runs on a thread of its own, `framesPerSecond` times a second (60 when the rate is
    // not a positive number). Frames are due on a fixed grid from the start; a frame missed entirely is skipped,
    // never delivered late in a burst.
    static std::unique_ptr<DisplayLink> makeThreaded(double framesPerSecond);

    // Takes effect at the next start; the callback runs on the link's thread.
    virtual void setOutputCallback(OutputCallback callback) = 0;
    // False when the link cannot run (no callback, no thread). Starting a running link is harmless.
    virtual bool start() = 0;
    // After stop returns no callback runs any more; called from the link's own callback, it lets that callback
    // finish. Stopping a stopped link does nothing.
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
};

// Seconds on the media clock: the same monotonic clock as every delay and timer (virtual in tests).
double mediaTime();

// A link ticked by hand, for tests: `tick` runs the callback on the calling thread (any thread) while the link
// runs. One made with `canStart` false refuses to start, like a link without a display.
class ManualDisplayLink final : public DisplayLink {
public:
    explicit ManualDisplayLink(bool canStart = true);
    ~ManualDisplayLink() override;

    void setOutputCallback(OutputCallback callback) override;
    bool start() override;
    void stop() override;
    bool isRunning() const override;

    // Runs the callback once with the media clock's time and a 1/60 s refresh period; false (and nothing runs)
    // when the link is not running.
    bool tick();
    int startCount() const;

private:
    friend class ManualDisplayLinks;
    mutable std::mutex m_mutex;
    std::function<void()> m_unregister;
    OutputCallback m_callback;
    const bool m_canStart;
    bool m_running = false;
    int m_startCount = 0;
};

// While it exists, `DisplayLink::createWithActiveDisplays` makes hand-ticked links, and `tickAll` ticks every
// running one. Links are tracked until they are destroyed. Main thread only.
class ManualDisplayLinks {
public:
    explicit ManualDisplayLinks(bool linksCanStart = true);
    ~ManualDisplayLinks();
    ManualDisplayLinks(const ManualDisplayLinks&) = delete;
    ManualDisplayLinks& operator=(const ManualDisplayLinks&) = delete;

    // For links made from now on.
    void setLinksCanStart(bool canStart);
    // The live links made so far, oldest first.
    std::vector<ManualDisplayLink*> links() const;
    // Ticks every running link once; returns how many ticked.
    int tickAll();
    int runningCount() const;

private:
    struct Registry;
    std::shared_ptr<Registry> m_registry;
};

} // namespace quill
