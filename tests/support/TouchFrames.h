#pragma once

// Synthetic touchpad contacts for the recogniser tests and benchmarks.

#include "platform/MultitouchService.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace quill::test {

// `count` touching fingers evenly on a circle around (cx, cy), the first straight below the centre.
inline std::vector<MTTouch> touchCircle(int count, double radius, double cx = 0.5, double cy = 0.5)
{
    std::vector<MTTouch> touches;
    for (int i = 0; i < count; ++i) {
        const double angle = std::numbers::pi / 2 + 2 * std::numbers::pi * i / count;
        MTTouch t;
        t.state = 4;
        t.normalizedX = float(cx + radius * std::cos(angle));
        t.normalizedY = float(cy + radius * std::sin(angle));
        touches.push_back(t);
    }
    return touches;
}

} // namespace quill::test
