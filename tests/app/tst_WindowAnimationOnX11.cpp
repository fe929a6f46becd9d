// The launcher window's zoom on a real window of a display of the test's own, where the X server draws it: a show
// and a hide seen mid-zoom (the picture lands where the scale puts it, faded, and Qt paints nothing over it), a
// hide that interrupts a show going on from what the screen shows, and the window repainting the scene at the end.

#include "VirtualDisplay.h"

#include "app/WindowAnimation.h"
#include "platform/DisplayLink.h"
#include "views/LaunchpadWindow.h"

#include <QGraphicsObject>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>

using namespace quill;

namespace {

// 800 x 600 of dark grey with a white square of 80 px at (300, 200).
class Content : public QGraphicsObject {
public:
    QRectF boundingRect() const override { return {0, 0, 800, 600}; }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        painter->fillRect(boundingRect(), QColor(20, 20, 20));
        painter->fillRect(300, 200, 80, 80, Qt::white);
    }
};

// Counts the paints of a widget.
struct PaintCount : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::Paint;
        return false;
    }
};

struct Fixture {
    Fixture()
    {
        installDispatchClock(&clock);
        scene.setSceneRect(0, 0, 800, 600);
        scene.addItem(content);
        animator.setContent(content);
        window.setGeometry(0, 0, 800, 600);
        window.viewport()->installEventFilter(&paints);
        window.show();
        exposed = QTest::qWaitForWindowExposed(&window);
        settle();
    }
    ~Fixture() { installDispatchClock(nullptr); }

    // One frame: every running link ticks, then the main queue runs its ticks.
    void frame(double seconds)
    {
        clock.advance(seconds);
        links.tickAll();
        clock.runPending();
    }
    // Lets Qt do whatever it has been asked to (paints too).
    static void settle() { QTest::qWait(50); }
    // The red channel of a pixel as the window shows it.
    int redAt(QPoint point) const
    {
        const QImage shown = window.screen()->grabWindow(window.winId()).toImage();
        return qRed(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied).pixel(point));
    }

    TestClock clock;
    ManualDisplayLinks links;
    QGraphicsScene scene;
    Content* content = new Content;
    LaunchpadWindow window{&scene};
    PaintCount paints;
    bool exposed = false;
    WindowAnimator animator;
};

// The red channel shown for the white square's colour, or the background's, at an opacity.
int faded(int red, double opacity) { return int(std::lround(red * opacity)); }

} // namespace

// Every request the zoom sends is one the server takes (XErrorFreeTest).
class WindowAnimationOnX11Test : public test::XErrorFreeTest {
    Q_OBJECT

private slots:
    void showAndHideAreDrawnByTheServer()
    {
        Fixture f;
        QVERIFY(f.exposed);
        // The show, 0.05 s in (easing out: 0.459 of the way): scale 1.097, opacity 0.459. The square's left edge,
        // at x 300, lands at 400 - 100 * 1.097 = 290; x 295 is in it now and in the background at rest.
        f.animator.prepareWindowForAppearance();
        f.animator.animateWindowIn();
        const int paintsAtStart = f.paints.count;
        f.frame(0);
        f.frame(0.05);
        Fixture::settle();
        const double opacity = f.content->opacity();
        QVERIFY(std::abs(f.content->scale() - 1.0970) < 1e-3);
        QVERIFY(!f.content->graphicsEffect());
        QVERIFY(std::abs(f.redAt({295, 240}) - faded(255, opacity)) <= 2);
        QVERIFY(std::abs(f.redAt({200, 240}) - faded(20, opacity)) <= 2);
        QCOMPARE(f.paints.count, paintsAtStart);

        // Its end: the window paints the scene at rest again.
        f.frame(0.3);
        QVERIFY(!f.animator.isAnimating());
        QTRY_VERIFY(f.paints.count > paintsAtStart);
        Fixture::settle();
        QVERIFY(f.window.updatesEnabled());
        QCOMPARE(f.redAt({295, 240}), 20);
        QCOMPARE(f.redAt({340, 240}), 255);

        // The hide from rest, 0.18 s in (easing in: 0.630 of the way): scale 1.22, opacity 0.370. The square's
        // left edge lands at 400 - 100 * 1.22 = 278.
        int completions = 0;
        f.animator.animateWindowOut([&] {
            ++completions;
            f.window.hide();
        });
        const int paintsAtHide = f.paints.count;
        f.frame(0);
        f.frame(0.18);
        Fixture::settle();
        QVERIFY(std::abs(f.content->scale() - 1.2205) < 1e-3);
        QVERIFY(std::abs(f.redAt({285, 240}) - faded(255, f.content->opacity())) <= 2);
        QCOMPARE(f.paints.count, paintsAtHide);
        f.frame(0.1);
        QCOMPARE(completions, 1);
        QVERIFY(!f.window.isVisible());
        QVERIFY(f.window.updatesEnabled());
    }

    void aShowFromHiddenEndsWithTheWindowPaintingItsChanges()
    {
        // The window maps while the zoom runs: its first exposure comes while Qt is held.
        Fixture f;
        f.window.hide();
        Fixture::settle();
        f.window.show();
        f.animator.prepareWindowForAppearance();
        f.animator.animateWindowIn();
        f.frame(0);
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        Fixture::settle();
        f.frame(0.3);
        QVERIFY(!f.animator.isAnimating());
        QCOMPARE(f.redAt({340, 240}), 255);
        // What changes after it shows, shows.
        auto* added = new QGraphicsRectItem(100, 400, 50, 50, f.content);
        added->setBrush(QColor(200, 0, 0));
        added->setPen(Qt::NoPen);
        QTRY_COMPARE(f.redAt({125, 425}), 200);
    }

    void anExposeDuringTheZoomIsCoveredByTheNextFrame()
    {
        Fixture f;
        QVERIFY(f.exposed);
        f.animator.animateWindowOut({});
        f.frame(0);
        f.frame(0.1);
        Fixture::settle();
        const int paints = f.paints.count;
        const int square = f.redAt({340, 240});
        // Another program's window over the launcher's, and gone again: the server exposes what it covered.
        XConnection other(test::programDisplay()->name());
        QVERIFY(other.isValid());
        const quint32 cover = test::mapClientWindow(other, 0, "Cover");
        std::free(xcb_get_input_focus_reply(other.get(), xcb_get_input_focus(other.get()), nullptr));
        xcb_destroy_window(other.get(), cover);
        std::free(xcb_get_input_focus_reply(other.get(), xcb_get_input_focus(other.get()), nullptr));
        Fixture::settle();
        QCOMPARE(f.paints.count, paints);
        f.frame(0);
        QVERIFY(std::abs(f.redAt({340, 240}) - square) <= 1);
        QCOMPARE(f.paints.count, paints);
    }

    void aHideDuringAShowGoesOnFromTheScreen()
    {
        Fixture f;
        QVERIFY(f.exposed);
        f.animator.prepareWindowForAppearance();
        f.animator.animateWindowIn();
        f.frame(0);
        f.frame(0.05);
        const int paints = f.paints.count;
        const int squareEdge = f.redAt({295, 240});
        const int background = f.redAt({200, 240});
        // The hide's first frame is drawn at once from the values on screen: nothing moves or flashes.
        f.animator.animateWindowOut({});
        Fixture::settle();
        QVERIFY(std::abs(f.redAt({295, 240}) - squareEdge) <= 1);
        QVERIFY(std::abs(f.redAt({200, 240}) - background) <= 1);
        QCOMPARE(f.paints.count, paints);
        // From there it grows and fades.
        f.frame(0);
        f.frame(0.15);
        Fixture::settle();
        QVERIFY(f.content->scale() > 1.1);
        QVERIFY(f.redAt({285, 240}) < squareEdge);
        QCOMPARE(f.paints.count, paints);
        f.animator.stopWindowAnimation();
        QVERIFY(f.window.updatesEnabled());
        QTRY_VERIFY(f.paints.count > paints);
    }
};

QUILLSPAN_DISPLAY_TEST_MAIN(WindowAnimationOnX11Test)
#include "tst_WindowAnimationOnX11.moc"
