// The launcher controller's budgets, reported as figures: rebuilding the pages from the store and reloading the
// grid over 500 and 2,000 applications on pages of 40 and over 2,000 and 8,000 on the one page a first start
// makes, and one refit to a slightly different size (the layout pass of a small window change) at 1920 x 1080
// with a page of 35 cells, with its chrome and for the grid alone.

#include "BenchMain.h"
#include "LauncherControllerFixture.h"

#include "launcher/PageModel.h"

#include <QApplication>

#include <benchmark/benchmark.h>

using namespace quill;

namespace {

// `count` applications in pages of 40 (so every page spills into the next); with `folders`, every tenth page
// starts with a folder of 9 of them.
std::vector<LauchpadItem> layoutOf(int count, bool folders = true)
{
    std::vector<LauchpadItem> pages;
    std::vector<LauchpadItem> items;
    int made = 0;
    while (made < count) {
        if (folders && pages.size() % 10 == 0 && items.empty() && count - made >= 9) {
            std::vector<LauchpadItem> inside;
            for (int i = 0; i < 9; ++i)
                inside.push_back(test::sampleApp(QStringLiteral("app%1").arg(made++)));
            const QString id = QStringLiteral("folder%1").arg(pages.size());
            items.emplace_back(id, QStringLiteral("Folder"),
                               LauchpadItem::Folder{{test::samplePage(id + "-page-0", std::move(inside))}});
        }
        items.push_back(test::sampleApp(QStringLiteral("app%1").arg(made++)));
        if (items.size() == 40 || made == count)
            pages.push_back(test::samplePage(QStringLiteral("page%1").arg(pages.size()), std::exchange(items, {})));
    }
    return pages;
}

// Goal: under one frame (16.7 ms, median CPU time) for every shape.
void BM_ReloadPagesAndGrid(benchmark::State& state)
{
    const int count = int(state.range(0));
    const bool firstStart = state.range(1) != 0;
    test::LauncherControllerFixture world;
    world.offerApplications();
    // A first start puts every application on one root page.
    const std::vector<LauchpadItem> layout =
        firstStart ? std::vector{test::samplePage(QStringLiteral("page-0"), flattenItems(layoutOf(count, false)))}
                   : layoutOf(count);
    std::size_t rootItems = 0;
    for (const LauchpadItem& page : layout)
        rootItems += page.children()->size();
    world.setLayout(layout);
    world.clock.advance(0.2);
    LaunchpadViewController& controller = *world.controller;
    bench::Paired paired(bench::Timing::cpu);
    for (auto _ : state) {
        paired.work(state, [&] {
            controller.reloadPagesFromManager();
            controller.reloadCollectionView();
        });
    }
    world.clock.runPending();
    if (controller.itemsShown().size() != 35 || controller.pageList().size() != (rootItems + 34) / 35)
        state.SkipWithError("the pages are not what the layout holds");
    state.counters["pages"] = double(controller.pageList().size());
    paired.report(state, bench::Statistic::median);
    bench::goalUnderMs(state, 1000.0 / 60);
}
BENCHMARK(BM_ReloadPagesAndGrid)
    ->ArgNames({"apps", "onePage"})
    ->Args({500, 0})
    ->Args({2000, 0})
    ->Args({2000, 1})
    ->Args({8000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ViewDidLayoutRefit(benchmark::State& state)
{
    test::LauncherControllerFixture world;
    world.offerApplications();
    world.setLayout(layoutOf(35, false));
    world.clock.advance(0.2);
    LaunchpadViewController& controller = *world.controller;
    const QSizeF sizes[2] = {QSizeF(1920, 1080), QSizeF(1900, 1070)};
    int turn = 0;
    for (auto _ : state) {
        controller.setViewSize(sizes[++turn % 2]);
        controller.layoutSubtreeIfNeeded();
    }
    if (controller.lastViewSize() != sizes[0] || controller.mainCollectionView()->visibleCells().size() != 35)
        state.SkipWithError("a refit reloaded, or the page lost cells");
}
BENCHMARK(BM_ViewDidLayoutRefit)->Unit(benchmark::kMicrosecond);

// The same refit without the chrome: the grid alone changes size and viewDidLayout fits it.
void BM_ViewDidLayoutGridOnly(benchmark::State& state)
{
    test::LauncherControllerFixture world;
    world.offerApplications();
    world.setLayout(layoutOf(35, false));
    world.clock.advance(0.2);
    LaunchpadViewController& controller = *world.controller;
    LaunchpadCollectionView* grid = controller.mainCollectionView();
    const QSizeF sizes[2] = {grid->size(), grid->size() - QSizeF(20, 10)};
    int turn = 0;
    for (auto _ : state) {
        grid->setSize(sizes[++turn % 2]);
        controller.viewDidLayout();
    }
    if (grid->visibleCells().size() != 35)
        state.SkipWithError("the page lost cells");
}
BENCHMARK(BM_ViewDidLayoutGridOnly)->Unit(benchmark::kMicrosecond);

} // namespace

QUILLSPAN_ISOLATED_BENCH_MAIN()
