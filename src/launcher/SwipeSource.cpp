/*
 * Adapts the touchpad's swipe detector to SwipeSource, with the handler held in the detector
 * itself: start installs it before starting the detector's service, and stop clears it before
 * stopping.
 */
#include "launcher/SwipeSource.h"

namespace quill {

namespace {

class TouchpadSwipeSource final : public SwipeSource {
public:
    bool start(Handler onSwipe) override
    {
        m_detector.onSwipe = std::move(onSwipe);
        if (m_detector.service().start())
            return true;
        // A refused start keeps no handler, as SwipeSource promises.
        m_detector.onSwipe = {};
        return false;
    }

    void stop() override
    {
        m_detector.onSwipe = {};
        m_detector.stop();
    }

private:
    SwipeDetector m_detector{[](const QString&) {}};
};

} // namespace

std::unique_ptr<SwipeSource> makeTouchpadSwipeSource()
{
    return std::make_unique<TouchpadSwipeSource>();
}

} // namespace quill
