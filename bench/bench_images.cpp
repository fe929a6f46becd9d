// The desktop-background picture pipeline: downsample to at most 2000 pixels on the longer side, Gaussian blur
// with the radius shrinking with the picture, colour controls, crop. Goal: under 30 ms for a 2880 x 1800 picture,
// timed in a warm loop and one-shot on a fresh picture with cold caches, beside the baseline of QImage::scaled to
// the same size and one box blur of the same radius.

#include "BenchMain.h"

#include "platform/ui/Images.h"
#include "views/DesktopBackgroundView.h"

#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>
#include <memory>

using namespace quill;

namespace {

// Draws a gradient overlaid with 400 randomly placed 60 x 40 rectangles. The fixed seed makes
// every call return the same picture, so both sides of a pairing and every run get equal input.
QImage wallpaper(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor(20, 60, 140));
    gradient.setColorAt(0.5, QColor(230, 120, 40));
    gradient.setColorAt(1, QColor(30, 160, 90));
    painter.fillRect(image.rect(), gradient);
    QRandomGenerator random(7);
    for (int i = 0; i < 400; ++i)
        painter.fillRect(QRect(random.bounded(width), random.bounded(height), 60, 40),
                         QColor::fromRgb(random.generate() | 0xff000000u));
    return image;
}

// The baseline: Qt's smooth scaling to the pipeline's size, then one separable box blur (running sums, one
// thread) of the pipeline's radius.
QImage scaledAndBoxBlurred(const QImage& picture)
{
    const double factor = wallpaperDownsampleFactor(picture.size());
    // std::max keeps each side at least one pixel when the factor would round it to zero. The
    // baseline uses the pipeline's own factor and radius, so both produce the same size and blur.
    QImage image = picture.scaled(std::max(1, int(std::lround(picture.width() * factor))),
                                  std::max(1, int(std::lround(picture.height() * factor))), Qt::IgnoreAspectRatio,
                                  Qt::SmoothTransformation);
    const int radius = int(std::lround(wallpaperBlurRadius(picture.size(), kWallpaperBlurRadius)));
    const int width = image.width();
    const int height = image.height();
    // One buffer sized to the longer side serves both rows and columns. Each line is copied into
    // it first because the blur writes results in place, while later window sums still need the
    // unblurred values.
    std::vector<QRgb> line(size_t(std::max(width, height)));
    const auto blurLine = [&](QRgb* first, int count, int stride) {
        for (int i = 0; i < count; ++i)
            line[size_t(i)] = first[i * stride];
        // Running channel sums in the order alpha, red, green, blue.
        int sums[4] = {};
        const auto add = [&](QRgb pixel, int sign) {
            sums[0] += sign * qAlpha(pixel);
            sums[1] += sign * qRed(pixel);
            sums[2] += sign * qGreen(pixel);
            sums[3] += sign * qBlue(pixel);
        };
        // Primes the window for pixel 0, with indices outside the line clamped to its ends. With
        // radius 2 and count 5, indices -2, -1 and 0 all read line[0], then 1 and 2 follow, so the
        // edge pixel counts three times.
        for (int i = -radius; i <= radius; ++i)
            add(line[size_t(std::clamp(i, 0, count - 1))], 1);
        // Clamping keeps every window at 2r+1 samples, so dividing by this constant gives the mean
        // at the edges too.
        const int window = 2 * radius + 1;
        for (int i = 0; i < count; ++i) {
            // Averaging premultiplied pixels keeps each colour at or below its alpha, so the
            // result stays a valid premultiplied pixel.
            first[i * stride] = qRgba(sums[1] / window, sums[2] / window, sums[3] / window, sums[0] / window);
            // Slides the window one step: the pixel entering on the right is added (clamped to the
            // last) and the one leaving is removed (clamped to the first). For pixel 0 with radius
            // 2, this adds index 3 and removes index 0, leaving the window -1..3 for pixel 1.
            add(line[size_t(std::min(i + radius + 1, count - 1))], 1);
            add(line[size_t(std::max(i - radius, 0))], -1);
        }
    };
    auto* pixels = reinterpret_cast<QRgb*>(image.bits());
    // Stride counts pixels per stored row as the image lays them out. Columns step by it.
    const int stride = int(image.bytesPerLine() / 4);
    // Rows first, then columns. The two one-dimensional passes together make a two-dimensional box
    // blur.
    for (int y = 0; y < height; ++y)
        blurLine(pixels + y * stride, width, 1);
    for (int x = 0; x < width; ++x)
        blurLine(pixels + x, height, stride);
    return image;
}

void BM_WallpaperPipeline(benchmark::State& state)
{
    // The picture is made once, outside the loop, so only the rendering is timed.
    const QImage picture = wallpaper(int(state.range(0)), int(state.range(1)));
    bench::Paired paired(bench::Timing::wall);
    for (auto _ : state) {
        paired.work(state, [&] { benchmark::DoNotOptimize(renderBlurredWallpaper(picture)); });
        paired.baseline([&] { benchmark::DoNotOptimize(scaledAndBoxBlurred(picture)); });
    }
    paired.report(state, bench::Statistic::median);
    // The 30 ms goal applies only to the 2880 x 1800 case.
    if (state.range(0) == 2880)
        bench::goalUnderMs(state, 30);
}
BENCHMARK(BM_WallpaperPipeline)
    ->Args({2880, 1800})
    ->Args({5120, 2880})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MeasureProcessCPUTime(); // the functions spread their work over a few threads

// Writes more memory than the processor caches hold, so the next run starts cold.
void evictCaches()
{
    // 64 MiB, written once every 64 bytes, touches each line of the buffer a single time.
    constexpr std::size_t size = 64 << 20;
    const auto buffer = std::make_unique<char[]>(size);
    for (std::size_t i = 0; i < size; i += 64)
        buffer[i] = char(i);
    // Keeps the writes from being optimised away.
    benchmark::DoNotOptimize(buffer.get());
}

void BM_WallpaperPipelineOneShot(benchmark::State& state)
{
    bench::Paired paired(bench::Timing::wall);
    for (auto _ : state) {
        // Each side gets a freshly drawn picture, evicted after drawing, so neither finds its
        // input, or the other side's, still in cache.
        const QImage picture = wallpaper(2880, 1800);
        evictCaches();
        paired.work(state, [&] { benchmark::DoNotOptimize(renderBlurredWallpaper(picture)); });
        const QImage other = wallpaper(2880, 1800);
        evictCaches();
        paired.baseline([&] { benchmark::DoNotOptimize(scaledAndBoxBlurred(other)); });
    }
    paired.report(state, bench::Statistic::median);
    bench::goalUnderMs(state, 30);
}
BENCHMARK(BM_WallpaperPipelineOneShot)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MeasureProcessCPUTime();

void BM_Downsample(benchmark::State& state)
{
    const QImage picture = wallpaper(int(state.range(0)), int(state.range(1)));
    // Scales the longer side to 2000 pixels. For 2880 x 1800 the factor is about 0.694, giving
    // 2000 x 1250.
    const double factor = 2000.0 / double(std::max(state.range(0), state.range(1)));
    QImage scaled;
    for (auto _ : state)
        scaled = Images::scaled(picture, factor);
    // Only the last result is checked, once timing is done.
    if (std::max(scaled.width(), scaled.height()) != 2000)
        state.SkipWithError("the picture was not scaled to 2000 pixels on its longer side");
}
BENCHMARK(BM_Downsample)->Args({2880, 1800})->Args({5120, 2880})->Unit(benchmark::kMillisecond);

void BM_GaussianBlur(benchmark::State& state)
{
    const QImage picture = wallpaper(2000, 1250);
    QImage blurred;
    for (auto _ : state)
        blurred = Images::gaussianBlur(picture, double(state.range(0)));
    // An output equal to the input means the blur changed nothing.
    if (blurred.size() != picture.size() || blurred == picture)
        state.SkipWithError("the picture was not blurred");
}
BENCHMARK(BM_GaussianBlur)->Arg(4)->Arg(22)->Arg(31)->Arg(44)->Unit(benchmark::kMillisecond);

void BM_ColorControls(benchmark::State& state)
{
    const QImage picture = wallpaper(2000, 1250);
    QImage adjusted;
    for (auto _ : state)
        adjusted = Images::colorControls(picture, 1.22, 1.02, 0);
    if (adjusted.size() != picture.size() || adjusted == picture)
        state.SkipWithError("the colours were not adjusted");
}
BENCHMARK(BM_ColorControls)->Unit(benchmark::kMillisecond);

void BM_NearlyBlack(benchmark::State& state)
{
    const QImage picture = wallpaper(2000, 1250);
    // A gradient with coloured rectangles must never be taken as nearly black.
    bool black = true;
    for (auto _ : state)
        black = Images::isNearlyBlack(picture);
    if (black)
        state.SkipWithError("a coloured picture was taken as black");
}
BENCHMARK(BM_NearlyBlack)->Unit(benchmark::kMillisecond);

} // namespace

QUILLSPAN_BENCH_MAIN()
