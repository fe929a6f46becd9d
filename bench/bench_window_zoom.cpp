// The launcher window's zoom: one frame of the show and hide animations at 1920 x 1080 (the whole launcher scaled
// and faded over its blurred desktop picture, a full page of 35 icons) drawn through the launcher's window on a
// display of the run's own, p99 over 300 frames in the main thread's CPU time and the whole process's, beside the
// same frame with the scene itself drawn at that scale and opacity (goal: p99 under 6 ms on both), and beside a bare
// Qt window in the same run that zooms the same picture of the launcher as a plain smoothed pixmap item (its main
// thread, whole process and wall time: what Qt's raster engine itself pays for such a frame); the start of an
// animation, which makes the picture, is left out of the frames and reported beside them (its process CPU time
// with its first frame). The main thread's time is also reported apart for the frames drawn from the picture and
// for the last frame of each animation, where the content draws itself again. The zoom draws a picture of the content made at its start: the
// difference to the scene drawn at the same scale is reported per channel (0...255) over every pixel of a frame
// half-way through each animation, with its fade and without.

#include "BenchLauncher.h"

#include "app/WindowAnimation.h"

#include <QGraphicsEffect>
#include <QGraphicsPixmapItem>

#include <cstdlib>
#include <string>

using namespace quill;

namespace {

struct PixelDifference {
    int largest = 0;
    double mean = 0;
    // The share of pixels where some channel differs by more than 8.
    double visible = 0;
};

PixelDifference differenceOf(const QImage& a, const QImage& b)
{
    PixelDifference difference;
    qint64 sum = 0;
    qint64 visible = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* left = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* right = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int channels[4] = {std::abs(qRed(left[x]) - qRed(right[x])),
                                     std::abs(qGreen(left[x]) - qGreen(right[x])),
                                     std::abs(qBlue(left[x]) - qBlue(right[x])),
                                     std::abs(qAlpha(left[x]) - qAlpha(right[x]))};
            const int most = *std::max_element(std::begin(channels), std::end(channels));
            difference.largest = std::max(difference.largest, most);
            sum += channels[0] + channels[1] + channels[2];
            visible += most > 8;
        }
    }
    const double pixels = double(a.width()) * a.height();
    difference.mean = double(sum) / (3 * pixels);
    difference.visible = double(visible) / pixels;
    return difference;
}

void BM_WindowZoomFrame(benchmark::State& state)
{
    const bool hide = state.range(0) != 0;
    bench::Launcher launcher(35);
    if (!launcher.ready(35)) {
        state.SkipWithError("the launcher did not show a full page over its backdrop");
        return;
    }
    auto& world = launcher.world;
    QGraphicsObject* content = world.controller->view();
    WindowAnimator animator;
    animator.setContent(content);
    bench::Screen screen(world.scene, true);
    // The bare window: the launcher at rest as one smoothed pixmap item, scaled about its centre and faded as the
    // content is on each frame.
    screen.draw();
    bench::PixmapScene bare;
    QGraphicsPixmapItem* barePicture = bare.scene.addPixmap(QPixmap::fromImage(screen.frame()));
    barePicture->setTransformationMode(Qt::SmoothTransformation);
    barePicture->setTransformOriginPoint(barePicture->boundingRect().center());
    bench::Screen bareScreen(bare.scene, true, bench::Window::bare);
    const auto start = [&] {
        if (hide) {
            // Every hide starts from the launcher at rest.
            content->setScale(1);
            content->setOpacity(1);
            animator.animateWindowOut({});
        } else {
            animator.prepareWindowForAppearance();
            animator.animateWindowIn();
        }
        world.links.tickAll();
        world.clock.runPending();
    };
    const auto tick = [&] {
        world.clock.advance(1.0 / 60);
        world.links.tickAll();
        world.clock.runPending();
    };

    // Half-way through: the picture's frame beside the scene's own at the same scale and opacity.
    start();
    const double duration = hide ? WindowAnimator::kHideDuration : WindowAnimator::kShowDuration;
    world.clock.advance(duration / 2);
    world.links.tickAll();
    world.clock.runPending();
    if (!content->graphicsEffect()) {
        state.SkipWithError("the zoom draws no picture of the content");
        return;
    }
    const auto pictureBesideScene = [&] {
        screen.draw();
        const QImage pictured = screen.frame().copy();
        content->graphicsEffect()->setEnabled(false);
        screen.draw();
        content->graphicsEffect()->setEnabled(true);
        return differenceOf(pictured, screen.frame());
    };
    // With the fade, the picture fades as one, where the scene faded each item on its own (an icon then showed
    // the backdrop through it); without it, only the resampling of the scaled picture differs.
    const PixelDifference faded = pictureBesideScene();
    const qreal opacity = content->opacity();
    content->setOpacity(1);
    const PixelDifference scaled = pictureBesideScene();
    content->setOpacity(opacity);
    animator.stopWindowAnimation();

    // The scene drawn at the animation's scale and opacity, for the baseline.
    const auto sceneFrame = [&] {
        QGraphicsEffect* picture = content->graphicsEffect();
        if (picture)
            picture->setEnabled(false);
        screen.draw();
        if (picture)
            picture->setEnabled(true);
    };
    // The frames of the animations only: the start of each, which makes the picture, is timed on its own with its
    // first frame.
    bench::Samples starts;
    // The bare window's frame at the scale and opacity the launcher's last frame showed, timed before each frame.
    bench::Samples bareThread;
    bench::Samples bareProcess;
    bench::Samples bareWall;
    const auto bareFrame = [&] {
        barePicture->setScale(content->scale());
        barePicture->setOpacity(content->opacity());
        const auto wallStart = bench::Clock::now();
        const double processStart = bench::processCpuMilliseconds();
        const double threadStart = bench::threadCpuMilliseconds();
        bareScreen.draw();
        bareThread.add(bench::threadCpuMilliseconds() - threadStart);
        bareProcess.add(bench::processCpuMilliseconds() - processStart);
        bareWall.add(bench::millisecondsSince(wallStart));
    };
    const auto startWhenDone = [&] {
        if (animator.isAnimating()) {
            bareFrame();
            return;
        }
        const double before = bench::processCpuMilliseconds();
        start();
        screen.draw();
        starts.add(bench::processCpuMilliseconds() - before);
    };
    // The frames apart: those drawn from the picture, and the last one, where the content draws itself again (at
    // rest after a show, at opacity 0 after a hide).
    bench::Samples pictureFrames;
    bench::Samples lastFrames;
    const auto frame = [&] {
        const double start = bench::threadCpuMilliseconds();
        tick();
        screen.draw();
        (content->graphicsEffect() ? pictureFrames : lastFrames).add(bench::threadCpuMilliseconds() - start);
    };
    bench::measureFrames(state, screen, frame, sceneFrame, startWhenDone);
    bench::goalUnderMs(state, 6);
    const auto percentiles = [&](const std::string& name, const bench::Samples& samples) {
        state.counters[name + "_p50_ms"] = samples.percentile(50);
        state.counters[name + "_p99_ms"] = samples.percentile(99);
    };
    percentiles("picture_frame", pictureFrames);
    percentiles("last_frame", lastFrames);
    percentiles("bare", bareThread);
    percentiles("bare_cpu", bareProcess);
    state.counters["bare_wall_p50_ms"] = bareWall.percentile(50);
    percentiles("start", starts);
    state.counters["faded_largest_difference"] = faded.largest;
    state.counters["faded_mean_difference"] = faded.mean;
    state.counters["faded_share_over_8"] = faded.visible;
    state.counters["scaled_largest_difference"] = scaled.largest;
    state.counters["scaled_mean_difference"] = scaled.mean;
    state.counters["scaled_share_over_8"] = scaled.visible;
}
BENCHMARK(BM_WindowZoomFrame)
    ->ArgName("hide")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace

QUILLSPAN_WINDOW_BENCH_MAIN()
