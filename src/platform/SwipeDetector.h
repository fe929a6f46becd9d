#pragma once

// Two-finger horizontal swipes on the touchpad, as a stream of updates: one `began`, any number of `changed`,
// one `ended`. The detector only measures; its owner decides what a swipe does. `SwipeTracker` is the
// synchronous core, fed the touching contacts of each frame; `SwipeDetector` runs it on a serial queue of its
// own behind a multitouch service and hands the updates to the callback queue (the main queue by default).

#include "platform/Dispatch.h"
#include "platform/MultitouchService.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quill {

enum class SwipePhase { began, changed, ended };
enum class SwipeAxis { horizontal, vertical };
enum class SwipeDirection { left, right };

QString rawValue(SwipePhase phase);
QString rawValue(SwipeAxis axis);
QString rawValue(SwipeDirection direction);

// Positions in normalized touchpad units (0 to 1 across the pad), times in seconds.
using SwipePoint = TouchPoint;

struct SwipeVector {
    double dx = 0;
    double dy = 0;
    double length() const;
    bool operator==(const SwipeVector&) const = default;
};

struct SwipeUpdate {
    SwipePhase phase = SwipePhase::began;
    SwipeAxis axis = SwipeAxis::horizontal;
    SwipeDirection direction = SwipeDirection::right;
    qint32 frame = 0;
    double timestamp = 0;
    double elapsed = 0;
    SwipeVector translation;
    SwipeVector deltaTranslation;
    SwipeVector velocity;
    double speed = 0;
    SwipeVector acceleration;
    double accelerationMagnitude = 0;
    double speedChangeRate = 0;
};

class SwipeTracker {
public:
    double minimumStartDistance = 0.012;
    int stabilityFrames = 2;

    // One frame's touching contacts; gives the update that frame produces, if any.
    std::optional<SwipeUpdate> process(const std::vector<MTTouch>& touching, double timestamp, qint32 frame);
    // Ends a running swipe (with the last tracked frame) and forgets everything.
    std::optional<SwipeUpdate> stop();
    bool isSwiping() const { return m_state.isSwiping; }

private:
    struct TrackState {
        int stableFrames = 0;
        std::optional<SwipePoint> pendingStartCentroid;
        double pendingStartTimestamp = 0;
        bool isSwiping = false;
        bool deliveredBegan = false;
        std::optional<SwipeAxis> lockedAxis;
        SwipePoint swipeStartCentroid;
        SwipePoint lastCentroid;
        double lastTimestamp = 0;
        qint32 lastFrame = 0;
        SwipeVector lastVelocity;
        double lastSpeed = 0;
    };

    SwipeUpdate emitSwipeUpdate(SwipePhase phase, qint32 frame, SwipePoint centroid, double timestamp);
    std::optional<SwipeUpdate> emitSwipeEnded(qint32 frame, double timestamp) const;
    void noteLast(SwipePoint centroid, double timestamp, qint32 frame);

    TrackState m_state;
};

class SwipeDetector {
public:
    explicit SwipeDetector(MultitouchService::StatusHandler statusHandler);
    ~SwipeDetector();
    SwipeDetector(const SwipeDetector&) = delete;
    SwipeDetector& operator=(const SwipeDetector&) = delete;

    // Where updates are delivered; main thread only changes it.
    DispatchQueue* callbackQueue = &DispatchQueue::main();
    // Receives the updates on the callback queue; set and cleared by the owner.
    std::function<void(const SwipeUpdate&)> onSwipe;

    // The contact source: the owner starts tracking with `service().start()`; the detector never starts it.
    MultitouchService& service() { return m_service; }
    // The tracker's tunables; change them only while the service is stopped.
    SwipeTracker& tracker() { return m_tracker; }

    // Stops the service, then ends a running swipe with an `ended` update and resets the tracking. The service
    // can be started again. Main thread; never from the processing queue.
    void stop();

    // Hands one frame to the processing queue, as the service does (for tests that have no touchpad).
    void handleTouchFrame(const std::vector<MTTouch>& touches, double timestamp, qint32 frame);
    // Waits until every frame handed in so far has been processed.
    void waitUntilProcessed();

private:
    void deliver(const SwipeUpdate& update);

    MultitouchService m_service;
    SwipeTracker m_tracker;
    std::shared_ptr<DispatchQueue> m_processingQueue;
    std::shared_ptr<SwipeDetector*> m_alive;
};

} // namespace quill
