/*
 * Qt Test cases for HotCornerSelectionView at its 150 × 96 size. They cover the static hit test
 * cornerAt, the inset screenRect, presses that toggle bits in HotCornerOptions and emit
 * selectionChanged, and round-tripping and drawing all sixteen masks. A pixel-level check confirms
 * that the tick marks stay inside their corner triangles in light and dark appearance at 1× and
 * 2×. The hit-test rows fix the bit values: 1 for top-left, 2 for top-right, 4 for bottom-left and
 * 8 for bottom-right.
 */
#include "TestMain.h"

#include "settings/HotCornerSelectionView.h"
#include "views/Auxiliary.h"

#include <QPainterPath>
#include <QPainterPathStroker>

#include <QSignalSpy>

using namespace quill;

class TestHotCornerSelectionView : public QObject {
    Q_OBJECT

private slots:
    // The screen rect spans x 17 to 133 and y 16 to 80. A point on its top edge (y 16) or right
    // edge (x 133) misses, while y 17 and y 80 still hit. The middle of the screen belongs to no
    // corner.
    void hitTest_data()
    {
        QTest::addColumn<QPointF>("point");
        QTest::addColumn<qint64>("corner"); // 0: none
        // Widget coordinates (y down) at 150 x 96; the top squares own the 4-point band where the columns overlap.
        QTest::newRow("top-left corner point") << QPointF(17, 17) << qint64(1);
        QTest::newRow("above the top-left square") << QPointF(17, 16) << qint64(0);
        QTest::newRow("overlap band, left") << QPointF(20, 48) << qint64(1);
        QTest::newRow("bottom-left square") << QPointF(20, 80) << qint64(4);
        QTest::newRow("below the bottom-left square") << QPointF(20, 81) << qint64(0);
        QTest::newRow("right of the left column") << QPointF(51, 30) << qint64(0);
        QTest::newRow("overlap band, right") << QPointF(99, 48) << qint64(2);
        QTest::newRow("right of the right column") << QPointF(133, 48) << qint64(0);
        QTest::newRow("bottom-right square") << QPointF(120, 60) << qint64(8);
        QTest::newRow("middle of the screen") << QPointF(75, 48) << qint64(0);
    }

    void hitTest()
    {
        QFETCH(QPointF, point);
        QFETCH(qint64, corner);
        // cornerAt returns an empty optional on a miss, which this test maps to 0.
        const auto hit = HotCornerSelectionView::cornerAt(QSizeF(150, 96), point);
        QCOMPARE(hit ? hit->rawValue : 0, corner);
    }

    void screenIsInsetFromTheBounds()
    {
        // The screen is inset 17 points on the left and right and 16 on the top and bottom,
        // leaving 116 × 64. The size hint matches the 150 × 96 size used throughout.
        QCOMPARE(HotCornerSelectionView::screenRect(QSizeF(150, 96)), QRectF(17, 16, 116, 64));
        HotCornerSelectionView view;
        QCOMPARE(view.sizeHint(), QSize(150, 96));
    }

    // Each click on a corner flips its bit: top-left gives 1, then bottom-right makes 9 (1 | 8),
    // then top-left again leaves 8. Each flip emits selectionChanged once.
    void pressTogglesTheCornerAndReportsIt()
    {
        HotCornerSelectionView view;
        view.resize(150, 96);
        QSignalSpy changed(&view, &HotCornerSelectionView::selectionChanged);
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(20, 48));
        QCOMPARE(view.selectedCorners(), HotCornerOptions::topLeft);
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(120, 60));
        QCOMPARE(view.selectedCorners().rawValue, 9);
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(20, 48));
        QCOMPARE(view.selectedCorners(), HotCornerOptions::bottomRight);
        QCOMPARE(changed.count(), 3);

        // A click in the middle of the screen changes nothing and emits no signal.
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(75, 48));
        QCOMPARE(view.selectedCorners(), HotCornerOptions::bottomRight);
        QCOMPARE(changed.count(), 3);
    }

    // Every 4-bit mask must read back unchanged, and the widget must render it into a non-null
    // image.
    void everyMaskReadsBackAndDraws()
    {
        HotCornerSelectionView view;
        view.resize(150, 96);
        for (qint64 mask = 0; mask < 16; ++mask) {
            view.setSelectedCorners(HotCornerOptions{mask});
            QCOMPARE(view.selectedCorners().rawValue, mask);
            const QImage picture = view.grab().toImage();
            QVERIFY(!picture.isNull());
            // A selected corner's triangle is filled with the accent colour near its right angle.
            const QColor accent = view.palette().color(QPalette::Highlight);
            // The top-left right angle sits at (21, 20), so (25, 22) lies inside that triangle.
            // Its pixel has the accent colour exactly when bit 1 is set.
            const QPoint topLeftInside(25, 22);
            QCOMPARE(picture.pixelColor(topLeftInside) == accent, bool(mask & 1));
        }
    }

    void checkMarksStayInsideTheirTriangles_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<qreal>("scale");
        QTest::newRow("light") << false << qreal(1);
        QTest::newRow("light, 2x") << false << qreal(2);
        QTest::newRow("dark") << true << qreal(1);
        QTest::newRow("dark, 2x") << true << qreal(2);
    }

    // Choosing the corners changes nothing outside their triangles (each with its 1.5-point edge and a device pixel
    // of smoothing): every tick lies inside its triangle, and shows white there.
    void checkMarksStayInsideTheirTriangles()
    {
        // Rendering into an image with the given device pixel ratio draws at the requested scale,
        // and the transparent fill keeps the mask 0 and mask 15 images comparable pixel by pixel.
        QFETCH(bool, dark);
        QFETCH(qreal, scale);
        HotCornerSelectionView view;
        view.resize(150, 96);
        view.setPalette(paletteForAppearance(view.palette(), dark));
        const auto render = [&](qint64 mask) {
            view.setSelectedCorners(HotCornerOptions{mask});
            QImage picture(view.size() * scale, QImage::Format_ARGB32_Premultiplied);
            picture.setDevicePixelRatio(scale);
            picture.fill(Qt::transparent);
            view.render(&picture);
            return picture;
        };
        const QImage none = render(0);
        const QImage all = render(15);
        const QString appearance = dark ? QStringLiteral("dark") : QStringLiteral("light");
        // Saves the all-selected render next to the test binary, named by appearance and scale.
        // The test fails if the image cannot be written.
        QVERIFY(all.save(QStringLiteral("%1/hot_corners_%2_%3x.png")
                             .arg(QCoreApplication::applicationDirPath(), appearance)
                             .arg(scale)));

        // Widget coordinates: right angles 4 points in from the screen's corners, legs 21 points long.
        const QRectF screen = HotCornerSelectionView::screenRect(view.size());
        // For the top-left corner the apex is (21, 20) and the legs end at (42, 20) and (21, 41).
        std::vector<QPainterPath> triangles;
        for (const bool left : {true, false}) {
            for (const bool top : {true, false}) {
                const QPointF apex(left ? screen.left() + 4 : screen.right() - 4,
                                   top ? screen.top() + 4 : screen.bottom() - 4);
                QPainterPath triangle;
                triangle.moveTo(apex);
                triangle.lineTo(apex + QPointF(left ? 21 : -21, 0));
                triangle.lineTo(apex + QPointF(0, top ? 21 : -21));
                triangle.closeSubpath();
                triangles.push_back(triangle);
            }
        }
        // Everything within half the edge's width and a device pixel of a triangle's outline.
        QPainterPathStroker stroker;
        // A stroke width of 1.5 + 2 / scale reaches 0.75 points plus one device pixel on each side
        // of the outline. At 2× that is 1.25 points.
        stroker.setWidth(1.5 + 2 / scale);
        stroker.setJoinStyle(Qt::RoundJoin);
        std::vector<QPainterPath> edges;
        for (const QPainterPath& triangle : triangles)
            edges.push_back(stroker.createStroke(triangle));
        QList<QPoint> outside;
        std::vector<int> whiteInside(triangles.size(), 0);
        for (int y = 0; y < all.height(); ++y) {
            for (int x = 0; x < all.width(); ++x) {
                // Pixels are tested at their centres in widget points: at 2×, device pixel (3, 5)
                // is tested at (1.75, 2.75).
                const QPointF centre((x + 0.5) / scale, (y + 0.5) / scale);
                bool covered = false;
                for (size_t i = 0; i < triangles.size(); ++i) {
                    const bool onEdge = edges[i].contains(centre);
                    // Interior points exclude the edge band, so the near-white count measures the
                    // tick and not the outline's anti-aliasing.
                    const bool within = !onEdge && triangles[i].contains(centre);
                    covered = covered || onEdge || within;
                    if (within && QColor(all.pixel(x, y)).lightness() > 240)
                        ++whiteInside[i];
                }
                // A pixel outside every triangle and edge band must look the same with no corner
                // selected as with all corners selected.
                if (!covered && all.pixel(x, y) != none.pixel(x, y))
                    outside << QPoint(x, y);
            }
        }
        QVERIFY2(outside.isEmpty(),
                 qPrintable(QStringLiteral("%1 device pixels outside the triangles changed, the first at (%2, %3)")
                                .arg(outside.size())
                                .arg(outside.isEmpty() ? 0 : outside.first().x())
                                .arg(outside.isEmpty() ? 0 : outside.first().y())));
        // Each tick needs at least 4 square points of near-white pixels, which is 4 device pixels
        // at 1× and 16 at 2×.
        for (const int white : whiteInside)
            QVERIFY2(white >= 4 * scale * scale, qPrintable(QString::number(white)));
    }
};

QUILLSPAN_TEST_MAIN(TestHotCornerSelectionView)
#include "tst_HotCornerSelectionView.moc"
