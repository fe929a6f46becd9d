#pragma once

// Two-finger swipes for tests: updates are handed to the controller's handler by hand, and starting can be made
// to fail like a machine without a readable touchpad.

#include "launcher/SwipeSource.h"

namespace quill::test {

class FakeSwipeSource final : public SwipeSource {
public:
    bool start(Handler onSwipe) override
    {
        ++startCount;
        if (!canStart)
            return false;
        m_handler = std::move(onSwipe);
        return true;
    }
    void stop() override
    {
        ++stopCount;
        m_handler = {};
    }

    bool isTracking() const { return bool(m_handler); }
    // Delivers one update as the detector would, on the calling (main) thread.
    void send(const SwipeUpdate& update)
    {
        if (m_handler)
            m_handler(update);
    }

    bool canStart = true;
    int startCount = 0;
    int stopCount = 0;

private:
    Handler m_handler;
};

} // namespace quill::test
