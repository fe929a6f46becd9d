// Paging budgets, reported as figures: one frame of a page transition at 1920 x 1080 on the raster engine with 35
// and 81 icons (p50 and p99 over 200 frames in the main thread's CPU time, the icon workers' left out, beside a plain
// frame of the same icons as pixmaps), and the longest main-thread step of a page change (its start, where the old
// page is pictured and the next page's cells get their icons, its frames and its finish).

#include "BenchFrames.h"
#include "IcnsFixture.h"
#include "LauncherControllerFixture.h"

#include "views/LaunchpadItemCell.h"

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace quill;

namespace {

// Two full pages of `count` applications each, the settings' grid fitted to `count` (35: 7 x 5, 81: 9 x 9).
void fillTwoPages(test::LauncherControllerFixture& world, int count)
{
    const int side = count == 81 ? 9 : 7;
    world.config.columns.assign(side);
    world.config.rows.assign(count / side);
    std::vector<LauchpadItem> pages;
    for (int page = 0; page < 2; ++page) {
        std::vector<LauchpadItem> items;
        for (int i = 0; i < count; ++i)
            items.push_back(test::sampleApp(QStringLiteral("app%1").arg(page * count + i)));
        pages.push_back(test::samplePage(QStringLiteral("page%1").arg(page), std::move(items)));
    }
    world.setLayout(std::move(pages));
    world.clock.advance(0.2);
    world.clock.runPending();
}

// Every application is installed, with an icon of the size asked for; `decode` makes each request scale a large
// picture down, as a decode would, else the icon of that size is made once.
void offerApplications(test::LauncherControllerFixture& world, bool decode)
{
    static const QImage large = test::iconImage(1024, QColor(0xd5, 0x7b, 0x3a));
    world.workspace.locate = [](const QString& id) { return QStringLiteral("/Applications/") + id + ".app"; };
    world.workspace.icon = [decode, made = std::make_shared<QHash<int, QImage>>()](const QString&, int pixels) {
        const QImage scaled = decode ? QImage() : made->value(pixels);
        if (!scaled.isNull())
            return scaled;
        const QImage icon = large.scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (!decode)
            made->insert(pixels, icon);
        return icon;
    };
}

// Starts the next slide, back and forth between the two pages.
void startSlide(LaunchpadViewController& controller)
{
    if (controller.currentPageIndex == 0)
        controller.goToNextPage();
    else
        controller.goToPreviousPage();
}

void BM_PageTransitionFrame(benchmark::State& state)
{
    const int count = int(state.range(0));
    test::LauncherControllerFixture world;
    offerApplications(world, false);
    fillTwoPages(world, count);
    LaunchpadViewController& controller = *world.controller;

    bench::PixmapScene plain;
    for (CollectionViewCell* cell : controller.mainCollectionView()->visibleCells()) {
        auto* itemCell = qobject_cast<LaunchpadItemCell*>(cell);
        const QRectF icon = itemCell->iconContainer()->sceneBoundingRect();
        plain.add(itemCell->iconContainer()->image().scaled(icon.size().toSize()), icon.topLeft());
    }
    bench::Screen screen(world.scene, true);
    bench::Screen plainScreen(plain.scene, true);

    const auto frame = [&] {
        world.clock.advance(1.0 / 60);
        world.links.tickAll();
        world.clock.runPending();
        screen.draw();
    };
    // Frames of a slide only: the start of each slide (the stall measured below) is left out.
    const auto keepSliding = [&] {
        if (!controller.pageMotion().pageTransitionState().isSettling()) {
            startSlide(controller);
            world.links.tickAll();
            world.clock.runPending();
        }
    };
    for (int i = 0; i < 5; ++i) {
        keepSliding();
        frame();
    }
    if (!screen.showsSomething()) {
        state.SkipWithError("the frame shows nothing");
        return;
    }
    bench::Paired paired(bench::Timing::thread);
    for (auto _ : state) {
        keepSliding();
        paired.work(state, frame);
        paired.baseline([&] { plainScreen.draw(); });
    }
    paired.report(state, bench::Statistic::p99);
    bench::goalUnderMs(state, 8);
    state.counters["cells"] = double(controller.mainCollectionView()->visibleCells().size());
}
BENCHMARK(BM_PageTransitionFrame)
    ->ArgName("icons")
    ->Arg(35)
    ->Arg(81)
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// The longest main-thread step of a page change: its start (the old page's pictures, then the new page's cells with
// their icons, each decoded on request as no icon is cached yet), each frame, and the finish, which configures the
// visible cells again.
void BM_PageChangeStall(benchmark::State& state)
{
    const int count = int(state.range(0));
    test::LauncherControllerFixture world;
    offerApplications(world, true);
    fillTwoPages(world, count);
    LaunchpadViewController& controller = *world.controller;
    bench::Samples starts;
    bench::Samples longest;
    for (auto _ : state) {
        auto start = bench::Clock::now();
        startSlide(controller);
        const double startMs = bench::millisecondsSince(start);
        double longestMs = startMs;
        while (controller.pageMotion().pageTransitionState().isSettling()) {
            world.clock.advance(1.0 / 60);
            start = bench::Clock::now();
            world.links.tickAll();
            world.clock.runPending();
            longestMs = std::max(longestMs, bench::millisecondsSince(start));
        }
        starts.add(startMs);
        longest.add(longestMs);
        state.SetIterationTime(longestMs / 1000);
    }
    state.counters["start_p50_ms"] = starts.percentile(50);
    state.counters["p50_ms"] = longest.percentile(50);
    state.counters["figure_ms"] = longest.percentile(100);
    state.SetLabel("longest step of " + std::to_string(longest.size()) + " page changes, wall");
    state.counters["cells"] = double(controller.mainCollectionView()->visibleCells().size());
}
BENCHMARK(BM_PageChangeStall)
    ->ArgName("icons")
    ->Arg(35)
    ->Arg(81)
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace

QUILLSPAN_BENCH_MAIN()
