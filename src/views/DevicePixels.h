#pragma once

// Where a drawing lands on the device's pixels.
//
// Qt's raster engine draws a smoothed picture span by span, a row at a time, and hands every batch of more than
// about ninety spans to its worker threads, which for the pictures of one frame costs far more than the drawing. A
// picture drawn one device pixel for one on whole pixels looks the same smoothed or not, and unsmoothed it takes the
// engine's direct path (as long as the clip is a rectangle). A picture that must be smoothed (turned or scaled) is
// drawn in bands of whole device rows instead, each small enough to stay on the calling thread.

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTransform>

#include <functional>
#include <optional>

class QPainter;

namespace quill {

// Whether `device` maps points to whole device pixels at `scale` pixels per point, unscaled otherwise.
bool isOnePixelForOne(const QTransform& device, qreal scale);

// When `device` only moves and scales by `scale` pixels per point, the offset in points (under half a device
// pixel each way) that brings a picture drawn at the origin onto whole device pixels; none for any other transform.
std::optional<QPointF> offsetToWholePixels(const QTransform& device, qreal scale);

// The key of a cached picture of a rounded rectangle `size` points large with corners of `radius` points, drawn at
// `scale` device pixels per point.
QString roundedPictureKey(QSizeF size, qreal scale, qreal radius);

// The most device rows one band of drawInRowBands covers: an unantialiased fill has one span per row, and the
// engine keeps a batch of up to 95 spans on the calling thread.
inline constexpr int kRowsPerBand = 95;

// Calls `draw`, which paints within `bounds` (in the painter's coordinates), once per band of at most
// kRowsPerBand whole device rows that `bounds` covers, the painter clipped to that band. Clipping a fill to a
// rectangle of whole device pixels changes no pixel inside it, so the bands together give the picture one call
// gives. One call, unclipped, where bands cannot help or cannot be set: a drawing of no more rows, an antialiased
// painter (several spans to a row at an edge), a painter window and viewport, a device that turns what the
// painter's own transform gives it.
void drawInRowBands(QPainter* painter, const QRectF& bounds, const std::function<void()>& draw);

// The most device rows one band of drawSolidShapesInRowBands covers: an antialiased edge gives a row a span for
// every pixel it partly covers (several where a rounded end runs flat), and bands this short keep a capsule or a
// circle of chrome on the calling thread on a 1x screen.
inline constexpr int kAntialiasedRowsPerBand = 12;

// The same as drawInRowBands for `draw` filling and stroking shapes in solid colours with an antialiased painter,
// in bands of at most kAntialiasedRowsPerBand rows, where the painter maps a point to a whole number of device
// pixels each way and turns nothing (a 1x or 2x screen at rest): the bands give the pixels one call gives. One
// call otherwise: scaled by a fraction or turned, a thin antialiased rim comes out slightly different clipped.
void drawSolidShapesInRowBands(QPainter* painter, const QRectF& bounds, const std::function<void()>& draw);

} // namespace quill
