/*
 * Backs PinchGesture::makeStandard with a private class that forwards every call straight to the
 * GestureDetector it owns.
 */
#include "app/PinchGesture.h"

#include "app/GestureDetector.h"

namespace quill {

namespace {

class TouchpadPinchGesture final : public PinchGesture {
public:
    void setOnGesture(std::function<void(GestureState)> handler) override
    {
        // Each call replaces the previous handler. The wrapper passes on only the state of each
        // result, so the finger count, metrics, confidence and times in GestureResult stop here.
        m_detector.onGesture = [handler = std::move(handler)](const GestureResult& result) { handler(result.state); };
    }
    void setFingerCount(int minFingers, int maxFingers) override { m_detector.setFingerRange(minFingers, maxFingers); }
    void setLastAccessibilityTrusted(bool trusted) override { m_detector.lastAccessibilityTrusted = trusted; }
    bool start() override { return m_detector.start(); }
    void stop() override { m_detector.stop(); }
    void startAccessibilityPoll() override { m_detector.startAccessibilityPoll(); }
    void stopAccessibilityPoll() override { m_detector.stopAccessibilityPoll(); }

private:
    GestureDetector m_detector;
};

} // namespace

std::unique_ptr<PinchGesture> PinchGesture::makeStandard() { return std::make_unique<TouchpadPinchGesture>(); }

} // namespace quill
