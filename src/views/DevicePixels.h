#pragma once

// Where a drawing lands on the device's pixels.
//
// Qt's raster engine draws a smoothed picture span by span, a row at a time, and hands every batch of more than
// about ninety spans to its worker threads, which for the pictures of one frame costs far more than the drawing. A
// picture drawn one device pixel for one on whole pixels looks the same smoothed or not, and unsmoothed it takes the
// engine's direct path (as long as the clip is a rectangle).

#include <QPointF>
#include <QTransform>

#include <optional>

namespace quill {

// Whether `device` maps points to whole device pixels at `scale` pixels per point, unscaled otherwise.
bool isOnePixelForOne(const QTransform& device, qreal scale);

// When `device` only moves and scales by `scale` pixels per point, the offset in points (under half a device
// pixel each way) that brings a picture drawn at the origin onto whole device pixels; none for any other transform.
std::optional<QPointF> offsetToWholePixels(const QTransform& device, qreal scale);

} // namespace quill
