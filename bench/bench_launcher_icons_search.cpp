// The launcher's icon and search budgets, reported as figures: one search keystroke over 2,000 applications, from
// the key event to the results painted (goal: p99 under one frame, 16.7 ms; the 0.2 s debounce left out), drawing 300 application icons at 96 points for a 2x screen on 2 and 8 threads, and the time
// from showing the launcher to a first page of 500 applications with every icon drawn, cold (nothing cached) and
// warm (shown before).

#include "BenchFrames.h"
#include "BenchMain.h"
#include "LauncherControllerFixture.h"

#include "views/LaunchpadItemCell.h"

#include <QApplication>
#include <QKeyEvent>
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

// One keystroke in the search field, from the key event to the results painted: the field's handling, the search
// over every application, the result page's cells and the whole launcher drawn at 1920 x 1080. The search waits
// 0.2 s after the last keystroke (the debounce); that wait is left out, virtual time jumps over it.
void BM_SearchKeystroke(benchmark::State& state)
{
    test::LauncherControllerFixture world;
    world.offerApplications();
    world.setLayout(appsOnPagesOf35(int(state.range(0))));
    world.clock.advance(0.2);
    world.show();
    LaunchpadViewController& controller = *world.controller;
    QLineEdit* field = controller.searchField();
    bench::Screen screen(world.scene, true);
    // Typing "application 1" key by key and erasing it again: each key is one search and one painted frame.
    const QString query = QStringLiteral("application 1");
    int typed = 0;
    bool erasing = false;
    const auto keystroke = [&] {
        const bool erase = erasing && typed > 1;
        // The key of a letter, a digit or the space is its code in capitals.
        QKeyEvent press(QEvent::KeyPress, erase ? Qt::Key_Backspace : Qt::Key(query.at(typed).toUpper().unicode()),
                        Qt::NoModifier, erase ? QString() : query.mid(typed, 1));
        QCoreApplication::sendEvent(field, &press);
        world.clock.advance(LauncherSearch::searchDebounceDelay);
        world.clock.runPending();
        screen.draw();
        typed += erase ? -1 : 1;
        if (typed == query.size() || typed == 1)
            erasing = typed == query.size();
    };
    for (int i = 0; i < 3; ++i)
        keystroke();
    bench::Paired paired(bench::Timing::thread);
    for (auto _ : state)
        paired.work(state, keystroke);
    while (typed < query.size()) {
        erasing = false;
        keystroke();
    }
    world.clock.runPending();
    // 1, 10...19, 100...199, 1000...1999
    if (field->text() != query || controller.search().pages().empty() ||
        flattenPages(controller.search().pages()).size() != 1111 || !screen.showsSomething())
        state.SkipWithError("the search found the wrong applications");
    paired.report(state, bench::Statistic::p99);
    bench::goalUnderMs(state, 1000.0 / 60);
}
BENCHMARK(BM_SearchKeystroke)->Arg(2000)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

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
