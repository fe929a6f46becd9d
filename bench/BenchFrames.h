#pragma once

// Frames drawn as the launcher's window draws them, for the frame benchmarks: the scene painted through a
// LaunchpadWindow at 1920 x 1080 (so the view's render hints and the items' caches take part), mapped on an X
// display of the program's own where the program runs on one (QUILLSPAN_WINDOW_BENCH_MAIN), the baseline of a
// frame (a plain scene of pixmap items in a bare window), virtual time for the animations, and the timing of
// frames.

#include "BenchMain.h"
#include "TestMain.h"
#include "VirtualDisplay.h"

#include "platform/Dispatch.h"
#include "platform/DisplayLink.h"
#include "views/DesktopBackgroundView.h"
#include "views/LaunchpadWindow.h"

#include <QCoreApplication>
#include <QGraphicsPixmapItem>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QGraphicsScene>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include <cstdio>
#include <memory>

namespace quill::bench {

// Which window a Screen draws through: the launcher's own (LaunchpadWindow, as the program makes it) or a bare
// frameless QGraphicsView, the window of a plain Qt program that shows the same picture.
enum class Window { launcher, bare };

// Whether this program runs on an X display (QUILLSPAN_WINDOW_BENCH_MAIN), where a Screen is a mapped window.
inline bool onDisplay() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// A window of 1920 x 1080 over `scene`. In memory (the offscreen platform) a frame is the scene rendered through
// the window's viewport into an image; on a display it is painted through the mapped window's own backing store
// (the paint, the flush to the X server and, where the window is translucent, its clear), as the user's machine
// pays for it.
class Screen {
public:
    // `viewHints`: the painter's hints the window sets (else none at all).
    Screen(QGraphicsScene& scene, bool viewHints, Window window = Window::launcher)
    {
        if (window == Window::launcher) {
            auto launcherWindow = std::make_unique<LaunchpadWindow>(&scene);
            // As the program's window controller does: the launcher's backdrop is the window's.
            for (QGraphicsItem* item : scene.items()) {
                if (auto* backdrop = qobject_cast<DesktopBackgroundView*>(item->toGraphicsObject()))
                    launcherWindow->setBackdrop(backdrop);
            }
            m_view = std::move(launcherWindow);
        } else {
            m_view = std::make_unique<QGraphicsView>(&scene);
            m_view->setWindowFlag(Qt::FramelessWindowHint);
            m_view->setFrameShape(QFrame::NoFrame);
            m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        }
        m_view->setGeometry(0, 0, 1920, 1080);
        m_view->setSceneRect(0, 0, 1920, 1080);
        if (!viewHints)
            m_view->setRenderHints({});
        m_frame.fill(Qt::black);
        if (onDisplay()) {
            m_view->viewport()->installEventFilter(&m_paints);
            m_view->show();
            m_mapped = QTest::qWaitForWindowExposed(m_view.get());
            QCoreApplication::processEvents();
        }
    }

    // One frame of an animation: in memory a whole repaint of the window; on a display the repaint that the
    // scene's changes since the last frame asked for, as the window's update request paints it (the moved
    // animations' dispatched work may have painted it already). False when they asked for none: the window then
    // paints nothing, so the step was no frame (the last tick of an animation that had reached its end values).
    bool drawChanges()
    {
        if (!onDisplay()) {
            m_view->viewport()->render(&m_frame);
            return true;
        }
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const bool painted = m_paints.count != m_paintsDrawn;
        m_paintsDrawn = m_paints.count;
        return painted;
    }
    // One frame of a scene that need not change (a baseline): as drawChanges, but the whole window when nothing
    // changed.
    void draw()
    {
        if (!drawChanges()) {
            m_view->viewport()->repaint();
            m_paintsDrawn = m_paints.count;
        }
    }
    // On a display: paints what the scene asks for since the last frame (a change the baseline made, say), so
    // that the next frame is timed on its own changes only.
    void settle()
    {
        if (onDisplay())
            drawChanges();
    }
    // On a display: puts the window above the others (drawing into a covered window is cut away).
    void raise()
    {
        if (!onDisplay())
            return;
        m_view->raise();
        QCoreApplication::processEvents();
    }
    // The last frame drawn (on a display: as the X server shows it).
    QImage frame() const
    {
        if (!onDisplay())
            return m_frame;
        return m_view->screen()->grabWindow(m_view->winId()).toImage().convertToFormat(m_frame.format());
    }
    // False when the last frame is one flat colour (or the window never showed): nothing was drawn, and its time
    // means nothing.
    bool showsSomething() const
    {
        if (onDisplay() && !m_mapped)
            return false;
        const QImage shown = frame();
        for (int y = 0; y < shown.height(); y += 15)
            for (int x = 0; x < shown.width(); x += 15)
                if (shown.pixel(x, y) != shown.pixel(0, 0))
                    return true;
        return false;
    }

private:
    struct PaintCount : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            count += event->type() == QEvent::Paint;
            return false;
        }
    };

    PaintCount m_paints;
    int m_paintsDrawn = 0;
    std::unique_ptr<QGraphicsView> m_view;
    bool m_mapped = false;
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
// which must hold the goal as well. `between` runs untimed before each frame (an animation's start, measured on
// its own). The first few frames (first paints) are left out; a screen that shows nothing fails the run.
template <class Frame, class Baseline, class Between>
void measureFrames(benchmark::State& state, Screen& screen, Frame&& frame, Baseline&& baseline, Between&& between)
{
    for (int i = 0; i < 5; ++i) {
        between();
        frame();
    }
    if (!screen.showsSomething()) {
        state.SkipWithError("the frame shows nothing");
        return;
    }
    Paired paired(Timing::thread);
    for (auto _ : state) {
        between();
        paired.work(state, frame);
        paired.baseline(baseline);
        screen.settle();
    }
    paired.report(state, Statistic::p99);
}

template <class Frame, class Baseline>
void measureFrames(benchmark::State& state, Screen& screen, Frame&& frame, Baseline&& baseline)
{
    measureFrames(state, screen, frame, baseline, [] {});
}

// The same beside a frame of `plain`.
template <class Frame>
void measureFrames(benchmark::State& state, Screen& screen, Screen& plain, Frame&& frame)
{
    measureFrames(state, screen, frame, [&] { plain.draw(); });
}

} // namespace quill::bench

// main() for the frame benchmarks: the program runs on an X display of its own (a virtual X server with a window
// manager, stopped when the program ends), so each Screen is a real window mapped there and its frames go through
// its backing store; HOME, the XDG folders and the system root are temporary folders of the run, as in the tests.
// Without Xvfb it says why and ends with an error.
#define QUILLSPAN_WINDOW_BENCH_MAIN()                                                                             \
    int main(int argc, char** argv)                                                                               \
    {                                                                                                             \
        quill::test::ProgramDisplay display(true);                                                                \
        if (!display.ready())                                                                                     \
            return 1;                                                                                             \
        QApplication app(argc, argv);                                                                             \
        benchmark::Initialize(&argc, argv);                                                                       \
        benchmark::RunSpecifiedBenchmarks();                                                                      \
        benchmark::Shutdown();                                                                                    \
        return 0;                                                                                                 \
    }
