#include "platform/ui/Images.h"

#include <QPainter>

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <thread>
#include <type_traits>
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

// Divides a sum of `count` channel values by `count`, rounded. The float reciprocal is exact enough for the sums
// that occur (at most 255 x count), so a uniform run keeps its value.
class Divider {
public:
    explicit Divider(int count) : m_reciprocal(1.0f / float(count)) {}
    std::uint8_t operator()(std::uint32_t sum) const { return std::uint8_t(float(sum) * m_reciprocal + 0.5f); }

private:
    float m_reciprocal;
};

// Rows of a 32-bit image, taken once on the calling thread: QImage's own row accessors may detach and are not
// for concurrent use.
struct Rows {
    explicit Rows(QImage& image) : data(image.bits()), stride(image.bytesPerLine()) {}
    std::uint8_t* operator[](int y) const { return data + stride * y; }
    std::uint8_t* data;
    qsizetype stride;
};
struct ConstRows {
    explicit ConstRows(const QImage& image) : data(image.constBits()), stride(image.bytesPerLine()) {}
    const std::uint8_t* operator[](int y) const { return data + stride * y; }
    const std::uint8_t* data;
    qsizetype stride;
};

// Runs `work(begin, end)` over stripes of 0...count, on a few threads when there is enough work (`cost` is a
// rough count of channel operations for the whole range); the calling thread takes the first stripe.
template <typename Work>
void inStripes(int count, double cost, const Work& work)
{
    constexpr double costPerThread = 2e6;
    // Asked once: the library reads it from the system's files on every call, which costs more than a small
    // image's whole blur.
    static const int hardware = int(std::max(1u, std::thread::hardware_concurrency()));
    const int stripes = std::clamp(int(cost / costPerThread), 1, std::min({4, hardware, std::max(1, count)}));
    if (stripes == 1) {
        work(0, count);
        return;
    }
    std::vector<std::thread> threads;
    threads.reserve(std::size_t(stripes - 1));
    for (int i = 1; i < stripes; ++i)
        threads.emplace_back([&work, i, count, stripes] { work(count * i / stripes, count * (i + 1) / stripes); });
    work(0, count / stripes);
    for (std::thread& thread : threads)
        thread.join();
}

// One box pass along each row: every pixel becomes the mean of the 2r + 1 pixels around it, edge pixels
// repeating beyond the borders (the row is copied into a buffer padded with its edge pixels). `C` is the number
// of 8-bit channels per pixel: 4 for premultiplied RGBA, 1 for an alpha mask.
template <int C>
void boxRows(const QImage& source, QImage& target, int r)
{
    const int width = source.width();
    const Divider divide(2 * r + 1);
    const ConstRows in(source);
    const Rows out(target);
    inStripes(source.height(), double(width) * source.height() * 2 * C, [&](int begin, int end) {
        std::vector<std::uint32_t> padded(std::size_t(width + 2 * r + 1) * C);
        for (int y = begin; y < end; ++y) {
            const std::uint8_t* row = in[y];
            for (int p = 0; p < width + 2 * r + 1; ++p) {
                const int x = std::clamp(p - r, 0, width - 1);
                for (int c = 0; c < C; ++c)
                    padded[std::size_t(p) * C + c] = row[x * C + c];
            }
            std::uint32_t sums[C] = {};
            for (int p = 0; p <= 2 * r; ++p)
                for (int c = 0; c < C; ++c)
                    sums[c] += padded[std::size_t(p) * C + c];
            const std::uint32_t* leaving = padded.data();
            const std::uint32_t* entering = padded.data() + std::size_t(2 * r + 1) * C;
            std::uint8_t* pixel = out[y];
            for (int x = 0; x < width; ++x) {
                for (int c = 0; c < C; ++c) {
                    pixel[c] = divide(sums[c]);
                    sums[c] += entering[c] - leaving[c];
                }
                pixel += C;
                entering += C;
                leaving += C;
            }
        }
    });
}

// The same along each column, walking rows in order with one running sum per channel of the row; threads take
// stripes of columns.
template <int C>
void boxColumns(const QImage& source, QImage& target, int r)
{
    const int height = source.height();
    const int channels = source.width() * C;
    const Divider divide(2 * r + 1);
    const ConstRows in(source);
    const Rows out(target);
    const auto row = [&](int y) { return in[std::clamp(y, 0, height - 1)]; };
    inStripes(channels, double(channels) * height * 3, [&](int begin, int end) {
        std::vector<std::uint32_t> sums(std::size_t(end - begin), 0);
        std::uint32_t* sum = sums.data() - begin;
        for (int y = -r; y <= r; ++y) {
            const std::uint8_t* pixel = row(y);
            for (int i = begin; i < end; ++i)
                sum[i] += pixel[i];
        }
        for (int y = 0; y < height; ++y) {
            std::uint8_t* target = out[y];
            const std::uint8_t* entering = row(y + r + 1);
            const std::uint8_t* leaving = row(y - r);
            for (int i = begin; i < end; ++i)
                target[i] = divide(sum[i]);
            for (int i = begin; i < end; ++i)
                sum[i] += std::uint32_t(entering[i]) - std::uint32_t(leaving[i]);
        }
    });
}

template <int C>
QImage boxBlur(const QImage& image, double sigma)
{
    QImage a = image.copy();
    QImage b(image.size(), image.format());
    for (const int width : boxWidths(sigma)) {
        const int r = (width - 1) / 2;
        if (r <= 0)
            continue;
        boxRows<C>(a, b, r);
        boxColumns<C>(b, a, r);
    }
    return a;
}

// Each pixel of the result is the mean of a `factor` x `factor` block of the source (blocks at the right and
// bottom edges may be smaller): an exact area average, so a uniform picture stays uniform.
template <int C>
QImage reduce(const QImage& source, int factor)
{
    const int width = source.width(), height = source.height();
    const int reducedWidth = (width + factor - 1) / factor, reducedHeight = (height + factor - 1) / factor;
    QImage reduced(reducedWidth, reducedHeight, source.format());
    const ConstRows in(source);
    const Rows out(reduced);
    inStripes(reducedHeight, double(width) * height * C, [&](int begin, int end) {
        std::vector<std::uint32_t> sums(std::size_t(reducedWidth) * C);
        for (int ry = begin; ry < end; ++ry) {
            std::fill(sums.begin(), sums.end(), 0);
            const int top = ry * factor, bottom = std::min(height, top + factor);
            for (int y = top; y < bottom; ++y) {
                const std::uint8_t* pixel = in[y];
                for (int rx = 0; rx < reducedWidth; ++rx) {
                    std::uint32_t* sum = &sums[std::size_t(rx) * C];
                    for (int x = rx * factor; x < std::min(width, (rx + 1) * factor); ++x)
                        for (int c = 0; c < C; ++c)
                            sum[c] += pixel[x * C + c];
                }
            }
            std::uint8_t* target = out[ry];
            for (int rx = 0; rx < reducedWidth; ++rx) {
                const int count = (std::min(width, (rx + 1) * factor) - rx * factor) * (bottom - top);
                const Divider divide(count);
                for (int c = 0; c < C; ++c)
                    target[rx * C + c] = divide(sums[std::size_t(rx) * C + c]);
            }
        }
    });
    return reduced;
}

// Where the centre of output pixel `i` falls between two source pixels when a source of `sourceCount` pixels is
// stretched `factor` times (clamped at the ends), with the weight of the second one in 1/256.
struct Tap {
    int first, second, weight;
};
std::vector<Tap> taps(int count, int sourceCount, double factor)
{
    std::vector<Tap> result(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double u = std::clamp((i + 0.5) / factor - 0.5, 0.0, double(sourceCount - 1));
        const int first = int(u);
        result[std::size_t(i)] = {first, std::min(first + 1, sourceCount - 1), int(std::lround((u - first) * 256))};
    }
    return result;
}

// a and b weighed by (256 - weight) and weight in 1/256, rounded. The sum stays within 16 bits (at most
// 255 x 256 + 128), which lets the compiler work on many channels at once.
std::uint8_t mix(std::uint8_t a, std::uint8_t b, std::uint16_t weight)
{
    return std::uint8_t(std::uint16_t(a * std::uint16_t(256 - weight) + b * weight + 128) >> 8);
}

// A new image of `size` for a large result. The system is asked to back its memory with large pages: a full-size
// picture is written into fresh memory, which otherwise costs a page fault for every 4 KB on its first write.
QImage largeImage(QSize size, QImage::Format format)
{
    constexpr std::size_t largePage = 2 << 20;
    const qsizetype bytesPerLine = (qsizetype(size.width()) * QImage::toPixelFormat(format).bitsPerPixel() / 8 + 3) & ~3;
    const std::size_t bytes = std::size_t(bytesPerLine) * std::size_t(std::max(0, size.height()));
    if (bytes < 2 * largePage)
        return QImage(size, format);
    const std::size_t rounded = (bytes + largePage - 1) / largePage * largePage;
    void* data = std::aligned_alloc(largePage, rounded);
    if (!data)
        return QImage(size, format);
    madvise(data, rounded, MADV_HUGEPAGE);
    return QImage(static_cast<uchar*>(data), size.width(), size.height(), bytesPerLine, format,
                  [](void* memory) { std::free(memory); }, data);
}

// The inverse of `reduce`: bilinear interpolation to `size`, first along rows, then between rows; a reduced pixel
// spans `factor` pixels of the result along each axis.
template <int C>
QImage enlarge(const QImage& reduced, QSize size, QSizeF factor)
{
    const int width = size.width();
    const std::vector<Tap> columns = taps(width, reduced.width(), factor.width());
    const std::vector<Tap> rows = taps(size.height(), reduced.height(), factor.height());
    QImage wide(width, reduced.height(), reduced.format());
    {
        const ConstRows in(reduced);
        const Rows out(wide);
        inStripes(reduced.height(), double(width) * reduced.height() * C, [&](int begin, int end) {
            for (int y = begin; y < end; ++y) {
                const std::uint8_t* pixel = in[y];
                std::uint8_t* target = out[y];
                for (int x = 0; x < width; ++x) {
                    const Tap& tap = columns[std::size_t(x)];
                    for (int c = 0; c < C; ++c)
                        target[x * C + c] =
                            mix(pixel[tap.first * C + c], pixel[tap.second * C + c], std::uint16_t(tap.weight));
                }
            }
        });
    }
    QImage result = largeImage(size, reduced.format());
    const ConstRows in(wide);
    const Rows out(result);
    const int channels = width * C;
    inStripes(size.height(), double(channels) * size.height(), [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            const Tap& tap = rows[std::size_t(y)];
            const std::uint8_t* a = in[tap.first];
            const std::uint8_t* b = in[tap.second];
            std::uint8_t* target = out[y];
            const auto weight = std::uint16_t(tap.weight);
            for (int i = 0; i < channels; ++i)
                target[i] = mix(a[i], b[i], weight);
        }
    });
    return result;
}

// Above this deviation the blur runs on a reduced copy and is enlarged back: a wide Gaussian has no detail that
// the reduction could lose, and the work shrinks with the square of the reduction.
constexpr double largestDirectSigma = 3.0;

// Far beyond the picture's size a wider blur changes nothing visible; the cap keeps the sizes in range.
double cappedRadius(const QImage& source, double radius)
{
    return std::min(radius, 4.0 * std::max(source.width(), source.height()));
}

int reductionFor(double radius) { return int(std::ceil(radius / largestDirectSigma)); }

// The source blurred by `radius` of its own pixels on a copy reduced `reduction` times (at least 2), enlarged to
// `size`.
template <int C>
QImage blurredByReduction(const QImage& source, double radius, int reduction, QSize size)
{
    // Averaging blocks of `reduction` pixels already spreads by (reduction² - 1) / 12 pixels².
    const double spread = (double(reduction) * reduction - 1.0) / 12.0;
    const double reducedSigma = std::sqrt(std::max(0.25, radius * radius - spread)) / reduction;
    const QSizeF factor(double(size.width()) / source.width() * reduction,
                        double(size.height()) / source.height() * reduction);
    return enlarge<C>(boxBlur<C>(reduce<C>(source, reduction), reducedSigma), size, factor);
}

template <int C>
QImage blurred(const QImage& source, double radius)
{
    radius = cappedRadius(source, radius);
    const int reduction = reductionFor(radius);
    if (reduction <= 1)
        return boxBlur<C>(source, radius);
    return blurredByReduction<C>(source, radius, reduction, source.size());
}

} // namespace

namespace {

// The size of `scaled`'s result; none when it gives a null image.
std::optional<QSize> scaledSize(const QImage& image, double factor)
{
    if (image.isNull() || !(factor > 0) || !std::isfinite(factor))
        return std::nullopt;
    const double width = std::max(1.0, std::round(image.width() * factor));
    const double height = std::max(1.0, std::round(image.height() * factor));
    if (!isUsableSide(width) || !isUsableSide(height))
        return std::nullopt;
    return QSize(int(width), int(height));
}

} // namespace

QImage scaled(const QImage& image, double factor)
{
    const auto size = scaledSize(image, factor);
    if (!size)
        return {};
    if (factor == 1)
        return image;
    return inWorkingFormat(image).scaled(*size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage gaussianBlur(const QImage& image, double radius)
{
    if (image.isNull() || !(radius > 0) || !std::isfinite(radius))
        return image;
    if (image.format() == QImage::Format_Alpha8)
        return blurred<1>(image, radius);
    return blurred<4>(inWorkingFormat(image), radius);
}

QImage scaledAndBlurred(const QImage& image, double factor, double radius)
{
    const auto size = scaledSize(image, factor);
    if (!size || factor == 1 || !(radius > 0) || !std::isfinite(radius))
        return gaussianBlur(scaled(image, factor), radius);
    // The blur in the source's own pixels, reduced straight from the source: the scaled picture in between would
    // be the largest picture of the whole work, written once and read once.
    const double sourceRadius = cappedRadius(image, radius / factor);
    const int reduction = reductionFor(sourceRadius);
    // A reduced pixel must span at least two of the result's, or the enlargement would sample it too coarsely.
    if (reduction * factor < 2)
        return gaussianBlur(scaled(image, factor), radius);
    return blurredByReduction<4>(inWorkingFormat(image), sourceRadius, reduction, *size);
}

namespace {

// Applies out = (M c + offset x a + half) / 65536, rounded down and clamped to 0...a, to every pixel: in 32-bit
// integers for ordinary controls, in doubles for extreme ones (no overflow); a coefficient that is not a number
// counts as 0.
template <typename Number>
void applyColorMatrix(QImage& image, const double (&coefficients)[3][3], double offset)
{
    const auto fixed = [](double value) { return std::isnan(value) ? Number(0) : Number(std::round(value)); };
    Number matrix[3][3];
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            matrix[row][column] = fixed(coefficients[row][column]);
    const Number offsetPerAlpha = fixed(offset);
    constexpr Number half = 1 << 15;
    const Rows rows(image);
    const int width = image.width();
    inStripes(image.height(), double(width) * image.height() * 12, [&](int begin, int end) {
        for (int y = begin; y < end; ++y) {
            auto* pixel = reinterpret_cast<QRgb*>(rows[y]);
            for (int x = 0; x < width; ++x) {
                const QRgb p = pixel[x];
                const Number alpha = Number(p >> 24);
                const Number r = Number((p >> 16) & 0xff), g = Number((p >> 8) & 0xff), b = Number(p & 0xff);
                const Number base = offsetPerAlpha * alpha + half;
                const auto channel = [&](const Number* m) {
                    const Number sum = m[0] * r + m[1] * g + m[2] * b + base;
                    if constexpr (std::is_integral_v<Number>)
                        return std::uint32_t(std::clamp<Number>(sum >> 16, 0, alpha));
                    else {
                        const double value = std::floor(sum / 65536.0); // not a number (0 x infinity) gives 0
                        return std::uint32_t(value > 0 ? std::min(value, double(alpha)) : 0.0);
                    }
                };
                pixel[x] = std::uint32_t(alpha) << 24 | channel(matrix[0]) << 16 | channel(matrix[1]) << 8 |
                            channel(matrix[2]);
            }
        }
    });
}

} // namespace

QImage colorControls(QImage image, double saturation, double contrast, double brightness)
{
    if (image.isNull())
        return image;
    // On unpremultiplied channels u in 0...255 the controls are linear: out = k (l + s (u - l) + 255 b - 127.5)
    // + 127.5 with l the luma. Premultiplied by alpha a that is out' = M c + offset x a / 255, clamped to 0...a,
    // so no pixel needs dividing by its alpha. M and the offset in 16-bit fixed point.
    constexpr double weights[3] = {0.2125, 0.7154, 0.0721};
    constexpr double one = 65536.0;
    const double k = contrast, s = saturation;
    double matrix[3][3];
    double largest = 0;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            matrix[row][column] = one * k * ((row == column ? s : 0.0) + (1.0 - s) * weights[column]);
            largest = std::max(largest, std::abs(matrix[row][column]));
        }
    }
    // The offset per unit of alpha, so that a pixel's offset is a product rather than a table look-up.
    const double offsetPerAlpha = one * (k * (255.0 * brightness - 127.5) + 127.5) / 255.0;
    largest = std::max(largest, std::abs(offsetPerAlpha));

    // In place when the caller hands its picture over: no second picture's worth of fresh memory to fault in.
    QImage result = inWorkingFormat(image);
    image = QImage();
    // Ordinary controls fit 32-bit products (255 x 3 x 2^20 + 255 x 2^20 < 2^31); extreme or broken ones take
    // the slower floating-point path.
    if (largest <= double(1 << 20))
        applyColorMatrix<std::int32_t>(result, matrix, offsetPerAlpha);
    else
        applyColorMatrix<double>(result, matrix, offsetPerAlpha);
    return result;
}

QImage crop(const QImage& image, const QRect& rect)
{
    const QRect inside = rect.intersected(image.rect());
    if (inside.isEmpty())
        return {};
    return inside == image.rect() ? image : image.copy(inside);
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
