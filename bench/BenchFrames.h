#pragma once

// Frames drawn as the launcher's window draws them, for the frame benchmarks: the scene painted through a
// LaunchpadWindow's viewport at 1920 x 1080 (so the view's render hints and the items' caches take part), the
// baseline of a frame (a plain scene of pixmap items), virtual time for the animations, and the timing of frames.

#include "BenchMain.h"

#include "platform/Dispatch.h"
#include "platform/DisplayLink.h"
#include "views/LaunchpadWindow.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace quill::bench {

class Screen {
public:
    // `viewHints`: the painter's hints the window sets (else none at all).
    Screen(QGraphicsScene& scene, bool viewHints) : m_window(&scene)
    {
        m_window.resize(1920, 1080);
        m_window.setSceneRect(0, 0, 1920, 1080);
        if (!viewHints)
            m_window.setRenderHints({});
        m_frame.fill(Qt::black);
    }

    // One whole frame, as a full repaint of the window.
    void draw() { m_window.viewport()->render(&m_frame); }
    // The last frame drawn.
    const QImage& frame() const { return m_frame; }
    // False when the last frame is one flat colour: nothing was drawn, and its time means nothing.
    bool showsSomething() const
    {
        for (int y = 0; y < m_frame.height(); y += 15)
            for (int x = 0; x < m_frame.width(); x += 15)
                if (m_frame.pixel(x, y) != m_frame.pixel(0, 0))
                    return true;
        return false;
    }

private:
    LaunchpadWindow m_window;
    QImage m_frame{1920, 1080, QImage::Format_ARGB32_Premultiplied};
};

// A desktop picture of 1920 x 1080 for the backdrop to blur: a diagonal gradient from blue to orange.
inline QImage desktopPicture()
{
    QImage image(1920, 1080, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient gradient(0, 0, 1920, 1080);
    gradient.setColorAt(0, QColor(20, 60, 140));
    gradient.setColorAt(1, QColor(230, 120, 40));
    p.fillRect(image.rect(), gradient);
    return image;
}

// A scene of plain pixmap items, one for each image at its position.
class PixmapScene {
public:
    QGraphicsScene scene{QRectF(0, 0, 1920, 1080)};

    void add(const QImage& image, QPointF position)
    {
        auto* item = scene.addPixmap(QPixmap::fromImage(image));
        item->setPos(position);
    }
};

// Virtual time for the animations, installed while this lives: declare it before the scene's objects.
struct Animations {
    TestClock clock;
    struct Installation {
        explicit Installation(TestClock* clock) { installDispatchClock(clock); }
        ~Installation() { installDispatchClock(nullptr); }
    } installation{&clock};
    ManualDisplayLinks links;

    // Runs what is due now: the display links' frame and the work it dispatched.
    void run()
    {
        links.tickAll();
        clock.runPending();
    }
    void nextFrame()
    {
        clock.advance(1.0 / 60);
        run();
    }
};

// Times `frame` (moving the animations on and drawing `screen`) in each iteration, beside `baseline` (a frame of
// a plain scene, say): p50 and p99 in the main thread's CPU time, the p99 as the figure, and the p99 in the whole
// process's CPU time (work the frame hands to other threads, such as the raster engine's pool, is its cost too),
// which must hold the goal as well. The first few frames (first paints) are left out; a screen that shows nothing
// fails the run.
template <class Frame, class Baseline>
void measureFrames(benchmark::State& state, const Screen& screen, Frame&& frame, Baseline&& baseline)
{
    for (int i = 0; i < 5; ++i)
        frame();
    if (!screen.showsSomething()) {
        state.SkipWithError("the frame shows nothing");
        return;
    }
    Paired paired(Timing::thread);
    for (auto _ : state) {
        paired.work(state, frame);
        paired.baseline(baseline);
    }
    paired.report(state, Statistic::p99);
}

// The same beside a frame of `plain`.
template <class Frame>
void measureFrames(benchmark::State& state, const Screen& screen, Screen& plain, Frame&& frame)
{
    measureFrames(state, screen, frame, [&] { plain.draw(); });
}

} // namespace quill::bench
