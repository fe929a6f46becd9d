#pragma once

// The rules by which hand input pages the launcher, on plain values: the mouse-wheel gate (one page per wheel
// gesture), the commit distances of trackpad scrolls and empty-area drags, the live offset that lets the grid
// follow the hand (with a rubber band where no page waits), the spring-back, and the two-finger swipe's commit
// rule and transition length. Distances are in points unless said otherwise; `threshold` is the page-gesture
// threshold setting.

#include "platform/SwipeDetector.h"

#include <optional>

namespace quill {

// A scroll event as paging reads it. Phases follow the touchpad's gesture: a mouse wheel has none; the scrolling
// that goes on after the fingers lift is in the momentum phase.
struct ScrollWheelEvent {
    enum Phase { none = 0, began = 1, changed = 4, ended = 8 };
    Phase phase = none;
    Phase momentumPhase = none;
    double scrollingDeltaX = 0; // points; positive when the content moves right
    double scrollingDeltaY = 0; // positive when the wheel turns away from the user
    double timestamp = 0;       // seconds, on the event source's clock
};

// ---- Mouse wheel ----

// One page per wheel gesture. Events closer than `minInterval` to the last one considered only keep the gesture
// alive; a pause of `resetDelay` (the owner's timer calls `reset`) or a turn of the wheel after the interval ends
// it. Times are event time stamps in seconds; a stamp earlier than the last one considered (a server clock that
// wrapped, a fresh server) counts as outside the interval, so the gate can never stay closed.
struct MouseWheelGate {
    static constexpr double minInterval = 0.25;
    static constexpr double resetDelay = 0.15;

    bool hasTriggered = false;
    int lastDirection = 0;
    std::optional<double> lastEventTime;

    // A wheel event with a vertical delta (not 0): true when this event is the gesture's attempt to page. The
    // attempt counts whether or not a page changes. Either way the owner re-arms its reset timer.
    bool consider(double timestamp, double deltaY);
    // The pause after the last event ended the gesture.
    void reset() { hasTriggered = false; }
};

// ---- Trackpad scrolls and empty-area drags ----

// During a gesture a distance of exactly the threshold commits; at its end only a longer one does.
bool commitsDuringGesture(double distance, double threshold);
bool commitsAtGestureEnd(double distance, double threshold);

// ---- Live offset and spring-back ----

// The translation the grid shows for a hand that moved `dx`: 0.6 of it up to the threshold towards a page, else a
// rubber band that approaches 1.25 x threshold without reaching it.
double liveSwipeTargetOffset(double dx, double threshold, bool hasTargetPage);
// The share of the remaining distance the live offset covers in one frame of `frameDuration` seconds.
double liveSwipeFollowFactor(double frameDuration);
// How far a spring-back travels: where the grid is drawn, or where the gesture's `distance` would draw it.
double swipeCancelReach(double distance, double drawnOffset, double threshold);
// Seconds: 0.09 for nothing, growing to 0.16 at 1.25 x threshold and staying there.
double swipeCancelDuration(double reach, double threshold);
double easeOutCubic(double t);

// ---- Two-finger swipe ----

// The fraction of the touchpad's width that maps to the threshold on a grid `gridWidth` points wide.
double swipeRequiredFraction(double threshold, double gridWidth);
// A touchpad translation (normalized units) as a hand offset in points.
double swipeTranslationToOffset(double translation, double threshold, double gridWidth);

// What the end of a swipe is judged by: the horizontal change of translation and of velocity per second between
// the swipe's start and its latest movement (`reference`).
struct SwipeMeasure {
    double change = 0;
    double acceleration = 0;
};
SwipeMeasure measureSwipe(const std::optional<SwipeUpdate>& start, const SwipeUpdate& reference);
bool swipeCommits(const SwipeMeasure& swipe, double threshold, double gridWidth);
// Seconds of the page transition a swipe starts: 0.8 up to the least committing acceleration, falling to 0.15 at
// the reference acceleration and beyond.
double swipeTransitionDuration(double acceleration);

} // namespace quill
