#pragma once

// The launcher's chrome in a scene, for rendering tests: the blurred desktop backdrop, the search and menu
// capsules, the page dots and an open folder panel, placed the way the launcher places them. Header-only, so
// only tests that link the views library pay for it.

#include "FakeWallpaperSource.h"

#include "platform/Dispatch.h"
#include "platform/DisplayLink.h"
#include "views/DesktopBackgroundView.h"
#include "views/FolderContainerViewController.h"
#include "views/PageIndicatorView.h"
#include "views/SearchFieldContainerView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QLineEdit>

namespace quill::test {

struct LauncherChromeSample {
    DesktopBackgroundView* backdrop = nullptr;
    SearchFieldContainerView* searchFieldContainer = nullptr;
    SearchFieldContainerView* menuButtonContainer = nullptr;
    PageIndicatorView* pageControl = nullptr;
};

// Adds the chrome for a launcher of `size` to the scene. The backdrop shows `desktop` blurred; this waits until
// it does. With a TestClock installed, pass it: the picture reaches the view through the main queue.
inline LauncherChromeSample addLauncherChrome(QGraphicsScene& scene, QSizeF size, const QImage& desktop,
                                              int pages = 3, int currentPage = 0, TestClock* clock = nullptr)
{
    LauncherChromeSample sample;
    sample.backdrop = new DesktopBackgroundView(std::make_shared<FixedWallpaperSource>(desktop));
    sample.backdrop->setSize(size);
    sample.backdrop->setZValue(-1);
    // Entering the scene asks for the picture of the scene's screen; the sample's own request replaces it.
    scene.addItem(sample.backdrop);
    sample.backdrop->prepareBackground(
        WallpaperDisplay{QStringLiteral("sample"), QRect(QPoint(), size.toSize()), 1}, true);
    QElapsedTimer waited;
    waited.start();
    while (sample.backdrop->isCapturing() && waited.elapsed() < 10000) {
        if (clock)
            clock->runPending();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    sample.searchFieldContainer = new SearchFieldContainerView(280, 40, 25);
    sample.searchFieldContainer->setSize({280, 40});
    sample.searchFieldContainer->setPos((size.width() - 280) / 2, 65);
    scene.addItem(sample.searchFieldContainer);

    sample.menuButtonContainer = new SearchFieldContainerView(36, 36, 18);
    sample.menuButtonContainer->setSize({36, 36});
    sample.menuButtonContainer->setPos((size.width() + 280) / 2 + 12, 67);
    scene.addItem(sample.menuButtonContainer);

    sample.pageControl = new PageIndicatorView;
    sample.pageControl->numberOfPages = pages;
    sample.pageControl->currentPage = currentPage;
    const QSizeF dots = sample.pageControl->intrinsicContentSize();
    sample.pageControl->setSize(dots);
    sample.pageControl->setPos((size.width() - dots.width()) / 2, size.height() - 108 - dots.height());
    scene.addItem(sample.pageControl);
    return sample;
}

// Shows the overlay fully open over a launcher of `size`, at once. Not while a ManualDisplayLinks is alive: it
// installs links of its own for the moment.
inline void showOpenFolder(QGraphicsScene& scene, FolderContainerViewController& overlay, QSizeF size,
                           const QString& title)
{
    if (!overlay.view()->scene())
        scene.addItem(overlay.view());
    overlay.view()->setSize(size);
    overlay.titleLabel()->setText(title);
    overlay.view()->show();
    ManualDisplayLinks noLinks(false); // without a link the open shows its last frame at once
    overlay.animateOpen(std::nullopt, ++overlay.animationToken);
}

} // namespace quill::test
