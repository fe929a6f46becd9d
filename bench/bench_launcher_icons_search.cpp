// The launcher's icon and search budgets, reported as figures: one search keystroke over 2,000 applications
// (goal under 2 ms), drawing 300 application icons at 96 points for a 2x screen on 2 and 8 threads, and the time
// from showing the launcher to a first page of 500 applications with every icon drawn, cold (nothing cached) and
// warm (shown before).

#include "BenchMain.h"
#include "LauncherControllerFixture.h"

#include "views/LaunchpadItemCell.h"

#include <QApplication>
#include <QLineEdit>

#include <benchmark/benchmark.h>

#include <thread>

using namespace quill;

namespace {

std::vector<LauchpadItem> appsOnPagesOf35(int count)
{
    std::vector<LauchpadItem> pages;
    std::vector<LauchpadItem> items;
    for (int i = 0; i < count; ++i) {
        items.push_back(test::sampleApp(QStringLiteral("app%1").arg(i), QStringLiteral("Application %1").arg(i)));
        if (items.size() == 35 || i == count - 1)
            pages.push_back(test::samplePage(QStringLiteral("page%1").arg(pages.size()), std::exchange(items, {})));
    }
    return pages;
}

// A decoded application icon as large as bundles ship them.
const QImage& largeIcon()
{
    static const QImage icon = [] {
        QImage image(1024, 1024, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(0x3a, 0x7b, 0xd5));
        return image;
    }();
    return icon;
}

void BM_SearchKeystroke(benchmark::State& state)
{
    test::LauncherControllerFixture world;
    world.offerApplications();
    world.setLayout(appsOnPagesOf35(int(state.range(0))));
    world.clock.advance(0.2);
    LaunchpadViewController& controller = *world.controller;
    // Typing "Application 1" key by key and back again: each step is one applied search.
    const QString query = QStringLiteral("application 1");
    int length = 1;
    int step = 1;
    controller.searchField()->setText(query);
    for (auto _ : state) {
        controller.applySearch(query.left(length));
        if (length + step < 1 || length + step > query.size())
            step = -step;
        length += step;
    }
    controller.applySearch(query);
    world.clock.runPending();
    // 1, 10...19, 100...199, 1000...1999
    if (controller.search().pages().empty() || flattenPages(controller.search().pages()).size() != 1111)
        state.SkipWithError("the search found the wrong applications");
    bench::goalUnderMs(state, 2);
}
BENCHMARK(BM_SearchKeystroke)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_RenderAppIcons(benchmark::State& state)
{
    test::FakeWorkspace workspace;
    workspace.icon = [](const QString&, int) { return largeIcon(); };
    const int threads = int(state.range(0));
    std::atomic<int> drawn{0};
    for (auto _ : state) {
        drawn = 0;
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                for (int i = t; i < 300; i += threads)
                    if (IconLoader::renderAppIcon(QStringLiteral("/Applications/App%1.app").arg(i), 2, 96)
                            .width() == 192)
                        ++drawn;
            });
        for (std::thread& worker : workers)
            worker.join();
    }
    if (drawn != 300)
        state.SkipWithError("an icon was not drawn at 192 pixels");
}
BENCHMARK(BM_RenderAppIcons)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

bool firstPageIconised(LaunchpadViewController& controller)
{
    const QImage placeholder = IconLoader::loadingIcon();
    const auto cells = controller.mainCollectionView()->visibleCells();
    if (cells.size() != 35)
        return false;
    for (CollectionViewCell* visible : cells) {
        const QImage& image = qobject_cast<LaunchpadItemCell*>(visible)->iconContainer()->image();
        if (image.isNull() || image.cacheKey() == placeholder.cacheKey())
            return false;
    }
    return true;
}

// From the show until every cell of the first page shows its icon, with the worker queues' results handed back
// as they come.
void showUntilIconised(test::LauncherControllerFixture& world)
{
    world.show();
    while (!firstPageIconised(*world.controller)) {
        waitForGlobalQueues();
        world.clock.runPending();
    }
}

void BM_ShowToFirstPageIconised(benchmark::State& state)
{
    const bool warm = state.range(0) == 1;
    std::unique_ptr<test::LauncherControllerFixture> world;
    const auto makeWorld = [&] {
        world.reset();
        world = std::make_unique<test::LauncherControllerFixture>();
        // The layout arrives while nothing can be found, so nothing is drawn before the show.
        world->setLayout(appsOnPagesOf35(500));
        world->clock.advance(0.2);
        waitForGlobalQueues();
        world->offerApplications();
        world->workspace.icon = [](const QString&, int) { return largeIcon(); };
    };
    if (warm) {
        makeWorld();
        showUntilIconised(*world);
    }
    for (auto _ : state) {
        state.PauseTiming();
        if (warm)
            world->controller->viewWillDisappear();
        else
            makeWorld();
        state.ResumeTiming();
        showUntilIconised(*world);
    }
    state.SetLabel(warm ? "warm" : "cold");
}
BENCHMARK(BM_ShowToFirstPageIconised)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    test::IsolatedEnvironment environment;
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
