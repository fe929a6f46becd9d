#pragma once

// The launcher as the frame benchmarks draw it: a controller over a layout store in virtual time, shown at
// 1920 x 1080 with its blurred desktop picture, search field and page dots.

#include "BenchFrames.h"
#include "LauncherControllerFixture.h"

#include "views/DesktopBackgroundView.h"
#include "views/FolderIconView.h"
#include "views/LaunchpadItemCell.h"

#include <algorithm>

namespace quill::bench {

// The launcher at 1920 x 1080 as it is shown: the blurred desktop picture, the search field, the page dots and a
// full first page of `count` items (35: 7 x 5, 81: 9 x 9) among two, their icons decoded. `withFolders`: as a
// page someone has tidied, one cell in eight (the fifth, the thirteenth, ...; spread over the columns) is a folder
// of nine applications showing its mosaic; otherwise every item is an application.
struct Launcher {
    test::LauncherControllerFixture world{QSizeF(1920, 1080), desktopPicture()};
    std::vector<LaunchpadItemCell*> cells;

    explicit Launcher(int count, bool withFolders = false)
    {
        world.offerApplications();
        const int side = count == 81 ? 9 : 7;
        world.config.columns.assign(side);
        world.config.rows.assign(count / side);
        std::vector<LauchpadItem> items;
        for (int i = 0; i < count + 1; ++i) {
            const QString id = QStringLiteral("app%1").arg(i);
            if (withFolders && i < count && i % 8 == 4) {
                QStringList apps;
                for (int j = 0; j < 9; ++j)
                    apps << id + QStringLiteral("f%1").arg(j);
                items.push_back(test::folderOf(id, apps));
            } else {
                items.push_back(test::sampleApp(id));
            }
        }
        world.setLayout({test::samplePage(QStringLiteral("page0"), std::move(items))});
        world.clock.advance(0.2);
        world.clock.runPending();
        world.show();
        world.waitForBackdrop();
        for (CollectionViewCell* cell : world.controller->mainCollectionView()->visibleCells())
            cells.push_back(qobject_cast<LaunchpadItemCell*>(cell));
    }
    // Whether the page shows what the benchmark is about: `count` cells over the desktop picture, every folder
    // with its mosaic.
    bool ready(int count) const
    {
        const bool mosaics = std::all_of(cells.begin(), cells.end(), [](const LaunchpadItemCell* cell) {
            return !cell->folderIconView()->isVisible() || !cell->folderIconView()->compositeImage().isNull();
        });
        return int(cells.size()) == count && mosaics && world.controller->wallpaperView()->isShowingPicture();
    }
    // The same icons (a folder's: its mosaic) as plain pixmap items where the cells show them.
    void addIconsTo(PixmapScene& plain) const
    {
        for (LaunchpadItemCell* cell : cells) {
            const FolderIconView* folder = cell->folderIconView();
            if (folder->isVisible()) {
                const QRectF mosaic = folder->mapRectToScene(folder->compositeRect());
                plain.add(folder->compositeImage().scaled(mosaic.size().toSize()), mosaic.topLeft());
            } else {
                const QRectF icon = cell->iconContainer()->sceneBoundingRect();
                plain.add(cell->iconContainer()->image().scaled(icon.size().toSize()), icon.topLeft());
            }
        }
    }
};

} // namespace quill::bench
