#include "TestMain.h"

#include "settings/HotCornerSelectionView.h"

#include <QSignalSpy>

using namespace quill;

class TestHotCornerSelectionView : public QObject {
    Q_OBJECT

private slots:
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
        const auto hit = HotCornerSelectionView::cornerAt(QSizeF(150, 96), point);
        QCOMPARE(hit ? hit->rawValue : 0, corner);
    }

    void screenIsInsetFromTheBounds()
    {
        QCOMPARE(HotCornerSelectionView::screenRect(QSizeF(150, 96)), QRectF(17, 16, 116, 64));
        HotCornerSelectionView view;
        QCOMPARE(view.sizeHint(), QSize(150, 96));
    }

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

        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(75, 48));
        QCOMPARE(view.selectedCorners(), HotCornerOptions::bottomRight);
        QCOMPARE(changed.count(), 3);
    }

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
            const QPoint topLeftInside(25, 22);
            QCOMPARE(picture.pixelColor(topLeftInside) == accent, bool(mask & 1));
        }
    }
};

QUILLSPAN_TEST_MAIN(TestHotCornerSelectionView)
#include "tst_HotCornerSelectionView.moc"
