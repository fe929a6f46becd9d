#pragma once

// The trackpad pinch that shows and hides the launcher. The recogniser runs on a serial queue of its own
// ("gesture.session") behind a multitouch service, whose status lines (no touchpad can be read, and why; a pad that
// tracks too few contacts) go to standard output; results come to `onGesture` on the main queue. The detector
// polls the accessibility trust once a second (starting or stopping itself when it changes), forgets a session
// when the machine goes to sleep and rebuilds its service 1.5 s after it woke.

#include "app/PinchRecognizer.h"
#include "platform/Dispatch.h"
#include "platform/MultitouchService.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace quill {

class SleepWakeNotifier;

class GestureDetector {
public:
    // How a fresh service is started; the service's own `start` by default. For tests without a touchpad.
    using ServiceStarter = std::function<bool(MultitouchService&)>;

    explicit GestureDetector(ServiceStarter starter = {});
    ~GestureDetector();
    GestureDetector(const GestureDetector&) = delete;
    GestureDetector& operator=(const GestureDetector&) = delete;

    // Receives results on the main queue.
    std::function<void(const GestureResult&)> onGesture;
    // The trust last seen by the poll; the owner may set it after asking. Empty: not known yet.
    std::optional<bool> lastAccessibilityTrusted;

    int minFingers() const { return m_minFingers; }
    int maxFingers() const { return m_maxFingers; }
    // Sets the finger range the recogniser accepts (the application sets both to the chosen count).
    void setFingerRange(int minFingers, int maxFingers);

    // Starts a service when none runs; true when one runs. A service that fails to start is dropped. Main thread.
    bool start();
    // Forgets the session in progress, stops and drops the service; the trust poll goes on. Main thread.
    void stop();
    bool isRunning() const { return m_service != nullptr; }

    void startAccessibilityPoll();
    void stopAccessibilityPoll();

    // Hands one frame to the session queue, as the service does (for tests that have no touchpad).
    void handleTouchFrame(const std::vector<MTTouch>& touches);
    // Waits until every frame handed in so far has been processed.
    void waitUntilProcessed();
    // The serial queue the recogniser runs on.
    DispatchQueue& sessionQueue() const { return *m_sessionQueue; }
    // The sleep and wake notices the detector follows while running.
    SleepWakeNotifier* sleepWakeNotifier() const { return m_sleepWake.get(); }

private:
    std::unique_ptr<MultitouchService> makeStartedService();
    void accessibilityPollTick();
    void restartAfterWake();

    ServiceStarter m_starter;
    int m_minFingers = 3;
    int m_maxFingers = 5;
    PinchRecognizer m_recognizer;
    std::shared_ptr<DispatchQueue> m_sessionQueue;
    std::unique_ptr<MultitouchService> m_service;
    std::unique_ptr<SleepWakeNotifier> m_sleepWake;
    TimerPtr m_accessibilityMonitor;
    // Raised by `stop`: results of frames from before it are dropped.
    std::atomic<int> m_generation{0};
    std::shared_ptr<GestureDetector*> m_alive;
};

} // namespace quill
