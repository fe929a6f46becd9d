// One frame of the folder-open animation at 1920 x 1080: the frame's track values applied to the overlay, and
// the whole launcher scene drawn (blurred desktop picture, panel with its shadow, a full folder page of 35 cells,
// header with the title), drawn through the launcher's window on a display of the run's own with its render hints
// and without, beside a bare window's frame of a plain scene of as many pixmap items (the desktop picture and 35
// icons). Goal: p99 under 6 ms on the main thread and the whole process. With new_size, every open is the first at
// its panel size (the overlay's height changes, untimed, before each), as after a change of screen: what the panel
// makes once per size (its shadow) must not land in the frames.

#include "BenchFrames.h"
#include "BenchMain.h"
#include "FakeWallpaperSource.h"
#include "IcnsFixture.h"

#include "views/DesktopBackgroundView.h"
#include "views/FolderContainerViewController.h"
#include "views/LaunchpadCollectionView.h"
#include "views/LaunchpadItemCell.h"

#include <QEventLoop>
#include <QLineEdit>
#include <QPainter>

using namespace quill;

namespace {

QImage sampleIcon()
{
    return test::iconImage(172, QColor(0x33, 0x77, 0xcc));
}

class FolderPage : public CollectionViewDataSource {
public:
    static constexpr int kItems = 35; // 5 rows of 7, a full folder page
    QImage icon = sampleIcon();

    int numberOfItems(CollectionView&, int) override { return kItems; }
    CollectionViewCell* cellForItem(CollectionView& view, const IndexPath& path) override
    {
        auto* cell = static_cast<LaunchpadItemCell*>(view.makeCell(LaunchpadItemCell::reuseIdentifierName(), path));
        cell->configure(LauchpadItem(QStringLiteral("A%1").arg(path.item), QStringLiteral("Application %1").arg(path.item),
                                     LauchpadItem::AppInfo{QStringLiteral("app%1").arg(path.item), 1, {}}),
                        icon, false);
        return cell;
    }
};

void BM_FolderOpenFrame(benchmark::State& state)
{
    const bool viewHints = state.range(0) != 0;
    const bool newSize = state.range(1) != 0;
    bench::Animations animations;
    {
        QGraphicsScene scene(QRectF(0, 0, 1920, 1080));
        auto* backdrop = new DesktopBackgroundView(std::make_shared<test::FixedWallpaperSource>(bench::desktopPicture()));
        backdrop->setSize({1920, 1080});
        // In the scene first: joining one prepares the backdrop for the screen, and a capture still blurring and
        // composing would land in the measured frames.
        scene.addItem(backdrop);
        backdrop->prepareBackground(WallpaperDisplay{QStringLiteral("bench"), QRect(0, 0, 1920, 1080), 1}, true);
        while (backdrop->isCapturing()) {
            animations.clock.runPending();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }

        FolderPage page;
        auto* grid = new LaunchpadCollectionView;
        grid->registerCellClass(LaunchpadItemCell::reuseIdentifierName(), [] { return new LaunchpadItemCell; });
        CollectionViewFlowLayout layout;
        layout.itemSize = {150, 150};
        layout.minimumInteritemSpacing = 38;
        layout.minimumLineSpacing = 13;
        layout.sectionInset = QMarginsF(60, 60, 60, 60);
        grid->setFlowLayout(layout);
        grid->setDataSource(&page);

        FolderContainerViewController overlay(grid);
        scene.addItem(overlay.view());
        overlay.view()->setSize({1920, 1080});
        overlay.titleLabel()->setText(QStringLiteral("Productivity"));
        grid->reloadData();
        overlay.view()->show();

        bench::PixmapScene plain;
        plain.add(bench::desktopPicture(), {0, 0});
        for (int i = 0; i < FolderPage::kItems; ++i)
            plain.add(page.icon, QPointF(460 + (i % 7) * 188, 300 + (i / 7) * 163));
        bench::Screen screen(scene, viewHints);
        bench::Screen plainScreen(plain.scene, viewHints, bench::Window::bare);
        const auto frame = [&] {
            if (!overlay.isAnimating()) {
                overlay.animateOpen(QRectF(400, 500, 86, 86), ++overlay.animationToken);
                animations.run();
            }
            animations.nextFrame();
            return screen.drawChanges();
        };
        bool shorter = false;
        const auto resize = [&] {
            if (newSize && !overlay.isAnimating()) {
                shorter = !shorter;
                overlay.view()->setSize({1920, shorter ? 1040.0 : 1080.0});
                screen.settle();
            }
        };
        bench::measureFrames(state, screen, frame, [&] { plainScreen.draw(); }, resize);
        bench::goalUnderMs(state, 6);
        state.counters["cells"] = double(grid->visibleCells().size());
        grid->setDataSource(nullptr);
    }
}
BENCHMARK(BM_FolderOpenFrame)
    ->ArgNames({"view_hints", "new_size"})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace

QUILLSPAN_WINDOW_BENCH_MAIN()
