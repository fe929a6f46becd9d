#pragma once

// Where a drawing lands on the device's pixels.
//
// Qt's raster engine draws a smoothed picture span by span, a row at a time, and hands every batch of more than
// about ninety spans to its worker threads, which for the pictures of one frame costs far more than the drawing. A
// picture drawn one device pixel for one on whole pixels looks the same smoothed or not, and unsmoothed it takes the
// engine's direct path (as long as the clip is a rectangle).

#include <QTransform>

namespace quill {

// Whether `device` maps points to whole device pixels at `scale` pixels per point, unscaled otherwise.
bool isOnePixelForOne(const QTransform& device, qreal scale);

} // namespace quill
