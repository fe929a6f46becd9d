/*
 * Holds the paging rules as pure functions of distances, times and the threshold. Trackpad and
 * drag code feeds totals to the commit tests and live-offset curve. The swipe path converts
 * normalized translation to points, measures change and acceleration, then picks a duration.
 * MouseWheelGate is the only stateful piece; its owner calls consider per event and reset on a
 * timer.
 */
#include "launcher/PagingGestures.h"

#include "launcher/PageTransition.h"

#include <algorithm>
#include <cmath>

namespace quill {

namespace {

constexpr double liveFollowShare = 0.6;
constexpr double rubberBandReach = 1.25;
constexpr double swipeCancelMinDuration = 0.09;
constexpr double swipeCancelMaxDuration = 0.16;
constexpr double swipeAccelerationThreshold = 0.2;
constexpr double pageTransitionMaxDuration = 0.8;
constexpr double pageTransitionMinDuration = 0.15;
constexpr double pageTransitionAccelerationReference = 40.0;

double rubberBandExtent(double threshold)
{
    return std::max(1.0, rubberBandReach * threshold);
}

} // namespace

bool MouseWheelGate::consider(double timestamp, double deltaY)
{
    // An earlier stamp fails the first comparison, so it counts as outside the interval.
    if (lastEventTime && timestamp >= *lastEventTime && timestamp - *lastEventTime < minInterval)
        return false;
    lastEventTime = timestamp;
    // Any non-positive delta counts as direction -1.
    const int direction = deltaY > 0 ? 1 : -1;
    // Turning the wheel the other way re-opens the gate at once.
    if (direction != lastDirection)
        hasTriggered = false;
    lastDirection = direction;
    if (hasTriggered)
        return false;
    hasTriggered = true;
    return true;
}

bool commitsDuringGesture(double distance, double threshold)
{
    return std::abs(distance) >= threshold;
}

bool commitsAtGestureEnd(double distance, double threshold)
{
    return std::abs(distance) > threshold;
}

double liveSwipeTargetOffset(double dx, double threshold, bool hasTargetPage)
{
    if (dx == 0 || !std::isfinite(dx))
        return 0;
    const double distance = std::abs(dx);
    double magnitude;
    if (hasTargetPage) {
        // With threshold 40 and distance 50, a page waiting gives min(30, 40) = 30.
        magnitude = std::min(liveFollowShare * distance, threshold);
    } else {
        const double extent = rubberBandExtent(threshold);
        // With threshold 40 the extent is 50; distance 50 gives (1 - 1/1.55) x 50, about 17.7.
        magnitude = (1 - 1 / (distance / extent * 0.55 + 1)) * extent;
    }
    return std::copysign(magnitude, dx);
}

double liveSwipeFollowFactor(double frameDuration)
{
    if (frameDuration <= 1.0 / 120)
        return 0.21;
    if (frameDuration >= 1.0 / 60)
        return 0.42;
    // Between the two frame lengths the factor grows linearly: at 1/90 s it is 0.28.
    return std::min(0.42 * frameDuration * 60, 0.58);
}

double swipeCancelReach(double distance, double drawnOffset, double threshold)
{
    // Example: distance 100, drawn 20, threshold 40 gives max(20, 40) = 40.
    return std::max(std::abs(drawnOffset), std::min(liveFollowShare * distance, threshold));
}

double swipeCancelDuration(double reach, double threshold)
{
    if (!(reach > 0))
        return swipeCancelMinDuration;
    // Threshold 40 and reach 25 give 0.09 + 0.07 x 0.5 = 0.125 s.
    return swipeCancelMinDuration +
        (swipeCancelMaxDuration - swipeCancelMinDuration) * std::min(1.0, reach / rubberBandExtent(threshold));
}

double easeOutCubic(double t)
{
    return 1 - std::pow(1 - t, 3);
}

double swipeRequiredFraction(double threshold, double gridWidth)
{
    // Threshold 50 on a 400-point grid gives 0.125; a 10-point threshold on the same grid is
    // raised to 0.1.
    return std::clamp(threshold / std::max(1.0, gridWidth), 0.1, 0.22);
}

double swipeTranslationToOffset(double translation, double threshold, double gridWidth)
{
    // With fraction 0.125 and threshold 50, a translation of 0.25 becomes 100 points.
    return translation / swipeRequiredFraction(threshold, gridWidth) * threshold;
}

SwipeMeasure measureSwipe(const std::optional<SwipeUpdate>& start, const SwipeUpdate& reference)
{
    // The time floor keeps a same-stamp end from dividing by zero.
    const double dt = start ? std::max(0.0001, reference.timestamp - start->timestamp) : 0.0001;
    const double change = reference.translation.dx - (start ? start->translation.dx : 0);
    const double acceleration = (reference.velocity.dx - (start ? start->velocity.dx : 0)) / dt;
    return {change, acceleration};
}

bool swipeCommits(const SwipeMeasure& swipe, double threshold, double gridWidth)
{
    // The change is in the touchpad's normalized units, so it is compared to the fraction, not the
    // threshold.
    return std::abs(swipe.change) >= swipeRequiredFraction(threshold, gridWidth) &&
        std::abs(swipe.acceleration) >= swipeAccelerationThreshold;
}

double swipeTransitionDuration(double acceleration)
{
    const double magnitude = std::abs(acceleration);
    if (!(magnitude > swipeAccelerationThreshold))
        return pageTransitionMaxDuration;
    // 0 at the least committing acceleration, 1 at the reference.
    const double u = std::log(1 + std::min(magnitude, pageTransitionAccelerationReference) - swipeAccelerationThreshold) /
        std::log(1 + pageTransitionAccelerationReference - swipeAccelerationThreshold);
    return pageTransitionMaxDuration - (pageTransitionMaxDuration - pageTransitionMinDuration) * smoothstep(u);
}

} // namespace quill
