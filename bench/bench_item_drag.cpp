// Dragging icons, reported as figures: one reorder step of the dragged item on its own page (the list edited, the
// icons' places captured, the grid updated and the glide started) on pages of 35, 81 and 120 items (goal: under
// 4 ms); one glide frame with 81 icons moving at 1920 x 1080, drawn through the launcher's window on a display of
// the run's own beside a bare window's frame of as many pixmaps (goal: p99 under 6 ms on the main thread and the
// whole process); and the validation of one pointer motion over the grid.

#include "BenchFrames.h"
#include "BenchMain.h"
#include "IcnsFixture.h"
#include "LauncherControllerFixture.h"

#include "views/LaunchpadWindow.h"

#include <QApplication>

#include <benchmark/benchmark.h>

using namespace quill;

namespace {

std::vector<LauchpadItem> appsNamed(int count)
{
    std::vector<LauchpadItem> items;
    for (int i = 0; i < count; ++i)
        items.push_back(test::sampleApp(QStringLiteral("app%1").arg(i)));
    return items;
}

// The launcher showing one page of `count` applications with icons (a grid of 9 x 9 from 36 items on), an item
// of it picked up.
struct DragBench {
    test::LauncherControllerFixture world;
    LaunchpadViewController& c = *world.controller;

    explicit DragBench(int count)
    {
        if (count > 35) {
            world.config.rows.assign(9);
            world.config.columns.assign(9);
            world.clock.runPending();
        }
        world.setLayout({test::samplePage("page0", appsNamed(std::min(count, 81)))});
        world.clock.advance(0.2);
        // A page may hold more than the grid shows while an item arrives; the live reorder never reflows it.
        c.showPages({appsNamed(count)}, 0);
        c.mainCollectionView()->reloadData();
        // Picked up as the grid's drag does it, where the item is drawn.
        const IndexPath picked{0, 1};
        LaunchpadCollectionView* grid = c.mainCollectionView();
        c.draggingSessionBegan(*grid, picked, grid->sceneFrameForItem(picked)->center());
    }
};

void BM_ReorderStep(benchmark::State& state)
{
    const int count = int(state.range(0));
    DragBench bench(count);
    const LauchpadItem item = *bench.c.dragSession().draggedItem();
    const int targets[2] = {1, std::min(count, 81) / 2};
    int turn = 0;
    bench::Paired paired(bench::Timing::cpu);
    for (auto _ : state)
        paired.work(state, [&] { bench.c.dragSession().moveDraggedItemWithinPage(targets[++turn % 2], item); });
    paired.report(state, bench::Statistic::median);
    bench::goalUnderMs(state, 4);
    if (bench.c.itemsShown().size() != std::size_t(count))
        state.SkipWithError("the page lost items");
}
BENCHMARK(BM_ReorderStep)->Arg(35)->Arg(81)->Arg(120)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_GlideFrame81(benchmark::State& state)
{
    DragBench bench(81);
    LaunchpadViewController& c = bench.c;
    LaunchpadCollectionView* grid = c.mainCollectionView();
    const qreal pitch = grid->frameForItem({0, 1})->left() - grid->frameForItem({0, 0})->left();
    // Every icon starts one column to the left of its place and glides there, again and again.
    const auto startGlide = [&] {
        std::vector<ReorderGlide::DragReorderDisplayLinkItem> items;
        for (CollectionViewCell* cell : grid->visibleCells())
            items.push_back({cell, -pitch, 0});
        c.dragSession().reorderGlide().animateReorder(items, {});
    };
    bench::Screen screen(bench.world.scene, true);
    bench::PixmapScene plainScene;
    plainScene.add(QImage(1920, 1080, QImage::Format_RGB32), QPointF());
    for (CollectionViewCell* cell : grid->visibleCells())
        plainScene.add(test::iconImage(72, QColor(0x3a, 0x7b, 0xd5)), cell->scenePos());
    bench::Screen plain(plainScene.scene, true, bench::Window::bare);
    if (grid->visibleCells().size() != 81)
        state.SkipWithError("the page does not show 81 cells");
    bench::measureFrames(state, screen, plain, [&] {
        if (!c.dragSession().reorderGlide().isGliding())
            startGlide();
        bench.world.clock.advance(1.0 / 60);
        bench.world.links.tickAll();
        bench.world.clock.runPending();
        return screen.drawChanges();
    });
    bench::goalUnderMs(state, 6);
}
BENCHMARK(BM_GlideFrame81)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ValidateDropUpdate(benchmark::State& state)
{
    DragBench bench(35);
    LaunchpadCollectionView* grid = bench.c.mainCollectionView();
    const QRectF first = *grid->frameForItem({0, 3});
    const QRectF second = *grid->frameForItem({0, 17});
    const QPointF points[2] = {QPointF(first.right() + 3, first.center().y()),
                               QPointF(second.right() + 3, second.center().y())};
    int turn = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(bench.c.dragSession().validateDropUpdate(*grid, points[++turn % 2]));
}
BENCHMARK(BM_ValidateDropUpdate)->Unit(benchmark::kMicrosecond);

} // namespace

QUILLSPAN_WINDOW_BENCH_MAIN()
