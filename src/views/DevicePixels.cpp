#include "views/DevicePixels.h"

#include <cmath>

namespace quill {

std::optional<QPointF> offsetToWholePixels(const QTransform& device, qreal scale)
{
    if (device.type() > QTransform::TxScale || std::abs(device.m11() - scale) > 1e-9 ||
        std::abs(device.m22() - scale) > 1e-9)
        return std::nullopt;
    return QPointF(std::round(device.dx()) - device.dx(), std::round(device.dy()) - device.dy()) / scale;
}

bool isOnePixelForOne(const QTransform& device, qreal scale)
{
    const std::optional<QPointF> offset = offsetToWholePixels(device, scale);
    return offset && std::abs(offset->x()) * scale < 1e-6 && std::abs(offset->y()) * scale < 1e-6;
}

} // namespace quill
