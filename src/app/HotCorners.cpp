/*
 * Backs the `HotCorners` interface with one `HotCornerDetector` it owns, passing each call through
 * to it.
 */
#include "app/HotCorners.h"

#include "app/HotCornerDetector.h"

namespace quill {

namespace {

class ScreenHotCorners final : public HotCorners {
public:
    void setOnHotCorner(std::function<void(int)> handler) override
    {
        // The handler receives the option's raw bit value as an int.
        m_detector.onHotCorner = [handler = std::move(handler)](HotCornerOptions corner) {
            handler(int(corner.rawValue));
        };
    }
    void setSelectedCorners(HotCornerOptions corners) override
    {
        // Clearing the corner lets one still under the pointer fire again under the new selection.
        m_detector.selectedCorners = corners;
        m_detector.activeCorner.reset();
    }
    void refreshDisplayBounds() override { m_detector.refreshDisplayBounds(); }
    void start(bool prompt) override { m_detector.start(prompt); }
    void stop() override { m_detector.stop(); }

private:
    HotCornerDetector m_detector;
};

} // namespace

std::unique_ptr<HotCorners> HotCorners::makeStandard() { return std::make_unique<ScreenHotCorners>(); }

} // namespace quill
