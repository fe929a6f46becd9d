// Grid cells and folder icons: composing a mosaic (cold, with every tile icon redrawn, and warm, a cache hit with
// its key; checked, reported only); a page change, 81 cells configured with items and icons they have never shown
// and the first frame drawn (goal: under 8 ms); one edit-mode frame, every cell's wiggle pose moved and the page
// drawn, with 35 and 81 cells, of applications alone and with folders among them (goal: p99 under 8 ms). Frames
// are the whole launcher (backdrop, search field, page dots and the page) drawn through the launcher's window,
// beside a plain scene of as many pixmap items, with the window's render hints and without.

#include "BenchFrames.h"
#include "BenchMain.h"
#include "FakeWorkspace.h"
#include "IcnsFixture.h"
#include "BenchLauncher.h"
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
    QImage mosaic;
    for (auto _ : state) {
        // A new modification date makes every tile icon a cache miss.
        mosaic = FolderIconView::makeCompositeImage(folderOfNine(++date), 86, 2);
    }
    if (mosaic.isNull())
        state.SkipWithError("no mosaic was drawn");
}
BENCHMARK(BM_MosaicCold)->Unit(benchmark::kMicrosecond);

void BM_MosaicWarm(benchmark::State& state)
{
    Workspace workspace;
    const LauchpadItem folder = folderOfNine(1);
    const QString key = FolderIconView::previewCacheKey(folder, 86, 2);
    FolderIconView::renderAndCachePreview(folder, key, 86, 2, {});
    bool hit = false;
    for (auto _ : state)
        hit = FolderIconView::previewCache().object(FolderIconView::previewCacheKey(folder, 86, 2)).has_value();
    if (!hit)
        state.SkipWithError("the mosaic was not found in the cache");
}
BENCHMARK(BM_MosaicWarm)->Unit(benchmark::kMicrosecond);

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

// A page change's first frame: 81 cells configured with items and icons they have never shown, and the whole
// launcher drawn. Goal: median under 8 ms, on the main thread and the whole process.
void BM_NewPage81(benchmark::State& state)
{
    bench::Launcher launcher(81);
    if (!launcher.ready(81)) {
        state.SkipWithError("the launcher did not show a full page over its backdrop");
        return;
    }
    bench::Screen screen(launcher.world.scene, true);
    const QImage icon = sampleIcon().scaled(172, 172, Qt::KeepAspectRatio, Qt::SmoothTransformation);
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
            for (std::size_t i = 0; i < launcher.cells.size(); ++i)
                launcher.cells[i]->configure(items[i], icons[i], false);
            screen.draw();
        });
        bench::PixmapScene plain;
        bench::Screen plainScreen(plain.scene, true);
        paired.baseline([&] {
            for (std::size_t i = 0; i < launcher.cells.size(); ++i)
                plain.add(icons[i], launcher.cells[i]->scenePos());
            plainScreen.draw();
        });
    }
    if (!screen.showsSomething())
        state.SkipWithError("the page drew nothing");
    paired.report(state, bench::Statistic::median);
    bench::goalUnderMs(state, 8);
}
BENCHMARK(BM_NewPage81)->Iterations(200)->Unit(benchmark::kMillisecond)->UseManualTime();

// One edit-mode frame of the launcher: every cell's wiggle pose moved and the whole launcher drawn, on a page of
// applications alone and on one where some cells are folders. Goal: p99 under 8 ms, on the main thread and the
// whole process.
void BM_WiggleFrame(benchmark::State& state)
{
    const int count = int(state.range(0));
    const bool viewHints = state.range(1) != 0;
    bench::Launcher launcher(count, state.range(2) != 0);
    if (!launcher.ready(count)) {
        state.SkipWithError("the launcher did not show a full page over its backdrop");
        return;
    }
    launcher.world.controller->itemLongPressed();
    bench::PixmapScene plain;
    launcher.addIconsTo(plain);
    bench::Screen screen(launcher.world.scene, viewHints);
    bench::Screen plainScreen(plain.scene, viewHints);
    const auto frame = [&] {
        launcher.world.clock.advance(1.0 / 60);
        launcher.world.links.tickAll();
        launcher.world.clock.runPending();
        screen.draw();
    };
    bench::measureFrames(state, screen, plainScreen, frame);
    bench::goalUnderMs(state, 8);
}
BENCHMARK(BM_WiggleFrame)
    ->ArgsProduct({{35, 81}, {1, 0}, {0, 1}})
    ->ArgNames({"cells", "view_hints", "folders"})
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace

QUILLSPAN_BENCH_MAIN()
