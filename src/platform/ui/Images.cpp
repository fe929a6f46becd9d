#include "platform/ui/Images.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace quill::Images {

namespace {

constexpr QImage::Format workingFormat = QImage::Format_ARGB32_Premultiplied;
// Larger bitmaps than this are refused rather than attempted.
constexpr double maximumSide = 32768;

QImage inWorkingFormat(const QImage& image)
{
    return image.format() == workingFormat ? image : image.convertToFormat(workingFormat);
}

bool isUsableSide(double side) { return std::isfinite(side) && side >= 1 && side <= maximumSide; }

// The widths of three box filters whose combined variance is closest to sigma² (each width odd).
std::array<int, 3> boxWidths(double sigma)
{
    constexpr int passes = 3;
    const double ideal = std::sqrt(12.0 * sigma * sigma / passes + 1.0);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double m = (12.0 * sigma * sigma - passes * lower * lower - 4.0 * passes * lower - 3.0 * passes) /
                     (-4.0 * lower - 4.0);
    const int lowerCount = std::clamp(int(std::lround(m)), 0, passes);
    std::array<int, 3> widths{};
    for (int i = 0; i < passes; ++i)
        widths[i] = i < lowerCount ? lower : upper;
    return widths;
}

// Divides a sum of `count` channel values by `count` with rounding, through a fixed-point reciprocal that is
// exact for the sums that occur (at most 255 x count), so a uniform run keeps its value.
class Divider {
public:
    explicit Divider(int count) : m_reciprocal((std::uint64_t(1) << shift) / std::uint64_t(count)) {}
    std::uint8_t operator()(std::uint32_t sum) const
    {
        return std::uint8_t(std::min<std::uint64_t>(255, (sum * m_reciprocal + half) >> shift));
    }

private:
    static constexpr int shift = 32;
    static constexpr std::uint64_t half = std::uint64_t(1) << (shift - 1);
    std::uint64_t m_reciprocal;
};

// One box pass along each row: every pixel becomes the mean of the 2r + 1 pixels around it, edge pixels
// repeating beyond the borders.
void boxRows(const QImage& source, QImage& target, int r)
{
    const int width = source.width();
    const Divider divide(2 * r + 1);
    for (int y = 0; y < source.height(); ++y) {
        const auto* in = reinterpret_cast<const std::uint8_t*>(source.constScanLine(y));
        auto* out = reinterpret_cast<std::uint8_t*>(target.scanLine(y));
        const auto at = [&](int x, int c) { return std::uint32_t(in[std::clamp(x, 0, width - 1) * 4 + c]); };
        std::uint32_t sums[4];
        for (int c = 0; c < 4; ++c) {
            sums[c] = 0;
            for (int x = -r; x <= r; ++x)
                sums[c] += at(x, c);
        }
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 4; ++c) {
                out[x * 4 + c] = divide(sums[c]);
                sums[c] += at(x + r + 1, c) - at(x - r, c);
            }
        }
    }
}

// The same along each column, walking rows in order with one running sum per channel of the row.
void boxColumns(const QImage& source, QImage& target, int r)
{
    const int height = source.height();
    const int channels = source.width() * 4;
    const Divider divide(2 * r + 1);
    const auto row = [&](int y) {
        return reinterpret_cast<const std::uint8_t*>(source.constScanLine(std::clamp(y, 0, height - 1)));
    };
    std::vector<std::uint32_t> sums(std::size_t(channels), 0);
    for (int y = -r; y <= r; ++y) {
        const std::uint8_t* in = row(y);
        for (int i = 0; i < channels; ++i)
            sums[i] += in[i];
    }
    for (int y = 0; y < height; ++y) {
        auto* out = reinterpret_cast<std::uint8_t*>(target.scanLine(y));
        const std::uint8_t* entering = row(y + r + 1);
        const std::uint8_t* leaving = row(y - r);
        for (int i = 0; i < channels; ++i) {
            out[i] = divide(sums[i]);
            sums[i] += std::uint32_t(entering[i]) - leaving[i];
        }
    }
}

QImage boxBlur(const QImage& image, double sigma)
{
    QImage a = image.copy();
    QImage b(image.size(), workingFormat);
    for (const int width : boxWidths(sigma)) {
        const int r = (width - 1) / 2;
        if (r <= 0)
            continue;
        boxRows(a, b, r);
        boxColumns(b, a, r);
    }
    return a;
}

// Above this deviation the blur runs on a reduced copy and is scaled back: a wide Gaussian has no detail that
// the reduction could lose, and the work shrinks with the square of the reduction.
constexpr double largestDirectSigma = 6.0;

} // namespace

QImage scaled(const QImage& image, double factor)
{
    if (image.isNull() || !(factor > 0) || !std::isfinite(factor))
        return {};
    if (factor == 1)
        return image;
    const double width = std::max(1.0, std::round(image.width() * factor));
    const double height = std::max(1.0, std::round(image.height() * factor));
    if (!isUsableSide(width) || !isUsableSide(height))
        return {};
    return inWorkingFormat(image).scaled(int(width), int(height), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage gaussianBlur(const QImage& image, double radius)
{
    if (image.isNull() || !(radius > 0) || !std::isfinite(radius))
        return image;
    const QImage source = inWorkingFormat(image);
    const int reduction = int(std::ceil(radius / largestDirectSigma));
    if (reduction <= 1)
        return boxBlur(source, radius);
    const QSize reducedSize((source.width() + reduction - 1) / reduction, (source.height() + reduction - 1) / reduction);
    const QImage reduced = source.scaled(reducedSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Area averaging over `reduction` pixels already spreads by (reduction² - 1) / 12 pixels².
    const double spread = (double(reduction) * reduction - 1.0) / 12.0;
    const double reducedSigma = std::sqrt(std::max(0.25, radius * radius - spread)) / reduction;
    return inWorkingFormat(boxBlur(inWorkingFormat(reduced), reducedSigma)
                               .scaled(source.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

QImage colorControls(const QImage& image, double saturation, double contrast, double brightness)
{
    if (image.isNull())
        return image;
    QImage result = inWorkingFormat(image).copy();
    const float s = float(saturation), k = float(contrast), b = float(brightness);
    for (int y = 0; y < result.height(); ++y) {
        auto* pixel = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            const QRgb p = pixel[x];
            const int alpha = qAlpha(p);
            if (alpha == 0)
                continue;
            // Unpremultiplied channels in 0...1.
            const float unit = 1.0f / float(alpha);
            float channel[3] = {float(qRed(p)) * unit, float(qGreen(p)) * unit, float(qBlue(p)) * unit};
            const float luma = 0.2125f * channel[0] + 0.7154f * channel[1] + 0.0721f * channel[2];
            int out[3];
            for (int c = 0; c < 3; ++c) {
                float v = luma + s * (channel[c] - luma) + b;
                v = (v - 0.5f) * k + 0.5f;
                out[c] = int(std::clamp(v, 0.0f, 1.0f) * float(alpha) + 0.5f);
            }
            pixel[x] = qRgba(out[0], out[1], out[2], alpha);
        }
    }
    return result;
}

QImage crop(const QImage& image, const QRect& rect)
{
    const QRect inside = rect.intersected(image.rect());
    if (inside.isEmpty())
        return {};
    return image.copy(inside);
}

bool isNearlyBlack(const QImage& image)
{
    constexpr int side = 16;
    QImage bitmap(side, side, QImage::Format_RGBA8888_Premultiplied);
    if (bitmap.isNull())
        return false;
    bitmap.fill(Qt::transparent);
    if (!image.isNull()) {
        QPainter painter(&bitmap);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(QRect(0, 0, side, side), image);
    }
    int sum = 0;
    int largest = 0;
    for (int y = 0; y < side; ++y) {
        const std::uint8_t* row = bitmap.constScanLine(y);
        for (int x = 0; x < side; ++x) {
            for (int c = 0; c < 3; ++c) {
                const int value = row[x * 4 + c];
                sum += value;
                largest = std::max(largest, value);
            }
        }
    }
    // Mean channel value below 3 over 256 pixels x 3 channels, in integers.
    return sum < 3 * side * side * 3 && largest < 8;
}

QImage renderAtScale(const QImage& image, const QSizeF& points, double scale, PixelRounding rounding)
{
    double ratio = scale;
    double width = 0, height = 0;
    if (rounding == PixelRounding::Up) {
        ratio = std::max(1.0, scale);
        width = std::max(1.0, std::ceil(ratio * points.width()));
        height = std::max(1.0, std::ceil(ratio * points.height()));
    } else {
        width = std::trunc(points.width() * scale);
        height = std::trunc(points.height() * scale);
    }
    if (!isUsableSide(width) || !isUsableSide(height) || !(ratio > 0) || !std::isfinite(ratio))
        return image;
    QImage bitmap(int(width), int(height), workingFormat);
    if (bitmap.isNull())
        return image;
    bitmap.fill(Qt::transparent);
    {
        QPainter painter(&bitmap);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(QRectF(0, 0, width, height), image);
    }
    bitmap.setDevicePixelRatio(ratio);
    return bitmap;
}

} // namespace quill::Images
