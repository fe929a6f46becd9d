#pragma once

// Pure image functions for pictures made off the main thread (desktop background, icons, drag images). Each takes
// and returns QImage values, touches no shared state and may run on any thread. Results are 32-bit premultiplied
// images (QImage::Format_ARGB32_Premultiplied) unless a function says otherwise.

#include <QImage>
#include <QRect>
#include <QSizeF>

namespace quill::Images {

// The image scaled by `factor` on both axes with smooth (area-averaging when shrinking) resampling, to
// max(1, round(width x factor)) by max(1, round(height x factor)) pixels. A factor of 1 returns the input; a
// null image, or a factor that is not a positive number, gives a null image.
QImage scaled(const QImage& image, double factor);

// Gaussian blur with standard deviation `radius` pixels, approximated by three box blurs. Edges are clamped (the
// edge pixels repeat outward), so the result has the input's size, a uniform picture stays uniform and the
// borders do not fade. A radius that is not a positive number returns the input unchanged. An alpha mask
// (QImage::Format_Alpha8) is blurred as one channel and stays a mask: a shadow of one colour costs a quarter.
QImage gaussianBlur(const QImage& image, double radius);

// gaussianBlur(scaled(image, factor), radius), without making the scaled picture where the blur is wide enough to be
// made on a reduced copy of the source (a wallpaper's blur always is): the same Gaussian approximated from the
// source's own pixels, on average within a level of the two steps and a few levels apart where colours meet.
QImage scaledAndBlurred(const QImage& image, double factor, double radius);

// Colour controls: saturation mixes each colour with its luma (Rec. 709 weights; 0 grey, 1 unchanged, above 1
// more saturated), then brightness is added, then contrast scales around mid-grey (1 unchanged). Channels are
// clamped to their range; alpha is kept.
QImage colorControls(QImage image, double saturation, double contrast, double brightness);

// The part of the image inside `rect` (intersected with the image's bounds; empty gives a null image).
QImage crop(const QImage& image, const QRect& rect);

// The near-black test of a captured picture: the image drawn (without smoothing) into a zeroed 16 x 16 premultiplied
// RGBA bitmap is nearly black when its mean red, green and blue value is below 3 and no red, green or blue value
// reaches 8. A transparent or null image is nearly black.
bool isNearlyBlack(const QImage& image);

// How a size in points becomes pixels: `Up` = ceil(max(1, scale) x points), at least 1 (icons); `Down` =
// points x scale truncated (drag images).
enum class PixelRounding { Up, Down };

// The image drawn smoothly over the whole of a new transparent bitmap of `points` at `scale`, the bitmap's pixel
// size following `rounding`; the result's device pixel ratio makes it `points` large. When no bitmap of that size
// can be made (an empty or absurd size) the input comes back unchanged.
QImage renderAtScale(const QImage& image, const QSizeF& points, double scale, PixelRounding rounding);

} // namespace quill::Images
