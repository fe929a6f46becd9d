#pragma once

// What the application delegate asks of the trackpad pinch detector: a handler for its results, the finger count,
// the accessibility answer it starts with, start and stop, and its trust poll. The standard one is the
// GestureDetector over the touchpad.

#include "app/PinchRecognizer.h"

#include <functional>
#include <memory>

namespace quill {

class PinchGesture {
public:
    virtual ~PinchGesture() = default;

    static std::unique_ptr<PinchGesture> makeStandard();

    // Called with the state of each recognised gesture.
    virtual void setOnGesture(std::function<void(GestureState)> handler) = 0;
    virtual void setFingerCount(int minFingers, int maxFingers) = 0;
    virtual void setLastAccessibilityTrusted(bool trusted) = 0;
    // False when the contacts cannot be read.
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual void startAccessibilityPoll() = 0;
    virtual void stopAccessibilityPoll() = 0;
};

} // namespace quill
