#include "app/PinchGesture.h"

namespace quill {

namespace {

class NoPinchGesture final : public PinchGesture {
public:
    void setOnGesture(std::function<void(PinchGestureState)>) override {}
    void setFingerCount(int, int) override {}
    void setLastAccessibilityTrusted(bool) override {}
    bool start() override { return false; }
    void stop() override {}
    void startAccessibilityPoll() override {}
    void stopAccessibilityPoll() override {}
};

} // namespace

std::unique_ptr<PinchGesture> PinchGesture::makeStandard() { return std::make_unique<NoPinchGesture>(); }

} // namespace quill
