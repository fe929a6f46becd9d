/*
 * Tests the folder icon mosaic: its geometry, its cache keys and content hash, which application
 * icons it collects, how it composes them, the asynchronous preview path through the view,
 * prewarming, and how the glass and mosaic are drawn. The Apps fixture stands in for the workspace
 * and gives each fake application a solid colour of its own, so a test can tell which icon landed
 * in which tile by sampling tile centres. After any request, settle() must run before the view or
 * the caches are checked, because renders finish on the global queues and are delivered back
 * through posted events. The preview and tile caches outlive each test function, so most tests use
 * folder ids and application numbers of their own; reusing them could let an earlier entry answer
 * a later request and skew the icon-load counts.
 */
#include "FakeWorkspace.h"
#include "TestMain.h"
#include "views/FolderIconView.h"
#include "views/LaunchpadItemCell.h"

#include "platform/Dispatch.h"

#include <QGraphicsScene>
#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QSemaphore>
#include <QtMath>

#include <algorithm>
#include <atomic>
#include <functional>

using namespace quill;

namespace {

// The id doubles as the title. The date and bookmark default to 100 and empty, and tests vary them
// to see which fields reach the hash and the icon cache key.
LauchpadItem app(const QString& id, const QString& bundleID, double date = 100, QByteArray bookmark = {})
{
    return LauchpadItem(id, id, LauchpadItem::AppInfo{bundleID, date, std::move(bookmark)});
}

// Pages carry no title, so only their id and items can affect a hash.
LauchpadItem page(const QString& id, std::vector<LauchpadItem> items)
{
    return LauchpadItem(id, std::nullopt, LauchpadItem::Page{std::move(items)});
}

LauchpadItem folder(const QString& id, std::optional<QString> title, std::vector<LauchpadItem> pages)
{
    return LauchpadItem(id, std::move(title), LauchpadItem::Folder{std::move(pages)});
}

// A distinct, easily told apart colour per application number.
QColor colourFor(int n) { return QColor::fromHsv((n * 37) % 360, 255, 200 + (n % 5) * 10); }

// Applications "app0".."appN" live at "/Applications/appN.app" and have a solid icon of their own colour.
// Applications whose bundle identifier begins with "missing" cannot be found. A gated path blocks its icon
// until the gate opens.
struct Apps {
    // The fake's two callbacks are replaced in the constructor; everything else about it is left
    // as it is.
    test::FakeWorkspace workspace;
    // Guards gatedPath, which the test thread writes while icon loads may read it from a queue.
    QMutex mutex;
    QString gatedPath;
    // Starts at zero, so a load of the gated path waits until the test releases one permit.
    QSemaphore gate;
    // Counts finished icon decodes across all tests. Tests compare differences, never absolute
    // values.
    std::atomic<int> iconLoads{0};

    Apps()
    {
        // An empty path means "not found", which the code under test must skip. Every other bundle
        // id maps to "/Applications/<id>.app".
        workspace.locate = [](const QString& bundleID) {
            return bundleID.startsWith(QLatin1String("missing")) ? QString()
                                                                 : QStringLiteral("/Applications/%1.app").arg(bundleID);
        };
        // The requested size is ignored: each icon is a 128 x 128 fill, scaled later by the code
        // under test.
        workspace.icon = [this](const QString& path, int) {
            {
                QMutexLocker lock(&mutex);
                if (!gatedPath.isEmpty() && path == gatedPath) {
                    // The lock is dropped before waiting, so other icon loads and the test thread
                    // are not held behind the blocked one.
                    lock.unlock();
                    gate.acquire();
                }
            }
            // Counted only after the gate, so a blocked load is not counted until it is released.
            ++iconLoads;
            // For "/Applications/app7.app" the last section is "app7.app"; removing "app" leaves
            // "7." and removing "." leaves "7".
            const int n = path.section(QLatin1Char('/'), -1).remove(QLatin1String("app")).remove(QLatin1String(".")).toInt();
            QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
            image.fill(colourFor(n));
            return image;
        };
    }
};

// Half-open range: apps(1, 3) gives A1 and A2 with bundle ids app1 and app2, and an empty list
// when from >= to.
std::vector<LauchpadItem> apps(int from, int to)
{
    std::vector<LauchpadItem> items;
    for (int i = from; i < to; ++i)
        items.push_back(app(QStringLiteral("A%1").arg(i), QStringLiteral("app%1").arg(i)));
    return items;
}

void settle()
{
    // Queued work is drained first, so any completion it posts back is already waiting when posted
    // events are sent.
    waitForGlobalQueues();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// The colour at the centre of mosaic tile `index` in a composed image.
QColor tileCentre(const QImage& image, qreal side, int index)
{
    const MosaicGeometry geometry = MosaicGeometry::forSide(side);
    // Converts points to image pixels: a 108-pixel image of the 54.18-point canvas at side 86
    // gives about 1.993 pixels per point.
    const qreal perPoint = image.width() / geometry.canvas;
    const QPointF centre = geometry.tileRect(index).center() * perPoint;
    return image.pixelColor(centre.toPoint());
}

bool sameColour(const QColor& a, const QColor& b)
{
    // Allows up to 2 per channel for rounding, while colourFor's hues differ by 37 degrees.
    return qAbs(a.red() - b.red()) <= 2 && qAbs(a.green() - b.green()) <= 2 && qAbs(a.blue() - b.blue()) <= 2
        && qAbs(a.alpha() - b.alpha()) <= 2;
}

} // namespace

// A single Apps instance serves every test function, so the fake workspace, its counters and the
// static caches carry over from one test to the next.
class tst_FolderIconView : public QObject {
    Q_OBJECT

    Apps workspace;

private slots:

    // At side 86 the expected tile is 0.19 x 86 = 16.34 and the gap is 0.03 x 86 = 2.58, so the
    // canvas is 3 x 16.34 + 2 x 2.58 = 54.18.
    void geometryAtSide86Scale2()
    {
        const MosaicGeometry g = MosaicGeometry::forSide(86);
        QCOMPARE(g.tile, 16.34);
        QCOMPARE(g.gap, 2.58);
        QCOMPARE(g.canvas, 54.18);
        QCOMPARE(g.tileCornerRadius, 0.2 * 16.34);
        // 54.18 x 2 = 108.36 rounds to 108, so canvas pixels round to nearest. Zero and infinite
        // scales give 0.
        QCOMPARE(g.canvasPixels(2), 108);
        // 16.34 x 2 = 32.68 gives 33, and 16.34 at 1x gives 17, so tile pixels round up, and the
        // scale is raised to at least 1.
        QCOMPARE(tileIconPixels(g.tile, 2), 33);
        // Below 1x the icon is still drawn at 1x; a degenerate tile still gives one pixel.
        QCOMPARE(tileIconPixels(g.tile, 0.5), 17);
        QCOMPARE(tileIconPixels(0, 2), 1);
        QCOMPARE(g.canvasPixels(0), 0);
        QCOMPARE(g.canvasPixels(qInf()), 0);
    }

    void tilesInReadingOrderFromTheTop_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QPointF>("origin");
        // Pitch is tile plus gap, 18.92 points. Tile i sits in column i % 3 and row i / 3, so
        // index 8 starts at (37.84, 37.84).
        const qreal pitch = 16.34 + 2.58;
        QTest::newRow("top left") << 0 << QPointF(0, 0);
        QTest::newRow("top right") << 2 << QPointF(2 * pitch, 0);
        QTest::newRow("middle row start") << 3 << QPointF(0, pitch);
        QTest::newRow("bottom right") << 8 << QPointF(2 * pitch, 2 * pitch);
    }

    void tilesInReadingOrderFromTheTop()
    {
        QFETCH(int, index);
        QFETCH(QPointF, origin);
        const QRectF rect = MosaicGeometry::forSide(86).tileRect(index);
        // A tolerance rather than exact equality, because the origins are sums of products of
        // decimals.
        QVERIFY(qAbs(rect.x() - origin.x()) < 1e-9);
        QVERIFY(qAbs(rect.y() - origin.y()) < 1e-9);
        QCOMPARE(rect.width(), 16.34);
    }

    void previewKeyForm_data()
    {
        QTest::addColumn<qreal>("side");
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<QString>("prefix");
        // The key reads "<id>#<side rounded>@<scale>x#<hash>". 85.5 rounds up to 86, 1.5 keeps its
        // fraction, and sides below 1 or NaN become 1.
        QTest::newRow("86 at 2x") << 86.0 << 2.0 << "F123#86@2x#";
        QTest::newRow("half rounds away from zero") << 85.5 << 1.0 << "F123#86@1x#";
        QTest::newRow("fractional scale") << 72.0 << 1.5 << "F123#72@1.5x#";
        QTest::newRow("at least one") << 0.2 << 1.0 << "F123#1@1x#";
        QTest::newRow("not a number") << qQNaN() << 1.0 << "F123#1@1x#";
    }

    void previewKeyForm()
    {
        QFETCH(qreal, side);
        QFETCH(qreal, scale);
        QFETCH(QString, prefix);
        const LauchpadItem item = folder("F123", "Games", {page("P", apps(0, 2))});
        const QString key = FolderIconView::previewCacheKey(item, side, scale);
        QVERIFY2(key.startsWith(prefix), qPrintable(key));
        bool ok = false;
        // The text after the prefix must parse as an integer equal to contentHash, so the key ends
        // with the hash in decimal.
        QCOMPARE(key.mid(prefix.size()).toLongLong(&ok), FolderIconView::contentHash(item));
        QVERIFY(ok);
    }

    void contentHashFollowsThePicture_data()
    {
        QTest::addColumn<LauchpadItem>("changed");
        QTest::addColumn<bool>("differs");
        const auto base = [](std::optional<QString> title, std::vector<LauchpadItem> items) {
            return folder("F", std::move(title), {page("P", std::move(items))});
        };
        // Each row changes one thing about the same three-application folder. The expected flag
        // says whether the mosaic's content hash must change.
        QTest::newRow("same content") << base("Games", apps(0, 3)) << false;
        QTest::newRow("renamed") << base("Fun", apps(0, 3)) << true;
        QTest::newRow("absent versus empty title") << base(QString(), apps(0, 3)) << true;
        std::vector<LauchpadItem> reordered = apps(0, 3);
        std::swap(reordered[0], reordered[1]);
        QTest::newRow("reordered") << base("Games", reordered) << true;
        std::vector<LauchpadItem> updated = apps(0, 3);
        updated[2] = app("A2", "app2", 200);
        QTest::newRow("application updated") << base("Games", updated) << true;
        std::vector<LauchpadItem> rebookmarked = apps(0, 3);
        rebookmarked[2] = app("A2", "app2", 100, "other bookmark");
        // A different bookmark leaves both the hash and the key unchanged, so it does not cause a
        // re-render.
        QTest::newRow("bookmark is not part of it") << base("Games", rebookmarked) << false;
        std::vector<LauchpadItem> withPlaceholder = apps(0, 3);
        withPlaceholder.push_back(LauchpadItem("X", std::nullopt, LauchpadItem::Placeholder{}));
        std::vector<LauchpadItem> withUnknown = apps(0, 3);
        withUnknown.push_back(LauchpadItem("X", std::nullopt, LauchpadItem::Unknown{}));
        QTest::newRow("placeholder added") << base("Games", withPlaceholder) << true;
        QTest::newRow("unknown entry added") << base("Games", withUnknown) << true;
        // The same three applications split over two pages still hash differently, so page
        // boundaries count.
        QTest::newRow("split over two pages")
            << folder("F", "Games", {page("P", apps(0, 2)), page("Q", apps(2, 3))}) << true;
    }

    void contentHashFollowsThePicture()
    {
        QFETCH(LauchpadItem, changed);
        QFETCH(bool, differs);
        const LauchpadItem original = folder("F", "Games", {page("P", apps(0, 3))});
        QCOMPARE(FolderIconView::contentHash(changed) != FolderIconView::contentHash(original), differs);
        // At a fixed side and scale the preview key changes exactly when the hash does.
        QCOMPARE(FolderIconView::previewCacheKey(changed, 86, 2) != FolderIconView::previewCacheKey(original, 86, 2),
                 differs);
    }

    void placeholderAndUnknownHashApart()
    {
        const LauchpadItem placeholder("X", std::nullopt, LauchpadItem::Placeholder{});
        const LauchpadItem unknown("X", std::nullopt, LauchpadItem::Unknown{});
        // Same id and no title, so only the kind of entry can tell these two hashes apart.
        QVERIFY(FolderIconView::contentHash(placeholder) != FolderIconView::contentHash(unknown));
    }

    void scaleAndDateChangeTheKeys()
    {
        const LauchpadItem item = folder("F", "Games", {page("P", apps(0, 3))});
        QVERIFY(FolderIconView::previewCacheKey(item, 86, 1) != FolderIconView::previewCacheKey(item, 86, 2));
        const QString path = QStringLiteral("/Applications/Notes.app");
        // The tile side in the key is in points rounded (16.34 gives 16), not the 33 icon pixels,
        // and the date is written in full.
        QCOMPARE(FolderIconView::appIconCacheKey(path, 16.34, 2, 100), path + "#16@2x#100");
        QVERIFY(FolderIconView::appIconCacheKey(path, 16.34, 1, 100) != FolderIconView::appIconCacheKey(path, 16.34, 2, 100));
        // A half-second date change still gives a new key, so an updated application is decoded
        // again.
        QVERIFY(FolderIconView::appIconCacheKey(path, 16.34, 2, 100.5)
                != FolderIconView::appIconCacheKey(path, 16.34, 2, 100));
    }

    void firstNineApplicationsInReadingOrder()
    {
        // Twelve applications over two pages, with other kinds and unlocatable applications in between.
        std::vector<LauchpadItem> first = apps(1, 6);
        // first becomes A1, A2, placeholder, the missing app, A3, A4, A5, then a nested folder.
        // The pages hold 12 locatable applications directly.
        first.insert(first.begin() + 2, LauchpadItem("gap", std::nullopt, LauchpadItem::Placeholder{}));
        first.insert(first.begin() + 3, app("M", "missing.app"));
        first.push_back(folder("inner", "Nested", {page("IP", apps(40, 42))}));
        const LauchpadItem item = folder("F", "Many", {page("P1", first), LauchpadItem("odd", std::nullopt,
                                                                                         LauchpadItem::Unknown{}),
                                                      page("P2", apps(6, 13))});
        // Placeholders, unlocatable apps, nested folders and the Unknown entry between the pages
        // are skipped, and collection stops at nine: A1 to A5, then A6 to A9.
        const QList<QImage> icons = FolderIconView::collectPreviewIcons(item, 16.34, 2);
        QCOMPARE(icons.size(), 9);
        for (int i = 0; i < 9; ++i) {
            // 33 is tileIconPixels(16.34, 2). Pixel (16, 16) is the icon's middle, and icon i must
            // carry the colour of app i + 1.
            QCOMPARE(icons[i].size(), QSize(33, 33));
            QVERIFY2(sameColour(icons[i].pixelColor(16, 16), colourFor(i + 1)), qPrintable(QString::number(i)));
        }
        // Each tile icon is cached under its path, size, scale and date.
        QVERIFY(FolderIconView::tileIconCache().object(FolderIconView::appIconCacheKey("/Applications/app1.app", 16.34, 2, 100)));
        // An item that is not a folder yields no icons at all.
        QVERIFY(FolderIconView::collectPreviewIcons(page("P", apps(0, 3)), 16.34, 2).isEmpty());
    }

    void cachedTileIconsAreReused()
    {
        const LauchpadItem item = folder("F", "Reuse", {page("P", apps(50, 53))});
        // Side 20 at 1x and apps 50 to 52 are used nowhere else, so the first call decodes and the
        // second must hit the tile cache.
        FolderIconView::collectPreviewIcons(item, 20, 1);
        const int loads = workspace.iconLoads;
        FolderIconView::collectPreviewIcons(item, 20, 1);
        QCOMPARE(workspace.iconLoads.load(), loads);
        // A new modification date is a new picture.
        FolderIconView::collectPreviewIcons(folder("F", "Reuse", {page("P", {app("A50", "app50", 999)})}), 20, 1);
        // Only the one application with a new date (999) is decoded again.
        QCOMPARE(workspace.iconLoads.load(), loads + 1);
    }

    void twoApplicationsFillTheTopRow()
    {
        const qreal side = 86;
        const QImage image = FolderIconView::makeCompositeImage(folder("F", "Two", {page("P", apps(1, 3))}), side, 2);
        // 54.18 points x 2 = 108.36 gives 108 pixels.
        QCOMPARE(image.size(), QSize(108, 108));
        QVERIFY(sameColour(tileCentre(image, side, 0), colourFor(1)));
        QVERIFY(sameColour(tileCentre(image, side, 1), colourFor(2)));
        // Unused tiles stay fully transparent rather than being filled.
        for (int i = 2; i < 9; ++i)
            QCOMPARE(tileCentre(image, side, i).alpha(), 0);
        // The gaps and the rounded corners of a tile stay transparent.
        const qreal perPoint = 108 / 54.18;
        // x = 16.34 + 1.29 lies halfway across the 2.58 gap between tiles 0 and 1, and y = 8 lies
        // within the first row.
        QCOMPARE(image.pixelColor((QPointF(16.34 + 1.29, 8) * perPoint).toPoint()).alpha(), 0);
        // The image's corner pixel falls in tile 0's rounded corner, outside the rounded shape.
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    }

    void noLocatableApplicationGivesNoImage()
    {
        const LauchpadItem item = folder("F", "Empty", {page("P", {app("M", "missing.one")})});
        // With no locatable application there is nothing to compose, and the result is a null
        // image.
        QVERIFY(FolderIconView::makeCompositeImage(item, 86, 2).isNull());
        const QString key = FolderIconView::previewCacheKey(item, 86, 2);
        bool completed = false;
        // The completion still runs, with the key it was given and a null image, and nothing is
        // put in the cache for it.
        FolderIconView::renderAndCachePreview(item, key, 86, 2, [&](const QString& k, const QImage& image) {
            completed = true;
            QCOMPARE(k, key);
            QVERIFY(image.isNull());
        });
        settle();
        QVERIFY(completed);
        QVERIFY(!FolderIconView::previewCache().object(key));
    }

    void requestPreviewShowsTheMosaic()
    {
        QGraphicsScene scene;
        auto* view = new FolderIconView;
        scene.addItem(view);
        view->setSize(QSizeF(40, 40));
        const LauchpadItem item = folder("F-show", "Show", {page("P", apps(1, 5))});
        // The request sets the represented key at once; the image arrives only after settle().
        view->requestPreview(item);
        // A view smaller than 72 points still asks for a 72-point mosaic.
        const qreal scale = FolderIconView::displayScale(view);
        QCOMPARE(view->representedPreviewKey(), FolderIconView::previewCacheKey(item, 72, scale));
        settle();
        QVERIFY(!view->compositeImage().isNull());
        // The width is the 72-point canvas in pixels at the view's own scale.
        QCOMPARE(view->compositeImage().width(), MosaicGeometry::forSide(72).canvasPixels(scale));
        QVERIFY(FolderIconView::previewCache().object(*view->representedPreviewKey()));

        // Any other node clears the view.
        view->requestPreview(app("A1", "app1"));
        QVERIFY(!view->representedPreviewKey());
        QVERIFY(view->compositeImage().isNull());

        // A cached mosaic shows at once.
        view->requestPreview(item);
        // The mosaic is already cached, so the image is set during the call, without settle().
        QVERIFY(!view->compositeImage().isNull());
    }

    void resizedViewAsksAgainForItsSize()
    {
        QGraphicsScene scene;
        auto* view = new FolderIconView;
        scene.addItem(view);
        const LauchpadItem item = folder("F-resize", "Resize", {page("P", apps(90, 93))});
        const qreal scale = FolderIconView::displayScale(view);
        // Not yet sized, the view asks for its smallest, 72-point, mosaic.
        view->requestPreview(item);
        settle();
        const QImage small = view->compositeImage();
        QVERIFY(!small.isNull());
        // Laid out at its real size after the request: the small mosaic stays until the large one arrives.
        view->setSize(QSizeF(96, 96));
        // Resizing re-requests at the new side straight away and switches the represented key.
        QCOMPARE(view->representedPreviewKey(), FolderIconView::previewCacheKey(item, 96, scale));
        // Until the 96-point render lands, the previous image is kept rather than cleared.
        QCOMPARE(view->compositeImage().width(), small.width());
        settle();
        QCOMPARE(view->compositeImage().width(), MosaicGeometry::forSide(96).canvasPixels(scale));
        // A view that was told to forget its folder does not draw it again.
        view->clearPreview();
        // After clearPreview a resize must not start a new request.
        view->setSize(QSizeF(80, 80));
        QVERIFY(!view->representedPreviewKey());
    }

    void newFolderCellComposesOnceAtItsLaidOutSize()
    {
        // A grid handing out a new cell for a folder, laid out at 100 x 130 points (an 96-point icon).
        struct OneFolder : CollectionViewDataSource {
            LauchpadItem item = folder("F-once", "Once", {page("P", apps(100, 103))});
            int numberOfItems(CollectionView&, int) override { return 1; }
            CollectionViewCell* cellForItem(CollectionView& view, const IndexPath& path) override
            {
                auto* cell = static_cast<LaunchpadItemCell*>(view.makeCell(LaunchpadItemCell::reuseIdentifierName(), path));
                // Configured with a null image, so the cell's folder view has to compose the
                // mosaic itself.
                cell->configure(item, QImage(), false);
                return cell;
            }
        } source;
        QGraphicsScene scene;
        CollectionView grid;
        scene.addItem(&grid);
        CollectionViewFlowLayout layout;
        layout.itemSize = QSizeF(100, 130);
        grid.setFlowLayout(layout);
        grid.setSize(QSizeF(400, 400));
        grid.registerCellClass(LaunchpadItemCell::reuseIdentifierName(), [] { return new LaunchpadItemCell; });
        const int loads = workspace.iconLoads;
        grid.setDataSource(&source);
        // Reload and layout both happen before settle(), so any render started at the initial 72
        // points would still be queued.
        grid.reloadData();
        settle();

        auto* cell = static_cast<LaunchpadItemCell*>(grid.cellForItem({0, 0}));
        QVERIFY(cell);
        const qreal scale = FolderIconView::displayScale(cell->folderIconView());
        QCOMPARE(cell->folderIconView()->representedPreviewKey(), FolderIconView::previewCacheKey(source.item, 96, scale));
        QCOMPARE(cell->folderIconView()->compositeImage().width(), MosaicGeometry::forSide(96).canvasPixels(scale));
        // One mosaic, from one decode of each icon: none at the view's initial 72 points.
        QCOMPARE(workspace.iconLoads - loads, 3);
        QVERIFY(!FolderIconView::previewCache().object(FolderIconView::previewCacheKey(source.item, 72, scale)));
        // Detaches the source and takes the grid out of the scene before the locals unwind, so the
        // grid stops asking the source for cells.
        grid.setDataSource(nullptr);
        scene.removeItem(&grid);
    }

    void staleRenderIsDroppedAfterReuse()
    {
        QGraphicsScene scene;
        auto* view = new FolderIconView;
        scene.addItem(view);
        const LauchpadItem first = folder("F-first", "First", {page("P", apps(60, 62))});
        const LauchpadItem second = folder("F-second", "Second", {page("P", apps(70, 72))});
        {
            QMutexLocker lock(&workspace.mutex);
            // Set before the request, so the render of the first folder blocks on app60's icon.
            workspace.gatedPath = QStringLiteral("/Applications/app60.app");
        }
        view->requestPreview(first);
        const QString firstKey = *view->representedPreviewKey();
        // The cell is reused for another folder before the first render finished.
        view->clearPreview();
        view->requestPreview(second);
        // Released only after the second request, so the first render finishes after it and must
        // not replace what the view shows.
        workspace.gate.release();
        settle();
        {
            QMutexLocker lock(&workspace.mutex);
            // Cleared so that no later load of app60 blocks.
            workspace.gatedPath.clear();
        }
        QCOMPARE(view->representedPreviewKey(), FolderIconView::previewCacheKey(second, 72, FolderIconView::displayScale(view)));
        // Tile 0 must carry app70's colour, the first application of the second folder.
        QVERIFY(sameColour(tileCentre(view->compositeImage(), 72, 0), colourFor(70)));
        // The late result still went into the cache.
        QVERIFY(FolderIconView::previewCache().object(firstKey));
    }

    void prewarmRendersMissingFolders()
    {
        const LauchpadItem a = folder("F-warm-a", "A", {page("P", apps(80, 82))});
        const LauchpadItem b = folder("F-warm-b", "B", {page("P", apps(82, 84))});
        // The application entry is skipped, and each folder is rendered in the background.
        FolderIconView::prewarmPreviews({a, app("A1", "app1"), b}, 50, 1);
        settle();
        // Below 72 points the mosaics are made for 72.
        QVERIFY(FolderIconView::previewCache().object(FolderIconView::previewCacheKey(a, 72, 1)));
        QVERIFY(FolderIconView::previewCache().object(FolderIconView::previewCacheKey(b, 72, 1)));

        const int loads = workspace.iconLoads;
        const LauchpadItem c = folder("F-warm-c", "C", {page("P", apps(84, 86))});
        // A zero side, a NaN side and an empty list each start nothing, so no icon is decoded and
        // no 72-point entry appears for c.
        FolderIconView::prewarmPreviews({c}, 0, 1);
        FolderIconView::prewarmPreviews({c}, qQNaN(), 1);
        FolderIconView::prewarmPreviews({}, 86, 1);
        settle();
        QCOMPARE(workspace.iconLoads.load(), loads);
        QVERIFY(!FolderIconView::previewCache().object(FolderIconView::previewCacheKey(c, 72, 1)));
    }

    // Turned (a wiggle), the icon is drawn from unturned pictures of its glass and mosaic: it must look like the
    // glass and the mosaic drawn turned directly, antialiased, on any screen, with no more than resampling's soft
    // differences along the rim (a picture out of place or of the wrong size differs by far more).
    void turnedIconLooksDrawnDirectly_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<qreal>("degrees");
        // wiggleRotation is in radians; the rows cover both directions, three device pixel ratios
        // and one large angle.
        const qreal wiggle = qRadiansToDegrees(LaunchpadItemCell::wiggleRotation);
        QTest::newRow("1x") << 1.0 << wiggle;
        QTest::newRow("1x, turned back") << 1.0 << -wiggle;
        QTest::newRow("2x") << 2.0 << -wiggle;
        QTest::newRow("1.5x") << 1.5 << wiggle;
        QTest::newRow("turned far") << 1.0 << 30.0;
    }
    void turnedIconLooksDrawnDirectly()
    {
        QFETCH(qreal, ratio);
        QFETCH(qreal, degrees);
        QGraphicsScene scene;
        auto* view = new FolderIconView;
        scene.addItem(view);
        // A 130-point view, drawn with its centre moved to the point that is then rotated about.
        view->setSize(QSizeF(130, 130));
        view->requestPreview(folder("F-turned", "Turned", {page("P", apps(1, 10))}));
        settle();
        QVERIFY(!view->compositeImage().isNull());
        // On a backdrop of changing colour, at an odd place.
        const auto drawn = [&](const std::function<void(QPainter&)>& paint) {
            // Sized in device pixels but painted in points, so the same 200-point scene is
            // rasterised at each ratio.
            QImage canvas(QSize(200, 200) * ratio, QImage::Format_ARGB32_Premultiplied);
            canvas.setDevicePixelRatio(ratio);
            QPainter painter(&canvas);
            QLinearGradient backdrop(0, 0, 200, 200);
            backdrop.setColorAt(0, QColor(20, 60, 140));
            backdrop.setColorAt(1, QColor(230, 120, 40));
            painter.fillRect(QRectF(0, 0, 200, 200), backdrop);
            // Moves to a fractional point, rotates there, then moves back by half the 130-point
            // view, so the icon turns about its own centre.
            painter.translate(100.3, 100.6);
            painter.rotate(degrees);
            painter.translate(-65, -65);
            paint(painter);
            painter.end();
            return canvas;
        };
        // The view's own paint, which draws its unturned pictures under the painter's rotation.
        const QImage turned = drawn([&](QPainter& painter) { view->paint(&painter, nullptr, nullptr); });
        // The reference: the glass and the composite image painted directly under the same
        // transform, with antialiasing and smooth scaling.
        const QImage direct = drawn([&](QPainter& painter) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            FolderIconView::paintGlass(&painter, view->glassRect(), view->glassCornerRadius());
            painter.drawImage(view->compositeRect(), view->compositeImage());
        });
        // Only colour channels are compared. The backdrop makes both canvases opaque, and a
        // misplaced or wrongly sized picture would exceed 40 by far.
        int largest = 0;
        for (int y = 0; y < turned.height(); ++y) {
            for (int x = 0; x < turned.width(); ++x) {
                const QRgb a = turned.pixel(x, y);
                const QRgb b = direct.pixel(x, y);
                largest = std::max({largest, qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)),
                                    qAbs(qBlue(a) - qBlue(b))});
            }
        }
        QVERIFY2(largest <= 40, qPrintable(QString::number(largest)));
    }

    void layoutOfTheGlass()
    {
        FolderIconView view;
        view.setSize(QSizeF(100, 80));
        // s is the shorter side (80 of 100 x 80); the glass is 0.82 s = 65.6 points square at
        // (17.2, 7.2), with a corner radius of 0.21 s = 16.8.
        const qreal s = 80;
        QCOMPARE(view.glassRect(), QRectF((100 - 0.82 * s) / 2, (80 - 0.82 * s) / 2, 0.82 * s, 0.82 * s));
        QCOMPARE(view.glassCornerRadius(), 0.21 * s);
        const QRectF mosaic = view.compositeRect();
        // The mosaic is 0.63 s = 50.4 points square, centred on the glass.
        QCOMPARE(mosaic.size(), QSizeF(0.63 * s, 0.63 * s));
        QCOMPARE(mosaic.center(), view.glassRect().center());
    }
};

QUILLSPAN_TEST_MAIN(tst_FolderIconView)
#include "tst_FolderIconView.moc"
