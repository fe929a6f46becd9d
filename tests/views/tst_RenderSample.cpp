// Renders a sample launcher page (applications, folders, one selected cell, edit mode) on a 2x screen into
// render_sample.png beside the test program, the whole launcher (blurred desktop, search capsule, page dots, a
// page of icons) into render_launcher.png and the same launcher with a folder open into render_folder.png, for
// people to look at. The checks look only at
// what the pixels can show: mosaic tiles where the folder icon puts them, the selection tint, the menu buttons,
// the blur of the desktop and the folder's icons inside its panel.

#include "FakeWorkspace.h"
#include "LauncherChromeSample.h"
#include "TestMain.h"
#include "views/LaunchpadCollectionView.h"
#include "views/LaunchpadItemCell.h"

#include "platform/Dispatch.h"
#include "platform/DisplayLink.h"

#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QPainter>
#include <QPainterPath>

using namespace quill;

namespace {

// A 2x screen, set before the application object exists.
const bool twoTimesScreen = (qputenv("QT_SCALE_FACTOR", "2"), true);

// One sample application: its display title, the bundle ID the fake workspace resolves, and the
// top and bottom colours of its icon's gradient.
struct SampleApp {
    const char* title;
    const char* bundleID;
    QColor top;
    QColor bottom;
};

// Twenty-one applications, addressed by index everywhere below: appItem, the folder contents and
// the expected mosaic colours all use positions in this array, so reordering it changes what each
// check expects.
const SampleApp sampleApps[] = {
    {"Calendar", "calendar", QColor(0xFF, 0x5F, 0x57), QColor(0xE0, 0x2E, 0x3B)},
    {"Notes", "notes", QColor(0xFF, 0xD8, 0x4D), QColor(0xF5, 0xA6, 0x23)},
    {"Maps", "maps", QColor(0x5E, 0xD6, 0x8A), QColor(0x1E, 0x9E, 0x5A)},
    {"Photos", "photos", QColor(0xFF, 0x9F, 0xD6), QColor(0xC8, 0x4B, 0xE8)},
    {"Music", "music", QColor(0xFF, 0x6B, 0x8B), QColor(0xD9, 0x1E, 0x5B)},
    {"Mail", "mail", QColor(0x5A, 0xC8, 0xFA), QColor(0x1F, 0x6F, 0xE5)},
    {"Weather", "weather", QColor(0x6E, 0xC6, 0xFF), QColor(0x2D, 0x7C, 0xD6)},
    {"Calculator", "calculator", QColor(0x70, 0x70, 0x76), QColor(0x2C, 0x2C, 0x30)},
    {"Terminal", "terminal", QColor(0x3A, 0x3A, 0x3C), QColor(0x10, 0x10, 0x12)},
    {"Clock", "clock", QColor(0xF2, 0xF2, 0xF7), QColor(0xC7, 0xC7, 0xCC)},
    {"Books", "books", QColor(0xFF, 0xB3, 0x40), QColor(0xF0, 0x78, 0x1E)},
    {"Podcasts", "podcasts", QColor(0xC7, 0x7D, 0xFF), QColor(0x84, 0x2E, 0xD8)},
    {"Reminders", "reminders", QColor(0xFF, 0xFF, 0xFF), QColor(0xE5, 0xE5, 0xEA)},
    {"Contacts", "contacts", QColor(0xD6, 0xB8, 0x94), QColor(0x9C, 0x7A, 0x55)},
    {"Stocks", "stocks", QColor(0x2C, 0x2C, 0x2E), QColor(0x00, 0x00, 0x00)},
    {"Voice Memos", "voicememos", QColor(0x48, 0x48, 0x4A), QColor(0x1C, 0x1C, 0x1E)},
    {"Preview", "preview", QColor(0x8E, 0xD1, 0xFC), QColor(0x3B, 0x8E, 0xD0)},
    {"Chess", "chess", QColor(0xA2, 0x84, 0x5E), QColor(0x5C, 0x45, 0x2A)},
    {"Dictionary", "dictionary", QColor(0xE0, 0x4F, 0x4F), QColor(0x9B, 0x1C, 0x1C)},
    {"Font Book", "fontbook", QColor(0xF5, 0xF5, 0xF5), QColor(0xC9, 0xC9, 0xCE)},
    {"Stickies", "stickies", QColor(0xFF, 0xF1, 0x76), QColor(0xF9, 0xD3, 0x3C)},
};

// Linear search by bundle ID; returns a pointer into the static array, or nullptr for an ID not in
// it.
const SampleApp* findApp(const QString& bundleID)
{
    for (const SampleApp& app : sampleApps)
        if (bundleID == QLatin1String(app.bundleID))
            return &app;
    return nullptr;
}

// The colour a sample icon shows in its middle.
QColor iconCentreColour(const SampleApp& app)
{
    // Channel-wise integer mean of the two gradient ends, e.g. Calendar's red (255 + 224) / 2 =
    // 239; the checks allow a tolerance of 40 per channel around it.
    return QColor((app.top.red() + app.bottom.red()) / 2, (app.top.green() + app.bottom.green()) / 2,
                  (app.top.blue() + app.bottom.blue()) / 2);
}

// An icon in the usual shape: a rounded square with a transparent margin, a vertical gradient and a light glyph
// in the top half, so the middle shows the gradient's mid colour.
QImage drawIcon(const SampleApp& app, int pixels)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The body is inset by 9% on each side, so the image's corners and edges stay transparent; at
    // 172 pixels that is a margin of about 15.5 and a body about 141 wide.
    const qreal margin = pixels * 0.09;
    const QRectF body(margin, margin, pixels - 2 * margin, pixels - 2 * margin);
    QLinearGradient gradient(body.topLeft(), body.bottomLeft());
    gradient.setColorAt(0, app.top);
    gradient.setColorAt(1, app.bottom);
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawRoundedRect(body, body.width() * 0.225, body.width() * 0.225);
    // Light icons (lightness above 200, such as Clock's or Reminders') get a dark translucent
    // glyph; the others get a mostly opaque white one.
    const bool lightBody = app.top.lightness() > 200;
    p.setBrush(lightBody ? QColor(0, 0, 0, 90) : QColor(255, 255, 255, 200));
    // The glyph is centred at 28% of the body's height with a radius of 12% of its width, so it
    // ends near 40% down; the checks probe at 62%, in plain gradient.
    p.drawEllipse(QPointF(body.center().x(), body.top() + body.height() * 0.28), body.width() * 0.12,
                  body.width() * 0.12);
    return image;
}

// Builds an application item with ID "A-<index>", the sample's title, and an AppInfo carrying its
// bundle ID and a number that differs per index.
LauchpadItem appItem(int index)
{
    const SampleApp& app = sampleApps[index];
    return LauchpadItem(QStringLiteral("A-%1").arg(index), QString::fromUtf8(app.title),
                        LauchpadItem::AppInfo{QString::fromLatin1(app.bundleID), 1000.0 + index, {}});
}

// Builds a folder whose pages hold the given sample indices in order; each page gets ID
// "<id>-P<n>" and no title, e.g. {{10, 11}} gives one page "F-two-P0" holding Books and Podcasts.
LauchpadItem folderItem(const QString& id, const QString& title, std::vector<std::vector<int>> pages)
{
    std::vector<LauchpadItem> folderPages;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        std::vector<LauchpadItem> items;
        for (int index : pages[p])
            items.push_back(appItem(index));
        folderPages.emplace_back(id + QStringLiteral("-P%1").arg(p), std::nullopt, LauchpadItem::Page{items});
    }
    return LauchpadItem(id, title, LauchpadItem::Folder{folderPages});
}

// The workspace finds every sample application and draws its icon.
void offerSampleApps(test::FakeWorkspace& workspace)
{
    // Only known bundle IDs resolve, to "/Applications/<id>.app"; any other ID yields an empty
    // path.
    workspace.locate = [](const QString& bundleID) {
        return findApp(bundleID) ? QStringLiteral("/Applications/%1.app").arg(bundleID) : QString();
    };
    workspace.icon = [](const QString& path, int pixels) {
        // Reverses locate: the last path component minus its four-character ".app" suffix is the
        // bundle ID, e.g. "/Applications/notes.app" gives "notes"; unknown paths yield a null
        // image, and requests below 64 pixels are drawn at 64.
        const SampleApp* app = findApp(path.section(QLatin1Char('/'), -1).chopped(4));
        return app ? drawIcon(*app, std::max(pixels, 64)) : QImage();
    };
}

// Data source for one section whose cells come from `items`; the tests detach it with
// setDataSource(nullptr) before it goes out of scope.
class SamplePage : public CollectionViewDataSource {
public:
    std::vector<LauchpadItem> items;
    int numberOfItems(CollectionView&, int) override { return int(items.size()); }
    CollectionViewCell* cellForItem(CollectionView& view, const IndexPath& path) override
    {
        // Reuses or creates a cell under the identifier that showPage registers, so showPage must
        // run before cells are asked for.
        auto* cell = static_cast<LaunchpadItemCell*>(view.makeCell(LaunchpadItemCell::reuseIdentifierName(), path));
        const LauchpadItem& item = items[std::size_t(path.item)];
        QImage icon;
        // Only application items get a 172-pixel icon here; folders pass a null image.
        if (const auto* info = item.appInfo())
            icon = drawIcon(*findApp(info->bundleID), 172);
        cell->configure(item, icon, false);
        return cell;
    }
};

// A flow layout of 120 by 124 cells; the callers vary only the spacing and the insets.
CollectionViewFlowLayout sampleLayout(qreal interitemSpacing, qreal lineSpacing, QMarginsF insets)
{
    CollectionViewFlowLayout layout;
    layout.itemSize = QSizeF(120, 124);
    layout.minimumInteritemSpacing = interitemSpacing;
    layout.minimumLineSpacing = lineSpacing;
    layout.sectionInset = insets;
    return layout;
}

// Fills `grid` with the page's cells, laid out over `size`.
void showPage(CollectionView& grid, SamplePage& page, QSizeF size, const CollectionViewFlowLayout& layout)
{
    // Layout and size are set before the data source and the reload, and the cell class is
    // registered before reloadData, so cells made from then on find their class.
    grid.setFlowLayout(layout);
    grid.setSize(size);
    grid.registerCellClass(LaunchpadItemCell::reuseIdentifierName(), [] { return new LaunchpadItemCell; });
    grid.setDataSource(&page);
    grid.reloadData();
}

} // namespace

class tst_RenderSample : public QObject {
    Q_OBJECT

private slots:
    void renderSamplePage()
    {
        // Static initialization has already set the scale factor to 2; this only confirms the
        // flag.
        QVERIFY(twoTimesScreen);
        test::FakeWorkspace workspace;
        offerSampleApps(workspace);
        TestClock clock;
        // Dispatch timing runs on this local clock until the end of the test, where it is
        // uninstalled before the clock is destroyed.
        installDispatchClock(&clock);
        ManualDisplayLinks links;

        // Scene units; the render below doubles them into a 1920 by 1120 image.
        const QSizeF pageSize(960, 560);
        QGraphicsScene scene(QRectF(QPointF(0, 0), pageSize));
        // A stand-in for the blurred desktop picture: soft colour fields under a dark veil.
        QImage backdrop(pageSize.toSize(), QImage::Format_ARGB32_Premultiplied);
        {
            QPainter p(&backdrop);
            QLinearGradient base(0, 0, pageSize.width(), pageSize.height());
            base.setColorAt(0, QColor(0x2B, 0x3A, 0x67));
            base.setColorAt(0.55, QColor(0x5B, 0x3E, 0x7A));
            base.setColorAt(1, QColor(0xB0, 0x5A, 0x6A));
            p.fillRect(backdrop.rect(), base);
            QRadialGradient glow(QPointF(pageSize.width() * 0.75, pageSize.height() * 0.2), pageSize.width() * 0.45);
            glow.setColorAt(0, QColor(0xF6, 0xC1, 0x77, 150));
            glow.setColorAt(1, QColor(0xF6, 0xC1, 0x77, 0));
            p.fillRect(backdrop.rect(), glow);
            // A black veil at alpha 46 darkens everything; the tint checks compare against these
            // veiled pixels.
            p.fillRect(backdrop.rect(), QColor(0, 0, 0, 46));
        }
        // Z value -1 keeps the backdrop under the grid; it sits unscaled at the scene origin, so a
        // scene point is also its pixel in `backdrop`.
        scene.addPixmap(QPixmap::fromImage(backdrop))->setZValue(-1);

        SamplePage page;
        // Twelve items: apps 0–4 at positions 0–4, Utilities at 5, apps 5 and 6 at 6 and 7,
        // Reading at 8, app 12 at 9, an untitled Stickies at 10 and Creativity at 11; the checks
        // below address cells by these positions.
        for (int i = 0; i < 5; ++i)
            page.items.push_back(appItem(i));
        page.items.push_back(folderItem("F-util", "Utilities", {{7, 8, 9, 13, 14, 15, 16, 17, 18}, {19, 20}}));
        for (int i = 5; i < 7; ++i)
            page.items.push_back(appItem(i));
        page.items.push_back(folderItem("F-two", "Reading", {{10, 11}}));
        page.items.push_back(appItem(12));
        // An application item with no title, resolved through the Stickies bundle ID.
        page.items.emplace_back("A-untitled", std::nullopt, LauchpadItem::AppInfo{"stickies", 1, {}});
        page.items.push_back(folderItem("F-five", "Creativity", {{3, 4}, {17, 18, 19}}));

        CollectionView grid;
        scene.addItem(&grid);
        grid.setSelectable(true);
        // The inner width 960 − 120 = 840 holds six 120-wide cells with 20 spacing (820), so
        // twelve items make two rows of 124 with 28 between, well inside 560; that is why every
        // cell is visible.
        showPage(grid, page, pageSize, sampleLayout(20, 28, QMarginsF(60, 60, 60, 40)));
        QCOMPARE(grid.visibleCells().size(), int(page.items.size()));

        // Let the mosaics arrive, then show the edit mode with one cell selected.
        waitForGlobalQueues();
        // Delivers what the finished queue work posted to this thread before the scene is painted.
        QCoreApplication::sendPostedEvents();
        // Position 1 is Notes; position 2 (Maps) is the unselected comparison further down.
        const IndexPath selected{0, 1};
        grid.selectItem(selected);
        // Odd and even positions are started with different arguments.
        for (int i = 0; i < int(page.items.size()); ++i)
            static_cast<LaunchpadItemCell*>(grid.cellForItem({0, i}))->startWiggling(i % 2 == 1);

        const qreal scale = 2;
        QImage image((pageSize * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        // With a device pixel ratio of 2 the painter works in scene units while the image holds
        // twice as many pixels each way.
        image.setDevicePixelRatio(scale);
        image.fill(Qt::black);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            scene.render(&painter, QRectF(QPointF(0, 0), pageSize), scene.sceneRect());
        }
        const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/render_sample.png");
        QVERIFY(image.save(path));
        qInfo("sample page written to %s", qPrintable(path));

        // Scene point to physical pixel: (100, 50) reads pixel (200, 100).
        const auto pixelAt = [&](const QPointF& scenePoint) {
            return image.pixelColor((scenePoint * scale).toPoint());
        };
        // Per-channel comparison within `tolerance`, ignoring alpha.
        const auto close = [](const QColor& a, const QColor& b, int tolerance) {
            return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
                && qAbs(a.blue() - b.blue()) <= tolerance;
        };

        // The mosaic: the folder's first nine applications, row by row from the top left, each in its tile.
        auto* folderCell = static_cast<LaunchpadItemCell*>(grid.cellForItem({0, 5}));
        FolderIconView* folderView = folderCell->folderIconView();
        // The composite was made for the 2x screen: its width matches the geometry's canvas at
        // scale 2.
        QCOMPARE(folderView->compositeImage().width(), MosaicGeometry::forSide(folderView->size().width()).canvasPixels(2));
        const MosaicGeometry geometry = MosaicGeometry::forSide(folderView->size().width());
        const QRectF mosaic = folderView->compositeRect();
        const std::vector<int> expected{7, 8, 9, 13, 14, 15, 16, 17, 18};
        for (int i = 0; i < 9; ++i) {
            // A point below the glyph, where the icon shows its gradient's middle.
            const QRectF tile = geometry.tileRect(i).translated(mosaic.topLeft());
            // The tile rect is in mosaic coordinates; translating it by compositeRect's top-left
            // puts it in the folder view's coordinates before mapping to the scene.
            const QPointF probe(tile.center().x(), tile.top() + tile.height() * 0.62);
            const QColor seen = pixelAt(folderView->mapToScene(probe));
            QVERIFY2(close(seen, iconCentreColour(sampleApps[expected[std::size_t(i)]]), 40),
                     qPrintable(QStringLiteral("tile %1: %2").arg(i).arg(seen.name())));
        }
        // A folder of two: two tiles in the top row, the glass alone below them.
        auto* twoCell = static_cast<LaunchpadItemCell*>(grid.cellForItem({0, 8}));
        FolderIconView* twoView = twoCell->folderIconView();
        const QRectF twoMosaic = twoView->compositeRect();
        // The first folder's geometry is reused here; tile 1 of Reading is its second item,
        // Podcasts (index 11).
        const QRectF secondTile = geometry.tileRect(1).translated(twoMosaic.topLeft());
        const QColor second = pixelAt(twoView->mapToScene(QPointF(secondTile.center().x(), secondTile.top() + secondTile.height() * 0.62)));
        QVERIFY2(close(second, iconCentreColour(sampleApps[11]), 40), qPrintable(second.name() + QLatin1Char(' ') + iconCentreColour(sampleApps[11]).name()));
        const QRectF emptyTile = geometry.tileRect(4).translated(twoMosaic.topLeft());
        const QRectF emptyTileOfSelf = geometry.tileRect(4).translated(mosaic.topLeft());
        // Tile 4, below the top row, is empty in Reading but holds an icon in Utilities, so the
        // two centres must differ by more than 10 in some channel.
        QVERIFY(!close(pixelAt(twoView->mapToScene(emptyTile.center())),
                       pixelAt(folderView->mapToScene(emptyTileOfSelf.center())), 10));

        // The selected cell's icon area is tinted where its icon leaves the corners clear.
        auto* selectedCell = static_cast<LaunchpadItemCell*>(grid.cellForItem(selected));
        auto* plainCell = static_cast<LaunchpadItemCell*>(grid.cellForItem({0, 2}));
        // Just inside the bottom edge, in the icon's transparent margin.
        const qreal side = selectedCell->iconContainer()->size().width();
        // Three units above the container's bottom, at its horizontal middle, where the icon's
        // transparent margin leaves the backdrop showing.
        const QPointF margin(side / 2, side - 3);
        const QColor tinted = pixelAt(selectedCell->iconContainer()->mapToScene(margin));
        // `backdrop` is in scene units, so the scene point indexes it directly, without pixelAt's
        // doubling.
        const QColor backdropThere = backdrop.pixelColor(selectedCell->iconContainer()->mapToScene(margin).toPoint());
        // The tint must darken by more than 3 in lightness; the unselected Maps cell must stay
        // within 3 per channel of the backdrop.
        QVERIFY2(tinted.lightness() < backdropThere.lightness() - 3,
                 qPrintable(tinted.name() + QLatin1Char(' ') + backdropThere.name()));
        const QColor untinted = pixelAt(plainCell->iconContainer()->mapToScene(margin));
        const QColor plainBackdrop = backdrop.pixelColor(plainCell->iconContainer()->mapToScene(margin).toPoint());
        QVERIFY(close(untinted, plainBackdrop, 3));

        // Edit mode: every cell shows its orange menu button at the top left.
        for (CollectionViewCell* cell : grid.visibleCells()) {
            auto* itemCell = static_cast<LaunchpadItemCell*>(cell);
            // The point (16, 8) in the button's own coordinates must be within 6 of orange
            // 0xFF9500 in every visible cell.
            const QColor button = pixelAt(itemCell->menuButton()->mapToScene(QPointF(16, 8)));
            QVERIFY2(close(button, QColor(0xFF, 0x95, 0x00), 6), qPrintable(button.name()));
        }

        // Teardown: stop the animations, detach the local data source, take the stack-owned grid
        // out of the scene and uninstall the local clock.
        for (CollectionViewCell* cell : grid.visibleCells())
            static_cast<LaunchpadItemCell*>(cell)->stopWiggling();
        grid.setDataSource(nullptr);
        scene.removeItem(&grid);
        installDispatchClock(nullptr);
    }

    void renderLauncherWithOpenFolder()
    {
        test::FakeWorkspace workspace;
        offerSampleApps(workspace);

        // A desktop of hard-edged colour fields, so that the blur shows.
        const QSizeF size(1280, 800);
        // Left half orange, the rest blue, with a green disc of radius 220 at (960, 240); the
        // sharp vertical edge at x = 640 is what the blur check reads.
        QImage desktop(size.toSize(), QImage::Format_RGB32);
        {
            QPainter p(&desktop);
            p.fillRect(desktop.rect(), QColor(0x1E, 0x4D, 0x8C));
            p.fillRect(QRectF(0, 0, size.width() / 2, size.height()), QColor(0xE8, 0x8A, 0x2E));
            p.setBrush(QColor(0x2E, 0xB8, 0x7A));
            p.setPen(Qt::NoPen);
            p.drawEllipse(QPointF(size.width() * 0.75, size.height() * 0.3), 220, 220);
        }
        QGraphicsScene scene(QRectF(QPointF(), size));
        const auto chrome = test::addLauncherChrome(scene, size, desktop, 3, 0);
        QVERIFY(chrome.backdrop->isShowingPicture());

        SamplePage page;
        for (int i = 0; i < 7; ++i)
            page.items.push_back(appItem(i));
        // The same first page of Utilities as in the sample page, here as the eighth item after
        // apps 0–6.
        page.items.push_back(folderItem("F-util", "Utilities", {{7, 8, 9, 13, 14, 15, 16, 17, 18}}));
        CollectionView grid;
        scene.addItem(&grid);
        showPage(grid, page, size, sampleLayout(40, 40, QMarginsF(140, 160, 140, 140)));

        const auto render = [&](const QString& name) {
            // No device pixel ratio here: the scene's 1280 by 800 is rendered one-to-one into the
            // image.
            QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::black);
            {
                QPainter painter(&image);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                scene.render(&painter);
            }
            const QString path = QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
            // A failed save only warns; the returned image is still checked.
            if (!image.save(path))
                qWarning("could not write %s", qPrintable(path));
            qInfo("written to %s", qPrintable(path));
            return image;
        };
        waitForGlobalQueues();
        QCoreApplication::sendPostedEvents();
        // Captured before the folder opens, for the blur check below.
        const QImage launcher = render(QStringLiteral("render_launcher.png"));

        // The open folder stands alone over the blurred desktop.
        SamplePage folder;
        for (int index : {7, 8, 9, 13, 14, 15, 16, 17, 18})
            folder.items.push_back(appItem(index));
        FolderContainerViewController overlay(new LaunchpadCollectionView);
        LaunchpadCollectionView* folderGrid = overlay.collectionView();
        for (QGraphicsItem* item : std::initializer_list<QGraphicsItem*>{
                 &grid, chrome.searchFieldContainer, chrome.menuButtonContainer, chrome.pageControl})
            item->hide();
        test::showOpenFolder(scene, overlay, size, QStringLiteral("Utilities"));
        // Runs after showOpenFolder so that folderGrid->size() is already the size the overlay
        // gave it.
        showPage(*folderGrid, folder, folderGrid->size(), sampleLayout(40, 40, QMarginsF(40, 40, 40, 40)));
        waitForGlobalQueues();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(folderGrid->visibleCells().size(), int(folder.items.size()));
        // The panel's shadow is made on a worker for the display scale the panel is first painted at: a first
        // picture asks for it at this one.
        render(QStringLiteral("render_folder.png"));
        waitForGlobalQueues();
        QCoreApplication::sendPostedEvents();
        // Same file as the first render, now overwritten with the shadowed picture.
        const QImage image = render(QStringLiteral("render_folder.png"));

        // The hard edge between the desktop's halves is soft: midway colours just beside it, on both sides.
        const int edge = int(size.width() / 2);
        // Unblurred, the red channels at 640 ± 4 would be 232 and 30, 202 apart; the blur must
        // bring them within 60.
        const QColor left = launcher.pixelColor(edge - 4, 40);
        const QColor right = launcher.pixelColor(edge + 4, 40);
        QVERIFY2(qAbs(left.red() - right.red()) < 60, qPrintable(left.name() + QLatin1Char(' ') + right.name()));
        // Each of the folder's icons shows inside the panel, in its own colour.
        const QRectF panel = overlay.view()->mapRectToScene(overlay.panelFrame());
        for (CollectionViewCell* cell : folderGrid->visibleCells()) {
            auto* itemCell = static_cast<LaunchpadItemCell*>(cell);
            const QRectF icon = itemCell->iconContainer()->mapRectToScene(itemCell->iconContainer()->boundingRect());
            // The icon's scene rect must lie wholly inside the panel, which is also in scene
            // coordinates.
            QVERIFY(panel.contains(icon));
            const QColor seen = image.pixelColor(
                QPointF(icon.center().x(), icon.top() + icon.height() * 0.62).toPoint());
            // Cells map back to their item by index path, so the expected colour follows that
            // item's bundle ID.
            const LauchpadItem& item = folder.items[std::size_t(cell->indexPath()->item)];
            const QColor expected = iconCentreColour(*findApp(item.appInfo()->bundleID));
            QVERIFY2(qAbs(seen.red() - expected.red()) < 40 && qAbs(seen.green() - expected.green()) < 40
                         && qAbs(seen.blue() - expected.blue()) < 40,
                     qPrintable(seen.name() + QLatin1Char(' ') + expected.name()));
        }

        // The folder grid is detached too; the page grid leaves the scene by hand because it is a
        // stack object.
        folderGrid->setDataSource(nullptr);
        grid.setDataSource(nullptr);
        scene.removeItem(&grid);
    }
};

QUILLSPAN_TEST_MAIN(tst_RenderSample)
#include "tst_RenderSample.moc"
