// The desktop-background picture pipeline: downsample to at most 2000 pixels on the longer side, Gaussian blur
// with the radius shrinking with the picture, colour controls, crop. Budget: under 30 ms for a 2880 x 1800 picture.

#include "platform/ui/Images.h"
#include "views/DesktopBackgroundView.h"

#include <QPainter>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace quill;

namespace {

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

void BM_WallpaperPipeline(benchmark::State& state)
{
    const QImage picture = wallpaper(int(state.range(0)), int(state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(renderBlurredWallpaper(picture));
}
BENCHMARK(BM_WallpaperPipeline)
    ->Args({2880, 1800})
    ->Args({5120, 2880})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime() // the functions spread their work over a few threads
    ->UseRealTime();

void BM_Downsample(benchmark::State& state)
{
    const QImage picture = wallpaper(int(state.range(0)), int(state.range(1)));
    const double factor = 2000.0 / double(std::max(state.range(0), state.range(1)));
    for (auto _ : state)
        benchmark::DoNotOptimize(Images::scaled(picture, factor));
}
BENCHMARK(BM_Downsample)->Args({2880, 1800})->Args({5120, 2880})->Unit(benchmark::kMillisecond);

void BM_GaussianBlur(benchmark::State& state)
{
    const QImage picture = wallpaper(2000, 1250);
    for (auto _ : state)
        benchmark::DoNotOptimize(Images::gaussianBlur(picture, double(state.range(0))));
}
BENCHMARK(BM_GaussianBlur)->Arg(4)->Arg(22)->Arg(31)->Arg(44)->Unit(benchmark::kMillisecond);

void BM_ColorControls(benchmark::State& state)
{
    const QImage picture = wallpaper(2000, 1250);
    for (auto _ : state)
        benchmark::DoNotOptimize(Images::colorControls(picture, 1.22, 1.02, 0));
}
BENCHMARK(BM_ColorControls)->Unit(benchmark::kMillisecond);

void BM_NearlyBlack(benchmark::State& state)
{
    const QImage picture = wallpaper(2000, 1250);
    for (auto _ : state)
        benchmark::DoNotOptimize(Images::isNearlyBlack(picture));
}
BENCHMARK(BM_NearlyBlack)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
