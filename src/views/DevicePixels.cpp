#include "views/DevicePixels.h"

#include <QPainter>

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

QString roundedPictureKey(QSizeF size, qreal scale, qreal radius)
{
    return QString::number(size.width()) + u'x' + QString::number(size.height()) + u'@' + QString::number(scale) +
        u'r' + QString::number(radius);
}

namespace {

void drawInBands(QPainter* painter, const QRectF& bounds, const std::function<void()>& draw, int rowsPerBand)
{
    const QRect rows = painter->deviceTransform().mapRect(bounds).toAlignedRect();
    // resetTransform() below, which finds the device's part of the transform, also drops a painter's window and
    // viewport; the bands would be cut in the wrong place under one, so it is drawn in one call.
    if (rows.height() <= rowsPerBand || painter->viewTransformEnabled())
        return draw();
    // The bands are set as clips in device pixels: through what lies under the painter's own transform (the
    // device's scale, a redirection's shift), which must keep a rectangle a rectangle.
    const QTransform world = painter->worldTransform();
    painter->save();
    painter->resetTransform();
    const QTransform toDevice = painter->deviceTransform();
    painter->restore();
    if (toDevice.type() > QTransform::TxScale || !toDevice.isInvertible())
        return draw();
    const QTransform fromDevice = toDevice.inverted();
    // Bands of equal height, each as wide as the drawing.
    const int bands = (rows.height() + rowsPerBand - 1) / rowsPerBand;
    int top = rows.top();
    for (int band = 1; band <= bands; ++band) {
        const int bottom = rows.top() + rows.height() * band / bands;
        painter->save();
        painter->setWorldTransform(fromDevice);
        painter->setClipRect(QRect(rows.left(), top, rows.width(), bottom - top), Qt::IntersectClip);
        painter->setWorldTransform(world);
        draw();
        painter->restore();
        top = bottom;
    }
}

} // namespace

void drawInRowBands(QPainter* painter, const QRectF& bounds, const std::function<void()>& draw)
{
    if (painter->testRenderHint(QPainter::Antialiasing))
        return draw();
    drawInBands(painter, bounds, draw, kRowsPerBand);
}

void drawSolidShapesInRowBands(QPainter* painter, const QRectF& bounds, const std::function<void()>& draw)
{
    const QTransform device = painter->deviceTransform();
    const qreal scale = device.m11();
    if (device.type() > QTransform::TxScale || device.m22() != scale || scale < 1 || scale != std::round(scale))
        return draw();
    drawInBands(painter, bounds, draw, kAntialiasedRowsPerBand);
}

} // namespace quill
