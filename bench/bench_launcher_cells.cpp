// Grid cells and folder icons: composing a mosaic (cold, with every tile icon redrawn, and warm, a cache hit with
// its key); a page change, 81 cells configured with items and icons they have never shown and the first frame
// drawn (goal: under 8 ms); one edit-mode frame, every cell's wiggle pose moved and the page drawn, with 35 and 81
// cells (goal: p99 under 8 ms). Frames are drawn through the launcher's window, beside a plain scene of as many
// pixmap items, with the window's render hints and without.

#include "BenchFrames.h"
#include "BenchMain.h"
#include "FakeWorkspace.h"
#include "IcnsFixture.h"
#include "views/LaunchpadItemCell.h"



using namespace quill;

namespace {

QImage sampleIcon()
{
    return test::iconImage(256, QColor(0x33, 0x77, 0xcc));
}

struct Workspace {
    test::FakeWorkspace fake;
    QImage icon = sampleIcon();
    Workspace()
    {
        fake.locate = [](const QString& bundleID) { return QStringLiteral("/Applications/%1.app").arg(bundleID); };
        fake.icon = [this](const QString&, int) { return icon; };
    }
};

LauchpadItem folderOfNine(double date)
{
    std::vector<LauchpadItem> apps;
    for (int i = 0; i < 9; ++i)
        apps.emplace_back(QStringLiteral("A%1").arg(i), QStringLiteral("App %1").arg(i),
                          LauchpadItem::AppInfo{QStringLiteral("app%1").arg(i), date, {}});
    return LauchpadItem("F", QStringLiteral("Folder"),
                        LauchpadItem::Folder{{LauchpadItem("P", std::nullopt, LauchpadItem::Page{apps})}});
}

void BM_MosaicCold(benchmark::State& state)
{
    Workspace workspace;
    double date = 0;
    for (auto _ : state) {
        // A new modification date makes every tile icon a cache miss.
        benchmark::DoNotOptimize(FolderIconView::makeCompositeImage(folderOfNine(++date), 86, 2));
    }
}
BENCHMARK(BM_MosaicCold)->Unit(benchmark::kMicrosecond);

void BM_MosaicWarm(benchmark::State& state)
{
    Workspace workspace;
    const LauchpadItem folder = folderOfNine(1);
    const QString key = FolderIconView::previewCacheKey(folder, 86, 2);
    FolderIconView::renderAndCachePreview(folder, key, 86, 2, {});
    for (auto _ : state)
        benchmark::DoNotOptimize(FolderIconView::previewCache().object(FolderIconView::previewCacheKey(folder, 86, 2)));
}
BENCHMARK(BM_MosaicWarm)->Unit(benchmark::kMicrosecond);

// Cell positions of a 9 x 9 page at 1920 x 1080.
QPointF cellPosition(int i)
{
    return QPointF(180 + (i % 9) * 175, 20 + (i / 9) * 118);
}

QImage pageIcon()
{
    return sampleIcon().scaled(172, 172, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// An application item never shown before: its title and identifier carry `serial`.
LauchpadItem newApp(int serial)
{
    return LauchpadItem(QStringLiteral("A%1").arg(serial), QStringLiteral("Application %1").arg(serial),
                        LauchpadItem::AppInfo{QStringLiteral("app%1").arg(serial), 1, {}});
}

// An icon image no cache has seen: a copy with one pixel of its own.
QImage newIcon(const QImage& icon, int serial)
{
    QImage copy = icon.copy();
    copy.setPixel(0, 0, qRgba(serial & 0xff, (serial >> 8) & 0xff, 0, 255));
    return copy;
}

struct Page {
    QGraphicsScene scene{QRectF(0, 0, 1920, 1080)};
    std::vector<LaunchpadItemCell*> cells;

    explicit Page(int count)
    {
        for (int i = 0; i < count; ++i) {
            auto* cell = new LaunchpadItemCell;
            scene.addItem(cell);
            cell->setSize(QSizeF(120, 120));
            cell->setPos(cellPosition(i));
            cells.push_back(cell);
        }
    }
};

void BM_NewPage81(benchmark::State& state)
{
    Page page(81);
    bench::Screen screen(page.scene, true);
    const QImage icon = pageIcon();
    int serial = 0;
    bench::Paired paired(bench::Timing::thread);
    for (auto _ : state) {
        std::vector<LauchpadItem> items;
        std::vector<QImage> icons;
        for (int i = 0; i < 81; ++i) {
            items.push_back(newApp(++serial));
            icons.push_back(newIcon(icon, serial));
        }
        paired.work(state, [&] {
            for (std::size_t i = 0; i < page.cells.size(); ++i)
                page.cells[i]->configure(items[i], icons[i], false);
            screen.draw();
        });
        bench::PixmapScene plain;
        bench::Screen plainScreen(plain.scene, true);
        paired.baseline([&] {
            for (int i = 0; i < 81; ++i)
                plain.add(icons[std::size_t(i)], cellPosition(i));
            plainScreen.draw();
        });
    }
    if (!screen.showsSomething())
        state.SkipWithError("the page drew nothing");
    paired.report(state, bench::Statistic::median);
    bench::goalUnderMs(state, 8);
}
BENCHMARK(BM_NewPage81)->Iterations(200)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_WiggleFrame(benchmark::State& state)
{
    const int count = int(state.range(0));
    const bool viewHints = state.range(1) != 0;
    bench::Animations animations;
    {
        Page page(count);
        const QImage icon = pageIcon();
        bench::PixmapScene plain;
        for (int i = 0; i < count; ++i) {
            page.cells[std::size_t(i)]->configure(newApp(i), icon, false);
            page.cells[std::size_t(i)]->startWiggling(i % 2 == 1);
            plain.add(icon, cellPosition(i));
        }
        bench::Screen screen(page.scene, viewHints);
        bench::Screen plainScreen(plain.scene, viewHints);
        const auto frame = [&] {
            animations.nextFrame();
            screen.draw();
        };
        bench::measureFrames(state, screen, plainScreen, frame);
        if (count == 81)
            bench::goalUnderMs(state, 8);
        for (LaunchpadItemCell* cell : page.cells)
            cell->stopWiggling();
    }
}
BENCHMARK(BM_WiggleFrame)
    ->ArgsProduct({{35, 81}, {1, 0}})
    ->ArgNames({"cells", "view_hints"})
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace

QUILLSPAN_BENCH_MAIN()
