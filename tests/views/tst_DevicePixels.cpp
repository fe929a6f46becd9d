// Drawing in bands of device rows: a turned or scaled picture, or antialiased shapes of solid colours, drawn band by
// band give the same picture, byte for byte, as one draw, and no band is taller than the engine keeps on the
// calling thread.

#include "TestMain.h"
#include "views/DevicePixels.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

using namespace quill;

namespace {

// A picture with detail in every pixel, so a shifted or resampled row would show.
QImage patterned(int side, qreal ratio)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            image.setPixel(x, y, qRgba((x * 7) & 255, (y * 5) & 255, (x ^ y) & 255, 255));
    image.setDevicePixelRatio(ratio);
    return image;
}

struct Placement {
    qreal ratio = 1;
    qreal angle = 0;
    qreal scale = 1;
    bool antialiased = false;
    // Through a painter window and viewport that shift the drawing.
    bool shiftedViewport = false;
};

// What is drawn: a picture (drawInRowBands), or the search field's glass capsule, 280 x 40, of translucent fills
// and a rim (drawSolidShapesInRowBands).
enum class Shape { picture, capsule };

} // namespace

Q_DECLARE_METATYPE(Placement)
Q_DECLARE_METATYPE(Shape)

namespace {

// `shape` (of `side` device-independent pixels for a picture) drawn smoothed at an odd place, turned and scaled by
// `placement`, on a canvas of the same device pixel ratio; banded or in one call. `heights` gets the device rows of
// each band's clip (0: unclipped).
QImage drawn(Shape shape, int side, const Placement& placement, bool banded, QList<int>* heights = nullptr)
{
    const QImage picture = patterned(side, placement.ratio);
    QPainterPath capsule;
    capsule.addRoundedRect(QRectF(0, 0, 280, 40), 20, 20);
    const QRectF bounds = shape == Shape::picture ? QRectF(QPointF(0, 0), picture.deviceIndependentSize())
                                                  : capsule.boundingRect().adjusted(-1, -1, 1, 1);
    QImage canvas(QSize(400, 400) * placement.ratio, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(placement.ratio);
    canvas.fill(qRgb(10, 20, 30));
    QPainter painter(&canvas);
    if (placement.shiftedViewport) {
        painter.setWindow(0, 0, 400, 400);
        painter.setViewport(17, 9, 400, 400);
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing, placement.antialiased);
    painter.translate(133.37, 121.61);
    painter.rotate(placement.angle);
    painter.scale(placement.scale, placement.scale);
    const auto draw = [&] {
        if (heights) {
            // The clip in device pixels: seen without the painter's own transform.
            painter.save();
            painter.resetTransform();
            heights->append(painter.hasClipping() ? qRound(painter.clipBoundingRect().height() * placement.ratio) : 0);
            painter.restore();
        }
        if (shape == Shape::picture) {
            painter.drawImage(QPointF(0, 0), picture);
        } else {
            painter.fillPath(capsule, QColor(255, 255, 255, 38));
            painter.fillPath(capsule, QColor(0, 0, 0, 13));
            painter.strokePath(capsule, QPen(QColor(255, 255, 255, 64), 1));
        }
    };
    if (banded && shape == Shape::picture)
        drawInRowBands(&painter, bounds, draw);
    else if (banded)
        drawSolidShapesInRowBands(&painter, bounds, draw);
    else
        draw();
    painter.end();
    return canvas;
}

} // namespace

class tst_DevicePixels : public QObject {
    Q_OBJECT

private slots:
    void bandsDrawTheSamePicture_data()
    {
        QTest::addColumn<Shape>("shape");
        QTest::addColumn<int>("side");
        QTest::addColumn<Placement>("placement");
        QTest::addColumn<int>("bands");
        // A wiggle's small turns, a large turn, a scale, a 2x and a 1.5x screen; drawings of few rows and
        // antialiased painters and painters with a window and viewport keep one call; antialiased shapes of solid colours go in shorter bands on a 1x or 2x
        // screen, and keep one call scaled by a fraction or turned.
        QTest::newRow("turned, 115 rows") << Shape::picture << 115 << Placement{1, 2.3, 1, false} << 2;
        QTest::newRow("turned back, 115 rows") << Shape::picture << 115 << Placement{1, -3.7, 1, false} << 2;
        QTest::newRow("turned far") << Shape::picture << 300 << Placement{1, 30, 1, false} << 5;
        QTest::newRow("scaled") << Shape::picture << 120 << Placement{1, 0, 1.6, false} << 3;
        QTest::newRow("2x screen") << Shape::picture << 250 << Placement{2, -2.9, 1, false} << 3;
        QTest::newRow("1.5x screen") << Shape::picture << 250 << Placement{1.5, 2.9, 1, false} << 3;
        QTest::newRow("85 rows") << Shape::picture << 85 << Placement{1, 2.3, 1, false} << 1;
        QTest::newRow("antialiased") << Shape::picture << 200 << Placement{1, 2.3, 1, true} << 1;
        QTest::newRow("through a viewport") << Shape::picture << 200 << Placement{1, 2.3, 1, false, true} << 1;
        QTest::newRow("antialiased capsule") << Shape::capsule << 0 << Placement{1, 0, 1, true} << 4;
        QTest::newRow("antialiased capsule, 2x screen") << Shape::capsule << 0 << Placement{2, 0, 1, true} << 8;
        QTest::newRow("antialiased capsule, scaled") << Shape::capsule << 0 << Placement{1, 0, 0.87, true} << 1;
        QTest::newRow("antialiased capsule, turned") << Shape::capsule << 0 << Placement{1, 2.3, 1, true} << 1;
        QTest::newRow("antialiased capsule, through a viewport")
            << Shape::capsule << 0 << Placement{1, 0, 1, true, true} << 1;
    }
    void bandsDrawTheSamePicture()
    {
        QFETCH(Shape, shape);
        QFETCH(int, side);
        QFETCH(Placement, placement);
        QFETCH(int, bands);
        QList<int> heights;
        const QImage banded = drawn(shape, side, placement, true, &heights);
        QCOMPARE(heights.size(), bands);
        const int most = shape == Shape::picture ? kRowsPerBand : kAntialiasedRowsPerBand;
        for (int height : heights)
            QVERIFY2(height <= most, qPrintable(QString::number(height)));
        QVERIFY(banded == drawn(shape, side, placement, false));
    }
};

QUILLSPAN_TEST_MAIN(tst_DevicePixels)
#include "tst_DevicePixels.moc"
