// Paging budgets, reported as figures: one frame of a page transition at 1920 x 1080 with 35 and 81 icons, drawn
// through the launcher's window on a display of the run's own (p50 and p99 over 200 frames in the main thread's CPU
// time, the icon workers' left out, and the whole process's, beside a bare window's frame of the same icons as
// pixmaps; goal: p99 under 6 ms on both), the longest main-thread step of a page change (its start, where the old
// page is pictured and the next page's cells get their icons, its frames and its finish), and the frame that ends
// a slide.

#include "BenchFrames.h"
#include "IcnsFixture.h"
#include "LauncherControllerFixture.h"

#include "views/LaunchpadItemCell.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <utility>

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
    if (controller.shownPageIndex() == 0)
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
    bench::Screen plainScreen(plain.scene, true, bench::Window::bare);

    const auto frame = [&] {
        world.clock.advance(1.0 / 60);
        world.links.tickAll();
        world.clock.runPending();
        return screen.drawChanges();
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
    bench::goalUnderMs(state, 6);
    state.counters["cells"] = double(controller.mainCollectionView()->visibleCells().size());
}
BENCHMARK(BM_PageTransitionFrame)
    ->ArgName("icons")
    ->Arg(35)
    ->Arg(81)
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// The longest main-thread step of a page change, each with its frame drawn: its start (the old page's pictures,
// then the new page's cells with their icons, each decoded on request as no icon is cached yet), each frame, and
// the frame that ends the slide, which configures the visible cells again. Main-thread CPU time; goal: the
// longest step of a page change under one frame (16.7 ms) in 99 of 100 page changes, and the ending frame's p99
// (BM_SlideEndFrame) under 8 ms, on the main thread and the whole process. The single longest step of all is
// reported beside it: one preempted or page-faulting step decides it, so it is read, not judged.
std::map<int, std::pair<bench::Samples, bench::Samples>>& slideEnds()
{
    static std::map<int, std::pair<bench::Samples, bench::Samples>> ends;
    return ends;
}

void BM_PageChangeStall(benchmark::State& state)
{
    const int count = int(state.range(0));
    test::LauncherControllerFixture world;
    offerApplications(world, true);
    fillTwoPages(world, count);
    LaunchpadViewController& controller = *world.controller;
    bench::Screen screen(world.scene, true);
    bench::Samples starts;
    bench::Samples longest;
    auto& [endsOnThread, endsOnProcess] = slideEnds()[count];
    const auto timed = [](auto&& step) {
        const double thread = bench::threadCpuMilliseconds();
        const double process = bench::processCpuMilliseconds();
        step();
        return std::pair(bench::threadCpuMilliseconds() - thread, bench::processCpuMilliseconds() - process);
    };
    for (auto _ : state) {
        const double startMs = timed([&] {
                                   startSlide(controller);
                                   screen.drawChanges();
                               }).first;
        double longestMs = startMs;
        while (controller.pageMotion().pageTransitionState().isSettling()) {
            world.clock.advance(1.0 / 60);
            const auto [thread, process] = timed([&] {
                world.links.tickAll();
                world.clock.runPending();
                screen.drawChanges();
            });
            longestMs = std::max(longestMs, thread);
            if (!controller.pageMotion().pageTransitionState().isSettling()) {
                endsOnThread.add(thread);
                endsOnProcess.add(process);
            }
        }
        starts.add(startMs);
        longest.add(longestMs);
        state.SetIterationTime(longestMs / 1000);
    }
    if (controller.mainCollectionView()->visibleCells().size() != count || !screen.showsSomething())
        state.SkipWithError("the page changes did not end on a full page");
    state.counters["start_p50_ms"] = starts.percentile(50);
    state.counters["p50_ms"] = longest.percentile(50);
    state.counters["figure_ms"] = longest.percentile(99);
    state.counters["max_ms"] = longest.percentile(100);
    state.SetLabel("p99 of the longest step of " + std::to_string(longest.size()) + " page changes, main-thread CPU");
    state.counters["cells"] = double(controller.mainCollectionView()->visibleCells().size());
    bench::goalUnderMs(state, 1000.0 / 60);
}
BENCHMARK(BM_PageChangeStall)
    ->ArgName("icons")
    ->Arg(35)
    ->Arg(81)
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// Drawn from the page changes above: the frame that ends a slide.
void BM_SlideEndFrame(benchmark::State& state)
{
    for (auto _ : state) {
    }
    const auto found = slideEnds().find(int(state.range(0)));
    if (found == slideEnds().end() || found->second.first.size() == 0) {
        state.SkipWithError("no page change was measured");
        return;
    }
    const auto& [onThread, onProcess] = found->second;
    state.counters["p50_ms"] = onThread.percentile(50);
    state.counters["figure_ms"] = onThread.percentile(99);
    state.counters["process_figure_ms"] = onProcess.percentile(99);
    state.SetLabel("p99 of " + std::to_string(onThread.size()) + " slide ends, main-thread CPU");
    bench::goalUnderMs(state, 8);
}
BENCHMARK(BM_SlideEndFrame)->ArgName("icons")->Arg(35)->Arg(81)->Iterations(1);

} // namespace

QUILLSPAN_WINDOW_BENCH_MAIN()
