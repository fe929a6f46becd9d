/*
 * Tests the item that fills the desktop with a blurred capture of the screen's wallpaper over a
 * darkening vignette, and shows the vignette alone while no picture is shown. Each test drives the
 * view through a GatedWallpaperSource, which holds every capture request until the test releases a
 * picture for it, so results arrive in a chosen order. The finish helper pairs a release with the
 * view's captureFinished signal. init and cleanup give each test a fresh source. captureGeneration
 * shows whether prepareBackground started a capture, and which request a finished result belonged
 * to.
 */
#include "TestMain.h"

#include "FakeWallpaperSource.h"
#include "views/DesktopBackgroundView.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QSignalSpy>

#include <cmath>

using namespace quill;
using quill::test::GatedWallpaperSource;

namespace {

// Builds a uniformly coloured picture in the premultiplied format, 64 x 40 by default to match the
// default display geometry.
QImage solid(QColor colour, QSize size = {64, 40})
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// A display with the given name and native geometry; the third value is always passed as 1.
WallpaperDisplay display(const QString& name, QRect geometry = {0, 0, 64, 40})
{
    return {name, geometry, 1};
}

// Samples only the centre pixel: a picture counts as red when that pixel is strongly red with
// little blue, whatever its edges look like.
bool isReddish(const QImage& picture)
{
    const QColor c = picture.pixelColor(picture.width() / 2, picture.height() / 2);
    return c.red() > 200 && c.blue() < 40;
}

bool isBluish(const QImage& picture)
{
    const QColor c = picture.pixelColor(picture.width() / 2, picture.height() / 2);
    return c.blue() > 200 && c.red() < 40;
}

// Paints the view once into a transparent image of the view's size, with no style option or
// widget, so tests see exactly what paint draws.
QImage render(DesktopBackgroundView& view)
{
    QImage image(view.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    view.paint(&painter, nullptr, nullptr);
    return image;
}

} // namespace

class TestDesktopBackgroundView : public QObject {
    Q_OBJECT

private:
    // Made by init before each test and closed and dropped by cleanup after it, so no waiting
    // request carries over between tests.
    std::shared_ptr<GatedWallpaperSource> source;

    // Hands the oldest waiting capture its picture and waits until the view has dealt with the result.
    static bool finish(GatedWallpaperSource& gate, QSignalSpy& finished, const QImage& picture)
    {
        // The count is taken before the release because the view may emit captureFinished during
        // release itself; then the first check passes without waiting, otherwise it waits up to 5
        // s for the result.
        const int before = int(finished.count());
        gate.release(picture);
        return finished.count() > before || finished.wait(5000);
    }

private slots:
    void init() { source = std::make_shared<GatedWallpaperSource>(); }
    void cleanup()
    {
        source->close();
        source.reset();
    }

    // --- the picture pipeline ---

    void blurRadiusShrinksWithThePicture_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("radius");
        // Above 2000 the radius scales by 2000 over the longest side: 44 x 2000 / 2880 ≈ 30.56.
        QTest::newRow("2880 wide") << QSize(2880, 1800) << 44 * 2000.0 / 2880;
        QTest::newRow("2000 wide keeps its size") << QSize(2000, 1250) << 44.0;
        QTest::newRow("small") << QSize(300, 200) << 44.0;
        // The longest side counts whether it is the width or the height: 44 x 2000 / 4000 = 22.
        QTest::newRow("4000 tall") << QSize(1000, 4000) << 22.0;
        // Past 4000 the divisor stops growing, so 9000 wide still gives 22 rather than 44 x 2000 /
        // 9000.
        QTest::newRow("from 4000 on the radius stays") << QSize(9000, 5000) << 22.0;
    }
    void blurRadiusShrinksWithThePicture()
    {
        QFETCH(QSize, size);
        QFETCH(double, radius);
        QCOMPARE(wallpaperBlurRadius(size), radius);
    }

    void pipelineReducesAndKeepsEdgesOpaque()
    {
        const QImage reduced = renderBlurredWallpaper(solid(QColor(40, 90, 160), QSize(2880, 1800)));
        // The longest side is brought down to 2000 keeping the aspect ratio: 2880 x 1800 times
        // 2000/2880 gives 2000 x 1250.
        QCOMPARE(reduced.size(), QSize(2000, 1250));
        // A uniform picture stays uniform up to its corners: the blur clamps at the edges instead of fading.
        const QRgb centre = reduced.pixel(1000, 625);
        // The four corners and the middle of the top edge are where a blur that mixed in outside
        // pixels would lose alpha or colour; each channel may differ from the centre by 1 for
        // rounding.
        for (QPoint p : {QPoint(0, 0), QPoint(1999, 0), QPoint(0, 1249), QPoint(1999, 1249), QPoint(1000, 0)}) {
            const QRgb edge = reduced.pixel(p);
            QCOMPARE(qAlpha(edge), 255);
            QVERIFY(std::abs(qRed(edge) - qRed(centre)) <= 1);
            QVERIFY(std::abs(qBlue(edge) - qBlue(centre)) <= 1);
        }
        // A null input gives a null output, not a blank image.
        QVERIFY(renderBlurredWallpaper(QImage()).isNull());
    }

    // --- requests and results ---

    void pictureReplacesTheFallback()
    {
        DesktopBackgroundView view(source);
        QSignalSpy finished(&view, &DesktopBackgroundView::captureFinished);
        QVERIFY(!view.isShowingPicture());
        // A first request starts capture 1 at once and records A as the prepared screen before any
        // result arrives.
        view.prepareBackground(display("A"), false);
        QCOMPARE(view.captureGeneration(), 1);
        QVERIFY(view.isCapturing());
        QCOMPARE(view.preparedScreenIdentifier(), std::optional<QString>("A"));
        QVERIFY(finish(*source, finished, solid(Qt::red)));
        QVERIFY(view.isShowingPicture());
        QVERIFY(isReddish(view.picture()));
        QVERIFY(!view.isCapturing());
        // The source received the display exactly as passed, name and geometry alike.
        QCOMPARE(source->requests().first(), display("A"));

        // Same screen, not forced, picture shown: nothing starts.
        view.prepareBackground(display("A"), false);
        QCOMPARE(view.captureGeneration(), 1);
        QVERIFY(!view.isCapturing());
    }

    void failedCaptureKeepsWhatWasShown_data()
    {
        QTest::addColumn<QImage>("failure");
        QTest::newRow("no picture") << QImage();
        QTest::newRow("nearly black picture") << solid(QColor(2, 2, 2));
    }
    void failedCaptureKeepsWhatWasShown()
    {
        QFETCH(QImage, failure);
        DesktopBackgroundView view(source);
        QSignalSpy finished(&view, &DesktopBackgroundView::captureFinished);

        // Without a picture shown the fallback stays.
        view.prepareBackground(display("A"), false);
        QVERIFY(finish(*source, finished, failure));
        QVERIFY(!view.isShowingPicture());

        // A forced refresh that fails keeps the old picture.
        view.prepareBackground(display("A"), true);
        QVERIFY(finish(*source, finished, solid(Qt::red)));
        QVERIFY(isReddish(view.picture()));
        view.prepareBackground(display("A"), true);
        // Three captures so far: the failed first one, the forced one that gave red, and this
        // forced one.
        QCOMPARE(view.captureGeneration(), 3);
        QVERIFY(finish(*source, finished, failure));
        QVERIFY(view.isShowingPicture());
        QVERIFY(isReddish(view.picture()));
    }

    void anotherScreenClearsThePictureAtOnce()
    {
        DesktopBackgroundView view(source);
        QSignalSpy finished(&view, &DesktopBackgroundView::captureFinished);
        view.prepareBackground(display("A"), false);
        QVERIFY(finish(*source, finished, solid(Qt::red)));

        // Screen B is 32 x 20 at x 64; the check on the last request shows this geometry reaching
        // the source.
        view.prepareBackground(display("B", QRect(64, 0, 32, 20)), false);
        QVERIFY(!view.isShowingPicture());
        QCOMPARE(view.preparedScreenIdentifier(), std::optional<QString>("B"));
        // Even a failure now leaves the fallback: the old screen's picture is gone for good.
        QVERIFY(finish(*source, finished, QImage()));
        QVERIFY(!view.isShowingPicture());
        QCOMPARE(source->requests().last().nativeGeometry, QRect(64, 0, 32, 20));

        // Same screen B, not forced, but with no picture shown, so a new capture still starts, and
        // this one succeeds.
        view.prepareBackground(display("B", QRect(64, 0, 32, 20)), false);
        QVERIFY(finish(*source, finished, solid(Qt::blue, QSize(32, 20))));
        QVERIFY(isBluish(view.picture()));
    }

    void staleResultIsDropped()
    {
        DesktopBackgroundView view(source);
        QSignalSpy finished(&view, &DesktopBackgroundView::captureFinished);
        view.prepareBackground(display("A"), true);
        // Waits until the source holds the first request, so the second forced request really
        // overlaps it.
        QVERIFY(source->waitForRequests(1));
        view.prepareBackground(display("A"), true);
        QCOMPARE(view.captureGeneration(), 2);

        // The first capture returns after the second request began: dropped.
        QVERIFY(finish(*source, finished, solid(Qt::red)));
        // The signal's first argument is the generation of the result just handled: 1 is older
        // than the current 2, so it is ignored and capture 2 stays pending.
        QCOMPARE(finished.last().first().toInt(), 1);
        QVERIFY(!view.isShowingPicture());
        QVERIFY(view.isCapturing());

        QVERIFY(finish(*source, finished, solid(Qt::blue)));
        QCOMPARE(finished.last().first().toInt(), 2);
        QVERIFY(isBluish(view.picture()));
        QVERIFY(!view.isCapturing());
    }

    void screenWithoutNameHasNoIdentifier()
    {
        DesktopBackgroundView view(source);
        QSignalSpy finished(&view, &DesktopBackgroundView::captureFinished);
        view.prepareBackground(display("A"), false);
        QVERIFY(finish(*source, finished, solid(Qt::red)));
        // An empty name gives no identifier, which differs from A, so the red picture is cleared.
        view.prepareBackground(display(QString()), false);
        QCOMPARE(view.preparedScreenIdentifier(), std::nullopt);
        QVERIFY(!view.isShowingPicture());
        QVERIFY(finish(*source, finished, solid(Qt::blue)));
        // An unnamed screen equals only an unnamed screen.
        view.prepareBackground(display(QString()), false);
        // Still 2: the prepared screen is unnamed too and its picture is shown, so no capture
        // starts.
        QCOMPARE(view.captureGeneration(), 2);
    }

    void withoutCaptureSupportTheFallbackStays()
    {
        // This source cannot capture, yet the view still emits captureFinished and ends with
        // nothing pending.
        DesktopBackgroundView view(std::make_shared<NoWallpaperSource>());
        QSignalSpy finished(&view, &DesktopBackgroundView::captureFinished);
        view.prepareBackground(display("A"), true);
        QVERIFY(finished.wait(5000));
        QVERIFY(!view.isShowingPicture());
        QVERIFY(!view.isCapturing());
    }

    void destroyingTheViewCancelsItsCapture()
    {
        // Made on the heap so it can be deleted while the gate still holds its capture.
        auto* view = new DesktopBackgroundView(source);
        view->prepareBackground(display("A"), false);
        QVERIFY(source->waitForRequests(1));
        delete view;
        source->release(solid(Qt::red));
        // The result comes back to a view that is gone; nothing may touch it.
        QTest::qWait(50);
        QCoreApplication::processEvents();
    }

    void theLaunchersOwnWindowIsKeptOutOfTheCapture()
    {
        QGraphicsScene scene;
        QGraphicsView window(&scene);
        // The native id of the window showing the scene; it must be the only window the view asks
        // the source to leave out.
        const auto id = quint32(window.winId());
        auto* view = new DesktopBackgroundView(source);
        QSignalSpy finished(view, &DesktopBackgroundView::captureFinished);
        scene.addItem(view); // entering the scene prepares the picture
        QCOMPARE(view->captureGeneration(), 1);
        QCOMPARE(source->excludedWindows(), QList<quint32>{id});
        QVERIFY(finish(*source, finished, solid(Qt::red)));
    }

    // --- looks ---

    void backdropIsTransparentToTheMouseAndDarkensTowardsTheTop()
    {
        DesktopBackgroundView view(source);
        // With no accepted buttons, clicks pass through the backdrop to whatever lies beneath.
        QCOMPARE(view.acceptedMouseButtons(), Qt::NoButton);
        view.setSize({100, 200});
        const QImage fallback = render(view);
        // The fallback is fully opaque, even in its top row.
        QCOMPARE(qAlpha(fallback.pixel(50, 0)), 255);
        // The vignette is darkest at the top, clear at 52 % and darker again at the bottom.
        QVERIFY(qGray(fallback.pixel(50, 1)) < qGray(fallback.pixel(50, 104)));
        QVERIFY(qGray(fallback.pixel(50, 198)) < qGray(fallback.pixel(50, 104)));
        // The top is darker than the bottom, not just darker than the middle.
        QVERIFY(qGray(fallback.pixel(50, 1)) < qGray(fallback.pixel(50, 198)));

        QSignalSpy finished(&view, &DesktopBackgroundView::captureFinished);
        view.prepareBackground(display("A"), false);
        QVERIFY(finish(*source, finished, solid(QColor(250, 250, 250))));
        const QImage picture = render(view);
        // The picture shows through the tint (black 0.18) at the clear band of the vignette.
        QVERIFY(std::abs(qRed(picture.pixel(50, 104)) - int(250 * 0.82)) <= 6);
    }
};

QUILLSPAN_TEST_MAIN(TestDesktopBackgroundView)
#include "tst_DesktopBackgroundView.moc"
