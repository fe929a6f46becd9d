#include "views/DevicePixels.h"

#include <cmath>

namespace quill {

bool isOnePixelForOne(const QTransform& device, qreal scale)
{
    const auto whole = [](qreal value) { return std::abs(value - std::round(value)) < 1e-6; };
    return device.type() <= QTransform::TxScale && std::abs(device.m11() - scale) < 1e-9 &&
           std::abs(device.m22() - scale) < 1e-9 && whole(device.dx()) && whole(device.dy());
}

} // namespace quill
