#pragma once

// Where the launcher's two-finger swipes come from: the touchpad's swipe detector in the program, a fake in tests.
// Updates arrive in order on the main thread.

#include "platform/SwipeDetector.h"

#include <functional>
#include <memory>

namespace quill {

class SwipeSource {
public:
    using Handler = std::function<void(const SwipeUpdate&)>;
    virtual ~SwipeSource() = default;
    // Installs `onSwipe` and starts tracking; false, keeping no handler, when tracking cannot start (no readable
    // touchpad).
    virtual bool start(Handler onSwipe) = 0;
    // Drops the handler, then stops tracking: a swipe in progress ends without reaching the dropped handler.
    virtual void stop() = 0;
};

// The touchpad's swipe detector, with a status handler that says nothing.
std::unique_ptr<SwipeSource> makeTouchpadSwipeSource();

} // namespace quill
