#pragma once

// What the application delegate asks of the trackpad pinch detector: a handler for its results, the finger count,
// the accessibility answer it starts with, start and stop, and its trust poll. The detector implements it; until
// it is part of the program the standard one never recognises a pinch.

#include <functional>
#include <memory>

namespace quill {

enum class PinchGestureState { pinchIn, pinchOut, other };

class PinchGesture {
public:
    virtual ~PinchGesture() = default;

    static std::unique_ptr<PinchGesture> makeStandard();

    // Called on any thread with each recognised gesture.
    virtual void setOnGesture(std::function<void(PinchGestureState)> handler) = 0;
    virtual void setFingerCount(int minFingers, int maxFingers) = 0;
    virtual void setLastAccessibilityTrusted(bool trusted) = 0;
    // False when the contacts cannot be read.
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual void startAccessibilityPoll() = 0;
    virtual void stopAccessibilityPoll() = 0;
};

} // namespace quill
