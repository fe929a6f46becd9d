// The grid metrics as plain functions: the examples worked out for the main and the folder grid, the folder
// grid's size, the 5 % rule of size changes, the guarded settings and where the chrome goes.

#include "TestMain.h"

#include "launcher/GridMetrics.h"

#include <limits>

using namespace quill;

class tst_GridMetrics : public QObject {
    Q_OBJECT

private slots:
    void flowLayout_data()
    {
        QTest::addColumn<QSizeF>("bounds");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QSizeF>("itemSize");
        QTest::addColumn<qreal>("horizontalSpacing");
        QTest::addColumn<qreal>("verticalSpacing");
        QTest::addColumn<qreal>("verticalInset");
        QTest::addColumn<qreal>("horizontalInset");

        QTest::newRow("main 1440 x 609, 7 x 5")
            << QSizeF(1440, 609) << 5 << 7 << false << QSizeF(79, 113) << 75.0 << 11.0 << 0.0 << 218.5;
        QTest::newRow("main 800 x 400, 9 x 9: icons cannot reach 32")
            << QSizeF(800, 400) << 9 << 9 << false << QSizeF(64, 66) << 10.0 << 10.0 << 0.0 << 72.0;
        QTest::newRow("folder 1152 x 700, 4 x 9")
            << QSizeF(1152, 700) << 4 << 9 << true << QSizeF(105, 139) << 10.0 << 8.0 << 60.0 << 63.5;
        QTest::newRow("no size yet: the smallest cells")
            << QSizeF(0, 0) << 5 << 7 << false << QSizeF(32, 66) << 10.0 << 10.0 << 0.0 << 0.0;
    }
    void flowLayout()
    {
        QFETCH(QSizeF, bounds);
        QFETCH(int, rows);
        QFETCH(int, columns);
        QFETCH(bool, folder);
        const CollectionViewFlowLayout layout =
            gridFlowLayout(bounds, GridSize{rows, columns}, folder ? GridKind::folder : GridKind::main);
        QTEST(layout.itemSize, "itemSize");
        QTEST(layout.minimumInteritemSpacing, "horizontalSpacing");
        QTEST(layout.minimumLineSpacing, "verticalSpacing");
        QTEST(layout.sectionInset.top(), "verticalInset");
        QTEST(layout.sectionInset.bottom(), "verticalInset");
        QTEST(layout.sectionInset.left(), "horizontalInset");
        QTEST(layout.sectionInset.right(), "horizontalInset");
        // Every column fits: the flow layout shows the grid's columns on one row.
        if (!bounds.isEmpty())
            QCOMPARE(layout.columnCount(bounds.width()), columns);
    }

    void folderGrid()
    {
        const QSizeF bounds(1152, 700);
        const qreal estimate = folderIconEstimate(bounds, GridSize{5, 7});
        QCOMPARE(estimate, 98.0);
        QCOMPARE(folderGridSize(estimate, bounds), (GridSize{4, 9}));
        // Counts stop at 20, and a grid with no room still has one row and one column.
        QCOMPARE(folderGridSize(32, QSizeF(5000, 5000)), (GridSize{20, 20}));
        QCOMPARE(folderGridSize(98, QSizeF(100, 100)), (GridSize{1, 1}));
    }

    void cellIconSizeNeverBelow72()
    {
        CollectionViewFlowLayout layout;
        layout.itemSize = QSizeF(79, 113);
        QCOMPARE(cellIconSize(layout), 79.0);
        layout.itemSize = QSizeF(64, 66);
        QCOMPARE(cellIconSize(layout), 72.0);
    }

    void fullReloadOverFivePercent_data()
    {
        QTest::addColumn<QSizeF>("last");
        QTest::addColumn<QSizeF>("now");
        QTest::addColumn<bool>("reload");
        QTest::newRow("first size") << QSizeF(0, 0) << QSizeF(1000, 800) << true;
        QTest::newRow("4 % wider") << QSizeF(1000, 800) << QSizeF(1040, 800) << false;
        QTest::newRow("exactly 5 % wider") << QSizeF(1000, 800) << QSizeF(1050, 800) << false;
        QTest::newRow("6 % wider") << QSizeF(1000, 800) << QSizeF(1060, 800) << true;
        QTest::newRow("6 % lower") << QSizeF(1000, 800) << QSizeF(1000, 752) << true;
        QTest::newRow("same") << QSizeF(1000, 800) << QSizeF(1000, 800) << false;
    }
    void fullReloadOverFivePercent()
    {
        QFETCH(QSizeF, last);
        QFETCH(QSizeF, now);
        QTEST(needsFullReload(last, now), "reload");
    }

    void settingsAreGuardedWhereUsed_data()
    {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        QTest::addColumn<double>("rows");
        QTest::addColumn<double>("columns");
        QTest::addColumn<int>("wholeRows");
        QTest::addColumn<int>("wholeColumns");
        QTest::newRow("ordinary, fraction dropped") << 5.0 << 7.9 << 5 << 7;
        QTest::newRow("largest offered") << 9.9 << 9.0 << 9 << 9;
        QTest::newRow("stored 12 is the largest offered") << 12.0 << 12.0 << 9 << 9;
        QTest::newRow("not finite reads as the default") << nan << inf << 5 << 7;
        QTest::newRow("huge and tiny are clamped") << 1e300 << -1e300 << 9 << 6;
        // Once a 20 x 1 grid whose icons ran past the page dots.
        QTest::newRow("1e308 rows, -1e9 columns") << 1e308 << -1e9 << 9 << 6;
        QTest::newRow("below the smallest offered") << 0.4 << 0.0 << 5 << 6;
    }
    void settingsAreGuardedWhereUsed()
    {
        QFETCH(double, rows);
        QFETCH(double, columns);
        QFETCH(int, wholeRows);
        QFETCH(int, wholeColumns);
        QCOMPARE(gridSizeFromSettings(rows, columns), (GridSize{wholeRows, wholeColumns}));
    }

    void chromeLayout()
    {
        const ChromeLayout layout = ChromeLayout::forViewSize(QSizeF(1920, 1080), 24);
        QCOMPARE(layout.searchFieldContainer, QRectF(820, 65, 280, 40));
        QCOMPARE(layout.searchIconView, QRectF(15, 10, 20, 20));
        QCOMPARE(layout.searchField, QRectF(40, 8, 224, 24));
        // The gear capsule: 12 points right of the search capsule, centred on the same line.
        QCOMPARE(layout.menuButtonContainer, QRectF(1112, 67, 36, 36));
        // The grid: 30 points below the search capsule down to 160 above the bottom, 2 points past its container.
        QCOMPARE(layout.mainCollectionContainer, QRectF(0, 135, 1920, 785));
        QCOMPARE(layout.mainCollectionView, QRectF(0, -2, 1920, 789));
        // The dots: centred, their bottom 108 points above the view's bottom (28 above a folder panel's).
        QCOMPARE(ChromeLayout::pageControlFrame(QSizeF(44, 20), QRectF(0, 0, 1920, 1080), 108),
                 QRectF(938, 952, 44, 20));
        QCOMPARE(ChromeLayout::pageControlFrame(QSizeF(44, 20), QRectF(192, 150, 1536, 880), 28),
                 QRectF(938, 982, 44, 20));
    }
};

QUILLSPAN_TEST_MAIN(tst_GridMetrics)
#include "tst_GridMetrics.moc"
