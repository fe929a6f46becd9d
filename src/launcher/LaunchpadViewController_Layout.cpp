// Placing the chrome, fitting the grids to their bounds, and answering changes of the view's size.

#include "launcher/LaunchpadViewController.h"

#include "model/ConfigurationManager.h"
#include "views/DesktopBackgroundView.h"
#include "views/FolderContainerViewController.h"
#include "views/PageIndicatorView.h"
#include "views/SaveFailureNoticeView.h"
#include "views/SearchFieldContainerView.h"
#include "views/SymbolImageView.h"

#include <QGraphicsProxyWidget>
#include <QLineEdit>

namespace quill {

namespace {

// Puts `item` at `frame`, in its parent's coordinates.
template <typename Item>
void place(Item* item, const QRectF& frame)
{
    item->setPos(frame.topLeft());
    item->setSize(frame.size());
}

} // namespace

void LaunchpadViewController::setViewSize(QSizeF size)
{
    m_viewSize = size;
    if (m_view)
        m_view->setSize(size);
}

void LaunchpadViewController::layoutSubtreeIfNeeded()
{
    ensureViewLoaded();
    if (m_laidOutSize == m_viewSize)
        return;
    m_laidOutSize = m_viewSize;
    placeChrome();
    viewDidLayout();
}

void LaunchpadViewController::placeChrome()
{
    const ChromeLayout layout =
        ChromeLayout::forViewSize(m_viewSize, searchField()->sizeHint().height());
    place(wallpaperView(), QRectF(QPointF(), m_viewSize));
    place(searchFieldContainer(), layout.searchFieldContainer);
    place(searchIconView(), layout.searchIconView);
    searchField()->graphicsProxyWidget()->setGeometry(layout.searchField);
    place(menuButtonContainer(), layout.menuButtonContainer);
    place(menuButton(), QRectF(QPointF(), layout.menuButtonContainer.size()));
    placeFolderOverlay();
    place(static_cast<FolderOverlayItem*>(mainCollectionContainer()), layout.mainCollectionContainer);
    // The grid shown is fitted to its new bounds before it takes them: its cells are laid out for them once, not
    // first by the fit of the bounds it had.
    if (currentCollectionView() == mainCollectionView())
        mainCollectionView()->setFlowLayout(flowLayoutFitting(mainCollectionView(), layout.mainCollectionView.size()));
    place(mainCollectionView(), layout.mainCollectionView);
    placePageControl();
    placeSaveFailureNotice();
}

void LaunchpadViewController::placeFolderOverlay()
{
    if (FolderContainerViewController* folder = loadedFolderContainerViewController())
        place(folder->view(), QRectF(QPointF(), m_viewSize));
}

void LaunchpadViewController::placePageControl()
{
    PageIndicatorView* dots = pageControl();
    QRectF anchor(QPointF(), m_viewSize);
    qreal margin = ChromeLayout::pageControlBottomMargin;
    if (m_folderPresenter->pageControlFollowsFolder()) {
        QGraphicsObject* panel = folderContainerViewController()->backgroundContainerView();
        anchor = panel->mapRectToItem(m_view, panel->boundingRect());
        margin = ChromeLayout::folderPageControlBottomMargin;
    }
    // The dots stay within what they are centred under, so the current page's dot always shows.
    dots->maximumWidth = anchor.width();
    place(dots, ChromeLayout::pageControlFrame(dots->intrinsicContentSize(), anchor, margin));
}

void LaunchpadViewController::placeSaveFailureNotice()
{
    SaveFailureNoticeView* notice = saveFailureNotice();
    const QSizeF size = notice->size();
    notice->setPos((m_viewSize.width() - size.width()) / 2,
                   m_viewSize.height() - ChromeLayout::saveFailureNoticeBottomMargin - size.height());
}

void LaunchpadViewController::viewDidLayout()
{
    if (needsFullReload(m_lastViewSize, m_viewSize)) {
        m_lastViewSize = m_viewSize;
        reloadCollectionView();
    } else {
        updateGridLayout();
    }
    focusSearchField();
}

// The settings' grid size, guarded (see gridSizeFromSettings).
GridSize LaunchpadViewController::settingsGridSize() const
{
    return gridSizeFromSettings(m_configManager.rows.value(), m_configManager.columns.value());
}

// The flow layout that fits `grid` (main or folder) to its bounds now.
CollectionViewFlowLayout LaunchpadViewController::fittedFlowLayout(LaunchpadCollectionView* grid)
{
    return flowLayoutFitting(grid, grid->size());
}

// The flow layout that fits `grid` (main or folder) to `bounds`.
CollectionViewFlowLayout LaunchpadViewController::flowLayoutFitting(LaunchpadCollectionView* grid, QSizeF bounds) const
{
    GridSize size = settingsGridSize();
    const bool folder = isFolderGrid(grid);
    if (folder)
        size = folderGridSize(folderIconEstimate(bounds, size), bounds);
    return gridFlowLayout(bounds, size, folder ? GridKind::folder : GridKind::main);
}

// Fits the current grid's flow layout to its bounds.
void LaunchpadViewController::updateGridLayout()
{
    LaunchpadCollectionView* grid = currentCollectionView();
    grid->setFlowLayout(fittedFlowLayout(grid));
    grid->invalidateLayout();
}

} // namespace quill
