// Grid cells and folder icons: composing a mosaic (cold, with every tile icon redrawn, and warm, a cache hit with
// its key), configuring a full 9 x 9 page of cells, and one edit-mode frame (every cell's wiggle pose moved and
// the page drawn) with 35 and 81 cells.

#include "FakeWorkspace.h"
#include "IcnsFixture.h"
#include "views/LaunchpadItemCell.h"

#include "platform/Dispatch.h"
#include "platform/DisplayLink.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QPainter>

#include <benchmark/benchmark.h>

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

struct Page {
    QGraphicsScene scene{QRectF(0, 0, 1920, 1080)};
    std::vector<LaunchpadItemCell*> cells;
    std::vector<LauchpadItem> items;
    QImage icon = sampleIcon().scaled(172, 172, Qt::KeepAspectRatio, Qt::SmoothTransformation);

    explicit Page(int count)
    {
        for (int i = 0; i < count; ++i) {
            auto* cell = new LaunchpadItemCell;
            scene.addItem(cell);
            cell->setSize(QSizeF(120, 120));
            cell->setPos(180 + (i % 9) * 175, 20 + (i / 9) * 118);
            cells.push_back(cell);
            items.emplace_back(QStringLiteral("A%1").arg(i), QStringLiteral("Application %1").arg(i),
                               LauchpadItem::AppInfo{QStringLiteral("app%1").arg(i), 1, {}});
        }
    }
};

void BM_Configure81(benchmark::State& state)
{
    Page page(81);
    for (auto _ : state) {
        for (std::size_t i = 0; i < page.cells.size(); ++i)
            page.cells[i]->configure(page.items[i], page.icon, false);
    }
}
BENCHMARK(BM_Configure81)->Unit(benchmark::kMicrosecond);

void BM_WiggleFrame(benchmark::State& state)
{
    TestClock clock;
    installDispatchClock(&clock);
    {
        ManualDisplayLinks links;
        Page page(int(state.range(0)));
        for (std::size_t i = 0; i < page.cells.size(); ++i) {
            page.cells[i]->configure(page.items[i], page.icon, false);
            page.cells[i]->startWiggling(i % 2 == 1);
        }
        QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
        for (auto _ : state) {
            clock.advance(1.0 / 60);
            links.tickAll();
            clock.runPending();
            frame.fill(Qt::black);
            QPainter painter(&frame);
            page.scene.render(&painter);
        }
        for (LaunchpadItemCell* cell : page.cells)
            cell->stopWiggling();
    }
    installDispatchClock(nullptr);
}
BENCHMARK(BM_WiggleFrame)->Arg(35)->Arg(81)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
