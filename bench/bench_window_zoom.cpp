// The launcher window's zoom: one frame of the show and hide animations at 1920 x 1080 (the whole launcher scaled
// and faded over its blurred desktop picture, a full page of 35 icons) on the launcher's window on a display of the
// run's own, where the X server draws it from a picture of the content made at the animation's start: p99 over 300
// frames in the main thread's CPU time and the whole process's (goal: under 6 ms on both), and the X server's CPU
// time per frame (the mean: the server's clock counts in ticks), beside a bare Qt window in the same run that zooms
// the same picture of the launcher as a plain smoothed pixmap item (its main thread, whole process and wall time:
// what Qt's raster engine pays for such a frame; the bare window lies under the launcher's, so the server's share
// of it is not read). Each frame waits for the server to have drawn it. The start of an animation, which makes the
// picture and sends it to the server, is left out of the frames and reported beside them (its process CPU time and
// wall time with its first frame). The main thread's time is also reported apart for the frames the server draws
// (with the process's) and for the last frame of each animation, where the window paints the content itself again.
// Half-way through each animation the window as the server shows it is compared with the frame Qt draws from the
// same picture at that scale and opacity: the difference per channel (0...255) over every pixel (with
// QUILLSPAN_BENCH_FRAMES set to a folder, both frames are written there as PNG files).

#include "BenchLauncher.h"

#include "app/WindowAnimation.h"

#include <QGraphicsEffect>
#include <QGraphicsPixmapItem>
#include <QPainter>

#include <xcb/xcb.h>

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

// Premultiplied frames compared in colour alone: what they show over black, as an opaque window shows them.
PixelDifference differenceOf(const QImage& a, const QImage& b)
{
    PixelDifference difference;
    qint64 sum = 0;
    qint64 visible = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* left = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* right = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int channels[3] = {std::abs(qRed(left[x]) - qRed(right[x])),
                                     std::abs(qGreen(left[x]) - qGreen(right[x])),
                                     std::abs(qBlue(left[x]) - qBlue(right[x]))};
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

// Waits until the X server has handled every request sent so far on Qt's connection.
void waitForTheServer()
{
    xcb_connection_t* connection = qtConnection();
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

// The frame Qt draws from `picture` on a cleared window at a scale about its centre and an opacity.
QImage qtFrame(const QImage& picture, qreal scale, qreal opacity)
{
    QImage frame(picture.size(), QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(opacity);
    const QPointF centre = QRectF(picture.rect()).center();
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
    painter.drawImage(0, 0, picture);
    return frame;
}

// The X server's CPU time spent while `run` runs, added up.
class ServerTime {
public:
    template <class Run>
    void around(Run&& run)
    {
        const test::VirtualDisplay* display = test::programDisplay();
        const double start = display ? test::serverCpuMilliseconds(*display) : 0;
        run();
        waitForTheServer();
        if (display)
            m_total += test::serverCpuMilliseconds(*display) - start;
        ++m_frames;
    }
    double meanMs() const { return m_frames ? m_total / m_frames : 0; }

private:
    double m_total = 0;
    int m_frames = 0;
};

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
    const QImage atRest = screen.frame().convertToFormat(QImage::Format_ARGB32_Premultiplied);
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

    // Half-way through: the window as the server shows it beside Qt's frame from the same picture, the scene at
    // rest drawn as the zoom draws it (the search field's caret, say, is the window's alone).
    QImage picture(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    {
        QPainter painter(&picture);
        painter.setRenderHints(world.scene.views().front()->renderHints());
        world.scene.render(&painter, picture.rect(), content->sceneBoundingRect());
    }
    start();
    const double duration = hide ? WindowAnimator::kHideDuration : WindowAnimator::kShowDuration;
    world.clock.advance(duration / 2);
    world.links.tickAll();
    world.clock.runPending();
    if (!animator.isAnimating() || content->graphicsEffect()) {
        state.SkipWithError("the X server does not draw the zoom");
        return;
    }
    const QImage served = screen.frame().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage drawn = qtFrame(picture, content->scale(), content->opacity());
    const PixelDifference difference = differenceOf(served, drawn);
    if (const QString folder = qEnvironmentVariable("QUILLSPAN_BENCH_FRAMES"); !folder.isEmpty()) {
        const QString name = hide ? QStringLiteral("hide") : QStringLiteral("show");
        served.save(folder + QStringLiteral("/zoom-%1-server.png").arg(name));
        drawn.save(folder + QStringLiteral("/zoom-%1-qt.png").arg(name));
    }
    // Bilinear filtering on either side: a frame of another picture, scale or fade is far off.
    if (difference.largest > 16) {
        state.SkipWithError("the window does not show the zoomed picture");
        return;
    }
    animator.stopWindowAnimation();
    bench::PixmapScene bare;
    QGraphicsPixmapItem* barePicture = bare.scene.addPixmap(QPixmap::fromImage(atRest));
    barePicture->setTransformationMode(Qt::SmoothTransformation);
    barePicture->setTransformOriginPoint(barePicture->boundingRect().center());
    bench::Screen bareScreen(bare.scene, true, bench::Window::bare);
    // The launcher's window above the bare one: the server draws only what shows, and the zoom is what is timed.
    screen.raise();

    // The frames of the animations only: the start of each, which makes the picture and sends it to the server, is
    // timed on its own with its first frame.
    bench::Samples starts;
    bench::Samples startWalls;
    const auto startWhenDone = [&] {
        if (animator.isAnimating())
            return;
        const auto wallStart = bench::Clock::now();
        const double before = bench::processCpuMilliseconds();
        start();
        screen.draw();
        waitForTheServer();
        starts.add(bench::processCpuMilliseconds() - before);
        startWalls.add(bench::millisecondsSince(wallStart));
    };
    // The frames apart: those the server draws, and the last one, where the window paints the content itself
    // again (at rest after a show, at opacity 0 after a hide).
    bench::Samples servedFrames;
    bench::Samples servedProcess;
    bench::Samples lastFrames;
    ServerTime serverTime;
    const auto frame = [&] {
        const double processStart = bench::processCpuMilliseconds();
        const double start = bench::threadCpuMilliseconds();
        serverTime.around([&] {
            tick();
            screen.draw();
        });
        if (animator.isAnimating()) {
            servedFrames.add(bench::threadCpuMilliseconds() - start);
            servedProcess.add(bench::processCpuMilliseconds() - processStart);
        } else {
            lastFrames.add(bench::threadCpuMilliseconds() - start);
        }
    };
    // The bare window's frame at the scale and opacity of the launcher's last frame.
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
    bench::measureFrames(state, screen, frame, bareFrame, startWhenDone);
    bench::goalUnderMs(state, 6);
    const auto percentiles = [&](const std::string& name, const bench::Samples& samples) {
        state.counters[name + "_p50_ms"] = samples.percentile(50);
        state.counters[name + "_p99_ms"] = samples.percentile(99);
    };
    percentiles("served_frame", servedFrames);
    percentiles("served_frame_cpu", servedProcess);
    percentiles("last_frame", lastFrames);
    state.counters["server_cpu_mean_ms"] = serverTime.meanMs();
    percentiles("bare", bareThread);
    percentiles("bare_cpu", bareProcess);
    state.counters["bare_wall_p50_ms"] = bareWall.percentile(50);
    percentiles("start", starts);
    state.counters["start_wall_p50_ms"] = startWalls.percentile(50);
    state.counters["largest_difference"] = difference.largest;
    state.counters["mean_difference"] = difference.mean;
    state.counters["share_over_8"] = difference.visible;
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
