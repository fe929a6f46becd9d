#include "TestMain.h"

#include "platform/ui/Images.h"

#include <QPainter>

#include <cmath>

using namespace quill;

namespace {

QImage filled(QSize size, QColor color)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// Left half `left`, right half `right`, split at x = split.
QImage split(QSize size, int at, QColor left, QColor right)
{
    QImage image = filled(size, right);
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, at, size.height()), left);
    return image;
}

bool isUniform(const QImage& image, QRgb expected)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != expected)
                return false;
    return true;
}

} // namespace

class TestImages : public QObject {
    Q_OBJECT

private slots:
    void blurKeepsAUniformImageUniform_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QColor>("color");
        QTest::addColumn<double>("radius");
        const QColor opaque(10, 200, 90);
        const QColor translucent(40, 80, 120, 128);
        QTest::newRow("small radius") << QSize(40, 30) << opaque << 0.6;
        QTest::newRow("direct") << QSize(64, 48) << opaque << 5.0;
        QTest::newRow("reduced") << QSize(200, 120) << opaque << 30.6;
        QTest::newRow("reduced, a full-size picture") << QSize(2000, 1250) << translucent << 22.0;
        QTest::newRow("radius wider than the image") << QSize(20, 10) << opaque << 50.0;
        QTest::newRow("translucent") << QSize(64, 48) << translucent << 12.0;
        QTest::newRow("one pixel") << QSize(1, 1) << opaque << 44.0;
        QTest::newRow("absurd radius") << QSize(30, 20) << opaque << 1e300;
    }
    void blurKeepsAUniformImageUniform()
    {
        QFETCH(QSize, size);
        QFETCH(QColor, color);
        QFETCH(double, radius);
        const QImage image = filled(size, color);
        const QImage blurred = Images::gaussianBlur(image, radius);
        QCOMPARE(blurred.size(), size);
        QVERIFY(isUniform(blurred, image.pixel(0, 0)));
        const QImage scaledAndBlurred = Images::scaledAndBlurred(image, 0.7, radius);
        QCOMPARE(scaledAndBlurred.size(), Images::scaled(image, 0.7).size());
        QVERIFY(isUniform(scaledAndBlurred, image.pixel(0, 0)));
    }

    // Scaling and blurring in one go, straight from the source, gives the two steps' picture to the eye: a busy
    // picture (colour blocks on a gradient, translucent parts) at the wallpaper's sizes, a small blur and an
    // enlargement.
    void scaledAndBlurredIsTheBlurOfTheScaledPicture_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("factor");
        QTest::addColumn<double>("radius");
        QTest::newRow("wallpaper 2880 x 1800") << QSize(2880, 1800) << 2000.0 / 2880 << 30.56;
        QTest::newRow("wallpaper 5120 x 2880") << QSize(5120, 2880) << 2000.0 / 5120 << 22.0;
        QTest::newRow("small radius: two steps") << QSize(300, 200) << 0.5 << 0.8;
        QTest::newRow("enlarged") << QSize(200, 120) << 1.5 << 20.0;
    }
    void scaledAndBlurredIsTheBlurOfTheScaledPicture()
    {
        QFETCH(QSize, size);
        QFETCH(double, factor);
        QFETCH(double, radius);
        QImage picture(size, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&picture);
        QLinearGradient gradient(0, 0, size.width(), size.height());
        gradient.setColorAt(0, QColor(20, 60, 140));
        gradient.setColorAt(1, QColor(230, 120, 40));
        painter.fillRect(picture.rect(), gradient);
        for (int i = 0; i < 60; ++i)
            painter.fillRect(QRect(i * 37 % size.width(), i * 53 % size.height(), size.width() / 12, size.height() / 9),
                             QColor::fromHsv(i * 47 % 360, 200, 230, i % 3 ? 255 : 90));
        painter.end();
        const QImage expected = Images::gaussianBlur(Images::scaled(picture, factor), radius);
        const QImage result = Images::scaledAndBlurred(picture, factor, radius);
        QCOMPARE(result.size(), expected.size());
        int largest = 0;
        double total = 0;
        for (int y = 0; y < result.height(); ++y) {
            const auto* a = reinterpret_cast<const QRgb*>(result.constScanLine(y));
            const auto* b = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
            for (int x = 0; x < result.width(); ++x)
                for (int shift : {0, 8, 16, 24}) {
                    const int difference = std::abs(int((a[x] >> shift) & 0xff) - int((b[x] >> shift) & 0xff));
                    largest = std::max(largest, difference);
                    total += difference;
                }
        }
        // Two approximations of one Gaussian: half a level apart on average, a few where colour blocks meet.
        const double mean = total / (double(result.width()) * result.height() * 4);
        QVERIFY2(mean < 1 && largest <= 12,
                 qPrintable(QStringLiteral("mean difference %1, largest %2 levels").arg(mean).arg(largest)));
    }

    void blurWithoutAPositiveRadiusReturnsTheInput_data()
    {
        QTest::addColumn<double>("radius");
        QTest::newRow("zero") << 0.0;
        QTest::newRow("negative") << -3.0;
        QTest::newRow("not a number") << std::nan("");
        QTest::newRow("infinite") << HUGE_VAL;
    }
    void blurWithoutAPositiveRadiusReturnsTheInput()
    {
        QFETCH(double, radius);
        const QImage image = split(QSize(10, 10), 5, Qt::black, Qt::white);
        QCOMPARE(Images::gaussianBlur(image, radius).cacheKey(), image.cacheKey());
    }

    // A vertical edge: the blur follows a Gaussian of the given deviation across it, and the clamped borders keep
    // every column constant from top to bottom and the far sides at their colours.
    void blurSpreadsAnEdgeByTheRadiusWithClampedBorders_data()
    {
        QTest::addColumn<double>("radius");
        QTest::newRow("direct") << 4.0;
        QTest::newRow("reduced") << 20.0;
    }
    void blurSpreadsAnEdgeByTheRadiusWithClampedBorders()
    {
        QFETCH(double, radius);
        const int width = int(radius * 16);
        const int edge = width / 2;
        const QImage blurred = Images::gaussianBlur(split(QSize(width, 40), edge, Qt::black, Qt::white), radius);
        const auto grey = [&](int x, int y) { return qRed(blurred.pixel(x, y)); };
        for (int x = 0; x < width; x += 7)
            for (int y = 1; y < 40; ++y)
                QCOMPARE(grey(x, y), grey(x, 0));
        QCOMPARE(grey(0, 0), 0);
        QCOMPARE(grey(width - 1, 0), 255);
        // Normal distribution across the boundary (between pixels edge - 1 and edge): half at the boundary, 84 %
        // one deviation into the white side, 16 % one deviation into the black.
        const auto across = [&](int offset) { return (grey(edge - 1 + offset, 20) + grey(edge + offset, 20)) / 2.0; };
        QVERIFY2(std::abs(across(0) - 127.5) <= 3, qPrintable(QString::number(across(0))));
        QVERIFY2(std::abs(across(int(radius)) - 214.5) <= 8, qPrintable(QString::number(across(int(radius)))));
        QVERIFY2(std::abs(across(-int(radius)) - 40.5) <= 8, qPrintable(QString::number(across(-int(radius)))));
    }

    // A mask of one colour blurs as one channel, to exactly the coverage the colour picture's blur gives.
    void alphaMaskBlursLikeItsPicture_data()
    {
        QTest::addColumn<double>("radius");
        QTest::newRow("direct") << 1.5;
        QTest::newRow("reduced") << 4.5;
    }
    void alphaMaskBlursLikeItsPicture()
    {
        QFETCH(double, radius);
        QImage picture(61, 23, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        {
            QPainter p(&picture);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QColor(0, 0, 0, 77));
            p.setBrush(QColor(0, 0, 0, 200));
            p.drawEllipse(QRectF(3.3, 2.7, 30.5, 15.2));
            p.drawRect(QRectF(40.5, 0, 20, 12));
        }
        const QImage mask = Images::gaussianBlur(picture.convertToFormat(QImage::Format_Alpha8), radius);
        QCOMPARE(mask.format(), QImage::Format_Alpha8);
        QCOMPARE(mask.convertToFormat(QImage::Format_ARGB32_Premultiplied), Images::gaussianBlur(picture, radius));
    }

    void scaledRoundsTheSize_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<double>("factor");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("wallpaper to 2000") << QSize(2880, 1800) << 2000.0 / 2880.0 << QSize(2000, 1250);
        QTest::newRow("5K to 2000") << QSize(5120, 2880) << 2000.0 / 5120.0 << QSize(2000, 1125);
        QTest::newRow("never below one pixel") << QSize(10, 3) << 0.01 << QSize(1, 1);
        QTest::newRow("enlarged") << QSize(100, 50) << 1.5 << QSize(150, 75);
        QTest::newRow("zero factor") << QSize(10, 10) << 0.0 << QSize();
        QTest::newRow("absurd factor") << QSize(10, 10) << 1e9 << QSize();
    }
    void scaledRoundsTheSize()
    {
        QFETCH(QSize, size);
        QFETCH(double, factor);
        QFETCH(QSize, expected);
        const QImage result = Images::scaled(filled(size, Qt::red), factor);
        QCOMPARE(result.isNull() ? QSize() : result.size(), expected);
    }

    void colorControls_data()
    {
        QTest::addColumn<QColor>("input");
        QTest::addColumn<double>("saturation");
        QTest::addColumn<double>("contrast");
        QTest::addColumn<double>("brightness");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("neutral") << QColor(10, 200, 90) << 1.0 << 1.0 << 0.0 << QColor(10, 200, 90);
        // Luma of (200, 100, 50) with 0.2125, 0.7154, 0.0721: 117.65.
        QTest::newRow("no saturation is luma") << QColor(200, 100, 50) << 0.0 << 1.0 << 0.0 << QColor(118, 118, 118);
        QTest::newRow("more saturation") << QColor(200, 100, 50) << 1.22 << 1.0 << 0.0 << QColor(218, 96, 35);
        QTest::newRow("grey keeps under saturation") << QColor(90, 90, 90) << 1.22 << 1.0 << 0.0 << QColor(90, 90, 90);
        QTest::newRow("contrast around mid-grey") << QColor(0, 128, 255) << 1.0 << 1.02 << 0.0 << QColor(0, 128, 255);
        QTest::newRow("contrast spreads") << QColor(27, 128, 228) << 1.0 << 1.5 << 0.0 << QColor(0, 128, 255);
        QTest::newRow("brightness") << QColor(100, 100, 100) << 1.0 << 1.0 << 0.1 << QColor(126, 126, 126);
        QTest::newRow("clamped") << QColor(250, 5, 128) << 3.0 << 1.0 << 0.0 << QColor(255, 0, 252);
        QTest::newRow("translucent") << QColor(0, 0, 255, 128) << 0.0 << 1.0 << 0.0 << QColor(18, 18, 18, 128);
        QTest::newRow("transparent") << QColor(0, 0, 0, 0) << 1.0 << 1.0 << 0.5 << QColor(0, 0, 0, 0);
        QTest::newRow("huge saturation") << QColor(130, 120, 110) << 1e12 << 1.0 << 0.0 << QColor(255, 0, 0);
        QTest::newRow("not a number") << QColor(130, 120, 110) << std::nan("") << 1.0 << 0.0 << QColor(0, 0, 0);
        QTest::newRow("infinite brightness") << QColor(10, 20, 30) << 1.0 << 1.0 << HUGE_VAL << QColor(255, 255, 255);
        QTest::newRow("infinite on transparent") << QColor(0, 0, 0, 0) << 1.0 << 1.0 << HUGE_VAL << QColor(0, 0, 0, 0);
    }
    void colorControls()
    {
        QFETCH(QColor, input);
        QFETCH(double, saturation);
        QFETCH(double, contrast);
        QFETCH(double, brightness);
        QFETCH(QColor, expected);
        // The picture handed over is changed in place; one still held elsewhere is left as it was.
        const QImage held = filled(QSize(3, 2), input);
        const QImage result = Images::colorControls(held, saturation, contrast, brightness);
        QCOMPARE(held, filled(QSize(3, 2), input));
        QCOMPARE(Images::colorControls(filled(QSize(3, 2), input), saturation, contrast, brightness), result);
        const QColor actual = result.pixelColor(2, 1);
        QVERIFY2(std::abs(actual.red() - expected.red()) <= 1 && std::abs(actual.green() - expected.green()) <= 1 &&
                     std::abs(actual.blue() - expected.blue()) <= 1 && actual.alpha() == expected.alpha(),
                 qPrintable(actual.name(QColor::HexArgb)));
    }

    void cropKeepsThePartInside_data()
    {
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("inside") << QRect(2, 3, 4, 5) << QRect(2, 3, 4, 5);
        QTest::newRow("whole") << QRect(0, 0, 10, 10) << QRect(0, 0, 10, 10);
        QTest::newRow("overlapping") << QRect(-2, 8, 5, 5) << QRect(0, 8, 3, 2);
        QTest::newRow("outside") << QRect(20, 20, 5, 5) << QRect();
        QTest::newRow("empty") << QRect(2, 2, 0, 4) << QRect();
    }
    void cropKeepsThePartInside()
    {
        QFETCH(QRect, rect);
        QFETCH(QRect, expected);
        QImage image = filled(QSize(10, 10), Qt::black);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x)
                image.setPixel(x, y, qRgb(x * 20, y * 20, 0));
        const QImage cropped = Images::crop(image, rect);
        if (expected.isEmpty()) {
            QVERIFY(cropped.isNull());
            return;
        }
        QCOMPARE(cropped.size(), expected.size());
        QCOMPARE(cropped.pixel(0, 0), image.pixel(expected.topLeft()));
        QCOMPARE(cropped.pixel(cropped.width() - 1, cropped.height() - 1), image.pixel(expected.bottomRight()));
    }

    void nearlyBlack_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<bool>("expected");
        QTest::newRow("black") << filled(QSize(16, 16), Qt::black) << true;
        QTest::newRow("transparent") << filled(QSize(64, 64), Qt::transparent) << true;
        QTest::newRow("null") << QImage() << true;
        QTest::newRow("mean exactly 3") << filled(QSize(16, 16), QColor(3, 3, 3)) << false;
        QImage justBelow = filled(QSize(16, 16), QColor(3, 3, 3));
        justBelow.setPixel(5, 5, qRgb(2, 3, 3));
        QTest::newRow("mean just below 3") << justBelow << true;
        QImage one8 = filled(QSize(16, 16), Qt::black);
        one8.setPixel(0, 0, qRgb(0, 8, 0));
        QTest::newRow("one channel value of 8") << one8 << false;
        QImage one7 = filled(QSize(16, 16), Qt::black);
        one7.setPixel(15, 15, qRgb(7, 7, 7));
        QTest::newRow("largest 7") << one7 << true;
        QTest::newRow("dark grey") << filled(QSize(1920, 1080), QColor(20, 20, 20)) << false;
        QTest::newRow("bright") << filled(QSize(300, 200), Qt::white) << false;
    }
    void nearlyBlack()
    {
        QFETCH(QImage, image);
        QFETCH(bool, expected);
        QCOMPARE(Images::isNearlyBlack(image), expected);
    }

    void renderAtScale_data()
    {
        QTest::addColumn<QSizeF>("points");
        QTest::addColumn<double>("scale");
        QTest::addColumn<Images::PixelRounding>("rounding");
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<double>("ratio");
        using R = Images::PixelRounding;
        QTest::newRow("drag image at 2") << QSizeF(72, 72) << 2.0 << R::Down << QSize(144, 144) << 2.0;
        QTest::newRow("drag image at 1.5") << QSizeF(72.5, 10) << 1.5 << R::Down << QSize(108, 15) << 1.5;
        QTest::newRow("icon at 2") << QSizeF(96, 96) << 2.0 << R::Up << QSize(192, 192) << 2.0;
        QTest::newRow("tile rounds up") << QSizeF(16.34, 16.34) << 2.0 << R::Up << QSize(33, 33) << 2.0;
        QTest::newRow("icons never below scale 1") << QSizeF(10, 10) << 0.5 << R::Up << QSize(10, 10) << 1.0;
        QTest::newRow("icons at least a pixel") << QSizeF(0, 0) << 2.0 << R::Up << QSize(1, 1) << 2.0;
    }
    void renderAtScale()
    {
        QFETCH(QSizeF, points);
        QFETCH(double, scale);
        QFETCH(Images::PixelRounding, rounding);
        QFETCH(QSize, pixels);
        QFETCH(double, ratio);
        const QImage source = filled(QSize(32, 32), Qt::red);
        const QImage result = Images::renderAtScale(source, points, scale, rounding);
        QCOMPARE(result.size(), pixels);
        QCOMPARE(result.devicePixelRatio(), ratio);
        QCOMPARE(result.pixel(pixels.width() / 2, pixels.height() / 2), qRgb(255, 0, 0));
    }

    void renderAtScaleReturnsTheInputWithoutABitmap_data()
    {
        QTest::addColumn<QSizeF>("points");
        QTest::addColumn<double>("scale");
        QTest::newRow("truncated to nothing") << QSizeF(0.4, 10) << 1.0;
        QTest::newRow("no scale") << QSizeF(72, 72) << 0.0;
        QTest::newRow("absurd") << QSizeF(1e7, 10) << 2.0;
    }
    void renderAtScaleReturnsTheInputWithoutABitmap()
    {
        QFETCH(QSizeF, points);
        QFETCH(double, scale);
        const QImage source = filled(QSize(8, 8), Qt::blue);
        QCOMPARE(Images::renderAtScale(source, points, scale, Images::PixelRounding::Down).cacheKey(),
                 source.cacheKey());
    }
};

QUILLSPAN_TEST_MAIN(TestImages)
#include "tst_Images.moc"
