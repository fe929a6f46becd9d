// Drawing in bands of device rows: a turned or scaled picture drawn band by band is the same picture, byte for
// byte, as one draw of it, and no band is taller than the engine keeps on the calling thread.

#include "TestMain.h"
#include "views/DevicePixels.h"

#include <QImage>
#include <QPainter>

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
};

} // namespace

Q_DECLARE_METATYPE(Placement)

namespace {

// `picture` drawn smoothed at an odd place, turned and scaled by `placement`, on a canvas of the same device
// pixel ratio; banded or in one call. `heights` gets the device rows of each band's clip (0: unclipped).
QImage drawn(const QImage& picture, const Placement& placement, bool banded, QList<int>* heights = nullptr)
{
    QImage canvas(QSize(400, 400) * placement.ratio, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(placement.ratio);
    canvas.fill(qRgb(10, 20, 30));
    QPainter painter(&canvas);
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
        painter.drawImage(QPointF(0, 0), picture);
    };
    if (banded)
        drawInRowBands(&painter, QRectF(QPointF(0, 0), picture.deviceIndependentSize()), draw);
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
        QTest::addColumn<int>("side");
        QTest::addColumn<Placement>("placement");
        QTest::addColumn<int>("bands");
        // A wiggle's small turns, a large turn, a scale, a 2x and a 1.5x screen; drawings of few rows and
        // antialiased painters keep one call.
        QTest::newRow("turned, 115 rows") << 115 << Placement{1, 2.3, 1, false} << 2;
        QTest::newRow("turned back, 115 rows") << 115 << Placement{1, -3.7, 1, false} << 2;
        QTest::newRow("turned far") << 300 << Placement{1, 30, 1, false} << 5;
        QTest::newRow("scaled") << 120 << Placement{1, 0, 1.6, false} << 3;
        QTest::newRow("2x screen") << 250 << Placement{2, -2.9, 1, false} << 3;
        QTest::newRow("1.5x screen") << 250 << Placement{1.5, 2.9, 1, false} << 3;
        QTest::newRow("85 rows") << 85 << Placement{1, 2.3, 1, false} << 1;
        QTest::newRow("antialiased") << 200 << Placement{1, 2.3, 1, true} << 1;
    }
    void bandsDrawTheSamePicture()
    {
        QFETCH(int, side);
        QFETCH(Placement, placement);
        QFETCH(int, bands);
        const QImage picture = patterned(side, placement.ratio);
        QList<int> heights;
        const QImage banded = drawn(picture, placement, true, &heights);
        QCOMPARE(heights.size(), bands);
        for (int height : heights)
            QVERIFY2(height <= kRowsPerBand, qPrintable(QString::number(height)));
        QVERIFY(banded == drawn(picture, placement, false));
    }
};

QUILLSPAN_TEST_MAIN(tst_DevicePixels)
#include "tst_DevicePixels.moc"
