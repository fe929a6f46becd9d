#pragma once

// What the application delegate asks of the hot-corner detector: a handler for an entered corner, the chosen
// corners, the screens' bounds, start and stop. The standard one is the HotCornerDetector.

#include "model/HotCornerOptions.h"

#include <functional>
#include <memory>

namespace quill {

class HotCorners {
public:
    virtual ~HotCorners() = default;

    static std::unique_ptr<HotCorners> makeStandard();

    // Called with the corner's bit when a chosen corner is entered.
    virtual void setOnHotCorner(std::function<void(int corner)> handler) = 0;
    // Takes the chosen corners and forgets the corner the pointer was last in.
    virtual void setSelectedCorners(HotCornerOptions corners) = 0;
    virtual void refreshDisplayBounds() = 0;
    virtual void start(bool prompt) = 0;
    virtual void stop() = 0;
};

} // namespace quill
