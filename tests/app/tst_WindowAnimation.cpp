// The launcher window's zoom: easing, the frames of an animation on virtual time and hand-ticked links, start
// values taken over from the screen, superseded and failing animations, and the tick hand-over.

#include "TestMain.h"

#include "app/WindowAnimation.h"
#include "platform/Dispatch.h"
#include "platform/DisplayLink.h"

#include <QGraphicsEffect>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <limits>

using namespace quill;

namespace {

// A content item of 800 x 600 points that counts how often its opacity is set.
class Content : public QGraphicsObject {
public:
    QRectF boundingRect() const override { return {0, 0, 800, 600}; }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}
    int opacitySets = 0;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override
    {
        if (change == ItemOpacityChange)
            ++opacitySets;
        return QGraphicsObject::itemChange(change, value);
    }
};

struct Fixture {
    Fixture() { installDispatchClock(&clock); }
    ~Fixture() { installDispatchClock(nullptr); }

    // One frame: every running link ticks, then the main queue runs its ticks.
    void frame(double seconds)
    {
        clock.advance(seconds);
        links.tickAll();
        clock.runPending();
    }

    TestClock clock;
    ManualDisplayLinks links;
    QGraphicsScene scene;
    Content* content = [this] {
        auto* item = new Content;
        scene.addItem(item);
        return item;
    }();
    WindowAnimator animator;
};

} // namespace

class WindowAnimationTest : public QObject {
    Q_OBJECT

private slots:
    void easing_data()
    {
        QTest::addColumn<int>("easing");
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("expected");
        QTest::newRow("in at 0.5") << int(WindowAnimationEasing::easeIn) << 0.5 << 0.125;
        QTest::newRow("out at 0.5") << int(WindowAnimationEasing::easeOut) << 0.5 << 0.875;
        QTest::newRow("in at 1") << int(WindowAnimationEasing::easeIn) << 1.0 << 1.0;
        QTest::newRow("out at 0") << int(WindowAnimationEasing::easeOut) << 0.0 << 0.0;
    }
    void easing()
    {
        QFETCH(int, easing);
        QFETCH(double, t);
        QFETCH(double, expected);
        QCOMPARE(easedProgress(WindowAnimationEasing(easing), t), expected);
    }

    void badPresentationValuesReadAsDefaults_data()
    {
        QTest::addColumn<double>("presented");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("opacity");
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("zero") << 0.0 << 1.18 << 0.0;
        QTest::newRow("negative") << -1.0 << 1.18 << -1.0;
        QTest::newRow("infinite") << inf << 1.18 << 0.5;
        QTest::newRow("not a number") << nan << 1.18 << 0.5;
        QTest::newRow("fine") << 1.09 << 1.09 << 1.09;
    }
    void badPresentationValuesReadAsDefaults()
    {
        QFETCH(double, presented);
        QFETCH(double, scale);
        QFETCH(double, opacity);
        QCOMPARE(startScaleFrom(presented, 1.18), scale);
        QCOMPARE(startOpacityFrom(presented, 0.5), opacity);
    }

    void hideFromAHalfShownWindow()
    {
        // A hide that interrupts a show at scale 1.09 and opacity 0.5 runs from there to 1.35 and 0 in 0.21 s,
        // easing in: half-way, at 0.105 s, it is at 1.1225 and 0.4375.
        Fixture f;
        f.animator.setContent(f.content);
        f.content->setScale(1.09);
        f.content->setOpacity(0.5);
        int completions = 0;
        f.animator.animateWindowOut([&] { ++completions; });
        QCOMPARE(f.content->transformOriginPoint(), QPointF(400, 300));
        f.frame(0); // the first tick applies the start values exactly
        QCOMPARE(f.content->scale(), 1.09);
        QCOMPARE(f.content->opacity(), 0.5);
        f.frame(0.105);
        QVERIFY(std::abs(f.content->scale() - 1.1225) < 1e-9);
        QVERIFY(std::abs(f.content->opacity() - 0.4375) < 1e-9);
        QCOMPARE(completions, 0);
        f.frame(0.105);
        QCOMPARE(f.content->scale(), 1.35);
        QCOMPARE(f.content->opacity(), 0.0);
        QCOMPARE(completions, 1);
        QVERIFY(!f.animator.isAnimating());
        QCOMPARE(f.links.runningCount(), 0);
    }

    void showStartsFromThePreparedValues()
    {
        Fixture f;
        f.animator.setContent(f.content);
        f.animator.prepareWindowForAppearance();
        QCOMPARE(f.content->scale(), 1.18);
        QCOMPARE(f.content->opacity(), 0.0);
        f.animator.animateWindowIn();
        f.frame(0);
        f.frame(0.135); // half of 0.27 s, easing out: 0.875 of the way
        QVERIFY(std::abs(f.content->scale() - (1.18 - 0.18 * 0.875)) < 1e-9);
        QVERIFY(std::abs(f.content->opacity() - 0.875) < 1e-9);
        f.frame(0.2);
        QCOMPARE(f.content->scale(), 1.0);
        QCOMPARE(f.content->opacity(), 1.0);
    }

    void aSupersededAnimationNeverCompletes()
    {
        // A second hide (an animated close during a hide on deactivation) runs from where the first one was;
        // only its own completion runs.
        Fixture f;
        f.animator.setContent(f.content);
        QStringList completed;
        f.animator.animateWindowOut([&] { completed << "first"; });
        f.frame(0);
        f.frame(0.1);
        const qreal reached = f.content->scale();
        f.animator.animateWindowOut([&] { completed << "second"; });
        QCOMPARE(f.content->scale(), reached);
        f.frame(0);
        f.frame(0.3);
        QCOMPARE(completed, QStringList{"second"});

        // A show during a hide drops the hide's completion.
        completed.clear();
        f.animator.animateWindowOut([&] { completed << "hide"; });
        f.frame(0);
        f.animator.animateWindowIn();
        f.frame(0);
        f.frame(0.5);
        QVERIFY(completed.isEmpty());
        QCOMPARE(f.content->scale(), 1.0);

        // Stopping drops it too.
        f.animator.animateWindowOut([&] { completed << "stopped"; });
        f.animator.stopWindowAnimation();
        f.frame(0.5);
        QVERIFY(completed.isEmpty());
    }

    void withoutALinkTheEndIsAppliedAtOnce()
    {
        Fixture f;
        f.links.setLinksCanStart(false);
        f.animator.setContent(f.content);
        int completions = 0;
        f.animator.animateWindowOut([&] { ++completions; });
        QCOMPARE(completions, 1);
        QCOMPARE(f.content->scale(), 1.35);
        QCOMPARE(f.content->opacity(), 0.0);
        QVERIFY(!f.animator.isAnimating());
    }

    void withoutContentTheCompletionRunsAtOnce()
    {
        Fixture f;
        int completions = 0;
        f.animator.animateWindowOut([&] { ++completions; });
        f.animator.animateWindowIn([&] { ++completions; });
        QCOMPARE(completions, 2);
        QCOMPARE(f.links.runningCount(), 0);
    }

    void contentGoneMidwayFinishesWithTheCompletion()
    {
        Fixture f;
        f.animator.setContent(f.content);
        int completions = 0;
        f.animator.animateWindowOut([&] { ++completions; });
        f.frame(0);
        delete f.content;
        f.frame(0.01);
        QCOMPARE(completions, 1);
        QVERIFY(!f.animator.isAnimating());
    }

    void aZeroDurationEndsOnTheFirstTick()
    {
        WindowDisplayLinkAnimation animation;
        animation.startScale = 2;
        animation.endScale = 3;
        animation.duration = 0;
        const auto frame = windowAnimationFrame(animation, 10);
        QCOMPARE(frame.progress, 1.0);
        QCOMPARE(frame.scale, 3.0);
    }

    // While it runs, the zoom draws a picture of the content at rest, made when it starts (here from a show it
    // interrupts), in the content's place: a frame shows what the content itself shows at that scale. When the
    // animation ends or is stopped, the content draws itself again.
    void theZoomDrawsAPictureOfTheContentAtRest()
    {
        Fixture f;
        f.scene.setSceneRect(0, 0, 800, 600);
        auto* panel = new QGraphicsRectItem(100, 100, 300, 200, f.content);
        panel->setBrush(QColor(200, 40, 40));
        panel->setPen(Qt::NoPen);
        const auto render = [&] {
            QImage image(800, 600, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::black);
            QPainter painter(&image);
            f.scene.render(&painter);
            return image;
        };
        f.animator.setContent(f.content);
        f.content->setScale(1.09);
        f.content->setOpacity(0.5);
        f.animator.animateWindowOut({});
        f.frame(0);
        f.frame(0.1);
        QGraphicsEffect* picture = f.content->graphicsEffect();
        QVERIFY(picture);
        f.content->setOpacity(1);
        const QImage pictured = render();
        picture->setEnabled(false);
        const QImage drawn = render();
        picture->setEnabled(true);
        // Alike but for the resampling along the panel's edges.
        qint64 differing = 0;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x)
                differing += pictured.pixel(x, y) != drawn.pixel(x, y);
        QVERIFY2(differing < 4 * (300 + 200) * 2, qPrintable(QString::number(differing)));
        QCOMPARE(pictured.pixel(250, 200), drawn.pixel(250, 200));
        QCOMPARE(pictured.pixel(20, 20), drawn.pixel(20, 20));

        f.frame(0.2);
        QVERIFY(!f.animator.isAnimating());
        QVERIFY(!f.content->graphicsEffect());
        f.animator.animateWindowIn();
        QVERIFY(f.content->graphicsEffect());
        f.animator.stopWindowAnimation();
        QVERIFY(!f.content->graphicsEffect());
    }

    void manyLinkFramesGiveOneMainTick()
    {
        // The main thread is busy for five frames: one tick waits, the others are dropped, and the animation
        // goes on from the clock.
        Fixture f;
        f.animator.setContent(f.content);
        f.animator.animateWindowOut({});
        f.frame(0);
        for (int i = 0; i < 5; ++i) {
            f.clock.advance(0.016);
            QCOMPARE(f.links.tickAll(), 1);
        }
        f.content->opacitySets = 0;
        f.clock.runPending();
        QCOMPARE(f.content->opacitySets, 1);
        const qreal expected = 1 + 0.35 * std::pow(0.08 / 0.21, 3);
        QVERIFY(std::abs(f.content->scale() - expected) < 1e-9);
    }
};

QUILLSPAN_TEST_MAIN(WindowAnimationTest)
#include "tst_WindowAnimation.moc"
