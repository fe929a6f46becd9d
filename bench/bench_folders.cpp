// Folder budgets, reported as figures: opening a folder of 40 applications up to its first drawn frame (the call,
// the first tick of the chrome fade and of the overlay, and the scene drawn at 1920 x 1080; goal: within one
// 60 Hz frame of main-thread work, p99), and writing an open folder back into a layout of 2,000 applications with
// 50 folders (goal: under 2 ms, median).

#include "BenchMain.h"
#include "LauncherControllerFixture.h"

#include "launcher/FolderPages.h"

#include <QPainter>

using namespace quill;

namespace {

QString appID(int n)
{
    return QStringLiteral("app%1").arg(n);
}

// `folders` folders of `perFolder` applications at the start of the first pages, then loose applications, in
// pages of 35, `count` applications in all.
std::vector<LauchpadItem> layoutWithFolders(int count, int folders, int perFolder)
{
    std::vector<LauchpadItem> pages;
    std::vector<LauchpadItem> items;
    int made = 0;
    for (int f = 0; f < folders; ++f) {
        std::vector<LauchpadItem> inside;
        for (int i = 0; i < perFolder; ++i)
            inside.push_back(test::sampleApp(appID(made++)));
        const QString id = QStringLiteral("folder%1").arg(f);
        items.emplace_back(id, QStringLiteral("Folder %1").arg(f),
                           LauchpadItem::Folder{{test::samplePage(id + "-page-0", std::move(inside))}});
        if (items.size() == 35)
            pages.push_back(test::samplePage(QStringLiteral("page%1").arg(pages.size()), std::exchange(items, {})));
    }
    while (made < count) {
        items.push_back(test::sampleApp(appID(made++)));
        if (items.size() == 35 || made == count)
            pages.push_back(test::samplePage(QStringLiteral("page%1").arg(pages.size()), std::exchange(items, {})));
    }
    return pages;
}

// The CPU time of the calling thread, in milliseconds: the main thread's own work, without the workers'.
double threadCpuMilliseconds()
{
    timespec time{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return double(time.tv_sec) * 1e3 + double(time.tv_nsec) / 1e6;
}

void BM_OpenFolderToFirstFrame(benchmark::State& state)
{
    test::LauncherControllerFixture world;
    world.offerApplications();
    world.setLayout(layoutWithFolders(200, 1, 40));
    world.clock.advance(0.2);
    world.show();
    LaunchpadViewController& controller = *world.controller;
    const LauchpadItem folder = controller.itemsShown().front();
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    bench::Samples whole;
    bench::Samples opening;
    bench::Samples painting;
    bool opened = true;
    for (auto _ : state) {
        const double start = threadCpuMilliseconds();
        controller.openFolder(folder);
        world.links.tickAll();
        world.clock.runPending();
        const double ticked = threadCpuMilliseconds();
        {
            QPainter painter(&frame);
            world.scene.render(&painter);
        }
        const double painted = threadCpuMilliseconds();
        whole.add(painted - start);
        opening.add(ticked - start);
        painting.add(painted - ticked);
        state.SetIterationTime((painted - start) / 1000);
        opened = opened && controller.isShowingFolder() && controller.itemsShown().size() == 40;
        controller.closeFolder();
        test::runFrames(world.clock, world.links, 0.6);
        opened = opened && !controller.isClosingFolderView();
    }
    if (!opened)
        state.SkipWithError("the folder did not open with its 40 items, or did not close");
    state.counters["figure_ms"] = whole.percentile(99);
    state.counters["p50_ms"] = whole.percentile(50);
    state.counters["open_and_tick_p50_ms"] = opening.percentile(50);
    state.counters["open_and_tick_p99_ms"] = opening.percentile(99);
    state.counters["paint_p50_ms"] = painting.percentile(50);
    state.counters["paint_p99_ms"] = painting.percentile(99);
    state.SetLabel("p99 of " + std::to_string(whole.size()) + ", main-thread CPU");
    bench::goalUnderMs(state, 1000.0 / 60);
}
BENCHMARK(BM_OpenFolderToFirstFrame)->Iterations(120)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FolderWriteBack(benchmark::State& state)
{
    test::LauncherControllerFixture world;
    world.offerApplications();
    world.setLayout(layoutWithFolders(2000, 50, 12));
    world.clock.advance(0.2);
    LaunchpadViewController& controller = *world.controller;
    controller.openFolder(controller.itemsShown()[20]);
    const QString id = controller.activeFolder()->id();
    bench::Paired paired(bench::Timing::cpu);
    int turn = 0;
    for (auto _ : state) {
        // Each write-back moves the folder's first item to its end, so every one changes the layout.
        std::vector<LauchpadItem> items = flattenPages(controller.pageList());
        std::rotate(items.begin(), items.begin() + 1, items.end());
        controller.showPages({items}, 0);
        paired.work(state, [&] { controller.syncFolderPages(*controller.activeFolder()); });
        ++turn;
    }
    const auto stored = controller.findRootPageItem(id);
    const auto expected = flattenPages(controller.pageList());
    if (!stored || folderItems(*stored) != expected || expected.size() != 12)
        state.SkipWithError("the store does not hold the folder as written");
    paired.report(state, bench::Statistic::median);
    bench::goalUnderMs(state, 2);
    state.counters["writes"] = turn;
}
BENCHMARK(BM_FolderWriteBack)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

QUILLSPAN_ISOLATED_BENCH_MAIN()
