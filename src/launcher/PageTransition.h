#pragma once

// The rules of a page change, on plain values: who owns the grid's position, which neighbouring page a
// horizontal movement points at, and the slide that takes the old page out and the new one in (snapped to device
// pixels, eased with smoothstep, the old page fading as it leaves).

#include <optional>

namespace quill {

// Who moves the grid: a settling page transition (with its id), nobody, or the user's finger or pointer.
struct PageTransitionState {
    enum Kind { idle, settling, dragging };
    Kind kind = idle;
    int transitionID = 0;

    static PageTransitionState settlingWith(int id) { return {settling, id}; }
    bool isIdle() const { return kind == idle; }
    bool isSettling() const { return kind == settling; }
    bool isSettlingWith(int id) const { return kind == settling && transitionID == id; }

    // A hand gesture (trackpad scroll, empty-area drag, swipe) begins: it owns the grid unless a transition is
    // settling.
    PageTransitionState gestureBegan() const { return isSettling() ? *this : PageTransitionState{dragging, 0}; }
    // A hand gesture ended: the grid is free again; a settling transition keeps it.
    PageTransitionState settled() const { return kind == dragging ? PageTransitionState{} : *this; }
    // The transition `id` has ended (animated or not); a later transition keeps the grid.
    PageTransitionState transitionFinished(int id) const { return isSettlingWith(id) ? PageTransitionState{} : *this; }

    friend bool operator==(const PageTransitionState&, const PageTransitionState&) = default;
};

// The page a move points at: `direction` +1 is the next page, -1 the previous one.
struct PageTarget {
    int index = 0;
    int direction = 0;
    friend bool operator==(const PageTarget&, const PageTarget&) = default;
};

// The neighbouring page that a horizontal delta points at among `pageCount` pages: a positive delta (the hand
// moving right) the previous page, a negative one the next. None with fewer than two pages, past either end, or
// for a zero (or not finite) delta.
std::optional<PageTarget> pageTargetForDelta(double delta, int currentIndex, int pageCount);

// Where the two pages run during a slide, in points of horizontal translation.
struct PageSlide {
    double newPageStartX = 0;
    double newPageEndX = 0;
    double oldPageStartX = 0;
    double oldPageEndX = 0;
    friend bool operator==(const PageSlide&, const PageSlide&) = default;
};

// `points` rounded to whole device pixels at `scale` pixels per point, halves away from zero.
double roundToDevicePixels(double points, double scale);
// The slide towards `direction` (+1: the new page comes in from the right) over a grid `width` points wide,
// starting where a gesture left the grid (`startOffset`), at `scale` pixels per point (2 when not positive).
PageSlide pageSlide(double direction, double startOffset, double width, double scale);

// Progress of an animation of `duration` seconds that started at `startTime`: 0 to 1, and 1 when the duration is
// not positive.
double animationProgress(double now, double startTime, double duration);
double smoothstep(double t);

// One frame of a slide at progress `t`: both translations and the old page's opacity.
struct PageSlideFrame {
    double newPageX = 0;
    double oldPageX = 0;
    double oldPageOpacity = 1;
};
PageSlideFrame pageSlideFrame(const PageSlide& slide, double t);

} // namespace quill
