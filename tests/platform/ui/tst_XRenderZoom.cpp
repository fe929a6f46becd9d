// The X server's zoom of a picture over a real window on a display of the test's own: what the window shows beside
// what Qt draws for the same scale and opacity, on an opaque and a translucent window; the server's memory after
// many zooms; a window that goes away under a running zoom; what it refuses.

#include "VirtualDisplay.h"

#include "platform/ui/XRenderZoom.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <algorithm>

using namespace quill;

namespace {

// A window that Qt never paints, mapped at the top-left corner of the screen.
std::unique_ptr<QWindow> shownWindow(QSize size, bool translucent)
{
    auto window = std::make_unique<QWindow>();
    window->setSurfaceType(QSurface::RasterSurface);
    window->setFlag(Qt::FramelessWindowHint);
    if (translucent) {
        QSurfaceFormat format;
        format.setAlphaBufferSize(8);
        window->setFormat(format);
    }
    window->setGeometry(QRect(QPoint(0, 0), size));
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return nullptr;
    return window;
}

// A picture with smooth and sharp parts: a diagonal gradient, a white square of 40 px at (100, 80), a band of
// one-pixel stripes and a half-transparent corner.
QImage samplePicture(QSize size)
{
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&picture);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(30, 80, 160));
    gradient.setColorAt(1, QColor(220, 140, 40));
    painter.fillRect(picture.rect(), gradient);
    painter.fillRect(100, 80, 40, 40, Qt::white);
    for (int x = 200; x < 300; x += 2)
        painter.fillRect(x, 150, 1, 60, QColor(0, 160, 0));
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(0, size.height() - 50, 50, 50, QColor(255, 0, 0, 128));
    return picture;
}

// What Qt's raster engine draws for the same frame on a cleared window.
QImage qtFrame(QSize area, const QImage& picture, QPoint origin, double scale, double opacity)
{
    QImage frame(area, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    QPainter painter(&frame);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(opacity);
    const QPointF centre = QRectF(origin, picture.size()).center();
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
    painter.drawImage(origin, picture);
    return frame;
}

// What the window shows, premultiplied: an opaque window shows the colours over black.
QImage shown(QWindow& window)
{
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The largest difference in a colour channel between two premultiplied frames within `area`.
int largestDifference(const QImage& a, const QImage& b, QRect area)
{
    int largest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* left = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* right = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x)
            largest = std::max({largest, std::abs(qRed(left[x]) - qRed(right[x])),
                                std::abs(qGreen(left[x]) - qGreen(right[x])),
                                std::abs(qBlue(left[x]) - qBlue(right[x]))});
    }
    return largest;
}

qint64 serverMemoryKiB()
{
    QFile status(QStringLiteral("/proc/%1/status").arg(test::programDisplay()->serverProcessId()));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLongLong();
    return -1;
}

} // namespace

// Every request the zoom sends is one the server takes (XErrorFreeTest).
class XRenderZoomTest : public test::XErrorFreeTest {
    Q_OBJECT

private slots:
    void drawsWhatQtDraws_data()
    {
        QTest::addColumn<bool>("translucent");
        QTest::addColumn<double>("scale");
        QTest::addColumn<double>("opacity");
        QTest::newRow("opaque, at rest") << false << 1.0 << 1.0;
        QTest::newRow("opaque, show's start") << false << 1.18 << 0.3;
        QTest::newRow("opaque, hide's end") << false << 1.35 << 0.05;
        QTest::newRow("translucent, half-way") << true << 1.1225 << 0.4375;
        QTest::newRow("translucent, scaled") << true << 1.35 << 1.0;
    }
    void drawsWhatQtDraws()
    {
        QFETCH(bool, translucent);
        QFETCH(double, scale);
        QFETCH(double, opacity);
        const QSize area(600, 400);
        const QPoint origin(100, 50);
        const auto window = shownWindow(area, translucent);
        QVERIFY(window);
        const QImage picture = samplePicture(QSize(400, 300));
        const auto zoom = XRenderZoom::create(window.get(), picture, origin);
        QVERIFY(zoom);
        zoom->draw(scale, opacity);
        const QImage frame = shown(*window);
        const QImage expected = qtFrame(area, picture, origin, scale, opacity);
        QCOMPARE(frame.size(), area);
        // Bilinear filtering on either side, with weights of another precision. Along the picture's edges the
        // server blends the last pixels with the transparent outside where Qt cuts them off: the launcher's
        // picture covers the window, so its edges are never on screen.
        const QRectF scaled(QPointF(300, 200) - QPointF(200, 150) * scale, QSizeF(400, 300) * scale);
        const QRect inside = scaled.toAlignedRect().adjusted(2, 2, -2, -2) & QRect(QPoint(), area);
        const int largest = largestDifference(frame, expected, inside);
        QVERIFY2(largest <= 4, qPrintable(QStringLiteral("largest difference %1").arg(largest)));
        // The white square, 40 px at (200, 130) in the window, scaled about the picture's centre (300, 200): its
        // middle lands at 300 + (220 - 300) * scale, 200 + (150 - 200) * scale. Outside the picture, nothing.
        const QPoint middle(qRound(300 + (220 - 300) * scale), qRound(200 + (150 - 200) * scale));
        QVERIFY(std::abs(qRed(frame.pixel(middle)) - qRound(255 * opacity)) <= 2);
        QCOMPARE(frame.pixel(20, 20) & 0xffffff, 0u);
    }

    void theServerFreesWhatAZoomLeaves()
    {
        // Thirty full-screen pictures would hold 240 MB of the server's memory if they stayed.
        const auto window = shownWindow(QSize(1920, 1080), false);
        QVERIFY(window);
        const QImage picture = samplePicture(QSize(1920, 1080));
        const auto once = [&] {
            const auto zoom = XRenderZoom::create(window.get(), picture, {});
            QVERIFY(zoom);
            zoom->draw(1.2, 0.5);
        };
        once();
        test::waitForQtRequests();
        const qint64 before = serverMemoryKiB();
        QVERIFY(before > 0);
        for (int i = 0; i < 30; ++i)
            once();
        test::waitForQtRequests();
        const qint64 grown = serverMemoryKiB() - before;
        QVERIFY2(grown < 64 * 1024, qPrintable(QStringLiteral("the server grew by %1 KiB").arg(grown)));
    }

    void aWindowThatGoesAwayEndsTheZoomQuietly()
    {
        auto window = shownWindow(QSize(400, 300), false);
        QVERIFY(window);
        auto zoom = XRenderZoom::create(window.get(), samplePicture(QSize(400, 300)), {});
        QVERIFY(zoom);
        zoom->draw(1.1, 0.5);
        window.reset();
        zoom->draw(1.2, 0.4);
        // No X error (see cleanup) from a draw or the freeing after the window has gone.
        zoom.reset();
    }

    void refusesWhatItCannotDraw()
    {
        QWindow notCreated;
        QVERIFY(!XRenderZoom::create(&notCreated, samplePicture(QSize(40, 30)), {}));
        const auto window = shownWindow(QSize(400, 300), false);
        QVERIFY(window);
        QVERIFY(!XRenderZoom::create(window.get(), QImage(), {}));
        QVERIFY(!XRenderZoom::create(nullptr, samplePicture(QSize(40, 30)), {}));
    }
};

QUILLSPAN_DISPLAY_TEST_MAIN(XRenderZoomTest)
#include "tst_XRenderZoom.moc"
