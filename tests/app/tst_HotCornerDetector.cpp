/*
 * Tests hot-corner detection at three levels. exposedTriggerCorners decides which display corners
 * are outer corners the pointer can rest in. hitTriggerCorner maps a point to one of those zones.
 * HotCornerDetector fires onHotCorner once for each entry into a selected zone. The geometry tests
 * use made-up display lists. The X11 tests move a real pointer through a second client using XTest
 * and warps, so they need a DISPLAY, as under xvfb-run. Each test gets a fresh
 * VirtualTimeAndTrust: its clock must be advanced or run for polls and deferred callbacks to
 * happen, and its trust flag decides whether the detector may listen.
 */
#include "FakeAccessibilityTrust.h"
#include "TestMain.h"

#include "app/HotCornerDetector.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>

using namespace quill;

// Lets a vector of displays be a QTest data column.
Q_DECLARE_METATYPE(std::vector<HotCornerDisplay>)

namespace {

// The selection used wherever a test expects all four corners of a display to be eligible, as the
// one-display row shows.
const HotCornerOptions allCorners{15};

// Two-letter tags that keep the expected corner lists short. The empty string is returned only for
// a value outside the four cases.
QString name(Corner corner)
{
    switch (corner) {
    case Corner::topLeft: return QStringLiteral("TL");
    case Corner::topRight: return QStringLiteral("TR");
    case Corner::bottomLeft: return QStringLiteral("BL");
    case Corner::bottomRight: return QStringLiteral("BR");
    }
    return {};
}

// Prefixes each tag with its display id, so display 2's top right becomes "2TR".
QStringList names(const std::vector<TriggerCorner>& corners)
{
    QStringList list;
    for (const TriggerCorner& c : corners)
        list << QString::number(c.displayID) + name(c.corner);
    return list;
}

// Defaults to a 1920×1080 display at scale 1; x and y place its top-left corner in the shared
// desktop space.
HotCornerDisplay display(quint32 id, double x, double y, double w = 1920, double h = 1080, double scale = 1)
{
    return {id, QRectF(x, y, w, h), scale};
}

// A second client that moves the pointer through XTest, as a user's mouse would.
class Pointer {
public:
    // Opens its own connection to the display named by DISPLAY, so its input reaches the server as
    // another client's would.
    Pointer() : m_connection(xcb_connect(nullptr, nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~Pointer() { xcb_disconnect(m_connection); }
    QSize screenSize() const
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        return QSize(screen->width_in_pixels, screen->height_in_pixels);
    }
    void moveTo(int x, int y)
    {
        // Detail 0 asks XTest for absolute motion to root coordinates. The sync that follows makes
        // the server finish it before the detector is asked.
        xcb_test_fake_input(m_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, qint16(x), qint16(y), 0);
        sync();
    }
    // Relative motion, as a mouse makes it.
    void moveBy(int dx, int dy)
    {
        // Detail 1 makes the coordinates an offset from where the pointer is. The server clamps
        // the result to the screen.
        xcb_test_fake_input(m_connection, XCB_MOTION_NOTIFY, 1, XCB_CURRENT_TIME, XCB_NONE, qint16(dx), qint16(dy), 0);
        sync();
    }
    // Puts the pointer somewhere, as tools and some remote-desktop servers do: the server makes no raw motion.
    void warpTo(int x, int y)
    {
        // A warp moves the pointer without any device motion, the case the "warp" steps check.
        xcb_warp_pointer(m_connection, XCB_NONE, m_root, 0, 0, 0, 0, qint16(x), qint16(y));
        sync();
    }
    QPoint position()
    {
        // XCB replies are freed with std::free. A missing reply gives (-1, -1), which never counts
        // as in the corner.
        std::unique_ptr<xcb_query_pointer_reply_t, decltype(&std::free)> reply(
            xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr), &std::free);
        return reply ? QPoint(reply->root_x, reply->root_y) : QPoint(-1, -1);
    }

private:
    // Returns once the server has handled what was sent.
    void sync() { std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
};

// One step of the pointer: "warp x y", "move x y" (absolute XTest) or "by dx dy" (relative XTest).
struct Step {
    // One of "warp", "move" or "by". The test loop treats any other value as "by".
    QString how;
    QPoint where;
};
using Path = QList<Step>;

} // namespace

Q_DECLARE_METATYPE(Path)

class TestHotCornerDetector : public QObject {
    Q_OBJECT

    std::unique_ptr<test::VirtualTimeAndTrust> m_world;
    TestClock* m_clock = nullptr;

private slots:
    void init()
    {
        m_world = std::make_unique<test::VirtualTimeAndTrust>();
        m_clock = &m_world->clock;
    }

    void cleanup() { m_world.reset(); }

    void exposedCorners_data()
    {
        QTest::addColumn<std::vector<HotCornerDisplay>>("displays");
        QTest::addColumn<QStringList>("corners");
        // A lone display exposes all four corners.
        QTest::newRow("one display") << std::vector{display(1, 0, 0)} << QStringList{"1TL", "1TR", "1BL", "1BR"};
        // Where the displays touch, the corners on the shared edge are inner ones. Only display
        // 1's left corners and display 2's right corners remain.
        QTest::newRow("side by side") << std::vector{display(1, 0, 0), display(2, 1920, 0)}
                                      << QStringList{"1TL", "1BL", "2TR", "2BR"};
        // display 2's bottom right, at x 1600, lies on display 1's top edge and is hidden. Display
        // 1's top right stays open, since nothing lies above it there.
        QTest::newRow("one above at the left edge, narrower")
            << std::vector{display(1, 0, 0), display(2, 0, -900, 1600, 900)}
            << QStringList{"1TR", "1BL", "1BR", "2TL", "2TR"};
        // As wide and flush: both pairs of touching corners vanish.
        QTest::newRow("one above at the left edge, as wide")
            << std::vector{display(1, 0, 0), display(2, 0, -1080)} << QStringList{"1BL", "1BR", "2TL", "2TR"};
        // Display 1's top right is still hidden with a 10-pixel offset. Display 2's bottom left
        // hangs 10 below display 1 and is exposed.
        QTest::newRow("a right neighbour 10 below the top")
            << std::vector{display(1, 0, 0), display(2, 1920, 10)}
            << QStringList{"1TL", "1BL", "2TR", "2BL", "2BR"};
        // One pixel more than the row before, and display 1's top right becomes exposed.
        QTest::newRow("a right neighbour 11 below the top")
            << std::vector{display(1, 0, 0), display(2, 1920, 11)}
            << QStringList{"1TL", "1TR", "1BL", "2TR", "2BL", "2BR"};
        // Display 1 is at scale 2, so the 15-pixel offset is 7.5 of its points. That is under the
        // limit, and its top right stays hidden.
        QTest::newRow("a scaled neighbour 15 below the top counts in its points")
            << std::vector{display(1, 0, 0, 3840, 2160, 2), display(2, 3840, 15)}
            << QStringList{"1TL", "1BL", "1BR", "2TR", "2BR"};
        // A display with zero width exposes no corners and hides none of display 1's.
        QTest::newRow("a display without area is no display")
            << std::vector{display(1, 0, 0), display(2, 1920, 0, 0, 1080)}
            << QStringList{"1TL", "1TR", "1BL", "1BR"};
        QTest::newRow("no display") << std::vector<HotCornerDisplay>{} << QStringList{};
    }

    void exposedCorners()
    {
        QFETCH(std::vector<HotCornerDisplay>, displays);
        QFETCH(QStringList, corners);
        QCOMPARE(names(exposedTriggerCorners(displays, allCorners, HotCornerDetector::triggerZoneSize)), corners);
        // With only the bottom right selected, and the zone size given as 10, the result must be
        // exactly the bottom-right entries of the full list.
        QStringList selected;
        for (const QString& c : corners) {
            if (c.endsWith(QLatin1String("BR")))
                selected << c;
        }
        QCOMPARE(names(exposedTriggerCorners(displays, HotCornerOptions::bottomRight, 10)), selected);
    }

    void zones_data()
    {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<QString>("hit");
        QTest::newRow("the corner pixel") << QPointF(0, 0) << "1TL";
        // Zones include the point 10 from the corner pixel and exclude 11.
        QTest::newRow("10 in both ways") << QPointF(10, 10) << "1TL";
        QTest::newRow("11 across") << QPointF(11, 0) << "";
        QTest::newRow("11 down") << QPointF(0, 11) << "";
        QTest::newRow("top right edge") << QPointF(1919, 0) << "1TR";
        QTest::newRow("10 from the right edge") << QPointF(1910, 10) << "1TR";
        // Distances on the right count from the display's right bound at 1920, so x 1910 is 10 in
        // and x 1909 is 11.
        QTest::newRow("9 from the right edge is 11 in") << QPointF(1909, 10) << "";
        QTest::newRow("bottom left") << QPointF(10, 1070) << "1BL";
        QTest::newRow("bottom right") << QPointF(1919, 1079) << "1BR";
        // A display diagonally up-left of the main one: its points are never the main top-left corner.
        QTest::newRow("in the quadrant beyond") << QPointF(-505, -305) << "2BR";
        // Inside display 2, but far from all of its corners.
        QTest::newRow("beyond, outside any zone") << QPointF(-900, -600) << "";
        // Left of display 1 and below display 2, so on no display at all.
        QTest::newRow("nowhere on a display") << QPointF(-5, 5) << "";
    }

    void zones()
    {
        QFETCH(QPointF, point);
        QFETCH(QString, hit);
        // Display 2 spans x −1920 to −500 and y −1080 to −300 and touches nothing, so all its
        // corners are exposed. (−505, −305) is 5 inside its bottom right.
        const auto corners = exposedTriggerCorners({display(1, 0, 0), display(2, -1920, -1080, 1420, 780)},
                                                   allCorners, 10);
        const std::optional<TriggerCorner> found = hitTriggerCorner(corners, point);
        // A miss compares as the empty string.
        QCOMPARE(found ? names({*found}).first() : QString(), hit);
    }

    void firesOnceOnEnteringAndAgainAfterLeaving()
    {
        // Two side-by-side displays, so (1919, 0) is the inner corner where they meet.
        HotCornerDetector detector([] { return std::vector{display(1, 0, 0), display(2, 1920, 0)}; });
        QList<qint64> fired;
        detector.onHotCorner = [&](HotCornerOptions corner) { fired << corner.rawValue; };
        detector.selectedCorners = allCorners;
        detector.refreshDisplayBounds();

        const QList<QPointF> path{{500, 500}, {3, 3},     {8, 2},    {10, 10}, // in the top-left zone
                                  {400, 3},   {2, 2},                         // out, and in again
                                  {3835, 1075}, {3839, 1079},                 // the right display's bottom right
                                  {1919, 0}};                                 // an inner corner: no zone
        QList<int> callsAfter;
        for (const QPointF& p : path) {
            detector.handlePointer(p);
            // The callback is deferred, so runPending delivers it before the count is taken.
            m_clock->runPending();
            callsAfter << int(fired.size());
        }
        // The first entry into the top-left zone fires, and further moves inside it do not.
        // Leaving and coming back fires again, and the right display's bottom right fires once.
        // The inner corner fires nothing and clears the active corner.
        QCOMPARE(callsAfter, (QList<int>{0, 1, 1, 1, 1, 2, 3, 3, 3}));
        // The raw values received: top left twice, then bottom right.
        QCOMPARE(fired, (QList<qint64>{1, 1, 8}));
        QVERIFY(!detector.activeCorner);
    }

    void aCallbackForAGoneDetectorIsDropped()
    {
        int calls = 0;
        {
            HotCornerDetector detector([] { return std::vector{display(1, 0, 0)}; });
            detector.onHotCorner = [&](HotCornerOptions) { ++calls; };
            detector.selectedCorners = HotCornerOptions::topLeft;
            detector.refreshDisplayBounds();
            // The callback is queued here, but the detector is destroyed before the clock runs it,
            // so it must never be called.
            detector.handlePointer({0, 0});
        }
        m_clock->runPending();
        QCOMPARE(calls, 0);
    }

    void thePollFollowsTheTrust()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X11 display (the test suite runs under xvfb-run)");
        HotCornerDetector detector([] { return std::vector{display(1, 0, 0)}; });

        // No corner chosen: the poll runs and installs nothing.
        detector.start(true);
        QVERIFY(detector.isPolling());
        m_clock->advance(2.0);
        QVERIFY(!detector.isListening());

        detector.selectedCorners = HotCornerOptions::topLeft;
        m_world->trust.trusted = false;
        // Starting while untrusted does not listen; the first tick after trust is granted installs
        // the listener.
        detector.start(true);
        QVERIFY(!detector.isListening());
        m_world->trust.trusted = true;
        m_clock->advance(1.0);
        QVERIFY(detector.isListening());
        QCOMPARE(names(detector.triggerCorners()), QStringList{"1TL"});

        detector.handlePointer({0, 0});
        QVERIFY(detector.activeCorner);
        // Losing trust removes the listener on the next tick and clears the corner that was active
        // then.
        m_world->trust.trusted = false;
        m_clock->advance(1.0);
        QVERIFY(!detector.isListening());
        QVERIFY(!detector.activeCorner);
        m_world->trust.trusted = true;
        m_clock->advance(1.0);
        QVERIFY(detector.isListening());

        // stop ends both the listener and the poll and clears the corners. Later ticks do not
        // bring them back.
        detector.stop();
        QVERIFY(!detector.isListening() && !detector.isPolling());
        QVERIFY(detector.triggerCorners().empty());
        m_clock->advance(3.0);
        QVERIFY(!detector.isListening());
    }

    void aScreenChangeRebuildsTheCorners()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X11 display (the test suite runs under xvfb-run)");
        std::vector<HotCornerDisplay> screens{display(1, 0, 0)};
        HotCornerDetector detector([&] { return screens; });
        detector.selectedCorners = HotCornerOptions::topRight;
        detector.start(false);
        QCOMPARE(names(detector.triggerCorners()), QStringList{"1TR"});
        screens.push_back(display(2, 1920, 0));
        // Emitting the signal by hand makes the detector re-read the display list. The new right
        // neighbour turns 1TR into an inner corner, leaving 2TR.
        QGuiApplication::primaryScreen()->geometryChanged(QRect(0, 0, 1920, 1080));
        QCOMPARE(names(detector.triggerCorners()), QStringList{"2TR"});
    }

    void everyWayOfMovingThePointerCounts_data()
    {
        QTest::addColumn<bool>("covered"); // a full-screen window of this program lies over the corner
        QTest::addColumn<Path>("path");
        QTest::addColumn<QList<int>>("callsAfter");
        const Step centre{"warp", {960, 540}};
        // (960, 540) + (1000, 600) would be (1960, 1140); the server clamps it to the bottom-right
        // pixel.
        const Step intoCorner{"by", {1000, 600}}; // from the centre: clamped into the bottom-right corner
        QTest::newRow("warped into the corner") << false << Path{centre, {"warp", {1915, 1075}}} << QList<int>{0, 1};
        QTest::newRow("absolute XTest into the corner")
            << false << Path{centre, {"move", {1915, 1075}}} << QList<int>{0, 1};
        // A warp back to the centre re-arms the corner, so the second relative entry fires again.
        QTest::newRow("re-armed by a warp out of the corner")
            << false << Path{centre, intoCorner, centre, intoCorner} << QList<int>{0, 1, 1, 2};
        // With the window covering the screen, both a warp and relative motion into the corner
        // still fire.
        QTest::newRow("warped over a window of this program")
            << true << Path{centre, {"warp", {1915, 1075}}, centre, intoCorner} << QList<int>{0, 1, 1, 2};
    }

    void everyWayOfMovingThePointerCounts()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X11 display (the test suite runs under xvfb-run)");
        QFETCH(bool, covered);
        QFETCH(Path, path);
        QFETCH(QList<int>, callsAfter);
        Pointer pointer;
        const QSize size = pointer.screenSize();
        // The rows' coordinates assume a 1920×1080 screen.
        QVERIFY(size == QSize(1920, 1080));
        QWidget launcher;
        if (covered) {
            launcher.setGeometry(0, 0, size.width(), size.height());
            launcher.setWindowFlag(Qt::FramelessWindowHint);
            launcher.show();
            QVERIFY(QTest::qWaitForWindowExposed(&launcher));
        }
        HotCornerDetector detector([size] { return std::vector{display(1, 0, 0, size.width(), size.height())}; });
        int calls = 0;
        detector.onHotCorner = [&](HotCornerOptions) { ++calls; };
        detector.selectedCorners = HotCornerOptions::bottomRight;
        detector.start(false);
        QVERIFY(detector.isListening());
        QList<int> seen;
        for (const Step& step : path) {
            if (step.how == "warp")
                pointer.warpTo(step.where.x(), step.where.y());
            else if (step.how == "move")
                pointer.moveTo(step.where.x(), step.where.y());
            else
                pointer.moveBy(step.where.x(), step.where.y());
            // Read after the server has clamped, so this holds for relative steps too. The zone is
            // the last 10 pixels each way, e.g. x 1910 to 1919.
            const bool inCorner = pointer.position().x() >= size.width() - 10 && pointer.position().y() >= size.height() - 10;
            // Motion over a window of this program comes through the event loop.
            QTRY_VERIFY((detector.syncInput(), m_clock->runPending(), bool(detector.activeCorner) == inCorner));
            // A short extra wait, so a late second firing would still be counted.
            QTest::qWait(20);
            detector.syncInput();
            m_clock->runPending();
            seen << calls;
        }
        QCOMPARE(seen, callsAfter);
    }

    void pushingThePointerIntoACornerTogglesOnce()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X11 display (the test suite runs under xvfb-run)");
        Pointer pointer;
        const QSize size = pointer.screenSize();
        HotCornerDetector detector([size] { return std::vector{display(1, 0, 0, size.width(), size.height())}; });
        int toggles = 0;
        detector.onHotCorner = [&](HotCornerOptions corner) {
            QCOMPARE(corner, HotCornerOptions::bottomRight);
            ++toggles;
        };
        detector.selectedCorners = HotCornerOptions::bottomRight;
        // Starts at the centre, so the corner is not already occupied when listening begins.
        pointer.moveTo(size.width() / 2, size.height() / 2);
        detector.start(true);
        QVERIFY(detector.isListening());

        for (int step = 1; step <= 20; ++step) {
            // On a 1920×1080 screen each step is 48 by 27, and step 20 lands on or past the edge,
            // already inside the zone. Callbacks run only after the loop.
            pointer.moveTo(size.width() / 2 + step * size.width() / 40, size.height() / 2 + step * size.height() / 40);
            detector.syncInput();
        }
        pointer.moveTo(size.width() - 3, size.height() - 4);
        detector.syncInput();
        m_clock->runPending();
        // Staying in the corner, even on its very last pixel, fires only once.
        QCOMPARE(toggles, 1);
        pointer.moveTo(size.width() - 1, size.height() - 1);
        detector.syncInput();
        m_clock->runPending();
        QCOMPARE(toggles, 1);
        pointer.moveTo(size.width() / 2, size.height() / 2);
        detector.syncInput();
        // Moving back to the centre clears the active corner without a callback.
        QVERIFY(!detector.activeCorner);

        // Motion after the trust was withdrawn removes the listener.
        m_world->trust.trusted = false;
        pointer.moveTo(size.width() - 1, size.height() - 1);
        detector.syncInput();
        m_clock->runPending();
        // The move into the corner while untrusted removes the listener and is not reported.
        QVERIFY(!detector.isListening());
        QCOMPARE(toggles, 1);
    }
};

QUILLSPAN_TEST_MAIN(TestHotCornerDetector)
#include "tst_HotCornerDetector.moc"
