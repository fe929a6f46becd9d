// Application icons in the launcher: the placeholder and the one cell reload per finished load, loads that come
// back too late, the icon cache's keys and its whole-layout preload, and the tile image of a folder. The
// workspace is a fake whose icons are solid colours; time is virtual, worker queues are real.

#include "LauncherControllerFixture.h"

#include "launcher/IconKeys.h"
#include "platform/ui/ApplicationIcons.h"
#include "views/LaunchpadItemCell.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <atomic>

using namespace quill;
using test::LauncherControllerFixture;
using test::sampleApp;
using test::samplePage;

namespace {

// Every application is found at "/Applications/<bundle id>.app", except those whose bundle id starts with
// `missing`; its icon is a solid colour (red = the number at the end of its id, so "p0a7" is red 7). Set up after
// the fixture's own preloads are over, so no worker reads the hooks while they change.
struct ColourWorkspace {
    std::atomic<int> draws{0};
    std::atomic<int> mainThreadLookups{0};
    QString missing = QStringLiteral("-");
    explicit ColourWorkspace(LauncherControllerFixture& world)
    {
        waitForGlobalQueues();
        world.workspace.locate = [this](const QString& bundle) {
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                ++mainThreadLookups;
            return bundle.startsWith(missing) ? QString() : QStringLiteral("/Applications/%1.app").arg(bundle);
        };
        world.workspace.icon = [this](const QString& path, int pixels) {
            ++draws;
            QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
            static const QRegularExpression trailingNumber(QStringLiteral("(\\d+)\\.app$"));
            image.fill(QColor(trailingNumber.match(path).captured(1).toInt(), 100, 200));
            return image;
        };
    }
};

QImage cellImage(LaunchpadCollectionView* grid, int item)
{
    auto* cell = qobject_cast<LaunchpadItemCell*>(grid->cellForItem({0, item}));
    return cell ? cell->iconContainer()->image() : QImage();
}

// Lets the worker queues finish and the main queue run what they sent back.
void settle(LauncherControllerFixture& world)
{
    waitForGlobalQueues();
    world.clock.runPending();
}

QString appKey(LaunchpadViewController& controller, const QString& id)
{
    return iconCacheKey(QStringLiteral("/Applications/com.example.%1.app").arg(id),
                        controller.iconLoader().gridIconSize(controller.mainCollectionView()),
                        controller.iconLoader().iconBackingScale());
}

} // namespace

class tst_LauncherIcons : public QObject {
    Q_OBJECT

private slots:
    void keysAndSignature()
    {
        // The display scale is part of the key: a 2x screen never gets a 1x icon scaled up.
        QCOMPARE(iconCacheKey("/A.app", 95.5, 2), QStringLiteral("/A.app#96@2x"));
        QVERIFY(iconCacheKey("/A.app", 96, 1) != iconCacheKey("/A.app", 96, 2));
        QCOMPARE(iconLoadKey(false, "x", 3, 72.4), QStringLiteral("folder#x#3#72"));
        // The same items reflowed over the pages keep the signature; a rename does not.
        const auto a = sampleApp("a"), b = sampleApp("b"), c = sampleApp("c");
        const qint64 signature = layoutSignature({{a, b}, {c}});
        QCOMPARE(layoutSignature({{a}, {b, c}}), signature);
        QVERIFY(layoutSignature({{a, sampleApp("b", "B renamed")}, {c}}) != signature);
        QVERIFY(layoutSignature({{b, a}, {c}}) != signature);
    }

    void placeholderThenOneCellReload()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        world.setLayout({samplePage("page0", {sampleApp("p0a1"), sampleApp("p0a2")})});
        world.clock.advance(0.2);
        ColourWorkspace workspace(world);
        LaunchpadCollectionView* grid = controller.mainCollectionView();
        grid->reloadData();
        const QImage placeholder = IconLoader::loadingIcon();
        QCOMPARE(cellImage(grid, 0), placeholder);
        // Configured again while its load runs: still one load per cell.
        grid->reloadData();
        settle(world);
        QCOMPARE(workspace.draws.load(), 2);
        QVERIFY(controller.iconLoader().pendingVisibleAppIconLoads().isEmpty());
        const QImage icon = cellImage(grid, 0);
        QVERIFY(icon != placeholder);
        QCOMPARE(icon.pixelColor(0, 0), QColor(1, 100, 200));
        QCOMPARE(cellImage(grid, 1).pixelColor(0, 0), QColor(2, 100, 200));
        // Shown again: from the cache at once.
        grid->reloadData();
        QCOMPARE(cellImage(grid, 1).pixelColor(0, 0), QColor(2, 100, 200));
        settle(world);
        QCOMPARE(workspace.draws.load(), 2);
    }

    // The first folder opened after the start, by a click: its icons are warmed during the click's delay at the
    // size the folder grid draws them (not at the size of a grid not fitted yet), so no cell waits for them.
    void aClickedFolderOpensWithItsIconsDrawn()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        std::vector<LauchpadItem> apps;
        for (int i = 0; i < 5; ++i)
            apps.push_back(sampleApp(QStringLiteral("f%1").arg(i)));
        const LauchpadItem folder("F", "F", LauchpadItem::Folder{{samplePage("F-page", apps)}});
        world.setLayout({samplePage("page0", {sampleApp("p0a1"), folder})});
        world.clock.advance(0.2);
        ColourWorkspace workspace(world);
        controller.scheduleFolderOpen(folder);
        waitForGlobalQueues();
        world.clock.advance(0.12);
        QVERIFY(controller.isShowingFolder());
        LaunchpadCollectionView* grid = controller.folderCollectionView();
        QVERIFY(controller.iconLoader().gridIconSize(grid) > grid::smallestCellIcon);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(cellImage(grid, i).pixelColor(0, 0), QColor(i, 100, 200));
    }

    void aLateLoadOnlyFillsTheCache()
    {
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        world.setLayout(test::sampleRootPages({2, 2}));
        world.clock.advance(0.2);
        ColourWorkspace workspace(world);
        // The next page's applications cannot be found: they keep the placeholder and load nothing.
        workspace.missing = QStringLiteral("com.example.p1");
        LaunchpadCollectionView* grid = controller.mainCollectionView();
        grid->reloadData();
        waitForGlobalQueues();
        // The loads return after the cells show the next page: they reload none of them.
        const auto showPage = [&](int index) {
            controller.showPages(controller.pageList(), index);
            grid->reloadData();
        };
        showPage(1);
        const int lookups = workspace.mainThreadLookups;
        world.clock.runPending();
        QCOMPARE(workspace.mainThreadLookups.load(), lookups);
        QVERIFY(controller.iconLoader().pendingVisibleAppIconLoads().isEmpty());
        // Back on the first page the icons are there without a new load.
        const int draws = workspace.draws;
        showPage(0);
        QCOMPARE(cellImage(grid, 1).pixelColor(0, 0), QColor(1, 100, 200));
        settle(world);
        QCOMPARE(workspace.draws.load(), draws);
    }

    void aWholeLayoutPreloadNeverPushesOutThePageShown()
    {
        LauncherControllerFixture world;
        ColourWorkspace workspace(world);
        LaunchpadViewController& controller = *world.controller;
        // 420 applications, more than the cache holds: a preload of them all in layout order would push out the
        // first page's icons, drawn first, with the last pages'.
        world.setLayout(test::sampleRootPages({35, 35, 35, 35, 35, 35, 35, 35, 35, 35, 35, 35}));
        world.clock.advance(0.2);
        settle(world);
        const auto pageShownIsCached = [&] {
            for (const LauchpadItem& item : controller.itemsShown())
                if (!controller.iconLoader().cachedIcon(appKey(controller, item.id())))
                    return false;
            return true;
        };
        QVERIFY(pageShownIsCached());
        // The preload waits for the warm-up of the pages around the page shown, so that the icons of pages further
        // away take no time from the first frame after the reload.
        QVERIFY(!controller.iconLoader().cachedIcon(appKey(controller, QStringLiteral("p5a0"))));
        world.clock.advance(0.05);
        settle(world);
        QVERIFY(pageShownIsCached());
        QCOMPARE(controller.iconLoader().cachedIconCount(), std::size_t(300));
        QVERIFY(controller.iconLoader().cachedIcon(appKey(controller, QStringLiteral("p5a0"))));

        // The same layout shown again starts no new preload; a rename starts one.
        const auto signature = controller.iconLoader().preloadedItemsSignature();
        world.show();
        QCOMPARE(controller.iconLoader().preloadedItemsSignature(), signature);
        auto pages = world.store->rootPages();
        auto page = std::get<LauchpadItem::Page>(pages[0].content());
        page.items[0] = sampleApp("p0a0", "Renamed");
        pages[0] = LauchpadItem(pages[0].id(), pages[0].title(), page);
        world.setLayout(pages);
        world.clock.advance(0.2);
        QVERIFY(controller.iconLoader().preloadedItemsSignature() != signature);
        settle(world);
    }

    // What is no application gets a picture of its kind in a cell and in a drag: a page the home image, an entry
    // of a kind the launcher does not know the caution image; a folder and a placeholder none (a folder's cell
    // draws its mosaic).
    void itemsOtherThanApplicationsShowTheirKind_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("image");
        QTest::newRow("page") << "page" << "home";
        QTest::newRow("unknown kind") << "unknown" << "caution";
        QTest::newRow("folder") << "folder" << "";
        QTest::newRow("placeholder") << "placeholder" << "";
    }
    void itemsOtherThanApplicationsShowTheirKind()
    {
        QFETCH(QString, kind);
        QFETCH(QString, image);
        const LauchpadItem item = kind == "page"      ? samplePage("inner", {sampleApp("pa")})
                                  : kind == "unknown" ? LauchpadItem("u", "Widget", LauchpadItem::Unknown{})
                                  : kind == "folder"
                                      ? LauchpadItem("f", "F", LauchpadItem::Folder{{samplePage("f-page", {sampleApp("fa")})}})
                                      : LauchpadItem("ph", std::nullopt, LauchpadItem::Placeholder{});
        LauncherControllerFixture world;
        LaunchpadViewController& controller = *world.controller;
        const QImage expected = image.isEmpty() ? QImage() : ApplicationIcons::imageNamed(image);
        QCOMPARE(expected.isNull(), image.isEmpty());
        QCOMPARE(controller.iconLoader().iconForCell(item, {0, 0}, *controller.mainCollectionView(), 96), expected);
        QCOMPARE(controller.iconLoader().iconForItem(item, 96, false), expected);
    }

    void folderTileShowsTheFirstNineInReadingOrder()
    {
        LauncherControllerFixture world;
        ColourWorkspace workspace(world);
        LaunchpadViewController& controller = *world.controller;
        std::vector<LauchpadItem> apps;
        for (int i = 0; i < 12; ++i)
            apps.push_back(sampleApp(QStringLiteral("fa%1").arg(i * 20)));
        const LauchpadItem folder("F", "F", LauchpadItem::Folder{{samplePage("F-page", apps)}});
        const qreal side = 100;
        const QImage tile = controller.iconLoader().makeFolderPreviewImage(folder, side);
        const qreal ratio = tile.devicePixelRatio();
        QCOMPARE(tile.width(), int(std::ceil(side * std::max<qreal>(1, controller.iconLoader().iconBackingScale()))));
        for (int k = 0; k < 9; ++k) {
            const QPointF centre = previewTileRect(k, side).center() * ratio;
            QCOMPARE(tile.pixelColor(centre.toPoint()), QColor(k * 20, 100, 200));
        }
        // The top-left icon is the first; the top row is filled before the second.
        QVERIFY(previewTileRect(0, side).top() < previewTileRect(3, side).top());
        QVERIFY(previewTileRect(0, side).left() < previewTileRect(2, side).left());

        // Applications that cannot be found leave the folder's glass alone: its tint halfway down is between the
        // top's (66) and the bottom's (38).
        world.workspace.locate = {};
        const QImage empty = controller.iconLoader().makeFolderPreviewImage(folder, side);
        const QColor middle = empty.pixelColor(QPointF(empty.width() / 2.0, empty.height() / 2.0).toPoint());
        QCOMPARE(middle.alpha(), 52);
        QCOMPARE(empty.pixelColor(1, 1).alpha(), 0);
    }
};

QUILLSPAN_TEST_MAIN(tst_LauncherIcons)
#include "tst_LauncherIcons.moc"
