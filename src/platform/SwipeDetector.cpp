/*
 * Turns raw multitouch frames into horizontal two-finger swipe updates. The service's reader
 * thread hands each frame to handleTouchFrame, which keeps only touching contacts and queues them
 * on a serial processing queue, where SwipeTracker::process changes the tracking state; any update
 * it yields is posted to callbackQueue for onSwipe. The tracker waits for stabilityFrames frames
 * of two touches and a mostly horizontal movement of minimumStartDistance before it emits began,
 * then changed for each later frame, and ended once the touch count leaves two or stop is called.
 * The destructor calls stop.
 */
#include "platform/SwipeDetector.h"

#include <algorithm>
#include <cmath>

namespace quill {

namespace {

// Floor on the time between frames: two frames with the same timestamp give dt = 1/240 s instead
// of a division by zero.
constexpr double shortestFrameInterval = 1.0 / 240.0;

SwipeVector operator-(SwipePoint a, SwipePoint b)
{
    return {a.x - b.x, a.y - b.y};
}

SwipeVector operator-(SwipeVector a, SwipeVector b)
{
    return {a.dx - b.dx, a.dy - b.dy};
}

SwipeVector operator/(SwipeVector v, double d)
{
    return {v.dx / d, v.dy / d};
}

} // namespace

// A phase outside the three enumerators gives an empty string.
QString rawValue(SwipePhase phase)
{
    switch (phase) {
    case SwipePhase::began: return QStringLiteral("began");
    case SwipePhase::changed: return QStringLiteral("changed");
    case SwipePhase::ended: return QStringLiteral("ended");
    }
    return {};
}

QString rawValue(SwipeAxis axis)
{
    return axis == SwipeAxis::horizontal ? QStringLiteral("horizontal") : QStringLiteral("vertical");
}

QString rawValue(SwipeDirection direction)
{
    return direction == SwipeDirection::left ? QStringLiteral("left") : QStringLiteral("right");
}

double SwipeVector::length() const
{
    return std::hypot(dx, dy);
}

void SwipeTracker::noteLast(SwipePoint centroid, double timestamp, qint32 frame)
{
    m_state.lastCentroid = centroid;
    m_state.lastTimestamp = timestamp;
    m_state.lastFrame = frame;
}

// Any count of touches other than two ends a running swipe and clears all state, so the stability
// count restarts from the next two-finger frame.
std::optional<SwipeUpdate> SwipeTracker::process(const std::vector<MTTouch>& touching, double timestamp, qint32 frame)
{
    if (touching.size() != 2) {
        std::optional<SwipeUpdate> ended = emitSwipeEnded(frame, timestamp);
        m_state = TrackState{};
        return ended;
    }
    const SwipePoint c = touchCentroid(touching);
    if (m_state.isSwiping)
        return emitSwipeUpdate(m_state.deliveredBegan ? SwipePhase::changed : SwipePhase::began, frame, c, timestamp);
    // The first frame of two touches fixes the point the start distance is measured from, and
    // clears the motion left from before.
    if (m_state.stableFrames == 0) {
        m_state.pendingStartCentroid = c;
        m_state.pendingStartTimestamp = timestamp;
        noteLast(c, timestamp, frame);
        m_state.lastVelocity = {};
        m_state.lastSpeed = 0;
    }
    ++m_state.stableFrames;
    if (m_state.stableFrames < stabilityFrames || !m_state.pendingStartCentroid) {
        noteLast(c, timestamp, frame);
        return std::nullopt;
    }
    // Example: with the start at (0.5, 0.5) and the centroid now at (0.56, 0.52), d is (0.06,
    // 0.02); if its length reaches minimumStartDistance, |dx| > |dy| starts a horizontal swipe.
    const SwipeVector d = c - *m_state.pendingStartCentroid;
    if (d.length() < minimumStartDistance) {
        noteLast(c, timestamp, frame);
        return std::nullopt;
    }
    // A movement at least as vertical as horizontal changes nothing: later frames are still measured from the
    // first touch.
    if (std::abs(d.dx) <= std::abs(d.dy))
        return std::nullopt;
    m_state.isSwiping = true;
    m_state.deliveredBegan = false;
    m_state.lockedAxis = SwipeAxis::horizontal;
    // Translation is counted from the first touch, not from the frame that crossed the distance.
    m_state.swipeStartCentroid = *m_state.pendingStartCentroid;
    return emitSwipeUpdate(SwipePhase::began, frame, c, timestamp);
}

SwipeUpdate SwipeTracker::emitSwipeUpdate(SwipePhase phase, qint32 frame, SwipePoint c, double timestamp)
{
    TrackState& s = m_state;
    SwipeUpdate update;
    update.phase = phase;
    const double dt = std::max(shortestFrameInterval, timestamp - s.lastTimestamp);
    update.axis = s.lockedAxis.value_or(SwipeAxis::horizontal);
    const double previousSpeed = s.lastSpeed;
    update.elapsed = timestamp - s.pendingStartTimestamp;
    s.lastTimestamp = timestamp;
    s.lastFrame = frame;
    update.frame = frame;
    update.timestamp = timestamp;
    // Velocity and acceleration are per-frame differences divided by dt: moving 0.01 in x over
    // 1/120 s from rest gives velocity 1.2 and acceleration 1.2 × 120 = 144.
    update.deltaTranslation = c - s.lastCentroid;
    update.velocity = update.deltaTranslation / dt;
    update.speed = update.velocity.length();
    update.speedChangeRate = (update.speed - previousSpeed) / dt;
    s.lastCentroid = c;
    s.lastSpeed = update.speed;
    s.deliveredBegan = true;
    update.translation = c - s.swipeStartCentroid;
    update.acceleration = (update.velocity - s.lastVelocity) / dt;
    update.accelerationMagnitude = update.acceleration.length();
    s.lastVelocity = update.velocity;
    // A translation of exactly zero counts as right.
    update.direction = update.translation.dx >= 0 ? SwipeDirection::right : SwipeDirection::left;
    return update;
}

// Nothing is produced unless a swipe was running; velocity and speed are those of the last
// delivered update, and acceleration keeps its default.
std::optional<SwipeUpdate> SwipeTracker::emitSwipeEnded(qint32 frame, double timestamp) const
{
    const TrackState& s = m_state;
    if (!s.isSwiping)
        return std::nullopt;
    SwipeUpdate update;
    update.phase = SwipePhase::ended;
    update.axis = SwipeAxis::horizontal;
    update.direction = s.lastCentroid.x >= s.swipeStartCentroid.x ? SwipeDirection::right : SwipeDirection::left;
    update.frame = frame;
    update.timestamp = timestamp;
    // Clamped so elapsed is never negative.
    update.elapsed = std::max(timestamp - s.pendingStartTimestamp, 0.0);
    update.translation = s.lastCentroid - s.swipeStartCentroid;
    update.velocity = s.lastVelocity;
    update.speed = s.lastSpeed;
    return update;
}

std::optional<SwipeUpdate> SwipeTracker::stop()
{
    // Ends with the last frame seen, since no new frame carries a time.
    std::optional<SwipeUpdate> ended = emitSwipeEnded(m_state.lastFrame, m_state.lastTimestamp);
    m_state = TrackState{};
    return ended;
}

// m_alive holds a pointer to this detector; each queued delivery keeps only a weak handle to it,
// so one whose lock fails after m_alive is gone calls nothing.
SwipeDetector::SwipeDetector(MultitouchService::StatusHandler statusHandler)
    : m_service(std::move(statusHandler)),
      m_processingQueue(DispatchQueue::makeSerial("swipe.detector.processing")),
      m_alive(std::make_shared<SwipeDetector*>(this))
{
    // The service's reader thread is joined by `stop` before the detector goes, so it may name the detector.
    m_service.onTouchUpdate = [this](const std::vector<MTTouch>& touches, double timestamp, qint32 frame) {
        handleTouchFrame(touches, timestamp, frame);
    };
}

SwipeDetector::~SwipeDetector()
{
    stop();
}

void SwipeDetector::handleTouchFrame(const std::vector<MTTouch>& touches, double timestamp, qint32 frame)
{
    // Only contacts that are touching count toward the two the tracker needs.
    std::vector<MTTouch> touching;
    touching.reserve(touches.size());
    std::copy_if(touches.begin(), touches.end(), std::back_inserter(touching),
                 [](const MTTouch& t) { return t.isTouching(); });
    // Blocks on the processing queue may name the detector: `stop` waits for them before it can go.
    m_processingQueue->async([this, touching = std::move(touching), timestamp, frame] {
        if (std::optional<SwipeUpdate> update = m_tracker.process(touching, timestamp, frame))
            deliver(*update);
    });
}

void SwipeDetector::deliver(const SwipeUpdate& update)
{
    callbackQueue->async([alive = std::weak_ptr<SwipeDetector*>(m_alive), update] {
        const std::shared_ptr<SwipeDetector*> detector = alive.lock();
        if (detector && (*detector)->onSwipe)
            (*detector)->onSwipe(update);
    });
}

void SwipeDetector::stop()
{
    // stop waits synchronously on the processing queue, so calling it from a block on that queue
    // would wait on itself.
    Q_ASSERT(!m_processingQueue->isCurrent());
    // The service first, so no frame arrives after the swipe was ended.
    m_service.stop();
    m_processingQueue->sync([this] {
        if (std::optional<SwipeUpdate> ended = m_tracker.stop())
            deliver(*ended);
    });
}

void SwipeDetector::waitUntilProcessed()
{
    // An empty synchronous block returns once every frame queued before it has been processed.
    m_processingQueue->sync([] {});
}

} // namespace quill
