#pragma once

// Where a drawing lands on the device's pixels.
//
// Qt's raster engine hands a smoothed picture draw, and every fill of more than about a hundred spans, to its
// worker threads, which for the pictures and shapes of one frame costs far more than the drawing itself. A picture
// drawn one device pixel for one on whole pixels looks the same smoothed or not, and unsmoothed it takes the engine's
// direct path.

#include <QTransform>

namespace quill {

// Whether `device` maps points to whole device pixels at `scale` pixels per point, unscaled otherwise.
bool isOnePixelForOne(const QTransform& device, qreal scale);

} // namespace quill
