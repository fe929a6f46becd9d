#pragma once

// The launcher as the frame benchmarks draw it: a controller over a layout store in virtual time, shown at
// 1920 x 1080 with its blurred desktop picture, search field and page dots.

#include "BenchFrames.h"
#include "LauncherControllerFixture.h"

#include "views/DesktopBackgroundView.h"
#include "views/LaunchpadItemCell.h"

namespace quill::bench {

// The launcher at 1920 x 1080 as it is shown: the blurred desktop picture, the search field, the page dots and a
// full first page of `count` applications (35: 7 x 5, 81: 9 x 9) among two, their icons decoded.
struct Launcher {
    test::LauncherControllerFixture world{QSizeF(1920, 1080), desktopPicture()};
    std::vector<LaunchpadItemCell*> cells;

    explicit Launcher(int count)
    {
        world.offerApplications();
        const int side = count == 81 ? 9 : 7;
        world.config.columns.assign(side);
        world.config.rows.assign(count / side);
        std::vector<LauchpadItem> items;
        for (int i = 0; i < count + 1; ++i)
            items.push_back(test::sampleApp(QStringLiteral("app%1").arg(i)));
        world.setLayout({test::samplePage(QStringLiteral("page0"), std::move(items))});
        world.clock.advance(0.2);
        world.clock.runPending();
        world.show();
        world.waitForBackdrop();
        for (CollectionViewCell* cell : world.controller->mainCollectionView()->visibleCells())
            cells.push_back(qobject_cast<LaunchpadItemCell*>(cell));
    }
    // Whether the page shows what the benchmark is about: `count` cells over the desktop picture.
    bool ready(int count) const
    {
        return int(cells.size()) == count && world.controller->wallpaperView()->isShowingPicture();
    }
    // The same icons as plain pixmap items where the cells show them.
    void addIconsTo(PixmapScene& plain) const
    {
        for (LaunchpadItemCell* cell : cells) {
            const QRectF icon = cell->iconContainer()->sceneBoundingRect();
            plain.add(cell->iconContainer()->image().scaled(icon.size().toSize()), icon.topLeft());
        }
    }
};

} // namespace quill::bench
