#include "app/GestureDetector.h"

#include "platform/AccessibilityTrust.h"
#include "platform/Log.h"
#include "platform/ui/SleepWakeNotifier.h"

#include <algorithm>

namespace quill {

namespace {

constexpr double wakeRestartDelay = 1.5;
constexpr double accessibilityPollInterval = 1.0;

} // namespace

GestureDetector::GestureDetector(ServiceStarter starter)
    : m_starter(starter ? std::move(starter) : ServiceStarter([](MultitouchService& s) { return s.start(); })),
      m_sessionQueue(DispatchQueue::makeSerial("gesture.session")),
      m_alive(std::make_shared<GestureDetector*>(this))
{
}

GestureDetector::~GestureDetector()
{
    stop();
    stopAccessibilityPoll();
    // Blocks on the session queue name the detector: let them finish first.
    m_sessionQueue->sync([] {});
}

void GestureDetector::setFingerRange(int minFingers, int maxFingers)
{
    m_minFingers = minFingers;
    m_maxFingers = maxFingers;
    m_sessionQueue->async([this, minFingers, maxFingers] {
        m_recognizer.minFingers = minFingers;
        m_recognizer.maxFingers = maxFingers;
    });
}

std::unique_ptr<MultitouchService> GestureDetector::makeStartedService()
{
    // The service's status lines go to standard output: why no touchpad can be read, and which pads fall short.
    auto service = std::make_unique<MultitouchService>(&debugLine);
    // The service joins its reader thread before it goes, and the detector outlives its service.
    service->onTouchUpdate = [this](const std::vector<MTTouch>& touches, double, qint32) { handleTouchFrame(touches); };
    if (!m_starter(*service))
        return nullptr;
    return service;
}

bool GestureDetector::start()
{
    if (m_service)
        return true;
    m_service = makeStartedService();
    if (!m_service)
        return false;
    m_sleepWake = std::make_unique<SleepWakeNotifier>();
    QObject::connect(m_sleepWake.get(), &SleepWakeNotifier::willSleep, m_sleepWake.get(),
                     [this] { m_sessionQueue->async([this] { m_recognizer.resetSession(); }); });
    QObject::connect(m_sleepWake.get(), &SleepWakeNotifier::didWake, m_sleepWake.get(), [this] {
        DispatchQueue::main().asyncAfter(wakeRestartDelay, [alive = std::weak_ptr<GestureDetector*>(m_alive)] {
            if (const auto detector = alive.lock())
                (*detector)->restartAfterWake();
        });
    });
    return true;
}

void GestureDetector::stop()
{
    // No frame comes after the service stopped; results still on their way are dropped.
    if (m_service)
        m_service->stop();
    ++m_generation;
    m_sessionQueue->async([this] { m_recognizer.resetSession(); });
    m_sleepWake.reset();
    m_service.reset();
}

void GestureDetector::restartAfterWake()
{
    if (!m_service)
        return;
    m_service->stop();
    m_sessionQueue->async([this] { m_recognizer.resetSession(); });
    if (std::unique_ptr<MultitouchService> fresh = makeStartedService()) {
        m_service = std::move(fresh);
        return;
    }
    // Nothing runs now; saying otherwise would keep the detector from ever starting again.
    stop();
}

void GestureDetector::startAccessibilityPoll()
{
    stopAccessibilityPoll();
    m_accessibilityMonitor = Timer::scheduled(accessibilityPollInterval, true,
                                              [alive = std::weak_ptr<GestureDetector*>(m_alive)](Timer&) {
                                                  if (const auto detector = alive.lock())
                                                      (*detector)->accessibilityPollTick();
                                              });
}

void GestureDetector::stopAccessibilityPoll()
{
    if (m_accessibilityMonitor)
        m_accessibilityMonitor->invalidate();
    m_accessibilityMonitor.reset();
    lastAccessibilityTrusted.reset();
}

void GestureDetector::accessibilityPollTick()
{
    const bool trusted = AccessibilityTrust::isProcessTrusted();
    if (!lastAccessibilityTrusted) {
        lastAccessibilityTrusted = trusted;
        // Trust granted before the first tick would otherwise never start the detector.
        if (trusted && !isRunning())
            start();
        return;
    }
    if (*lastAccessibilityTrusted == trusted)
        return;
    lastAccessibilityTrusted = trusted;
    if (trusted)
        start();
    else
        stop();
}

void GestureDetector::handleTouchFrame(const std::vector<MTTouch>& touches)
{
    std::vector<MTTouch> touching;
    touching.reserve(touches.size());
    std::copy_if(touches.begin(), touches.end(), std::back_inserter(touching),
                 [](const MTTouch& t) { return t.isTouching(); });
    // The frame belongs to the run it was queued in: a `stop` between queueing and processing ends that run.
    const int generation = m_generation;
    m_sessionQueue->async([this, generation, touching = std::move(touching)] {
        if (m_generation != generation)
            return;
        if (std::optional<GestureResult> result = m_recognizer.processFrame(touching, dispatchNow()))
            DispatchQueue::main().async([alive = std::weak_ptr<GestureDetector*>(m_alive), generation,
                                         result = *result] {
                const auto detector = alive.lock();
                if (detector && (*detector)->m_generation == generation && (*detector)->onGesture)
                    (*detector)->onGesture(result);
            });
    });
}

void GestureDetector::waitUntilProcessed()
{
    m_sessionQueue->sync([] {});
}

} // namespace quill
